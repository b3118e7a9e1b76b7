/*
 * Turns the state of the panel, the price dialog, the settings and a finished calculation into the
 * plain input structures of the commercial offer and the waybill. OfferInputsOf is the centre: the
 * small helpers around it parse texts, choose articles and build parameter lists for it, and its
 * result is what an offer run prices. WaybillInputsOf does the same for the waybill from names
 * that WaybillReferenceOf has read out of the datasets beforehand. After the run,
 * AddOfferReportVariables passes the priced result on to the reports. Both input structures keep
 * pointers to material lists, so the panel and the calculation run must outlive them.
 */
#include "panel/offerrun.h"

#include "calculation/calcexpression.h"
#include "calculation/ruleparams.h"
#include "calculation/calculationrun.h"
#include "data/settingsrows.h"
#include "data/tdm.h"
#include "geometry/constructionsummary.h"
#include "geometry/modelgeometry.h"
#include "pricing/money.h"
#include "platform/text/text.h"
#include "reports/reportvariables.h"

namespace panel {

namespace {

// Text that is no number counts as 0, so an empty money field adds nothing.
double moneyOf(const QString& text) {
    return text::parseNumber(text).value_or(0.0);
}

QStringList commaTokens(const QString& text) {
    // Splitting an empty string would give a list with one empty token; here it has to give no
    // tokens at all.
    return text.isEmpty() ? QStringList() : text.split(u',');
}

} // namespace

ReportPositions ReportPositionsOf(const std::array<data::ReportPosition, 10>& rows) {
    ReportPositions out;
    // Stops at the shorter of the two arrays; positions without a settings row keep their
    // defaults.
    for (std::size_t i = 0; i < out.size() && i < rows.size(); ++i) {
        const data::ReportPosition& r = rows[i];
        out[i] = {r.texts[0], commaTokens(r.texts[1]), commaTokens(r.texts[2]), commaTokens(r.texts[3]),
                  r.coef};
    }
    return out;
}

// The rate either multiplies or divides, and the caller gets one factor to multiply by in both
// cases: a dividing rate of 4 gives 0.25. A multiplying rate is passed on as it is, 0 included.
std::optional<double> OfferCurrencyFactor(const pricing::CurrencySettings& currency) {
    if (currency.DMultKurs)
        return currency.DKurs;
    // A rate of 0 that divides gives no factor at all.
    if (currency.DKurs == 0)
        return std::nullopt;
    return 1 / currency.DKurs;
}

std::optional<double> EvaluatedP1(const QString& p1) {
    try {
        return CalcExpression(p1);
    } catch (const std::exception&) {
        return std::nullopt; // a p1 that is no number adds nothing
    }
}

// Rewrites the four money texts in place through pointers to the dialog's own fields.
// OfferInputsOf parses the same four texts later.
void NormaliseMoneyEdits(PriceDialogState& d, QChar sep) {
    for (QString* t : {&d.SpinEdit9, &d.SpinEdit10, &d.Spinedit11, &d.Spinedit12})
        *t = pricing::FormatMoney(*t, sep);
}

DiscountSpins DiscountSpinsOf(const PriceDialogState& d) {
    DiscountSpins s{};
    // The result counts from 1: the dialog's first spin goes to index 1 and its sixth to index 6,
    // while index 0 stays 0.
    for (int i = 0; i < 6; ++i)
        s[std::size_t(i + 1)] = d.SpinEdit[std::size_t(i)];
    return s;
}

OfferInputs OfferInputsOf(const ConstructionPanel& panel, const PriceDialogState& dialog,
                          const calc::CalculationRun& run, const data::SettingsValues& settings,
                          const OfferReference& ref, const geometry::ConstructionSummary& summary,
                          const pricing::CostRates& costRates, QChar sep) {
    const geometry::ModelGeometry& m = panel.model;
    const calc::ProfileParams& p = panel.profiles.params;
    OfferInputs in;
    in.spins = DiscountSpinsOf(dialog);
    in.separateMontage = settings.CfgSeparateMontage != 0;
    in.mountDismount = dialog.CheckBox1;
    in.mount = dialog.CheckBox2;
    in.dismount = dialog.CheckBox3;
    in.quantity = panel.ConstructionQuantity;
    in.priceTotal = panel.totals.PriceTotal;
    in.costTotal = panel.totals.CostTotal;

    // The order is frame, sash, beads, and OfferTitleText receives the flags by position.
    const std::array<bool, 3> dummy{panel.choices.fictitiousFrame, panel.choices.fictitiousSash,
                                    panel.choices.fictitiousBeads};
    in.title = OfferTitleText(ref.profName, ref.sealText, ref.furnName, ref.overlayText, ref.kindText, dummy);

    // Cells with the size of their glazing unit.
    for (int c = 1; c <= m.ContourCount && c <= geometry::MaxContour; ++c) {
        OfferCell cell;
        cell.fixedAllowed = m.FixedAllowed[c] != 0;
        // PaneFillMat is indexed by the cell number itself, whereas in.cells starts at 0, so cell
        // 1 lies in in.cells[0]. A cell beyond the calculated fillings gets an empty text.
        cell.filling = c < int(run.PaneFillMat.size()) ? run.PaneFillMat[std::size_t(c)] : QString();
        // The first unit with this cell's number gives the size; a cell without a unit keeps the
        // default size but is still added, so that positions and cell numbers stay in step.
        for (const calc::PaneEntry& unit : run.glazing.GlazingUnits)
            if (unit.CellNo == c) {
                cell.width = unit.Width;
                cell.height = unit.Height;
                break;
            }
        in.cells.push_back(cell);
    }
    // Needs the complete cell list, so it comes after the loop above.
    const auto [units, panels] = GlazingUnitCounts(in.cells, m.ModelCellCount, in.quantity);
    in.glazingName = panel.profiles.GlassName + panel.profiles.GlassKindName;
    in.glazingCount = GlazingCountText(units, panels);
    in.colourText = ColourDescription(panel.lamination.colourText(), panel.lamination.colourIndex,
                                      panel.lamination.sideIndex, settings.CfgMassProfilePrefix);
    in.montageForLamination = settings.CfgMontageForLamination;
    // Every glazed cell, the panes that inner mullions split a sash into included: they lie beyond
    // the model's own cells and are glazed with the sash's bead (only the model's own cells can be
    // fixed).
    std::vector<BeadCell> beadCells;
    for (int c = 1; c <= int(in.cells.size()); ++c)
        if (m.FixedAllowed[c] != 0)
            beadCells.push_back({c <= m.ModelCellCount && m.OpeningCode[c] == 16,
                                 in.cells[std::size_t(c - 1)].filling.contains(u'p')});
    in.beads = OfferBeadArticles(p, beadCells);
    in.sizeText = ProductSizeText(summary.SizeText, summary.Width, summary.Height);
    in.profilePercents = ProfileMountPercentsOf(ref.profsysMont, settings.CfgMontageOnPricing != 0,
                                                dialog.SpinEdit7, dialog.SpinEdit8);
    // Only a pointer is kept: the panel's list must stay alive and unchanged until the offer has
    // been run.
    in.materials = &panel.TotalMatList;
    in.positions = ReportPositionsOf(settings.ReportPositions);
    in.hideExtraProfilePrice = settings.CfgHideExtraProfilePrice != 0;
    in.montageForSpecialProfiles = settings.CfgMontageForSpecialProfiles;

    in.terms = OfferTermsText(panel.choices.offerConditions, settings.CfgPriceViaCurrencies != 0, costRates, sep);
    in.weight = panel.totals.WeightTotal;
    in.curveLow = m.CurveLow;
    in.area = summary.Area;
    in.openingSashArea = run.opening.area;
    in.openingSashCount = run.opening.count;

    OfferParameters params;
    params.area = summary.Area;
    params.width = summary.Width;
    params.height = summary.Height;
    params.curveLow = m.CurveLow;
    params.quantity = in.quantity;
    // True only for model type 0 with both sizes exactly 1. The mount inputs at the end take over
    // the same flag, so both calculations treat the construction alike.
    params.unitRectangle = m.ModelType == 0 && summary.Width == 1 && summary.Height == 1;
    params.position = panel.choices.position;
    params.oeTotal = run.lists.OETotal;
    // The sandwich beads: the sash's before the fixed one.
    params.articles = {p.FrameArticle,        p.ThresholdArticle,     p.ImpostArticle,  p.InnerImpostArticle,
                       p.SashArticle,         p.ShtulpArticle,        p.FrameBeadArticle, p.SashBeadArticle,
                       p.PanelSashBeadArticle, p.PanelFixedBeadArticle};
    in.trailing = OfferTrailingParameters(params, sep);

    // Glazing bars of the glazed cells: their lengths and prices; the name is the last cell's.
    OfferInputs::GlazingBars bars;
    for (const calc::PaneEntry& unit : run.glazing.GlazingUnits) {
        const int c = unit.CellNo;
        // The range checks must stand before FixedAllowed[c], because a unit's cell number is used
        // here as an array index.
        if (c < 1 || c > m.ContourCount || c > geometry::MaxContour || m.FixedAllowed[c] == 0 || unit.BarLength <= 0)
            continue;
        bars.lengthMm += unit.BarLength;
        bars.value += unit.BarSum1;
        bars.cost += unit.BarSum2;
        bars.typeName = unit.BarType;
    }
    // in.bars stays unset when all three sums are 0, so a construction without glazing bars
    // carries no bar entry.
    if (bars.lengthMm != 0 || bars.value != 0 || bars.cost != 0) {
        // Without a lookup function the discount is chosen with no code. One discount covers the
        // bars of all cells, looked up by the type name kept last.
        bars.discount = GlazingBarDiscount(ref.barDiscountCode ? ref.barDiscountCode(bars.typeName) : std::nullopt,
                                           in.spins);
        in.bars = bars;
    }
    in.barsInProduct = settings.CfgCountShprossInProduct != 0;

    // Films: the material rows the film components marked with their MAT.
    for (const AccessoryRow& a : panel.choices.accessories) {
        if (a.TIP != 6)
            continue;
        bool shown = false;
        // Each MAT is taken once, because the loop below already sums every material row with that
        // mark; a second film with the same MAT would count those rows again. The discount
        // therefore comes from the first component with it.
        for (const OfferInputs::Film& f : in.films)
            shown = shown || f.mat == a.MAT;
        if (shown)
            continue;
        OfferInputs::Film film;
        film.mat = a.MAT;
        for (const matlist& row : panel.TotalMatList.items()) {
            // A row with divisor 0 is left out, as the amount is divided by it below.
            if (row.mark != a.MAT || row.divisor == 0)
                continue;
            // Waste raises the value and the cost but not the length: amount 6, divisor 2 and
            // waste 100 give (1 + 1) * 6 / 2 = 6 units to price, but a length of 3.
            const double units = (1 + row.wastePercentage / 100) * row.amount / row.divisor;
            film.value += units * row.salePrice;
            film.cost += units * row.costPrice;
            film.length += row.amount / row.divisor;
        }
        film.discount = FilmDiscount(a.DEMONT, in.spins);
        in.films.push_back(film);
    }

    // Expansion and special profiles, each slot priced for one construction.
    const auto profiles = [&](const AddProfileEntries& array, int count) {
        std::vector<OfferProfile> out;
        for (int e = 1; e <= count && e < int(array.size()); ++e) {
            const AddProfileRecord& r = array[std::size_t(e)];
            for (int k = 0; k < 3; ++k) {
                // An empty name marks an unused slot; each used one becomes an offer profile of
                // its own, so one entry can give up to three.
                if (r.Name[std::size_t(k)].isEmpty())
                    continue;
                OfferProfile op;
                op.name = r.Name[std::size_t(k)];
                op.comment = r.Comment[std::size_t(k)];
                op.description = r.Description[std::size_t(k)];
                op.width = int(std::lround(r.Width[std::size_t(k)]));
                op.sideLength = r.SideLength[std::size_t(k)];
                if (ref.prizeOf) {
                    // Both prices are asked with the same parameters; only the last argument
                    // differs, false for the value and true for the cost. Without prizeOf both
                    // keep their defaults.
                    const QStringList ps = AdditionalProfileParams(r, k, panel.colours, ref.profsysId);
                    op.value = ref.prizeOf(op.name, ps, false);
                    op.cost = ref.prizeOf(op.name, ps, true);
                }
                out.push_back(op);
            }
        }
        return out;
    };
    in.expansionProfiles = profiles(panel.ExpansionProfileArray, panel.ExpansionProfileCount);
    in.specialProfiles = profiles(panel.SpecialProfileArray, panel.SpecialProfileCount);

    // The construction's components with what the bill of materials computed for each.
    const std::vector<AccessoryRow>& rows = panel.choices.accessories;
    // Components and calculated results are matched by position alone, so the accessories must be
    // in the same order as when the calculation ran. A row beyond the results keeps default prices
    // and is still listed.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const AccessoryRow& a = rows[i];
        OfferComponent c;
        c.zdesc = a.ZDESC;
        c.name = a.NAME;
        c.mat = a.MAT;
        c.tip = a.TIP;
        c.col = a.COL;
        c.mont = a.MONT;
        c.demont = a.DEMONT;
        c.par1 = a.PAR1;
        c.par2 = a.PAR2;
        c.par3 = a.PAR3;
        c.skp = a.SKP;
        c.tn = a.TN;
        if (i < run.lists.components.size()) {
            const calc::ComponentResult& r = run.lists.components[i];
            c.p1 = r.p1;
            c.p2 = r.p2;
            c.pprice = r.PPrice;
            c.pinprice = r.PInPrice;
            c.p1Value = EvaluatedP1(r.p1);
        }
        in.components.push_back(c);
    }

