#pragma once
// The currency dialog "Валюта" over a CurrencyDialogState.

#include "pricing/currencysettings.h"

#include <QDialog>
#include <array>

class QLineEdit;
class QRadioButton;
class QGroupBox;

namespace panel {

class CurrencyWindow : public QDialog {
    Q_OBJECT
public:
    CurrencyWindow(pricing::CurrencyDialogState& state, QWidget* parent = nullptr);

    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr,
                 *RadioButton4 = nullptr;
    std::array<QLineEdit*, pricing::kCostRateCount> costEdits{};
    QGroupBox* costPanel = nullptr;

    // OK: closes only when every step succeeded.
    void BitBtn1Click();

private:
    pricing::CurrencyDialogState& state_;
};

} // namespace panel
