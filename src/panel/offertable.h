#pragma once
// The commercial-offer table of one priced construction: ten columns of texts, one entry a row,
// and the value tables by report position that the reports and the order store sum up.

#include "calculation/matlist.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace panel {

inline constexpr int kOfferListCount = 10;
inline constexpr int kReportPositions = 10;
inline constexpr int kRepColumns = 20;

// Row p-1 belongs to report position p.
using RepTable = std::array<std::array<double, kRepColumns>, kReportPositions>;

struct OfferValueLists {
    std::array<QStringList, kOfferListCount> lists;

    // Rows are counted on the description column: list 7 and 8 carry extra entries after them.
    int rowCount() const { return int(lists[0].size()); }
    QString cell(int row, int column) const { return lists[std::size_t(column)].value(row); }
    void setCell(int row, int column, const QString& text);
    void clear();
};

// The discount spins of the price dialog, entries 1..6 (0 unused).
using DiscountSpins = std::array<int, 7>;

// A stored negative discount names a spin: -1 SpinEdit1, -2 SpinEdit3, -3 none, -4 SpinEdit2,
// -5 SpinEdit4, -6 SpinEdit5, -7 SpinEdit6. Other negative values give no discount.
int ResolveDiscountCode(int code, const DiscountSpins& spins);

struct ReportPosition {
    QString name;
    QStringList ident, zatr, zatr1;
    double kwork = 0;
};
using ReportPositions = std::array<ReportPosition, kReportPositions>;
ReportPositions DefaultReportPositions();
// Lowest position 2..10 whose ident token begins the component's name; 1 when none does.
int ComponentReportPosition(const ReportPositions& positions, const QString& name);
// Special profiles only match tokens written as "_TEXT" (their description begins with TEXT).
int SpecialProfileReportPosition(const ReportPositions& positions, const QString& description);

// The four glazing-bead articles of the bead row; a kind the construction does not have is "-".
struct BeadArticles {
    QString fixedGlass, sashGlass, fixedPanel, sashPanel;
};
// Each article shows once: later duplicates become "-".
void DedupBeadArticles(BeadArticles& beads);
QString BeadRowText(BeadArticles beads);

// The colour row's description: a laminated colour loses its last word's tail after the last
// blank and gets the lamination side mark.
QString ColourDescription(const QString& comboText, int itemIndex, int sideIndex, const QString& massSuffix);

// Glazing-unit count text: N, or N+"+"+M+"p" when panels are there.
QString GlazingCountText(int units, int panels);

// One cell of the construction as the report values count it.
struct OfferCell {
    bool fixedAllowed = true;
    QString filling; // PaneFillMat of the cell
    double width = 0, height = 0;
};

// Glazing units and panels of the glazing row: cells are numbered from 1; a cell beyond the
// model's own cells counts even when it takes no filling.
std::pair<int, int> GlazingUnitCounts(const std::vector<OfferCell>& cells, int modelCellCount,
                                      double quantity);

// Rates of the three cost currencies (rows 1601..1609: first, second and third rate of грн, USD
// and EURO) printed before the offer terms when prices go through currencies.
QString OfferTermsText(const QString& terms, bool throughCurrencies, const std::array<double, 9>& rates,
                       QChar separator = u'.');

// One slot of an expansion or special profile entry, priced by the caller.
struct OfferProfile {
    QString name; // the article, which names its waybill suffix
    QString comment, description;
    int width = 0;
    double sideLength = 0;      // mm
    double value = 0, cost = 0; // for one construction
};

// Row 0's description: profile system, seal, fittings, overlay, construction kind and the dummy
// elements (frame, sash, beads) when any is on.
QString OfferTitleText(const QString& profName, const QString& sealText, const QString& furnName,
                       const QString& overlayText, const QString& kindText, const std::array<bool, 3>& dummy);

// The combined waybill's lines: 8 groups of 5 lists (key, value, count, ...). A line is found
// again by key and value and its count grows; products of one size and different shapes (an
// arch and a trapezoid) stay two lines.
struct WaybillLists {
    std::array<std::array<QStringList, 5>, 8> groups;
    void add(int group, const QString& key, const QString& value, double count);
    double count(int group, const QString& key, const QString& value) const;
};