    MountInputs& mi = in.mountInputs;
    mi.area = summary.Area;
    mi.outlineLength = summary.Perimeter;
    const pricing::PriceRules& r = panel.priceRules;
    // No selection, index -1, is treated as the first kind. An index beyond the table gives the
    // neutral factor 1.0.
    const int k = std::max(0, panel.choices.constructionKindIndex);
    const double kindK = k < int(r.ConstrTypeK.size()) ? r.ConstrTypeK[std::size_t(k)] : 1.0;
    // The markup is a plain product, so a single factor of 0 makes it 0: kind factor 1.5, model
    // markup 2 and the other two at 1 give 3.
    mi.G = kindK * (r.modelMarkup * r.SlantedImpostFactor * r.RuleCoefK);
    // Separate check, since this table may have another length than ConstrTypeK; without an entry
    // kindAddition keeps its default.
    if (k < int(settings.CfgMontageByModelType.size()))
        mi.kindAddition = {settings.CfgMontageByModelType[std::size_t(k)].first,
                           settings.CfgMontageByModelType[std::size_t(k)].second};
    mi.m2On = settings.CfgMontageM2.flag != 0;
    mi.m2Rates = {settings.CfgMontageM2.mount, settings.CfgMontageM2.dismount};
    mi.m2TimesMarkup = settings.CfgMontageM2TimesModelMarkup != 0;
    mi.rmOn = settings.CfgMontageRm.flag != 0;
    mi.rmRates = {settings.CfgMontageRm.mount, settings.CfgMontageRm.dismount};
    mi.rmTimesMarkup = settings.CfgMontageRmTimesModelMarkup != 0;
    mi.profsysMS = ref.profsysMS;
    mi.profsysDS = ref.profsysDS;
    mi.profsysMP = ref.profsysMP;
    mi.profsysDP = ref.profsysDP;
    mi.typeMS = ref.typeMS;
    mi.typeDS = ref.typeDS;
    mi.typeMP = ref.typeMP;
    mi.typeDP = ref.typeDP;
    mi.montageOnPricing = settings.CfgMontageOnPricing != 0;
    mi.spin7 = dialog.SpinEdit7;
    mi.spin8 = dialog.SpinEdit8;
    // These four come from text fields, unlike spin7 and spin8, and go through moneyOf, so
    // unreadable text counts as 0.
    mi.spin9 = moneyOf(dialog.SpinEdit9);
    mi.spin10 = moneyOf(dialog.SpinEdit10);
    mi.spin11 = moneyOf(dialog.Spinedit11);
    mi.spin12 = moneyOf(dialog.Spinedit12);
    mi.minMontageSum = settings.CfgMinMontageSum;
    mi.unitRectangle = params.unitRectangle;
    return in;
}

