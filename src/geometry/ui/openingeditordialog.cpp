/*
 * Puts an OpeningEditorState on screen: a cell picture, a list of cells, two spin arrows and five
 * opening buttons. A user action wraps the shared image_ in an ImageCanvas, passes it to one call
 * on state_ and then runs refresh(), which copies the selection, the button states and the picture
 * back out. The controls never update each other directly, so what they show has to come from
 * state_. activate() prepares the state and the list once, on first show or at the latest in
 * accept().
 */
#include "geometry/ui/openingeditordialog.h"

#include "geometry/canvas.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace geometry {

namespace {

// The picture forwards double clicks in its own pixels.
class CellPicture : public QLabel {
public:
    std::function<void(QPoint)> onDoubleClick;
    using QLabel::QLabel;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // Calling an empty std::function throws, so a picture without a handler ignores the double
        // click.
        if (onDoubleClick) {
            onDoubleClick(event->position().toPoint());
        }
    }
};

} // namespace

OpeningEditorDialog::OpeningEditorDialog(ModelGeometry& model, QWidget* parent)
    : QDialog(parent), model_(model), state_(model), image_(490, 490, QImage::Format_RGB32) {
    setWindowTitle(QStringLiteral("Изменение открываний"));
    image_.fill(Qt::white);
    auto* layout = new QHBoxLayout(this);
    auto* picture = new CellPicture(this);
    // Pinning the pixmap to the top left keeps label and image coordinates equal: a double click
    // at (100, 50) reaches the state as (100, 50) however far the layout stretches the label.
    // Centring it would shift each click by half the spare space.
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->onDoubleClick = [this](QPoint at) {
        ImageCanvas canvas(image_);
        state_.doubleClickAt(at, &canvas);
        refresh();
    };
    view_ = picture;
    layout->addWidget(view_, 1);
    auto* side = new QVBoxLayout;
    list_ = new QListWidget(this);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 means the list has no current row, and a row the state already has selected needs
        // no second select().
        if (row >= 0 && row != state_.selectedIndex()) {
            ImageCanvas canvas(image_);
            state_.select(row, &canvas);
            refresh();
        }
    });
    side->addWidget(list_);
    auto* spin = new QHBoxLayout;
    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    connect(up, &QToolButton::clicked, this, [this] {
        ImageCanvas canvas(image_);
        state_.SpinUp(&canvas);
        refresh();
    });
    connect(down, &QToolButton::clicked, this, [this] {
        ImageCanvas canvas(image_);
        state_.SpinDown(&canvas);
        refresh();
    });
    spin->addWidget(up);
    spin->addWidget(down);
    side->addLayout(spin);
    // Named as the panel names the same openings; the hint says what each one is.
    const char* names[] = {"Влево", "Вправо", "Вниз", "Вверх", "Глухое"};
    const char* hints[] = {"Поворотная левая", "Поворотная правая", "Откидная вниз", "Откидная", "Глухое"};
    auto* bar = new QGridLayout;
    // Buttons count from 1 for the state and from 0 in the arrays. Two go in a grid row: button 4
    // lands in row 1, column 1, and button 5 in row 2, column 0.
    for (int b = 1; b <= 5; ++b) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("SpeedButton%1").arg(b));
        button->setText(QString::fromUtf8(names[b - 1]));
        button->setToolTip(QString::fromUtf8(hints[b - 1]));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A click flips a checkable button by itself; the refresh() in its handler then sets it to
        // what state_.down() says.
        button->setCheckable(true);
        connect(button, &QToolButton::clicked, this, [this, b] {
            ImageCanvas canvas(image_);
            state_.click(b, &canvas);
            refresh();
        });
        buttons_[static_cast<std::size_t>(b - 1)] = button;
        bar->addWidget(button, (b - 1) / 2, (b - 1) % 2);
    }
    side->addLayout(bar);
    auto* done = new QPushButton(QStringLiteral("Готово"), this);
    connect(done, &QPushButton::clicked, this, &OpeningEditorDialog::accept);
    side->addWidget(done);
    layout->addLayout(side);
}

void OpeningEditorDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    activate();
}

void OpeningEditorDialog::activate() {
    if (activated_) {
        return;
    }
    activated_ = true;
    ImageCanvas canvas(image_);
    state_.FormActivate(&canvas);
    // Refilling the list is no choice by the user, so its signals stay off until the function
    // returns. The nested blocker in refresh() restores this blocked state and does not end it
    // early.
    const QSignalBlocker block(list_);
    list_->clear();
    list_->addItems(state_.items());
    refresh();
}

void OpeningEditorDialog::refresh() {
    {
        const QSignalBlocker block(list_);
        list_->setCurrentRow(state_.selectedIndex());
    }
    for (int b = 1; b <= 5; ++b) {
        buttons_[static_cast<std::size_t>(b - 1)]->setChecked(state_.down(b));
        buttons_[static_cast<std::size_t>(b - 1)]->setEnabled(state_.enabled(b));
    }
    view_->setPixmap(QPixmap::fromImage(image_));
}

void OpeningEditorDialog::accept() {
    // The dialog can be accepted without ever being shown; after a normal show this call returns
    // at once.
    activate();
    ImageCanvas canvas(image_);
    switched_ = state_.done(&canvas);
    refresh();
    QDialog::accept();
}

void OpeningEditorDialog::reject() {
    // Escape and the window's close button end up here as well, so the state hears of each such
    // exit.
    state_.closedWithoutOk();
    QDialog::reject();
}

} // namespace geometry
