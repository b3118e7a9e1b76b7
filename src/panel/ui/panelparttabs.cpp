/*
 * Turns the panel's state into four tab widgets and sends their button clicks and double-clicks
 * back to the shared ConstructionPanel. Button actions go through runPanelAction, which turns an
 * exception into a message, and the tab is then redrawn from the panel, so the widgets keep little
 * state of their own. The exception is ComponentsTab, whose catalogue copy must stay in step with
 * its table rows. placePanelPartTabs builds the tabs inside the host widgets and ties their
 * shown() methods to page switches. PanelPartTabs::refresh redraws them when the construction has
 * changed elsewhere.
 */
#include "panel/ui/panelparttabs.h"

#include "base/errors.h"
#include "geometry/canvas.h"
#include "geometry/tolerance.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace panel {

// The result is true when the action returned normally. An exception derived from neither caught
// type passes on to the caller. The callers here ignore the result and redraw either way, because
// an action may have changed the panel before it threw.
bool runPanelAction(base::Prompt& prompt, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const ECalcError& e) {
        prompt.error(e.message());
    } catch (const std::exception& e) {
        prompt.error(QString::fromUtf8(e.what()));
    }
    return false;
}

namespace {

// The additional profile pictures: the 160-unit model at 105 pixels, 25 pixels in.
QPoint profilePixel(double x, double y) {
    // Scales by 105/160 and then adds the margin: x = 0 gives 25, x = 32 gives 21 + 25 = 46, and x
    // = 160 gives 105 + 25 = 130. Rounding happens before the margin is added, and the label
    // placement below repeats the same formula, so both must change together.
    return {geometry::RoundToInt(x * 105 / 160) + 25, geometry::RoundToInt(y * 105 / 160) + 25};
}

QImage drawProfilePicture(const geometry::ModelGeometry& m, const AddProfileEntries& entries,
                          int count) {
    QImage image(kCellPictureSize, kCellPictureSize, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::white);
    {
        // The inner block ends the canvas before the QPainter below opens on the same image, since
        // Qt allows one active painter per paint device.
        geometry::ImageCanvas canvas(image);
        canvas.setPen({Qt::black, 3, Qt::SolidLine});
        for (const ProfileLine& l : AdditionalProfileLines(m, std::nullopt))
            canvas.drawLine(profilePixel(l.X1, l.Y1), profilePixel(l.X2, l.Y2));
    }
    QPainter painter(&image);
    QFont font = painter.font();
    // The size must be set before the metrics are built, or the label box would be measured for
    // another font than the one drawn.
    font.setPixelSize(9);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    // Entry 0 is skipped and records count from 1. The loop is bounded by both the count and the
    // array: with count 3 and four entries it visits 1, 2 and 3; with three entries it stops after
    // 2.
    for (int n = 1; n <= count && n < int(entries.size()); ++n) {
        const AddProfileRecord& r = entries[std::size_t(n)];
        if (!r.Used)
            continue;
        const QString label = ProfileLabel(r);
        // Centres the label on the middle of the line. For X1 = 0 and X2 = 64 the middle 32 scales
        // to 21; a label 10 pixels wide then starts at 21 - 5 + 25 = 41.
        const int left =
            geometry::RoundToInt((r.X1 + r.X2) / 2 * 105 / 160) - metrics.horizontalAdvance(label) / 2 + 25;
        const int top = geometry::RoundToInt((r.Y1 + r.Y2) / 2 * 105 / 160) - metrics.height() / 2 + 25;
        // Blanks the profile line behind the text, so the label stays readable where it crosses
        // the line.
        painter.fillRect(QRect(left, top, metrics.horizontalAdvance(label), metrics.height()), Qt::white);
        // drawText takes the baseline rather than the top edge, hence the added ascent.
        painter.drawText(QPoint(left, top + metrics.ascent()), label);
    }
    return image;
}

QLabel* picture(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFixedSize(kCellPictureSize, kCellPictureSize);
    l->setFrameShape(QFrame::Box);
    return l;
}

} // namespace

// ---- "Доп. профили" ----------------------------------------------------------------------------