QString OfferSealText(int sealItemCount, const QString& zdsc) {
    // The seal is named only when there is more than one to choose from. The leading space lets
    // the text be appended to the title directly.
    return sealItemCount > 1 && !zdsc.isEmpty() ? u' ' + zdsc : QString();
}

QString OfferOverlayText(int overlayIndex, const QString& dsc) {
    // Index 0 or below means no overlay and gives an empty text, without empty brackets.
    return overlayIndex > 0 && !dsc.isEmpty() ? QStringLiteral(" (") + dsc + u')' : QString();
}

// Notes which of the four combinations of fixed or sash and glass or panel occur, then names the
// bead article of each. The result keeps the order fixed glass, sash glass, fixed panel, sash
// panel: one fixed glass cell gives the frame bead article and three dashes.
BeadArticles OfferBeadArticles(const calc::ProfileParams& p, const std::vector<BeadCell>& cells) {
    bool fixedGlass = false, sashGlass = false, fixedPanel = false, sashPanel = false;
    for (const BeadCell& c : cells) {
        fixedGlass = fixedGlass || (c.fixed && !c.panel);
        sashGlass = sashGlass || (!c.fixed && !c.panel);
        fixedPanel = fixedPanel || (c.fixed && c.panel);
        sashPanel = sashPanel || (!c.fixed && c.panel);
    }
    const QString dash = QStringLiteral("-");
    const auto pick = [&dash](bool present, const QString& article) {
        // A dash stands both for a combination that does not occur and for one whose article is
        // empty, so no position is left blank.
        return present && !article.isEmpty() ? article : dash;
    };
    return {pick(fixedGlass, p.FrameBeadArticle), pick(sashGlass, p.SashBeadArticle),
            pick(fixedPanel, p.PanelFixedBeadArticle), pick(sashPanel, p.PanelSashBeadArticle)};
}

