#pragma once
// Remembers where the user left a window: restores its left and top edge when the keeper is created
// with the window and stores them when the window hides or goes away. Only for windows placed where
// their designer put them (positionDesigned); centred windows keep their own rule.

#include "components/formplacement.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace components {

// The available areas of the screens connected now.
QList<QRect> availableScreens();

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
