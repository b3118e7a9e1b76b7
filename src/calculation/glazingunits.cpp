// The glazing-unit pass: one unit per pane cell with its size, grid row, glass, film and
// glazing-bar materials; then the sash rebate rows, the additional profiles and the shtulp marks.
#include "calculation/glazing.h"
#include "calculation/matlistdata.h"
#include "calculation/calculationrun.h"
#include "geometry/polygonregion.h"
#include "platform/text/floatformat.h"

#include <cmath>

namespace calc {

using namespace geometry;

namespace {

// Both texts are char16_t literals, so the throw sites convert them with QString::fromUtf16.
constexpr auto kNoPanesMessage = u"Ошибка расчета стеклопакетов!";
constexpr auto kMixedBarsMessage = u"Стеклопакет разбит различными шпроссами! Расчет не возможен!";
// A cell with at least one of these four bits in its OpeningCode passes "1" as its opening
// parameter, otherwise "0".
constexpr byte kOpeningBits = OpeningTurnLeft | OpeningTurnRight | OpeningBottom | OpeningTilt;

// nearbyint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5 gives
// 4. Sizes in texts and in parameters go through here, so both show the same number.
long long whole(double v) {
    return static_cast<long long>(std::nearbyint(v));
}

QString wholeText(double v) {
    return IntegerText(whole(v));
}

// Appends the items of one rule group to the unit materials. A run without the material-list service
// computes the units only, and then has nothing to warn about.
struct UnitMaterials {
    CalculationRun& f;
    MaterialList& list;

