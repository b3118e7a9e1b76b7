// The material passes of a calculation run, the bill-of-materials grid and the store list.
#include "calculation/constrmatlists.h"

#include "calculation/matlistdata.h"
#include "calculation/calculationrun.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cmath>

namespace calc {

using namespace geometry;

namespace {

// Fixed bending prices used when the reference data have no bending material.
constexpr double kBendingCost = 15.0;
constexpr double kBendingSale = 25.0;
// The literal is a UTF-16 array, so each use goes through QString::fromUtf16. The text has to
// equal the material's name in the caches, because findByName with it decides between the material
// and the fixed prices.
constexpr auto kBendingMaterial = u"гиб арки";
constexpr auto kComponentMessage =
    u"Ошибка расчета коплектующих. Проверьте правильность установки комплектующих!";

// A cell counts as opening when its code shares at least one bit with this mask, so combined codes
// pass as well as single ones.
constexpr int kOpens = OpeningTurnLeft | OpeningTurnRight | 4 | 8;

// Even-odd test: a ray from p crosses the outline an odd number of times when p is inside. An
// empty outline gives false, and the repeated closing point of a contour adds a zero-length edge
// that crosses nothing.
bool inside(const std::vector<Point>& poly, Point p) {
    bool in = false;
    for (std::size_t i = 0, j = poly.size() ? poly.size() - 1 : 0; i < poly.size(); j = i++) {
        const Point a = poly[i], b = poly[j];
        // The two Y comparisons must differ before the division is reached, so a horizontal edge,
        // where b.Y - a.Y is 0, is skipped. Because one end counts as above and the other as not
        // above, a ray through a shared vertex isn't counted twice by the edges that continue
        // through it.
        if ((a.Y > p.Y) != (b.Y > p.Y) && p.X < (b.X - a.X) * (p.Y - a.Y) / (b.Y - a.Y) + a.X)
            in = !in;
    }
    return in;
}

// Mean of the vertices, not the centre of area. An empty outline gives the origin.
Point centre(const std::vector<Point>& pts) {
    Point c{0, 0};
    // Closed contours repeat their first point at the end; dropping the last point keeps that
    // corner from weighing double. A rectangle comes as 5 points and is averaged over 4.
    const std::size_t n = pts.size() > 1 ? pts.size() - 1 : pts.size();
    for (std::size_t i = 0; i < n; ++i)
        c = {c.X + pts[i].X, c.Y + pts[i].Y};
    return n ? Point{c.X / double(n), c.Y / double(n)} : c;
}

// SKSSIZE: an integer gives hundreds as the width correction and the rest as the height correction;
// otherwise "w-h" (or "w*h").
std::pair<double, double> corrections(const QString& s) {
    // "1020" gives 10 for the width and 20 for the height. Division and remainder truncate towards
    // zero, so a negative number makes both corrections negative or zero: -1020 gives -10 and -20.
    if (const auto i = text::parseInteger(s.trimmed()))
        return {double(*i / 100), double(*i % 100)};
    const QChar sep = s.contains(u'*') ? u'*' : u'-';
    // The search starts at the second character so that a leading minus stays with the width:
    // "-5-10" splits into -5 and 10. With a "*" in the text the minus signs are left to the
    // numbers, so "5*-10" works too.
    const qsizetype at = s.indexOf(sep, 1);
    if (at < 0)
        return {0, 0};
    const auto w = text::parseNumber(s.left(at).trimmed());
    const auto h = text::parseNumber(s.mid(at + 1).trimmed());
    // One unreadable half drops both corrections; a half-applied size is not returned.
    if (!w || !h)
        return {0, 0};
    return {*w, *h};
}

} // namespace

// Sorts the two lists separately by material id. The sort is stable, so items of one material keep
// the order in which the passes added them, and the grid built afterwards follows this order.
void MatListPricing::SortSp(MaterialList& pList, MaterialList& sashList) {
    for (MaterialList* l : {&pList, &sashList})
        std::stable_sort(l->items().begin(), l->items().end(),
                         [](const matlist& a, const matlist& b) { return a.materialId < b.materialId; });
}

// Empties the lists kept here together with the results derived from them. The run's TotalMatList
// is not among them; MakeSklad clears it before refilling it.
void ConstructionMatLists::clear() {
    for (MaterialList* l : {&ConstrMatList, &PMatList, &SashMatList, &FurnMatList, &WorkMatList, &OEMatList,
                            &KomplMatList, &KomplScratchList})
        l->clear();
    OETotal = 0;
    components.clear();
}

// Both references are kept, so the run and the data module must outlive this object. Q is the
// multiplier of most requests; a quantity of 0 or less counts as 1, so a construction isn't priced
// at nothing.
MatListPasses::MatListPasses(CalculationRun& form, MatListData& d) : f(form), dm(d), Q(std::max(1, form.choices.quantity)) {}

// --- Request building ----------------------------------------------------------------------------

void MatListPasses::start() {
    // Begins a new request. The parallel vectors for parameters, quantities and rows are not
    // shortened and may hold entries of a longer earlier request; the list of group names gives
    // the true length, so it has to be cleared together with rows_.
    dm.CalcGroupNames.clear();
    rows_ = 0;
}

// Appends one entry to the four parallel lists of the request and returns its index, which copyReq
// and firstRowOfPart use later. The names must grow in step with rows_, otherwise a group would be
// paired with the parameters of another.
int MatListPasses::add(const QString& group, const QStringList& params, double qty, const ttipr& row) {
    const std::size_t i = std::size_t(rows_);
    if (i >= dm.CalcParamLists.size()) {
        // The three vectors grow together and keep their size across requests, so a later, shorter
        // request overwrites the old entries from index 0.
        dm.CalcParamLists.resize(i + 1);
        dm.CalcParamRows.resize(i + 1);
        dm.CalcParamQty.resize(i + 1);
    }
    dm.CalcGroupNames << group;
    dm.CalcParamLists[i] = params;
    dm.CalcParamQty[i] = qty;
    dm.CalcParamRows[i] = row;
    return rows_++;
}

// Copies everything except the group name, so that one set of values can be asked for under
// another name. Both rows must have been added already.
void MatListPasses::copyReq(int from, int to) {
    dm.CalcParamLists[std::size_t(to)] = dm.CalcParamLists[std::size_t(from)];
    dm.CalcParamQty[std::size_t(to)] = dm.CalcParamQty[std::size_t(from)];
    dm.CalcParamRows[std::size_t(to)] = dm.CalcParamRows[std::size_t(from)];
}

// Asks for the same values under four group names: system and hardware prefix, system prefix,
// hardware prefix, and the bare name. With the prefixes "A_" and "B_" the name "Stvorka" becomes
// "A_B_Stvorka", "A_Stvorka", "B_Stvorka" and "Stvorka". The first form gets the lowest index,
// which the "OE" request relies on.
void MatListPasses::fourForms(const QString& name, const QStringList& params, double qty, const ttipr& row) {
    const int first = add(sysFurnPrefix() + name, params, qty, row);
    for (const QString& prefix : {sysPrefix(), furnPrefix(), QString()}) {
        const int r = add(prefix + name, {}, 0, {});
        copyReq(first, r);
    }
}

void MatListPasses::changeLam(MaterialList& list) {
    AutoChangeLam(f, list, MaterialList::kDefaultMaxIndex);
}

// Sends the request collected since start(). The destination isn't cleared here, and PMatList and
// FurnMatList are filled by several requests in turn, so each caller clears its list before the
// first one.
void MatListPasses::run(MaterialList& dest) {
    dm._GetMatList(dest, MaterialList::kDefaultMaxIndex, dm.CalcGroupNames, dm.CalcParamLists,
                   dm.CalcParamQty, dm.CalcParamRows, true);
}

// --- Values --------------------------------------------------------------------------------------

QString MatListPasses::num(double v) const {
    // Numbers are written with the run's decimal separator, as in the cut list and the rule
    // parameters.
    return text::formatNumber(v, -1, f.decimalSeparator);
}

QString MatListPasses::integer(long long v) const {
    return IntegerText(v);
}

QString MatListPasses::sysPrefix() const {
    return f.reference.SysPrefix();
}
QString MatListPasses::furnPrefix() const {
    // Without a hardware name, the hardware part is what remains of the combined prefix once the
    // system prefix is cut off: "A_B_" less "A_" gives "B_". If the combined prefix doesn't begin
    // with the system prefix, the name with its underscore is used even when the name is empty.
    const QString& sysFurn = f.glazing.SysFurnPrefix;
    if (f.matInputs.hardwareName.isEmpty() && sysFurn.startsWith(sysPrefix()))
        return sysFurn.mid(sysPrefix().size());
    return f.matInputs.hardwareName + u'_';
}
QString MatListPasses::sysFurnPrefix() const {
    return sysPrefix() + furnPrefix();
}

// Decides which items may be folded into one. Amount, quantity, mark and angles are not compared,
// so callers first move the total into one field; prices are compared exactly, so the slightest
// difference keeps two items apart.
bool SamePricedItem(const matlist& a, const matlist& b) {
    return a.name == b.name && a.salePrice == b.salePrice && a.costPrice == b.costPrice &&
           a.wastePercentage == b.wastePercentage && a.divisor == b.divisor && a.ZGroup == b.ZGroup;
}

// The grid shows one character of the mark; an empty mark stays empty.
QString MatListPasses::cellMark(const QString& mark) {
    return mark.left(1);
}

// The eleven values of a cut list row, in the order the rules number their parameters. The order
// matters inside this document too: the hardware request takes the first five, which are the
// length, the two angles and the flags for the marks "|" and "-". Length and angles are passed on
// as the text of the cells.
QStringList MatListPasses::rowSet(int r) const {
    const CutList& c = f.sg1;
    const QString mark = c.cell(CutList::ColMark, r);
    const ColorIds& k = f.colors;
    return {c.cell(CutList::ColLength, r),
            c.cell(CutList::ColAngle1, r),
            c.cell(CutList::ColAngle2, r),
            mark.startsWith(u'|') ? QStringLiteral("1") : QStringLiteral("0"),
            mark.startsWith(u'-') ? QStringLiteral("1") : QStringLiteral("0"),
            integer(k.C),
            integer(k.CT),
            integer(k.CV),
            integer(k.CN),
            mark.startsWith(u'/') ? QStringLiteral("1") : QStringLiteral("0"),
            integer(f.reference.profileSystem.id)};
}

// Twelve values of one frame part, with the profile system's id as a thirteenth on request.
// Positions must stay fixed: the "Construction" request picks values by index, and the work
// request appends its counts after the twelfth. The index i must be valid in SubFrameSizes.
QStringList MatListPasses::partSet(int i, bool withPsid) const {
    const SubFrameSize& p = f.SubFrameSizes[std::size_t(i)];
    const ColorIds& k = f.colors;
    // The parts carry no further integers of their own: both are written as 0.
    QStringList out{num(p.Height),
                    num(p.Width),
                    integer(p.Kind),
                    integer(k.C),
                    QStringLiteral("0"),
                    QStringLiteral("0"),
                    integer(f.choices.constructionKindIndex),
                    integer(k.C),
                    integer(k.CT),
                    integer(k.CV),
                    integer(k.CN),
                    integer(k.M)};
    if (withPsid)
        out << integer(f.reference.profileSystem.id);
    return out;
}

// Describes the piece a request row stands for. The angles come from the caller because the
// accessory passes use 90 degrees in place of the cut angles. Without withIds the piece
// identifiers and labels stay empty, so the resulting materials aren't tied to single pieces
// through them.
ttipr MatListPasses::cutRow(int r, bool withIds, double angle1, double angle2) const {
    ttipr row;
    row.typeText = f.sg1.cell(CutList::ColType, r);
    row.mark = f.sg1.cell(CutList::ColMark, r);
    row.flag = f.sg1.cell(CutList::ColFlag, r);
    row.angle1 = angle1;
    row.angle2 = angle2;
    if (withIds) {
        row.ids = f.sg1.cell(CutList::ColIds, r);
        row.positions = f.sg1.cell(CutList::ColLabels, r);
    }
    return row;
}

// Pieces for the whole order: 2 pieces in a construction with Q = 3 give 6. A quantity cell that
// isn't a number counts as 0.
double MatListPasses::cutQty(int r) const {
    return text::parseNumber(f.sg1.cell(CutList::ColQuantity, r)).value_or(0) * Q;
}

// With construction kind 5 and a profile system whose SV is 0, cells count as opening whatever
// their code. mullionEndRows applies the same condition, so the two must be changed together.
bool MatListPasses::cellOpens(int c) const {
    if (f.choices.constructionKindIndex == 5 && f.reference.profileSystem.SV == 0)
        return true;
    // The code array is read without a range check; the caller keeps c at or below MaxContour.
    return (f.model.OpeningCode[c] & kOpens) != 0;
}

// Size of a glazing cell in millimetres, taken from its glazing unit when there is one and
// otherwise worked out from the contour.
PaneInfo MatListPasses::pane(int k) const {
    PaneInfo p;
    const auto& units = f.glazing.GlazingUnits;
    // The unit is looked up by index, but an entry counts only if it names this cell itself; an
    // unused or differing entry falls through to the outline.
    if (k >= 0 && std::size_t(k) < units.size() && units[std::size_t(k)].CellNo == k) {
        const PaneEntry& e = units[std::size_t(k)];
        p.rectangular = e.IsRectangular != 0;
        p.width = e.Width;
        p.height = e.Height;
        // The lengths of both side arrays are checked, so surplus sides are dropped and absent
        // ones keep their default.
        for (std::size_t i = 0; i < p.sides.size() && i < e.SideLengths.size(); ++i)
            p.sides[i] = e.SideLengths[i];
        return p;
    }
    // No glazing unit in this cell: its outline in millimetres.
    const std::vector<Point> pts = ClosedContourVertices(f.model, k);
    // A cell without an outline gives the default values of PaneInfo, not an error.
    if (pts.empty())
        return p;
    double x0 = pts[0].X, x1 = x0, y0 = pts[0].Y, y1 = y0;
    for (const Point& q : pts) {
        x0 = std::min(x0, q.X), x1 = std::max(x1, q.X);
        y0 = std::min(y0, q.Y), y1 = std::max(y1, q.Y);
    }
    // The width and height are those of the bounding box, scaled from model units to millimetres.
    // With a scale of 10 a box of 60 by 120 units is 600 by 1200 mm, also when the cell is
    // slanted.
    const double s = f.model.ModelScale;
    p.rectangular = k <= MaxContour && f.model.CellIsOrthogonal[k] != 0;
    p.width = (x1 - x0) * s;
    p.height = (y1 - y0) * s;
    // Consecutive points of the closed contour give one side each, so 5 points yield 4 sides.
    // These are chord lengths: an arc counts as the straight distance between its ends.
    for (std::size_t i = 0; i + 1 < pts.size() && i < p.sides.size(); ++i)
        p.sides[i] = std::hypot(pts[i + 1].X - pts[i].X, pts[i + 1].Y - pts[i].Y) * s;
    return p;
}

// Parameters of the sash groups "SStvorka" and "PStvorka". Height and width go in unrounded,
// whereas the "Stvorka" hardware groups take whole millimetres and a different order, so the two
// lists can't be exchanged.
QStringList MatListPasses::sashParams(int s) const {
    const SashRecord& r = f.SashRecords[std::size_t(s)];
    const ColorIds& k = f.colors;
    return {num(r.Height),
            num(r.Width),
            integer(r.OpeningFlags),
            integer(r.ShtulpFlag),
            integer(k.C),
            integer(f.choices.constructionKindIndex),
            integer(k.CT),
            integer(k.CV),
            integer(k.CN),
            integer(f.reference.profileSystem.id)};
}

// The eight values of a glazing cell shared by the "Steklop" and "Steklof" groups.
QStringList MatListPasses::cellParams8(int k) const {
    // Cells numbered above the model's own cell count are extra glazing cells. They carry 1 in the
    // first value and count as allowed to be fixed without a look at FixedAllowed.
    const bool extra = k > f.model.ModelCellCount;
    const ColorIds& c = f.colors;
    return {extra ? QStringLiteral("1") : QStringLiteral("0"),
            f.model.OpeningCode[k] != OpeningFixed ? QStringLiteral("1") : QStringLiteral("0"),
            integer(f.choices.constructionKindIndex),
            extra ? QStringLiteral("1") : integer(f.model.FixedAllowed[k]),
            integer(c.C),
            integer(c.CT),
            integer(c.CV),
            integer(c.CN)};
}

// Frame contours are numbered from CurveLow up to 0, so the part index is the distance from
// CurveLow: with CurveLow = -2, contour -1 is part 1. The first contour that holds the cell's
// centre wins, and -1 means that none does.
int MatListPasses::partOfCell(int c) const {
    const Point p = centre(ClosedContourVertices(f.model, c));
    for (int i = f.model.CurveLow; i <= 0; ++i)
        if (inside(ClosedContourVertices(f.model, i), p))
            return i - f.model.CurveLow;
    return -1;
}

// The same numbering as for cells, decided by the midpoint between the line's ends.
int MatListPasses::partOfLine(int i) const {
    const LineRecord& l = f.model.LineRecords[i];
    const Point p{(l.X1 + l.X2) / 2, (l.Y1 + l.Y2) / 2};
    for (int c = f.model.CurveLow; c <= 0; ++c)
        if (inside(ClosedContourVertices(f.model, c), p))
            return c - f.model.CurveLow;
    return -1;
}

// --- Coefficient and construction passes ----------------------------------------------------------

void MatListPasses::CoefficientPass() {
    // The construction list serves as scratch space here: it is cleared before and after, so this
    // pass has to come before the one that really fills it.
    MaterialList& list = f.lists.ConstrMatList;
    list.clear();
    start();
    for (int i = 0; i < int(f.SubFrameSizes.size()); ++i)
        add(sysPrefix() + QStringLiteral("PConstruction_K"), partSet(i, false), Q,
            ttipr{QStringLiteral("0"), QStringLiteral(" "), {}, {}, 0, 0, {}});
    for (const panel::AccessoryRow& k : f.choices.accessories)
        add(k.NAME + QStringLiteral("_K"), {}, 1.0,
            ttipr{QStringLiteral("0"), QStringLiteral(" "), {}, {}, 0, 0, {}});
    run(list);
    // The amounts found are added to the value RuleCoefK already has: from 1.0, items of 0.05 and
    // 0.10 bring it to 1.15. The items' quantity plays no part.
    for (const matlist& item : list.items())
        f.RuleCoefK += item.amount;
    list.clear();
}

// Adds one row per straight line that is no shtulp, telling what meets it at either end. The rows
// join the request already under way, so the caller must have called start() and must call run()
// afterwards.
void MatListPasses::mullionEndRows() {
    const ModelGeometry& m = f.model;
    const bool anyCell = f.choices.constructionKindIndex == 5 && f.reference.profileSystem.SV == 0;
    auto straight = [&m](int i) { return m.LineRecords[i].R == 0 && m.LineRecords[i].Shtulp == 0; };
    for (int i = 1; i <= m.LineCount; ++i) {
        if (!straight(i))
            continue;
        // For both ends two things are gathered: how many other lines the end lies on, and whether
        // an opening cell touches the line there.
        const LineRecord& L = m.LineRecords[i];
        const Segment seg{L.X1, L.Y1, L.X2, L.Y2};
        Point e1{L.X1, L.Y1}, e2{L.X2, L.Y2};
        int count1 = 0, count2 = 0;
        for (int j = 1; j <= m.LineCount; ++j) {
            // Lines are compared only with lines of the same kind: those inside a sash with each
            // other, and the rest with each other.
            if (j == i || !straight(j) || m.LineRecords[j].NASTVOR != L.NASTVOR)
                continue;
            const LineRecord& o = m.LineRecords[j];
            const Segment os{o.X1, o.Y1, o.X2, o.Y2};
            count1 += Online(os, e1) ? 1 : 0;
            count2 += Online(os, e2) ? 1 : 0;
        }
        int flag1 = 0, flag2 = 0;
        for (int c = 1; c <= m.ContourCount && c <= MaxContour; ++c) {
            // Cells that aren't rectangular are ignored even when they open.
            if (!(anyCell || (m.OpeningCode[c] & kOpens)) || m.CellIsOrthogonal[c] == 0)
                continue;
            const std::vector<Point> pts = ClosedContourVertices(m, c);
            for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
                const Segment edge = Segment::of(pts[k], pts[k + 1]);
                // The whole line lies on one cell edge, so the opening cell touches it at both
                // ends and the finer test below isn't needed.
                if (Online(edge, e1, e2)) {
                    flag1 = flag2 = 1;
                    continue;
                }
                // Here the cell edge is a part of the line, and an end is flagged only if the edge
                // reaches it. For a line from 0 to 100, an edge from 0 to 40 sets the flag of the
                // end at 0 and leaves the other alone.
                if (Online(seg, pts[k], pts[k + 1])) {
                    if (Online(edge, e1))
                        flag1 = 1;
                    if (Online(edge, e2))
                        flag2 = 1;
                }
            }
        }
        // The values are ordered by position, so that the direction in which a line was drawn
        // doesn't change the result: first the end with the smaller Y, and at equal Y the one with
        // the smaller X. Counts and flags have to be swapped together.
        if (e1.Y > e2.Y || (cmp(e1.Y, e2.Y) && e1.X > e2.X)) {
            std::swap(count1, count2);
            std::swap(flag1, flag2);
        }
        ttipr row{QStringLiteral(" "), QStringLiteral(" "), {}, {}, 90, 90, {}};
        // The labels were left by the mullion pass under the line's record number; a line without
        // an entry is requested without labels.
        if (const auto it = f.Mullions.find(i); it != f.Mullions.end())
            row.positions = it->second.labels;
        const QString group =
            (L.NASTVOR ? f.profile.InnerImpostArticle : f.profile.ImpostArticle) + QStringLiteral("pu");
        add(group,
            {integer(count1), integer(count2), integer(flag1), integer(flag2),
             num(f.FindComplexL(L.X1, L.Y1, L.X2, L.Y2)),
             cmp(L.X1, L.X2) ? QStringLiteral("1") : QStringLiteral("0"),
             cmp(L.Y1, L.Y2) ? QStringLiteral("1") : QStringLiteral("0"), integer(m.ModelType),
             integer(f.reference.profileSystem.id)},
            Q, row);
    }
}

