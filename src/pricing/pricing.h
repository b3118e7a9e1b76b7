#pragma once
// Prices of a calculated construction: markups and discounts by price group, the totals of the
// material list, the repricing of the list, the price of one additional-profile article and the
// price dialog's discounts kept in the registry.

#include "calculation/matlist.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>

namespace settings {
class Registry;
}

namespace pricing {

inline constexpr int kPriceGroupEntries = 6;

// What the markup and discount of a price group depend on. Entries are 1-based (index 0 unused).
struct PriceRules {
    std::array<int, kPriceGroupEntries + 1> GroupDiscounts{};
    std::array<int, kPriceGroupEntries + 1> GroupMarkups{};
    std::array<double, 101> ConstrTypeK = [] {
        std::array<double, 101> k{};
        k.fill(1.0);
        return k;
    }();
    int constructionKindIndex = 0; // item index of the construction-kind list
    double modelMarkup = 1.0;      // CfgModelMarkup of the model's type
    double SlantedImpostFactor = 1.0;
    double RuleCoefK = 1.0;
};

// Price group of a material's kind: kind mod 100, the remainder taking the sign of kind.
int priceGroupOf(int kind);
// Entry of GroupDiscounts / GroupMarkups a group uses; nullopt for groups without one (3, 6 and
// every group outside 0..6).
std::optional<int> groupEntryOf(int group);

// Y takes no part; it is kept so that callers pass price and cost alike.
double ApplyMarkup(const PriceRules& rules, int kind, double x, double y = 0);
double ApplyDiscount(const PriceRules& rules, int kind, double x, double y = 0);

// Any markup at all needs the grant of access slot 4.
bool markupsNeedAccess(const PriceRules& rules);

struct PriceTotals {
    double PriceTotal = 0;
    double CostTotal = 0;
    double WeightTotal = 0;
};

// Latest receipt price of a goods ID (P * CURZVALUE), or nullopt to keep the row's own cost.
using ReceiptCost = std::function<std::optional<double>(int goodsId)>;

// Sums the rows with amount * quantity / divisor > 0; waste counts for price and cost, not for
// weight. With receipts given, a row's cost is first replaced by its latest receipt.
PriceTotals SumTotals(MaterialList& list, const ReceiptCost& receipts = {});

// Every row: cost := discounted price, price := marked-up price, both from the price before.
void TransfPr(MaterialList& list, const PriceRules& rules);

// Expands one rule group into the list (at most maxIndex as last index).
using GroupExpander =
    std::function<void(MaterialList& list, const QString& group, const QStringList& params, double qty)>;

// Price of one additional-profile article for one construction: its "s", per-row "f", "f", "p"
// and "o" (or plain) groups, the lamination substitution, repricing, then the sum of the
// discounted (useDiscount) or marked-up prices. Failures give 0 and their message through onError.
double PrizeOf(const QString& article, const QStringList& params, bool useDiscount, const PriceRules& rules,
               const GroupExpander& expand, const std::function<void(MaterialList&)>& changeLamination = {},
               const std::function<void(const QString&)>& onError = {});

// Registry key of the firm's price dialog values: "\Software\K\Ramoset_1_" + client number.
QString firmRegistryKey(int clientNumber);

// The price dialog's six discounts as "R1".."R6".
void SaveRedict(settings::Registry& registry, int clientNumber,
                const std::array<int, kPriceGroupEntries>& spins);
// Reads back what is stored; a value that is not an integer raises EConvertError.
void LoadRedict(const settings::Registry& registry, int clientNumber,
                std::array<int, kPriceGroupEntries>& spins);

// A stored text that does not convert.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& message)
        : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

} // namespace pricing