// Builds the eleven price parameters, which are told apart by position alone, so their order must
// not change. The flags come from the end points: a profile from (0, 0) to (0, 1400) has equal X
// and gives "1", "0" and, for the slanted flag near the end, "0". Only when both coordinates
// differ is that last flag "1".
QStringList AdditionalProfileParams(const AddProfileRecord& r, int slot, const ColourInfo& colours, int profsysId) {
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return {text::formatNumber(r.SideLength[std::size_t(slot)]),
            QStringLiteral("90"),
            QStringLiteral("90"),
            flag(r.X1 == r.X2),
            flag(r.Y1 == r.Y2),
            QString::number(colours.LamColour),
            QString::number(colours.LamSide),
            QString::number(colours.InnerOverlayLaminated),
            QString::number(colours.OuterOverlayLaminated),
            flag(r.X1 != r.X2 && r.Y1 != r.Y2),
            QString::number(profsysId)};
}

namespace {

QStringList namesOf(const dataset::DataSet* ds) {
    QStringList out;
    // A null dataset, a closed one and one without a NAME field all end here as null and give an
    // empty list.
    const dataset::Field* f = ds && ds->active() ? ds->findField(QStringLiteral("NAME")) : nullptr;
    if (!f)
        return out;
    // Reads rows by number instead of stepping through the dataset, and drops empty names.
    for (int i = 0; i < ds->recordCount(); ++i)
        if (const QString n = ds->valueAt(i, *f).toString(); !n.isEmpty())
            out << n;
    return out;
}

} // namespace