// Fills the profile, accessory and sash lists from the cut list. The order is binding: accessories
// of the sash materials can be asked for only once SashMatList is filled, and the result goes into
// PMatList beside the accessories found before. The cut list must still hold the pieces here,
// since MakeSG1 later replaces its rows.
void MatListPasses::ConstructionPasses() {
    ConstructionMatLists& L = f.lists;
    const ColorIds& k = f.colors;
    const int cutRows = f.sg1.rowCount();
    const ttipr mainRow{QStringLiteral("*"), QStringLiteral("*"), {}, {}, 0, 0, {}};
    const ttipr plain{QStringLiteral("0"), QStringLiteral(" "), {}, {}, 0, 0, {}};
    const ttipr plain90{QStringLiteral("0"), QStringLiteral(" "), {}, {}, 90, 90, {}};
    const QString psid = integer(f.reference.profileSystem.id);

    // Profile articles.
    L.ConstrMatList.clear();
    start();
    // Row 0 of the cut list is the header, so rows start at 1 here and in the other passes.
    for (int r = 1; r < cutRows; ++r) {
        const double a1 = text::parseNumber(f.sg1.cell(CutList::ColAngle1, r)).value_or(0);
        const double a2 = text::parseNumber(f.sg1.cell(CutList::ColAngle2, r)).value_or(0);
        add(f.sg1.cell(CutList::ColArticle, r), rowSet(r), cutQty(r), cutRow(r, true, a1, a2));
    }
    add(QStringLiteral("Main"), {}, 1.0, mainRow);
    for (int i = 0; i < int(f.SubFrameSizes.size()); ++i)
        fourForms(QStringLiteral("MConstruction"), partSet(i, true), Q, plain);
    run(L.ConstrMatList);
    changeLam(L.ConstrMatList);
    WarnOfBarsWithoutMaterial();

    // Arch bending: by the bending material when there is one, else at fixed prices per bent piece.
    const bool bendingMaterial = dm.waitForCaches()->findByName(QString::fromUtf16(kBendingMaterial)) >= 0;
    // count() is the index of the last item, not the size, hence the <= in the loops. It is taken
    // before the loop because the bending material is appended to this same list, and the new
    // items must not be visited in turn.
    const int constrCount = L.ConstrMatList.count();
    for (int i = 0; i <= constrCount; ++i) {
        matlist& item = L.ConstrMatList[i];
        if (item.mark != u"^")
            continue;
        if (!bendingMaterial) {
            // The fixed price is spread over the piece so that it comes back whole after
            // multiplying by length and waste. With amount 2000, waste 10 % and divisor 1000, per
            // is 2200 and the cost rises by 15 * 1000 / 2200 = 6.82; times 2200 / 1000 that is 15
            // again.
            const double per = item.amount * (1 + item.wastePercentage / 100);
            // A piece without amount keeps its prices; the division would otherwise be by zero.
            if (per != 0) {
                item.costPrice += kBendingCost * item.divisor / per;
                item.salePrice += kBendingSale * item.divisor / per;
            }
        } else {
            // The quantity is copied before the call, because the call adds to the list that item
            // refers into and may move its elements.
            const double qty = item.quantity;
            dm.GetMatList(L.ConstrMatList, MaterialList::kDefaultMaxIndex,
                          QString::fromUtf16(kBendingMaterial), {QStringLiteral("1")}, qty, 0, 0,
                          QStringLiteral("0"), QStringLiteral("*"), true, {}, {});
        }
    }
    if (f.progress)
        f.progress(25);

    // Accessories of the profiles and the glazing cells.
    L.PMatList.clear();
    // The suffix on the article chooses the kind of rule: "p" for accessories, "l" for lamination,
    // "s" for sash materials and, in the hardware pass, "f". The angles are set to 90 because the
    // real ones were used for the profiles.
    start();
    for (int r = 1; r < cutRows; ++r)
        add(f.sg1.cell(CutList::ColArticle, r) + u'p', rowSet(r), cutQty(r), cutRow(r, false, 90, 90));
    for (int i = 0; i < int(f.SubFrameSizes.size()); ++i)
        fourForms(QStringLiteral("PConstruction"), partSet(i, true), Q, plain);
    auto lamParams = [&](int r) {
        return QStringList{f.sg1.cell(CutList::ColLength, r),
                           integer(k.C),
                           integer(k.CT),
                           integer(k.CV),
                           integer(k.CN),
                           integer(k.M)};
    };
    // Rows flagged "1" are held back here: they need another colour in the rule parameters and are
    // sent as a separate request below. Nothing is laminated when C is 1.
    if (k.C != 1)
        for (int r = 1; r < cutRows; ++r)
            if (f.sg1.cell(CutList::ColFlag, r) != u"1")
                add(f.sg1.cell(CutList::ColArticle, r) + u'l', lamParams(r), cutQty(r),
                    cutRow(r, false, 90, 90));
    const QString G = f.choices.glazingText;
    const QString T = f.choices.glazingVariantText;
    for (int c = 1; c <= f.model.ContourCount && c <= MaxContour; ++c) {
        // The eight shared values are split around the measurements: six, then the rectangle flag,
        // width, height and sides, then the remaining two with the glazing index and the system
        // id. The sizes sit in the middle, so one inserted value would shift all that follow.
        const PaneInfo p = pane(c);
        const QStringList base = cellParams8(c);
        QStringList params{base[0],
                           base[1],
                           base[2],
                           base[3],
                           base[4],
                           base[5],
                           p.rectangular ? QStringLiteral("1") : QStringLiteral("0"),
                           num(p.width),
                           num(p.height)};
        for (double s : p.sides)
            params << num(s);
        params << base[6] << base[7] << integer(f.choices.glazingIndex) << psid;
        fourForms(QStringLiteral("Steklop"), params, Q, plain90);
        // The group name is built from the glazing text, the cell's filling and the variant text.
        // The filling array ends at kPaneFillMatCount, so a cell beyond it is named without a
        // filling.
        const QString gpt = QStringLiteral("Steklop") + G +
                            (c <= kPaneFillMatCount ? f.PaneFillMat[std::size_t(c)] : QString()) + T;
        // The same four name forms as in fourForms, but with the bare name first; the other three
        // are added empty and then receive its values.
        const int first = add(gpt, params, Q, plain90);
        for (const QString& prefix : {sysPrefix(), sysFurnPrefix(), furnPrefix()})
            copyReq(first, add(prefix + gpt, {}, 0, {}));
    }
    add(QStringLiteral("MainP"), {}, 1.0, mainRow);
    run(L.PMatList);

    // Second lamination colour on the rows that carry the flag.
    if (k.C != 1) {
        // The flagged rows are priced with the second lamination colour, which the rules read from
        // the parameter CT. The value is exchanged for this one request; if the parameter isn't
        // there, the request runs with the parameters as they are.
        const int ct = int(dm.RuleParamNames.indexOf(QStringLiteral("CT")));
        const QString savedCT = ct >= 0 ? dm.RuleParamValues.value(ct) : QString();
        if (ct >= 0 && ct < dm.RuleParamValues.size())
            dm.RuleParamValues[ct] = integer(f.matInputs.secondLaminationColour);
        start();
        for (int r = 1; r < cutRows; ++r)
            if (f.sg1.cell(CutList::ColFlag, r) == u"1")
                add(f.sg1.cell(CutList::ColArticle, r) + u'l', lamParams(r), cutQty(r),
                    cutRow(r, false, 90, 90));
        try {
            run(L.PMatList);
        } catch (...) {
            // The module's parameters outlive this call, so the old value is put back before the
            // error goes on; later requests would otherwise use the second colour.
            if (ct >= 0 && ct < dm.RuleParamValues.size())
                dm.RuleParamValues[ct] = savedCT;
            throw;
        }
        // Restored before the sash and hardware requests, which need the first colour again.
        if (ct >= 0 && ct < dm.RuleParamValues.size())
            dm.RuleParamValues[ct] = savedCT;
    }
    changeLam(L.PMatList);
    if (f.progress)
        f.progress(40);

    // Sashes.
    L.SashMatList.clear();
    start();
    const ttipr sashRow{QStringLiteral("0"), QStringLiteral("*"), {}, {}, 90, 90, {}};
    const QString sashArticle = f.profile.SashArticle;
    // The sash groups are asked for by prefix, and once more with the sash article appended. The
    // bare "SStvorka" isn't requested, while the form with the article has a bare version. Sashes
    // of slanted cells are not in SashRecords yet unless an earlier step put them there.
    for (int s = 0; s < int(f.SashRecords.size()); ++s) {
        const QStringList params = sashParams(s);
        for (const QString& prefix : {sysFurnPrefix(), sysPrefix(), furnPrefix()})
            add(prefix + QStringLiteral("SStvorka"), params, Q, sashRow);
        for (const QString& prefix : {sysFurnPrefix(), sysPrefix(), furnPrefix(), QString()})
            add(prefix + QStringLiteral("SStvorka_") + sashArticle, params, Q, sashRow);
    }
    // Bent pieces, marked "^", ask for no sash materials.
    for (int r = 1; r < cutRows; ++r)
        if (f.sg1.cell(CutList::ColMark, r) != u"^")
            add(f.sg1.cell(CutList::ColArticle, r) + u's', rowSet(r), cutQty(r), cutRow(r, true, 90, 90));
    mullionEndRows();
    add(QStringLiteral("MainS"), {}, 1.0, mainRow);
    run(L.SashMatList);

    // Accessories of the sash materials.
    start();
    // The materials just found become requests themselves: name plus "p", with the amount as
    // parameter. The list is read while the request is built and isn't changed by it, since the
    // result goes to PMatList.
    for (int j = 0; j <= L.SashMatList.count(); ++j) {
        const matlist& item = L.SashMatList[j];
        add(item.name + u'p', {num(item.amount)}, item.quantity,
            {QStringLiteral("0"), item.mark, {}, {}, 0, 0, {}});
    }
    run(L.PMatList);
    if (f.progress)
        f.progress(55);
}

