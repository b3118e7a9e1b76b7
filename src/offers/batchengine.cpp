/*
 * Prices one stored construction by loading it through the ordinary windows and letting the panel,
 * when it is freed, put the result into the next offer buffer entry. PanelBatchEngine::recalculate
 * notes the entry count, gives the loader a factory that wraps the windows in PricingWindows, and
 * afterwards takes the added entry out as a StoredConstruction. PricingWindows wraps the panel in
 * PricingPanel, whose release decides whether the construction is priced at all. Engine, loader
 * and wrappers work on one BatchState held by reference.
 */
#include "batchengine.h"
#include "bufferrecalculator.h"

#include "panel/offerbuffer.h"

#include <QFile>
#include <stdexcept>

namespace offers {

namespace {

using catalogue::ConstructionPanelHost;

// The construction panel of one load, priced into the buffer when it is freed.
class PricingPanel : public ConstructionPanelHost {
public:
    PricingPanel(ConstructionPanelHost& inner, catalogue::BatchState& batch, std::function<bool()> keepChange)
        : inner_(inner), batch_(batch), keepChange_(std::move(keepChange)) {}

    // Lets PricingWindows::panel see whether the wrapped windows have meanwhile returned a
    // different panel.
    ConstructionPanelHost& inner() const { return inner_; }
    void showModal() override { inner_.showModal(); }
    void run(Action action) override { inner_.run(action); }
    void setSilentRefit(bool on) override { inner_.setSilentRefit(on); }
    bool askPrices() override { return inner_.askPrices(); }
    bool hasGlazing(const QString& text) const override { return inner_.hasGlazing(text); }
    bool hasSealColour(const QString& text) const override { return inner_.hasSealColour(text); }
    bool hasProfileSystem(int id) const override { return inner_.hasProfileSystem(id); }
    bool hasHardware(int id) const override { return inner_.hasHardware(id); }
    std::optional<int> findArticle(const QString& text) const override { return inner_.findArticle(text); }
    panel::PanelChoices* loadedChoices() override { return inner_.loadedChoices(); }
    void restoreLoaded() override { inner_.restoreLoaded(); }
    int pieceCounter() const override { return inner_.pieceCounter(); }
    void setPieceCounter(int value) override { inner_.setPieceCounter(value); }

    void release(bool recalculate, bool storeBack) override {
        // Without recalculation there is nothing to price, so the user is not asked and the buffer
        // switch stays as it was.
        if (!recalculate)
            return inner_.release(false, storeBack);
        // A construction the user saw is kept only when he says so; a headless one always.
        if (!batch_.calcMode.batch && keepChange_ && !keepChange_())
            return inner_.release(false, storeBack);
        // The change was applied while the construction was read; from here on it is only priced.
        batch_.calcMode.buffer = true;
        inner_.release(true, storeBack);
    }

private:
    // Held by reference, not owned: the wrapped panel and the batch state must outlive this
    // wrapper.
    ConstructionPanelHost& inner_;
    catalogue::BatchState& batch_;
    std::function<bool()> keepChange_;
};

class PricingWindows : public catalogue::ReloadWindows {
public:
    PricingWindows(std::unique_ptr<catalogue::ReloadWindows> inner, catalogue::BatchState& batch,
                   std::function<bool()> keepChange, std::function<void(catalogue::ReloadWindows&)> askEditor)
        : inner_(std::move(inner)), batch_(batch), keepChange_(std::move(keepChange)),
          askEditor_(std::move(askEditor)) {}
    ~PricingWindows() override {
        // The wrapper refers to a panel obtained from inner_, so it goes while the inner windows
        // still exist.
        panel_.reset();
        inner_.reset();
    }

    geometry::ModelGeometry& model() override { return inner_->model(); }
    panel::PanelChoices& choices() override { return inner_->choices(); }
    catalogue::ConstructionSideValues& side() override { return inner_->side(); }
    ConstructionPanelHost* panel() override {
        // Asked only once the read is complete: the inner panel takes the construction's choices
        // at its first asking.
        ConstructionPanelHost* p = inner_->panel();
        // A missing panel is passed on as null, and no wrapper is made for it.
        if (!p)
            return nullptr;
        // Repeated calls return the same wrapper. A new one is made only when the inner panel is
        // another object, and pointers to the old wrapper are then invalid.
        if (!panel_ || &panel_->inner() != p)
            panel_ = std::make_unique<PricingPanel>(*p, batch_, keepChange_);
        return panel_.get();
    }
    // The replacement gets the inner windows, not this wrapper, so a panel it asks them for is not
    // the pricing one.
    void showEditor() override {
        if (askEditor_)
            askEditor_(*inner_);
        else
            inner_->showEditor();
    }
    void setDescription(const QString& text) override { inner_->setDescription(text); }
    void processEvents() override { inner_->processEvents(); }
    void warn(const QString& text) override { inner_->warn(text); }

private:
    std::unique_ptr<catalogue::ReloadWindows> inner_;
    catalogue::BatchState& batch_;
    std::function<bool()> keepChange_;
    std::unique_ptr<PricingPanel> panel_;
    std::function<void(catalogue::ReloadWindows&)> askEditor_;
};

} // namespace

std::unique_ptr<catalogue::ReloadWindows>
pricingIntoBuffer(std::unique_ptr<catalogue::ReloadWindows> inner, catalogue::BatchState& batch,
                  std::function<bool()> keepChange, std::function<void(catalogue::ReloadWindows&)> askEditor) {
    return std::make_unique<PricingWindows>(std::move(inner), batch, std::move(keepChange), std::move(askEditor));
}

// Slots count from 1: with before = 4 the count must now be 5, and slot 5 is read. Any other count
// returns nothing and leaves the buffer untouched.
std::optional<StoredConstruction> takeBufferEntry(panel::OfferBuffer& buffer, int before, long long orderId) {
    if (buffer.count() != before + 1)
        return std::nullopt;
    panel::Buf& e = buffer.slot(before + 1);
    // The result has to be built first, because the next steps remove the entry's file and blank
    // the slot.
    StoredConstruction c = storedFromEntry(e, orderId);
    // The entry was only the vehicle of the recalculation.
    if (!e.fileName.isEmpty())
        QFile::remove(e.fileName);
    e = panel::Buf{};
    buffer.setCount(before);
    return c;
}

std::optional<StoredConstruction> PanelBatchEngine::recalculate(const QByteArray& model, long long orderId) {
    const int before = s_.buffer.count();
    // Checked before loading, since a full buffer has no slot for the entry that pricing would
    // add.
    if (before >= panel::kOfferBufferCapacity)
        throw std::runtime_error(panel::OfferBuffer::fullMessage().toStdString());
    catalogue::BatchState& b = s_.batch;
    // Remembered before the load, so that a switch changed during it cannot alter how a missing
    // entry is judged below.
    const bool shown = !b.calcMode.batch;
    b.flags.RecalcOnClose = true;
    // With no question callback the change is kept.
    const auto keep = [this] {
        return !s_.question || s_.question(QStringLiteral("Сохранить изменения в заказе?"));
    };
    catalogue::ConstructionReloader reloader(b);
    reloader.load(model, [this, keep] {
        return pricingIntoBuffer(s_.windows(), s_.batch, keep, s_.askEditor);
    });
    std::optional<StoredConstruction> c = takeBufferEntry(s_.buffer, before, orderId);
    // A shown construction may be declined by the user, so a missing entry is then an ordinary
    // empty result. In a headless run nobody is asked, so it is an error.
    if (!c && !shown)
        throw std::runtime_error("Конструкция заказа не пересчитана.");
    return c;
}

} // namespace offers
