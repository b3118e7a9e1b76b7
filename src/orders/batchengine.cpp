/*
 * Runs a stored construction through the per-model windows and returns the priced result. The
 * engine lends a local run record to the close hooks, loads the model, and afterwards reads the
 * price or the error out of that record. A wrapper can stand in for the geometry editor during the
 * load. A separate helper takes a recalculated entry back out of the offer buffer.
 */
#include "batchengine.h"
#include "bufferrecalculator.h"

#include "panel/offerbuffer.h"

#include <QFile>
#include <stdexcept>

namespace orders {

namespace {

// The windows of one load, with the geometry editor of the first construction of a run replaced.
class EditorReplaced : public catalogue::ReloadWindows {
public:
    EditorReplaced(std::unique_ptr<catalogue::ReloadWindows> inner, std::function<void(catalogue::ReloadWindows&)> ask)
        : inner_(std::move(inner)), ask_(std::move(ask)) {}

    geometry::ModelGeometry& model() override { return inner_->model(); }
    panel::PanelChoices& choices() override { return inner_->choices(); }
    catalogue::ConstructionSideValues& side() override { return inner_->side(); }
    catalogue::ConstructionPanelHost* panel() override { return inner_->panel(); }
    // The callback gets the inner windows, not this wrapper, so it can call their showEditor
    // without coming back here.
    void showEditor() override { ask_(*inner_); }
    // The sizes step is the user's own.
    bool showEditorAtSizes(int chosenModelId, bool keepChosenModel) override {
        return inner_->showEditorAtSizes(chosenModelId, keepChosenModel);
    }
    void setDescription(const QString& text) override { inner_->setDescription(text); }
    void processEvents() override { inner_->processEvents(); }
    void warn(const QString& text) override { inner_->warn(text); }

private:
    std::unique_ptr<catalogue::ReloadWindows> inner_;
    std::function<void(catalogue::ReloadWindows&)> ask_;
};

} // namespace

// Entries count from 1: with 3 before, the count must now be 4 and slot 4 is taken. With any other
// count the buffer is left untouched.
std::optional<StoredConstruction> takeBufferEntry(panel::OfferBuffer& buffer, int before, long long orderId) {
    if (buffer.count() != before + 1)
        return std::nullopt;
    panel::Buf& e = buffer.slot(before + 1);
    StoredConstruction c = storedFromEntry(e, orderId);
    // The entry was only the vehicle of the recalculation.
    if (!e.fileName.isEmpty())
        QFile::remove(e.fileName);
    // The entry is cleared while it still lies within the count, after its contents and file name
    // have been used.
    e = panel::Buf{};
    buffer.setCount(before);
    return c;
}

std::optional<StoredConstruction> PanelBatchEngine::recalculate(const QByteArray& model, const ClosingOrder& order) {
    catalogue::BatchState& b = s_.batch;
    // Read before the load, because it decides below whether a missing result is an error.
    const bool shown = !b.calcMode.batch;
    b.flags.RecalcOnClose = true;
    RunConstruction run;
    run.order = order;
    // The hooks hold a pointer to the local run. Declared after it, this guard clears the pointer
    // before run is destroyed, also when the load throws.
    struct Detach {
        PanelCloseHooks& hooks;
        ~Detach() { hooks.setRunConstruction(nullptr); }
    } detach{s_.hooks};
    s_.hooks.setRunConstruction(&run);
    catalogue::ConstructionReloader reloader(b);
    reloader.load(model, [this]() -> std::unique_ptr<catalogue::ReloadWindows> {
        std::unique_ptr<catalogue::ReloadWindows> w = s_.windows();
        if (!s_.askEditor)
            return w;
        return std::make_unique<EditorReplaced>(std::move(w), s_.askEditor);
    });
    if (!run.error.isEmpty())
        throw std::runtime_error(run.error.toStdString());
    // No price is accepted for a shown construction, where nullopt goes back to the caller; in
    // batch mode it is an error.
    if (!run.priced && !shown)
        throw std::runtime_error("Конструкция заказа не пересчитана.");
    return std::move(run.priced);
}

void PanelBatchEngine::beginRun() {
    if (s_.running)
        s_.running(true);
}

void PanelBatchEngine::endRun() {
    if (s_.running)
        s_.running(false);
}

} // namespace orders
