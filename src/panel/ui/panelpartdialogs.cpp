/*
 * Implements the panel's modal part dialogs and the cell picture that one of them shows. Each
 * state-backed dialog fills its widgets from a state object held by reference, copies the edits
 * back on a button press and leaves checks and results to the state's methods; the profile dialog
 * instead returns an answer by value. installPanelPartDialogs() wraps them in service callbacks
 * that build a dialog on the stack, run it and report how it ended. The states, the prompt and the
 * registry must therefore outlive the calls that use them.
 */
#include "panel/ui/panelpartdialogs.h"
#include "components/ui/placementkeeper.h"

#include "geometry/canvas.h"
#include "geometry/tolerance.h"

#include "data/tdm.h"
#include "platform/dataset/dataset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace panel {

// The position is in label pixels. It equals picture pixels only while the label has exactly the
// size of its pixmap, so whoever sets the picture must fix the label's size too.
void CellPictureLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (onDoubleClick)
        onDoubleClick(event->position().toPoint());
    QLabel::mouseDoubleClickEvent(event);
}

// Works in two passes: the cells and lines go through the canvas first, while the spot for each
// number is only collected; the numbers are drawn last so that no bar or line covers them.
QImage drawCellPicture(const geometry::ModelGeometry& m, const CellPicks& picks, bool bars) {
    QImage image(kCellPictureSize, kCellPictureSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::vector<std::pair<QPoint, int>> numbers;
    {
        // The inner block ends the canvas before a QPainter opens on the same image, since a paint
        // device accepts one active painter at a time.
        geometry::ImageCanvas canvas(image);
        // Cells count from 1, and the same number indexes the picks, so the loop stops at
        // kMaxCells even when the model has more contours.
        for (int c = 1; c <= std::min(m.ContourCount, kMaxCells); ++c) {
            const QColor colour = picks[std::size_t(c)] ? QColor(Qt::red) : QColor(Qt::black);
            numbers.emplace_back(RisovSost(canvas, m, c, openingButtonsOf(m, c), colour), c);
        }
        if (bars) {
            // Model coordinates are drawn unscaled: 100.4 becomes pixel 100 plus the margin.
            const auto px = [](double v) { return geometry::RoundToInt(v) + kCellPictureMargin; };
            canvas.setPen({Qt::black, 1, Qt::SolidLine});
            for (int i = std::min(m.ShprossCount, geometry::MaxRecords); i >= 1; --i) {
                const geometry::ShprossLine& b = m.ShprossLines[i];
                canvas.drawLine({px(b.X1), px(b.Y1)}, {px(b.X2), px(b.Y2)});
            }
            canvas.setPen({Qt::black, 2, Qt::SolidLine});
            for (int i = std::min(m.LineCount, geometry::MaxRecords); i >= 1; --i) {
                const geometry::LineRecord& l = m.LineRecords[i];
                // Only records with a zero R are drawn as segments; the others are not straight
                // and are left out.
                if (l.R == 0)
                    canvas.drawLine({px(l.X1), px(l.Y1)}, {px(l.X2), px(l.Y2)});
            }
        }
    }
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    for (const auto& [at, cell] : numbers) {
        painter.setPen(picks[std::size_t(cell)] ? QColor(Qt::red) : QColor(Qt::black));
        // drawText places the baseline, while the stored point is the top of the text, so the text
        // moves down by 9, the font's pixel height.
        painter.drawText(at + QPoint(0, 9), QString::number(cell));
    }
    return image;
}

// ---- TKompF ------------------------------------------------------------------------------------

TKompF::TKompF(ComponentDialogState& state, std::function<std::optional<QString>(int)> choose,
               QWidget* parent)
    : QDialog(parent), state_(state), choose_(std::move(choose)) {
    setWindowTitle(state.caption);
    auto* top = new QVBoxLayout(this);
    Panel3 = new QLabel(state.itemText, this);
    Panel3->setFrameShape(QFrame::Panel);
    top->addWidget(Panel3);
    auto* form = new QFormLayout;
    // The range has to be set before the value, because a spin box clamps to its current range:
    // under the default limit of 99 a value of 1200 would turn into 99. A negative maximum gives
    // the range 0 to 0.
    const auto spin = [this](int max, int value) {
        auto* s = new QSpinBox(this);
        s->setRange(0, std::max(0, max));
        s->setValue(value);
        return s;
    };
    Label1 = new QLabel(state.lengthLabel, this);
    // A maximum of zero or less means that no limit was given, and 100000 is used.
    SpinEdit1 = spin(state.lengthMax > 0 ? state.lengthMax : 100000, state.length);
    Label2 = new QLabel(state.widthLabel, this);
    SpinEdit2 = spin(state.widthMax, state.width);
    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems(state.widthItems);
    ComboBox1->setCurrentIndex(state.widthItem);
    Label3 = new QLabel(state.depthLabel, this);
    SpinEdit3 = spin(state.depthMax, state.depth);
    SpinEdit4 = spin(100000, state.count);
    // At least one piece: a count of 0 in the state is raised to 1 here and comes back as 1 on OK.
    SpinEdit4->setMinimum(1);
    form->addRow(Label1, SpinEdit1);
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(SpinEdit2);
    widthRow->addWidget(ComboBox1);
    form->addRow(Label2, widthRow);
    form->addRow(Label3, SpinEdit3);
    form->addRow(QStringLiteral("Количество"), SpinEdit4);
    top->addLayout(form);
    Panel4 = new QWidget(this);
    top->addWidget(Panel4);

    Label1->setVisible(state.lengthVisible);
    SpinEdit1->setVisible(state.lengthVisible);
    // The width row has one label and two possible editors. The list wins when both are called
    // for, so the spin box shows only without it.
    Label2->setVisible(state.widthVisible || state.widthListVisible());
    SpinEdit2->setVisible(state.widthVisible && !state.widthListVisible());
    ComboBox1->setVisible(state.widthListVisible());
    Label3->setVisible(state.depthVisible);
    SpinEdit3->setVisible(state.depthVisible);
    Panel4->setVisible(state.dataPanelVisible);

    auto* buttons = new QHBoxLayout;
    BitBtn3 = new QPushButton(QStringLiteral("Выбрать"), this);
    BitBtn3->setVisible(state.chooseButtonVisible);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(BitBtn3);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    top->addLayout(buttons);
    // Auto-default is switched off so that Enter does not press a button; together with
    // eventFilter() this keeps Enter for moving between fields.
    BitBtn1->setAutoDefault(false);
    BitBtn2->setAutoDefault(false);
    BitBtn3->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // The state must be filled before accept() ends the modal loop, as the caller reads it
        // once exec() returns. Cancel skips this step.
        take();
        accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn3, &QPushButton::clicked, this, [this] {
        if (!choose_)
            return;
        // The picked text goes into the state at once and not through take(), because Panel3 only
        // displays it. An empty answer leaves both as they were.
        if (const auto picked = choose_(state_.chooseTag)) {
            state_.itemText = *picked;
            Panel3->setText(*picked);
        }
    });
    for (QWidget* w : {static_cast<QWidget*>(SpinEdit1), static_cast<QWidget*>(SpinEdit2),
                       static_cast<QWidget*>(SpinEdit3), static_cast<QWidget*>(SpinEdit4),
                       static_cast<QWidget*>(ComboBox1)})
        w->installEventFilter(this);
}

