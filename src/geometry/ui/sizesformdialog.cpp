/*
 * Collects the sizes of a new model on a tab for each kind the state allows, with a live preview,
 * and has SizesFormState build the model on OK. Edits are registered in fields_ by their
 * SizesField as the tabs are made, and a finished entry runs through commit(), which stores it,
 * shows the stored value and redraws the preview. Coordinates of intermediate points have their
 * own edits outside fields_, recreated by rebuildPoints(). The order of entering height and width
 * drives the tab chain and, given a registry, is loaded on opening and stored on destruction.
 */
#include "geometry/ui/sizesformdialog.h"

#include "platform/settings/registry.h"
#include "platform/text/text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace geometry {

SizesFormDialog::SizesFormDialog(SizesFormState& state, ModelGeometry& model, QWidget* parent,
                                 settings::Registry* registry, int clientNumber)
    : QDialog(parent), state_(state), model_(model), registry_(registry), clientNumber_(clientNumber) {
    // The order is loaded before the radio buttons and the tab chain are set up from it. Without a
    // registry the state keeps the order it came with, and nothing is stored later.
    if (registry_) {
        state_.loadOrder(*registry_, clientNumber_);
    }
    setWindowTitle(QStringLiteral("Создание конструкции"));
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    tabs_ = new QTabWidget(this);
    // Every kind of model is one click away: no tab hidden behind scroll arrows or cut short, on a
    // 1024 x 768 screen too.
    tabs_->setUsesScrollButtons(false);
    tabs_->setElideMode(Qt::ElideNone);
    const std::pair<int, const char*> captions[] = {{TabRectangle, "Прямоугольное"},
                                                    {TabBalcony, "Балконный блок"},
                                                    {TabPolygon, "Многоугольник"},
                                                    {TabArch, "Арочное"},
                                                    {TabCircle, "Круг"}};
    for (const auto& [tag, caption] : captions) {
        if (state_.tabVisible(tag)) {
            QWidget* page = makeTab(tag);
            // A page's index shifts when an earlier tab is left out: without the balcony tab the
            // polygon sits at index 1 instead of 2. The tag stored on the page tells the kind
            // whatever its position.
            page->setProperty("tag", tag);
            tabPages_[tag] = page;
            tabs_->addTab(page, QString::fromUtf8(caption));
        }
    }
    // The state's active tab may have no page, so it is looked up and not assumed.
    if (auto it = tabPages_.find(state_.activeTab()); it != tabPages_.end()) {
        tabs_->setCurrentWidget(it->second);
    }
    // Connected only after the pages are in and the current one is chosen; adding the first page
    // already emits currentChanged and would otherwise overwrite the state's active tab.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        state_.setActiveTab(tabs_->currentWidget()->property("tag").toInt());
        refreshPreview();
    });
    preview_ = new QLabel(this);
    preview_->setMinimumSize(200, 200);
    preview_->setAlignment(Qt::AlignCenter);
    body->addWidget(tabs_, 1);
    body->addWidget(preview_);
    layout->addLayout(body);

    auto* bottom = new QHBoxLayout;
    heightFirst_ = new QRadioButton(QStringLiteral("Высота-Ширина"), this);
    widthFirst_ = new QRadioButton(QStringLiteral("Ширина-Высота"), this);
    heightFirst_->setObjectName(QStringLiteral("VS"));
    widthFirst_->setObjectName(QStringLiteral("SV"));
    heightFirst_->setToolTip(QStringLiteral("Порядок ввода размеров"));
    widthFirst_->setToolTip(QStringLiteral("Порядок ввода размеров"));
    // One choice of two: exactly one order is on at any time.
    auto* order = new QButtonGroup(this);
    order->setExclusive(true);
    order->addButton(heightFirst_);
    order->addButton(widthFirst_);
    (state_.heightFirst() ? heightFirst_ : widthFirst_)->setChecked(true);
    // One handler covers both buttons: in an exclusive group, ticking the second one unticks the
    // first, which arrives here as false. The initial setChecked() comes before the connection, so
    // it does not write back to the state.
    connect(heightFirst_, &QRadioButton::toggled, this, [this](bool on) {
        state_.setHeightFirst(on);
        applyOrder();
    });
    bottom->addWidget(heightFirst_);
    bottom->addWidget(widthFirst_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SizesFormDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SizesFormDialog::reject);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    // This needs the edits that makeTab() has registered, so it cannot run before the tabs exist.
    applyOrder();
    refreshBalcony();
    // refreshBalcony() returns without drawing when there is no balcony tab, so the first preview
    // is requested here in any case.
    refreshPreview();
}

