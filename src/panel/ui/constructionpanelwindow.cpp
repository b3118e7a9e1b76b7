/*
 * Builds the dialog's widgets in code and keeps them in step with a ConstructionPanel, which holds
 * the choices; the current row of DBGrid2 lives only in the widget. A user's change is written
 * into the state by a signal handler. Handlers that can change other values go through run(),
 * which reports errors, calls refresh() to copy the state back into the widgets and then calls
 * afterAction. While filling_ is true, the handlers that check it take a signal as coming from the
 * window's own filling and ignore it. The constructor creates the widgets first, then connects
 * them, and fills them last.
 */
#include "panel/ui/constructionpanelwindow.h"

#include "base/errors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace panel {

namespace {

// Signals are blocked because clear() and addItems() both move the current index, and the handlers
// would take that for a choice. An index of -1 leaves the box with nothing chosen.
void fillCombo(QComboBox* box, const QStringList& items, int index) {
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(index);
}

// Each tab scrolls on its own, so that the window with its buttons fits a small screen whatever
// the tab holds (the summary carries the results and the order header).
QWidget* page(QTabWidget* tabs, PanelTab tab, const QString& header, QLayout*& body) {
    // Returns the inner widget rather than the scroll area, so that a caller can hang a tooltip or
    // a context menu on the content. The form for the tab's rows comes back through body as a
    // QFormLayout, which the callers' static_cast relies on.
    auto* scroll = new QScrollArea(tabs);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* w = new QWidget(scroll);
    auto* v = new QVBoxLayout(w);
    if (!header.isEmpty())
        v->addWidget(new QLabel(header, w));
    auto* form = new QFormLayout;
    v->addLayout(form);
    // The stretch under the form takes the spare height, so the rows stay together at the top.
    v->addStretch();
    body = form;
    scroll->setWidget(w);
    // The tab's position becomes its identity: showTab() and the currentChanged handler convert
    // between tab index and PanelTab by a plain cast. Pages must therefore be added in the order
    // of the enum's values.
    tabs->addTab(scroll, panelTabCaption(tab));
    return w;
}

// Shows one string per row and selects the row given by current; a value outside the list, such as
// -1, clears the selection. The blocker keeps selectRow() from raising currentCellChanged, which
// would choose a system or hardware row again. The grid owns its items and deletes the ones that
// setItem() replaces.
void fillGrid(QTableWidget* grid, const QStringList& rows, int current) {
    const QSignalBlocker block(grid);
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        grid->setItem(r, 0, new QTableWidgetItem(rows[r]));
    if (current >= 0 && current < rows.size())
        grid->selectRow(current);
    else
        grid->clearSelection();
}

// A read-only grid of one column in which a click selects the whole row, so the row number alone
// identifies the choice.
QTableWidget* listGrid(const QString& heading, QWidget* parent) {
    auto* g = new QTableWidget(0, 1, parent);
    g->setHorizontalHeaderLabels({heading});
    g->horizontalHeader()->setStretchLastSection(true);
    g->verticalHeader()->setVisible(false);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    return g;
}

} // namespace