AddProfilesTab::AddProfilesTab(ConstructionPanel& panel, base::Prompt& prompt, QWidget* parent)
    : QWidget(parent), panel_(panel), prompt_(prompt) {
    auto* top = new QVBoxLayout(this);
    auto* pictures = new QHBoxLayout;
    Image2 = picture(this);
    Image3 = picture(this);
    auto* left = new QVBoxLayout;
    RasprButton = new QPushButton(QStringLiteral("Расширительный"), this);
    left->addWidget(Image2);
    left->addWidget(RasprButton);
    auto* right = new QVBoxLayout;
    PricPrButton = new QPushButton(QStringLiteral("Спец. профиль"), this);
    right->addWidget(Image3);
    right->addWidget(PricPrButton);
    pictures->addLayout(left);
    pictures->addLayout(right);
    pictures->addStretch();
    top->addLayout(pictures);
    top->addStretch();
    connect(RasprButton, &QPushButton::clicked, this, [this] {
        runPanelAction(prompt_, [this] { panel_.Raspr(); });
        Vvedris();
    });
    connect(PricPrButton, &QPushButton::clicked, this, [this] {
        runPanelAction(prompt_, [this] { panel_.PricPr(); });
        Vvedris();
    });
    // This first drawing also gives both labels the pixmap that markLine paints on.
    Vvedris();
}

void AddProfilesTab::shown() {
    Vvedris(); // the proposals mark their edges on the construction as it is now
    // Questions asked during this call can paint red lines through markLine, which is why the
    // pictures are drawn fresh before it.
    runPanelAction(prompt_, [this] { panel_.TabSheet4Show(); });
    // Drawing from the panel's arrays shows what was accepted and drops all marks, because
    // markLine leaves its lines in the label's pixmap and nowhere else.
    Vvedris();
}

void AddProfilesTab::Vvedris() {
    Image2->setPixmap(QPixmap::fromImage(
        drawProfilePicture(panel_.model, panel_.ExpansionProfileArray, panel_.ExpansionProfileCount)));
    Image3->setPixmap(QPixmap::fromImage(
        drawProfilePicture(panel_.model, panel_.SpecialProfileArray, panel_.SpecialProfileCount)));
}

// Paints over the picture already shown instead of rebuilding it. The pen is 3 wide, as in
// drawProfilePicture, so a black call with the same line covers the red one exactly.
void AddProfilesTab::markLine(bool special, const ProfileLine& line, bool red) {
    QLabel* label = special ? Image3 : Image2;
    // A label without a pixmap gives a null image, and there is then nothing to mark.
    QImage image = label->pixmap().toImage();
    if (image.isNull())
        return;
    {
        geometry::ImageCanvas canvas(image);
        canvas.setPen({red ? Qt::red : Qt::black, 3, Qt::SolidLine});
        canvas.drawLine(profilePixel(line.X1, line.Y1), profilePixel(line.X2, line.Y2));
    }
    label->setPixmap(QPixmap::fromImage(image));
    // The question comes up at once: the user must already see which edge it is about.
    if (red && label->isVisible())
        label->repaint();
}

// ---- "Уравнять" --------------------------------------------------------------------------------

EqualiseTab::EqualiseTab(ConstructionPanel& panel, base::Prompt& prompt, QWidget* parent)
    : QWidget(parent), panel_(panel), prompt_(prompt) {
    auto* top = new QHBoxLayout(this);
    Image1 = new CellPictureLabel(this);
    Image1->setFixedSize(kCellPictureSize, kCellPictureSize);
    Image1->setToolTip(QStringLiteral("Двойной щелчок выбирает створку"));
    top->addWidget(Image1);
    auto* side = new QVBoxLayout;
    OpeningPanel = new QWidget(this);
    auto* buttons = new QHBoxLayout(OpeningPanel);
    const QStringList captions{QStringLiteral("Влево"), QStringLiteral("Вправо"), QStringLiteral("Вниз"),
                               QStringLiteral("Вверх"), QStringLiteral("Глухое"), QStringLiteral("Материал")};
    // The button index is the index into OpeningButtons::down used by the double-click handler
    // below, so the order of the captions must match that array.
    for (int i = 0; i < 6; ++i) {
        auto* b = new QToolButton(OpeningPanel);
        b->setText(captions[i]);
        b->setCheckable(true);
        SpeedButtons[std::size_t(i)] = b;
        buttons->addWidget(b);
    }
    OpeningPanel->hide();
    side->addWidget(OpeningPanel);
    NormalizeButton = new QPushButton(QStringLiteral("Уравнять"), this);
    side->addWidget(NormalizeButton);
    side->addStretch();
    top->addLayout(side);
    top->addStretch();
    Image1->onDoubleClick = [this](QPoint p) {
        const int cell = panel_.Image1DoubleClick(p.x(), p.y());
        // A cell number above 0 is a hit, and its openings set the buttons' checked state.
        // Otherwise the buttons keep the state of the cell before, and the picture is still
        // redrawn.
        if (cell > 0) {
            const OpeningButtons b = openingButtonsOf(panel_.model, cell);
            for (std::size_t i = 0; i < 6; ++i)
                SpeedButtons[i]->setChecked(b.down[i]);
        }
        redraw();
    };
    connect(NormalizeButton, &QPushButton::clicked, this, [this] {
        runPanelAction(prompt_, [this] { panel_.Normalize(); });
        redraw();
    });
    redraw();
}

