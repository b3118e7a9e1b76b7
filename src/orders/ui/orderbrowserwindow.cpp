#include "orders/ui/orderbrowserwindow.h"

#include "base/accesscheck.h"
#include "components/ui/datagrid.h"
#include "components/ui/dictionarywindow.h"
#include "components/ui/placementkeeper.h"
#include "data/enhblobfield.h"
#include "data/jpegcodec.h"
#include "orders/ui/readinesssettingswindow.h"
#include "orders/ui/selectbynumberwindow.h"
#include "platform/text/text.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orders {

namespace {

// A double click on the left half of a panel with Shift held and the right button down.
class HiddenGesture : public QObject {
public:
    HiddenGesture(QWidget* panel, std::function<void()> fired) : QObject(panel), fired_(std::move(fired)) {
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* w = static_cast<QWidget*>(watched);
        const auto* m = static_cast<QMouseEvent*>(event);
        if ((m->modifiers() & Qt::ShiftModifier) && (m->buttons() & Qt::RightButton) &&
            m->position().x() < w->width() / 2.0) {
            fired_();
            return true;
        }
        return false;
    }

private:
    std::function<void()> fired_;
};

} // namespace

// The load chart: one bar per day, labels turned upright under the bars.
class LoadChartView : public QWidget {
public:
    explicit LoadChartView(QWidget* parent) : QWidget(parent) { setMinimumHeight(160); }
    std::vector<LoadBar> bars;
    std::function<void(int x)> clicked;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.drawText(QRect(0, 0, width(), 16), Qt::AlignCenter, QStringLiteral("Загрузка производства"));
        if (bars.empty())
            return;
        double top = 0;
        for (const LoadBar& b : bars)
            top = std::max(top, b.value);
        const int labels = 50, head = 20;
        const double w = double(width()) / double(bars.size());
        const int h = height() - labels - head;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const LoadBar& b = bars[i];
            const int x = int(double(i) * w);
            if (b.hasBar && top > 0) {
                const int bh = int(double(h) * b.value / top);
                p.fillRect(QRect(x + 2, head + h - bh, int(w) - 4, bh), b.colour);
                p.drawText(QRect(x, head + h - bh - 14, int(w), 14), Qt::AlignCenter,
                           text::formatNumber(b.value));
            }
            p.save();
            p.translate(x + w / 2, height() - 2);
            p.rotate(-90);
            p.drawText(0, 0, b.label);
            p.restore();
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || bars.empty() || !clicked)
            return;
        const int i = int(e->position().x() / (double(width()) / double(bars.size())));
        if (i >= 0 && i < int(bars.size()) && bars[std::size_t(i)].hasBar && bars[std::size_t(i)].value > 0)
            clicked(bars[std::size_t(i)].x);
    }
};

// The constructions of the current order as their pictures, numbered by position, 2, 3 or 4 rows
// to the height. A click makes a construction current; a double click opens it.
class ConstructionPictures : public QListWidget {
public:
    ConstructionPictures(dataset::DataSet& cs, int columns, QWidget* parent)
        : QListWidget(parent), cs_(cs), columns_(columns) {
        setViewMode(QListView::IconMode);
        setResizeMode(QListView::Adjust);
        setMovement(QListView::Static);
        setFlow(QListView::TopToBottom);
        setWrapping(false);
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(&cs_, &dataset::DataSet::resetDone, this, [this] { rebuild(); });
        connect(&cs_, &dataset::DataSet::currentRowChanged, this, [this](int row) {
            const QSignalBlocker b(this);
            setCurrentRow(row);
        });
        connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row >= 0 && row < cs_.recordCount() && cs_.recNo() - 1 != row)
                if (const auto bm = cs_.bookmarkAt(row))
                    cs_.gotoBookmark(*bm);
        });
        connect(this, &QListWidget::itemDoubleClicked, this, [this] {
            if (onEdit)
                onEdit();
        });
        rebuild();
    }
    std::function<void()> onEdit;
    void setRows(int n) {
        columns_ = std::clamp(n, 2, 4);
        layoutIcons();
    }
    void rebuild() {
        const QSignalBlocker b(this);
        clear();
        if (!cs_.active())
            return;
        const dataset::Field* pic = cs_.findField(QStringLiteral("CONSTR"));
        for (int row = 0; row < cs_.recordCount(); ++row) {
            data::PictureDisplay shown;
            if (pic)
                shown = data::pictureDisplay(cs_.valueAt(row, *pic).toByteArray());
            auto* item = new QListWidgetItem(QString::number(row + 1), this);
            if (!shown.image.isNull())
                item->setIcon(QIcon(QPixmap::fromImage(shown.image)));
            else if (!shown.message.isEmpty())
                item->setToolTip(shown.message); // a damaged picture says so, not a blank frame
        }
        layoutIcons();
        setCurrentRow(cs_.isEmpty() ? -1 : cs_.recNo() - 1);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QListWidget::resizeEvent(e);
        layoutIcons();
    }