// --- Hardware, work and "OE" ---------------------------------------------------------------------

void MatListPasses::addSlantedSashRecords(std::vector<QStringList>& out) {
    // Works out the sash of each opening cell that isn't rectangular by shifting its edges and
    // intersecting neighbours. It both hands back the parameter lists and appends the records to
    // the run's SashRecords, so calling it again would append them again.
    const ModelGeometry& m = f.model;
    // Profile measures are in millimetres and are divided by the scale to match the contour;
    // without a positive scale no sash can be made.
    const double s = m.ModelScale;
    if (s <= 0)
        return;
    const ProfileParams& p = f.profile;
    for (int c = 1; c <= m.ModelCellCount && c <= MaxContour; ++c) {
        if (!cellOpens(c) || m.CellIsOrthogonal[c] != 0)
            continue;
        const std::vector<Point> pts = ClosedContourVertices(m, c);
        const int n = int(pts.size());
        if (n < 3)
            continue;
        // Distance of each edge (from point k to k + 1) to the sash's outer edge, in model units.
        auto distance = [&](Point a, Point b) {
            // Starts from the measure for an edge on a mullion, which later matches replace:
            // frame, line inside a sash, shtulp, threshold. The last match wins, so an edge lying
            // on both frame and threshold takes the threshold's measure.
            double d = p.ImpostPar4 + 20;
            for (int i = m.CurveLow; i <= 0; ++i) {
                const std::vector<Point> fr = ClosedContourVertices(m, i);
                for (std::size_t k = 0; k + 1 < fr.size(); ++k)
                    if (Online(Segment::of(fr[k], fr[k + 1]), a, b))
                        d = p.FramePar4 + 20;
            }
            for (int i = 1; i <= m.LineCount; ++i) {
                const LineRecord& l = m.LineRecords[i];
                // The measures for lines inside a sash and for shtulps are used without the 20 mm
                // that the other three cases add.
                if (l.NASTVOR && Online(Segment{l.X1, l.Y1, l.X2, l.Y2}, a, b))
                    d = p.InnerImpostPar4;
            }
            for (int i = 1; i <= m.LineCount; ++i) {
                const LineRecord& l = m.LineRecords[i];
                if (l.Shtulp && Online(Segment{l.X1, l.Y1, l.X2, l.Y2}, a, b))
                    d = p.ShtulpPar1Sash2;
            }
            const ThresholdLineRecord& t = m.ThresholdLine;
            if (t.isSet() && Online(Segment{t.X1, t.Y1, t.X2, t.Y2}, a, b))
                d = p.ThresholdPar4 + 20;
            return d / s;
        };
        std::vector<Point> moved;
        for (int w = 0; w < n; ++w) {
            // First and last point are the same corner, so the neighbours skip the duplicate:
            // before point 0 comes n - 2, and after point n - 1 comes 1. The first and last
            // shifted points therefore coincide and the result is closed again.
            const Point prev = pts[std::size_t(w == 0 ? n - 2 : w - 1)];
            const Point cur = pts[std::size_t(w)];
            const Point next = pts[std::size_t(w == n - 1 ? 1 : w + 1)];
            auto line = [&](Point a, Point b) {
                // Line A*x + B*y + C = 0 through the edge, moved by the distance along the normal
                // (A, B). For the edge (0,0) to (10,0) and distance 2, A = 0, B = 10 and C = -20,
                // which is y = 2. The shift goes inwards only when the contour runs with its
                // interior on that side.
                const double A = -(b.Y - a.Y), B = b.X - a.X;
                const double C = -(A * a.X + B * a.Y) - distance(a, b) * std::hypot(A, B);
                return std::array<double, 3>{A, B, C};
            };
            const auto l1 = line(prev, cur), l2 = line(cur, next);
            // Cramer's rule on the two shifted lines. A determinant of 0 means parallel
            // neighbours, such as two edges in one straight run; the corner then stays where it
            // was.
            const double det = l1[0] * l2[1] - l2[0] * l1[1];
            Point q = cur;
            if (det != 0) {
                const Point r{(l1[1] * l2[2] - l2[1] * l1[2]) / det, (l2[0] * l1[2] - l1[0] * l2[2]) / det};
                if (std::isfinite(r.X) && std::isfinite(r.Y))
                    q = r;
            }
            moved.push_back(q);
        }
        // Two slots per direction: 0 and 1 vertical, 2 and 3 horizontal, 4 and 5 slanted. -1 marks
        // a slot with no side, and it is passed on to the rules in that form.
        std::array<double, 6> len{-1, -1, -1, -1, -1, -1};
        std::array<bool, 3> seen{};
        for (int k = 0; k + 1 < int(moved.size()); ++k) {
            const Point a = moved[std::size_t(k)], b = moved[std::size_t(k + 1)];
            const int cls = std::fabs(a.X - b.X) <= 0.00001 ? 0 : std::fabs(a.Y - b.Y) <= 0.00001 ? 1 : 2;
            const double l = std::hypot(b.X - a.X, b.Y - a.Y) * s;
            // The first side of a direction takes the first slot, and later ones go to the second,
            // each replacing the one before. With three slanted sides the second slot holds the
            // third.
            len[std::size_t(2 * cls + (seen[std::size_t(cls)] ? 1 : 0))] = l;
            seen[std::size_t(cls)] = true;
        }
        // The longer side of each pair comes first, whatever corner the contour starts at. An
        // empty slot, being -1, stays behind.
        for (int cls = 0; cls < 3; ++cls)
            if (len[std::size_t(2 * cls)] < len[std::size_t(2 * cls + 1)])
                std::swap(len[std::size_t(2 * cls)], len[std::size_t(2 * cls + 1)]);
        const byte code = m.OpeningCode[c];
        SashRecord rec;
        rec.Cell = c;
        // 40 is twice the 20 mm added to the edge distances above, so for two opposite edges
        // shifted that way the longer side gets it back.
        rec.Height = len[0] + 40;
        rec.Width = len[2] + 40;
        // Packs the opening into three bits: the turn bits give 1, bit 8 gives 2 and bit 4 stays
        // 4. A code with bits 8 and 4 becomes 6.
        rec.OpeningFlags = ((code & (OpeningTurnLeft | OpeningTurnRight)) ? 1 : 0) + ((code & 8) ? 2 : 0) +
                           ((code & 4) ? 4 : 0);
        for (int i = 1; i <= m.LineCount; ++i) {
            const LineRecord& l = m.LineRecords[i];
            if (!l.Shtulp)
                continue;
            // 1 when the cell is the line's first cell, 2 when it is the second, 3 when it is
            // both. If several shtulp lines touch the cell, the last one decides.
            if (l.Cell2 == c)
                rec.ShtulpFlag = l.Cell1 == c ? 3 : 2;
            else if (l.Cell1 == c)
                rec.ShtulpFlag = 1;
        }
        rec.Sizes = len;
        f.SashRecords.push_back(rec);
        // Slanted sashes are told apart from ordinary ones by tens added to the opening flags. For
        // model type 4 it is 30 if half the arch width exceeds the rise and 20 otherwise: width
        // 1000 with rise 300 gives 30, with rise 500 it gives 20.
        int kind = rec.OpeningFlags + 10;
        if (m.ModelType == 4)
            kind = rec.OpeningFlags + (f.sizes.form.Arch.Width / 2 > f.matInputs.archRise ? 30 : 20);
        const ColorIds& col = f.colors;
        // The first nine values follow the order used for ordinary sashes in HardwarePasses, and
        // the six lengths come next, where those have -1. The kind goes to the rules alone; the
        // stored record keeps the plain opening flags.
        QStringList params{integer(std::llround(rec.Height)),
                           integer(std::llround(rec.Width)),
                           integer(kind),
                           integer(rec.ShtulpFlag),
                           integer(col.C),
                           integer(f.choices.constructionKindIndex),
                           integer(col.CT),
                           integer(code),
                           integer(f.profile.SashProfileId)};
        for (double l : len)
            params << (l < 0 ? QStringLiteral("-1") : integer(std::llround(l)));
        params << integer(col.CV) << integer(col.CN);
        out.push_back(params);
    }
}

