#pragma once
// The geometry editor window of one model and the per-model windows the main window opens it with.
// The window is thin: ModelEditor holds what it does.

#include "catalogue/modeleditor.h"
#include "catalogue/modelwindows.h"
#include "geometry/lineplacer.h"
#include "geometry/sizesform.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace settings {
class Registry;
}

namespace geometry {
class EditorView;
class EditorTools;
class DialogEditorPrompt;
} // namespace geometry

namespace catalogue {

// Where the editor's dialogs keep what the user chose: the sizes form its input order (per firm),
// the size entry its place on the screen. Without a registry nothing is kept.
struct EditorSettings {
    settings::Registry* registry = nullptr;
    int clientNumber = 0;
    QString programName;
};

class ModelEditorWindow : public QDialog, public ModelEditorHooks {
    Q_OBJECT
public:
    ModelEditorWindow(geometry::ModelGeometry& model, data::TRMSRV* server, ConstructionPanelHost* panel,
                      ModelEditor::Start start, std::optional<StoredModel> stored, QWidget* parent = nullptr,
                      EditorSettings settings = {});
    ~ModelEditorWindow() override;

    ModelEditor& editor() { return *editor_; }
    // The window's widgets are made when it is first shown or asked for: a construction
    // recalculated unseen never needs them.
    QPushButton* mainButton() {
        buildWidgets();
        return mainButton_;
    }
    QPushButton* closeButtonWidget() {
        buildWidgets();
        return closeButton_;
    }
    const geometry::SizesFormState& sizesState() const { return sizes_; }
    geometry::EditorView* view() {
        buildWidgets();
        return view_;
    }
    const geometry::ModelGeometry& model() const { return model_; }
    // The sizes form's values, read by the construction panel's calculation.
    const geometry::SizesFormState& sizes() const { return sizes_; }
    // Glazing bars drawn by hand with that material (the panel's split dialog asks for it).
    void startBarDrawing(const QString& materialName, double width);
    geometry::EditorTools* tools() {
        buildWidgets();
        return tools_;
    }
    void setVisible(bool visible) override;

    // "Изменить размеры", "Изменить модель": the construction already read is drawn again from a
    // catalogue model (its own by name, or `chosen` when kept) at the sizes the user enters,
    // starting from the sizes it has. `chosen` is also what a model the catalogue lacks falls back to.
    // The sizes the user enters go into `side`, which the construction's panel prices and stores.
    void rebuildFromCatalogue(std::optional<StoredModel> chosen, bool keepChosen, ConstructionSideValues& side);

    // Dialogs the tests replace; by default the real windows are shown.
    std::function<bool()> sizesForm;
    std::function<bool()> openingEditor;
    std::function<bool(const QString&)> question;
    std::function<bool(ModelRow&)> naming;
    std::function<void(const QString&)> messages;

    bool showSizesForm() override;
    bool showOpeningEditor() override;
    bool ask(const QString& q) override;
    void message(const QString& text) override;
    bool nameModel(ModelRow& row) override;
    std::optional<StoredModel> findCatalogueModel(const QString& name) override;
    std::optional<StoredModel> generateStandardModel(const QString& name) override;
    void close() override;
    void redraw() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildWidgets();
    void refresh();

    geometry::ModelGeometry& model_;
    data::TRMSRV* server_ = nullptr;
    ModelEditor::Start start_;
    std::optional<StoredModel> stored_;
    EditorSettings settings_;
    bool keepChosen_ = false;
    ConstructionSideValues* rebuiltSide_ = nullptr;
    geometry::SizesFormState sizes_;
    geometry::LinePlacer placer_;
    std::unique_ptr<geometry::DialogEditorPrompt> prompt_;
    std::unique_ptr<ModelEditor> editor_;
    geometry::EditorView* view_ = nullptr;
    geometry::EditorTools* tools_ = nullptr;
    QLabel* label_ = nullptr;
    QPushButton* mainButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    bool activated_ = false;
    bool sizesPrepared_ = false;
};

// What the construction panel of one model works on: the model, and where its sizes come from
// (the editor's sizes form, or the side values of a construction read from a file).
struct PanelFor {
    geometry::ModelGeometry& model;
    const geometry::SizesFormState* sizesForm = nullptr;
    const ConstructionSideValues* side = nullptr;
    // Switches the model's editor to drawing glazing bars by hand (material name, width in mm).
    std::function<void(const QString&, double)> startBarDrawing{};
    // Redraws the editor's picture after the panel changed the model (glazing bars).
    std::function<void()> redrawEditor{};
};

// Creates the construction panel of one model; returns null while there is none.
using ConstructionPanelFactory = std::function<std::unique_ptr<ConstructionPanelHost>(const PanelFor&)>;

// What the main window opens models with: for each model the editor and the panel are made, the
// editor shown modally, and all freed afterwards, the panel first.
class PerModelWindows : public ModelWindows {
public:
    PerModelWindows(data::TRMSRV& server, geometry::ModelGeometry& model, QWidget* parent,
                    ConstructionPanelFactory panelFactory = {}, EditorSettings settings = {});
    void openModel(const ModelRow& model) override;
    void newModel() override;

    // The windows of one stored construction being read (a construction file, a buffer file):
    // the editor and the panel are made before the read, the editor shown when the read ends.
    ReloadWindowsFactory reloadWindows();

private:
    void run(ModelEditor::Start start, std::optional<StoredModel> stored);

    data::TRMSRV& server_;
    geometry::ModelGeometry& model_;
    QWidget* parent_;
    ConstructionPanelFactory panelFactory_;
    EditorSettings settings_;
};

// "Изменить модель": the user picks a catalogue model, the current one first; nothing when he
// cancelled or the catalogue is empty.
std::optional<int> ChooseCatalogueModel(const ModelCatalogue& catalogue, QWidget* parent);

} // namespace catalogue
