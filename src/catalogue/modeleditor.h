#pragma once
// The geometry editor window's life without its widgets: the model reset at creation, the first
// activation (a new drawing, a catalogue model replayed onto its outline, or a construction already
// read from a file), the main button whose meaning follows EditorMode, "Закрыть", and storing a drawn
// model. The window answers the questions and shows the dialogs through ModelEditorHooks.

#include "catalogue/constructionreload.h"
#include "catalogue/storedmodel.h"
#include "geometry/editorprompt.h"
#include "geometry/modelgeometry.h"

#include <QString>
#include <optional>

namespace data {
class TRMSRV;
}

namespace catalogue {

class ModelEditorHooks {
public:
    virtual ~ModelEditorHooks() = default;
    // The sizes form shown modally; it builds the outline. False when cancelled.
    virtual bool showSizesForm() = 0;
    // The opening type editor shown modally; true after "Готово".
    virtual bool showOpeningEditor() = 0;
    // A Yes/No (or Yes/Cancel) question.
    virtual bool ask(const QString& question) = 0;
    virtual void message(const QString& text) = 0;
    // The naming dialog of a new catalogue model; false on cancel.
    virtual bool nameModel(ModelRow& row) = 0;
    // The window closes itself.
    virtual void close() = 0;
    virtual void redraw() {}
    // The catalogue model of that name, letter case ignored (a rebuild from the catalogue).
    virtual std::optional<StoredModel> findCatalogueModel(const QString& name) {
        (void)name;
        return std::nullopt;
    }
    // The standard model generated from the name and stored; empty when the name is not one.
    virtual std::optional<StoredModel> generateStandardModel(const QString& name) {
        (void)name;
        return std::nullopt;
    }
};

inline constexpr const char* kPanelMissingMessage =
    "Расчет изделия невозможен: конструкционная панель не создана.";

class ModelEditor {
public:
    // RebuildFromCatalogue: the offer browser's size and model changes redraw a stored construction
    // from the catalogue model of its name (or from `stored` when the chosen model is kept).
    enum class Start { NewModel, CatalogueModel, StoredConstruction, RebuildFromCatalogue };

    // `server` stores drawn models; `panel` may be null while the construction panel is missing.
    ModelEditor(geometry::ModelGeometry& model, geometry::EditorPrompt& prompt, ModelEditorHooks& hooks,
                data::TRMSRV* server, ConstructionPanelHost* panel);

    // Creation: the model is reset for this window.
    void create();
    // The first activation; later calls do nothing. `stored` is the catalogue model to replay.
    void activate(Start start, const std::optional<StoredModel>& stored = std::nullopt,
                  bool keepChosenModel = false);
    // The main button.
    void CalcConstr();
    // "Закрыть".
    void closeButton();
    // The glazing-bar dialog hands over to drawing bars by hand: the tools show, and every line
    // placed becomes a bar of that material until the main button is pressed.
    void startBarDrawing(const QString& materialName, double width);
    // The action "Save_model"; false when nothing was stored.
    bool Save_model();

    // The construction panel is made after the editor and freed before it.
    void setPanel(ConstructionPanelHost* panel) { panel_ = panel; }
    ConstructionPanelHost* panel() const { return panel_; }

    QString mainButtonText() const;
    bool toolsVisible() const { return toolsVisible_; }
    const QString& summary() const { return summary_; }
    void setSummary(const QString& text) { summary_ = text; }
    DrawnModelSides sides;

private:
    void goToCalculation();
    // The cells of the drawn lines, every one fixed glazing, as the opening editor starts them.
    void findCellsFixed();

    geometry::ModelGeometry& m_;
    geometry::EditorPrompt& prompt_;
    ModelEditorHooks& hooks_;
    data::TRMSRV* server_;
    ConstructionPanelHost* panel_;
    bool toolsVisible_ = false;
    QString summary_;
};

} // namespace catalogue