bool TKompF::eventFilter(QObject* watched, QEvent* event) {
    // Enter moves on to the next field instead of closing the dialog.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return is the main key and Enter the one on the keypad. Returning true consumes the key
        // press, so neither the field nor the dialog handles it further.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Hidden fields are copied as well. They still hold the value loaded by the constructor, limited
// to their spin box range.
void TKompF::take() {
    state_.length = SpinEdit1->value();
    state_.width = SpinEdit2->value();
    state_.widthItem = ComboBox1->currentIndex();
    state_.depth = SpinEdit3->value();
    state_.count = SpinEdit4->value();
}

// ---- TRasprF / TPricprF ------------------------------------------------------------------------

TRasprF::TRasprF(const std::vector<AdditionalProfileRow>& rows, bool special, QWidget* parent,
                 settings::Registry* registry)
    : QDialog(parent) {
    setObjectName(special ? QStringLiteral("TPricprF") : QStringLiteral("TRasprF"));
    setWindowTitle(special ? QStringLiteral("Спец. профиль") : QStringLiteral("Расширительный профиль"));
    auto* top = new QVBoxLayout(this);
    for (std::size_t j = 0; j < 3; ++j) {
        auto* box = new QComboBox(this);
        // Lists 2 and 3 are optional and start with a blank row, list 1 is not. Row k of the
        // profiles is therefore index k in list 1 but k + 1 in the others: the third profile is 2
        // in the first list and 3 in the second.
        if (j > 0)
            box->addItem(QString());
        for (const AdditionalProfileRow& r : rows)
            box->addItem(r.NAME);
        box->setCurrentIndex(0);
        ComboBoxes[j] = box;
        top->addWidget(box);
    }
    auto* length = new QFormLayout;
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setRange(0, 100000);
    length->addRow(QStringLiteral("Длина (если 0 - по размеру)"), SpinEdit1);
    top->addLayout(length);
    Question = new QLabel(special ? QStringLiteral("Установить спец. профиль?")
                                  : QStringLiteral("Установить расширительный профиль?"),
                          this);
    top->addWidget(Question);
    auto* buttons = new QHBoxLayout;
    SetButton = new QPushButton(QStringLiteral("Установить"), this);
    RemoveButton = new QPushButton(QStringLiteral("Убрать"), this);
    KeepButton = new QPushButton(QStringLiteral("Без изменений"), this);
    for (QPushButton* b : {SetButton, RemoveButton, KeepButton})
        buttons->addWidget(b);
    top->addLayout(buttons);
    // All three buttons accept the dialog, so the exec() code cannot tell them apart; result_
    // does.
    const auto finish = [this](ProfileDialogResult r) {
        result_ = r;
        accept();
    };
    connect(SetButton, &QPushButton::clicked, this, [finish] { finish(ProfileDialogResult::Set); });
    connect(RemoveButton, &QPushButton::clicked, this, [finish] { finish(ProfileDialogResult::Remove); });
    connect(KeepButton, &QPushButton::clicked, this, [finish] { finish(ProfileDialogResult::Keep); });
    if (registry)
        new components::PlacementKeeper(*this, registry,
                                        components::programFileName()); // owned by the dialog
}

// Resets the length and the result but leaves lists 2 and 3 alone, so a caller may select entries
// there beforehand. The indexes and the length are returned whichever button was pressed, so the
// caller must look at the result first. A list without rows answers -1.
ProfileDialogAnswer TRasprF::ask(int preset) {
    SpinEdit1->setValue(0);
    // A preset outside the list keeps the current choice: with 4 profiles, 0 to 3 are applied,
    // while -1 and 4 are ignored.
    if (preset >= 0 && preset < ComboBoxes[0]->count())
        ComboBoxes[0]->setCurrentIndex(preset);
    // Closing the window or pressing Esc presses none of the three buttons, and this default then
    // makes the answer "no change".
    result_ = ProfileDialogResult::Keep;
    exec();
    ProfileDialogAnswer a;
    a.result = result_;
    for (std::size_t j = 0; j < 3; ++j)
        a.items[j] = ComboBoxes[j]->currentIndex();
    a.length = SpinEdit1->value();
    return a;
}

// ---- TRasbIn -----------------------------------------------------------------------------------

TRasbIn::TRasbIn(BarSplitDialogState& state, base::Prompt& prompt, QWidget* parent)
    : QDialog(parent), state_(state), prompt_(prompt) {
    setWindowTitle(QStringLiteral("Параметры разбивки"));
    // Runs before any widget is filled, so that the controls below show whatever it leaves in the
    // state.
    state_.FormShow();
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    ComboBox1 = new QComboBox(this);
    for (const BarMaterial& m : state.materials)
        ComboBox1->addItem(m.NAME);
    ComboBox1->setCurrentIndex(state.material);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit2 = new QSpinBox(this);
    SpinEdit1->setRange(0, kMaxBarCount);
    SpinEdit2->setRange(0, kMaxBarCount);
    SpinEdit1->setValue(state.horizontal);
    SpinEdit2->setValue(state.vertical);
    form->addRow(QStringLiteral("Материал"), ComboBox1);
    form->addRow(QStringLiteral("По горизонтали"), SpinEdit1);
    form->addRow(QStringLiteral("По вертикали"), SpinEdit2);
    top->addLayout(form);
    auto* group = new QGroupBox(QStringLiteral("При разбивке брать за эталон размер пакета:"), this);
    auto* radios = new QHBoxLayout(group);
    RadioButton1 = new QRadioButton(QStringLiteral("среднеарифм."), group);
    RadioButton2 = new QRadioButton(QStringLiteral("максимальный"), group);
    RadioButton3 = new QRadioButton(QStringLiteral("минимальный"), group);
    radios->addWidget(RadioButton1);
    radios->addWidget(RadioButton2);
    radios->addWidget(RadioButton3);
    (state.reference == BarReference::Largest    ? RadioButton2
     : state.reference == BarReference::Smallest ? RadioButton3
                                                 : RadioButton1)
        ->setChecked(true);
    top->addWidget(group);
    auto* buttons = new QHBoxLayout;
    BitBtn3 = new QPushButton(QStringLiteral("Ручная разбивка"), this);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(BitBtn3);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    top->addLayout(buttons);
    // The edits are stored first because the state's check works on its own fields. When it
    // returns false the dialog stays open with the input intact.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        take();
        if (state_.BitBtn1Click(prompt_))
            accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        state_.BitBtn2Click();
        reject();
    });
    // Leaves the dialog as rejected, so askBarSplit reports false and the automatic split is not
    // taken as confirmed. take() comes first so that chosen() sees the material now selected.
    connect(BitBtn3, &QPushButton::clicked, this, [this] {
        take();
        state_.cancelled = true;
        const BarMaterial* m = state_.chosen();
        // The dialog is closed before the callback, so it is already hidden when the manual split
        // begins. The callback still runs before exec() returns to the caller. Without a chosen
        // material the dialog only closes.
        reject();
        if (m && onManualSplit)
            onManualSplit(m->NAME, m->W);
    });
}

