// Fitting every window of the program within its screen.
#include "app/ui/screenfit.h"

#include "components/formplacement.h"
#include "components/ui/placementkeeper.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QVariant>
#include <QWidget>

namespace app {

namespace {

// Moves and shrinks a window so that it fits, frame included, within the available area of its screen.
// Before it is shown, a window nobody placed is only made small enough: the system (or a dialog's
// own centring, which comes later) chooses its place.
void fitWithFrame(QWidget& w, bool beforeShown) {
    // A maximised window is the window manager's to size; resizing it would let it fall back to
    // its small normal size.
    if (w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The title bar and borders count: it is the frame that has to fit. Before the window manager
    // has framed the window, the frame of the program's other windows stands in for its own.
    const QMargins frame = components::frameMargins(w);
    const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QRect wanted(components::frameCorner(w), w.size() + extra);
    const QRect shown = components::fitOnScreen(wanted, w.minimumSize() + extra, screen->availableGeometry());
    if (shown.size() != wanted.size())
        w.resize(shown.size() - extra);
    if (shown.topLeft() != wanted.topLeft() && !(beforeShown && !w.testAttribute(Qt::WA_Moved)))
        components::placeFrame(w, shown.topLeft());
}

// Looks at each window just before it appears, and once more when its frame is known; menus, tool
// tips and other popups place themselves.
class ScreenFit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        const Qt::WindowType type = w->windowType();
        if (!w->isWindow() || (type != Qt::Window && type != Qt::Dialog))
            return false;
        fitWithFrame(*w, true);
        components::whenFramed(*w, [](QWidget& framed) { fitWithFrame(framed, false); });
        return false;
    }
};

} // namespace

void installScreenFit(QApplication& application) {
    static const char* const installed = "ramosetScreenFit";
    if (application.property(installed).toBool())
        return;
    application.installEventFilter(new ScreenFit(&application));
    application.setProperty(installed, true);
}

} // namespace app
