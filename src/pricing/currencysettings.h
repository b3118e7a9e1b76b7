#pragma once
// The additional and offer currencies, kept in the registry per firm, and the currency dialog's
// state with its nine cost-price rates kept in the settings rows.

#include "base/prompt.h"

#include <QString>
#include <array>
#include <functional>

namespace settings {
class Registry;
}

namespace pricing {

struct CurrencySettings {
    QString SVALStr;       // additional currency sign
    double Kurs = 1;       // its rate
    bool MultKurs = true;  // amount * rate, else amount / rate
    QString DSVALStr;      // offer currency sign
    double DKurs = 1;      // its rate
    bool DMultKurs = true; // multiply, else divide
    QString DSDSC;         // the offer currency named in the price phrase

    bool operator==(const CurrencySettings&) const = default;
};

// "\Software\K\Ramoset_1_" + client number; older installations kept "\Software\K\Ramoset" + number.
QString currencyRegistryKey(int clientNumber);
QString olderCurrencyRegistryKey(int clientNumber);

// Writes the seven values under the newer key.
void SaveCurrencySettings(settings::Registry& registry, int clientNumber, const CurrencySettings& s);
// Reads the newer key, or the older one when the newer does not exist; values that are missing or
// empty keep their current value, a rate that is not a number gives 1.0, a flag that is not a
// number gives "multiply".
void LoadCurrencySettings(const settings::Registry& registry, int clientNumber, CurrencySettings& s);

inline constexpr int kCostRateCount = 9;
using CostRates = std::array<double, kCostRateCount>;

// Captions of the nine cost-price rates (settings rows 1601..1609).
const std::array<QString, kCostRateCount>& costRateNames();

// One audit row of a rate change (action code 5).
struct RateAudit {
    QString newText;
    QString oldText;
};

// The currency dialog without its window. The edits hold texts as the user typed them.
class CurrencyDialogState {
public:
    struct Services {
        base::Prompt& prompt;
        std::function<void(const RateAudit&)> logChange;      // writes the audit row
        std::function<void(const CostRates&)> storeCostRates; // settings rows 1601..1609
        std::function<void()> invalidatePrices;               // clears the calculated and priced flags
    };

    CurrencyDialogState(CurrencySettings& currency, CostRates& costRates, bool priceViaCurrencies,
                        Services services);

    QString Edit1, Edit2;        // additional rate, sign
    bool RadioButton1 = true;    // "Умножить" of the additional currency
    QString Edit3, Edit4, Edit5; // offer rate, sign, phrase
    bool RadioButton3 = true;
    std::array<QString, kCostRateCount> costEdits; // Edit6..Edit14
    bool costPanelVisible() const { return priceViaCurrencies_; }

    // OK: three independent steps, each with its own message; true when all succeeded (the dialog
    // closes), false when one failed (what succeeded is kept).
    bool BitBtn1Click();

private:
    CurrencySettings& currency_;
    CostRates& costRates_;
    bool priceViaCurrencies_;
    Services services_;
    double previousDKurs_;
};

} // namespace pricing
