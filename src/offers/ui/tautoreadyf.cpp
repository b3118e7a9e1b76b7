/*
 * Shows the readiness planning settings in a dialog and passes them to and from a widget-free
 * state object. The constructor builds the controls and then fills them from state_, which has
 * already read the settings. OK copies the controls back and lets the state store them, while
 * Cancel leaves the state as it was. The holiday table works on the data module's dataset directly
 * and takes no part in that exchange.
 */
#include "tautoreadyf.h"

#include "components/ui/tkdbgrid.h"
#include "data/tdm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

namespace offers {

TAutoReadyF::TAutoReadyF(data::TDM& dm, data::TRMSRV& srv, QWidget* parent)
    : QDialog(parent), state_(dm, srv) {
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
    // The row counter runs on through the loop: the three limits take grid rows 0 to 2, and the
    // Saturday box lands in row 3.
    for (auto [check, spin] :
         {std::pair{byArea, areaLimit}, std::pair{byCount, countLimit}, std::pair{byOE, oeLimit}}) {
        // Must precede setValue below. A QSpinBox otherwise keeps to 0..99, so a stored limit of
        // 250 would show as 99 and be written back as 99 on OK.
        spin->setRange(INT_MIN, INT_MAX); // no bounds
        grid->addWidget(check, row, 0);
        grid->addWidget(spin, row++, 1);
    }
    saturday = new QCheckBox(QStringLiteral("Субота"), this);
    grid->addWidget(saturday, row, 0);
    root->addLayout(grid);
    auto* holidays = new QGroupBox(QStringLiteral("Праздники и выходные дни"), this);
    auto* hl = new QVBoxLayout(holidays);
    auto* table = new components::TKDBGrid(holidays);
    table->setDataSource(dm.Holidays);
    // Refers to the data module itself, which therefore has to outlive the dialog.
    table->OnEditError = [&dm](const QString& m) { dm.prompt().error(m); };
    hl->addWidget(table);
    root->addWidget(holidays, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    root->addWidget(buttons);
    // The values are stored before the dialog closes, so a caller that sees it accepted can
    // already read the new settings.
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

// Every control must be copied before the state's own BitBtn1Click runs, since that stores
// whatever the state holds. A new setting needs a line here and one in the constructor.
void TAutoReadyF::BitBtn1Click() {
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

} // namespace offers