// The state and the prompt are kept by reference, so both must outlive the window.
ConstructionPanelWindow::ConstructionPanelWindow(ConstructionPanel& state, base::Prompt& prompt, QWidget* parent)
    : QDialog(parent), state_(state), prompt_(prompt) {
    setWindowTitle(QStringLiteral("Панель расчета изделия"));
    // As large as a 1024 x 768 screen allows, so that the summary shows its price and results.
    QSize size(1000, 700);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(20, 60));
    // The lower bound is applied last and wins over the screen. With 800 x 600 available the size
    // is first cut to 780 x 540 and stays so; with 640 x 480 it is cut to 620 x 420 and then
    // raised to 682 x 465.
    resize(size.expandedTo(QSize(682, 465)));
    auto* top = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    top->addWidget(PageControl1);

    buildMenu(top);
    QLayout* body = nullptr;
    page(PageControl1, PanelTab::Systems, QStringLiteral("Выберите одну из доступных профильных систем"),
         body);
    {
        auto* splitter = new QSplitter(this);
        ProfSysGrid = listGrid(QStringLiteral("Профильная система"), splitter);
        ProfSysGrid->setObjectName(QStringLiteral("DBGrid1"));
        FurnGrid = listGrid(QStringLiteral("Фурнитура"), splitter);
        FurnGrid->setObjectName(QStringLiteral("DBGrid5"));
        splitter->addWidget(ProfSysGrid);
        splitter->addWidget(FurnGrid);
        static_cast<QFormLayout*>(body)->addRow(splitter);
    }

    QWidget* glazingTab =
        page(PageControl1, PanelTab::Glazing, QStringLiteral("Выберите основной тип стеклопакета"), body);
    auto* glazing = static_cast<QFormLayout*>(body);
    ComboBox1 = new QComboBox(this);
    ComboBox7 = new QComboBox(this);
    glazing->addRow(ComboBox1);
    glazing->addRow(ComboBox7);
    // Left empty here; refresh() fills it with the glazing types each time.
    PopupMenu1 = new QMenu(this);
    glazingTab->setToolTip(QStringLiteral("Кликните правой кнопкой мышкой для просмотра всех стеклопакетов"));
    // Without this policy the widget would not emit customContextMenuRequested. The signal gives a
    // point in the tab's own coordinates, while popup() needs a global one.
    glazingTab->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(glazingTab, &QWidget::customContextMenuRequested, this,
            [this, glazingTab](const QPoint& at) { PopupMenu1->popup(glazingTab->mapToGlobal(at)); });

    page(PageControl1, PanelTab::Parameters, QStringLiteral("Выберите тип конструкции"), body);
    auto* params = static_cast<QFormLayout*>(body);
    Panel3 = new QLabel(this);
    DBGrid2 = new QTableWidget(0, 2, this);
    DBGrid2->setHorizontalHeaderLabels({QStringLiteral("Вид"), QStringLiteral("Артикул")});
    DBGrid2->horizontalHeader()->setStretchLastSection(true);
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    ll1 = new QListWidget(this);
    ll1->setObjectName(QStringLiteral("ll1"));
    ll1->setFixedHeight(72);
    ComboBox5 = new QComboBox(this);
    CheckBox1 = new QCheckBox(QStringLiteral("Рама"), this);
    CheckBox2 = new QCheckBox(QStringLiteral("Створка"), this);
    CheckBox3 = new QCheckBox(QStringLiteral("Штапики"), this);
    ComboBox9 = new QComboBox(this);
    ComboBox2 = new QComboBox(this);
    ComboBox3 = new QComboBox(this);
    ComboBox4 = new QComboBox(this);
    // These entries are fixed, and their position is what lamination.overlayIndex stores, so
    // reordering them would change the meaning of a stored index.
    ComboBox4->addItems({QStringLiteral("по умолчанию"), QStringLiteral("белый/белый"),
                         QStringLiteral("ламинация/ламинация"), QStringLiteral("белый/ламинация"),
                         QStringLiteral("ламинация/белый")});
    ComboBox8 = new QComboBox(this);
    auto* fake = new QHBoxLayout;
    fake->addWidget(CheckBox1);
    fake->addWidget(CheckBox2);
    fake->addWidget(CheckBox3);
    params->addRow(Panel3);
    params->addRow(DBGrid2);
    params->addRow(ll1);
    params->addRow(QStringLiteral("Конструкция"), ComboBox5);
    params->addRow(QStringLiteral("Фиктивные элементы:"), fake);
    params->addRow(QStringLiteral("Цвет уплотнителя"), ComboBox9);
    params->addRow(QStringLiteral("Ламинация"), ComboBox2);
    params->addRow(QStringLiteral("Тип ламинации"), ComboBox3);
    params->addRow(QStringLiteral("Установка цвета накладок (внутренняя/наружная сторона)"), ComboBox4);
    params->addRow(QStringLiteral("Цвет накладок"), ComboBox8);

    // The places the additional profiles, openings and equalisation, glazing bars and components
    // are shown in.
    for (PanelTab tab : {PanelTab::AddProfiles, PanelTab::Equalise, PanelTab::Bars, PanelTab::Components}) {
        page(PageControl1, tab, {}, body);
        auto* place = new QWidget(this);
        place->setObjectName(QStringLiteral("place_") + panelTabCaption(tab));
        new QVBoxLayout(place);
        // The surrounding form already has margins; a second set would indent whatever the tab's
        // owner puts here.
        place->layout()->setContentsMargins(0, 0, 0, 0);
        static_cast<QFormLayout*>(body)->addRow(place);
        places_[std::size_t(tab)] = place;
    }

    // The summary: its choices, buttons and the order header on the left, the price and the
    // results of the calculation on the right, where they are seen without scrolling.
    {
        auto* scroll = new QScrollArea(PageControl1);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* w = new QWidget(scroll);
        auto* columns = new QHBoxLayout(w);
        // MovePanelsToForm() appends the borrowed panels to this widget's outer layout, so the
        // form with the choices is nested inside it and the panels land below.
        summary_ = new QWidget(w);
        auto* left = new QVBoxLayout(summary_);
        left->setContentsMargins(0, 0, 0, 0);
        auto* sum = new QFormLayout;
        left->addLayout(sum);
        SpinEdit1 = new QSpinBox(this);
        SpinEdit1->setRange(1, 10000);
        Edit9 = new QLineEdit(this);
        Edit9->setReadOnly(true);
        ProfNameEdit = new QLineEdit(this);
        ProfNameEdit->setReadOnly(true);
        FurnEdit = new QLineEdit(this);
        FurnEdit->setReadOnly(true);
        Edit10 = new QLineEdit(this);
        Edit1 = new QLineEdit(this);
        Edit12 = new QLineEdit(this);
        Label12 = new QLabel(this);
        Label12->setWordWrap(true);
        BitBtn11 = new QPushButton(QStringLiteral("Чертёж"), this);
        CPButton = new QPushButton(QStringLiteral("Расчет цены"), this);
        BitBtn8 = new QPushButton(QStringLiteral("Буфер"), this);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(BitBtn11);
        buttons->addWidget(CPButton);
        buttons->addWidget(BitBtn8);
        sum->addRow(QStringLiteral("Количество"), SpinEdit1);
        sum->addRow(QStringLiteral("Профильная система"), ProfNameEdit);
        sum->addRow(QStringLiteral("Фурнитура"), FurnEdit);
        sum->addRow(QStringLiteral("Ламинация"), Edit9);
        sum->addRow(QStringLiteral("Позиция"), Edit10);
        sum->addRow(QStringLiteral("Прочие условия для ком. предложения"), Edit1);
        sum->addRow(QStringLiteral("Прочие условия для чертежа"), Edit12);
        sum->addRow(Label12);
        sum->addRow(buttons);
        // With stretch 0 here and 1 for the results, extra width goes to the results.
        columns->addWidget(summary_, 0, Qt::AlignTop);
        auto* results = new QWidget(w);
        results->setObjectName(QStringLiteral("place_results"));
        new QVBoxLayout(results);
        results->layout()->setContentsMargins(0, 0, 0, 0);
        columns->addWidget(results, 1);
        places_[std::size_t(PanelTab::Summary)] = results;
        scroll->setWidget(w);
        // This tab is built without page() because it has two columns, but the same rule holds:
        // its index must equal PanelTab::Summary.
        PageControl1->addTab(scroll, panelTabCaption(PanelTab::Summary));
    }

    auto* bar = new QHBoxLayout;
    BitBtn20 = new QPushButton(QStringLiteral("Назад"), this);
    BitBtn19 = new QPushButton(QStringLiteral("Дальше"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Выход"), this);
    bar->addStretch();
    bar->addWidget(BitBtn20);
    bar->addWidget(BitBtn19);
    bar->addWidget(BitBtn2);
    top->addLayout(bar);

    // Both wizard buttons call the same method and differ only in the argument: 1 for back, 2 for
    // forward.
    connect(BitBtn20, &QPushButton::clicked, this, [this] { run([this] { state_.BitBtn19Click(1); }); });
    connect(BitBtn19, &QPushButton::clicked, this, [this] { run([this] { state_.BitBtn19Click(2); }); });
    // The result 1 equals QDialog::Accepted, so leaving by this button looks like acceptance to a
    // caller of exec().
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(1); });
    // Connected only after the tabs exist: adding the first tab to an empty QTabWidget raises
    // currentChanged(0), which would overwrite state_.currentTab before it was ever shown.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) {
        if (filling_)
            return;
        state_.currentTab = PanelTab(i);
        if (state_.currentTab == PanelTab::Summary)
            state_.TabSheet7Show();
    });
    // Connects a box whose choice affects the article filter. The setter is captured by value
    // because the parameter is gone when the signal arrives; the inner lambda may capture by
    // reference because run() calls it before returning.
    const auto filterOn = [this](QComboBox* box, std::function<void(int)> set) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, set](int i) {
            if (!filling_)
                run([&] {
                    set(i);
                    // The setter has already stored the new value, so both calls work with the new
                    // choice. The refresh at the end of run() then shows the filtered result.
                    state_.choiceChanged();
                    state_.FilterP();
                });
        });
    };
    // Index and text are stored together, so that they always describe the same entry; for index
    // -1 itemText() gives an empty string.
    filterOn(ComboBox1, [this](int i) {
        state_.choices.glazingIndex = i;
        state_.choices.glazingText = ComboBox1->itemText(i);
    });
    filterOn(ComboBox5, [this](int i) { state_.choices.constructionKindIndex = i; });
    filterOn(ComboBox9, [this](int i) {
        state_.choices.sealColourIndex = i;
        state_.choices.sealColourText = ComboBox9->itemText(i);
    });
    // The variant is kept by its text, and refresh() looks the index up again. This handler
    // neither filters nor refreshes.
    connect(ComboBox7, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!filling_) {
            state_.choices.glazingVariantText = ComboBox7->itemText(i);
            state_.choiceChanged();
        }
    });
    // The same pattern as filterOn, but the state reacts through ComboBox2Change() instead of the
    // filter.
    const auto colourOn = [this](QComboBox* box, std::function<void(int)> set) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, set](int i) {
            if (!filling_)
                run([&] {
                    set(i);
                    state_.ComboBox2Change();
                });
        });
    };
    colourOn(ComboBox2, [this](int i) { state_.lamination.colourIndex = i; });
    colourOn(ComboBox3, [this](int i) { state_.lamination.sideIndex = i; });
    colourOn(ComboBox8, [this](int i) {
        state_.choices.trimColourIndex = i;
        state_.choices.trimColourText = ComboBox8->itemText(i);
    });
    connect(ComboBox4, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!filling_) {
            state_.lamination.overlayIndex = i;
            state_.choiceChanged();
        }
    });
    // The pointer to member lets one helper serve the three check boxes. The filling_ test is
    // needed because setChecked() in refresh() also raises toggled when the value differs.
    const auto flagOn = [this](QCheckBox* box, bool PanelChoices::*flag) {
        connect(box, &QCheckBox::toggled, this, [this, flag](bool on) {
            if (!filling_) {
                state_.choices.*flag = on;
                state_.choiceChanged();
            }
        });
    };
    flagOn(CheckBox1, &PanelChoices::fictitiousFrame);
    flagOn(CheckBox2, &PanelChoices::fictitiousSash);
    flagOn(CheckBox3, &PanelChoices::fictitiousBeads);
    // The signal does not say which button was used, so the application's button state is asked; a
    // double click with the left button does nothing here.
    connect(DBGrid2, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QApplication::mouseButtons() & Qt::RightButton)
            run([&] { state_.ll1DoubleRightClick(row); });
    });
    connect(ProfSysGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!filling_)
            run([&] { state_.chooseProfileSystem(row); });
    });
    connect(FurnGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!filling_)
            run([&] { state_.chooseHardware(row); });
    });
    // Moving to another profile row changes nothing in the state; only the article list and its
    // caption follow. The flag was just found false, so setting it back to false restores it.
    connect(DBGrid2, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) {
        if (!filling_) {
            filling_ = true;
            refreshArticles();
            filling_ = false;
        }
    });
    // The article's ID travels in the item's UserRole, put there by refreshArticles(). The item
    // must be read inside the action: the refresh that follows in run() clears the list and
    // deletes it.
    connect(ll1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (!filling_ && item)
            run([&] { state_.chooseArticle(DBGrid2->currentRow(), item->data(Qt::UserRole).toInt()); });
    });
    connect(ll1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (filling_ || !item || !(QApplication::mouseButtons() & Qt::RightButton))
            return;
        // Both steps form one action, so the article is chosen before the row is handled, an error
        // in the first step skips the second, and the window refreshes once.
        run([&] {
            state_.chooseArticle(DBGrid2->currentRow(), item->data(Qt::UserRole).toInt());
            state_.ll1DoubleRightClick(DBGrid2->currentRow());
        });
    });
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this](int v) {
        if (!filling_)
            state_.SpinEdit1Change(v);
    });
    // textEdited is raised by typing but not by setText(), so these three fields need no filling_
    // test when refresh() writes to them.
    connect(Edit10, &QLineEdit::textEdited, this, [this](const QString& t) { state_.choices.position = t; });
    connect(Edit1, &QLineEdit::textEdited, this,
            [this](const QString& t) { state_.choices.offerConditions = t; });
    connect(Edit12, &QLineEdit::textEdited, this,
            [this](const QString& t) { state_.choices.drawingConditions = t; });
    connect(BitBtn11, &QPushButton::clicked, this, [this] {
        // Set on every click, so a plain click also clears the mark of an earlier Shift click. It
        // must be stored before Resul() runs.
        state_.DrawingShiftClick = (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
        run([this] { state_.Resul(); });
    });
    // The hook is looked up at the click, so the owner may set it after construction. The button
    // stays visible without a hook and then does nothing.
    connect(CPButton, &QPushButton::clicked, this, [this] {
        if (onPriceDialog)
            run(onPriceDialog);
    });
    connect(BitBtn8, &QPushButton::clicked, this, [this] {
        if (onBuffer)
            run(onBuffer);
    });
    // The owner's hooks are still empty at this point, so the optional menu entries start hidden.
    // They appear at the next refresh() after the hooks are set.
    refresh();
}

