/*
 * Builds the commercial offer's tables from a finished calculation and works out how mounting is
 * charged on the product. RunCommercialOffer checks the discounts, adds the rows in a fixed order
 * through one OfferTableBuilder, settles the product price and only then has ProductMountFactor
 * compute the factor that prices the product row. The mount switches computed at the start feed
 * both the builder and that factor. OfferReportVariables reads the resulting value lists by row
 * and column, so it depends on this row order.
 */
#include "panel/commercialoffer.h"

#include "pricing/money.h"
#include "platform/text/text.h"
#include "reports/reportvariables.h"

#include <cmath>

namespace panel {

MountSwitches MountSwitchesOf(bool separateMontage, bool mountDismount, bool mount, bool dismount,
                              int servicesDiscount) {
    MountSwitches s;
    // Without separate montage one choice covers both works and is carried by MountOn alone.
    if (!separateMontage) {
        s.MountOn = mountDismount ? 1 : 0;
    } else {
        s.MountOn = mount ? 1 : 0;
        s.DismountOn = dismount ? 1 : 0;
    }
    // The switches are multipliers rather than flags: a services discount of 10 turns 1 into 0.9,
    // and a negative discount raises it above 1.
    const double share = 1 - servicesDiscount / 100.0;
    s.MountOn *= share;
    s.DismountOn *= share;
    return s;
}

QString MountHeading(bool separateMontage, bool mount, bool dismount) {
    if (!separateMontage)
        return QStringLiteral("монт./дем.");
    if (!mount && !dismount)
        return QStringLiteral(" - ");
    if (mount && dismount)
        return QStringLiteral("монт./дем.");
    return mount ? QStringLiteral("монт.") : QStringLiteral("дем.");
}

ProfileMountPercents ProfileMountPercentsOf(double profsysMont, bool montageOnPricing, int spin7, int spin8) {
    // Two percentages are packed into one number: 1512 gives 0.12 from its last two digits and
    // 0.15 from the digits above them.
    const long long m = std::llround(profsysMont);
    ProfileMountPercents p{double(m % 100) / 100, double(m / 100) / 100};
    // A spin of 0 means no override, so the packed percentage stays.
    if (montageOnPricing) {
        if (spin7 > 0)
            p.mount = spin7 / 100.0;
        if (spin8 > 0)
            p.dismount = spin8 / 100.0;
    }
    return p;
}

namespace {

double rateExpression(const MountInputs& in, const MountSwitches& sw, double r1, double r2, bool timesMarkup,
                      double measure) {
    // The lower limit keeps the division defined for a product priced at nothing.
    const double base = in.productPrice <= 0.01 ? 0.01 : in.productPrice;
    // The first bracket is G when the markup applies and 1 otherwise. The rest is the mounting
    // money as a share of the product price: a rate of 100 with no additions, MountOn 1, quantity
    // 2 and measure 3 on a price of 6000 gives 600 / 6000 = 0.1.
    return ((in.G - 1) * (timesMarkup ? 1 : 0) + 1) *
           (((in.kindAddition[0] + r1) * sw.MountOn + (in.kindAddition[1] + r2) * sw.DismountOn) *
            in.quantity * measure / base);
}

} // namespace

MountResult ProductMountFactor(const MountInputs& in, const MountSwitches& sw) {
    // Starts from the percentage factor S, which is also the result when both switches are off.
    // The blocks below overwrite one another, so their order is their precedence: area rates,
    // length rates, then the panel's own percentages, area rates and length rates.
    MountResult r{in.S, 0};
    if (!(sw.MountOn > 0 || sw.DismountOn > 0))
        return r;
    bool byRate = false; // the factor holds money per unit of area or length, not a percentage
    if (in.m2On) {
        double r1 = in.m2Rates[0], r2 = in.m2Rates[1];
        if (in.profsysMS > 0)
            r1 += in.profsysMS;
        if (in.typeMS > 0)
            r1 += in.typeMS;
        if (in.profsysDS > 0)
            r2 += in.profsysDS;
        if (in.typeDS > 0)
            r2 += in.typeDS;
        r.factor = rateExpression(in, sw, r1, r2, in.m2TimesMarkup, in.area);
        byRate = true;
    }
    if (in.rmOn && !(in.montageOnPricing && (in.spin7 >= 1 || in.spin8 >= 1))) {
        // Unlike the area rates above, a positive profile system rate replaces the general one
        // here; only the type's rate is added.
        double r1 = in.profsysMP > 0 ? in.profsysMP : in.rmRates[0];
        if (in.typeMP > 0)
            r1 += in.typeMP;
        double r2 = in.profsysDP > 0 ? in.profsysDP : in.rmRates[1];
        if (in.typeDP > 0)
            r2 += in.typeDP;
        r.factor = rateExpression(in, sw, r1, r2, in.rmTimesMarkup, in.outlineLength);
        byRate = true;
    }
    if (in.montageOnPricing && (in.spin7 > 0 || in.spin8 > 0)) {
        // Percentages entered on the panel put S back in place of a rate computed above.
        r.factor = in.S;
        byRate = false;
    }
    if (in.montageOnPricing && (in.spin9 > 0 || in.spin10 > 0)) {
        r.factor = rateExpression(in, sw, in.spin9, in.spin10, in.m2TimesMarkup, in.area);
        byRate = true;
    }
    if (in.montageOnPricing && (in.spin11 > 0 || in.spin12 > 0)) {
        r.factor = rateExpression(in, sw, in.spin11, in.spin12, in.rmTimesMarkup, in.outlineLength);
        byRate = true;
    }
    // The product row charges price x factor; a product priced at nothing would lose the mounting
    // that the rates charge, so that money is carried as hidden mounting instead.
    double charged = r.factor * in.productPrice;
    // Multiplying by the same 0.01 gives the money back: 600 / 0.01 = 60000, and 60000 x 0.01 =
    // 600.
    if (byRate && in.productPrice <= 0 && r.factor > 0) {
        r.hiddenMountingAdd = r.factor * 0.01; // the rate expression divided by the 0.01 base
        charged = r.hiddenMountingAdd;
    }
    // Tops the mounting up to the minimum sum per product: with quantity 2, a minimum of 500 and
    // 600 charged, 400 is added as hidden mounting. A zero factor means no mounting, so no minimum
    // applies.
    if (!in.unitRectangle && r.factor > 0 && in.quantity * in.minMontageSum > charged)
        r.hiddenMountingAdd += in.quantity * in.minMontageSum - charged;
    return r;
}

std::vector<std::pair<QString, QString>> OfferReportVariables(const OfferValueLists& t, double price,
                                                              QChar separator) {
    // The number of rows varies with the offer's contents, so the closing rows are addressed from
    // the end. List 7 also holds values past the last row, which after() reads with a fallback for
    // absent ones.
    const int n = t.rowCount();
    auto after = [&](int k, const QString& missing) { return t.lists[7].value(n + k, missing); };
    return {
        {QStringLiteral("ConstrType"), t.cell(0, 1)},
        {QStringLiteral("PaneType"), t.cell(2, 1)},
        {QStringLiteral("PaneCount"), t.cell(2, 3)},
        {QStringLiteral("ColorName"), t.cell(3, 1)},
        {QStringLiteral("ColorPrize"), t.cell(3, 4)},
        {QStringLiteral("ColorRed"), t.cell(3, 5)},
        {QStringLiteral("ColorOstPrize"), t.cell(3, 6)},
        {QStringLiteral("Total"), pricing::formatMoneyValue(price, separator)},
        {QStringLiteral("OtherCond"), t.cell(n - 3, 1)},
        {QStringLiteral("Weight"), t.cell(n - 2, 1)},
        {QStringLiteral("ShtapType"), t.cell(4, 1)},
        {QStringLiteral("mont"), t.cell(1, 7)},
        {QStringLiteral("ZSQR"), reports::reportAreaText(after(0, QStringLiteral("0")))},
        {QStringLiteral("ColorMontPrize"), t.cell(3, 7)},
        {QStringLiteral("ColorTotPrize"), t.cell(3, 8)},
        {QStringLiteral("_X"), after(1, QStringLiteral("0"))},
        {QStringLiteral("_Y"), after(2, QStringLiteral("0"))},
        {QStringLiteral("ZQTY"), t.cell(5, 3)},
        {QStringLiteral("POS"), after(7, QString())},
    };
}

OfferRun RunCommercialOffer(const OfferInputs& in, RepTable& constrRep, RepTable& orderRep,
                            const AccessCheck& access, QChar separator) {
    // One permission covers all negative values, so the loop stops at the first. A missing access
    // callback counts as refusal, and the throw comes before any table is touched.
    for (int i = 1; i <= 6; ++i)
        if (in.spins[std::size_t(i)] < 0) {
            if (!access || !access(4))
                throw EOfferError("Расчет с отрицательными скидками требует пароля!");
            break;
        }

    OfferRun run;
    // Rows go into working tables that are copied back near the end, so an exception while they
    // are being built leaves constrRep and orderRep as they were.
    RepTable constrWork{};
    RepTable orderWork = orderRep;
    OfferTableBuilder b(run.lists, constrWork, orderWork, separator);
    b.spins = in.spins;
    b.quantity = in.quantity;
    const MountSwitches sw =
        MountSwitchesOf(in.separateMontage, in.mountDismount, in.mount, in.dismount, in.spins[2]);
    b.MountOn = sw.MountOn;
    b.DismountOn = sw.DismountOn;

    b.addConstructionValues(in.curveLow, in.area, in.openingSashArea, in.openingSashCount, in.currencyFactor,
                            in.cells);
    b.ProductPrice = pricing::RoundTo2(in.priceTotal);
    b.ProductCost = pricing::RoundTo2(in.costTotal);

    b.addTitleRow(in.title);
    b.addHeadingRow(MountHeading(in.separateMontage, in.mount, in.dismount), in.profilePercents.mount,
                    in.profilePercents.dismount);
    // Taken right after the heading row, which receives the mounting percentages; it later becomes
    // the starting factor S of ProductMountFactor.
    const double S = b.MountFactor;
    b.addGlazingRow(in.glazingName, in.glazingCount);
    MaterialList empty;
    const MaterialList& mats = in.materials ? *in.materials : empty;
    const auto [cv, cw] = GroupSums(mats, 2);
    b.addColourRow(in.colourText, cv, cw, in.montageForLamination);
    b.addBeadRow(in.beads);
    b.addProductRow(in.sizeText);

    bool hasServices = false;
    // The group is the last two digits of ZGroup, so 106 and 206 both count. The row depends on
    // such a material being present, not on its sum.
    for (const matlist& m : mats.items())
        hasServices = hasServices || m.ZGroup % 100 == 6;
    if (hasServices) {
        const auto [sv, sw6] = GroupSums(mats, 6);
        b.addExtraServicesRow(sv, sw6);
    }
    if (in.bars && (in.bars->lengthMm != 0 || in.bars->value != 0 || in.bars->cost != 0))
        b.addGlazingBarRow(in.bars->typeName, in.bars->lengthMm, in.bars->value, in.bars->cost,
                           in.bars->discount, in.barsInProduct);
    QStringList shownFilms;
    for (const auto& f : in.films) {
        // Only the first entry of a film material gets a row; later ones with the same name are
        // skipped.
        if (shownFilms.contains(f.mat))
            continue;
        shownFilms.append(f.mat);
        b.addFilmRow(f.mat, f.value, f.cost, f.length, f.discount);
    }
    for (const OfferProfile& p : in.expansionProfiles)
        b.addExpansionProfileRow(p, in.hideExtraProfilePrice, in.montageForSpecialProfiles);
    for (const OfferProfile& p : in.specialProfiles)
        b.addSpecialProfileRow(
            p, SpecialProfileReportPosition(in.positions, p.comment.isEmpty() ? p.description : p.comment),
            in.hideExtraProfilePrice, in.montageForSpecialProfiles);
    std::optional<double> fixed;
    for (const OfferComponent& c : in.components) {
        // The first component named FIX, in any letter case, sets a fixed product price in
        // hundredths: a col of 150000 gives 1500. It does so even without a description, which
        // merely decides whether the component gets a row.
        if (c.name.compare(QStringLiteral("FIX"), Qt::CaseInsensitive) == 0 && !fixed)
            fixed = c.col / 100;
        if (!c.zdesc.isEmpty())
            b.addComponentRow(c, ComponentReportPosition(in.positions, c.name));
    }
    b.addClosingRows(in.terms, in.weight);

    // Applied after all rows have been added, so the fixed amount replaces whatever price they
    // built up.
    if (fixed)
        b.ProductPrice = *fixed;
    // A negative price becomes 0, which sends any rate-based mounting to the hidden amount.
    if (b.ProductPrice < 0)
        b.ProductPrice = 0;
    MountInputs mi = in.mountInputs;
    mi.S = S;
    // The price must be final here, because rate-based factors are shares of it.
    mi.productPrice = b.ProductPrice;
    mi.quantity = in.quantity;
    const MountResult mr = ProductMountFactor(mi, sw);
    b.HiddenMounting += mr.hiddenMountingAdd;
    b.priceProductRow(mr.factor);
    b.addTrailingParameters(in.trailing);
    b.addPositionCostSums(mats, in.positions);
    if (in.waybill)
        AddWaybillLines(*in.waybill, in.waybillInputs, in.components, mats, in.quantity);

    constrRep = constrWork;
    orderRep = orderWork;
    run.ConstructionPrice = b.ConstructionPrice;
    run.MountFactor = b.MountFactor;
    run.ProductPrice = b.ProductPrice;
    run.HiddenMounting = b.HiddenMounting;
    return run;
}

} // namespace panel
