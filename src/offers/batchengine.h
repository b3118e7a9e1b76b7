#pragma once
// Stored constructions of orders run through the real per-model windows and construction panel:
// read back, changed as the run's switches say (asking on the first construction of a run), priced
// into the next offer buffer entry and taken out of the buffer again as what the order stores.

#include "catalogue/constructionreload.h"
#include "orderconstructionstore.h"
#include "panel/orderheader.h"

#include <QByteArray>
#include <functional>
#include <optional>

namespace panel {
class OfferBuffer;
struct WaybillLists;
} // namespace panel

namespace offers {

// What the batch runs of the order browser need of the program.
class BatchEngine {
public:
    virtual ~BatchEngine() = default;
    // The loader's switches; the runs set them before every construction.
    virtual catalogue::BatchState& batch() = 0;
    // Reads the stored construction, applies the run's change and prices it. Nothing when the user
    // closed a shown construction without keeping the change.
    virtual std::optional<StoredConstruction> recalculate(const QByteArray& model, long long orderId) = 0;
    // The order header values the panel prices with: the order's own for the run, the user's after it.
    virtual panel::OrderHeaderVars header() const = 0;
    virtual void setHeader(const panel::OrderHeaderVars& values) = 0;
    // Where the waybill runs of the combined waybill put the lines of each construction they price
    // (null: nowhere). An engine that prices nothing collects nothing.
    virtual void collectWaybill(panel::WaybillLists* lines) { (void)lines; }
};

// The program's engine: the per-model windows of the main window and the session's buffer.
class PanelBatchEngine : public BatchEngine {
public:
    struct Services {
        catalogue::BatchState& batch;
        panel::OfferBuffer& buffer;
        panel::OrderHeaderVars& headerVars;
        catalogue::ReloadWindowsFactory windows;
        // A shown construction closed with a change: "Сохранить изменения в заказе?".
        std::function<bool(const QString&)> question;
        // Replaces the geometry editor shown for the first construction of a run (tests).
        std::function<void(catalogue::ReloadWindows&)> askEditor;
        // Hands the panels the waybill lines a waybill run adds to.
        std::function<void(panel::WaybillLists*)> collectWaybill{};
    };
    explicit PanelBatchEngine(Services s) : s_(std::move(s)) {}

    catalogue::BatchState& batch() override { return s_.batch; }
    std::optional<StoredConstruction> recalculate(const QByteArray& model, long long orderId) override;
    panel::OrderHeaderVars header() const override { return s_.headerVars; }
    void setHeader(const panel::OrderHeaderVars& values) override { s_.headerVars = values; }
    void collectWaybill(panel::WaybillLists* lines) override {
        if (s_.collectWaybill)
            s_.collectWaybill(lines);
    }

private:
    Services s_;
};

// Takes the buffer entry a recalculation added after `before` entries out of the buffer again;
// nothing when none was added. The user's buffer is as before.
std::optional<StoredConstruction> takeBufferEntry(panel::OfferBuffer& buffer, int before, long long orderId);

// Wraps the windows of one load so that the panel, when it is freed, prices the construction into
// the buffer (after asking, when it was shown), and the editor of the first construction of a run
// can be replaced.
std::unique_ptr<catalogue::ReloadWindows>
pricingIntoBuffer(std::unique_ptr<catalogue::ReloadWindows> inner, catalogue::BatchState& batch,
                  std::function<bool()> keepChange, std::function<void(catalogue::ReloadWindows&)> askEditor);

} // namespace offers
