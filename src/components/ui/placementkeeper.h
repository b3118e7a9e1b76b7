#pragma once
// Remembers where the user left a window: restores its left and top edge when the keeper is created
// with the window and stores them when the window hides or goes away. Only for windows placed where
// their designer put them (positionDesigned); centred windows keep their own rule.

#include "components/formplacement.h"

#include <QObject>
#include <QMargins>
#include <QPointer>
#include <functional>

class QWidget;

namespace components {

// The available areas of the screens connected now.
QList<QRect> availableScreens();

// Puts the window's frame (its title bar's top-left corner) at `frameTopLeft`, as the window's pos()
// reads it back once shown. A window manager may put the window itself there instead, with its
// frame a title bar higher; the window is then moved once, as soon as its frame is known, so that
// a place stored from pos() and restored here stays where it was.
void placeFrame(QWidget& window, QPoint frameTopLeft);

// Where the window's frame is: its own when the window manager's answer has come, or else its
// place less the frame another window of the program has (some answers never reach the window).
QPoint frameCorner(const QWidget& window);

// The window manager's frame around the window: its own when known, or else the frame another
// window of the program has; none without a window manager.
QMargins frameMargins(const QWidget& window);

// Calls `framed` once, when the window manager's frame around the shown window is first known.
void whenFramed(QWidget& window, std::function<void(QWidget&)> framed);

class PlacementKeeper : public QObject {
    Q_OBJECT
public:
    // The form's object name names its registry key.
    PlacementKeeper(QWidget& form, settings::Registry* registry, const QString& programName,
            bool positionDesigned = true);
    ~PlacementKeeper() override;
    void store();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QPointer<QWidget> form_;
    FormPlacement placement_;
    bool designed_;
};

} // namespace components