// The name suffix of a waybill item from its ZVAlue digits: tens 1 the profile system's text,
// units 1 the lamination texts (when laminated), 2 or 3 "(цветн.)" for an outer or inner overlay.
// countMode becomes 2 when the hundreds digit is 1.
struct WaybillSuffixInputs {
    QString profsysDsc;
    bool laminated = false;
    QString colourText, sideText;
    bool outerOverlay = false, innerOverlay = false;
};
QString WaybillSuffix(int zvalue, const WaybillSuffixInputs& in, bool tensAndUnitsOnly,
                      int* countMode = nullptr);

// Group 3: store goods. Every material row with a positive amount whose name contains one of the
// goods names, taken once in each pass.
void AddStoreGoodsLines(WaybillLists& w, const MaterialList& materials, const QStringList& goodsPass1,
                        const QStringList& goodsPass2);

struct OfferComponent;
// Suffix of an item's name (see WaybillSuffix); the count mode goes to *mode.
using WaybillSuffixOf = std::function<QString(const QString& name, bool tensAndUnitsOnly, int* mode)>;
// Groups 2 and 4: fittings (TIP 1, 8) and goods (TIP 5) of the components; group 4 takes those
// whose upper-case name begins with one of groupFourNames.
void AddComponentWaybillLines(WaybillLists& w, const std::vector<OfferComponent>& components, double quantity,
                              const QStringList& groupFourNames, const WaybillSuffixOf& suffixOf);

// Group 1: the expansion and special profiles by their length, and the construction's materials
// whose name contains one of the profile goods names, by amount and quantity.
void AddProfileWaybillLines(WaybillLists& w, const std::vector<OfferProfile>& expansion,
                            const std::vector<OfferProfile>& special,
                            const MaterialList& constructionMaterials, const QStringList& profileGoods,
                            double quantity, const WaybillSuffixOf& suffixOf);

// The caption of a model type in the waybill's product lines.
QString ModelTypeWaybillName(int modelType);
// The size of a product as the offer's product row and the waybill's product lines name it: its
// size text; a non-rectangular product ("непр.") adds its overall width and height, so that the
// customer reads the size and an arched window and an arched door never share one waybill line.
QString ProductSizeText(const QString& sizeText, double width, double height);

// What the waybill lines of one construction read besides the offer's own inputs: the product's
// key, the profiles by their sides, the construction's own material list and the reference lists
// of the waybill (goods names, component name prefixes, name suffix rules).
struct WaybillInputs {
    QString productKey; // the size text, or the balcony block's door and windows
    QString modelTypeName;
    std::vector<OfferProfile> expansionProfiles, specialProfiles;
    const MaterialList* constructionMaterials = nullptr;
    QStringList profileGoods;                  // goods taken into the profiles' table
    QStringList storeGoods, storeGoodsExtra;   // the two passes of the store goods
    QStringList groupFourNames;                // component name prefixes of the last table
    std::vector<std::pair<QString, int>> suffixRules; // item name, its ZVAlue digits
    WaybillSuffixInputs suffix;
};

// All the lines one construction adds to the combined waybill: its product (group 0), profiles
// (1), components (2 and 4) and store goods (3); totalMaterials is its whole material list.
void AddWaybillLines(WaybillLists& w, const WaybillInputs& in, const std::vector<OfferComponent>& components,
                     const MaterialList& totalMaterials, double quantity);

// Discount of the glazing-bar row: a negative DUPLEX code of the bar type names a spin, anything
// else takes the product discount.
int GlazingBarDiscount(std::optional<int> duplexCode, const DiscountSpins& spins);
// Discount of a film row: its component's negative DEMONT names a spin, otherwise none.
int FilmDiscount(double demont, const DiscountSpins& spins);

// The 19 parameter entries after the last row of list 7.
struct OfferParameters {
    double area = 0, width = 0, height = 0, curveLow = 0, quantity = 1;
    bool unitRectangle = false; // a rectangle model of 1 x 1 on the sizes form
    QString position;
    std::array<QString, 10>
        articles; // frame, bottom, mullion, inner mullion, sash, shtulp, and the four beads
    double oeTotal = 0;
};
QStringList OfferTrailingParameters(const OfferParameters& p, QChar separator = u'.');