// Looks up the "_f" accessories of the hardware items from index From on and appends them to the
// same list. Names and row count of the caller's request are restored, but its parameters,
// quantities and rows are overwritten from index 0, so it may be called only between finished
// requests.
void MatListPasses::GetAdsToFurn(int From) {
    const QStringList saved = dm.CalcGroupNames;
    const int savedRows = rows_;
    MaterialList& furn = f.lists.FurnMatList;
    // Fixed before the request, so the accessories it brings in don't ask for accessories of their
    // own.
    const int last = furn.count();
    start();
    for (int i = From; i <= last; ++i) {
        // The item is copied, so nothing here refers into the list that the request will enlarge.
        const matlist item = furn[i];
        const QStringList params{QStringLiteral("1"), integer(f.reference.profileSystem.id)};
        const ttipr row{QStringLiteral("0"), {}, {}, {}, 0, 0, {}};
        const int first = add(item.name + QStringLiteral("_f"), params, item.quantity * item.amount, row);
        for (const QString& prefix : {sysPrefix(), furnPrefix(), sysFurnPrefix()})
            copyReq(first, add(prefix + item.name + QStringLiteral("_f"), {}, 0, {}));
    }
    // With no item from From on there is nothing to ask, and the call is left out.
    if (rows_ > 0)
        run(furn);
    dm.CalcGroupNames = saved;
    rows_ = savedRows;
}

