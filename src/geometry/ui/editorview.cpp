/*
 * Shows the construction being edited and turns mouse and button input into calls on LinePlacer,
 * which owns the model. EditorView keeps no geometry: a mouse move goes to MoveTo, a double click
 * to Place, and painting reads the model back, either under a ready picture or as a plain sketch
 * drawn here. When placing needs an answer, DialogEditorPrompt opens one of the two modal dialogs
 * and returns its result. EditorTools starts the placer's commands and signals afterwards that
 * something may have changed. The view and the tools hold references to the placer, so it must
 * outlive both.
 */
#include "geometry/ui/editorview.h"

#include "components/formplacement.h"
#include "components/ui/placementkeeper.h"
#include "geometry/arcdrawing.h"
#include "geometry/canvas.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QScreen>
#include <QFont>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace geometry {

// --- Size entry ---------------------------------------------------------------------------------

SizeEntryDialog::SizeEntryDialog(const SizeRequest& request, QWidget* parent,
                                 const components::FormPlacement* placement)
    : QDialog(parent), state_(request.Length, 2), placement_(placement) {
    setWindowTitle(QStringLiteral("Введите размер в мм."));
    // The request already carries the proposed value.
    state_.setText(QString::number(request.Default));
    auto* layout = new QVBoxLayout(this);
    auto* total = new QLabel(state_.totalText(), this);
    QFont bold = total->font();
    bold.setBold(true);
    total->setFont(bold);
    layout->addWidget(total);
    edit_ = new QLineEdit(QString::number(state_.value()), this);
    edit_->selectAll();
    layout->addWidget(edit_);
    auto* shares = new QHBoxLayout;
    for (int n = 2; n <= 5; ++n) {
        auto* button = new QPushButton(QString::number(n), this);
        // Push buttons in a dialog are auto-default, so without this Enter in the edit could press
        // a share button instead of OK.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, n] {
            // The edit is not read first, so a number typed there is replaced by the result of the
            // division.
            state_.divide(n);
            edit_->setText(QString::number(state_.value()));
        });
        shares->addWidget(button);
    }
    auto* rest = new QPushButton(QStringLiteral("-"), this);
    rest->setAutoDefault(false);
    connect(rest, &QPushButton::clicked, this, [this] {
        // complement() works on the stored value, so the typed text has to be stored before it.
        // The message for refused text is dropped here; the edit then shows whatever value state_
        // holds.
        state_.setText(edit_->text());
        state_.complement();
        edit_->setText(QString::number(state_.value()));
    });
    shares->addWidget(rest);
    layout->addLayout(shares);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &SizeEntryDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SizeEntryDialog::reject);
    layout->addWidget(buttons);
    // Without a placement Qt chooses the position. The dialog has not been shown yet, so
    // sizeHint() stands in for its size, and the available geometry leaves out taskbars and docks.
    if (placement_) {
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens())
            screens << screen->availableGeometry();
        if (const auto at = placement_->restoreOnScreens(true, screens, sizeHint()))
            components::placeFrame(*this, *at);
    }
}

// OK closes the dialog only when state_ takes the text. A refusal shows the message, puts the
// stored value back into the edit and returns before QDialog::accept(), so the dialog stays open.
void SizeEntryDialog::accept() {
    if (const auto message = state_.setText(edit_->text())) {
        QMessageBox::warning(this, windowTitle(), *message);
        edit_->setText(QString::number(state_.value()));
        return;
    }
    QDialog::accept();
}

// Accepting, rejecting and closing by the window frame all pass through here, so the position is
// kept after a cancel too. It is read before QDialog::done() hides the window.
void SizeEntryDialog::done(int result) {
    if (placement_) {
        placement_->store(true, components::frameCorner(*this));
    }
    QDialog::done(result);
}

// --- Shtulp question ----------------------------------------------------------------------------

ShtulpDialog::ShtulpDialog(bool leftPossible, bool rightPossible, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Установка штульпа"));
    auto* layout = new QHBoxLayout(this);
    const auto add = [&](const QString& caption, ShtulpSide side, bool enabled) {
        auto* button = new QPushButton(caption, this);
        button->setEnabled(enabled);
        // The handler copies side because the parameters of add are gone by the time the button is
        // clicked.
        connect(button, &QPushButton::clicked, this, [this, side] {
            choice_ = side;
            // The answer travels in choice_, not in the dialog result: chooseShtulp ignores what
            // exec() returns. Closing by the frame leaves choice_ at its initial value.
            side == ShtulpNone ? reject() : accept();
        });
        layout->addWidget(button);
    };
    add(QStringLiteral("Левый"), ShtulpLeft, leftPossible);
    add(QStringLiteral("Правый"), ShtulpRight, rightPossible);
    add(QStringLiteral("Импост"), ShtulpNone, true);
}

// --- Prompt -------------------------------------------------------------------------------------