private:
    void layoutIcons() {
        const int h = std::max(48, viewport()->height() / std::max(2, columns_));
        const int w = std::max(48, viewport()->width() - 4);
        setIconSize(QSize(std::min(w - 8, (h - 24) * 193 / 168), h - 24));
        setGridSize(QSize(w, h));
    }
    dataset::DataSet& cs_;
    int columns_;
};

OrderBrowserWindow::OrderBrowserWindow(Services services, QWidget* parent) : QDialog(parent), services_(services) {
    setWindowTitle(QStringLiteral("Заказы"));
    state_ = std::make_unique<OfferBrowserState>(services_.dm, services_.srv, services_.prompt,
                                                 services_.options, services_.viewMode, services_.subsystems);
    state_->panels = [this](bool on) { setPanels(on); };
    store_ = std::make_unique<DbConstructionStore>(services_.srv);

    auto* root = new QVBoxLayout(this);

    // Period panel.
    Panel5 = new QWidget(this);
    auto* p5 = new QHBoxLayout(Panel5);
    panel5Caption = new QLabel(Panel5);
    dt1 = new QDateEdit(Panel5);
    dt2 = new QDateEdit(Panel5);
    for (QDateEdit* d : {dt1, dt2}) {
        d->setCalendarPopup(true);
        d->setLocale(QLocale(QLocale::Russian, QLocale::Russia)); // month and day names
    }
    auto* show = new QPushButton(QStringLiteral("Показать"), Panel5);
    auto* back = new QPushButton(QStringLiteral("<--"), Panel5);
    p5->addWidget(panel5Caption);
    p5->addWidget(new QLabel(QStringLiteral("От"), Panel5));
    p5->addWidget(dt1);
    p5->addWidget(new QLabel(QStringLiteral("До"), Panel5));
    p5->addWidget(dt2);
    p5->addWidget(show);
    p5->addWidget(back);
    Panel5->setVisible(false);
    root->addWidget(Panel5);
    connect(show, &QPushButton::clicked, this, [this] {
        state_->dt1 = dt1->date();
        state_->dt2 = dt2->date();
        state_->OffersFilterApply();
    });
    connect(back, &QPushButton::clicked, this, [this] {
        state_->dt1 = dt1->date();
        state_->BitBtn21Click();
        syncFromState();
    });

    // Sort-field panel.
    Panel13 = new QWidget(this);
    auto* p13 = new QHBoxLayout(Panel13);
    p13->addWidget(new QLabel(QStringLiteral("Фильтр по сортировочному полю"), Panel13));
    Edit2 = new QLineEdit(Panel13);
    p13->addWidget(Edit2);
    Panel13->setVisible(false);
    root->addWidget(Panel13);
    connect(Edit2, &QLineEdit::textChanged, this, [this](const QString& t) {
        state_->Edit2 = t;
        state_->OffersFilterApply();
    });

    // Menu buttons.
    auto* panel12 = new QWidget(this);
    auto* p12 = new QHBoxLayout(panel12);
    p12->setContentsMargins(0, 0, 0, 0);
    root->addWidget(panel12);

    // Grid and constructions.
    Panel2 = new QWidget(this);
    auto* p2 = new QHBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    KDBGrid1 = new components::DataGrid(Panel2, layoutContext(), QStringLiteral("TViewOffersF"));
    KDBGrid1->setObjectName(QStringLiteral("KDBGrid1"));
    KDBGrid1->setOptions(components::kDefaultGridOptions | components::dgMultiSelect);
    KDBGrid1->setDataSource(services_.dm.offers);
    // A refused or failed edit is told; a value the database could not take stays in its row.
    KDBGrid1->OnEditError = [this](const QString& m) { services_.prompt.error(m); };
    state_->useSelection(KDBGrid1->SelectedRows());
    KDBGrid1->OnDrawColumnCell = [this](components::DrawColumnCellArgs& a) {
        const CellColours c = state_->cellColours(a.row, KDBGrid1->Columns().indexOf(a.column));
        if (c.highlight)
            a.painter.fillRect(a.rect, palette().highlight());
        else if (c.background)
            a.painter.fillRect(a.rect, *c.background);
        a.painter.setPen(c.highlight ? palette().highlightedText().color()
                                     : c.font.value_or(palette().text().color()));
        a.defaultDraw();
    };
    KDBGrid1->DefaultDrawing = false;
    for (int i = 0; i < KDBGrid1->Columns().count(); ++i)
        if (OfferBrowserState::hasPicker(KDBGrid1->Columns().GetColumn(i)->FieldName()))
            KDBGrid1->Columns().GetColumn(i)->SetButtonStyle(components::ColumnButtonStyle::Ellipsis);
    KDBGrid1->gridModel().columnsChanged();
    KDBGrid1->OnEditButtonClick = [this] { editButtonClicked(); };
    auto* right = new QWidget(Panel2);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto* rows = new QHBoxLayout;
    rows->addWidget(new QLabel(QStringLiteral("Показывать конструкции по"), right));
    Pictures = new ConstructionPictures(*services_.dm.constructions, services_.options.ColCountInOffers, right);
    for (int tag : {2, 3, 4}) {
        auto* r = new QRadioButton(QString::number(tag), right);
        r->setChecked(services_.options.ColCountInOffers == tag);
        connect(r, &QRadioButton::clicked, this, [this, tag] {
            state_->RadioButton2Click(tag);
            Pictures->setRows(tag);
        });
        rows->addWidget(r);
    }
    rl->addLayout(rows);
    rl->addWidget(Pictures, 1);
    Pictures->onEdit = [this] { run(QStringLiteral("EditModelA")); };
    auto* split = new QSplitter(Panel2);
    split->addWidget(KDBGrid1);
    split->addWidget(right);
    split->setStretchFactor(0, 4);
    p2->addWidget(split);
    root->addWidget(Panel2, 1);

    // Planning panel.
    Panel7 = new QWidget(this);
    auto* p7 = new QVBoxLayout(Panel7);
    PageControl1 = new QTabWidget(Panel7);
    MonthCalendar1 = new QCalendarWidget(PageControl1);
    MonthCalendar1->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    PageControl1->addTab(MonthCalendar1, QStringLiteral("Календарь"));
    auto* load = new QWidget(PageControl1);
    auto* lp = new QVBoxLayout(load);
    Chart1 = new LoadChartView(load);
    lp->addWidget(Chart1, 1);
    auto* choices = new QHBoxLayout;
    // Two choices side by side, each framed with its caption: in one plain row they read as one
    // group with two buttons checked.
    auto* valueBox = new QGroupBox(QStringLiteral("Показывать"), load);
    auto* vb = new QHBoxLayout(valueBox);
    auto* qty = new QRadioButton(QStringLiteral("Кол-во"), valueBox);
    auto* area = new QRadioButton(QStringLiteral("Площадь"), valueBox);
    auto* units = new QRadioButton(QStringLiteral("Единицы"), valueBox);
    for (QWidget* w : std::initializer_list<QWidget*>{qty, area, units})
        vb->addWidget(w);
    choices->addWidget(valueBox);
    auto* startBox = new QGroupBox(QStringLiteral("Начиная с даты"), load);
    auto* sb = new QHBoxLayout(startBox);
    auto* fromToday = new QRadioButton(QStringLiteral("Текущей"), startBox);
    auto* fromCalendar = new QRadioButton(QStringLiteral("Календарь"), startBox);
    sb->addWidget(fromToday);
    sb->addWidget(fromCalendar);
    choices->addWidget(startBox);
    auto* days = new QSpinBox(load);
    days->setRange(10, 90);
    choices->addWidget(new QLabel(QStringLiteral("К-во дней"), load));
    choices->addWidget(days);
    lp->addLayout(choices);
    PageControl1->addTab(load, QStringLiteral("Загрузка"));
    p7->addWidget(PageControl1);
    Label8 = new QLabel(Panel7);
    Panel10 = new QLabel(Panel7);
    ComboBox1 = new QComboBox(Panel7);
    auto* dateBox = new QGroupBox(QStringLiteral("По дате"), Panel7);
    auto* db = new QHBoxLayout(dateBox);
    RadioButton4 = new QRadioButton(QStringLiteral("Дата изготовления"), dateBox);
    auto* ready = new QRadioButton(QStringLiteral("Готовность"), dateBox);
    db->addWidget(RadioButton4);
    db->addWidget(ready);
    auto* row = new QHBoxLayout;
    row->addWidget(Label8, 1);
    row->addWidget(Panel10);
    row->addWidget(ComboBox1);
    row->addWidget(dateBox);
    p7->addLayout(row);
    Panel7->setVisible(false);
    root->addWidget(Panel7);

    // Bottom buttons.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* p1 = new QHBoxLayout(Panel1);
    root->addWidget(Panel1);
    // The sizes of the chosen orders by model group.
    new HiddenGesture(Panel1, [this] { run(QStringLiteral("ModelSizesA")); });

    state_->FormCreate();
    ComboBox1->addItems(state_->workshops());
    MonthCalendar1->setSelectedDate(state_->MonthCalendar1);
    RadioButton4->setChecked(state_->byManufacture);
    ready->setChecked(!state_->byManufacture);
    qty->setChecked(state_->chartValue == 1);
    area->setChecked(state_->chartValue == 2);
    units->setChecked(state_->chartValue != 1 && state_->chartValue != 2);
    fromToday->setChecked(state_->chartFromToday);
    fromCalendar->setChecked(!state_->chartFromToday);
    days->setValue(state_->chartDays);
    syncFromState();

    auto redraw = [this] {
        Chart1->bars = state_->loadChart();
        Chart1->update();
    };
    state_->chartChanged = redraw;
    auto dayFilter = [this] {
        state_->MonthCalendar1 = MonthCalendar1->selectedDate();
        state_->workshop = ComboBox1->currentText();
        state_->byManufacture = RadioButton4->isChecked();
        state_->MonthCalendar1Click();
        syncFromState();
    };
    connect(MonthCalendar1, &QCalendarWidget::clicked, this, dayFilter);
    connect(ComboBox1, &QComboBox::currentTextChanged, this, dayFilter);
    connect(RadioButton4, &QRadioButton::clicked, this, dayFilter);
    connect(ready, &QRadioButton::clicked, this, dayFilter);
    for (auto [button, value] : {std::pair{qty, 1}, std::pair{area, 2}, std::pair{units, 0}})
        connect(button, &QRadioButton::toggled, this, [this, value = value, redraw](bool on) {
            if (on) {
                state_->chartValue = value;
                redraw();
            }
        });
    connect(fromToday, &QRadioButton::toggled, this, [this, redraw](bool on) {
        state_->chartFromToday = on;
        redraw();
    });
    connect(days, &QSpinBox::valueChanged, this, [this, redraw](int v) {
        state_->chartDays = v;
        redraw();
    });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this, redraw](int page) {
        state_->loadPageActive = page == 1;
        if (page == 1)
            redraw();
    });
    Chart1->clicked = [this](int x) {
        state_->chartClick(x);
        MonthCalendar1->setSelectedDate(state_->MonthCalendar1);
        syncFromState();
    };

    marks_ = std::make_unique<OrderMarks>(services_.dm, services_.prompt, services_.access,
                                          KDBGrid1->SelectedRows(), state_->panels);
    deletion_ =
        std::make_unique<OrderDeletion>(services_.dm, services_.srv, services_.prompt, services_.access,
                                        *store_, KDBGrid1->SelectedRows(), state_->panels);
    buildActions();

    // Pop-up menus of the order grid and of the construction pictures.
    auto popup = [this](QWidget* on, QStringList names) {
        on->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(on, &QWidget::customContextMenuRequested, this, [this, on, names](const QPoint& at) {
            QMenu menu(this);
            for (const QString& n : names) {
                if (n.isEmpty()) {
                    menu.addSeparator();
                    continue;
                }
                if (QAction* a = qaction(n); a && a->isVisible())
                    menu.addAction(a);
            }
            menu.exec(on->mapToGlobal(at));
        });
    };
    popup(KDBGrid1, {"ViewCurOfferA", "ViewCurOffer1A", "BSpecA", "ViewOffersPA", "USDA", "MontCostA", "",
                     "AddConstA", "OfToBufA", "SaveOffersA", "LoadOfferA", "", "DeleteA", "DeleSelctOA", "",
                     "SelectOfA", "RefreshA"});
    popup(Pictures, {"EditModelA", "ChSizeA", "ChModelA", "FixCPriceA", "", "USDCA", "", "DeleteConstrA"});

    // Menus of Panel12, one button per menu action.
    const std::vector<std::pair<QString, QStringList>> menus = {
        {QStringLiteral("SOffersA"),
         {"DeleteA",    "DeleSelctOA",   "SelectOfA",      "SelectOBeforeA",  "SelectOAfterA",
          "CancelSort", "ShowHideIDA",   "ShowHideFilter", "MakeFiltOnSortA", "SaveOffersA",
          "LoadOfferA", "MoveToOffersA", "AddConstA",      "OfToBufA",        "RecalcOfA",
          "ChRedA",     "ChPaneA",       "ChProfSysA",     "ChProfA",         "ChFurnSysA",
          "ChLamA",     "ChRedyDateA",   "ChPosRemA",      "ChPosRem1A",      "ChPosRem2A",
          "ShowPays",   "ChPaysA"}},
        {QStringLiteral("SDocumentA"),
         {"ViewCurOfferA", "ViewCurOffer1A", "ViewOffersPA", "BSpecA", "MontCostA", "ActA", "MakeDocs",
          "MakeDocsPosA", "CustDocuments", "CustDocuments1"}},
        {QStringLiteral("SManufactA"),
         {"MakeOfA", "MakeOfA_OD", "MoveToManA", "PrintOfferA", "MainListOfConstr1A", "ManListOfConstrA",
          "ConstrLabelsA", "GroupConstrA", "TotNaklA", "TotNaklPA", "CustInfoA", "AutoReadyA", "ChStoreA",
          "CheckStoreA"}},
        {QStringLiteral("SCalcA"), {"CalculA", "CalcXlA", "CalcXlPosA", "SpecA", "SpecA1"}},
        {QStringLiteral("STotalA"),
         {"TotalSA", "TotWeightA", "ChkSumOfOfficeA", "Report1A", "Report2A", "Report3A", "Report4A",
          "Report5A", "Report6A", "Of1A", "Of2A", "Of3A", "Of4A"}},
        {QStringLiteral("SInternalA"), {"ClearRepDataA", "MakePriceXYA", "CopyPricesToClipA"}},
        {QStringLiteral("SExpA"),
         {"StpView", "SPanelsExportA", "NOPanesExpA", "FurnToXl", "StvShowA", "OptA", "OffersToExcelA",
          "OffersFromExcel", "ExpMCDU", "ExpPaneDXFA"}},
        {QStringLiteral("SConstrA"),
         {"EditModelA", "ChSizeA", "ChModelA", "FixCPriceA", "DeleteConstrA", "USDCA"}},
    };
    for (const auto& [menuAction, items] : menus) {
        const BrowserAction* a = state_->action(menuAction);
        auto* button = new QToolButton(panel12);
        button->setText(a ? a->caption : menuAction);
        button->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(button);
        for (const QString& item : items)
            if (QAction* act = qaction(item); act && act->isVisible())
                menu->addAction(act);
        if (menuAction == QStringLiteral("SOffersA")) {
            reserves = menu->addMenu(QStringLiteral("Пометить резерв"));
            for (const auto& [n, caption] : state_->reserveMenu(QStringLiteral("Пометить"))) {
                QAction* r = reserves->addAction(caption);
                r->setEnabled(n <= 2);
                connect(r, &QAction::triggered, this, [this, n = n] { guarded([&] { marks_->PR0Click(n); }); });
            }
            if (services_.subsystems.batches) {
                QMenu* fill = menu->addMenu(QStringLiteral("Заполнить резерв"));
                for (const auto& [n, caption] : state_->reserveMenu(QStringLiteral("Заполнить"))) {
                    QAction* r = fill->addAction(caption);
                    connect(r, &QAction::triggered, this, [this, n = n] {
                        guarded([&] { services_.subsystems.batches->run(QStringLiteral("ZR%1").arg(n)); });
                    });
                }
                for (auto [caption, name] :
                     {std::pair{"Заполнить второй резерв индивидуально", "N69"},
                      std::pair{"Перенести Дату изготовления в Изготовлен", "N72"},
                      std::pair{"Включить/отключить обновление констукций", "N70"}}) {
                    QAction* r = fill->addAction(QString::fromUtf8(caption));
                    r->setObjectName(QString::fromLatin1(name));
                    connect(r, &QAction::triggered, this, [this, name = name] {
                        guarded([&] { services_.subsystems.batches->run(QString::fromLatin1(name)); });
                    });
                }
            }
            auto* filter = menu->addAction(QStringLiteral("Спрятать/показать фильтр по сортировочному полю"));
            connect(filter, &QAction::triggered, this, [this] {
                state_->N124Click();
                syncFromState();
            });
            for (auto [caption, tag] : {std::pair{"Спрятать/показать период по готовности", 2},
                                        std::pair{"Спрятать/показать период по сортировочному полю", 3}}) {
                QAction* p = menu->addAction(QString::fromUtf8(caption));
                connect(p, &QAction::triggered, this, [this, tag = tag] {
                    state_->dt1 = dt1->date();
                    state_->dt2 = dt2->date();
                    state_->ShowHideFilter(tag);
                    syncFromState();
                });
            }
        }
        button->setMenu(menu);
        p12->addWidget(button);
    }
    S10 = new QMenu(this);
    for (const MenuItem& item : state_->statusMenu()) {
        if (item.separator) {
            S10->addSeparator();
            continue;
        }
        QAction* a = S10->addAction(item.caption);
        a->setData(item.tag);
    }
    // Items after the separator are order types.
    bool afterSeparator = false;
    for (QAction* a : S10->actions()) {
        if (a->isSeparator()) {
            afterSeparator = true;
            continue;
        }
        const MenuItem item{a->data().toLongLong(), a->text(), false, {}};
        connect(a, &QAction::triggered, this,
                [this, item, afterSeparator] { statusMenuClicked(item, afterSeparator); });
    }
    auto* statusButton = new QToolButton(panel12);
    statusButton->setText(QStringLiteral("Статус"));
    statusButton->setPopupMode(QToolButton::InstantPopup);
    statusButton->setMenu(S10);
    p12->addWidget(statusButton);
    s11 = new QMenu(this);
    for (const MenuItem& item : state_->colourMenu()) {
        QPixmap icon(16, 16);
        icon.fill(item.colour);
        QAction* a = s11->addAction(QIcon(icon), item.caption);
        connect(a, &QAction::triggered, this,
                [this, id = item.tag] { guarded([&] { marks_->ChColorsClick(id); }); });
    }
    auto* colourButton = new QToolButton(panel12);
    colourButton->setText(QStringLiteral("Группы"));
    colourButton->setPopupMode(QToolButton::InstantPopup);
    colourButton->setMenu(s11);
    p12->addWidget(colourButton);
    p12->addStretch(1);

    for (const char* name : {"RefreshA", "ViewCurOfferA", "USDA", "EUROA"}) {
        QAction* act = qaction(QString::fromLatin1(name));
        if (!act)
            continue;
        auto* b = new QToolButton(Panel1);
        b->setDefaultAction(act);
        p1->addWidget(b);
    }
    p1->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), Panel1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    p1->addWidget(ok);
    // Never larger than the screen it opens on (1024×768 included).
    QSize size(1100, 700);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    keepPlace(*this, "TViewOffersF");
}