void TRasbIn::take() {
    state_.material = ComboBox1->currentIndex();
    state_.horizontal = SpinEdit1->value();
    state_.vertical = SpinEdit2->value();
    // Any case other than the second or third button counts as the mean, matching the fallback
    // used when the buttons are first set.
    state_.reference = RadioButton2->isChecked()   ? BarReference::Largest
                       : RadioButton3->isChecked() ? BarReference::Smallest
                                                   : BarReference::Mean;
}

// ---- TChIntegrF --------------------------------------------------------------------------------

TChIntegrF::TChIntegrF(ChangeOfSetState& state, base::Prompt& prompt, std::function<void()> reprice,
                       QWidget* parent)
    : QDialog(parent), state_(state), prompt_(prompt), reprice_(std::move(reprice)) {
    setWindowTitle(QStringLiteral("Изменение комплектации"));
    auto* top = new QVBoxLayout(this);
    auto* pages = new QHBoxLayout;
    RadioButton1 = new QRadioButton(QStringLiteral("Профили"), this);
    RadioButton2 = new QRadioButton(QStringLiteral("Фурнитура"), this);
    RadioButton3 = new QRadioButton(QStringLiteral("Стеклопакеты"), this);
    // Checked before the signals are connected, so this does not call into the state; the
    // constructor's last line fills the table instead.
    RadioButton1->setChecked(true);
    int page = 1;
    for (QRadioButton* r : {RadioButton1, RadioButton2, RadioButton3}) {
        pages->addWidget(r);
        // The page number is captured by value because the loop goes on counting. A switch emits
        // toggled twice, once for the button going off, and the test of `on` keeps the page from
        // being handled for that one too.
        connect(r, &QRadioButton::toggled, this, [this, page](bool on) {
            if (!on)
                return;
            state_.RadioButton1Click(page);
            refresh();
        });
        ++page;
    }
    top->addLayout(pages);
    DBGrid1 = new QTableWidget(this);
    DBGrid1->setColumnCount(3);
    DBGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Наименование"), QStringLiteral("Измерение"), QStringLiteral("Количество")});
    DBGrid1->setColumnWidth(0, 450);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    top->addWidget(DBGrid1);
    auto* buttons = new QHBoxLayout;
    BitBtn3 = new QPushButton(QStringLiteral("Удалить"), this);
    CheckBox1 = new QCheckBox(QStringLiteral("Подтверждение на удаление"), this);
    CheckBox1->setChecked(state.confirmDeletion);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(BitBtn3);
    buttons->addWidget(CheckBox1);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    top->addLayout(buttons);
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { state_.confirmDeletion = on; });
    connect(BitBtn3, &QPushButton::clicked, this, [this] {
        const int row = DBGrid1->currentRow();
        // The table row doubles as the index into the visible items, so the table has to be
        // refilled right after a removal.
        if (state_.BitBtn3Click(row, prompt_)) {
            refresh();
            // Keeps the cursor in place, or on the new last row: removing row 4 of 5 rows selects
            // min(4, 3) = 3. When the last remaining item goes, the result is -1 and no cell is
            // current.
            DBGrid1->setCurrentCell(std::min(row, DBGrid1->rowCount() - 1), 0);
        }
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // Exceptions must not escape a slot into Qt's event loop. The error is reported, and the
        // dialog closes in either case.
        try {
            state_.BitBtn1Click(reprice_);
        } catch (const std::exception& e) {
            prompt_.error(QString::fromUtf8(e.what()));
        }
        accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    resize(700, 400);
    refresh();
}

// Refills the grid from the state's visible items in their own order, which is what lets the
// delete button pass a row number on. setItem takes ownership and deletes the item it replaces, so
// repeated calls do not pile up cells.
void TChIntegrF::refresh() {
    const auto rows = state_.visible();
    DBGrid1->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto* it = rows[std::size_t(r)];
        DBGrid1->setItem(r, 0, new QTableWidgetItem(it->name));
        DBGrid1->setItem(r, 1, new QTableWidgetItem(QString::number(it->znach)));
        DBGrid1->setItem(r, 2, new QTableWidgetItem(QString::number(it->qty)));
    }
    // Selects the first row only when nothing is current, so a refresh does not move an existing
    // selection.
    if (!rows.empty() && DBGrid1->currentRow() < 0)
        DBGrid1->setCurrentCell(0, 0);
}

