#pragma once
// The panel's ties to the databases: the audit rows and stored cost rates of the currency dialog
// and the latest store receipts that the cost price may be taken from.

#include "pricing/currencysettings.h"
#include "pricing/pricing.h"

namespace data {
class TRMSRV;
class SettingsTable;
} // namespace data

namespace panel {

// An audit row of a rate change: order and construction -1, sum 0, the computer's name, action 5.
void logRateChange(data::TRMSRV& srv, const pricing::RateAudit& audit);

// Settings rows 1601..1609 of the group "Расчет цены".
void storeCostRates(data::SettingsTable& userconfig, const pricing::CostRates& rates);
pricing::CostRates loadCostRates(data::SettingsTable& userconfig);

// The latest receipt of the store's "СКЛАД" per goods ID (P x CURZVALUE). Read once per pricing;
// a store that cannot be read gives no receipts, so every row keeps its own cost.
pricing::ReceiptCost latestReceipts(data::TRMSRV& srv);

} // namespace panel
