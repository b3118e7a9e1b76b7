#pragma once
// Where the price group settings write the firm's shared values: the profile systems' MONT and the
// components' mounting values in the global database, and settings rows 14 and 18.

#include "data/settingsrows.h"
#include "pricing/pricegroupsettings.h"

namespace data {
class TRMSRV;
class TDM;
} // namespace data

namespace pricing {

class DatabasePriceGroupSettingsStore : public PriceGroupSettingsStore {
public:
    // `dm` and `values` are refreshed after the writes when given.
    DatabasePriceGroupSettingsStore(data::TRMSRV& srv, data::TDM* dm, data::SettingsValues* values);

    void setProfileSystemsMont(int mont) override;
    void writeMountingMoney(const MountingMoney& perSquareMetre, const MountingMoney& perMetre) override;
    void writeComponentMounting(const std::vector<ComponentMounting>& changed) override;

private:
    data::TRMSRV& srv_;
    data::TDM* dm_;
    data::SettingsValues* values_;
};

// The mounting values of the settings rows as the dialog shows them.
MountingMoney mountingMoneyOf(const data::MontageRate& rate);

} // namespace pricing
