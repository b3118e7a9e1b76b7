#include "panel/pricedialog.h"

#include "data/settingsrows.h"
#include "pricing/money.h"
#include "panel/panelhelpers.h"

#include <algorithm>
#include <cmath>

namespace panel {

PriceDialogSettings PriceDialogSettings::from(const data::SettingsValues& v, double mont) {
    PriceDialogSettings s;
    s.separateMontage = v.CfgSeparateMontage != 0;
    s.montageOnPricing = v.CfgMontageOnPricing != 0;
    s.montageM2 = v.CfgMontageM2.flag != 0;
    s.montageM2Mount = v.CfgMontageM2.mount;
    s.montageM2Dismount = v.CfgMontageM2.dismount;
    s.montageRm = v.CfgMontageRm.flag != 0;
    s.montageRmMount = v.CfgMontageRm.mount;
    s.montageRmDismount = v.CfgMontageRm.dismount;
    for (int i = 0; i < 6; ++i)
        s.groupNames[std::size_t(i)] = v.CfgDiscounts[std::size_t(i)];
    s.profileSystemMont = mont;
    return s;
}

PriceDialogState::PriceDialogState(const PriceDialogSettings& s, const pricing::CurrencySettings& currency,
                                   base::Prompt& prompt, Actions actions)
    : currency_(currency), prompt_(prompt), actions_(std::move(actions)) {
    const QString zero = pricing::formatMoneyValue(0);
    SpinEdit9 = SpinEdit10 = Spinedit11 = Spinedit12 = zero;
    if (s.separateMontage) {
        CheckBox1Visible = false;
        CheckBox23Visible = true;
    }
    if (s.montageOnPricing) {
        percentVisible = squareMetreVisible = runningMetreVisible = true;
        dismountVisible = s.separateMontage;
    }
    if (!s.montageM2 && !s.montageRm) {
        const long long mont = std::llround(s.profileSystemMont);
        SpinEdit7 = int(mont % 100);
        SpinEdit8 = int(mont / 100);
    } else if (s.montageM2 && !s.montageRm) {
        SpinEdit9 = pricing::formatMoneyValue(s.montageM2Mount);
        SpinEdit10 = pricing::formatMoneyValue(s.montageM2Dismount);
    } else {
        Spinedit11 = pricing::formatMoneyValue(s.montageRmMount);
        Spinedit12 = pricing::formatMoneyValue(s.montageRmDismount);
    }
    for (int n = 0; n < 6; ++n) {
        const QString& name = s.groupNames[std::size_t(n)];
        groupVisible[std::size_t(n)] = !name.isEmpty();
        Label[std::size_t(n)] = name;
    }
}

bool PriceDialogState::rowVisible(PriceDialogRow row) const {
    switch (row) {
    case PriceDialogRow::Groups56:
        return groupVisible[4] || groupVisible[5];
    case PriceDialogRow::Percent:
        return percentVisible;
    case PriceDialogRow::PerSquareMetre:
        return squareMetreVisible;
    case PriceDialogRow::PerRunningMetre:
        return runningMetreVisible;
    }
    return true;
}

int PriceDialogState::hiddenHeight(int rowHeight) const {
    int h = 0;
    for (PriceDialogRow r : {PriceDialogRow::Groups56, PriceDialogRow::Percent,
                             PriceDialogRow::PerSquareMetre, PriceDialogRow::PerRunningMetre})
        if (!rowVisible(r))
            h += rowHeight;
    return h;
}

void PriceDialogState::setSpin(int group, int value) {
    if (group < 1 || group > 6)
        return;
    SpinEdit[std::size_t(group - 1)] = std::clamp(value, -100, 100);
}

void PriceDialogState::BitBtn2Click() {
    OfferMode = 0;
    if (actions_.komPred)
        actions_.komPred();
    const double price = actions_.price ? actions_.price() : 0;
    prompt_.info(QStringLiteral("Цена данной конструкции: ") + pricing::formatMoneyValue(price));
}

void PriceDialogState::Button1Click() {
    CheckRate(currency_, prompt_);
    OfferMode = 0;
    if (actions_.komPred)
        actions_.komPred();
    const double price = actions_.price ? actions_.price() : 0;
    double converted = currency_.MultKurs ? price * currency_.Kurs : price / currency_.Kurs;
    if (!std::isfinite(converted))
        converted = 0; // a zero rate in multiply mode was only warned about
    // The price is in the additional currency, so the message names it.
    const QString sign = currency_.SVALStr.trimmed();
    prompt_.info(QStringLiteral("Цена данной конструкции: ") + pricing::formatMoneyValue(converted) +
                 (sign.isEmpty() ? QString() : u' ' + sign));
}

void PriceDialogState::BitBtn1Click() {
    OfferMode = 1;
    if (actions_.komPred)
        actions_.komPred();
}

void PriceDialogState::BitBtn6Click() {
    if (actions_.prize)
        actions_.prize();
}

void PriceDialogState::BitBtn4Click() {
    if (actions_.moveInBuf)
        actions_.moveInBuf();
}

void PriceDialogState::BitBtn5Click() {
    if (actions_.store)
        actions_.store();
}

void PriceDialogState::CheckBox2Click() {
    if (actions_.invalidate)
        actions_.invalidate();
}

} // namespace panel