// Null panels are skipped. Reparenting makes summary_ the owner, so a borrowed panel is destroyed
// with this window unless it is given another parent first.
void ConstructionPanelWindow::MovePanelsToForm(QWidget* panelA, QWidget* panelB) {
    for (QWidget* p : {panelA, panelB})
        if (p) {
            p->setParent(summary_);
            summary_->layout()->addWidget(p);
            // setParent() hides a widget, so it has to be shown again.
            p->show();
        }
}

// The refresh and afterAction follow a failed action too, because it may have changed part of the
// state before it threw. ECalcError supplies its text as a QString, while what() is read as UTF-8.
void ConstructionPanelWindow::run(const std::function<void()>& action) {
    try {
        action();
    } catch (const ECalcError& e) {
        prompt_.error(e.message());
    } catch (const std::exception& e) {
        prompt_.error(QString::fromUtf8(e.what()));
    }
    refresh();
    if (afterAction)
        afterAction();
}

// Gives null for the Systems, Glazing and Parameters tabs, which have no place to fill. The index
// is not checked.
QWidget* ConstructionPanelWindow::tabPlace(PanelTab tab) const {
    return places_[std::size_t(tab)];
}

void ConstructionPanelWindow::buildMenu(QLayout* top) {
    auto* bar = new QMenuBar(this);
    // Takes the hook as a pointer to member, so the function is read when the entry is triggered
    // and may be assigned long after the menu is built.
    const auto action = [this](QMenu* menu, const QString& caption, std::function<void()> ConstructionPanelWindow::*hook) {
        QAction* a = menu->addAction(caption);
        connect(a, &QAction::triggered, this, [this, hook] {
            if (this->*hook)
                run(this->*hook);
        });
        return a;
    };
    QMenu* file = bar->addMenu(QStringLiteral("Файл"));
    SaveToBmpA = action(file, QStringLiteral("Сохранить рисунок"), &ConstructionPanelWindow::onSaveToBmp);
    SaveToFileA = action(file, QStringLiteral("Сохранить конструкцию"), &ConstructionPanelWindow::onSaveToFile);
    QMenu* service = bar->addMenu(QStringLiteral("Сервис"));
    ChIntegrA = action(service, QStringLiteral("Изменить комплектацию"), &ConstructionPanelWindow::onChangeSet);
    ChOpenTypes = action(service, QStringLiteral("Изменить открывания"), &ConstructionPanelWindow::onChangeOpenings);
    service->addSeparator();
    CurrencyA = action(service, QStringLiteral("Валюта"), &ConstructionPanelWindow::onCurrency);
    SettingsA = action(service, QStringLiteral("Настройки"), &ConstructionPanelWindow::onSettings);
    QMenu* settings = bar->addMenu(QStringLiteral("Настройки"));
    // The same QAction objects sit in both menus, so hiding one in refresh() hides it in both
    // places.
    settings->addAction(CurrencyA);
    settings->addAction(SettingsA);
    top->setMenuBar(bar);
}

