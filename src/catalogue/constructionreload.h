#pragma once
// Turning a stored construction (an order item's MODEL, a model file, a buffer file) back into a live
// one: the batch switches that the bulk actions set before each load, the read into the per-model
// windows, and the recalculation step that asks a choice once per run and applies it to the following
// constructions. The construction panel is reached only through ConstructionPanelHost.

#include "constructionfile/constructionfile.h"
#include "geometry/editorpicture.h"
#include "geometry/modelgeometry.h"
#include "calculation/panelchoices.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace dataset {
class DataSet;
}

namespace catalogue {

inline constexpr const char* kEmptyModelMessage = "Конструкция не сохранена в позиции заказа.";

// Set by a bulk action before each load; all cleared after every load.
struct BatchFlags {
    bool RecalcOnClose = false; // the panel recalculates (and stores) when the windows are freed
    bool NoStore = false;       // ... but does not store the construction back into its order
    bool Print = false;         // readiness date from the order; the panel's results run at the end
    bool SetQuantity = false;   // the stored quantity is replaced by BatchQuantity
    bool NoChanges = false;     // no remembered choice is applied
    bool AskPrices = false, AskGlazing = false, AskProfiles = false, AskLamination = false,
         AskHardware = false;
    // What the order browser's runs tell the panel's close hook; catalogue/batchswitches.h maps the
    // browser's names onto these and the switches above.
    bool RebuildTotals = false;    // the order totals count this construction's old values as 0
    bool EditSizes = false;        // the editor opens at the sizes step
    bool ChangeModel = false;      // ... and offers another model
    bool Waybill = false;          // the goods go into the combined waybill lists, no write-back
    bool Manufacture = false;      // the panel's manufacture action runs when it closes
    bool KeepCalculation = false;  // only the construction file is saved again, no recalculation
    bool SetReadyDate = false;     // the order header's ready date becomes the run's date
    bool CollectMaterials = false; // the materials go into the order material table, no write-back
    bool ReadOnlyRun = false;      // read for report values only, no write-back
    bool PositionRangeLabel = false, PositionIdLabel = false, PositionRecNoLabel = false;
    bool KeepStoredModel = false; // the write-back leaves the stored model and system name
    bool ModelLoadFailed = false; // the model could not be read: the close hook does almost nothing
    bool EditorAbandoned = false; // the user left the editor without a construction
};

// Set by a change action for its whole run.
struct BatchApply {
    bool Prices = false, Glazing = false, Articles = false, ProfileSystem = false, Lamination = false,
         Hardware = false;
    bool Resize = false; // the price matrix: one size per load, cleared after each load
};

struct CalcModeFlags {
    bool buffer = false; // constructions are being copied into the offer buffer: no batch changes
    bool batch = false;  // nothing is shown, calculation warnings are tolerated
};

// The price dialog's values as a run remembers them.
struct BatchPrices {
    std::array<int, 8> spins{};    // six group discounts, mounting and dismounting percent
    std::array<double, 4> rates{}; // mounting rates per m² and per metre
    std::array<bool, 4> checks{};

    bool operator==(const BatchPrices&) const = default;
};

inline constexpr int kBatchArticleCount = 101; // PARENTTIP 0..100

struct BatchChoices {
    int laminationColourIndex = -1;
    int laminationSideIndex = -1;
    QString glazingText;
    QString glazingVariantText;
    int profileSystemId = 0;
    int hardwareId = 0;
    QString sealColourText;
};

// The batch state of one session.
struct BatchState {
    BatchFlags flags;
    int BatchQuantity = 1;
    BatchApply apply;
    int BatchNewWidth = 0, BatchNewHeight = 0; // mm
    CalcModeFlags calcMode;
    BatchChoices choices;
    std::array<QString, kBatchArticleCount> BatchArticleTexts;
    // The ready date a ready-date run puts into every construction (days since 30.12.1899).
    std::optional<double> BatchReadyDate;
    // The position text a numbering run gives the construction being read.
    std::optional<QString> BatchPositionText;
    BatchPrices prices;
    std::array<int, panel::kGroupCount> StoredGroupDiscounts{};
    bool ShowCalcWarnings = true;
    // The fixed-price edit: kept past the load; the action that sets it clears it when it ends.
    bool FixedPriceEdit = false;
    // The catalogue model the user chose for a model change (ChangeModel).
    int ChosenModelId = 0;

    // What the end of every load clears; the run's BatchApply bytes and choices stay.
    void clearAfterLoad();
};

// The construction panel as the reload needs it. Everything has a harmless default, so a panel
// that cannot do something yet simply does nothing.
class ConstructionPanelHost {
public:
    enum class Action { FilterP, Apply, Raspr, PricPr, TabSheet8Show, ResulExecute, ComboBox2Change };