// ---- TSetStvKomplF -----------------------------------------------------------------------------

TSetStvKomplF::TSetStvKomplF(ComponentPlacementState& state, base::Prompt& prompt, QWidget* parent)
    : QDialog(parent), state_(state), prompt_(prompt) {
    setWindowTitle(state.caption());
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("Выберите створку или пакет"), this));
    Image4 = new CellPictureLabel(this);
    const geometry::ModelGeometry& m = state.model();
    // Empty picks draw every cell in black; the choice is shown by the number field, not by
    // colour.
    QImage picture = drawCellPicture(m, CellPicks{}, true);
    {
        // The numbers of the units made by inner mullions, which the cell marks do not carry.
        QPainter painter(&picture);
        QFont font = painter.font();
        font.setPixelSize(9);
        painter.setFont(font);
        // Numbering continues after the model's own cells: with 3 cells and 5 glazing units, this
        // loop labels 4 and 5.
        for (int n = m.ModelCellCount + 1; n <= std::min(state.glazingUnitCount(), kMaxCells); ++n) {
            const QStringList& xs = m.ContourX[n];
            const QStringList& ys = m.ContourY[n];
            // A contour with fewer than two points has no middle to label, and a single point
            // would make the divisor below zero.
            if (xs.size() < 2)
                continue;
            double x = 0, y = 0;
            // Averages the points except the last one. For the x values 0, 100, 100, 0, 0 this
            // sums four of them to 200 and gives 50. A value that cannot be read counts as 0.
            for (int i = 0; i + 1 < xs.size() && i + 1 < ys.size(); ++i) {
                x += geometry::ContourValue(xs[i]).value_or(0);
                y += geometry::ContourValue(ys[i]).value_or(0);
            }
            x /= double(xs.size() - 1);
            y /= double(xs.size() - 1);
            // Shifts the number about half a digit left of the centre. Vertically, -6 lifts the
            // top of the text and +9 goes from the top to the baseline, 3 pixels down in all.
            painter.drawText(QPoint(geometry::RoundToInt(x) + kCellPictureMargin - 3,
                                    geometry::RoundToInt(y) + kCellPictureMargin - 6 + 9),
                             QString::number(n));
        }
    }
    Image4->setPixmap(QPixmap::fromImage(picture));
    // The fixed size keeps the layout from stretching the label, so a double click arrives in
    // picture pixels, as the state's hit test is given them.
    Image4->setFixedSize(picture.size());
    top->addWidget(Image4);
    auto* form = new QFormLayout;
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setRange(0, kMaxCells);
    SpinEdit1->setValue(state.number);
    SpinEdit2 = new QSpinBox(this);
    SpinEdit2->setRange(-100000, 100000);
    SpinEdit2->setValue(state.extra);
    Label2 = new QLabel(QStringLiteral("доп. параметр"), this);
    form->addRow(QStringLiteral("№ створки"), SpinEdit1);
    form->addRow(Label2, SpinEdit2);
    Label2->setVisible(state.extraVisible);
    SpinEdit2->setVisible(state.extraVisible);
    top->addLayout(form);
    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    top->addLayout(buttons);
    // A hit is copied into the number field because OK reads the field, not the state; without
    // this the click would be overwritten. A miss leaves the typed number.
    Image4->onDoubleClick = [this](QPoint p) {
        if (state_.doubleClick(p.x(), p.y()))
            SpinEdit1->setValue(state_.number);
    };
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // Both values are stored before the check, so the state already holds them even when the
        // check fails and the dialog stays open.
        state_.number = SpinEdit1->value();
        state_.extra = SpinEdit2->value();
        if (state_.BitBtn1Click(prompt_))
            accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