DialogEditorPrompt::DialogEditorPrompt(QWidget* parent, settings::Registry* registry, QString programName)
    : parent_(parent) {
    // With no registry placement_ stays empty, and the size dialog neither restores nor stores its
    // position.
    if (registry) {
        placement_ = std::make_unique<components::FormPlacement>(registry, std::move(programName),
                                                                 QStringLiteral("TEnterSZ"));
    }
}

// Defined here, where formplacement.h is included, because deleting through the unique_ptr needs
// the complete type.
DialogEditorPrompt::~DialogEditorPrompt() = default;

// Builds a new dialog for each request, so nothing typed earlier carries over except the window
// position in placement_. An empty result means the user cancelled.
std::optional<int> DialogEditorPrompt::askSize(const SizeRequest& request) {
    SizeEntryDialog dialog(request, parent_, placement_.get());
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.value();
}

void DialogEditorPrompt::error(const QString& message) {
    QMessageBox::critical(parent_, QString(), message);
}

ShtulpSide DialogEditorPrompt::chooseShtulp(const Segment&, bool leftPossible, bool rightPossible) {
    ShtulpDialog dialog(leftPossible, rightPossible, parent_);
    dialog.exec();
    return dialog.choice();
}

// --- View ---------------------------------------------------------------------------------------

EditorView::EditorView(LinePlacer& placer, EditorPrompt& prompt, QWidget* parent)
    : QWidget(parent), placer_(placer), prompt_(prompt) {
    // Without tracking Qt sends move events only while a button is held, and the preview line
    // would not follow the pointer.
    setMouseTracking(true);
    setMinimumSize(493, 493);
    // About 33 rotation steps a second, from the right-button press until a button is released.
    rotate_.setInterval(30);
    connect(&rotate_, &QTimer::timeout, this, [this] {
        placer_.RotateStep();
        update();
    });
}

// A cheap fingerprint of the model, used to notice that a rendered picture is out of date. It
// holds counts only, so a change that moves coordinates but keeps all five counts needs a call to
// refreshPicture().
std::array<int, 5> EditorView::modelKey() const {
    const ModelGeometry& m = placer_.model();
    return {m.t1.count(), m.LineCount, m.ShprossCount, m.ContourCount, m.ModelCellCount};
}

void EditorView::refreshPicture() {
    picture_ = render ? render() : std::nullopt;
    // Taken after rendering, so the key belongs to the model as it stands once the picture exists.
    pictureKey_ = modelKey();
    update();
}

// Null when there is no picture, its image is empty or the counts have changed since rendering;
// callers then fall back to the sketch. The pointer refers into picture_, so do not keep it across
// refreshPicture().
const EditorPicture* EditorView::picture() const {
    return picture_ && !picture_->image.isNull() && pictureKey_ == modelKey() ? &*picture_ : nullptr;
}

QPoint EditorView::origin() const {
    const QSize size = picture() ? picture()->image.size() : sketch().size();
    // Centres the image; the offset turns negative when the image is larger than the widget, and
    // the edges are cut off.
    return {(width() - size.width()) / 2, (height() - size.height()) / 2};
}

// The sketch: three pixels a model unit, five pixels in; the picture says its own.
Point EditorView::toModel(QPoint pixel) const {
    // Must stay the inverse of toPixel. With a sketch at x = 100, model zero lies at pixel 105, so
    // pixel 405 gives (405 - 105) / 3 = 100 units.
    const QPoint o = origin();
    const EditorPicture* p = picture();
    const double scale = p ? p->scale : 3.0;
    const QPoint at = o + (p ? p->origin : QPoint(5, 5));
    return {(pixel.x() - at.x()) / scale, (pixel.y() - at.y()) / scale};
}

QPoint EditorView::toPixel(Point pt) const {
    const QPoint o = origin();
    const EditorPicture* p = picture();
    const double scale = p ? p->scale : 3.0;
    const QPoint at = o + (p ? p->origin : QPoint(5, 5));
    return {RoundToInt(pt.X * scale) + at.x(), RoundToInt(pt.Y * scale) + at.y()};
}

