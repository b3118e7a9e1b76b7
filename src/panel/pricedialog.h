#pragma once
// The price dialog without its window: six discounts by price group, the mounting choices and
// rates, which rows are shown, and the buttons that run the panel's pricing actions.

#include "base/prompt.h"
#include "pricing/currencysettings.h"

#include <QString>
#include <array>
#include <functional>

namespace data {
struct SettingsValues;
}

namespace panel {

struct PriceDialogSettings {
    bool separateMontage = false;  // CfgSeparateMontage
    bool montageOnPricing = false; // CfgMontageOnPricing
    bool montageM2 = false;        // CfgMontageM2
    double montageM2Mount = 0, montageM2Dismount = 0;
    bool montageRm = false; // CfgMontageRm
    double montageRmMount = 0, montageRmDismount = 0;
    std::array<QString, 6> groupNames{QStringLiteral("Изделие"),
                                      QStringLiteral("Услуги"),
                                      QStringLiteral("Комплектующие"),
                                      QStringLiteral("Ламинат"),
                                      QString(),
                                      QString()};
    double profileSystemMont = 0; // PROFSYS.MONT of the current system

    static PriceDialogSettings from(const data::SettingsValues& values, double profileSystemMont);
};

// Row panels of the dialog that may disappear with their height.
enum class PriceDialogRow { Groups56, Percent, PerSquareMetre, PerRunningMetre };

class PriceDialogState {
public:
    struct Actions {
        std::function<void()> komPred;    // the panel's KomPred
        std::function<double()> price;    // ConstructionPrice after KomPred
        std::function<void()> prize;      // "Себестоимость"
        std::function<void()> moveInBuf;  // "В буфер"
        std::function<void()> store;      // "Изготовить"
        std::function<void()> invalidate; // clears ConstrCalculated and PricesCalculated
    };

    PriceDialogState(const PriceDialogSettings& settings, const pricing::CurrencySettings& currency,
                     base::Prompt& prompt, Actions actions);

    // Controls.
    std::array<int, 6> SpinEdit{}; // SpinEdit1..SpinEdit6, -100..100
    std::array<QString, 6> Label;
    std::array<bool, 6> groupVisible{};
    bool CheckBox1 = false, CheckBox2 = false, CheckBox3 = false, CheckBox4 = false;
    bool CheckBox1Visible = true, CheckBox23Visible = false;
    int SpinEdit7 = 0, SpinEdit8 = 0; // "% монтажа", "% демонтажа"
    QString SpinEdit9, SpinEdit10;    // per m²
    QString Spinedit11, Spinedit12;   // per running metre
    bool percentVisible = false, squareMetreVisible = false, runningMetreVisible = false;
    bool dismountVisible = false;

    bool rowVisible(PriceDialogRow row) const;
    // Height the dialog loses for its hidden rows.
    int hiddenHeight(int rowHeight) const;

    int OfferMode = 0; // 1: the commercial offer is printed

    void BitBtn2Click();   // "Цена"
    void Button1Click();   // "$"
    void BitBtn1Click();   // "Коммерческое предложение"
    void BitBtn6Click();   // "Себестоимость"
    void BitBtn4Click();   // "В буфер"
    void BitBtn5Click();   // "Изготовить"
    void CheckBox2Click(); // any of the four check boxes

    void setSpin(int group, int value); // group 1..6, kept within -100..100

private:
    const pricing::CurrencySettings& currency_;
    base::Prompt& prompt_;
    Actions actions_;
};

} // namespace panel