// Fills the hardware, work and "OE" lists, then builds the grid. It reads SashMatList and adds to
// PMatList, so ConstructionPasses must have run. The stages depend on one another: slanted sashes
// are recorded between two uses of SashRecords, colours are looked up for the hardware found, and
// folding comes last.
void MatListPasses::HardwarePasses() {
    ConstructionMatLists& L = f.lists;
    const ModelGeometry& m = f.model;
    const ColorIds& k = f.colors;
    const int cutRows = f.sg1.rowCount();
    const int parts = int(f.SubFrameSizes.size());
    const ttipr mainRow{QStringLiteral("*"), QStringLiteral("*"), {}, {}, 0, 0, {}};
    const ttipr plain{QStringLiteral("0"), QStringLiteral(" "), {}, {}, 0, 0, {}};
    const ttipr sashRow{QStringLiteral("0"), QStringLiteral("*"), {}, {}, 90, 90, {}};
    const QString F = integer(f.choices.constructionKindIndex);
    const QString psid = integer(f.reference.profileSystem.id);

    // Hardware.
    L.FurnMatList.clear();
    start();
    for (int r = 1; r < cutRows; ++r) {
        const QStringList all = rowSet(r);
        ttipr row = cutRow(r, false, 90, 90);
        // The colour flag of the cut row is dropped here, so hardware requests don't carry it.
        row.flag.clear();
        add(f.sg1.cell(CutList::ColArticle, r) + u'f', all.mid(0, 5), cutQty(r), row);
    }
    for (int j = 0; j <= L.SashMatList.count(); ++j) {
        const matlist& item = L.SashMatList[j];
        add(item.name + u'f', {num(item.amount)}, item.quantity,
            {QStringLiteral("0"), item.mark, {}, {}, 0, 0, {}});
    }
    for (int i = 0; i < parts; ++i)
        fourForms(QStringLiteral("FConstruction"), partSet(i, true), Q, plain);
    for (int s = 0; s < int(f.SashRecords.size()); ++s) {
        // A component of TIP 3 placed on this cell switches off the sash's own hardware when its
        // SKSSIZE is an integer ending in 1: 101 does, 120 doesn't, and a text such as "10-21" is
        // no integer and doesn't either.
        const SashRecord& r = f.SashRecords[std::size_t(s)];
        bool suppressed = false;
        for (const panel::AccessoryRow& a : f.choices.accessories) {
            const auto size = text::parseInteger(a.SKSSIZE.trimmed());
            if (a.TIP == 3 && a.PAR1 == r.Cell && size && *size % 10 == 1)
                suppressed = true;
        }
        if (suppressed)
            continue;
        // Heights and widths are rounded to whole millimetres for these rules. The opening code is
        // read only for a cell number within the array; otherwise 0 is sent.
        QStringList params{integer(std::llround(r.Height)),
                           integer(std::llround(r.Width)),
                           integer(r.OpeningFlags),
                           integer(r.ShtulpFlag),
                           integer(k.C),
                           F,
                           integer(k.CT),
                           integer(r.Cell >= 0 && r.Cell <= MaxContour ? m.OpeningCode[r.Cell] : 0),
                           integer(f.profile.SashProfileId)};
        // Ordinary sashes have no separate side lengths; the six -1 hold the places that slanted
        // sashes fill.
        for (int i = 0; i < 6; ++i)
            params << QStringLiteral("-1");
        params << integer(k.CV) << integer(k.CN) << psid;
        fourForms(QStringLiteral("Stvorka"), params, Q, sashRow);
    }
    // Called after the loop above, which would otherwise request the new records a second time as
    // ordinary sashes.
    std::vector<QStringList> slanted;
    addSlantedSashRecords(slanted);
    for (const QStringList& params : slanted)
        fourForms(QStringLiteral("Stvorka"), params, Q, sashRow);
    for (int i = 0; i < parts; ++i) {
        const QStringList ps = partSet(i, false);
        // Ten of the twelve part values: positions 7 and 8 are left out, so these rules number
        // their parameters differently from "FConstruction".
        fourForms(QStringLiteral("Construction"),
                  {ps[0], ps[1], ps[2], ps[3], ps[4], ps[5], ps[6], ps[9], ps[10], ps[11]}, Q, plain);
    }
    for (int c = 1; c <= m.ContourCount && c <= MaxContour; ++c)
        fourForms(QStringLiteral("Steklof"), cellParams8(c), Q, plain);
    add(QStringLiteral("MainF"), {}, 1.0, mainRow);
    run(L.FurnMatList);

    // Accessories of the sashes.
    start();
    const QString sa = f.profile.SashArticle;
    // By now SashRecords also holds the slanted sashes, so their accessories are requested here
    // along with the others.
    for (int s = 0; s < int(f.SashRecords.size()); ++s) {
        const QStringList params = sashParams(s);
        for (const QString& g :
             {sysFurnPrefix() + QStringLiteral("PStvorka"), QStringLiteral("PStvorka"),
              sysPrefix() + QStringLiteral("PStvorka"), furnPrefix() + QStringLiteral("PStvorka"),
              sysFurnPrefix() + QStringLiteral("PStvorka_") + sa,
              sysPrefix() + QStringLiteral("PStvorka_") + sa,
              furnPrefix() + QStringLiteral("PStvorka_") + sa})
            add(g, params, Q, sashRow);
    }
    run(L.PMatList);

    // From index 0, so the hardware found so far is covered; items added later by the components
    // get their own call in MakeSG1.
    GetAdsToFurn(0);
    if (f.progress)
        f.progress(70);

    // Colour-dependent hardware.
    start();
    // Hardware by colour is asked for after the accessories were added, so those are included. The
    // results go to the end of the list being read, but only after the request is complete.
    for (int j = 0; j <= L.FurnMatList.count(); ++j) {
        const matlist& item = L.FurnMatList[j];
        add(item.name + u'c', {integer(k.C), integer(k.CT), integer(k.CV), integer(k.CN)}, item.quantity,
            ttipr{});
    }
    run(L.FurnMatList);
    if (f.progress)
        f.progress(85);

    // Work.
    L.WorkMatList.clear();
    start();
    auto filling = [this](int c) {
        // The filling array ends at kPaneFillMatCount; cells beyond it count as having no filling.
        return c <= kPaneFillMatCount ? f.PaneFillMat[std::size_t(c)] : QString();
    };
    // Remembers where each part's rows begin in the work request, so the "OE" request can reuse
    // them. No start() may come between filling this and reading it, or the indices would point at
    // other rows.
    std::vector<int> firstRowOfPart;
    for (int i = 0; i < parts; ++i) {
        int modelCells = 0, glazingCells = 0, fixedAllowed = 0, fixed = 0, notFixed = 0, turn = 0,
            tiltTurn = 0, tilt = 0, bit4 = 0, plainGlass = 0, withP = 0;
        bool noN = false;
        for (int c = 1; c <= m.ContourCount && c <= MaxContour; ++c) {
            // A cell counts for the part whose frame contour holds its centre; a cell in no part
            // is left out of these counts.
            if (partOfCell(c) != i)
                continue;
            ++glazingCells;
            const QString fill = filling(c);
            // One cell without the letter in either the glazing text or its filling is enough to
            // set the flag. The two counters below look at the filling alone, and a filling with
            // "p" isn't checked for the other letter.
            if (!(f.choices.glazingText + fill).contains(u'н'))
                noN = true;
            if (fill.contains(u'p'))
                ++withP;
            else if (!fill.contains(u'н'))
                ++plainGlass;
            // Extra cells count as glazing cells but not among the openings.
            if (c > m.ModelCellCount)
                continue;
            ++modelCells;
            const int code = m.OpeningCode[c];
            fixedAllowed += m.FixedAllowed[c] ? 1 : 0;
            fixed += code == OpeningFixed ? 1 : 0;
            notFixed += code != OpeningFixed ? 1 : 0;
            // These counters match whole codes, not bits: 1 or 2, 9 or 10, 8, and 4. Another
            // combination, such as 12, adds to notFixed and to none of the four.
            turn += (code == 1 || code == 2) ? 1 : 0;
            tiltTurn += (code == 9 || code == 10) ? 1 : 0;
            tilt += code == 8 ? 1 : 0;
            bit4 += code == 4 ? 1 : 0;
        }
        int plainLines = 0, sashLines = 0, shtulps = 0;
        for (int l = 1; l <= m.LineCount; ++l) {
            if (partOfLine(l) != i)
                continue;
            const LineRecord& rec = m.LineRecords[l];
            // The shtulp test comes first, so a shtulp inside a sash counts as a shtulp and not as
            // a sash line.
            if (rec.Shtulp)
                ++shtulps;
            else if (rec.NASTVOR)
                ++sashLines;
            else
                ++plainLines;
        }
        QStringList params = partSet(i, false);
        // Eighteen counts follow the twelve part values. The part number is written from 1, though
        // the loop counts from 0.
        params << (noN ? QStringLiteral("1") : QStringLiteral("0")) << integer(i + 1) << integer(m.CurveLow)
               << integer(modelCells) << integer(glazingCells) << integer(fixedAllowed) << integer(fixed)
               << integer(notFixed) << integer(turn) << integer(tiltTurn) << integer(tilt) << integer(bit4)
               << integer(m.ModelType) << integer(plainLines) << integer(sashLines) << integer(shtulps)
               << integer(plainGlass) << integer(withP);
        firstRowOfPart.push_back(rows_);
        fourForms(QStringLiteral("OConstruction"), params, Q, plain);
    }
    {
        // Counted anew over the whole model instead of summed over the parts, so lines and cells
        // that belong to no part are included.
        int plainLines = 0, sashLines = 0, shtulps = 0, fixedAllowed = 0, filled = 0;
        for (int l = 1; l <= m.LineCount; ++l) {
            const LineRecord& rec = m.LineRecords[l];
            rec.Shtulp ? ++shtulps : rec.NASTVOR ? ++sashLines : ++plainLines;
        }
        for (int c = 1; c <= m.ContourCount && c <= MaxContour; ++c)
            if (m.FixedAllowed[c]) {
                ++fixedAllowed;
                if (!filling(c).isEmpty())
                    ++filled;
            }
        double sashQty = 0;
        for (const matlist& item : L.SashMatList.items())
            sashQty += item.quantity;
        auto inUse = [](const std::vector<panel::ProfileRecord>& v) {
            return int(
                std::count_if(v.begin(), v.end(), [](const panel::ProfileRecord& r) { return r.inUse; }));
        };
        // 1 - CurveLow is the number of frame contours: -2 gives 3, numbered -2, -1 and 0.
        add(QStringLiteral("Rabota"),
            {integer(1 - m.CurveLow), integer(int(f.SashRecords.size())), integer(plainLines),
             integer(sashLines), integer(shtulps), integer(inUse(f.choices.expansionProfiles)),
             integer(inUse(f.choices.specialProfiles)), integer(fixedAllowed), num(sashQty), integer(filled),
             integer(f.choices.glazingIndex), F},
            Q, plain);
    }
    run(L.WorkMatList);

    // "OE": once per part, with the first row of that part's work request.
    L.OEMatList.clear();
    {
        // The request gets vectors of its own because its values are copied out of the module's
        // lists, which still hold the work request.
        std::vector<QStringList> params;
        std::vector<double> qty;
        std::vector<ttipr> rows;
        QStringList names;
        // The remembered row is the part's form with both prefixes; its values are sent again
        // under the name "OE", once for each part.
        for (int first : firstRowOfPart) {
            names << QStringLiteral("OE");
            params.push_back(dm.CalcParamLists[std::size_t(first)]);
            qty.push_back(dm.CalcParamQty[std::size_t(first)]);
            rows.push_back(dm.CalcParamRows[std::size_t(first)]);
        }
        if (!names.isEmpty())
            dm._GetMatList(L.OEMatList, MaterialList::kDefaultMaxIndex, names, params, qty, rows, true);
    }
    L.OETotal = 0;
    for (const matlist& item : L.OEMatList.items())
        L.OETotal += item.amount;

    // Without pricing from the caller, the default object sorts the lists; MakeSG1 makes the same
    // choice for the component prices.
    MatListPricing defaultPricing;
    MatListPricing& pricing = f.matInputs.pricing ? *f.matInputs.pricing : defaultPricing;
    pricing.SortSp(L.PMatList, L.SashMatList);
    // Must come after the sorting, whose order the grid takes over, and before the folding, since
    // it adds the components' hardware and finds its items by index.
    MakeSG1(true);

    // Folding: one item per hardware name; items of other prices stay apart so that no money is lost.
    auto& furn = L.FurnMatList.items();
    // The total moves into the quantity and the amount becomes 1, so items of different amounts
    // can be added: 2 of 1.5 and 1 of 2 become 3 and 2, together 5. The product, and so the value,
    // is unchanged.
    for (matlist& item : furn) {
        item.quantity *= item.amount;
        item.amount = 1.0;
    }
    for (std::size_t i = 0; i < furn.size(); ++i)
        for (std::size_t j = i + 1; j < furn.size();) {
            // The merged item is replaced by the last one and the list shortened. j stays put
            // because the item moved there hasn't been compared yet; the order of the list is not
            // kept.
            if (SamePricedItem(furn[j], furn[i])) {
                furn[i].quantity += furn[j].quantity;
                furn[j] = furn.back();
                furn.pop_back();
            } else {
                ++j;
            }
        }
}