components::GridLayoutContext OrderBrowserWindow::layoutContext() const {
    return services_.dictionary ? services_.dictionary->layout : components::GridLayoutContext{};
}

void OrderBrowserWindow::keepPlace(QWidget& window, const char* formName) const {
    window.setObjectName(QString::fromLatin1(formName));
    const components::GridLayoutContext ctx = layoutContext();
    if (ctx.registry)
        new components::PlacementKeeper(window, ctx.registry, ctx.programName); // owned by the window
}

OrderBrowserWindow::~OrderBrowserWindow() {
    state_->FormDestroy();
}

void OrderBrowserWindow::statusMenuClicked(const MenuItem& item, bool isType) {
    guarded([&] {
        if (isType)
            marks_->ChTypeClick(item.tag);
        else
            marks_->ChStatusAClick(item.tag);
    });
}

void OrderBrowserWindow::guarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const dataset::EAbort&) {
        // A silent stop: its reason was shown already.
    } catch (const std::exception& e) {
        services_.prompt.error(QString::fromUtf8(e.what()));
    }
    KDBGrid1->viewport()->update();
}

QAction* OrderBrowserWindow::qaction(const QString& name) const {
    const auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

void OrderBrowserWindow::buildActions() {
    for (const BrowserAction& a : state_->actions()) {
        auto* act = new QAction(a.caption, this);
        act->setObjectName(a.name);
        act->setEnabled(a.enabled);
        act->setVisible(a.visible);
        act->setToolTip(a.enabled ? a.caption : a.hint);
        connect(act, &QAction::triggered, this, [this, name = a.name] { run(name); });
        actions_[a.name] = act;
    }
}

void OrderBrowserWindow::run(const QString& name) {
    // A failure of an action ends it with its message; the window stays usable.
    try {
        runAction(name);
    } catch (const dataset::EAbort&) {
        // A silent stop: its reason was shown already.
    } catch (const std::exception& e) {
        services_.prompt.error(QString::fromUtf8(e.what()));
    }
    KDBGrid1->viewport()->update();
    syncFromState();
}

void OrderBrowserWindow::runAction(const QString& name) {
    OfferBrowserState& s = *state_;
    if (name == QStringLiteral("DeleteA"))
        deletion_->DeleteA();
    else if (name == QStringLiteral("DeleSelctOA"))
        deletion_->DeleSelctOA();
    else if (name == QStringLiteral("DeleteConstrA"))
        deletion_->DeleteConstrA();
    else if (name == QStringLiteral("ClearRepDataA"))
        deletion_->ClearRepDataA();
    else if (name == QStringLiteral("CancelSort"))
        s.CancelSort();
    else if (name == QStringLiteral("RefreshA"))
        s.RefreshA();
    else if (name == QStringLiteral("SelectOBeforeA"))
        s.SelectOBeforeA();
    else if (name == QStringLiteral("SelectOAfterA"))
        s.SelectOAfterA();
    else if (name == QStringLiteral("ShowHideIDA"))
        s.ShowHideIDA();
    else if (name == QStringLiteral("ShowHideFilter")) {
        s.dt1 = dt1->date();
        s.dt2 = dt2->date();
        s.ShowHideFilter(0);
    } else if (name == QStringLiteral("MakeFiltOnSortA")) {
        bool ok = false;
        const QString v =
            QInputDialog::getText(this, QStringLiteral("Ввод фильра"), QStringLiteral("Введите фильтр"),
                                  QLineEdit::Normal, services_.dm.OffersFilterValue, &ok);
        s.MakeFiltOnSortA(ok ? std::optional<QString>(v) : std::nullopt);
    } else if (name == QStringLiteral("AutoReadyA")) {
        ReadinessSettingsWindow f(services_.dm, services_.srv, this, layoutContext());
        f.exec();
    } else if (name == QStringLiteral("SelectOfA")) {
        if (services_.marking) {
            SelectByNumberWindow f(*services_.marking, services_.dm, KDBGrid1->SelectedRows(), this);
            keepPlace(f, "TMrkFrm");
            f.exec();
        }
    } else {
        s.runDelegated(name);
    }
}

void OrderBrowserWindow::setPanels(bool enabled) {
    Panel1->setEnabled(enabled);
    Panel2->setEnabled(enabled);
}

void OrderBrowserWindow::syncFromState() {
    Panel5->setVisible(state_->periodShown());
    Panel13->setVisible(state_->sortPanelShown());
    dt1->setDate(state_->dt1);
    dt2->setDate(state_->dt2);
    panel5Caption->setText(state_->panel5Caption);
    Label8->setText(state_->Label8);
    Panel10->setText(state_->panel10Caption);
}

void OrderBrowserWindow::showAsProduction() {
    setWindowTitle(QStringLiteral("Производство"));
    Panel7->setVisible(true);
    state_->planningVisible = true;
    state_->MonthCalendar1 = MonthCalendar1->selectedDate();
    state_->workshop = ComboBox1->currentText();
    state_->byManufacture = RadioButton4->isChecked();
    state_->MonthCalendar1Click();
    syncFromState();
}

void OrderBrowserWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!shown_) {
        shown_ = true;
        state_->FormShow();
        if (services_.firstActivation && state_->FormActivate(*services_.firstActivation))
            aprilJoke();
        if (services_.shown)
            QTimer::singleShot(0, this, [this] { services_.shown(*this); });
    }
}

