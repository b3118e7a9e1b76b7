#pragma once
// Pricing one calculated construction for a customer: the mounting switches, the product's
// mounting factor and the run that fills the offer table and sums the construction's price.

#include "panel/offertable.h"

#include <QString>
#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

namespace panel {

class EOfferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MountSwitches {
    double MountOn = 0;
    double DismountOn = 0;
};

// The price dialog's boxes: "Монтаж/Демонтаж" when mounting is not separate, else "Монтаж" and
// "Демонтаж"; the services discount takes its share of both.
MountSwitches MountSwitchesOf(bool separateMontage, bool mountDismount, bool mount, bool dismount,
                              int servicesDiscount);

// Column 7's heading of the heading row.
QString MountHeading(bool separateMontage, bool mount, bool dismount);

// Percentages of the profile system's MONT: units and tens for mounting, hundreds for dismounting.
struct ProfileMountPercents {
    double mount = 0, dismount = 0;
};
ProfileMountPercents ProfileMountPercentsOf(double profsysMont, bool montageOnPricing, int spin7, int spin8);

// Everything the product's mounting factor depends on.
struct MountInputs {
    double S = 0; // the factor set after the heading row
    double productPrice = 0;
    double quantity = 1;
    double area = 0;          // m²
    double outlineLength = 0; // m
    double G = 1;             // ConstrTypeK[k] * model markup * slanted impost factor * rule factor
    std::array<double, 2> kindAddition{}; // CfgMontageByKind of the construction kind

    bool m2On = false;
    std::array<double, 2> m2Rates{}; // F1, F2 of CfgMontageM2
    double profsysMS = 0, profsysDS = 0, typeMS = 0, typeDS = 0;
    bool m2TimesMarkup = false;

    bool rmOn = false;
    std::array<double, 2> rmRates{};
    double profsysMP = 0, profsysDP = 0, typeMP = 0, typeDP = 0;
    bool rmTimesMarkup = false;

    bool montageOnPricing = false;
    int spin7 = 0, spin8 = 0;
    double spin9 = 0, spin10 = 0, spin11 = 0, spin12 = 0;

    double minMontageSum = 0;
    bool unitRectangle = false; // a rectangle model of 1 x 1 on the sizes form
};

struct MountResult {
    double factor = 0;
    double hiddenMountingAdd = 0; // the minimum-mounting top-up
};

MountResult ProductMountFactor(const MountInputs& in, const MountSwitches& sw);

// What one run needs of the panel, the calculation and the settings.
struct OfferInputs {
    DiscountSpins spins{};
    bool separateMontage = false;
    bool mountDismount = false, mount = false, dismount = false;
    double quantity = 1;
    double priceTotal = 0, costTotal = 0;

    QString title;
    QString glazingName, glazingCount;
    QString colourText;
    double montageForLamination = 0;
    BeadArticles beads;
    QString sizeText;
    ProfileMountPercents profilePercents;

    const MaterialList* materials = nullptr; // the construction's total material list
    struct GlazingBars {
        QString typeName;
        double lengthMm = 0, value = 0, cost = 0;
        int discount = 0;
    };
    std::optional<GlazingBars> bars;
    bool barsInProduct = false;
    struct Film {
        QString mat;
        double value = 0, cost = 0, length = 0;
        int discount = 0;
    };
    std::vector<Film> films;
    std::vector<OfferProfile> expansionProfiles;
    std::vector<OfferProfile> specialProfiles;
    bool hideExtraProfilePrice = false;
    double montageForSpecialProfiles = 0;
    std::vector<OfferComponent> components;
    ReportPositions positions = DefaultReportPositions();

    QString terms;
    double weight = 0;
    QStringList trailing; // the 19 parameter entries of list 7

    // Report values of the construction itself.
    double curveLow = 0, area = 0, openingSashArea = 0;
    int openingSashCount = 0;
    std::optional<double> currencyFactor;
    std::vector<OfferCell> cells;

    MountInputs mountInputs;

    // Set while the combined waybill collects the goods of the order: the run adds this
    // construction's lines to it.
    WaybillLists* waybill = nullptr;
    WaybillInputs waybillInputs;
};

struct OfferRun {
    OfferValueLists lists;
    double ConstructionPrice = 0;
    double MountFactor = 0;
    double ProductPrice = 0;
    double HiddenMounting = 0;
};

// The report variables the offer template reads, in the order they are added.
std::vector<std::pair<QString, QString>>
OfferReportVariables(const OfferValueLists& lists, double constructionPrice, QChar separator = u'.');

// A negative discount needs the grant of access slot 4.
using AccessCheck = std::function<bool(int slot)>;

// Builds the table and the price. Throws EOfferError for a negative discount without the grant;
// then nothing is priced and the tables stay as they were.
OfferRun RunCommercialOffer(const OfferInputs& in, RepTable& constrRep, RepTable& orderRep,
                            const AccessCheck& access, QChar separator = u'.');

} // namespace panel