// --- Bill of materials -----------------------------------------------------------------------------

void MatListPasses::MakeSG1(bool Value) {
    // Rebuilds the cut list as the bill of materials, so passes that read the cut pieces must be
    // over by now. Material rows are grouped and totalled first, and the components follow with
    // their own rows, requests and prices.
    ConstructionMatLists& L = f.lists;
    CutList& sg = f.sg1;
    sg.cutToHeader();
    for (const MaterialList* l : {&L.ConstrMatList, &L.SashMatList})
        for (const matlist& it : l->items())
            sg.AddToSg1(it.name, cellMark(it.mark), it.amount, it.angle1, it.angle2, it.quantity, {}, {}, {});
    for (const matlist& it : L.PMatList.items())
        sg.AddtoSg1N(it.name, cellMark(it.mark), it.amount, it.angle1, it.angle2, it.quantity);

    // Rows grouped by the construction's profiles, then the rest by equal article.
    std::vector<CutList::Row> temp;
    // The rows are taken out, the grid is cut back to its header, and they return group by group;
    // taken marks those already placed, so none appears twice.
    for (int r = 1; r < sg.rowCount(); ++r)
        temp.push_back(sg.row(r));
    sg.cutToHeader();
    std::vector<bool> taken(temp.size(), false);
    auto appendRow = [&](CutList::Row row) {
        // The row count before appending is the index of the new row, since the header is row 0.
        // The total stays blank until the group is closed.
        row[CutList::ColNumber] = integer(sg.rowCount());
        row[CutList::ColTotal] = QStringLiteral(" ");
        sg.appendRow(row);
    };
    // Writes the sum of length times quantity into the last row of the group: 1200 x 2 and 800 x 1
    // make 3200. One cell that isn't a number leaves the total empty instead of giving a partial
    // sum. A group that got no rows is skipped.
    auto closeGroup = [&](int from) {
        if (sg.rowCount() - 1 < from)
            return;
        double sum = 0;
        bool ok = true;
        for (int r = from; r < sg.rowCount(); ++r) {
            const auto len = text::parseNumber(sg.cell(CutList::ColLength, r));
            const auto qty = text::parseNumber(sg.cell(CutList::ColQuantity, r));
            if (!len || !qty)
                ok = false;
            else
                sum += *len * *qty;
        }
        sg.setCell(CutList::ColTotal, sg.rowCount() - 1, ok ? sg.formatTotal(sum) : QString());
    };
    for (const panel::FictitiousArticleRow& a : f.choices.articles) {
        if (a.NART.isEmpty())
            continue;
        const int from = sg.rowCount();
        for (std::size_t i = 0; i < temp.size(); ++i) {
            const QString& art = temp[i][CutList::ColArticle];
            // Either text may be the beginning of the other, so a row joins both for a shorter and
            // for a longer article. The first entry that matches claims the row, which makes the
            // order of the choices count.
            if (!taken[i] && (art.startsWith(a.NART) || a.NART.startsWith(art))) {
                taken[i] = true;
                appendRow(temp[i]);
            }
        }
        closeGroup(from);
    }
    for (std::size_t i = 0; i < temp.size(); ++i) {
        if (taken[i])
            continue;
        const int from = sg.rowCount();
        // What is left is grouped by the exact article. The text is copied, and the search can
        // start at i because earlier rows have already been placed.
        const QString art = temp[i][CutList::ColArticle];
        for (std::size_t j = i; j < temp.size(); ++j)
            if (!taken[j] && temp[j][CutList::ColArticle] == art) {
                taken[j] = true;
                appendRow(temp[j]);
            }
        closeGroup(from);
    }

    // Components.
    const std::vector<panel::AccessoryRow>& comps = f.choices.accessories;
    // Appends a row from the given cells, leaves the others empty and returns its index, which
    // callers then write into column 0.
    auto newRow = [&](const QStringList& cells) {
        CutList::Row row;
        for (int col = 0; col < CutList::ColumnCount && col < cells.size(); ++col)
            row[std::size_t(col)] = cells[col];
        sg.appendRow(row);
        return sg.rowCount() - 1;
    };
    // The heading is written only when some component will keep a row of its own, through a
    // description or through TIP 6 or 7.
    if (std::any_of(comps.begin(), comps.end(), [](const panel::AccessoryRow& a) {
            return !a.ZDESC.isEmpty() || a.TIP == 6 || a.TIP == 7;
        })) {
        newRow({QString(), "_", "_", "_", "_", "_", "_", "_", "_"});
        const int r =
            newRow({QString(), QStringLiteral("Наименование"), QString(), QString(), QStringLiteral("Д./Ш."),
                    QStringLiteral("Г./В."), QString(), QStringLiteral("К-во")});
        sg.setCell(0, r, integer(r));
    }
    L.KomplMatList.clear();
    // One result per component at the same index as in the choices, so the caller can match them
    // by position.
    L.components.assign(comps.size(), {});
    MatListPricing defaultPricing;
    MatListPricing& pricing = f.matInputs.pricing ? *f.matInputs.pricing : defaultPricing;
    const ColorIds& k = f.colors;
    for (std::size_t ci = 0; ci < comps.size(); ++ci) {
        const panel::AccessoryRow& a = comps[ci];
        ComponentResult& res = L.components[ci];
        QStringList params;
        int gridRow = -1;
        const SashRecord* sash = nullptr;
        // PAR1 is the cell for these kinds. There is no break, so the last record of the cell is
        // used. The pointer refers into SashRecords, which must not grow while the component is
        // handled.
        if (a.TIP == 3 || a.TIP == 5 || a.TIP == 9 || a.TIP == 2)
            for (const SashRecord& s : f.SashRecords)
                if (s.Cell == a.PAR1)
                    sash = &s;
        // TIP 6 is left out because its row is added at the end of the loop; TIP 4 gets no row of
        // its own.
        const bool rowed =
            a.TIP == 1 || a.TIP == 2 || a.TIP == 3 || a.TIP == 5 || a.TIP == 7 || a.TIP == 8 || a.TIP == 9;
        if (rowed) {
            QString c4, c5;
            if (a.TIP == 1 || a.TIP == 8) {
                c4 = integer(a.PAR1);
                c5 = a.PAR3 ? integer(a.PAR2) + u'*' + integer(a.PAR3) : integer(a.PAR2);
                params << integer(a.PAR1) << integer(a.PAR2) << integer(a.PAR3);
                res.p1 = integer(a.PAR1);
                // With TN equal to 1 the piece is shown by area: 1000 by 1500 mm gives the size
                // "1000x1500" and 1.5 square metres.
                if (a.TN == 1) {
                    c4 = integer(a.PAR1) + u'x' + integer(a.PAR2);
                    res.p1 = FormatTrimmed(double(a.PAR1) * a.PAR2 / 1000000, 3, f.decimalSeparator);
                }
            } else if (a.TIP == 3 || a.TIP == 5) {
                // A component on a cell without a sash can't be measured, so the run ends with the
                // message for the user.
                if (!sash)
                    throw EMathError(QString::fromUtf16(kComponentMessage));
                const auto [wc, hc] = corrections(a.SKSSIZE);
                // The absolute value is taken, so the setting's sign doesn't matter; it is
                // deducted at both sides. A height of 1200 with a cut of 5 and a correction of 2
                // gives 1192.
                const double cut = std::fabs(f.matInputs.VCUTOFF);
                // A pair: the cell and its neighbour across a shtulp.
                const SashRecord* other = nullptr;
                // The loop runs for TIP 5 alone. If the neighbouring cell has no sash record, the
                // component is measured as a single sash.
                for (int l = 1; l <= f.model.LineCount && a.TIP == 5; ++l) {
                    const LineRecord& rec = f.model.LineRecords[l];
                    if (!rec.Shtulp || (rec.Cell1 != a.PAR1 && rec.Cell2 != a.PAR1))
                        continue;
                    const int nb = rec.Cell1 == a.PAR1 ? rec.Cell2 : rec.Cell1;
                    for (const SashRecord& s : f.SashRecords)
                        if (s.Cell == nb)
                            other = &s;
                }
                const double h = sash->Height - 2 * cut + hc;
                // A pair is measured across both sashes and the allowance between them: two widths
                // of 600 with a pair value of 10 and a cut of 5 give 1200 + 20 - 10 = 1210, plus
                // the width correction.
                const double w =
                    other ? sash->Width + other->Width + 2 * f.matInputs.pairMullionValue - 2 * cut + wc
                          : sash->Width - 2 * cut + wc;
                c4 = a.TIP == 5 ? FormatTrimmed(w, 1, f.decimalSeparator) : num(w);
                c5 = a.TIP == 5 ? FormatTrimmed(h, 1, f.decimalSeparator) : num(h);
                // The rules get height before width, first as cut and then corrected, while the
                // grid shows width before height. The last value tells whether a second sash was
                // found.
                params << num(sash->Height) << num(sash->Width) << c5 << c4
                       << (other ? QStringLiteral("1") : QStringLiteral("0"));
                res.p1 = integer(std::llround(w)) + u'x' + integer(std::llround(h));
                res.p3 = FormatTrimmed(w * h / 1000000, 3, f.decimalSeparator);
            } else if (a.TIP == 9) {
                const PaneInfo p = pane(a.PAR1);
                const auto [wc, hc] = corrections(a.SKSSIZE);
                c5 = num(p.height + hc);
                c4 = num(p.width + wc);
                params << num(p.height) << num(p.width) << c5 << c4 << QStringLiteral("0");
            }
            gridRow = newRow({QString(), a.NAME, QString(), QStringLiteral(" "), c4, c5});
            sg.setCell(0, gridRow, integer(gridRow));
            if (a.TIP == 2 || a.TIP == 3)
                res.p2 = a.MAT;
            else if (a.TIP == 7)
                res.p2 = a.NAME;
            // Builds the size text with its multipliers: 900 with COL = 2 and Q = 3 becomes
            // "900*2*3". When there is no size the leading "*" is removed, and a PAR2 of -1 leaves
            // the text empty. For TIP 2 the count replaces whatever stood before, so that step has
            // to precede the order quantity.
            QString p1 = res.p1;
            if (a.TIP == 3)
                p1 = QStringLiteral("№") + integer(a.PAR1);
            if (a.COL != 1)
                p1 += u'*' + integer(a.COL);
            if (a.TIP == 2)
                p1 = integer(a.COL);
            if (Q != 1)
                p1 += u'*' + integer(Q);
            if (p1.startsWith(u'*'))
                p1.remove(0, 1);
            res.p1 = a.PAR2 == -1 ? QString() : p1;
            sg.setCell(CutList::ColQuantity, gridRow,
                       FormatTrimmed(double(a.COL) * Q, 3, f.decimalSeparator));
        }
        // Values of the component's sash.
        const int cell = sash ? sash->Cell : 0;
        // Values of the sash follow the size values; without a sash zeros keep their places, so
        // the positions of the later parameters don't move.
        params << (sash ? integer(sash->OpeningFlags) : QStringLiteral("0"))
               << (sash ? integer(sash->ShtulpFlag) : QStringLiteral("0"))
               << integer(f.choices.constructionKindIndex)
               << (sash && cell <= MaxContour ? integer(f.model.OpeningCode[cell]) : QStringLiteral("0"))
               << integer(k.C) << integer(k.CT) << integer(f.reference.profileSystem.id) << integer(cell)
               << integer(f.reference.hardwareId) << integer(k.CV) << integer(k.CN);
        for (int i = 0; i < 6; ++i)
            params << (sash ? num(sash->Sizes[std::size_t(i)]) : QStringLiteral("0"));
        params << integer(Q);
        // This kind has a short parameter list of its own, which replaces everything gathered so
        // far.
        if (a.TIP == 2)
            params = {integer(k.C),
                      integer(k.CT),
                      integer(f.reference.profileSystem.id),
                      integer(f.reference.hardwareId),
                      integer(k.CV),
                      integer(k.CN),
                      integer(Q)};
        // For TIP 7 the count goes in as the first parameter. The request below therefore
        // multiplies by Q alone; using COL as a factor too would count it twice.
        if (a.TIP == 7)
            params.prepend(integer(a.COL));

        // With Value false no materials are requested and the prices in the result keep their
        // initial values; the size texts and grid rows are still made.
        if (Value) {
            const double qty = double(a.COL) * Q;
            // The index of the first item this component will add to either list. The price sums
            // and the accessory lookup start there, so earlier components aren't counted again.
            const int furnFrom = L.FurnMatList.count() + 1;
            const int komplFrom = L.KomplMatList.count() + 1;
            auto request = [&](MaterialList& dest, const QString& group, const QStringList& ps, double factor,
                               const QString& mark) {
                dm.GetMatList(dest, MaterialList::kDefaultMaxIndex, group, ps, factor, 0, 0,
                              QStringLiteral("0"), mark, true, {}, {});
            };
            if (a.TIP == 7)
                request(L.FurnMatList, a.NAME, params, Q, QString());
            else
                request(L.FurnMatList, a.NAME + u'f', params, qty, QStringLiteral(" "));
            // The scratch list holds this component's accessory and lamination materials alone, so
            // they can be shown as grid rows below; the priced copies go to KomplMatList.
            L.KomplScratchList.clear();
            request(L.KomplScratchList, a.NAME + u'p', params, qty, QStringLiteral(" "));
            if (k.C != 1)
                request(L.KomplScratchList, a.NAME + u'l', params, qty, QStringLiteral(" "));
            request(L.KomplMatList, a.NAME + u'p', params, qty, QStringLiteral(" "));
            request(L.KomplMatList, a.NAME + u'o', params, qty, QStringLiteral(" "));
            if (a.TIP == 8) {
                const QStringList sizesOnly{integer(a.PAR1), integer(a.PAR2)};
                request(L.KomplMatList, a.NAME, sizesOnly, qty, QStringLiteral(" "));
                // Nothing was added by any of the requests above, so the component is priced as a
                // glazing unit chosen by its size.
                if (L.KomplMatList.count() + 1 == komplFrom) {
                    const double area = double(a.PAR1) * a.PAR2 / 1000 / 1000;
                    // The sides are ordered, so it doesn't matter which is the width. With small
                    // limits of 400 and 600, a pane of 500 by 300 passes because 300 < 400 and 500
                    // < 600. The small case is tested first and wins if both would apply.
                    const double lo = std::min(a.PAR1, a.PAR2), hi = std::max(a.PAR1, a.PAR2);
                    const GlazingSettings& gs = f.glazing.settings;
                    const auto& ss = gs.CfgSmallGlassSides;
                    const auto& ls = gs.CfgLargeGlassSides;
                    QString group = QStringLiteral("стеклопакет ") + a.NAME;
                    if (area < gs.CfgSmallGlassArea ||
                        (lo < std::min(ss[0], ss[1]) && hi < std::max(ss[0], ss[1])))
                        group = gs.CfgSmallGlassPrefix + group;
                    else if (area > gs.CfgLargeGlassArea ||
                             (lo > std::min(ls[0], ls[1]) && hi > std::max(ls[0], ls[1])))
                        group = gs.CfgLargeGlassPrefix + group;
                    request(L.KomplMatList, group, sizesOnly, qty, QStringLiteral(" "));
                }
            }
            changeLam(L.KomplMatList);
            // Only the hardware added for this component is looked up; the rest had its
            // accessories in HardwarePasses.
            GetAdsToFurn(furnFrom);
            auto sum = [&](bool markup, bool positiveOnly) {
                double total = 0;
                for (const MaterialList* l : {&L.FurnMatList, &L.KomplMatList}) {
                    const int from = l == &L.FurnMatList ? furnFrom : komplFrom;
                    for (int i = from; i <= l->count(); ++i) {
                        const matlist& it = (*l)[i];
                        // A divisor of 0 would make the value a division by zero, so such items
                        // are skipped. With positiveOnly, items whose total is zero or negative
                        // are left out too.
                        if (it.divisor == 0 || (positiveOnly && !(it.amount * it.quantity / it.divisor > 0)))
                            continue;
                        const double price =
                            markup ? pricing.ApplyMarkup(it.ZGroup, it.salePrice, it.costPrice)
                                   : pricing.ApplyDiscount(it.ZGroup, it.salePrice, it.costPrice);
                        total += it.value(price);
                    }
                }
                return total;
            };
            // Taken before the lamination request that follows, so PPrice doesn't include those
            // added items, while PInPrice does. Moving either sum changes the price.
            res.PPrice = sum(true, false);
            if (k.C != 1)
                request(L.KomplMatList, a.NAME + u'l', params, qty, QStringLiteral(" "));
            res.PInPrice = sum(false, true);
        }
        if (a.TIP != 2)
            for (const matlist& it : L.KomplScratchList.items()) {
                const int r = newRow({QString(), it.name, QString(), QStringLiteral("_"), num(it.amount),
                                      QString(), QString(), num(it.quantity)});
                sg.setCell(0, r, integer(r));
            }
        // The row is kept for TIP 7 and for a component with a description; the materials listed
        // under it stay in either case.
        if (gridRow >= 0 && a.TIP != 6 && a.TIP != 7 && a.ZDESC.isEmpty() && a.TIP != 4) {
            // The component's own row goes; the rows added after it move up.
            sg.removeRow(gridRow);
        }
        if (a.TIP == 6) {
            const int r =
                newRow({QString(), a.NAME, QString(), QStringLiteral(" "), integer(a.PAR1), QString(),
                        QString(), FormatTrimmed(double(a.COL) * Q, 3, f.decimalSeparator)});
            sg.setCell(0, r, integer(r));
        }
    }
}

