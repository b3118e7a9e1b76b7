#pragma once
// What the commercial offer reads, gathered from the calculated panel, the price dialog, the
// settings and the reference rows of the chosen system and construction kind; and the report
// variables and row count of the printed offer.

#include "panel/commercialoffer.h"
#include "panel/constructionpanel.h"
#include "pricing/currencysettings.h"
#include "panel/pricedialog.h"

#include <QChar>
#include <functional>
#include <optional>

namespace calc {
class CalculationRun;
}
namespace data {
struct ReportPosition;
struct SettingsValues;
class TDM;
} // namespace data
namespace geometry {
struct ConstructionSummary;
}
namespace calc {
struct ConstructionSizes;
}
namespace reports {
class ReportVariables;
}

namespace panel {

// The current rows of the profile system, hardware and construction kind.
struct OfferReference {
    QString profName, furnName, sealText, overlayText, kindText;
    int profsysId = 0;
    double profsysMont = 0, profsysMS = 0, profsysDS = 0, profsysMP = 0, profsysDP = 0;
    double typeMS = 0, typeDS = 0, typeMP = 0, typeDP = 0;
    // The stored discount (DUPLEX) of a glazing-bar type, found by name ignoring case.
    std::function<std::optional<int>(const QString& barType)> barDiscountCode;
    // Price of one additional-profile article for one construction (PrizeOf): marked up, or
    // discounted with useDiscount. Without it the profiles are listed at no price.
    std::function<double(const QString& article, const QStringList& params, bool useDiscount)> prizeOf;
};

// The seal text of the title row: " " + the seal colour's ZDSC when the seal list offers a choice
// and the colour has a description; the overlay text: " (" + DSC + ")" for a chosen overlay colour
// (item above 0) with a description.
QString OfferSealText(int sealItemCount, const QString& zdsc);
QString OfferOverlayText(int overlayIndex, const QString& dsc);

// The bead row's four articles: a kind of cell the construction does not have shows "-". Fixed
// cells are the model's own cells with opening code 16; panels have "p" in their filling.
struct BeadCell {
    bool fixed = false;
    bool panel = false;
};
BeadArticles OfferBeadArticles(const calc::ProfileParams& p, const std::vector<BeadCell>& cells);

// The parameters PrizeOf passes to an additional profile's rule groups.
QStringList AdditionalProfileParams(const AddProfileRecord& r, int slot, const ColourInfo& colours, int profsysId);

// The report positions of the settings rows: name, then ident, "zatr" and "zatr1" tokens each
// written as one comma-separated text, and the coefficient.
ReportPositions ReportPositionsOf(const std::array<data::ReportPosition, 10>& rows);

// Row 0's currency factor of the report values: the offer currency's rate, or its inverse when the
// rate divides; nothing for a dividing rate of 0.
std::optional<double> OfferCurrencyFactor(const pricing::CurrencySettings& currency);

// A component's p1 as a number for the report values; nothing when it does not evaluate.
std::optional<double> EvaluatedP1(const QString& p1);

// The price dialog's four money texts as "0.00" (what is not a number becomes 0.00).
void NormaliseMoneyEdits(PriceDialogState& dialog, QChar separator);

// The discount spins as the offer numbers them (entries 1..6).
DiscountSpins DiscountSpinsOf(const PriceDialogState& dialog);

// Everything one offer run needs. `run` is the finished calculation of the panel's construction.
OfferInputs OfferInputsOf(const ConstructionPanel& panel, const PriceDialogState& dialog,
                          const calc::CalculationRun& run, const data::SettingsValues& settings,
                          const OfferReference& reference, const geometry::ConstructionSummary& summary,
                          const pricing::CostRates& costRates, QChar separator);

// The combined waybill's reference lists. The extra goods lists are read only while they are
// open: the waybill with extra goods opens them for its run.
struct WaybillReference {
    QStringList profileGoods, storeGoods, storeGoodsExtra, groupFourNames;
    std::vector<std::pair<QString, int>> suffixRules;
    QString profsysDsc; // of the current profile system
};
WaybillReference WaybillReferenceOf(const data::TDM& dm);

// The waybill inputs of the panel's calculated construction.
WaybillInputs WaybillInputsOf(const ConstructionPanel& panel, const calc::CalculationRun& run,
                              const calc::ConstructionSizes& sizes, const WaybillReference& reference);

// The offer template's variables after the fixed block, and the row count of its item table. The
// money stays in the base currency, as the panel keeps it (templates convert it with DSVALKURS);
// only the total in words is written in the offer currency, one unit of the base currency being
// vars.offerFactor() units of it.
void AddOfferReportVariables(reports::ReportVariables& vars, const OfferRun& run, QChar separator);
int OfferItemRows(const OfferValueLists& lists);

} // namespace panel