void OrderBrowserWindow::aprilJoke() {
    state_->hideRowsForJoke();
    // Timers instead of sleeping: the window keeps painting meanwhile.
    QTimer::singleShot(4000, this, [this] {
        auto* label = new QLabel(QStringLiteral("ПУСТО!?"), this);
        label->setStyleSheet(QStringLiteral("color: red; font: 50pt 'Arial';"));
        label->move(100, 100);
        label->adjustSize();
        label->show();
        QTimer::singleShot(2000, this, [this, label] {
            services_.prompt.warning(QStringLiteral("Первое апреля! :)"));
            label->deleteLater();
            state_->restoreRowsAfterJoke();
        });
    });
}

void OrderBrowserWindow::editButtonClicked() {
    const dataset::Field* f = KDBGrid1->SelectedField();
    if (!f || !services_.dictionary)
        return;
    data::TDM& dm = services_.dm;
    const QString name = f->name().toUpper();
    if (name == QStringLiteral("_CLIENTNAME")) {
        dm.Clients->locate(QStringLiteral("ID"), dm.offers->value(QStringLiteral("ClientID")));
        const long long id =
            components::ShowDictionary(*services_.dictionary, nullptr, dm.Clients, true, nullptr,
                                       QStringLiteral("clients"), {}, false, QString(), nullptr, true, this);
        state_->clientPicked(id);
    } else if (name == QStringLiteral("MNAME")) {
        dm.makers->locate(QStringLiteral("ID"), dm.offers->value(QStringLiteral("makerid")));
        const long long id =
            components::ShowDictionary(*services_.dictionary, nullptr, dm.makers, true, nullptr,
                                       QStringLiteral("makers"), {}, false, QString(), nullptr, true, this);
        state_->makerPicked(id);
    }
}

void OrderBrowserWindow::done(int result) {
    // Every way of closing applies what is pending.
    state_->FormClose();
    QDialog::done(result);
}

void ShowOffersBrowser(OrderBrowserWindow::Services services, BrowserEntry entry, QWidget* parent) {
    services.viewMode = entry == BrowserEntry::Calculations ? ViewCalculations : ViewOrders;
    const long long remembered = entry == BrowserEntry::Production ? currentOrderId(*services.dm.offers) : 0;
    {
        OrderBrowserWindow w(services, parent);
        if (entry == BrowserEntry::Production)
            w.showAsProduction();
        w.exec();
    }
    if (entry == BrowserEntry::Production)
        OfferBrowserState::leaveProduction(services.dm, remembered);
}

} // namespace orders