// --- Store list ----------------------------------------------------------------------------------

void MatListPasses::MakeSklad() {
    // Joins seven lists into the store list with one entry per priced item. The "OE" list isn't
    // part of it. Components and hardware must be complete, so it belongs after the passes.
    ConstructionMatLists& L = f.lists;
    MaterialList& total = f.TotalMatList;
    total.clear();
    for (const MaterialList* l : {&f.glazing.PaneMatList, &L.ConstrMatList, &L.PMatList, &L.SashMatList,
                                  &L.FurnMatList, &L.KomplMatList, &L.WorkMatList})
        for (const matlist& it : l->items())
            total.append() = it;
    // Here the total goes into the amount and the quantity becomes 1, the reverse of the hardware
    // list, so equal items can be merged by adding amounts: 3 of 2 and 1 of 4 give 10.
    for (matlist& it : total.items()) {
        it.amount *= it.quantity;
        it.quantity = 1.0;
    }
    // The store list already has its copies, so this doesn't touch them. An item whose amount is 1
    // stays as it is, which makes a repeated call harmless.
    for (matlist& it : L.FurnMatList.items()) {
        it.quantity *= it.amount;
        it.amount = 1.0;
    }
    auto& items = total.items();
    for (std::size_t i = 0; i < items.size(); ++i)
        for (std::size_t j = i + 1; j < items.size();) {
            // As in the hardware folding, the last item fills the gap and is compared next, so j
            // isn't advanced.
            if (SamePricedItem(items[j], items[i])) {
                items[i].amount += items[j].amount;
                items[j] = items.back();
                items.pop_back();
            } else {
                ++j;
            }
        }
}