std::function<std::optional<QString>(int)> chooseFromReference(data::TDM& dm,
                                                               std::function<QWidget*()> parent) {
    // The data module is captured by reference and must outlive the returned function. The parent
    // function is copied and asked at each call, so the list opens over the window that is current
    // then.
    return [&dm, parent](int tag) -> std::optional<QString> {
        const dataset::DataSet* ds = tag == 1 ? dm.panetypes : dm.goods;
        QStringList names;
        // A missing or closed data set, or one without a NAME field, leaves the list empty, and
        // the picker then returns without opening a dialog.
        if (ds && ds->active())
            if (const dataset::Field* name = ds->findField(QStringLiteral("NAME")))
                for (int r = 0; r < ds->recordCount(); ++r)
                    names << ds->valueAt(r, *name).toString();
        if (names.isEmpty())
            return std::nullopt;
        bool ok = false;
        const QString picked = QInputDialog::getItem(
            parent ? parent() : nullptr,
            tag == 1 ? QStringLiteral("Стеклопакеты") : QStringLiteral("Материалы"),
            tag == 1 ? QStringLiteral("Тип стеклопакета") : QStringLiteral("Материал"), names, 0, false, &ok);
        // The flag is what tells Cancel from a choice; the returned text alone does not.
        if (!ok)
            return std::nullopt;
        return picked;
    };
}