// Storing here keeps the chosen order whether the dialog ended with OK or Cancel. The state and
// the registry must therefore still exist when the dialog is destroyed.
SizesFormDialog::~SizesFormDialog() {
    if (registry_) {
        state_.storeOrder(*registry_, clientNumber_);
        registry_->flush();
    }
}

// Places the label in the given column and the edit in the next one, so pairs side by side start
// at columns 0, 2 and 4. The grid must already be installed on its host, because parentWidget()
// supplies the parent of both widgets.
QLineEdit* SizesFormDialog::addField(QGridLayout* grid, int row, int column, const QString& label,
                                     SizesField f) {
    auto* edit = new QLineEdit(text::formatNumber(state_.value(f)), grid->parentWidget());
    // Room for five digits: sizes run up to 10000 mm.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    grid->addWidget(new QLabel(label, grid->parentWidget()), row, column);
    grid->addWidget(edit, row, column + 1);
    fields_[f] = edit;
    // editingFinished comes on Enter or loss of focus, so half-typed numbers are not checked with
    // each key.
    connect(edit, &QLineEdit::editingFinished, this, [this, f] { commit(f); });
    return edit;
}

// Builds one page and registers its edits in fields_. Most kinds fill the grid and share the
// ending below the switch; the polygon adds a scroll area under its grid and returns on its own.
QWidget* SizesFormDialog::makeTab(int tag) {
    auto* page = new QWidget(tabs_);
    auto* outer = new QVBoxLayout(page);
    auto* gridHost = new QWidget(page);
    auto* grid = new QGridLayout(gridHost);
    const auto heading = [&](const char* text) {
        outer->addWidget(new QLabel(QString::fromUtf8(text), page));
    };
    switch (tag) {
    case TabRectangle:
        heading("Задайте основные размеры для прямоугольной модели");
        addField(grid, 0, 0, QStringLiteral("Ширина"), SizesField::RWidth);
        addField(grid, 1, 0, QStringLiteral("Высота"), SizesField::RHeight);
        break;
    case TabBalcony: {
        heading("Задайте основные размеры для модели балконного блока");
        const char* names[] = {"Левое окно", "Правое окно", "Оба окна"};
        const BalconyWindows values[] = {BalconyWindows::Left, BalconyWindows::Right, BalconyWindows::Both};
        for (int k = 0; k < 3; ++k) {
            windows_[k] = new QRadioButton(QString::fromUtf8(names[k]), gridHost);
            // Columns 0, 2 and 4 put each choice above a pair of size fields added below.
            grid->addWidget(windows_[k], 0, 2 * k);
            connect(windows_[k], &QRadioButton::toggled, this, [this, v = values[k]](bool on) {
                // Changing the choice toggles two buttons, one off and one on. Reacting only to
                // the one switched on gives the state a single update with the new value.
                if (on) {
                    state_.setBalconyWindows(v);
                    refreshBalcony();
                }
            });
        }
        addField(grid, 1, 0, QStringLiteral("Высота"), SizesField::BLeftHeight);
        addField(grid, 2, 0, QStringLiteral("Ширина"), SizesField::BLeftWidth);
        addField(grid, 1, 2, QStringLiteral("Высота"), SizesField::BDoorHeight);
        addField(grid, 2, 2, QStringLiteral("Ширина"), SizesField::BDoorWidth);
        addField(grid, 1, 4, QStringLiteral("Высота"), SizesField::BRightHeight);
        addField(grid, 2, 4, QStringLiteral("Ширина"), SizesField::BRightWidth);
        auto* door = new QCheckBox(QStringLiteral("Дверь"), gridHost);
        door->setChecked(true);
        // The box is fixed on and has no handler, so it shows that the door is part of the model
        // without offering a choice.
        door->setEnabled(false);
        grid->addWidget(door, 3, 2);
        break;
    }
    case TabPolygon: {
        const std::pair<const char*, SizesField> corners[] = {
            {"x", SizesField::MTopLeftX},     {"y", SizesField::MTopLeftY},
            {"x", SizesField::MBottomLeftX},  {"y", SizesField::MBottomLeftY},
            {"x", SizesField::MBottomRightX}, {"y", SizesField::MBottomRightY},
            {"x", SizesField::MTopRightX},    {"y", SizesField::MTopRightY}};
        for (int k = 0; k < 8; ++k) {
            // Each corner takes a row, x in column 0 and y in column 2: k = 5 gives row 2, column
            // 2, the y of the bottom right corner.
            addField(grid, k / 2, (k % 2) * 2, QString::fromUtf8(corners[k].first), corners[k].second);
        }
        addField(grid, 4, 0, QStringLiteral("R"), SizesField::MLeftRadius);
        addField(grid, 4, 2, QStringLiteral("R"), SizesField::MRightRadius);
        addField(grid, 5, 0, QStringLiteral("R"), SizesField::MBottomRadius);
        addField(grid, 5, 2, QStringLiteral("R"), SizesField::MTopRadius);
        addField(grid, 6, 0, QStringLiteral("Промежуточные"), SizesField::MPointCount);
        auto* circle = new QPushButton(QStringLiteral("Провести окружность"), gridHost);
        grid->addWidget(circle, 6, 2, 1, 2);
        connect(circle, &QPushButton::clicked, this, [this] {
            // On a message the handler stops before touching the fields or the point rows.
            if (const auto message = state_.drawCircleThroughPoints()) {
                QMessageBox::critical(this, windowTitle(), *message);
                return;
            }
            // setText() does not emit editingFinished, so these writes do not go back through
            // commit().
            fields_[SizesField::MTopRadius]->setText(
                text::formatNumber(state_.value(SizesField::MTopRadius)));
            fields_[SizesField::MPointCount]->setText(QStringLiteral("0"));
            rebuildPoints();
        });
        auto* scroll = new QScrollArea(page);
        points_ = new QWidget(scroll);
        // Passing points_ installs the grid as its layout. rebuildPoints() casts that layout back
        // to QGridLayout without a check, so the type has to stay the same.
        new QGridLayout(points_);
        scroll->setWidget(points_);
        scroll->setWidgetResizable(true);
        outer->addWidget(gridHost);
        outer->addWidget(scroll);
        // Needs points_ and its grid in place. It also reaches refreshPreview() while the
        // constructor has not yet made the preview label.
        rebuildPoints();
        return page;
    }
    case TabArch:
        heading("Задайте основные размеры для модели арочного окна");
        addField(grid, 0, 0, QStringLiteral("Габаритная высота"), SizesField::AHeight);
        addField(grid, 1, 0, QStringLiteral("Габаритная ширина"), SizesField::AWidth);
        addField(grid, 2, 0, QStringLiteral("Высота окна без арки"), SizesField::ARectHeight);
        seam_ = new QCheckBox(QStringLiteral("Импост (автоматическое уравнивание в шов)"), gridHost);
        // Set before the connection, so showing the stored choice does not count as a change.
        seam_->setChecked(state_.seamMullion());
        connect(seam_, &QCheckBox::toggled, this, [this](bool on) {
            state_.setSeamMullion(on);
            refreshPreview();
        });
        grid->addWidget(seam_, 3, 0, 1, 2);
        break;
    case TabCircle:
        heading("Задайте основной размер для модели круга");
        addField(grid, 0, 0, QStringLiteral("Радиус"), SizesField::KRadius);
        break;
    default:
        break;
    }
    outer->addWidget(gridHost);
    outer->addStretch();
    return page;
}

