#include "orders/ui/readinesssettingswindow.h"

#include "components/ui/datagrid.h"
#include "data/tdm.h"
#include "platform/dataset/dataset.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <climits>
#include <functional>

namespace orders {

ReadinessSettingsWindow::ReadinessSettingsWindow(data::TDM& dm, data::TRMSRV& srv, QWidget* parent,
                                                 components::GridLayoutContext layout)
    : QDialog(parent), state_(dm, srv) {
    setObjectName(QStringLiteral("TAutoReadyF"));
    setWindowTitle(QStringLiteral("Настройки автоматического планирования готовности"));
    auto* root = new QVBoxLayout(this);
    autoPlan = new QCheckBox(QStringLiteral("Включить атоматическое планирование"), this);
    root->addWidget(autoPlan);
    auto* grid = new QGridLayout;
    byArea = new QCheckBox(QStringLiteral("Площадь"), this);
    byCount = new QCheckBox(QStringLiteral("Кол-во"), this);
    byOE = new QCheckBox(QStringLiteral("Единицы"), this);
    areaLimit = new QSpinBox(this);
    countLimit = new QSpinBox(this);
    oeLimit = new QSpinBox(this);
    int row = 0;
    for (auto [check, spin] :
         {std::pair{byArea, areaLimit}, std::pair{byCount, countLimit}, std::pair{byOE, oeLimit}}) {
        spin->setRange(INT_MIN, INT_MAX); // no bounds
        grid->addWidget(check, row, 0);
        grid->addWidget(spin, row++, 1);
    }
    saturday = new QCheckBox(QStringLiteral("Субота"), this);
    grid->addWidget(saturday, row, 0);
    root->addLayout(grid);
    auto* holidays = new QGroupBox(QStringLiteral("Праздники и выходные дни"), this);
    auto* hl = new QVBoxLayout(holidays);
    auto* navigator = new QToolBar(holidays);
    dataset::DataSet& days = *dm.Holidays;
    // Every edit goes through the dataset, whose rules store a posted row at once.
    const auto guarded = [this](const std::function<void()>& step) {
        return [this, step] {
            try {
                step();
            } catch (const std::exception& e) {
                QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
            }
        };
    };
    HolidayAdd = navigator->addAction(QStringLiteral("Добавить"), this, guarded([&days] { days.append(); }));
    HolidayDelete = navigator->addAction(
        QStringLiteral("Удалить"), this, guarded([this, &days] {
            if (days.active() && !days.isEmpty() &&
                QMessageBox::question(this, windowTitle(), QStringLiteral("Удалить запись?")) ==
                    QMessageBox::Yes)
                days.deleteRecord();
        }));
    HolidayPost = navigator->addAction(QStringLiteral("Сохранить"), this, guarded([&days] {
                                           if (days.state() != dataset::DataSetState::Browse)
                                               days.post();
                                       }));
    HolidayCancel = navigator->addAction(QStringLiteral("Отменить"), this, guarded([&days] {
                                             if (days.state() != dataset::DataSetState::Browse)
                                                 days.cancel();
                                         }));
    hl->addWidget(navigator);
    HolidayGrid = new components::DataGrid(holidays, std::move(layout), objectName());
    HolidayGrid->setObjectName(QStringLiteral("DBGrid1"));
    HolidayGrid->setDataSource(dm.Holidays);
    HolidayGrid->OnEditError = [&dm](const QString& m) { dm.prompt().error(m); };
    hl->addWidget(HolidayGrid);
    root->addWidget(holidays, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    root->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        BitBtn1Click();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    autoPlan->setChecked(state_.autoPlan);
    byArea->setChecked(state_.byArea);
    byCount->setChecked(state_.byCount);
    byOE->setChecked(state_.byOE);
    saturday->setChecked(state_.saturday);
    areaLimit->setValue(state_.areaLimit);
    countLimit->setValue(state_.countLimit);
    oeLimit->setValue(state_.oeLimit);
}

void ReadinessSettingsWindow::BitBtn1Click() {
    state_.autoPlan = autoPlan->isChecked();
    state_.byArea = byArea->isChecked();
    state_.byCount = byCount->isChecked();
    state_.byOE = byOE->isChecked();
    state_.saturday = saturday->isChecked();
    state_.areaLimit = areaLimit->value();
    state_.countLimit = countLimit->value();
    state_.oeLimit = oeLimit->value();
    state_.BitBtn1Click();
}

} // namespace orders