    // Callers learn whether a group produced anything by comparing list.count() before and after
    // the call, because nothing is returned. Without the service the count never moves, which is
    // why the warnings also test f.dmr.
    void group(const QString& name, const QStringList& params, double qty, const QString& typeText,
               const QString& mark = QStringLiteral(" ")) {
        if (!f.dmr)
            return;
        f.dmr->GetMatList(list, MaterialList::kDefaultMaxIndex, name, params, qty, 0, 0, typeText, mark, true,
                          {}, {});
    }
};

// Tail of a bar type name from its first blank on; the whole name when it has none.
QString barTail(const QString& barType) {
    // The blank stays in the tail, so a prefix can be joined directly: "abc 18" gives " 18" and
    // then "крест 18". A name without a blank is glued on whole.
    const qsizetype blank = barType.indexOf(u' ');
    return blank < 0 ? barType : barType.mid(blank);
}

// Needs the bar fields that CalcShprossSizes has filled in. The suffix "p" or "pn" keeps the rules
// for rectangular and other panes apart, while the groups after it are shared by both.
void barGroups(CalculationRun& f, UnitMaterials& mats, const PaneEntry& e, long long w, long long h, bool nonRect) {
    const double Q = f.choices.quantity;
    const QString cellText = IntegerText(e.CellNo);
    mats.group(e.BarType + (nonRect ? QStringLiteral("pn") : QStringLiteral("p")),
               {IntegerText(w), IntegerText(h), IntegerText(e.BarLength), IntegerText(e.BarEnds),
                IntegerText(e.BarJoints), IntegerText(e.BarFields), IntegerText(e.BarTypeRecNo)},
               Q, cellText);
    mats.group(e.BarType, {IntegerText(e.BarLength)}, Q, cellText);
    const QString tail = barTail(e.BarType);
    const QStringList one{QStringLiteral("1")};
    // End pieces follow BarEnds and the cross parts follow BarJoints. With Q = 2 and 3 joints,
    // "крест" gets 6, "накладка" 12, and the outer and inner variants 6 each.
    mats.group(QStringLiteral("торцевик") + tail, one, Q * e.BarEnds, cellText);
    mats.group(QStringLiteral("крест") + tail, one, Q * e.BarJoints, cellText);
    mats.group(QStringLiteral("накладка") + tail, one, Q * e.BarJoints * 2, cellText);
    mats.group(QStringLiteral("накладка внешняя") + tail, one, Q * e.BarJoints, cellText);
    mats.group(QStringLiteral("накладка внутренняя") + tail, one, Q * e.BarJoints, cellText);
}

void films(CalculationRun& f, UnitMaterials& mats, int cell, const QStringList& params) {
    const double Q = f.choices.quantity;
    for (const panel::AccessoryRow& row : f.choices.accessories) {
        if (row.TIP != 6 || row.PAR1 != cell)
            continue;
        // Only the group named after the film counts for the warning. The general "пленкаp" group
        // is requested afterwards in either case, so its items cannot hide a film that has no
        // rule.
        const int before = mats.list.count();
        mats.group(row.NAME, params, row.COL * Q, IntegerText(cell), row.MAT);
        if (mats.list.count() == before && f.flags.showCalcWarnings && f.prompt && f.dmr)
            f.prompt->warning(QStringLiteral("Внимание! Не возможно расчитать пленку: ") + row.NAME +
                              QStringLiteral(" !"));
        mats.group(QStringLiteral("пленкаp"), params, row.COL * Q, IntegerText(cell), row.MAT);
    }
}

QStringList colourParams(const CalculationRun& f) {
    return {IntegerText(f.colors.C), IntegerText(f.colors.CT), IntegerText(f.colors.CV),
            IntegerText(f.colors.CN)};
}

// Call it after CalcShprossSizes, since it reads the bar fields of the entry. The closing "1" is a
// slot that nonRectangularUnit overwrites for some of its groups, so it has to stay last.
QStringList barParams(const CalculationRun& f, int cell, const PaneEntry& e) {
    const bool bars = f.model.CellHasBars[cell] != 0 || e.BarLength > 0;
    return {bars ? QStringLiteral("1") : QStringLiteral("0"),
            IntegerText(e.BarEnds),
            IntegerText(e.BarJoints),
            IntegerText(e.BarFields),
            IntegerText(e.BarTypeRecNo),
            QStringLiteral("1")};
}

// Sizes come first, then the entry with its box, then the bars, and only then the material groups,
// because their parameters contain the bar counts. The films and bars are requested after the
// glass so that each block can be told apart by its index range.
void rectangularUnit(CalculationRun& f, int m) {
    GlazingState& g = f.glazing;
    const GlazingSettings& s = g.settings;
    const PanePlacement place = PlacePane(f, m);
    const auto& o = place.offsets; // left, right, top, bottom
    // A raw width of 1000 with offsets of 12 left and 12 right leaves 976. The entry keeps the
    // unrounded value; only texts and parameters use W and H.
    const double width = place.rawWidth - o[0] - o[1];
    const double height = place.rawHeight - o[2] - o[3];
    const QString fill = f.PaneFillMat[std::size_t(m)];
    // A cell smaller than its offsets has no pane; an absolute value would order glass for it.
    f.CheckPieceLength(width, QStringLiteral("стеклопакет ячейки %1, ширина").arg(m));
    f.CheckPieceLength(height, QStringLiteral("стеклопакет ячейки %1, высота").arg(m));
    const long long W = whole(width), H = whole(height);

    GridRow row{IntegerText(m), {}, QStringLiteral(" "), IntegerText(f.choices.quantity)};
    // Without a fill the row reads "976x1376", with a fill "--976x1376". A fill containing 'н'
    // leaves the size empty, so the sandwich prefix added below may then stand alone.
    if (fill.isEmpty())
        row[1] = IntegerText(W) + u'x' + IntegerText(H);
    else if (!fill.contains(u'н'))
        row[1] = QStringLiteral("--") + IntegerText(W) + u'x' + IntegerText(H);
    if (fill.contains(u'p'))
        row[1] = s.CfgSandwichPrefix + row[1];

    QStringList params{IntegerText(W), IntegerText(H),
                       (f.model.OpeningCode[m] & kOpeningBits) != 0 ? QStringLiteral("1")
                                                                    : QStringLiteral("0")};
    params += colourParams(f);

    PaneEntry& e = g.GlazingUnits[std::size_t(m)];
    e.Name = f.choices.glazingText + fill + f.choices.glazingVariantText;
    e.IsRectangular = 1;
    e.Width = width;
    e.Height = height;
    e.CellNo = m;
    // The placement edges are in drawing units and the offsets in real size, so offsets are
    // divided by the scale: left 10, offset 20 and scale 4 give X1 = 15. A scale of zero or less
    // counts as 1 to avoid dividing by it.
    const double scale = f.model.ModelScale > 0 ? f.model.ModelScale : 1;
    e.X1 = place.left + o[0] / scale;
    e.Y1 = place.top + o[2] / scale;
    e.X2 = place.right - o[1] / scale;
    e.Y2 = place.bottom - o[3] / scale;

    // Reads X1 to Y2 of the entry, so the box must be set by now; it fills the bar fields used
    // from here on.
    CalcShprossSizes(f, m);
    params += barParams(f, m, e);
    if (e.BarLength > 0)
        row[1] += u'\r' + e.BarType;
    // The row is copied into the grid, so the bar type has to be appended before this.
    g.SG2.push_back(row);

    UnitMaterials mats{f, g.PaneMatList};
    const double Q = f.choices.quantity;
    const QString cellText = IntegerText(m);
    // Index the next item will get, as count() is the last index and -1 for an empty list. As long
    // as count() + 1 equals it, no glass group has added anything.
    const int first = g.PaneMatList.count() + 1;
    mats.group(e.Name, params, Q, cellText);
    if (!fill.isEmpty())
        mats.group(QStringLiteral("F") + fill + f.choices.glazingVariantText, params, Q, cellText);
    // Fallback when neither the unit name nor the fill has a rule: the generic group is chosen by
    // size. Dividing twice by 1000 turns 1000 by 1500 into an area of 1.5.
    if (g.PaneMatList.count() + 1 == first) {
        const double area = e.Width * e.Height / 1000 / 1000;
        const double lo = std::min(e.Width, e.Height), hi = std::max(e.Width, e.Height);
        // Sides and limits are both sorted, so neither the pane's orientation nor the order of the
        // settings matters: 700 by 300 against limits 800 and 400 is small, as 300 < 400 and 700 <
        // 800. The small test runs first and wins if both would apply.
        const auto [s1, s2] = std::minmax(s.CfgSmallGlassSides[0], s.CfgSmallGlassSides[1]);
        const auto [l1, l2] = std::minmax(s.CfgLargeGlassSides[0], s.CfgLargeGlassSides[1]);
        const QString base = QStringLiteral("стеклопакет ") + e.Name;
        QString name = base;
        if (area < s.CfgSmallGlassArea || (lo < s1 && hi < s2))
            name = s.CfgSmallGlassPrefix + base;
        else if (area > s.CfgLargeGlassArea || (lo > l1 && hi > l2))
            name = s.CfgLargeGlassPrefix + base;
        mats.group(name, params, Q, cellText);
    }
    // Tested before the films are added, otherwise a film item would pass for the missing glass. A
    // name containing 'н' gives no warning.
    if (!e.Name.contains(u'н') && f.flags.showCalcWarnings && g.PaneMatList.count() + 1 == first &&
        f.prompt && f.dmr)
        f.prompt->warning(QStringLiteral("Внимание! Не возможно расчитать стеклопакет: ") + e.Name +
                          QStringLiteral(" !"));
    films(f, mats, m, params);
    // The first item added for this cell carries the cell number as its mark; when the glass
    // groups gave nothing, that is a film item.
    if (g.PaneMatList.count() >= first)
        g.PaneMatList[first].mark = cellText;

    e.BarSum1 = 0;
    e.BarSum2 = 0;
    // Bar items occupy start + 1 up to count(), which keeps glass and films out of the two sums.
    const int start = g.PaneMatList.count();
    barGroups(f, mats, e, W, H, false);
    for (int i = start + 1; i <= g.PaneMatList.count(); ++i) {
        const matlist& item = g.PaneMatList[i];
        const double markup =
            g.ApplyMarkup ? g.ApplyMarkup(item.ZGroup, item.salePrice, item.costPrice) : item.salePrice;
        const double discount =
            g.ApplyDiscount ? g.ApplyDiscount(item.ZGroup, item.salePrice, item.costPrice) : item.salePrice;
        // Waste, amount, quantity and divisor are applied by value(): waste 10, amount 2, quantity
        // 3, divisor 1 and price 5 add 33. An item with divisor 0 adds nothing.
        e.BarSum1 += item.value(markup);
        e.BarSum2 += item.value(discount);
    }
}

// Follows the stages of rectangularUnit, but takes the pane from a polygon: width and height are
// those of its bounding box. Folded sides are dropped before the check and before the box is read.
void nonRectangularUnit(CalculationRun& f, int m) {
    GlazingState& g = f.glazing;
    const GlazingSettings& s = g.settings;
    const bool sash = IsSashPane(f, m);
    PanePolygon poly = BuildPolygon(f, m, PaneOffsets(f, sash), sash);
    DropFoldedSides(f, m, poly);
    CheckPolygon(f, m, poly, QStringLiteral("стеклопакет ячейки %1").arg(m));
    const double scale = f.model.ModelScale > 0 ? f.model.ModelScale : 1;
    const double width = (poly.bounds.MaxX - poly.bounds.MinX) * scale;
    const double height = (poly.bounds.MaxY - poly.bounds.MinY) * scale;
    const QString fill = f.PaneFillMat[std::size_t(m)];

    // The line runs from vertex 0 to the average of all contour vertices. Contours with an arc
    // side get none.
    if (g.markerLine && !poly.hasArcSide) {
        const int n = ContourVertexCount(f.model, m);
        double sx = 0, sy = 0;
        for (int k = 0; k < n; ++k) {
            const Point p = ContourVertex(f.model, m, k).value_or(Point{});
            sx += p.X;
            sy += p.Y;
        }
        if (n > 0)
            g.markerLine(ContourVertex(f.model, m, 0).value_or(Point{}), {sx / n, sy / n});
    }

    GridRow row{IntegerText(m), wholeText(width) + u'x' + wholeText(height) + QStringLiteral(" нестандарт"),
                QStringLiteral(" "), IntegerText(f.choices.quantity)};
    if (!fill.isEmpty())
        row[1] = QStringLiteral("--") + row[1];
    if (fill.contains(u'p'))
        row[1] = s.CfgSandwichPrefix + row[1];

    // The product of width and height comes first, so every later parameter sits one place further
    // back than in rectangularUnit until removeFirst below.
    QStringList params{
        text::formatFloatGeneral(width * height, f.decimalSeparator), wholeText(width), wholeText(height),
        (f.model.OpeningCode[m] & kOpeningBits) != 0 ? QStringLiteral("1") : QStringLiteral("0")};
    params += colourParams(f);

    PaneEntry& e = g.GlazingUnits[std::size_t(m)];
    e.IsRectangular = 0;
    e.Width = width;
    e.Height = height;
    // Cleared first, so a pane with fewer sides keeps no lengths from an earlier calculation.
    // Sides beyond the array's size are not stored.
    e.SideLengths.fill(0);
    for (std::size_t k = 0; k < poly.sides.size() && k < e.SideLengths.size(); ++k)
        e.SideLengths[k] = poly.sides[k];
    // The offsets already went into BuildPolygon, so the bounds are taken over as they are, in
    // drawing units.
    e.X1 = poly.bounds.MinX;
    e.Y1 = poly.bounds.MinY;
    e.X2 = poly.bounds.MaxX;
    e.Y2 = poly.bounds.MaxY;
    e.Name = f.choices.glazingText + fill + f.choices.glazingVariantText;
    e.CellNo = m;

    CalcShprossSizes(f, m);
    params += barParams(f, m, e);
    if (e.BarLength > 0)
        row[1] += u'\r' + e.BarType;
    g.SG2.push_back(row);
    // poly is empty-handed after the move; width, height and the side lengths were copied out
    // above.
    g.PanePolygons[m] = std::move(poly);

    UnitMaterials mats{f, g.PaneMatList};
    const double Q = f.choices.quantity;
    const QString cellText = IntegerText(m);
    const int first = g.PaneMatList.count() + 1;
    // Evaluated anew at each use, so every fallback below runs only while all glass groups before
    // it have added nothing.
    auto none = [&] { return g.PaneMatList.count() + 1 == first; };
    mats.group(e.Name + u'n', params, Q, QStringLiteral(" "));
    if (!fill.isEmpty())
        mats.group(QStringLiteral("F") + fill + f.choices.glazingVariantText + u'n', params, Q, cellText);
    if (none())
        mats.group(QStringLiteral("непр. стеклопакет ") + e.Name, params, Q, cellText);
    // Dropping the product restores the parameter order of a rectangular unit, which the ordinary
    // glass groups expect. The last slot carries the non-standard markup for these two fallbacks
    // only and returns to "1" before the films use the list.
    params.removeFirst();
    params.last() = text::formatFloatGeneral(s.CfgNonStdGlassMarkup, f.decimalSeparator);
    if (none())
        mats.group(e.Name, params, Q, QStringLiteral(" "));
    if (none())
        mats.group(QStringLiteral("стеклопакет ") + e.Name, params, Q, cellText);
    params.last() = QStringLiteral("1");
    // Only glazing text and fill are searched for 'н' here; the variant text is left out, unlike
    // in rectangularUnit.
    if (!(f.choices.glazingText + fill).contains(u'н') && f.flags.showCalcWarnings && none() && f.prompt &&
        f.dmr)
        f.prompt->warning(QStringLiteral("Внимание! Не возможно расчитать стеклопакет: непр. ") +
                          f.choices.glazingText + fill + f.choices.glazingVariantText + QStringLiteral(" !"));
    films(f, mats, m, params);
    if (g.PaneMatList.count() >= first)
        g.PaneMatList[first].mark = cellText;

    e.BarSum1 = 0;
    e.BarSum2 = 0;
    const int start = g.PaneMatList.count();
    barGroups(f, mats, e, whole(width), whole(height), true);
    for (int i = start + 1; i <= g.PaneMatList.count(); ++i) {
        const matlist& item = g.PaneMatList[i];
        // The sums use the item's stored sale and cost prices directly; the markup and discount
        // callbacks are not applied to these panes.
        e.BarSum1 += item.value(item.salePrice);
        e.BarSum2 += item.value(item.costPrice);
    }
}

} // namespace

// Rebuilds the grid, the pane polygons and the pane materials from scratch, so it can be run
// repeatedly on one CalculationRun. SashRecords must already be filled: the rebate rows read them
// and the shtulp loop marks them.
void GlazingUnitPass(CalculationRun& f) {
    ModelGeometry& m = f.model;
    GlazingState& g = f.glazing;
    if (f.progress)
        f.progress(2);
    g.SG2.clear();
    g.SG2.push_back(
        {QStringLiteral("№"), QStringLiteral("Размер"), QStringLiteral("Тип"), QStringLiteral("К-во")});
    g.PanePolygons.clear();
    bool anyPane = false;
    // Cells are numbered from 1, and contours beyond kGlazingUnitCount are ignored because there
    // is no entry for them.
    for (int c = 1; c <= m.ContourCount && c <= kGlazingUnitCount; ++c)
        anyPane = anyPane || m.FixedAllowed[c] != 0;
    // Thrown before the material list is cleared, so after this error PaneMatList still holds its
    // former items while grid and polygons are already reset.
    if (!anyPane)
        throw EMathError(QString::fromUtf16(kNoPanesMessage));
    g.PaneMatList.clear();

    for (int c = 1; c <= m.ContourCount && c <= kGlazingUnitCount; ++c) {
        if (m.FixedAllowed[c] == 0)
            continue;
        if (m.CellIsOrthogonal[c] != 0)
            rectangularUnit(f, c);
        else
            nonRectangularUnit(f, c);
    }

    // Rebate sizes of the sashes of rectangular cells.
    if (g.settings.CfgShowSashRebateSizes && !f.SashRecords.empty()) {
        g.SG2.push_back({QStringLiteral("_"), QStringLiteral("_"), QStringLiteral("_"), QStringLiteral("_")});
        g.SG2.push_back({QStringLiteral("№"), QStringLiteral("размер фальца"), QStringLiteral("_"),
                         QStringLiteral("Кол-во")});
        int n = 0;
        // Rows are numbered consecutively, not by cell. The 40 is taken off after rounding: a sash
        // of 640.3 by 1240 shows as 600x1200.
        for (const SashRecord& r : f.SashRecords)
            g.SG2.push_back({IntegerText(++n),
                             IntegerText(whole(r.Width) - 40) + u'x' + IntegerText(whole(r.Height) - 40),
                             {},
                             IntegerText(f.choices.quantity)});
    }

    CalcPriclProfiles(f);

    // The sash that closes against a shtulp.
    for (int i = 1; i <= m.LineCount; ++i) {
        const LineRecord& l = m.LineRecords[i];
        if (l.Shtulp == 0)
            continue;
        // Every sash record in the line's second cell is marked, so the loop does not stop at the
        // first match.
        for (SashRecord& r : f.SashRecords)
            if (r.Cell == l.Cell2)
                r.ShtulpFlag = 2;
    }
    if (f.progress)
        f.progress(10);
}

// Works on the box X1 to Y2 of the entry, which the caller must set first. It resets the bar
// fields, picks the bars of the pane, clips and measures them, and finally sorts their end points
// into joints and free ends.
void CalcShprossSizes(CalculationRun& f, int cell) {
    const ModelGeometry& m = f.model;
    GlazingState& g = f.glazing;
    PaneEntry& e = g.GlazingUnits[std::size_t(cell)];
    e.BarLength = 0;
    e.BarEnds = 0;
    e.BarJoints = 0;
    e.BarType.clear();
    // A pane without bars is one field, and each bar adds one at the end of the method.
    e.BarFields = 1;
    e.BarTypeRecNo = 0;
    g.ShprossBars.clear();

    // The region takes integer points, so coordinates are kept to hundredths: 12.34 becomes 1234.
    auto px = [](double v) { return int(std::lround(v * 100)); };
    const PolygonRegion region({QPoint(px(e.X1), px(e.Y1)), QPoint(px(e.X2), px(e.Y1)),
                                QPoint(px(e.X2), px(e.Y2)), QPoint(px(e.X1), px(e.Y2))},
                               FillMode::Winding);
    std::vector<int> members;
    for (int i = 1; i <= m.ShprossCount; ++i) {
        // The midpoint decides which pane a bar belongs to, so a bar that reaches past the edge
        // still counts for this one.
        const ShprossLine& l = m.ShprossLines[i];
        if (region.contains(px((l.X1 + l.X2) / 2), px((l.Y1 + l.Y2) / 2)))
            members.push_back(i);
    }
    // With no members the loop body never runs, so front() is not called on an empty vector. Names
    // are compared exactly, including case.
    for (int i : members)
        if (m.ShprossLines[i].Name != m.ShprossLines[members.front()].Name)
            throw EMathError(QString::fromUtf16(kMixedBarsMessage));

    const std::array<Segment, 4> sides{Segment{e.X1, e.Y1, e.X2, e.Y1}, Segment{e.X2, e.Y1, e.X2, e.Y2},
                                       Segment{e.X2, e.Y2, e.X1, e.Y2}, Segment{e.X1, e.Y2, e.X1, e.Y1}};
    // Each crossing shortens the piece before the next side is tried. In a pane from X 0 to 100, a
    // bar with its middle at 50 and its end at 120 is cut to 100; an end inside stays put.
    auto clip = [&sides](Point mid, Point end) {
        for (const Segment& side : sides) {
            Point x;
            if (HaveSame(Segment::of(mid, end), side, x))
                end = x;
        }
        return end;
    };
    for (int i : members) {
        const ShprossLine& l = m.ShprossLines[i];
        e.BarType = l.Name;
        e.BarTypeRecNo = 0;
        // The number is the position in BarTypeNames counted from 1; 0 means the type is not
        // listed.
        for (qsizetype r = 0; r < g.BarTypeNames.size(); ++r)
            if (g.BarTypeNames[r].compare(l.Name, Qt::CaseInsensitive) == 0) {
                e.BarTypeRecNo = int(r) + 1;
                break;
            }
        const Point mid{(l.X1 + l.X2) / 2, (l.Y1 + l.Y2) / 2};
        const Point a = clip(mid, {l.X1, l.Y1});
        const Point b = clip(mid, {l.X2, l.Y2});
        g.ShprossBars.push_back({a.X, a.Y, b.X, b.Y, double(l.Width)});
        // Each bar is rounded before adding: two bars of 100.4 give 200, not 201.
        e.BarLength += int(whole(f.FindComplexL(a.X, a.Y, b.X, b.Y)));
    }

    // End points are taken from the unclipped bars, and points that coincide are kept once, so two
    // bars meeting end to end share one entry.
    std::vector<Point> ends;
    auto collect = [&ends](Point p) {
        for (const Point& q : ends)
            if (samePoint(p, q))
                return;
        ends.push_back(p);
    };
    for (int i : members) {
        const ShprossLine& l = m.ShprossLines[i];
        collect({l.X1, l.Y1});
        collect({l.X2, l.Y2});
    }
    // An end that lies on another bar away from that bar's own ends is a joint. A bar from (0,50)
    // to (100,50) met by one from (50,0) to (50,50) gives 3 ends, 1 joint and 3 fields.
    for (const Point& p : ends) {
        bool joint = false;
        for (int i : members) {
            const ShprossLine& l = m.ShprossLines[i];
            const Segment s{l.X1, l.Y1, l.X2, l.Y2};
            if (Online(s, p) && !samePoint(p, s.start()) && !samePoint(p, s.end()))
                joint = true;
        }
        if (joint)
            ++e.BarJoints;
        else
            ++e.BarEnds;
    }
    e.BarFields += int(members.size());
}

} // namespace calc
