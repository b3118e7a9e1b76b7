// Fitting every window of the program within its screen.
#include "app/ui/screenfit.h"

#include "components/formplacement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QVariant>
#include <QWidget>

namespace app {

namespace {

// Looks at each window just before it appears; menus, tool tips and other popups place themselves.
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
        const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return false;
        // The title bar and borders count: it is the frame that has to fit.
        const QRect wanted = w->frameGeometry();
        const QSize frame = wanted.size() - w->size();
        const QRect shown =
            components::fitOnScreen(wanted, w->minimumSize() + frame, screen->availableGeometry());
        if (shown.size() != wanted.size())
            w->resize(shown.size() - frame);
        if (shown.topLeft() != wanted.topLeft())
            w->move(shown.topLeft());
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
