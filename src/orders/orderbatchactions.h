#pragma once
// The order browser's batch actions: editing one stored construction, the batch changes of the
// constructions of orders (recalculation, discounts, glazing, profile system, profiles, hardware,
// lamination, position texts, ready dates), the reserve fields, moving orders between orders and
// calculations, the store and payment checks, the manufacture mark and the combined waybill.

#include "offerbrowserstate.h"
#include "orderbatch.h"
#include "storechecks.h"
#include "waybill.h"

#include "platform/report/preparedreport.h"

#include <QDate>
#include <functional>
#include <memory>
#include <optional>

namespace base {
class AccessCheck;
}
namespace reports {
class ScriptRunner;
}

namespace orders {

class OrderBatchActions : public ConstructionEditor, public OrderBatches {
public:
    struct Services {
        data::TDM& dm;
        data::TRMSRV& srv;
        base::Prompt& prompt;
        base::AccessCheck& access;
        DbConstructionStore& store;
        BatchEngine& engine;
        // The progress window of one run.
        std::function<std::unique_ptr<BatchProgress>()> progress{};
        // A line of text from the user: caption, prompt, proposed value; nothing when he cancelled.
        std::function<std::optional<QString>(const QString&, const QString&, const QString&)> input{};
        // The store choice of the availability check; false when cancelled.
        std::function<bool(StoreChoice&)> chooseStores{};
        StoreDatabase* storeDb = nullptr;
        // Runs a stored script with its variables.
        std::function<void(int slot, const QString& file, const std::vector<std::pair<QString, script::Value>>&)>
            runScript{};
        // The partial-issue window of the combined waybill; false when cancelled.
        std::function<bool(WaybillHistory&, WaybillLists&)> waybillHistory{};
        // Shows the combined waybill of one family (the report "totnakl").
        std::function<void(const QString& family, const WaybillLists&, long long orderId)> showWaybill{};
        // The same pages prepared without being shown (the drawing set collects them).
        std::function<report::PreparedReport(const QString& family, const WaybillLists&, long long orderId)>
            prepareWaybill{};
        std::function<QDate()> today{};
        QString computerName{};
        // "Изменить модель": the catalogue model the user chooses; nothing when he cancelled.
        std::function<std::optional<int>()> chooseModel{};
    };
    explicit OrderBatchActions(Services s);

    // ConstructionEditor: "Редактировать", "Изменить размеры", "Изменить модель", "Редактировать с фиксацией цены".
    // Only the construction actions: every other browser action belongs to its own subsystem.
    bool handles(const QString& action) const override;
    void openStoredConstruction(const QString& action) override;
    // OrderBatches
    void run(const QString& action) override;

    // The batch changes of constructions (public for the program's own tests).
    bool runChange(const QString& action);
    bool RecalcOfA();
    bool ChRedyDateA();
    bool positionTexts(const QString& action);
    // Reserve fields: "ZR<n>", "N69", "N72"; and the constructions refresh switch "N70".
    bool fillReserve(const QString& action);
    void N70Click();
    bool MoveToOffersA();
    bool MakeOfA();
    // With `keep` the waybills are prepared into it instead of being shown.
    bool TotNaklA(bool asked = true, report::PreparedReport* keep = nullptr);
    // "Общая накладная +": the waybill that also lists the extra goods.
    bool TotNaklPA();
    bool ChStoreA(bool withSender = true);
    bool CheckStoreA();
    bool ChPaysA();
    bool ShowPays();

    // What the last batch run did.
    const BatchOutcome& lastOutcome() const { return last_; }

private:
    OfferBrowserState* browser() const;
    std::vector<long long> selectedOrders() const; // in selection order; the current order when none
    long long currentOrder() const;
    void reread(long long orderId);
    bool runItems(const ConstructionRun& run, const std::vector<long long>& orders, const QString& doneMessage);

    Services s_;
    BatchOutcome last_;
};

} // namespace orders
