#pragma once
// Stand-ins for the panel in batch runs over stored constructions: a panel that prices its
// construction at a known amount, an engine that runs the program's own close hooks on it, and a
// progress window that stops the run at a chosen construction.

#include "orders/batchengine.h"
#include "orders/closehooks.h"
#include "orders/orderbatch.h"
#include "panel/offerbuffer.h"

#include <functional>
#include <stdexcept>

namespace orderstest {

using namespace orders;
using catalogue::BatchSwitch;

// A panel being freed that prices its construction at `amount` into the edit slot, with `model`.
class PricedPanel : public panel::ClosingPanel {
public:
    PricedPanel(panel::OfferBuffer& buffer, QByteArray model, double amount)
        : buffer_(buffer), model_(std::move(model)), amount_(amount) {}
    Facts facts() const override { return {}; }
    void setPositionText(const QString&) override {}
    void setReadyDate(const QDate&) override {}
    void offerIntoEditSlot() override {
        panel::Buf& e = buffer_.slot(panel::kOrderEditSlot);
        e = panel::Buf{};
        e.used = true;
        e.model = model_;
        // One offer row: list 7 holds its values from index 1 (pieces at 1 + 3), list 8 its amount.
        e.offerLists[1] = QStringList{QStringLiteral("Окно")};
        QStringList l7;
        for (int i = 0; i < 20; ++i)
            l7 << QStringLiteral("0");
        l7[4] = QStringLiteral("1");
        e.offerLists[7] = l7;
        e.offerLists[8] = QStringList{QString::number(amount_)};
    }
    QByteArray storedModel() const override { return model_; }
    std::vector<matlist> totalMaterials() const override { return {}; }
    std::vector<QString> componentNames() const override { return {}; }
    void addFixComponent(int) override {}
    void markAllCellsWithBars() override {}
    std::array<int, 6> discounts() const override { return {}; }
    std::array<int, 6> markups() const override { return {}; }
    std::array<int, 6> loadedMarkups() const override { return {}; }
    QString profileSystemName() const override { return QStringLiteral("DEMO 60"); }
    QString hardwareName() const override { return {}; }
    QString colourText() const override { return {}; }

private:
    panel::OfferBuffer& buffer_;
    QByteArray model_;
    double amount_;
};

// Prices construction k of the run at 100 + k and marks its model; throws at `failAt`. What it
// priced is written back by the program's own close hooks, as the panel's engine does.
class FakeEngine : public BatchEngine {
public:
    FakeEngine(data::TRMSRV& srv, DbConstructionStore& store, base::Prompt& prompt, const QString& folder)
        : buffer(folder), hooks([&] {
              PanelCloseHooks::Services s{state, counters, prompt, buffer, &srv, &store, {}, {}, {}, {}};
              s.auditName = [](long long) { return QStringLiteral("11  :PC1"); };
              return s;
          }()) {}
    catalogue::BatchState state;
    BatchCounters counters;
    panel::OfferBuffer buffer;
    PanelCloseHooks hooks;
    int failAt = -1;
    int calls = 0;
    std::function<void()> whileOpen; // what happens elsewhere while the construction is open
    std::vector<bool> asked, applied, headless;
    std::vector<QByteArray> models; // as each load got them
    panel::OrderHeaderVars headerVars;

    catalogue::BatchState& batch() override { return state; }
    std::optional<StoredConstruction> recalculate(const QByteArray& model, const ClosingOrder& order) override {
        const int k = calls++;
        models.push_back(model);
        asked.push_back(catalogue::IsSet(state, BatchSwitch::BatchAskGlazing));
        applied.push_back(catalogue::IsSet(state, BatchSwitch::BatchApplyGlazing));
        headless.push_back(catalogue::IsSet(state, BatchSwitch::BatchHeadless));
        struct Cleared {
            catalogue::BatchState& b;
            ~Cleared() { b.clearAfterLoad(); }
        } cleared{state};
        if (k == failAt)
            throw std::runtime_error("Ошибка расчета стеклопакетов!");
        if (whileOpen)
            whileOpen();
        state.flags.RecalcOnClose = true;
        RunConstruction run;
        run.order = order;
        hooks.setRunConstruction(&run);
        PricedPanel panel(buffer, model + "*", 100 + k);
        hooks.close(panel);
        hooks.setRunConstruction(nullptr);
        if (!run.error.isEmpty())
            throw std::runtime_error(run.error.toStdString());
        return run.priced;
    }
    panel::OrderHeaderVars header() const override { return headerVars; }
    void setHeader(const panel::OrderHeaderVars& v) override { headerVars = v; }
};

class StopAt : public BatchProgress {
public:
    explicit StopAt(int k) : k_(k) {}
    bool next(int index, const QString&) override { return index != k_; }

private:
    int k_;
};

} // namespace orderstest
