#pragma once
// Where a window was left: its left and top edge under "\Software\K\Vov\<program>\<form>" as "X" and
// "Y". Only windows placed where their designer put them are restored and stored; centred windows
// keep their own rule.

#include "platform/settings/registry.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace components {

// The program file's name without its folder, as the window and grid keys use it: copies of the
// program under other names keep their places apart.
QString programFileName();

// Where a window whose top-left corner was stored at `at` is placed on today's screens; empty when no
// screen holds the corner and the start of its title bar.
std::optional<QPoint> placeOnScreens(QPoint at, const QList<QRect>& screens, QSize size);

// Where a window that wants `window` is shown on a screen whose available area is `screen`: never
// larger than that area (but not below the window's `minimum`), and moved back inside it. A window
// that already fits keeps its place and size.
QRect fitOnScreen(QRect window, QSize minimum, QRect screen);

class FormPlacement {
public:
    FormPlacement(settings::Registry* registry, QString programName, QString formName)
        : registry_(registry), programName_(std::move(programName)), formName_(std::move(formName)) {}

    static QString key(const QString& programName, const QString& formName);

    // The stored position, when both edges are stored and the form is placed by its designer.
    std::optional<QPoint> restore(bool positionDesigned) const;
    // The stored position only when a window of `size` placed there is on one of the screens
    // (their available areas): a position left on a monitor that is gone gives nothing, and a window
    // that would stick out of its screen is moved back inside it.
    std::optional<QPoint> restoreOnScreens(bool positionDesigned, const QList<QRect>& screens, QSize size) const;
    void store(bool positionDesigned, QPoint topLeft) const;

private:
    settings::Registry* registry_;
    QString programName_;
    QString formName_;
};

} // namespace components
