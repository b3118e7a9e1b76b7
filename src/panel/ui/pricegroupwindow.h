#pragma once
// The price group settings dialog "Настройки" over a PriceGroupSettingsState. OK applies through
// the state and closes only when everything was taken.

#include "pricing/pricegroupsettings.h"

#include <QDialog>
#include <array>
#include <functional>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace data {
class TRMSRV;
class TDM;
} // namespace data

namespace panel {

// What the program's "Настройки" works on: the firm's databases and the user's own values.
struct PriceGroupSettingsInputs {
    data::TRMSRV& srv;
    data::TDM* dm = nullptr; // group names, mounting settings, profile systems and components
    std::array<int, 6>& groupDiscounts;
    std::array<int, 6>& groupMarkups;
    QString& requisites;
    std::function<void()> invalidatePrices; // the open panel's construction is priced again
};
// Opens the dialog over the current values; true when OK applied them.
bool ShowPriceGroupSettings(const PriceGroupSettingsInputs& in, base::Prompt& prompt, QWidget* parent);

class PriceGroupWindow : public QDialog {
    Q_OBJECT
public:
    PriceGroupWindow(pricing::PriceGroupSettingsState& state,
                     pricing::PriceGroupSettingsState::Targets targets, base::Prompt& prompt,
                     QWidget* parent = nullptr);

    QTabWidget* PageControl1 = nullptr;
    std::array<QGroupBox*, 6> groups{};                   // g1, g3 .. g6 (g2 stays null)
    std::array<QSpinBox*, 6> r{}, i{};                    // discounts and markups by group
    QPlainTextEdit* Memo2 = nullptr;                      // " Реквизиты "
    QSpinBox *SpinEdit1 = nullptr, *SpinEdit2 = nullptr;  // "Монтаж, %", "Демонтаж, %"
    QLineEdit *Spinedit3 = nullptr, *Spinedit4 = nullptr, // per m²
                                        *Spinedit5 = nullptr, *Spinedit6 = nullptr; // per running metre
    QTableWidget* DBGrid1 = nullptr;                    // the components' mounting values
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr; // OK, Cancel

private:
    // Reads the controls into the state; false, with the message shown, for a wrong mounting value.
    bool take();
    pricing::PriceGroupSettingsState& state_;
    pricing::PriceGroupSettingsState::Targets targets_;
    base::Prompt& prompt_;
};

} // namespace panel
