/*
 * Runs the "Настройки" dialog from loading its values to handing them over on OK.
 * ShowPriceGroupSettings collects the reference values, puts them with the caller's into a
 * PriceGroupSettingsState and opens a PriceGroupWindow over it. The constructor fills the controls
 * from that state once; edits stay in the controls until OK. Then take() reads them back, and only
 * if it succeeds does the state's BitBtn1Click get the targets, so the caller's values are reached
 * through the state and not by the window itself.
 */
#include "panel/ui/pricegroupwindow.h"

#include "data/tdm.h"
#include "pricing/pricegroupsettingsstore.h"
#include "platform/dataset/dataset.h"
#include "platform/text/text.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace panel {

// The state and the prompt are kept by reference and must outlive the window. Everything shown is
// read from the state, so it has to be filled before the window is built.
PriceGroupWindow::PriceGroupWindow(pricing::PriceGroupSettingsState& state,
                                   pricing::PriceGroupSettingsState::Targets targets, base::Prompt& prompt,
                                   QWidget* parent)
    : QDialog(parent), state_(state), targets_(std::move(targets)), prompt_(prompt) {
    setWindowTitle(QStringLiteral("Настройки"));
    auto* top = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    top->addWidget(PageControl1);

    auto* prices = new QWidget(PageControl1);
    auto* pricesLayout = new QVBoxLayout(prices);
    auto* grid = new QGridLayout;
    int place = 0;
    // Groups count from 1 and the arrays from 0: group 3 sits at index 2. A group without inputs
    // is skipped and leaves null pointers in r, i and groups, which take() tests for.
    for (int g = 1; g <= 6; ++g) {
        if (!pricing::PriceGroupSettingsState::groupHasInputs(g))
            continue;
        const std::size_t n = std::size_t(g - 1);
        auto* box = new QGroupBox(QLatin1Char(' ') + state.groupNames[n] + QLatin1Char(' '), prices);
        auto* form = new QFormLayout(box);
        r[n] = new QSpinBox(box);
        // The range goes before the value because a spin box starts with 0 to 99 and clamps what
        // it is given: a markup of 150 set first would become 99.
        r[n]->setRange(0, 100);
        r[n]->setValue(state.discounts[n]);
        i[n] = new QSpinBox(box);
        i[n]->setRange(0, 10000);
        i[n]->setValue(state.markups[n]);
        form->addRow(QStringLiteral("Скидка, %"), r[n]);
        form->addRow(QStringLiteral("Наценка, %"), i[n]);
        // A hidden group still has its spin boxes, so take() reads them like the visible ones.
        box->setVisible(state.groupVisible(g));
        groups[n] = box;
        // place counts the boxes made, not the group numbers, so a skipped group leaves no hole.
        // With group 2 skipped, group 5 is the fourth box, place 3, and lands in row 1, column 0.
        grid->addWidget(box, place / 3, place % 3);
        ++place;
    }
    pricesLayout->addLayout(grid);
    auto* requisites = new QGroupBox(QStringLiteral(" Реквизиты "), prices);
    auto* reqLayout = new QVBoxLayout(requisites);
    Memo2 = new QPlainTextEdit(state.requisites, requisites);
    reqLayout->addWidget(Memo2);
    pricesLayout->addWidget(requisites);
    PageControl1->addTab(prices, QStringLiteral("Цены"));

    auto* construction = new QWidget(PageControl1);
    auto* cform = new QFormLayout(construction);
    SpinEdit1 = new QSpinBox(construction);
    SpinEdit2 = new QSpinBox(construction);
    SpinEdit1->setRange(0, 99);
    SpinEdit2->setRange(0, 99);
    SpinEdit1->setValue(state.mountingPercent);
    SpinEdit2->setValue(state.dismountingPercent);
    // The amounts per square metre and per running metre are plain text here and in the state;
    // take() passes them on as typed, without parsing.
    Spinedit3 = new QLineEdit(state.mountPerSquareMetre, construction);
    Spinedit4 = new QLineEdit(state.dismountPerSquareMetre, construction);
    Spinedit5 = new QLineEdit(state.mountPerMetre, construction);
    Spinedit6 = new QLineEdit(state.dismountPerMetre, construction);
    cform->addRow(QStringLiteral("Монтаж, %"), SpinEdit1);
    cform->addRow(QStringLiteral("Демонтаж, %"), SpinEdit2);
    cform->addRow(QStringLiteral("Монтаж, м2"), Spinedit3);
    cform->addRow(QStringLiteral("Демонтаж, м2"), Spinedit4);
    cform->addRow(QStringLiteral("Монтаж, м.п."), Spinedit5);
    cform->addRow(QStringLiteral("Демонтаж, м.п."), Spinedit6);

    auto* components = new QWidget(PageControl1);
    auto* compLayout = new QVBoxLayout(components);
    compLayout->addWidget(new QLabel(QStringLiteral("Значения монтажа (ЗН) для комплектующих:\n"
                                                    "от 1 и более - монтаж равен ЗН*(кол-во комплектующих)\n"
                                                    "от 0..1 - монтаж равен (стоимости комплектущей)*ЗН\n"
                                                    "менее 0 - монтаж равен (к-во метров погонных)*ЗН"),
                                     components));
    // The row number is the only link between a table row and its component: take() writes row n
    // back to components[n], so the rows must keep this order and sorting must stay off.
    DBGrid1 = new QTableWidget(int(state.components.size()), 2, components);
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Монтаж")});
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < int(state.components.size()); ++row) {
        auto* name = new QTableWidgetItem(state.components[std::size_t(row)].name);
        // Names are read-only because take() reads column 1 alone; an edited name would be lost.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        DBGrid1->setItem(row, 0, name);
        DBGrid1->setItem(row, 1,
                         new QTableWidgetItem(text::formatNumber(state.components[std::size_t(row)].mont)));
    }
    compLayout->addWidget(DBGrid1);
    // Both pages are built even when they get no tab, since take() reads their controls without a
    // null check. They must then be hidden explicitly: as children of the tab widget they would
    // otherwise appear on top of it when the dialog is shown.
    if (state.mountingPagesVisible) {
        PageControl1->addTab(construction, QStringLiteral("Конструкция"));
        PageControl1->addTab(components, QStringLiteral("Комплектующие"));
    } else {
        construction->hide();
        components->hide();
    }
    PageControl1->setCurrentIndex(0);

    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    top->addLayout(buttons);
    // The order matters: BitBtn1Click works on what take() has just stored. If either returns
    // false the dialog stays open with the typed values still in the controls.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (take() && state_.BitBtn1Click(targets_, prompt_))
            accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// The component values are checked last, so on false the state already holds the values read