// Rebuilds the article list for the grid's current row, which is -1 when no row is current; the
// caption is then empty. The article already used by the row is marked as current in the list.
void ConstructionPanelWindow::refreshArticles() {
    const int row = DBGrid2->currentRow();
    ll1->clear();
    const auto& rows = state_.profileRows;
    Panel3->setText(row >= 0 && row < int(rows.size()) ? profileKindName(rows[std::size_t(row)].PARENTTIP)
                                                        : QString());
    for (const Article& a : state_.articlesOfRow(row)) {
        auto* item = new QListWidgetItem(a.ARTICUL, ll1);
        item->setData(Qt::UserRole, a.ID);
        if (row >= 0 && a.ID == rows[std::size_t(row)].ARTICULID)
            ll1->setCurrentItem(item);
    }
}

// Visibility is set first because hiding the current tab makes QTabWidget move to another one; the
// last line then restores the state's tab. It must run while filling_ is true, or that detour
// would be stored as the user's choice.
void ConstructionPanelWindow::showTab() {
    for (int i = 0; i < kPanelTabCount; ++i)
        PageControl1->setTabVisible(i, state_.tabVisible(PanelTab(i)));
    PageControl1->setCurrentIndex(int(state_.currentTab));
}

// Everything between setting and clearing filling_ may raise change signals without reaching the
// state. New widgets should be filled inside this span.
void ConstructionPanelWindow::refresh() {
    filling_ = true;
    fillGrid(ProfSysGrid, state_.reference().profileSystemNames(), state_.reference().profileSystemRow());
    fillGrid(FurnGrid, state_.reference().hardwareNames(), state_.reference().hardwareRow());
    PopupMenu1->clear();
    for (int i = 0; i < state_.glazingItems.size(); ++i) {
        QAction* a = PopupMenu1->addAction(state_.glazingItems[i]);
        // The index is captured by value, since the loop variable is gone when the entry is
        // clicked. The connections disappear with the actions that clear() deletes.
        connect(a, &QAction::triggered, this, [this, i] { run([&] { state_.MenuItem1Click(i); }); });
    }
    fillCombo(ComboBox1, state_.glazingItems, state_.choices.glazingIndex);
    // indexOf() gives -1 for a text that is not in the list, and max() turns that into 0, so the
    // first variant is shown.
    fillCombo(ComboBox7, state_.glazingKindItems,
              std::max(0, int(state_.glazingKindItems.indexOf(state_.choices.glazingVariantText))));
    ComboBox7->setVisible(state_.glazingKindVisible());
    fillCombo(ComboBox5, state_.constructionKindItems, state_.choices.constructionKindIndex);
    fillCombo(ComboBox9, state_.sealItems, state_.choices.sealColourIndex);
    fillCombo(ComboBox2, state_.lamination.colourItems, state_.lamination.colourIndex);
    fillCombo(ComboBox3, state_.lamination.sideItems, state_.lamination.sideIndex);
    {
        // The entries of this box never change, so only its index is set.
        const QSignalBlocker block(ComboBox4);
        ComboBox4->setCurrentIndex(state_.lamination.overlayIndex);
    }
    ComboBox4->setEnabled(state_.overlayChoiceEnabled);
    fillCombo(ComboBox8, state_.overlayColourItems, state_.choices.trimColourIndex);
    CheckBox1->setChecked(state_.choices.fictitiousFrame);
    CheckBox2->setChecked(state_.choices.fictitiousSash);
    CheckBox3->setChecked(state_.choices.fictitiousBeads);
    // Read before the row count changes, since removing rows can move the current row.
    const int profileRow = DBGrid2->currentRow();
    DBGrid2->setRowCount(int(state_.profileRows.size()));
    for (int r = 0; r < int(state_.profileRows.size()); ++r) {
        const ProfileRow& row = state_.profileRows[std::size_t(r)];
        DBGrid2->setItem(r, 0, new QTableWidgetItem(profileKindName(row.PARENTTIP)));
        DBGrid2->setItem(r, 1, new QTableWidgetItem(row.NART));
    }
    // Keeps the user's row where possible: with five rows left, a former row 7 becomes 4, and -1
    // becomes 0. The test for an empty list is required, because std::clamp with an upper bound of
    // -1 below its lower bound of 0 is undefined.
    if (!state_.profileRows.empty())
        DBGrid2->selectRow(std::clamp(profileRow, 0, int(state_.profileRows.size()) - 1));
    // Called explicitly, because the row handler ignores signals during filling, and only after
    // selectRow(), because it reads the current row.
    refreshArticles();
    ProfNameEdit->setText(state_.profileSystemText);
    FurnEdit->setText(state_.hardwareText);
    // An entry is shown only if the owner supplied its hook.
    ChIntegrA->setVisible(bool(onChangeSet));
    ChOpenTypes->setVisible(bool(onChangeOpenings));
    CurrencyA->setVisible(bool(onCurrency));
    SettingsA->setVisible(bool(onSettings));
    SpinEdit1->setValue(state_.choices.quantity);
    Edit9->setText(state_.LaminationText);
    Edit10->setText(state_.choices.position);
    Edit1->setText(state_.choices.offerConditions);
    Edit12->setText(state_.choices.drawingConditions);
    Label12->setText(state_.warningLabel);
    BitBtn8->setVisible(state_.bufferButtonVisible);
    showTab();
    filling_ = false;
}

} // namespace panel
