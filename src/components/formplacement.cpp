/*
 * Stores a window's top-left corner in the registry and works out where the window may reappear.
 * restoreOnScreens chains the two halves: restore reads the corner, and placeOnScreens accepts or
 * adjusts it for the screens at hand. An empty result means there is no usable position. Registry
 * exceptions are swallowed, so a failed read counts as nothing stored.
 */
#include "formplacement.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

namespace components {

QString programFileName() {
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return !name.isEmpty() ? name : QCoreApplication::applicationName();
}

QString FormPlacement::key(const QString& programName, const QString& formName) {
    return QStringLiteral("\\Software\\K\\Vov\\") + programName + u'\\' + formName;
}

std::optional<QPoint> FormPlacement::restore(bool positionDesigned) const {
    if (!positionDesigned || !registry_)
        return std::nullopt;
    try {
        const QString k = key(programName_, formName_);
        if (!registry_->keyExists(k))
            return std::nullopt;
        const auto x = registry_->readInteger(k, QStringLiteral("X"));
        const auto y = registry_->readInteger(k, QStringLiteral("Y"));
        // One coordinate alone is no position, so both must be present.
        if (!x || !y)
            return std::nullopt;
        return QPoint(*x, *y);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QPoint> placeOnScreens(QPoint at, const QList<QRect>& screens, QSize size) {
    // Enough of the title bar to grab it with the mouse.
    const QPoint grip = at + QPoint(std::min(std::max(size.width(), 1), 100) - 1, 19);
    for (const QRect& screen : screens) {
        if (!screen.contains(at) || !screen.contains(grip))
            continue;
        QPoint p = at;
        // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919, a
        // window 800 wide at x 1500 moves to 1120.
        if (p.x() + size.width() > screen.right() + 1)
            p.setX(std::max(screen.left(), screen.right() + 1 - size.width()));
        if (p.y() + size.height() > screen.bottom() + 1)
            p.setY(std::max(screen.top(), screen.bottom() + 1 - size.height()));
        return p;
    }
    return std::nullopt;
}

QRect fitOnScreen(QRect window, QSize minimum, QRect screen) {
    if (screen.isEmpty())
        return window;
    // The minimum is applied last, so it wins over a smaller screen.
    const QSize size = window.size().boundedTo(screen.size()).expandedTo(minimum);
    QPoint at = window.topLeft();
    // The outer max keeps the left edge visible when the window is wider than the screen.
    at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())));
    at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - size.height())));
    return {at, size};
}

std::optional<QPoint> FormPlacement::restoreOnScreens(bool positionDesigned, const QList<QRect>& screens,
                                                      QSize size) const {
    const auto at = restore(positionDesigned);
    return at ? placeOnScreens(*at, screens, size) : std::nullopt;
}

void FormPlacement::store(bool positionDesigned, QPoint topLeft) const {
    if (!positionDesigned || !registry_)
        return;
    try {
        const QString k = key(programName_, formName_);
        registry_->writeInteger(k, QStringLiteral("X"), topLeft.x());
        registry_->writeInteger(k, QStringLiteral("Y"), topLeft.y());
        registry_->flush();
    } catch (const std::exception&) {
    }
}

} // namespace components