WaybillReference WaybillReferenceOf(const data::TDM& dm) {
    WaybillReference r;
    r.storeGoods = namesOf(dm.othergoods);
    r.storeGoodsExtra = namesOf(dm.othergoods1);
    r.profileGoods = namesOf(dm.othergoods2);
    r.groupFourNames = namesOf(dm.totnakld1);
    if (const dataset::DataSet* rules = dm.totnakld2; rules && rules->active())
        if (const dataset::Field* name = rules->findField(QStringLiteral("NAME"))) {
            // ZVALUE may be missing: the rules are then still taken, each with the value 0. Unlike
            // namesOf, rows with an empty name are kept.
            const dataset::Field* value = rules->findField(QStringLiteral("ZVALUE"));
            for (int i = 0; i < rules->recordCount(); ++i)
                r.suffixRules.emplace_back(rules->valueAt(i, *name).toString(),
                                           value ? rules->valueAt(i, *value).toInt() : 0);
        }
    if (const dataset::DataSet* ps = dm.profsys; ps && ps->active() && !ps->isEmpty())
        if (const dataset::Field* dsc = ps->findField(QStringLiteral("DSC")))
            r.profsysDsc = dsc->value().toString();
    return r;
}

WaybillInputs WaybillInputsOf(const ConstructionPanel& panel, const calc::CalculationRun& run,
                              const calc::ConstructionSizes& sizes, const WaybillReference& ref) {
    WaybillInputs w;
    const int type = panel.model.ModelType;
    w.modelTypeName = ModelTypeWaybillName(type);
    // Type 3 gets a key built from the rounded heights and widths of its left part, right part and
    // door. Other types use the same size text as the offer.
    if (type == 3) {
        const geometry::BalconySizes& b = sizes.form.Balcony;
        auto mm = [](double v) { return int(std::lround(v)); };
        w.productKey = BalconyWaybillKey({mm(b.LeftHeight), mm(b.LeftWidth), mm(b.RightHeight), mm(b.RightWidth),
                                          mm(b.DoorHeight), mm(b.DoorWidth)},
                                         b.hasLeft(), b.hasRight());
    } else {
        w.productKey = ProductSizeText(sizes.summary.SizeText, sizes.summary.Width, sizes.summary.Height);
    }
    // Collects the used slots as OfferInputsOf does, but asks for no prices, so value and cost
    // keep their defaults.
    const auto profiles = [](const AddProfileEntries& array, int count) {
        std::vector<OfferProfile> out;
        for (int e = 1; e <= count && e < int(array.size()); ++e) {
            const AddProfileRecord& r = array[std::size_t(e)];
            for (std::size_t k = 0; k < r.Name.size(); ++k)
                if (!r.Name[k].isEmpty()) {
                    OfferProfile p;
                    p.name = r.Name[k];
                    p.comment = r.Comment[k];
                    p.description = r.Description[k];
                    p.width = int(std::lround(r.Width[k]));
                    p.sideLength = r.SideLength[k];
                    out.push_back(p);
                }
        }
        return out;
    };
    w.expansionProfiles = profiles(panel.ExpansionProfileArray, panel.ExpansionProfileCount);
    w.specialProfiles = profiles(panel.SpecialProfileArray, panel.SpecialProfileCount);
    // A pointer into the calculation run, which must outlive the waybill inputs.
    w.constructionMaterials = &run.lists.ConstrMatList;
    w.profileGoods = ref.profileGoods;
    w.storeGoods = ref.storeGoods;
    w.storeGoodsExtra = ref.storeGoodsExtra;
    w.groupFourNames = ref.groupFourNames;
    w.suffixRules = ref.suffixRules;
    w.suffix.profsysDsc = ref.profsysDsc;
    // Colour index 0 counts as not laminated.
    w.suffix.laminated = panel.lamination.colourIndex != 0;
    w.suffix.colourText = panel.lamination.colourText();
    // An index outside the list gives an empty text instead of failing.
    w.suffix.sideText = panel.lamination.sideItems.value(panel.lamination.sideIndex);
    w.suffix.outerOverlay = panel.colours.OuterOverlayLaminated == 1;
    w.suffix.innerOverlay = panel.colours.InnerOverlayLaminated == 1;
    return w;
}

void AddOfferReportVariables(reports::ReportVariables& vars, const OfferRun& run, QChar sep) {
    for (const auto& [name, value] : OfferReportVariables(run.lists, run.ConstructionPrice, sep))
        vars.add(name, value);
    // For the reader who checks the arithmetic: one piece, and the total in words.
    vars.add(
        QStringLiteral("PiecePrice"),
        reports::piecePriceText(pricing::formatMoneyValue(run.ConstructionPrice, sep), run.lists.cell(5, 3)));
    // The total is rounded after the factor is applied, so the words match an amount with two
    // decimals. The factor and DSVALStr are read from vars at this moment and must be in place
    // before the call; a missing DSVALStr becomes an empty text.
    vars.add(QStringLiteral("TotalWords"),
             reports::amountInWordsText(pricing::RoundTo2(run.ConstructionPrice * vars.offerFactor()),
                                        vars.value(QStringLiteral("DSVALStr")).value_or(QString())));
}

int OfferItemRows(const OfferValueLists& lists) {
    // Eight of the rows do not count as items: 11 rows give 3, and 8 or fewer give 0, not a
    // negative count.
    return std::max(0, lists.rowCount() - 8);
}

} // namespace panel
