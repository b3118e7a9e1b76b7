/*
 * Shows one model in a full-screen dialog and runs the editor together with its construction
 * panel. ModelEditor decides what happens and calls back through the hooks for dialogs, catalogue
 * lookups and redrawing; the window answers them and refreshes its widgets after each command. The
 * sizes form state lives in the window, and the panel reads it through a pointer, or reads the
 * side values when a stored construction is reloaded. The editor is made first, the panel is
 * attached before the dialog runs, and on the way out the panel is detached and freed before the
 * editor.
 */
#include "catalogue/ui/modeleditorwindow.h"

#include "geometry/constructionsummary.h"
#include "geometry/ui/editorview.h"
#include "geometry/ui/openingeditordialog.h"
#include "geometry/ui/sizesformdialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace catalogue {

// Declaration order matters here: prompt_ is built from settings_, and the editor made in the body
// takes *prompt_, so both must exist by then. No widgets are made yet. The panel may be null and
// be attached later with setPanel, which is how the callers below do it.
ModelEditorWindow::ModelEditorWindow(geometry::ModelGeometry& model, data::TRMSRV* server,
                                     ConstructionPanelHost* panel, ModelEditor::Start start,
                                     std::optional<StoredModel> stored, QWidget* parent,
                                     EditorSettings settings)
    : QDialog(parent), model_(model), server_(server), start_(start), stored_(std::move(stored)),
      settings_(std::move(settings)), placer_(model), prompt_(std::make_unique<geometry::DialogEditorPrompt>(
                                                          this, settings_.registry, settings_.programName)) {
    setWindowTitle(QStringLiteral("Конструктор"));
    editor_ = std::make_unique<ModelEditor>(model, *prompt_, *this, server, panel);
    editor_->create();
    move(x(), 0);
    // The editor works on the whole screen, as the main window does; a dialog has no maximise
    // button of its own.
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    // Adding the flag to the current state keeps whatever other state bits the window has.
    setWindowState(windowState() | Qt::WindowMaximized);
}

// Defined here because the header only forward-declares DialogEditorPrompt, and a unique_ptr needs
// the complete type to delete it.
ModelEditorWindow::~ModelEditorWindow() = default;

// The widgets and their layout must exist before the base class shows the window. Hiding a window
// that was never shown builds nothing.
void ModelEditorWindow::setVisible(bool visible) {
    if (visible)
        buildWidgets();
    QDialog::setVisible(visible);
}

void ModelEditorWindow::buildWidgets() {
    // view_ doubles as the "already built" mark, so repeated shows and the widget accessors keep
    // using the same widgets and connections.
    if (view_)
        return;
    view_ = new geometry::EditorView(placer_, *prompt_, this);
    view_->setObjectName(QStringLiteral("Image1"));
    view_->setMinimumSize(493, 493);
    tools_ = new geometry::EditorTools(placer_, this);
    // Hidden until refresh() has asked the editor whether the tools apply.
    tools_->setVisible(false);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("Label1"));
    mainButton_ = new QPushButton(this);
    mainButton_->setObjectName(QStringLiteral("BitBtn1"));
    closeButton_ = new QPushButton(QStringLiteral("Закрыть"), this);
    closeButton_->setObjectName(QStringLiteral("BitBtn2"));

    auto* side = new QVBoxLayout;
    side->addWidget(tools_);
    side->addWidget(label_);
    side->addStretch();
    side->addWidget(mainButton_);
    side->addWidget(closeButton_);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addLayout(side);

    // A command can change the editor's state, so the button text, tools and summary are read
    // again after it.
    connect(mainButton_, &QPushButton::clicked, this, [this] {
        editor_->CalcConstr();
        refresh();
    });
    connect(closeButton_, &QPushButton::clicked, this, [this] {
        editor_->closeButton();
        refresh();
    });
    connect(tools_, &geometry::EditorTools::changed, view_, &geometry::EditorView::refreshPicture);
    // The model as the construction drawing shows it, with the chosen system's profile widths.
    view_->render = [this]() -> std::optional<geometry::EditorPicture> {
        // The panel is looked up for every picture instead of being captured once, because
        // setPanel can attach or detach it after the widgets are made. Without a panel no picture
        // is supplied.
        ConstructionPanelHost* panel = editor_->panel();
        return panel ? panel->drawEditorPicture() : std::nullopt;
    };
    refresh();
}

void ModelEditorWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (activated_)
        return;
    // Set before the timer fires, so hiding and showing the window again cannot queue a second
    // activation.
    activated_ = true;
    // The first activation runs once the window is on screen, as its dialogs belong above it.
    QTimer::singleShot(0, this, [this] {
        // The members are read when the timer runs, not when it is set. With the window as context
        // object, the call is dropped if the window is destroyed first.
        editor_->activate(start_, stored_, keepChosen_);
        refresh();
    });
}

void ModelEditorWindow::startBarDrawing(const QString& materialName, double width) {
    editor_->startBarDrawing(materialName, width);
    refresh();
}

void ModelEditorWindow::refresh() {
    // Before the widgets exist there is nothing to update; this lets the editor be driven without
    // being shown.
    if (!view_)
        return;
    mainButton_->setText(editor_->mainButtonText());
    // In EditorMode 1 the tools appear only while bars are being drawn: with toolsVisible() true
    // and BarDrawMode false they stay hidden, and startBarDrawing refreshes so that a change of
    // mode shows at once.
    tools_->setVisible(editor_->toolsVisible() && (model_.EditorMode != 1 || model_.BarDrawMode));
    label_->setText(editor_->summary());
    view_->refreshPicture();
}

// Works in three steps: fill the form's state from the stored model if that is still due, let the
// user edit it, then copy the outcome to the editor and, for a rebuilt construction, to its side
// values. Returns whether the sizes were accepted.
bool ModelEditorWindow::showSizesForm() {
    // sizesPrepared_ limits the prefill to one run, so sizes the user entered survive a second
    // opening of the form. rebuildFromCatalogue sets the flag too, having filled the form itself.
    if (stored_ && !sizesPrepared_ &&
        (start_ == ModelEditor::Start::CatalogueModel || start_ == ModelEditor::Start::RebuildFromCatalogue)) {
        // A catalogue model opens on the tab of its type; a standard model starts from the sizes
        // it was generated with.
        sizesPrepared_ = true;
        const ModelRow& row = stored_->Row;
        sizes_.SetByModelTIP(row.TIP, row.ZLEFT == 1, row.ZRIGHT == 1);
        // An arch keeps its seam-mullion choice in ZRIGHT: reopening it must not add a seam the
        // model was stored without.
        if (row.TIP == geometry::TabArch)
            sizes_.setSeamMullion(row.ZRIGHT == 1);
        // Only type 0 is tried. When the name yields no standard size, the fields stay as
        // SetByModelTIP left them.
        if (const auto size = row.TIP == 0 ? StandardModelSize(row.NAME) : std::nullopt) {
            sizes_.setField(geometry::SizesField::RWidth, QString::number(size->Width));
            sizes_.setField(geometry::SizesField::RHeight, QString::number(size->Height));
        }
    }
    bool ok = false;
    // A replacement form supplies just the answer; the editor's summary is then left as it was.
    if (sizesForm) {
        ok = sizesForm();
    } else {
        geometry::SizesFormDialog dialog(sizes_, model_, this, settings_.registry, settings_.clientNumber);
        // Closing with OK is not enough: the dialog's own result must be Ok as well, otherwise
        // this counts as a cancel.
        ok = dialog.exec() == QDialog::Accepted && dialog.acceptResult().Ok;
        if (ok)
            editor_->setSummary(dialog.acceptResult().Summary.Description);
    }
    const geometry::BalconyWindows w = sizes_.balconyWindows();
    // rebuiltSide_ is set only by rebuildFromCatalogue. After a cancelled form the side values
    // keep what they had.
    if (ok && rebuiltSide_) {
        // The construction's panel prices and stores the new sizes, not those it was read with.
        const geometry::SizesFormValues form = sizes_.values();
        const geometry::ConstructionSummary summary = geometry::RefreshModelParams(model_, sizes_.activeTab(), form);
        ConstructionSideValues& s = *rebuiltSide_;
        SetSizesFormSideValues(s, form, sizes_.activeTab());
        s.width = summary.Width;
        s.height = summary.Height;
        s.area = summary.Area;
        s.sizeText = summary.SizeText;
    }
    // The window sides and the seam choice reach the editor whatever the answer was, since they
    // come from the form's state and not from the dialog's result.
    SetBalconySides(editor_->sides, w);
    editor_->sides.archSeam = sizes_.seamMullion();
    return ok;
}

