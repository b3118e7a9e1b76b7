/*
 * Lets the user edit currency rates and signs through a pricing::CurrencyDialogState. The
 * constructor copies the state into the widgets, and OK copies the widgets back and lets the state
 * decide whether the input is accepted. Only then does the dialog close; Cancel closes it without
 * copying anything.
 */
#include "panel/ui/currencywindow.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace panel {

// The state is kept by reference and must outlive the dialog.
CurrencyWindow::CurrencyWindow(pricing::CurrencyDialogState& state, QWidget* parent)
    : QDialog(parent), state_(state) {
    setWindowTitle(QStringLiteral("Валюта"));
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    Edit1 = new QLineEdit(state.Edit1, this);
    Edit2 = new QLineEdit(state.Edit2, this);
    RadioButton1 = new QRadioButton(QStringLiteral("Умножить"), this);
    RadioButton2 = new QRadioButton(QStringLiteral("Разделить"), this);
    (state.RadioButton1 ? RadioButton1 : RadioButton2)->setChecked(true);
    // All four radio buttons share one parent and would otherwise exclude each other; a group for
    // each pair keeps the two choices independent. The first group is filled before the second
    // pair is checked, so that check cannot clear the first.
    auto* g1 = new QButtonGroup(this);
    g1->addButton(RadioButton1);
    g1->addButton(RadioButton2);
    auto* r1 = new QHBoxLayout;
    r1->addWidget(RadioButton1);
    r1->addWidget(RadioButton2);
    form->addRow(QStringLiteral("Курс доп. валюты"), Edit1);
    form->addRow(r1);
    form->addRow(QStringLiteral("Обозначение"), Edit2);

    Edit3 = new QLineEdit(state.Edit3, this);
    Edit4 = new QLineEdit(state.Edit4, this);
    Edit5 = new QLineEdit(state.Edit5, this);
    RadioButton3 = new QRadioButton(QStringLiteral("Умножить"), this);
    RadioButton4 = new QRadioButton(QStringLiteral("Разделить"), this);
    (state.RadioButton3 ? RadioButton3 : RadioButton4)->setChecked(true);
    auto* g2 = new QButtonGroup(this);
    g2->addButton(RadioButton3);
    g2->addButton(RadioButton4);
    auto* r2 = new QHBoxLayout;
    r2->addWidget(RadioButton3);
    r2->addWidget(RadioButton4);
    form->addRow(QStringLiteral("Курс валюты для комм. предложения"), Edit3);
    form->addRow(r2);
    form->addRow(QStringLiteral("Обозначение"), Edit4);
    form->addRow(QStringLiteral("Все цены приведены в ...  с учетом НДС"), Edit5);
    top->addLayout(form);

    costPanel = new QGroupBox(QStringLiteral("Курсы валют для расчета стоимости"), this);
    auto* grid = new QGridLayout(costPanel);
    const QStringList heads{QStringLiteral("грн."), QStringLiteral("$"), QStringLiteral("€")};
    for (int c = 0; c < 3; ++c)
        grid->addWidget(new QLabel(heads[c], costPanel), 0, c);
    // Fills three columns row by row under the headings in row 0: index 4 lands in row 2, column
    // 1, under "$".
    for (int i = 0; i < pricing::kCostRateCount; ++i) {
        costEdits[std::size_t(i)] = new QLineEdit(state.costEdits[std::size_t(i)], costPanel);
        grid->addWidget(costEdits[std::size_t(i)], 1 + i / 3, i % 3);
    }
    // The fields exist even when the group is hidden, so BitBtn1Click() can read them without a
    // test.
    costPanel->setVisible(state.costPanelVisible());
    top->addWidget(costPanel);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    top->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &CurrencyWindow::BitBtn1Click);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CurrencyWindow::BitBtn1Click() {
    state_.Edit1 = Edit1->text();
    state_.Edit2 = Edit2->text();
    // One button of each pair is enough, as the other is its opposite.
    state_.RadioButton1 = RadioButton1->isChecked();
    state_.Edit3 = Edit3->text();
    state_.Edit4 = Edit4->text();
    state_.Edit5 = Edit5->text();
    state_.RadioButton3 = RadioButton3->isChecked();
    for (int i = 0; i < pricing::kCostRateCount; ++i)
        state_.costEdits[std::size_t(i)] = costEdits[std::size_t(i)]->text();
    const bool ok = state_.BitBtn1Click();
    // The state may have changed these texts, so they are shown again even when it returned false
    // and the dialog stays open.
    Edit1->setText(state_.Edit1);
    Edit3->setText(state_.Edit3);
    for (int i = 0; i < pricing::kCostRateCount; ++i)
        costEdits[std::size_t(i)]->setText(state_.costEdits[std::size_t(i)]);
    if (ok)
        accept();
}

} // namespace panel
