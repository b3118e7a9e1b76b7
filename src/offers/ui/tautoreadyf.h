#pragma once
// "Настройки автоматического планирования готовности": the planning switches, limits and holidays.

#include "offers/autoready.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace offers {

class TAutoReadyF : public QDialog {
    Q_OBJECT
public:
    TAutoReadyF(data::TDM& dm, data::TRMSRV& srv, QWidget* parent = nullptr);
    void BitBtn1Click();

    QCheckBox *autoPlan, *byArea, *byCount, *byOE, *saturday;
    QSpinBox *areaLimit, *countLimit, *oeLimit;

private:
    TAutoReadyState state_;
};

} // namespace offers