// before the wrong row. The targets are not touched by then, and the next OK reads every control
// again.
bool PriceGroupWindow::take() {
    for (std::size_t n = 0; n < 6; ++n) {
        // Null for a group without inputs; the state keeps the discount and markup it was created
        // with.
        if (r[n])
            state_.discounts[n] = r[n]->value();
        if (i[n])
            state_.markups[n] = i[n]->value();
    }
    state_.requisites = Memo2->toPlainText();
    state_.mountingPercent = SpinEdit1->value();
    state_.dismountingPercent = SpinEdit2->value();
    state_.mountPerSquareMetre = Spinedit3->text();
    state_.dismountPerSquareMetre = Spinedit4->text();
    state_.mountPerMetre = Spinedit5->text();
    state_.dismountPerMetre = Spinedit6->text();
    // A cell without an item counts as empty text and goes through the same number check as a
    // typed one.
    for (int row = 0; row < DBGrid1->rowCount() && row < int(state_.components.size()); ++row) {
        const QString typed = DBGrid1->item(row, 1) ? DBGrid1->item(row, 1)->text() : QString();
        const auto v = text::parseNumber(typed);
        if (!v) {
            // Nothing is applied while one value is wrong.
            prompt_.error(QStringLiteral("Неверное значение монтажа у комплектующей \"%1\": %2")
                              .arg(state_.components[std::size_t(row)].name, typed));
            return false;
        }
        state_.components[std::size_t(row)].mont = *v;
    }
    return true;
}

} // namespace panel

namespace panel {

// Blocks until the dialog is closed. Without a data module the group names and the component list
// stay empty, the mounting percentage is 0 and the store gets null settings.
bool ShowPriceGroupSettings(const PriceGroupSettingsInputs& in, base::Prompt& prompt, QWidget* parent) {
    std::array<QString, 6> names;
    bool userMounting = false;
    double mont = 0;
    pricing::MountingMoney m2, rm;
    std::vector<pricing::ComponentMounting> components;
    data::SettingsValues* values = nullptr;
    if (in.dm) {
        values = &in.dm->settings();
        names = values->CfgDiscounts;
        userMounting = values->CfgUserMontageSettings != 0;
        m2 = pricing::mountingMoneyOf(values->CfgMontageM2);
        rm = pricing::mountingMoneyOf(values->CfgMontageRm);
        // MONT is read from the profile system the dataset currently stands on; with the dataset
        // closed or empty the percentage stays 0.
        if (in.dm->profsys && in.dm->profsys->active() && !in.dm->profsys->isEmpty())
            mont = in.dm->profsys->value(QStringLiteral("MONT")).toDouble();
        if (const dataset::DataSet* k = in.dm->kompl; k && k->active()) {
            const dataset::Field* id = k->findField(QStringLiteral("ID"));
            const dataset::Field* name = k->findField(QStringLiteral("NAME"));
            const dataset::Field* mounting = k->findField(QStringLiteral("MONT"));
            // The field checks sit in the loop condition, so if one of the three columns is absent
            // no row is read and the list stays empty, rather than half filled.
            for (int r = 0; id && name && mounting && r < k->recordCount(); ++r)
                components.push_back({k->valueAt(r, *id).toInt(), k->valueAt(r, *name).toString(),
                                      k->valueAt(r, *mounting).toDouble()});
        }
    }
    pricing::PriceGroupSettingsState state;
    state.FormCreate(names, in.groupDiscounts, in.groupMarkups, in.requisites, userMounting, mont, m2, rm,
                     std::move(components));
    // Declared before the dialog, as is the state: locals are destroyed in reverse order, so the
    // dialog goes before the objects it points to.
    pricing::DatabasePriceGroupSettingsStore store(in.srv, in.dm, values);
    PriceGroupWindow dialog(state,
                      {&in.groupDiscounts, &in.groupMarkups, &in.requisites, &store, in.invalidatePrices},
                      prompt, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace panel
