#pragma once
// Stored constructions of orders run through the real per-model windows and construction panel:
// read back, changed as the run's switches say (asking on the first construction of a run), priced,
// and written back into their order by the close hooks when the panel is freed (one transaction per
// construction), as every construction opened from an order is.

#include "catalogue/constructionreload.h"
#include "closehooks.h"
#include "orderconstructionstore.h"
#include "panel/orderheader.h"

#include <QByteArray>
#include <functional>
#include <optional>

namespace panel {
class OfferBuffer;
struct WaybillLists;
} // namespace panel

namespace orders {

// What the batch runs of the order browser need of the program.
class BatchEngine {
public:
    virtual ~BatchEngine() = default;
    // The loader's switches; the runs set them before every construction.
    virtual catalogue::BatchState& batch() = 0;
    // Reads the stored construction of `order`, applies the run's change, prices it and, unless the
    // run only reads, writes it back into the order. Returns what was priced (for a run keeping the
    // calculation, the model only); nothing when the user closed a shown construction without
    // keeping the change. Throws when it could not be read, priced or stored: nothing of it was stored.
    virtual std::optional<StoredConstruction> recalculate(const QByteArray& model, const ClosingOrder& order) = 0;
    // The order header values the panel prices with: the order's own for the run, the user's after it.
    virtual panel::OrderHeaderVars header() const = 0;
    virtual void setHeader(const panel::OrderHeaderVars& values) = 0;
    // A run of several constructions begins and ends (what the panels keep for the next one is
    // stored once at the end).
    virtual void beginRun() {}
    virtual void endRun() {}
    // Where the waybill runs of the combined waybill put the lines of each construction they price
    // (null: nowhere). An engine that prices nothing collects nothing.
    virtual void collectWaybill(panel::WaybillLists* lines) { (void)lines; }
};

// The program's engine: the per-model windows of the main window and the session's close hooks.
class PanelBatchEngine : public BatchEngine {
public:
    struct Services {
        catalogue::BatchState& batch;
        PanelCloseHooks& hooks;
        panel::OrderHeaderVars& headerVars;
        catalogue::ReloadWindowsFactory windows;
        // Replaces the geometry editor shown for the first construction of a run (tests).
        std::function<void(catalogue::ReloadWindows&)> askEditor;
        // A run of several constructions begins and ends.
        std::function<void(bool running)> running{};
        // Hands the panels the waybill lines a waybill run adds to.
        std::function<void(panel::WaybillLists*)> collectWaybill{};
    };
    explicit PanelBatchEngine(Services s) : s_(std::move(s)) {}

    catalogue::BatchState& batch() override { return s_.batch; }
    std::optional<StoredConstruction> recalculate(const QByteArray& model, const ClosingOrder& order) override;
    panel::OrderHeaderVars header() const override { return s_.headerVars; }
    void setHeader(const panel::OrderHeaderVars& values) override { s_.headerVars = values; }
    void beginRun() override;
    void endRun() override;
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

} // namespace orders