void EqualiseTab::shown() {
    panel_.TabSheet5Show();
    redraw();
}

void EqualiseTab::redraw() {
    // The selected cell is the panel's CellSelected, which BarsTab::redraw reads too, so both tabs
    // show the same selection.
    Image1->setPixmap(QPixmap::fromImage(drawCellPicture(panel_.model, panel_.CellSelected, false)));
}

// ---- "Шпроссы" ---------------------------------------------------------------------------------

BarsTab::BarsTab(ConstructionPanel& panel, base::Prompt& prompt, QWidget* parent)
    : QWidget(parent), panel_(panel), prompt_(prompt) {
    auto* top = new QHBoxLayout(this);
    Image4 = new CellPictureLabel(this);
    Image4->setFixedSize(kCellPictureSize, kCellPictureSize);
    Image4->setToolTip(QStringLiteral("Двойной щелчок выбирает пакет"));
    top->addWidget(Image4);
    auto* side = new QVBoxLayout;
    RasbButton = new QPushButton(QStringLiteral("Разбить"), this);
    CancelBarsButton = new QPushButton(QStringLiteral("Отменить все шпроссы"), this);
    side->addWidget(RasbButton);
    side->addWidget(CancelBarsButton);
    side->addStretch();
    top->addLayout(side);
    top->addStretch();
    Image4->onDoubleClick = [this](QPoint p) {
        // The returned cell number is not needed here, as this tab has no buttons that follow the
        // cell; redraw reads the selection from the panel.
        panel_.Image1DoubleClick(p.x(), p.y());
        redraw();
    };
    connect(RasbButton, &QPushButton::clicked, this, [this] {
        runPanelAction(prompt_, [this] { panel_.Rasb(); });
        redraw();
    });
    connect(CancelBarsButton, &QPushButton::clicked, this, [this] {
        runPanelAction(prompt_, [this] { panel_.CalcelShA(); });
        redraw();
    });
    redraw();
}

void BarsTab::shown() {
    runPanelAction(prompt_, [this] { panel_.TabSheet8Show(); });
    redraw();
}

void BarsTab::redraw() {
    Image4->setPixmap(QPixmap::fromImage(drawCellPicture(panel_.model, panel_.CellSelected, true)));
}

// ---- "Комплектующие" ---------------------------------------------------------------------------

ComponentsTab::ComponentsTab(ConstructionPanel& panel, base::Prompt& prompt, QWidget* parent)
    : QWidget(parent), panel_(panel), prompt_(prompt) {
    auto* top = new QVBoxLayout(this);
    DBGrid3 = new QTableWidget(this);
    DBGrid3->setColumnCount(2);
    DBGrid3->setHorizontalHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Описание")});
    DBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid3->horizontalHeader()->setStretchLastSection(true);
    top->addWidget(DBGrid3, 3);
    auto* buttons = new QHBoxLayout;
    BitBtn13 = new QPushButton(QStringLiteral("Добавить"), this);
    BitBtn14 = new QPushButton(QStringLiteral("Удалить"), this);
    buttons->addWidget(BitBtn13);
    buttons->addWidget(BitBtn14);
    buttons->addStretch();
    top->addLayout(buttons);
    DBGrid4 = new QTableWidget(this);
    DBGrid4->setColumnCount(5);
    DBGrid4->setHorizontalHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Размер 1"),
                                        QStringLiteral("Размер 2"), QStringLiteral("Размер 3"),
                                        QStringLiteral("Количество")});
    DBGrid4->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid4->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid4->horizontalHeader()->setStretchLastSection(true);
    top->addWidget(DBGrid4, 2);
    // Serves the button and the double-click alike. Qt lets a slot take fewer arguments than the
    // signal sends, so the clicked cell is dropped and the current row is used. That row is -1
    // when nothing is current.
    const auto add = [this] {
        const int row = DBGrid3->currentRow();
        if (row < 0 || row >= int(catalogue_.size()))
            return;
        runPanelAction(prompt_, [this, row] { panel_.BitBtn13Click(catalogue_[std::size_t(row)]); });
        refresh();
    };
    connect(BitBtn13, &QPushButton::clicked, this, add);
    connect(DBGrid3, &QTableWidget::cellDoubleClicked, this, add);
    connect(BitBtn14, &QPushButton::clicked, this, [this] {
        // The grid row doubles as the index into choices.accessories, because refresh fills the
        // rows in that order.
        runPanelAction(prompt_, [this] { panel_.BitBtn14Click(DBGrid4->currentRow()); });
        refresh();
    });
    shown();
}