void SizesFormDialog::commit(SizesField f) {
    // at() throws for a field whose tab was not built, so commit() may only be called for
    // registered edits.
    QLineEdit* edit = fields_.at(f);
    if (const auto message = state_.setField(f, edit->text())) {
        // The stored value is put back before the message box opens, so the refused text is gone
        // while the user reads the message.
        edit->setText(text::formatNumber(state_.value(f)));
        QMessageBox::warning(this, windowTitle(), *message);
        return;
    }
    edit->setText(text::formatNumber(state_.value(f)));
    // The state's height without the arch is read again after the total height changes, so the two
    // fields agree with the state. Both edits are on the arch tab, so the entry exists whenever
    // this branch runs.
    if (f == SizesField::AHeight) {
        fields_[SizesField::ARectHeight]->setText(text::formatNumber(state_.value(SizesField::ARectHeight)));
    }
    if (f == SizesField::MPointCount) {
        rebuildPoints();
    }
    refreshPreview();
}

// Recreates the x, y and R edits of all intermediate points from the state and redraws the
// preview. Without a polygon tab there is no host for them, and the call does nothing.
void SizesFormDialog::rebuildPoints() {
    if (points_ == nullptr) {
        return;
    }
    auto* grid = static_cast<QGridLayout*>(points_->layout());
    // The layout gives up only its item, so the label or edit in it is deleted separately.
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int n = 1; n <= state_.intermediateCount(); ++n) {
        const PolygonPoint& p = state_.intermediatePoint(n);
        const std::pair<PointValue, double> values[] = {
            {PointValue::X, p.X}, {PointValue::Y, p.Y}, {PointValue::R, p.R}};
        const char* labels[] = {"x", "y", "R"};
        for (int k = 0; k < 3; ++k) {
            auto* edit = new QLineEdit(text::formatNumber(values[k].second), points_);
            // A point fills two columns, labels and edits, over three rows: point 3 uses columns 4
            // and 5.
            grid->addWidget(new QLabel(QString::fromUtf8(labels[k]), points_), k, 2 * (n - 1));
            grid->addWidget(edit, k, 2 * (n - 1) + 1);
            connect(edit, &QLineEdit::editingFinished, this, [this, edit, n, which = values[k].first] {
                if (const auto message = state_.setPointField(n, which, edit->text())) {
                    QMessageBox::warning(this, windowTitle(), *message);
                }
                // The point is fetched anew after the setter, so the edit shows what the state
                // holds whether the text was taken or refused.
                const PolygonPoint& now = state_.intermediatePoint(n);
                edit->setText(text::formatNumber(which == PointValue::X   ? now.X
                                                 : which == PointValue::Y ? now.Y
                                                                          : now.R));
                refreshPreview();
            });
        }
    }
    refreshPreview();
}