    virtual ~ConstructionPanelHost() = default;
    // The user's road: the panel shown modally.
    virtual void showModal() {}
    // Runs one of the panel's actions without showing anything.
    virtual void run(Action action) { (void)action; }
    // The expansion and special profile placements re-fit without asking.
    virtual void setSilentRefit(bool on) { (void)on; }
    // The price dialog shown modally without its own buttons; false when the user cancelled it.
    // On OK the construction's choices hold what the dialog shows.
    virtual bool askPrices() { return true; }
    // The run put its remembered prices into the construction's choices: the panel prices with
    // them (its price dialog takes them).
    virtual void takeChoicePrices() {}
    // Whether the panel's lists hold the text (glazing types, seal colours).
    virtual bool hasGlazing(const QString& text) const { return !text.isEmpty(); }
    virtual bool hasSealColour(const QString& text) const { return !text.isEmpty(); }
    // Whether the reference data have the profile system or hardware system.
    virtual bool hasProfileSystem(int id) const { return id > 0; }
    virtual bool hasHardware(int id) const { return id > 0; }
    // The article's key in the reference data, letter case ignored.
    virtual std::optional<int> findArticle(const QString& text) const {
        (void)text;
        return std::nullopt;
    }
    // Freeing the panel at the end of a load: recalculate and store back when asked.
    virtual void release(bool recalculate, bool storeBack) {
        (void)recalculate;
        (void)storeBack;
    }
    // Where a construction being read puts its choices (the panel's own), and the step that makes
    // the panel take them once the read is complete. Null: the read keeps them on its own.
    virtual panel::PanelChoices* loadedChoices() { return nullptr; }
    virtual void restoreLoaded() {}
    // The editor's picture of the model drawn with the chosen system's profile widths; none while
    // the panel cannot draw it (no frame yet, no profile widths): the editor shows its sketch then.
    virtual std::optional<geometry::EditorPicture> drawEditorPicture() { return std::nullopt; }
    // The calculation's production counter, kept across the extra result run of printing.
    virtual int pieceCounter() const { return 0; }
    virtual void setPieceCounter(int value) { (void)value; }
};

// The per-model windows of one load. Made by the caller for every load and freed when it ends.
class ReloadWindows {
public:
    virtual ~ReloadWindows() = default;
    virtual geometry::ModelGeometry& model() = 0;
    virtual panel::PanelChoices& choices() = 0;
    virtual ConstructionSideValues& side() = 0;
    // Null while no construction panel exists.
    virtual ConstructionPanelHost* panel() { return nullptr; }
    // The geometry editor shown modally: the user edits and recalculates through it.
    virtual void showEditor() {}
    // The same, the construction drawn again at the sizes step: from the catalogue model of its
    // name, or from the chosen catalogue model when `keepChosenModel`. False when the user left
    // the editor without a construction (the sizes or a line size cancelled).
    virtual bool showEditorAtSizes(int chosenModelId, bool keepChosenModel) {
        (void)chosenModelId;
        (void)keepChosenModel;
        showEditor();
        return true;
    }
    // The editor's description label.
    virtual void setDescription(const QString& text) { (void)text; }
    // Pending messages are processed, so that long runs keep the windows alive.
    virtual void processEvents() {}
    // A message of the read to show to the user (only when not in a batch).
    virtual void warn(const QString& text) { (void)text; }
};

using ReloadWindowsFactory = std::function<std::unique_ptr<ReloadWindows>()>;

inline constexpr const char* kWrongFileFormatMessage = "Неверный формат файла!";

class ConstructionReloader {
public:
    explicit ConstructionReloader(BatchState& batch) : batch_(batch) {}

    // Reads stored bytes (compressed or plain, current or legacy format) into new windows, runs
    // MakeRecalc and frees the windows. The read's exception passes to the caller; the batch flags
    // are cleared in every case.
    ConstructionFileHeader load(const QByteArray& stored, const ReloadWindowsFactory& makeWindows);
    // The current row of the order items (positioned by the caller) through its MODEL field, refreshed
    // first when asked. An item without a stored construction raises EConstructionFile (Damaged).
    ConstructionFileHeader LoadConstructionFrombase(dataset::DataSet& constructions, bool refresh,
                                                    const ReloadWindowsFactory& makeWindows);
    // The same for a file (buffer files at start). Throws EConstructionFile for an unreadable file.
    ConstructionFileHeader loadFile(const QString& fileName, const ReloadWindowsFactory& makeWindows);
    // "Загрузить конструкцию": only the current format; a legacy file is refused with
    // kWrongFileFormatMessage (EConstructionFile WrongFormat).
    ConstructionFileHeader openUserFile(const QString& fileName, const ReloadWindowsFactory& makeWindows);

    // The step after every read, with the windows alive.
    void MakeRecalc(ReloadWindows& windows);

    // Readiness date of the current order, used for printing; empty keeps the stored one.
    std::optional<double> orderReadinessDate;

private:
    ConstructionFileHeader loadInto(const QByteArray& stored, ReloadWindows& windows, bool legacyAllowed);
    // loadInto, marking the load as failed when it raises.
    ConstructionFileHeader readInto(const QByteArray& stored, ReloadWindows& windows, bool legacyAllowed);
    void rememberPrices(const panel::PanelChoices& c);
    void finish(ReloadWindows& windows);

    BatchState& batch_;
};

// Reads a stored construction file's bytes with a size limit; throws EConstructionFile (Damaged)
// with a message for the user when the file cannot be read.
QByteArray ReadConstructionFileBytes(const QString& fileName);

// "Сохранить конструкцию": asks before overwriting, writes the compressed file, tells the result.
struct SaveFilePrompt {
    std::function<bool(const QString&)> question; // Yes/Cancel
    std::function<void(const QString&)> info;
    std::function<void(const QString&)> error;
};
// False when nothing was written (overwrite declined, or the write failed and was reported).
bool SaveConstructionFile(const QString& fileName, const geometry::ModelGeometry& model,
                          const panel::PanelChoices& choices, const ConstructionSideValues& side,
                          const ConstructionFileWriterInfo& info, const SaveFilePrompt& prompt);

} // namespace catalogue