// Group 0's key of a balcony block: the door, then the chosen windows, each height "x" width.
QString BalconyWaybillKey(const std::array<int, 6>& sizes, bool leftWindow, bool rightWindow);

// One row of the current components.
struct OfferComponent {
    QString zdesc, name, mat, p1, p2;
    int tip = 0;
    double pprice = 0, pinprice = 0; // for all Q constructions
    double col = 0, mont = 0, demont = 0;
    double par1 = 0, par2 = 0, par3 = 0;
    int skp = 0;
    int tn = 0;                    // 1: the waybill names the item by its description
    std::optional<double> p1Value; // p1 evaluated; nullopt when it failed
};

// Builds the rows in the order the run adds them and keeps the money of the run. Every row that
// is listed separately takes its price and cost out of the product's; the construction's price
// is the sum of each row's rounded amounts.
class OfferTableBuilder {
public:
    OfferTableBuilder(OfferValueLists& lists, RepTable& constrRep, RepTable& orderRep,
                      QChar separator = u'.');

    // Run values.
    double quantity = 1;
    double MountOn = 0, DismountOn = 0;
    double MountFactor = 0;
    double HiddenMounting = 0;
    double ProductPrice = 0, ProductCost = 0;
    double ConstructionPrice = 0;
    DiscountSpins spins{};

    // Adds one value to both tables.
    void addRep(int position, int column, double value);
    double rep(int position, int column) const {
        return constrRep_[std::size_t(position - 1)][std::size_t(column)];
    }

    // Row 0 of the value tables for the construction itself.
    void addConstructionValues(double curveLow, double area, double openingSashArea, int openingSashCount,
                               std::optional<double> currencyFactor, const std::vector<OfferCell>& cells);

    void addTitleRow(const QString& description);
    // mountHeading: the text of column 7; sets MountFactor from the two profile percentages.
    void addHeadingRow(const QString& mountHeading, double mountPercent, double dismountPercent);
    void addGlazingRow(const QString& name, const QString& countText);
    // V and W are the group-2 (colour) sums of the material list.
    void addColourRow(const QString& description, double value, double cost, double montageForLamination);
    void addBeadRow(const BeadArticles& beads);
    void addProductRow(const QString& sizeText);
    void addExtraServicesRow(double value, double cost);
    void addGlazingBarRow(const QString& barTypeName, double lengthMm, double value, double cost,
                          int discount, bool barsInProduct);
    void addFilmRow(const QString& mat, double value, double cost, double length, int discount);
    void addComponentRow(const OfferComponent& c, int position);
    // Expansion profiles go to position 1; special profiles to the position their text matches.
    void addExpansionProfileRow(const OfferProfile& p, bool hidePrice, double montageForSpecial);
    void addSpecialProfileRow(const OfferProfile& p, int position, bool hidePrice, double montageForSpecial);
    // Column 17 and 18 of each position: the cost of the materials its "zatr" and "zatr1" name.
    void addPositionCostSums(const MaterialList& materials, const ReportPositions& positions);
    void addClosingRows(const QString& terms, double weight);
    // Product row pricing: mountFactor is the final factor (see CommercialOffer).
    void priceProductRow(double mountFactor);
    // The 19 parameter entries after the last row of list 7.
    void addTrailingParameters(const QStringList& values);

    int productDiscount() const { return spins[1]; }
    int productRow() const { return 5; }

private:
    QString money(double v) const;
    QString metres(double v) const;
    double readBack(const QString& text) const;
    void addRow(const std::array<QString, kOfferListCount>& cells);
    void addPrice(double amount);
    QString quantitySuffix(double lengthM) const;
    void addProfileRow(const QString& kind, const QString& description, const QString& material,
                       const OfferProfile& p, int position, bool hidePrice, double montageForSpecial);

    OfferValueLists& lists_;
    RepTable& constrRep_;
    RepTable& orderRep_;
    QChar sep_;
    int totalRow_ = -1;
};

// Sums of one price group (ZGroup mod 100) of a material list: price and cost.
std::pair<double, double> GroupSums(const MaterialList& list, int group);

} // namespace panel
