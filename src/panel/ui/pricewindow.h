#pragma once
// The price dialog "Расчет цены" over a PriceDialogState.

#include "panel/pricedialog.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace panel {

class PriceWindow : public QDialog {
    Q_OBJECT
public:
    // AskOnly: a batch run asks for the values only; the pricing buttons give way to OK and
    // "Отмена".
    enum class Mode { Pricing, AskOnly };
    PriceWindow(PriceDialogState& state, base::Prompt& prompt, QWidget* parent = nullptr,
             Mode mode = Mode::Pricing);

    std::array<QLabel*, 6> Labels{};
    std::array<QSpinBox*, 6> Spins{};
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr;
    QSpinBox *SpinEdit7 = nullptr, *SpinEdit8 = nullptr;
    QLineEdit *SpinEdit9 = nullptr, *SpinEdit10 = nullptr, *Spinedit11 = nullptr, *Spinedit12 = nullptr;
    QPushButton *BitBtn2 = nullptr, *Button1 = nullptr, *BitBtn1 = nullptr, *BitBtn6 = nullptr,
                *BitBtn4 = nullptr, *BitBtn5 = nullptr;
    QPushButton *OkButton = nullptr, *CancelButton = nullptr; // AskOnly
    // After each button's action: the panel behind the dialog shows what it priced.
    std::function<void()> afterAction;

private:
    void run(const std::function<void()>& action);
    PriceDialogState& state_;
    base::Prompt& prompt_;
};

} // namespace panel
