#pragma once
// What the panel hands a calculation run besides its own choices: the stored settings in the
// calculation's plain form (the calculation does not read the settings rows itself) and the
// panel's pricing behind the calculation's price hooks.

#include "calculation/calcsettings.h"
#include "calculation/constrmatlists.h"
#include "calculation/glazing.h"
#include "data/settingsrows.h"
#include "pricing/pricing.h"

namespace panel {

calc::CalcSettings calcSettingsFrom(const data::SettingsValues& s);
calc::GlazingSettings glazingSettingsFrom(const data::SettingsValues& s);

// The material passes' markups, discounts, ordering and store-list repricing by the panel's rules.
class PanelMatListPricing : public calc::MatListPricing {
public:
    explicit PanelMatListPricing(pricing::PriceRules r) : rules(std::move(r)) {}
    // The run's rule coefficient ("_K" groups) and slanted-impost factor, read at each call: the
    // run computes them before the passes that price with them.
    const double* ruleCoefK = nullptr;
    const double* slantedImpostFactor = nullptr;
    double ApplyMarkup(int priceGroup, double sale, double cost) override;
    double ApplyDiscount(int priceGroup, double sale, double cost) override;
    void SortSp(MaterialList& pList, MaterialList& sashList) override;
    void TransfPr(MaterialList& total) override;

    pricing::PriceRules rules;

private:
    pricing::PriceRules current() const;
};

} // namespace panel