// ---- Services ----------------------------------------------------------------------------------

void installPanelPartDialogs(ConstructionPanel::Services& s, base::Prompt& prompt,
                             std::function<QWidget*()> parent,
                             std::function<std::optional<QString>(int)> choose,
                             std::function<void(const QString&, double)> manualSplit,
                             settings::Registry* registry) {
    // Evaluated each time a dialog opens, not once at installation. Without a parent function the
    // dialogs become top-level windows.
    const auto owner = [parent] { return parent ? parent() : nullptr; };
    // The lists keep what was chosen on the previous line, as one dialog walking the edges would.
    auto last = std::make_shared<std::array<ProfileDialogAnswer, 2>>();
    // The remembered answers sit behind a shared pointer, so copies of this callback share one
    // memory. Slot 0 serves the expansion profile and slot 1 the special one, and neither affects
    // the other.
    s.askAddProfile = [owner, last, registry](bool special, const std::vector<AdditionalProfileRow>& rows,
                                              int n, const ProfileLine&, int preset) {
        TRasprF dialog(rows, special, owner(), registry);
        ProfileDialogAnswer& previous = (*last)[special ? 1 : 0];
        // From the second line on, the earlier choices are restored where the list still has that
        // index. ask() then applies its preset to list 1 on top: with remembered indexes 2, 1, 0
        // and a valid preset of 3, the lists open at 3, 1, 0.
        if (n > 1)
            for (std::size_t j = 0; j < 3; ++j)
                if (previous.items[j] < dialog.ComboBoxes[j]->count())
                    dialog.ComboBoxes[j]->setCurrentIndex(previous.items[j]);
        previous = dialog.ask(preset);
        return previous;
    };
    // False covers both Cancel and the switch to the manual split; in the second case the
    // manualSplit callback has been run before this returns.
    s.askBarSplit = [owner, &prompt, manualSplit](BarSplitDialogState& state) {
        TRasbIn dialog(state, prompt, owner());
        dialog.onManualSplit = manualSplit;
        return dialog.exec() == QDialog::Accepted;
    };
    s.askComponent = [owner, choose](ComponentDialogState& state) {
        TKompF dialog(state, choose, owner());
        return dialog.exec() == QDialog::Accepted;
    };
    s.askPlacement = [owner, &prompt](ComponentPlacementState& state) {
        TSetStvKomplF dialog(state, prompt, owner());
        return dialog.exec() == QDialog::Accepted;
    };
    // Returns nothing: deletions and repricing go through the state's methods while the dialog is
    // open, so the way it was closed is not passed on.
    s.changeOfSet = [owner, &prompt](ChangeOfSetState& state, const std::function<void()>& reprice) {
        TChIntegrF dialog(state, prompt, reprice, owner());
        dialog.exec();
    };
}

} // namespace panel