// Prepares the window for a rebuild and must run before it is first shown, because activation
// reads start_, stored_ and keepChosen_. Only the address of `side` is kept, so it has to outlive
// the sizes form's use of it.
void ModelEditorWindow::rebuildFromCatalogue(std::optional<StoredModel> chosen, bool keepChosen,
                                             ConstructionSideValues& side) {
    start_ = ModelEditor::Start::RebuildFromCatalogue;
    rebuiltSide_ = &side;
    stored_ = std::move(chosen);
    // True only when a model was really passed in. The lines below rely on this when they read
    // stored_->Row.
    keepChosen_ = keepChosen && stored_;
    // The sizes form starts from what the construction measures; another model starts from its
    // own type, keeping the outer sizes when it is a rectangle too.
    const int type = keepChosen_ ? stored_->Row.TIP : model_.ModelType;
    const geometry::BalconySizes balcony = SizesFormValuesOf(side.sizes).Balcony;
    // A kept model brings its own window flags; otherwise the sides follow the balcony sizes the
    // construction was read with.
    const bool left = keepChosen_ ? stored_->Row.ZLEFT == 1 : balcony.hasLeft();
    const bool right = keepChosen_ ? stored_->Row.ZRIGHT == 1 : balcony.hasRight();
    sizes_.SetByModelTIP(type, left, right);
    if (type == geometry::TabBalcony && balcony.DoorWidth > 0 && balcony.DoorHeight > 0) {
        const std::pair<geometry::SizesField, double> fields[] = {
            {geometry::SizesField::BLeftHeight, balcony.LeftHeight},
            {geometry::SizesField::BLeftWidth, balcony.LeftWidth},
            {geometry::SizesField::BRightHeight, balcony.RightHeight},
            {geometry::SizesField::BRightWidth, balcony.RightWidth},
            {geometry::SizesField::BDoorHeight, balcony.DoorHeight},
            {geometry::SizesField::BDoorWidth, balcony.DoorWidth}};
        // Sizes of zero are skipped, so a balcony with a left window only, say, keeps the form's
        // own values for the right one.
        for (const auto& [field, value] : fields)
            if (value > 0)
                sizes_.setField(field, QString::number(value));
    }
    // The array holds height first and width second: {1400, 1300} fills RWidth with 1300 and
    // RHeight with 1400. Both must be positive, or neither is taken over.
    if (type == 0 && side.sizes.rectangle[0] > 0 && side.sizes.rectangle[1] > 0) {
        sizes_.setField(geometry::SizesField::RWidth, QString::number(side.sizes.rectangle[1]));
        sizes_.setField(geometry::SizesField::RHeight, QString::number(side.sizes.rectangle[0]));
    }
    // The same height-first order applies, with the height of the rectangular part third.
    if (type == geometry::TabArch && side.sizes.arch[0] > 0 && side.sizes.arch[1] > 0) {
        sizes_.setField(geometry::SizesField::AWidth, QString::number(side.sizes.arch[1]));
        sizes_.setField(geometry::SizesField::AHeight, QString::number(side.sizes.arch[0]));
        sizes_.setField(geometry::SizesField::ARectHeight, QString::number(side.sizes.arch[2]));
        // Comes after SetByModelTIP so that the construction's own seam choice wins over what the
        // type and side flags produced.
        sizes_.setSeamMullion(side.sizes.archSeamMullion);
    }
    // Keeps showSizesForm from replacing these sizes with those of the stored row.
    sizesPrepared_ = true;
}

std::optional<StoredModel> ModelEditorWindow::findCatalogueModel(const QString& name) {
    return server_ ? FindStoredModel(*server_, name) : std::nullopt;
}

// The generator only reports success, so the model is read back from the catalogue, under the name
// CatalogueModelName derives and not the one passed in. Without a server, or when generation
// fails, the result is empty.
std::optional<StoredModel> ModelEditorWindow::generateStandardModel(const QString& name) {
    if (!server_ || !StandardModelGenerator(*server_)(name))
        return std::nullopt;
    return FindStoredModel(*server_, CatalogueModelName(name));
}

bool ModelEditorWindow::showOpeningEditor() {
    if (openingEditor)
        return openingEditor();
    geometry::OpeningEditorDialog dialog(model_, this);
    return dialog.exec() == QDialog::Accepted;
}