QStringList MatListPasses::BarsWithoutMaterial() const {
    // The bars the shop cuts: the rack's profiles and the beads of the glazing.
    const ProfileParams& p = f.profile;
    QStringList bars{p.FrameArticle,         p.ImpostArticle,        p.InnerImpostArticle, p.SashArticle,
                     p.ShtulpArticle,        p.SashAddOnArticle,     p.SashBeadArticle,    p.FrameBeadArticle,
                     p.PanelSashBeadArticle, p.PanelFixedBeadArticle};
    // The threshold's article counts only when the profile has a threshold, so a leftover article
    // isn't looked for.
    if (p.HasThreshold)
        bars << p.ThresholdArticle;
    // Waits until the caches are loaded; the shared pointer keeps this set alive for the whole
    // loop.
    const std::shared_ptr<const MatListCaches> caches = dm.waitForCaches();
    QStringList missing;
    for (int r = 1; r < f.sg1.rowCount(); ++r) {
        const QString& article = f.sg1.cell(CutList::ColArticle, r);
        // Empty articles are skipped first, because a profile without some part may put an empty
        // text into bars. An article on several pieces is reported once, in the order of the cut
        // list.
        if (article.isEmpty() || !bars.contains(article) || missing.contains(article))
            continue;
        if (caches->findByName(article) < 0)
            missing << article;
    }
    return missing;
}

void MatListPasses::WarnOfBarsWithoutMaterial() {
    // A piece whose article names no material has no length in the material list: it would be
    // missing from the price and from production without a word.
    if (!f.flags.showCalcWarnings || !f.prompt)
        return;
    // Told once per construction: a firm that recalculates or cuts the same construction again
    // has already read it.
    QStringList missing;
    // The key joins the order item and the article, so another construction with the same profile
    // still gets its warning. The check itself marks the article as told, so it is made only after
    // it is known that the warning can be shown.
    for (const QString& article : BarsWithoutMaterial())
        if (dm.FirstTimeThisSession(
                QStringLiteral("без материала %1: %2").arg(f.flags.orderItemKey).arg(article)))
            missing << article;
    if (missing.isEmpty())
        return;
    // A warning only: the calculation goes on and the piece stays in the cut list.
    f.prompt->warning(QStringLiteral("Внимание! Для профиля %1 нет материала в справочнике: детали не войдут в "
                                     "список материалов, цену и раскрой!")
                          .arg(missing.join(QStringLiteral(", "))));
}

void MatListPasses::Run() {
    // A false rule fails the run unless the user may override it or a batch runs tolerantly.
    dm.Options.ShowCalcWarnings = f.flags.showCalcWarnings;
    // Set before the first request, since each pass below evaluates rules under these options.
    dm.Options.WarningsOnly = f.flags.accessSlot0Granted || f.flags.batch;
    // The order is fixed: the coefficients borrow and empty the construction list, the
    // construction pass fills it and the sash list, and the hardware pass reads both and rebuilds
    // the cut list. MakeSklad isn't called here.
    CoefficientPass();
    ConstructionPasses();
    HardwarePasses();
}

} // namespace calc