// Replaces the catalogue copy and the grid rows together: the add action looks up catalogue_ by
// grid row, so filling one without the other would add the wrong component.
void ComponentsTab::shown() {
    catalogue_ = panel_.componentCatalogue();
    DBGrid3->setRowCount(int(catalogue_.size()));
    for (int r = 0; r < int(catalogue_.size()); ++r) {
        DBGrid3->setItem(r, 0, new QTableWidgetItem(catalogue_[std::size_t(r)].NAME));
        DBGrid3->setItem(r, 1, new QTableWidgetItem(catalogue_[std::size_t(r)].ZDESC));
    }
    // Selects the first row when none is current, so a row the user picked earlier stays selected
    // when the tab is opened again.
    if (!catalogue_.empty() && DBGrid3->currentRow() < 0)
        DBGrid3->setCurrentCell(0, 0);
    refresh();
}

// Rebuilds the component rows from the panel's choices and leaves the catalogue alone. setItem
// hands the new item to the table, which deletes the one it replaces.
void ComponentsTab::refresh() {
    const auto& rows = panel_.choices.accessories;
    DBGrid4->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const AccessoryRow& a = rows[std::size_t(r)];
        DBGrid4->setItem(r, 0, new QTableWidgetItem(a.NAME));
        DBGrid4->setItem(r, 1, new QTableWidgetItem(QString::number(a.PAR1)));
        DBGrid4->setItem(r, 2, new QTableWidgetItem(QString::number(a.PAR2)));
        DBGrid4->setItem(r, 3, new QTableWidgetItem(QString::number(a.PAR3)));
        DBGrid4->setItem(r, 4, new QTableWidgetItem(QString::number(a.COL)));
    }
}

// The pointers are null until placePanelPartTabs has run, as for a panel that has no window, and
// those tabs are skipped.
void PanelPartTabs::refresh() {
    if (addProfiles)
        addProfiles->Vvedris();
    if (equalise)
        equalise->redraw();
    if (bars)
        bars->redraw();
    if (components)
        components->refresh();
}

PanelPartTabs placePanelPartTabs(QTabWidget* tabs, const std::function<QWidget*(PanelTab)>& place,
                                 ConstructionPanel& panel, base::Prompt& prompt) {
    PanelPartTabs t;
    // Without a host the tab has no parent and becomes a top-level widget. A host without a layout
    // still owns the tab but does not arrange it.
    const auto put = [&](PanelTab tab, QWidget* w) {
        QWidget* host = place ? place(tab) : nullptr;
        if (host && host->layout())
            host->layout()->addWidget(w);
    };
    t.addProfiles = new AddProfilesTab(panel, prompt, place ? place(PanelTab::AddProfiles) : nullptr);
    put(PanelTab::AddProfiles, t.addProfiles);
    t.equalise = new EqualiseTab(panel, prompt, place ? place(PanelTab::Equalise) : nullptr);
    put(PanelTab::Equalise, t.equalise);
    t.bars = new BarsTab(panel, prompt, place ? place(PanelTab::Bars) : nullptr);
    put(PanelTab::Bars, t.bars);
    t.components = new ComponentsTab(panel, prompt, place ? place(PanelTab::Components) : nullptr);
    put(PanelTab::Components, t.components);
    // The struct is captured by value because the local one is gone once this function returns.
    // Using the equalise tab as context ends the connection when that tab is destroyed.
    if (tabs)
        QObject::connect(tabs, &QTabWidget::currentChanged, t.equalise, [t, tabs](int index) {
            // The page index is cast straight to PanelTab, so the order of the pages must follow
            // the enum's values. Pages outside the four cases do nothing.
            switch (PanelTab(index)) {
            case PanelTab::AddProfiles:
                // The proposals ask edge by edge: the tab is painted first, so that the user sees
                // the edge a question is about, and a tab passed on at once asks nothing.
                QTimer::singleShot(0, t.addProfiles, [t, tabs] {
                    // The tab itself is the timer's context object, so a tab destroyed before the
                    // timer fires gets no call.
                    if (tabs->currentIndex() == int(PanelTab::AddProfiles))
                        t.addProfiles->shown();
                });
                break;
            case PanelTab::Equalise:
                t.equalise->shown();
                break;
            case PanelTab::Bars:
                t.bars->shown();
                break;
            case PanelTab::Components:
                t.components->shown();
                break;
            default:
                break;
            }
        });
    return t;
}

} // namespace panel