bool ModelEditorWindow::ask(const QString& q) {
    if (question)
        return question(q);
    return QMessageBox::question(this, windowTitle(), q, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void ModelEditorWindow::message(const QString& text) {
    if (messages)
        return messages(text);
    QMessageBox::information(this, windowTitle(), text);
}

// row.NAME is both the proposed name and the result. On false the row is unchanged.
bool ModelEditorWindow::nameModel(ModelRow& row) {
    if (naming)
        return naming(row);
    // Names are kept in capitals: the field shows them so while they are typed.
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("TCrNewModel"));
    dialog.setWindowTitle(QStringLiteral("Сохранение текущей модели"));
    dialog.setLabelText(QStringLiteral("Наименование"));
    dialog.setTextValue(row.NAME.toUpper());
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    // Setting the text emits this signal again, but the second text already equals its capitals,
    // so it stops there: "ab1" becomes "AB1" and the next call does nothing.
    connect(&dialog, &QInputDialog::textValueChanged, &dialog, [&dialog](const QString& text) {
        if (text != text.toUpper())
            dialog.setTextValue(text.toUpper());
    });
    const bool ok = dialog.exec() == QDialog::Accepted;
    const QString name = dialog.textValue().trimmed();
    // The text is trimmed first, so a name of spaces counts as empty and is refused like a cancel.
    if (!ok || name.isEmpty())
        return false;
    // Longer names are cut to 80 characters without a message.
    row.NAME = name.left(80);
    return true;
}

void ModelEditorWindow::close() {
    // Queued, so the dialog is rejected from the event loop after the editor method that asked for
    // it has returned.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

// Repaints the picture alone; button text, tools and summary are left to refresh().
void ModelEditorWindow::redraw() {
    if (view_)
        view_->refreshPicture();
}

PerModelWindows::PerModelWindows(data::TRMSRV& server, geometry::ModelGeometry& model, QWidget* parent,
                                 ConstructionPanelFactory panelFactory, EditorSettings settings)
    : server_(server), model_(model), parent_(parent), panelFactory_(std::move(panelFactory)),
      settings_(std::move(settings)) {}

void PerModelWindows::openModel(const ModelRow& model) {
    // The model is read anew by ID; the name in the passed row serves only the error text.
    std::optional<StoredModel> stored = ReadStoredModel(server_, model.ID);
    if (!stored)
        throw std::runtime_error(
            QStringLiteral("Модель '%1' не найдена в каталоге.").arg(model.NAME).toStdString());
    run(ModelEditor::Start::CatalogueModel, std::move(stored));
}

void PerModelWindows::newModel() {
    run(ModelEditor::Start::NewModel, std::nullopt);
}

void PerModelWindows::run(ModelEditor::Start start, std::optional<StoredModel> stored) {
    // Created in the fixed order, editor first and panel last; freed the other way round.
    auto editor = std::make_unique<ModelEditorWindow>(model_, &server_, nullptr, start, std::move(stored),
                                                      parent_, settings_);
    ModelEditorWindow* window = editor.get();
    // The panel receives a pointer to the editor's sizes and callbacks holding the raw window
    // pointer, so it must not outlive the editor.
    std::unique_ptr<ConstructionPanelHost> panel =
        panelFactory_ ? panelFactory_(PanelFor{model_, &editor->sizes(), nullptr,
                                               [window](const QString& name, double width) {
                                                   window->startBarDrawing(name, width);
                                               },
                                               [window] { window->redraw(); }})
                      : nullptr;
    // Attached only now because the panel needs the editor's sizes to be created, yet before
    // exec(), inside which activation runs.
    editor->editor().setPanel(panel.get());
    editor->exec();
    // The editor lets go of the panel before it is freed, so it is never left with a dangling
    // pointer.
    editor->editor().setPanel(nullptr);
    panel.reset();
    editor.reset();
}

} // namespace catalogue

namespace catalogue {

namespace {

// Holds the editor, panel, side values and choices of one construction for the whole read. The
// reader fills side() and choices(), then asks for the panel, and may show the editor either as it
// is or at new sizes.
class PerModelReload : public ReloadWindows {
public:
    PerModelReload(data::TRMSRV& server, geometry::ModelGeometry& model, QWidget* parent,
                   const ConstructionPanelFactory& factory, const EditorSettings& settings)
        : server_(server), model_(model) {
        editor_ = std::make_unique<ModelEditorWindow>(
            model, &server, nullptr, ModelEditor::Start::StoredConstruction, std::nullopt, parent, settings);
        if (factory) {
            ModelEditorWindow* window = editor_.get();
            // No sizes form is given here: the panel takes the sizes from side_.
            panel_ = factory(PanelFor{
                model, nullptr, &side_,
                [window](const QString& name, double width) { window->startBarDrawing(name, width); },
                [window] { window->redraw(); }});
        }
        editor_->editor().setPanel(panel_.get());
    }
    ~PerModelReload() override {
        editor_->editor().setPanel(nullptr);
        panel_.reset();
        editor_.reset();
    }

    geometry::ModelGeometry& model() override { return model_; }
    // Choices go straight into the panel when it offers a place for them; otherwise they are kept
    // here.
    panel::PanelChoices& choices() override {
        if (panel_)
            if (panel::PanelChoices* c = panel_->loadedChoices())
                return *c;
        return choices_;
    }
    ConstructionSideValues& side() override { return side_; }
    ConstructionPanelHost* panel() override {
        // Asked first when the read is complete: the panel takes the construction's choices then.
        if (panel_ && !restored_) {
            // Marked before the call, so the restore happens once however often the panel is asked
            // for.
            restored_ = true;
            panel_->restoreLoaded();
        }
        return panel_.get();
    }
    void showEditor() override { editor_->exec(); }
    bool showEditorAtSizes(int chosenModelId, bool keepChosenModel) override {
        std::optional<StoredModel> chosen;
        if (keepChosenModel) {
            chosen = chosenModelId > 0 ? ReadStoredModel(server_, chosenModelId) : std::nullopt;
            if (!chosen) {
                warn(QStringLiteral("Выбранная модель не найдена в каталоге."));
                // Leaves before rebuildFromCatalogue, so neither the model nor the editor's start
                // mode has changed.
                return false;
            }
        } else {
            // A construction whose model the catalogue does not have is drawn again from its own
            // lines, when the user agrees.
            chosen = ownModel();
        }
        editor_->rebuildFromCatalogue(std::move(chosen), keepChosenModel, side_);
        editor_->exec();
        // The outcome is read from the model, not from the dialog's result code.
        return model_.SizesCancelled == 0;
    }
    void setDescription(const QString& text) override { editor_->editor().setSummary(text); }
    void processEvents() override { QCoreApplication::processEvents(); }
    void warn(const QString& text) override { QMessageBox::warning(editor_.get(), editor_->windowTitle(), text); }

private:
    // Turns the model as drawn into catalogue form. The side flags become 1 or 0 because the sizes
    // form code compares ZLEFT and ZRIGHT with 1.
    StoredModel ownModel() const {
        const GeneratedModel rows = DrawnModelRows(model_);
        StoredModel own;
        own.Row.NAME = model_.ModelName;
        own.Row.TIP = model_.ModelType;
        own.Row.COLSTV = rows.COLSTV;
        own.Row.ZLEFT = side_.sizes.balconyWindows[0] ? 1 : 0;
        own.Row.ZRIGHT = side_.sizes.balconyWindows[1] ? 1 : 0;
        own.Lines = rows.Lines;
        own.Cells = rows.Cells;
        return own;
    }

    data::TRMSRV& server_;
    geometry::ModelGeometry& model_;
    // The panel and the editor keep pointers to this, so it is declared before them and destroyed
    // after them.
    ConstructionSideValues side_;
    panel::PanelChoices choices_;
    std::unique_ptr<ModelEditorWindow> editor_;
    std::unique_ptr<ConstructionPanelHost> panel_;
    bool restored_ = false;
};

} // namespace

ReloadWindowsFactory PerModelWindows::reloadWindows() {
    // The factory captures this object, which must therefore outlive it; each call makes a fresh
    // editor and panel.
    return [this]() -> std::unique_ptr<ReloadWindows> {
        return std::make_unique<PerModelReload>(server_, model_, parent_, panelFactory_, settings_);
    };
}

std::optional<int> ChooseCatalogueModel(const ModelCatalogue& catalogue, QWidget* parent) {
    QStringList names;
    for (const ModelRow& row : catalogue.rows())
        names << row.NAME;
    if (names.isEmpty()) {
        QMessageBox::warning(parent, QStringLiteral("Изменить модель"), QStringLiteral("Каталог моделей пуст."));
        return std::nullopt;
    }
    bool ok = false;
    // The list is not editable, so the answer is one of the names. A current index of -1, meaning
    // no current row, is raised to 0.
    const QString name = QInputDialog::getItem(parent, QStringLiteral("Изменить модель"), QStringLiteral("Модель"),
                                               names, std::max(0, catalogue.currentIndex()), false, &ok);
    if (!ok)
        return std::nullopt;
    // Names were collected in row order, so a position in the list is also the row's index.
    const int index = int(names.indexOf(name));
    return index >= 0 ? std::optional<int>(catalogue.rows()[std::size_t(index)].ID) : std::nullopt;
}

} // namespace catalogue
