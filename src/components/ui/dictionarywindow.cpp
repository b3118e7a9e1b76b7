/*
 * Builds the dictionary picker and its name dialog, and runs the picker modally for a caller.
 * DictionaryWindow holds widgets and actions only; each action calls a TDictState, after which the
 * grid is repainted or the panels are shown and hidden anew. ShowDictionary changes the shared
 * DictionaryContext for the duration of the dialog, can borrow a panel from the caller's window,
 * and puts both back before returning. Moving items opens a second picker through the same
 * function, so calls can nest and each one has to restore what it found.
 */
#include "components/ui/dictionarywindow.h"

#include "components/ui/glyphbutton.h"
#include "components/ui/datagrid.h"
#include "components/ui/datatreeview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace components {

// ---------------------------------------------------------------- name dialog

QueryStringDialog::QueryStringDialog(const NameRequest& r, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TQueryStringFrm"));
    setWindowTitle(r.caption);
    auto* layout = new QVBoxLayout(this);
    promptLabel = new QLabel(r.prompt, this);
    EditText = new QLineEdit(r.name, this);
    // The whole name is selected so that typing replaces it.
    EditText->selectAll();
    layout->addWidget(promptLabel);
    layout->addWidget(EditText);
    dp = new QWidget(this);
    auto* kinds = new QHBoxLayout(dp);
    kinds->setContentsMargins(0, 0, 0, 0);
    rbStore = new QRadioButton(QStringLiteral("Склад"), dp);
    rbManager = new QRadioButton(QStringLiteral("Менеджер"), dp);
    rbClient = new QRadioButton(QStringLiteral("Клиент"), dp);
    rbOffice = new QRadioButton(QStringLiteral("Офис"), dp);
    for (QRadioButton* b : {rbStore, rbManager, rbClient, rbOffice})
        kinds->addWidget(b);
    switch (r.kind) {
    case PkStore:
        rbStore->setChecked(true);
        break;
    case PkManager:
        rbManager->setChecked(true);
        break;
    case PkOffice:
        rbOffice->setChecked(true);
        break;
    // A kind that matches none of the cases above selects the client, so QueryName hands PkClient
    // back for it, even when the row of kinds is hidden.
    default:
        rbClient->setChecked(true);
        break;
    }
    dp->setVisible(r.showKinds);
    layout->addWidget(dp);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The radio buttons share one parent and exclude each other, so at most one term of the sum is not
// zero. With rbStore checked no term applies and the result is 0.
int QueryStringDialog::kind() const {
    return (rbManager->isChecked() ? PkManager : 0) + (rbClient->isChecked() ? PkClient : 0) +
           (rbOffice->isChecked() ? PkOffice : 0);
}

bool QueryName(NameRequest& request, QWidget* parent) {
    QueryStringDialog dlg(request, parent);
    const bool ok = dlg.exec() == QDialog::Accepted;
    // Both values are copied before the result is decided, so the request is overwritten on Cancel
    // too. Callers must test the return value before using them.
    request.name = dlg.EditText->text();
    request.kind = dlg.kind();
    return ok && !request.name.isEmpty();
}

// ---------------------------------------------------------------- picker window

DictionaryWindow::DictionaryWindow(TDictState::Options options, DictionaryServices& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    setObjectName(QStringLiteral("TDictFrm"));
    setWindowTitle(QStringLiteral("Справочник"));
    resize(843, 505);

    TDictState::Services s;
    s.context = &services.context;
    s.prompt = &services.prompt;
    // Without a caller's own function, names are asked with QueryName, parented to this window.
    // The lambda keeps this, which is valid because the state belongs to the window.
    s.keys = services.keys;
    s.queryName =
        services.queryName ? services.queryName : [this](NameRequest& r) { return QueryName(r, this); };
    state_ = std::make_unique<TDictState>(options, std::move(s));

    auto* outer = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(split, 1);

    catpanel = new QWidget(split);
    catpanel->setObjectName(QStringLiteral("catpanel"));
    auto* catLayout = new QVBoxLayout(catpanel);
    catLayout->setContentsMargins(0, 0, 0, 0);
    // The tree shows the state's own tree object rather than creating one, so selecting a folder
    // here changes what the state's folder actions work on.
    LumDBTreeView1 = new DataTreeView(state_->tree(), catpanel);
    LumDBTreeView1->setObjectName(QStringLiteral("LumDBTreeView1"));
    LumDBTreeView1->OnEditError = [this](const QString& m) { services_.prompt.error(m); };
    catLayout->addWidget(LumDBTreeView1);

    DetailPanel = new QWidget(split);
    DetailPanel->setObjectName(QStringLiteral("DetailPanel"));
    auto* detail = new QVBoxLayout(DetailPanel);
    detail->setContentsMargins(0, 0, 0, 0);
    toolBar = new QToolBar(DetailPanel);
    detail->addWidget(toolBar);
    DBGrid1 = new DataGrid(DetailPanel, services.layout, QStringLiteral("TDictFrm"));
    // The object name is part of the place where the layout is kept, so it has to be set before
    // the grid is first shown and loads its layout.
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    QFont titleFont(QStringLiteral("Arial"));
    DBGrid1->horizontalHeader()->setFont(titleFont);
    // The defaults are 0xCFD; clearing dgEditing gives 0xCFC and adding dgMultiSelect gives
    // 0x1CFC. ShowDictionary adds dgEditing again when the caller wants an editable grid.
    DBGrid1->setOptions((kDefaultGridOptions & ~dgEditing) | dgMultiSelect);
    DBGrid1->setDataSource(options.items);
    DBGrid1->OnEditError = [this](const QString& m) { services_.prompt.error(m); };
    detail->addWidget(DBGrid1, 1);
    auto* searchLine = new QHBoxLayout;
    rgStart = new QRadioButton(QStringLiteral("С начала"), DetailPanel);
    rgin = new QRadioButton(QStringLiteral("Содержит"), DetailPanel);
    rgin->setChecked(true);
    SearchEdit = new QLineEdit(DetailPanel);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    CheckBox2 = new QCheckBox(QStringLiteral("Скрыть нули в движении"), DetailPanel);
    searchLine->addWidget(rgStart);
    searchLine->addWidget(rgin);
    searchLine->addWidget(SearchEdit, 1);
    searchLine->addWidget(CheckBox2);
    detail->addLayout(searchLine);
    // Index 1 is DetailPanel, so extra width goes to the item side when the window grows.
    split->setStretchFactor(1, 1);

    // Left empty here, between the splitter and the buttons; ShowDictionary puts the caller's
    // panel in it.
    panelSlot = new QVBoxLayout;
    outer->addLayout(panelSlot);
    bottomPanel = new QWidget(this);
    // The panel is a plain QWidget without a handler of its own, so its double click is caught in
    // eventFilter.
    bottomPanel->installEventFilter(this);
    auto* bottom = new QHBoxLayout(bottomPanel);
    bottom->addStretch();
    BitBtn2 = new GlyphButton(bottomPanel);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setKind(BitBtnKind::OK);
    BitBtn3 = new GlyphButton(bottomPanel);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setKind(BitBtnKind::Cancel);
    bottom->addWidget(BitBtn2);
    bottom->addWidget(BitBtn3);
    outer->addWidget(bottomPanel);

    // The window is both the parent of the action and the context of the connection, so the action
    // is deleted with it and the slot is not called afterwards.
    auto action = [this](const QString& name, const QString& text, auto slot) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    TDictState& st = *state_;
    HideFolders = action(QStringLiteral("HideFolders"), st.hideFoldersCaption(), [this] {
        // The state changes first; applyPanels then reads the new visibility and caption from it.
        state_->HideFolders();
        applyPanels();
        refreshGrid();
    });
    AddCustomer = action(QStringLiteral("AddCustomer"), QStringLiteral("Добавить"), [this] {
        state_->AddCustomer();
        refreshGrid();
    });
    DelCustomer = action(QStringLiteral("DelCustomer"), QStringLiteral("Удалить"), [this] {
        state_->DelCustomer();
        refreshGrid();
    });
    Move = action(QStringLiteral("Move"), QStringLiteral("Переместить"), [this] {
        // With no picker set, the function passed on answers -1, the same value ShowDictionary
        // returns for a cancelled choice.
        state_->Move(pickFolder ? pickFolder : [] { return -1LL; });
        refreshGrid();
    });
    RenCust = action(QStringLiteral("RenCust"), QStringLiteral("Переименовать"), [this] {
        state_->RenCust();
        refreshGrid();
    });
    Print = action(QStringLiteral("Print"), QStringLiteral("Печать"), [this] { PrintExecute(); });
    SelectAll = action(QStringLiteral("SelectAll"), QStringLiteral("Выделить все"), [this] {
        state_->selection().selectAll();
        refreshGrid();
    });
    CrtFolder =
        action(QStringLiteral("CrtFolder"), QStringLiteral("Создать папку"), [this] { state_->CrtFolder(); });
    CrtSubFolder = action(QStringLiteral("CrtSubFolder"), QStringLiteral("Создать подпапку"),
                          [this] { state_->CrtSubFolder(); });
    DelFolder =
        action(QStringLiteral("DelFolder"), QStringLiteral("Удалить папку"), [this] { state_->DelFolder(); });
    toolBar->addActions({HideFolders, AddCustomer, DelCustomer, Move, RenCust, Print});

    // Only the actions that change data depend on this flag. HideFolders, Print and SelectAll stay
    // as they are.
    const bool edit = options.enableEditing;
    for (QAction* a : {AddCustomer, DelCustomer, Move, RenCust, DelFolder, CrtFolder, CrtSubFolder})
        a->setEnabled(edit);
    Move->setVisible(st.moveAvailable());
    Print->setEnabled(bool(services.exportGrid));

    // With this policy the widget's own action list becomes its right-click menu. SelectAll and
    // the three folder actions are not on the toolbar and are reached through these menus.
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* sep = new QAction(this);
    sep->setSeparator(true);
    DBGrid1->addActions({AddCustomer, DelCustomer, sep, SelectAll, Move, RenCust});
    LumDBTreeView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    LumDBTreeView1->addActions({CrtFolder, CrtSubFolder, DelFolder});

    // Only a mouse click on a folder changes the item list.
    connect(LumDBTreeView1, &DataTreeView::nodeClicked, this, [this](TLumDBTreeNode*) {
        state_->ChangeFilter();
        refreshGrid();
    });
    // Runs on each change of the text, including one made by code, which is how a remembered
    // search set by ShowDictionary reaches the state.
    connect(SearchEdit, &QLineEdit::textChanged, this,
            [this](const QString& t) { state_->setSearchText(t); });
    // One connection serves both radio buttons: they exclude each other, so choosing rgin unchecks
    // rgStart and this slot receives false.
    connect(rgStart, &QRadioButton::toggled, this, [this](bool on) { state_->setSearchFromStart(on); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { state_->setHideZeroMovement(on); });
    DBGrid1->OnDblClick = [] {};
}

DictionaryWindow::~DictionaryWindow() {
    // The state goes before the child widgets: the tree must not call it while it is torn down.
    LumDBTreeView1->disconnect();
    // Must happen in the destructor body: the grid is a child widget and is deleted later, by the
    // base class.
    DBGrid1->saveLayout();
}

void DictionaryWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The state is activated before applyPanels asks it which panels to show. This runs at each
    // show event, not just the first.
    state_->activate();
    applyPanels();
}

void DictionaryWindow::applyPanels() {
    catpanel->setVisible(state_->folderPanelVisible());
    DetailPanel->setVisible(state_->detailPanelVisible());
    HideFolders->setVisible(state_->hideFoldersAvailable());
    HideFolders->setText(state_->hideFoldersCaption());
}

// Only schedules a repaint of the visible cells; it does not reload the dataset or move its
// current row.
void DictionaryWindow::refreshGrid() {
    DBGrid1->viewport()->update();
}

void DictionaryWindow::PrintExecute() {
    // Both parts are needed: a picker for folders alone has no item dataset to export, even when
    // an export function is given.
    if (services_.exportGrid && state_->items())
        services_.exportGrid(*DBGrid1, *state_->items());
}

bool DictionaryWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == bottomPanel && e->type() == QEvent::MouseButtonDblClick) {
        state_->toggleFirstField();
        // Returning true ends the event here, so the panel does not receive the double click.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

// ---------------------------------------------------------------- ShowDictionary

long long ShowDictionary(DictionaryServices& services, dataset::DataSet* folders, dataset::DataSet* items,
                         bool gridEditing, QWidget* panel, const QString& generatorName,
                         std::function<void()> editButtonHandler, bool rememberSearch, const QString& caption,
                         dataset::DataSet* /*secondGridSource*/, bool enableEditing, QWidget* parent,
                         bool filterAtOnce, bool* accepted) {
    DictionaryContext& ctx = services.context;
    // Kept to be restored on the way out, since this call may come from another open picker. The
    // QPointer turns null by itself if that window is destroyed meanwhile.
    const QPointer<QObject> oldInstance = ctx.DictFormInstance;
    const QString oldGenerator = ctx.generatorName;
    ctx.generatorName = generatorName;
    QWidget* owner = parent ? parent : QApplication::activeWindow();

    // The panel's parent could be destroyed while the dialog runs; the QPointer then reads null
    // and the layout steps below are skipped.
    QPointer<QWidget> panelParent = panel ? panel->parentWidget() : nullptr;
    int panelIndex = -1;
    // Asks whether the panel would be visible within its parent, so a panel that was not hidden
    // itself counts as visible even if an outer window is hidden at the moment.
    const bool panelVisible = panel && panel->isVisibleTo(panel->parentWidget());

    long long result = -1;
    {
        DictionaryWindow frm({folders, items, enableEditing, filterAtOnce}, services, owner);
        ctx.DictFormInstance = &frm;
        try {
            if (!caption.isEmpty())
                frm.setWindowTitle(caption);
            if (gridEditing)
                frm.DBGrid1->setOptions(frm.DBGrid1->Options() | dgEditing);
            if (editButtonHandler) {
                frm.DBGrid1->OnEditButtonClick = editButtonHandler;
                for (int i = 0; i < frm.DBGrid1->Columns().count(); ++i)
                    frm.DBGrid1->Columns().GetColumn(i)->SetButtonStyle(ColumnButtonStyle::Ellipsis);
            }
            // Set after the constructor has connected the edit, so the text also reaches the state
            // and is not merely displayed.
            if (rememberSearch)
                frm.SearchEdit->setText(ctx.rememberedSearch);
            // The position has to be read first: adding the panel to panelSlot takes it out of its
            // old layout. It stays -1 when the parent has no layout or the panel is not in it.
            if (panel) {
                if (panelParent && panelParent->layout())
                    panelIndex = panelParent->layout()->indexOf(panel);
                frm.panelSlot->addWidget(panel);
                panel->show();
            }
            // The nested picker gets the same folders and no items, so its result is the id of a
            // folder, or -1 on Cancel. The reference to frm stays valid because the function is
            // stored in frm itself and runs while its dialog is open.
            frm.pickFolder = [&services, folders, &frm] {
                return ShowDictionary(services, folders, nullptr, false, nullptr, QString(), {}, false,
                                      QString(), nullptr, true, &frm);
            };
            const bool ok = frm.exec() == QDialog::Accepted;
            if (accepted)
                *accepted = ok;
            // Read while the window still exists, since the state is destroyed with it. The search
            // text is remembered after Cancel as well as after OK.
            result = frm.state().result(ok);
            if (rememberSearch)
                ctx.rememberedSearch = frm.SearchEdit->text();
        } catch (...) {
            // The panel is now a child of frm, which is destroyed as soon as the exception leaves
            // this block. Without a new parent the caller's panel would be deleted with it.
            if (panel)
                panel->setParent(panelParent);
            ctx.DictFormInstance = oldInstance;
            ctx.generatorName = oldGenerator;
            throw;
        }
        // Done inside the block for the same reason: the panel must leave the window before the
        // window's destructor deletes its children.
        if (panel) {
            panel->setParent(panelParent);
            if (panelParent && panelParent->layout()) {
                // Only a box layout can take a widget at a given index: a panel found at index 2
                // goes back to index 2. In other layouts, or with an index of -1, it is added by
                // addWidget.
                if (auto* box = qobject_cast<QBoxLayout*>(panelParent->layout()); box && panelIndex >= 0)
                    box->insertWidget(panelIndex, panel);
                else
                    panelParent->layout()->addWidget(panel);
            }
            // The panel was shown for the dialog regardless of its earlier state, so one that came
            // in hidden is hidden again.
            panel->setVisible(panelVisible);
        }
    }
    // On the normal path the context is restored after the window is gone, so during its
    // destructor the context still holds this call's generator name.
    ctx.DictFormInstance = oldInstance;
    ctx.generatorName = oldGenerator;
    return result;
}

} // namespace components