// Drawn anew on each call, also when origin() only needs its size. The extent starts at zero and
// comes from the t1 rows: a width of 100 gives 100 * 3 + 15 = 315 pixels, and a model without rows
// a blank 15 by 15 image.
QImage EditorView::sketch() const {
    const ModelGeometry& m = placer_.model();
    double maxX = 0, maxY = 0;
    for (const SegmentRow& s : m.t1.rows) {
        maxX = std::max({maxX, s.X1, s.X2});
        maxY = std::max({maxY, s.Y1, s.Y2});
    }
    QImage image(RoundToInt(maxX) * 3 + 15, RoundToInt(maxY) * 3 + 15, QImage::Format_RGB32);
    ImageCanvas canvas(image);
    canvas.fill(Qt::white);
    const auto px = [](double v) { return v * 3 + 5; };
    for (const SegmentRow& s : m.t1.rows) {
        canvas.setPen({Qt::black, 1, Qt::SolidLine});
        if (s.R == 0) {
            canvas.drawLine({RoundToInt(px(s.X1)), RoundToInt(px(s.Y1))},
                            {RoundToInt(px(s.X2)), RoundToInt(px(s.Y2))});
        } else {
            // The radius is a length, so it takes the scale but not the 5-pixel offset of the
            // coordinates.
            DrawElipse(canvas, px(s.X1), px(s.Y1), px(s.X2), px(s.Y2), s.R * 3);
        }
    }
    // Placed lines are drawn solid and wide, so that the preview of the next one (thin, dashed, red)
    // is never taken for one already placed; lines standing on a sash in dark blue.
    for (int i = 1; i <= m.LineCount; ++i) {
        // LineRecords is counted from 1.
        const LineRecord& l = m.LineRecords[i];
        if (l.R != 0)
            continue;
        canvas.setPen({l.NASTVOR ? QColor(Qt::darkBlue) : QColor(Qt::black), 3, Qt::SolidLine});
        canvas.drawLine({RoundToInt(px(l.X1)), RoundToInt(px(l.Y1))}, {RoundToInt(px(l.X2)), RoundToInt(px(l.Y2))});
    }
    if (m.DrawTool > 0 && placer_.hasCandidate()) {
        const CandidateLineRecord& c = m.CandidateLine;
        canvas.setPen({Qt::red, 1, Qt::DashLine});
        canvas.drawLine({RoundToInt(px(c.X1)), RoundToInt(px(c.Y1))},
                        {RoundToInt(px(c.X2)), RoundToInt(px(c.Y2))});
    }
    return image;
}

void EditorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const EditorPicture* p = picture();
    if (!p) {
        // The sketch already contains the preview line, so nothing is drawn over it.
        painter.drawImage(origin(), sketch());
        return;
    }
    painter.drawImage(origin(), p->image);
    // The preview of the next line over the picture, as on the sketch.
    const ModelGeometry& m = placer_.model();
    if (m.DrawTool > 0 && placer_.hasCandidate()) {
        const CandidateLineRecord& c = m.CandidateLine;
        painter.setPen(QPen(Qt::red, 1, Qt::DashLine));
        // toPixel applies the picture's own scale and origin, which keeps the preview aligned with
        // the image below.
        painter.drawLine(toPixel({c.X1, c.Y1}), toPixel({c.X2, c.Y2}));
    }
}

void EditorView::mouseMoveEvent(QMouseEvent* event) {
    // The pointer moves in steps of one model unit, as the sketch is drawn.
    const Point p = toModel(event->position().toPoint());
    // On the sketch three neighbouring pixels share one unit: with zero at 105, pixels 404 to 406
    // all give 100, and 407 gives 101.
    placer_.MoveTo({std::round(p.X), std::round(p.Y)});
    emit captionChanged(placer_.caption());
    update();
}

void EditorView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && placer_.model().DrawTool == 3) {
        rotate_.start();
    }
}

void EditorView::mouseReleaseEvent(QMouseEvent*) {
    // Stops for any button; stopping a timer that is not running does nothing.
    rotate_.stop();
}

void EditorView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // No position is passed, so Place works from the last MoveTo. The picture is rendered
        // again only when Place returns true.
        if (placer_.Place(prompt_))
            refreshPicture();
        update();
    }
}

// --- Tools --------------------------------------------------------------------------------------

EditorTools::EditorTools(LinePlacer& placer, QWidget* parent) : QWidget(parent), placer_(placer) {
    // The handler looks askAngle up at each click, so a replacement assigned later is the one
    // used.
    askAngle = [this]() -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("Ввод угла наклона"),
                                                   QStringLiteral("Введите угол наклона прямой в градусах"),
                                                   QLineEdit::Normal, QStringLiteral("45"), &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    auto* layout = new QVBoxLayout(this);
    const auto add = [&](const QString& caption, std::function<void()> action) {
        auto* button = new QPushButton(caption, this);
        button->setFlat(true);
        connect(button, &QPushButton::clicked, this, [this, action] {
            action();
            // Sent after every action, even when the angle question was cancelled, so listeners
            // must not take it as proof of a change.
            emit changed();
        });
        layout->addWidget(button);
    };
    add(QStringLiteral("Горизонтальная линия"), [this] { placer_.X_lineExecute(); });
    add(QStringLiteral("Вертикальная линия"), [this] { placer_.y_lineExecute(); });
    add(QStringLiteral("Произвольная линия"), [this] {
        const auto text = askAngle();
        // Cancel and an empty answer both reach the placer as an empty string.
        placer_.C_lineExecute(text.value_or(QString()));
    });
    add(QStringLiteral("Отменить последнее действие"), [this] { placer_.CanceldExecute(); });
    layout->addStretch();
}

} // namespace geometry