// Links the edits of each page into the tab chain in the order the state gives. A field without an
// edit is skipped and the chain closes over it: for A, a missing B, and C, the link made is A to
// C.
void SizesFormDialog::applyOrder() {
    for (const auto& [tag, page] : tabPages_) {
        QWidget* previous = nullptr;
        for (const SizesField f : state_.fieldOrder(tag)) {
            QWidget* edit = fields_.count(f) ? fields_.at(f) : nullptr;
            if (edit && previous) {
                setTabOrder(previous, edit);
            }
            previous = edit ? edit : previous;
        }
    }
}

void SizesFormDialog::refreshBalcony() {
    if (windows_[0] == nullptr) {
        return;
    }
    const BalconyWindows w = state_.balconyWindows();
    // Index of the button in windows_, in the order makeTab() created them: left 0, right 1, both
    // 2.
    const int checked = w == BalconyWindows::Left ? 0 : w == BalconyWindows::Right ? 1 : 2;
    for (int k = 0; k < 3; ++k) {
        // Without the block, ticking a button would run its toggled handler, which writes to the
        // state and calls this method again.
        const QSignalBlocker block(windows_[k]);
        windows_[k]->setChecked(k == checked);
        windows_[k]->setEnabled(state_.balconyWindowsEnabled());
    }
    for (const SizesField f : {SizesField::BLeftHeight, SizesField::BLeftWidth}) {
        fields_[f]->setEnabled(state_.leftWindowEnabled());
    }
    for (const SizesField f : {SizesField::BRightHeight, SizesField::BRightWidth}) {
        fields_[f]->setEnabled(state_.rightWindowEnabled());
    }
    refreshPreview();
}

void SizesFormDialog::refreshPreview() {
    // True while the constructor is still building the polygon tab, whose point rows ask for a
    // preview before the label exists.
    if (preview_ == nullptr) {
        return;
    }
    const QSize size = state_.previewSize(state_.activeTab());
    // With no area to draw on, the old picture is removed so that it does not linger from another
    // tab.
    if (size.isEmpty()) {
        preview_->clear();
        return;
    }
    QImage image(size, QImage::Format_RGB32);
    {
        // The inner block ends the canvas's life before the finished image is turned into a
        // pixmap.
        ImageCanvas canvas(image);
        state_.drawPreview(canvas, state_.activeTab());
    }
    preview_->setPixmap(QPixmap::fromImage(image));
}

void SizesFormDialog::accept() {
    // A value still being typed counts.
    for (const auto& [f, edit] : fields_) {
        // Qt sets this flag when the user types and clears it on setText(), so fields that were
        // only filled by the program are passed over.
        if (edit->isModified()) {
            commit(f);
            edit->setModified(false);
        }
    }
    result_ = state_.accept(model_, picture);
    // A failed build leaves the window open with its message shown, and the sizes stay as entered
    // for another try.
    if (!result_.Ok) {
        QMessageBox::warning(this, windowTitle(), result_.Message);
        return;
    }
    QDialog::accept();
}

void SizesFormDialog::reject() {
    // The model is handled before the window closes; cancel() is given only the model, not the
    // sizes typed here.
    SizesFormState::cancel(model_);
    QDialog::reject();
}

void SizesFormDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && qobject_cast<QLineEdit*>(focusWidget()) != nullptr) {
        // Focus moves along the chain laid by applyOrder(), so Enter steps through the sizes in
        // the chosen height or width order. Passing the key to QDialog would press the default
        // button instead.
        focusNextChild();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace geometry
