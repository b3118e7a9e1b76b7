#include "components/ui/placementkeeper.h"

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

PlacementKeeper::PlacementKeeper(QWidget& form, settings::Registry* registry, const QString& programName,
                                 bool positionDesigned)
    : QObject(&form), form_(&form), placement_(registry, programName, form.objectName()),
      designed_(positionDesigned) {
    setObjectName(QStringLiteral("Frminf1"));
    // A window not sized yet opens at its size hint: that is the size that has to fit the screen.
    const QSize size = form.testAttribute(Qt::WA_Resized) ? form.size() : form.sizeHint();
    if (const auto p = placement_.restoreOnScreens(designed_, availableScreens(), size))
        form.move(*p);
    form.installEventFilter(this);
}

PlacementKeeper::~PlacementKeeper() {
    store();
}

void PlacementKeeper::store() {
    if (form_)
        placement_.store(designed_, form_->pos());
}

bool PlacementKeeper::eventFilter(QObject* watched, QEvent* e) {
    if (watched == form_ && e->type() == QEvent::Hide)
        store();
    return QObject::eventFilter(watched, e);
}

} // namespace components
