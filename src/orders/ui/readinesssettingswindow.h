#pragma once
// "Настройки автоматического планирования готовности": the planning switches, limits and holidays.

#include "components/gridlayout.h"
#include "orders/autoready.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QSpinBox;

namespace components {
class DataGrid;
}

namespace orders {

class ReadinessSettingsWindow : public QDialog {
    Q_OBJECT
public:
    // The holidays grid keeps its layout in `layout` (none when it has no registry or folder).
    ReadinessSettingsWindow(data::TDM& dm, data::TRMSRV& srv, QWidget* parent = nullptr,
                            components::GridLayoutContext layout = {});
    void BitBtn1Click();

    QCheckBox *autoPlan, *byArea, *byCount, *byOE, *saturday;
    QSpinBox *areaLimit, *countLimit, *oeLimit;
    components::DataGrid* HolidayGrid = nullptr;
    // The holidays' navigator: add, delete, store and cancel a row.
    QAction *HolidayAdd = nullptr, *HolidayDelete = nullptr, *HolidayPost = nullptr, *HolidayCancel = nullptr;

private:
    TAutoReadyState state_;
};

} // namespace orders
