#include "components/ui/placementkeeper.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace components {

QList<QRect> availableScreens() {
    QList<QRect> out;
    for (const QScreen* s : QGuiApplication::screens())
        out << s->availableGeometry();
    return out;
}

namespace {

bool hasTitleBar(const QWidget& window) {
    return window.geometry().top() > window.frameGeometry().top();
}

// Watches a shown window until its frame is known: a move or resize after the window manager
// reparented it into its frame.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget& window, std::function<void(QWidget&)> framed)
        : QObject(&window), window_(window), framed_(std::move(framed)) {
        setObjectName(QStringLiteral("frameWatch"));
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != &window_ || done_)
            return false;
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Expose:
        case QEvent::UpdateRequest:
            break;
        case QEvent::Hide:
            done_ = true; // closed before its frame came: nothing to correct
            deleteLater();
            return false;
        default:
            return false;
        }
        if (!window_.isVisible() || !hasTitleBar(window_))
            return false;
        done_ = true;
        deleteLater();
        framed_(window_);
        return false;
    }

private:
    QWidget& window_;
    std::function<void(QWidget&)> framed_;
    bool done_ = false;
};

} // namespace

void whenFramed(QWidget& window, std::function<void(QWidget&)> framed) {
    new FrameWatch(window, std::move(framed)); // owned by the window; gone once called
}

namespace {

// The frame another window of the program has been given by the window manager, when one has.
std::optional<QMargins> knownFrame(const QWidget& window) {
    for (const QWidget* w : {window.parentWidget() ? window.parentWidget()->window() : nullptr,
                             static_cast<QWidget*>(QApplication::activeWindow())})
        if (w && w != &window && w->isVisible() && hasTitleBar(*w)) {
            const QRect inner = w->geometry(), outer = w->frameGeometry();
            return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                            outer.bottom() - inner.bottom());
        }
    return std::nullopt;
}

// How far the window manager puts a window inside its frame, as seen on a window of the program it
// has framed already; nothing when none is known.
std::optional<QPoint> knownFrameOffset(const QWidget& window) {
    if (const auto m = knownFrame(window))
        return QPoint(m->left(), m->top());
    return std::nullopt;
}

} // namespace

QMargins frameMargins(const QWidget& window) {
    if (!window.isVisible() || hasTitleBar(window) || !knownFrame(window)) {
        const QRect inner = window.geometry(), outer = window.frameGeometry();
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    }
    return *knownFrame(window);
}

QPoint frameCorner(const QWidget& window) {
    if (!window.isVisible() || hasTitleBar(window))
        return window.frameGeometry().topLeft();
    if (const auto offset = knownFrameOffset(window))
        return window.geometry().topLeft() - *offset;
    return window.frameGeometry().topLeft();
}

void placeFrame(QWidget& window, QPoint frameTopLeft) {
    // Asked for before it is shown, the frame's place is taken by some window managers as the
    // window's own. With the frame of another window known, the window itself is placed inside
    // where its frame should be.
    const bool framed = window.isVisible() && hasTitleBar(window);
    if (const auto offset = knownFrameOffset(window); offset && !framed) {
        window.winId(); // a window that exists is moved by its own corner, not its frame's
        window.move(frameTopLeft + *offset);
    } else {
        window.move(frameTopLeft);
    }
    // Checked again when its own frame is known. The frame's corner is taken from the window's
    // place and its frame: pos() may give back what was asked for until the window manager answers.
    whenFramed(window, [frameTopLeft](QWidget& w) {
        if (w.frameGeometry().topLeft() != frameTopLeft)
            w.move(frameTopLeft);
    });
}

PlacementKeeper::PlacementKeeper(QWidget& form, settings::Registry* registry, const QString& programName,
                                 bool positionDesigned)
    : QObject(&form), form_(&form), placement_(registry, programName, form.objectName()),
      designed_(positionDesigned) {
    setObjectName(QStringLiteral("Frminf1"));
    // A window not sized yet opens at its size hint: that is the size that has to fit the screen.
    const QSize size = form.testAttribute(Qt::WA_Resized) ? form.size() : form.sizeHint();
    if (const auto p = placement_.restoreOnScreens(designed_, availableScreens(), size))
        placeFrame(form, *p);
    form.installEventFilter(this);
}

PlacementKeeper::~PlacementKeeper() {
    store();
}

void PlacementKeeper::store() {
    if (form_)
        placement_.store(designed_, frameCorner(*form_));
}

bool PlacementKeeper::eventFilter(QObject* watched, QEvent* e) {
    if (watched == form_ && e->type() == QEvent::Hide)
        store();
    return QObject::eventFilter(watched, e);
}

} // namespace components
