// Machining operations per bar and production records per piece.
#include "calculation/productiondata.h"

#include "calculation/matlistdata.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cmath>

namespace calc {

using namespace geometry;

namespace {

// Builds, for a cut bar, the list of named machining operations with their positions, and keeps
// per-piece production records beside it. A bar arrives with two coordinate sets, is oriented, and
// is turned into local coordinates measured from its start. Those go out as text parameters to the
// material list, where a returned item's name becomes an operation and its amount becomes a
// position. The collected operations are then cleaned of duplicates and opposite pairs and spread
// apart by the configured rules. Cut images reuse the bar and copy number remembered by the latest
// bar call, so that call has to come first.
constexpr double kEps = 0.00001;

QString number(double v) {
    return text::formatNumber(v);
}

// Text that does not parse counts as 0, so a malformed position or rule number behaves like a zero
// rather than stopping the run.
double value(const QString& s) {
    return text::parseNumber(s).value_or(0);
}

// "NAME-NUMBER": the name and the number after the last "-".
std::pair<QString, double> nameAndNumber(const QString& s) {
    // Searching from the right lets a name contain hyphens itself: "A-B-40" gives "A-B" and 40.
    // Without a hyphen, or with one only at the very start, the whole text is the name and the
    // number is 0.
    const qsizetype at = s.lastIndexOf(u'-');
    if (at <= 0)
        return {s.trimmed(), 0};
    return {s.left(at).trimmed(), value(s.mid(at + 1).trimmed())};
}

// The edges of every sash cell the programs look at (opening, right-angled), read from the model
// once for all the bar's programs.
struct SashCellEdges {
    int cell = 0;
    std::vector<Segment> edges; // edge k from vertex k to vertex k + 1
};

// Cells count from 1 and the scan is capped at MaxContour. Fixed and non-orthogonal cells are left
// out here, so the later loops need not test for them.
std::vector<SashCellEdges> sashCellEdges(const ModelGeometry& m) {
    std::vector<SashCellEdges> out;
    for (int c = 1; c <= m.ModelCellCount && c <= MaxContour; ++c) {
        if (m.OpeningCode[c] == OpeningFixed || m.CellIsOrthogonal[c] == 0)
            continue;
        SashCellEdges cell{c, {}};
        // n vertices give n - 1 edges. No edge is added from the last vertex back to the first, so
        // a closed outline depends on the contour repeating its first vertex.
        const int n = ContourVertexCount(m, c);
        for (int k = 0; k + 1 < n; ++k)
            cell.edges.push_back(Segment::of(ContourVertex(m, c, k).value_or(Point{}),
                                             ContourVertex(m, c, k + 1).value_or(Point{})));
        out.push_back(std::move(cell));
    }
    return out;
}

} // namespace

// A bar in both coordinate sets, with its local frame, and the sash cells it is machined for.
struct ProductionData::Bar {
    Segment first, second;
    std::vector<SashCellEdges> sashCells;
    double length = 0;
    // Decides which model lines may count as junctions on this bar: those whose NASTVOR is
    // non-zero, or those where it is zero.
    bool onSash = false;
    double scale = 1;
    // Per axis: the origin of each set and the sign (+1 forward, -1 backward).
    double originX1 = 0, originY1 = 0, originX2 = 0, originY2 = 0;
    double signX = 1, signY = 1;

    // Distance from the bar's start, made positive in its running direction and then scaled. For a
    // bar from X 900 to X 100 at scale 1, the origin is 900 and the sign -1, so 900 maps to 0 and
    // 100 maps to 800.
    double lx1(double v) const { return (v - originX1) * signX * scale; }
    double ly1(double v) const { return (v - originY1) * signY * scale; }
    double lx2(double v) const { return (v - originX2) * signX * scale; }
    double ly2(double v) const { return (v - originY2) * signY * scale; }
    // Eight texts in a fixed order, the first set's two ends and then the second set's. They open
    // the parameter lists built here, so changing the order shifts what the material groups
    // receive.
    QStringList localSets() const {
        return {number(lx1(first.X1)),  number(ly1(first.Y1)),  number(lx1(first.X2)),
                number(ly1(first.Y2)),  number(lx2(second.X1)), number(ly2(second.Y1)),
                number(lx2(second.X2)), number(ly2(second.Y2))};
    }
};

ProductionData::ProductionData(CalculationRun& form) : f(form) {}

// The f.dmr test matters beyond the settings: request and MakeSashFubPrograms dereference it
// without checking again, and rely on MakeBaseProgsForRama having returned early when this is
// false.
bool ProductionData::making() const {
    return f.flags.productionFlag && (settings.ClientNumber == 0 || settings.ClientNumber == 68) && f.dmr;
}

void ProductionData::ClearProductionData() {
    store.clear();
    ProductionItems.clear();
}

// Collects the ids and one horizontal and one vertical value for piece number index, which counts
// from 1. Repeated calls append ids, but the value for a given direction is overwritten by the
// latest call.
void ProductionData::AddIDToCntrs(int index, const QString& id, const QString& text, int v, bool horizontal) {
    if (!f.flags.productionFlag || index < 1)
        return;
    const bool ids = settings.ClientNumber == 0 || settings.ClientNumber == 68;
    // Text and colours are set only when the list grows, and only on the new last item. Jumping
    // from size 2 to index 5 leaves items 3 and 4 with default contents, and a later call for them
    // does not fill in the text.
    if (index > int(ProductionItems.size())) {
        ProductionItems.resize(std::size_t(index));
        ProductionItem& item = ProductionItems[std::size_t(index - 1)];
        item.text = text;
        item.colour1 = f.colors.C - 1;
        item.colour2 = f.colors.CT - 1;
    }
    ProductionItem& item = ProductionItems[std::size_t(index - 1)];
    // An empty entry is still appended for other clients, so the number of ids keeps matching the
    // number of calls.
    item.ids << (ids ? id : QString());
    (horizontal ? item.horizontalValue : item.verticalValue) = v;
}

// Works on lastBar_ and lastCopy_, which MakeBaseProgsForRama sets even when it builds no program.
// Kinds 2 and 3 refine that bar by looking it up in the model; if nothing matches, the bar is used
// as it was handed over and the component list stays empty.
void ProductionData::MakeCutImage(int kind, const QString& id) {
    if (!cutImages || !f.flags.productionFlag)
        return;
    const ModelGeometry& m = f.model;
    Segment piece = lastBar_;
    QStringList components;
    if (kind == 2) {
        // Mullions hand over their bar with the smaller coordinates first: the line itself is wanted.
        for (int i = 1; i <= m.LineCount; ++i) {
            const LineRecord& l = m.LineRecords[i];
            // Compares the bounding box of the line with the bar, which restores the line's own
            // direction. The first line with a matching box wins.
            if (cmp(std::min(l.X1, l.X2), piece.X1) && cmp(std::min(l.Y1, l.Y2), piece.Y1) &&
                cmp(std::max(l.X1, l.X2), piece.X2) && cmp(std::max(l.Y1, l.Y2), piece.Y2)) {
                piece = {l.X1, l.Y1, l.X2, l.Y2};
                break;
            }
        }
    } else if (kind == 3) {
        // The sash whose contour walks along the side in its direction.
        for (int c = 1; c <= m.ModelCellCount && c <= MaxContour; ++c) {
            const int n = ContourVertexCount(m, c);
            bool found = false;
            // The start must match vertex k and the end vertex k + 1, so a neighbouring sash that
            // runs along the same side in the opposite direction is not taken.
            for (int k = 0; k + 1 < n && !found; ++k)
                found = samePoint(ContourVertex(m, c, k).value_or(Point{}), piece.start()) &&
                        samePoint(ContourVertex(m, c, k + 1).value_or(Point{}), piece.end());
            if (!found)
                continue;
            for (const panel::AccessoryRow& a : f.choices.accessories)
                if (a.TIP == 3 && a.PAR1 == c)
                    components << a.NAME;
            break;
        }
    }
    cutImages->params.Kind = kind;
    cutImages->ProductionFlag = true;
    cutImages->MakeCutImage(f.model, id, lastCopy_, piece.X1, piece.Y1, piece.X2, piece.Y2,
                            components.join(u", "));
}

// Appends to the program, so several groups can add to the same one. Names and positions grow
// together and must stay index-aligned, because the clean-up steps address both with one index.
void ProductionData::request(BaseProgram& p, const QString& group, const QStringList& params) {
    scratch_.clear();
    // A quantity below 1 is raised to 1 for the lookup.
    f.dmr->GetMatList(scratch_, MaterialList::kDefaultMaxIndex, group, params,
                      std::max(1, f.choices.quantity), 0, 0, QStringLiteral("0"), QStringLiteral(" "), true,
                      {}, {});
    for (const matlist& it : scratch_.items()) {
        p.names << it.name;
        p.positions << number(it.amount);
    }
}

void ProductionData::MakeBarFubProgram(BaseProgram& p, const Bar& bar, const QString& group) {
    QStringList params = bar.localSets();
    params << number(bar.length) << QString::number(GetProfType(bar.first));
    request(p, group, params);
}

// Entry point for one bar. A call with copyFlag set repeats the program last in the store under
// another key; otherwise a program is built from the geometry and stored under its key.
void ProductionData::MakeBaseProgsForRama(const QString& article, const QString& key, int copyFlag,
                                          const Segment& firstIn, const Segment& secondIn, double length,
                                          int onSash, int mullion) {
    // This runs before the making() test because cut images need the bar and copy number even when
    // no programs are made. An original is copy 1, and following copies count 2, 3 and so on while
    // lastBar_ stays unchanged.
    if (copyFlag) {
        ++lastCopy_;
    } else {
        lastBar_ = firstIn;
        lastCopy_ = 1;
    }
    if (!making())
        return;
    if (copyFlag) {
        if (store.programs.empty())
            return;
        const BaseProgram previous = store.programs.back();
        // keys and programs are parallel lists: a known key has its program replaced in place, a
        // new one is appended to both.
        const qsizetype at = store.keys.indexOf(key);
        if (at >= 0) {
            store.programs[std::size_t(at)] = previous;
        } else {
            store.keys << key;
            store.programs.push_back(previous);
        }
        return;
    }
    Bar bar;
    bar.first = firstIn;
    bar.second = secondIn;
    const bool vertical = std::fabs(bar.first.X1 - bar.first.X2) <= kEps;
    const bool horizontal = std::fabs(bar.first.Y1 - bar.first.Y2) <= kEps;
    // A slanted bar leaves before its key is added, so it puts no empty program into the store.
    // Coordinates differing by no more than kEps count as equal.
    if (!vertical && !horizontal)
        return;
    qsizetype at = store.keys.indexOf(key);
    if (at < 0) {
        store.keys << key;
        store.programs.emplace_back();
        at = store.keys.size() - 1;
    }
    BaseProgram& p = store.programs[std::size_t(at)];
    // Starts from an empty program, so building the same key again replaces the earlier operations
    // and resets the direction instead of adding to them.
    p = BaseProgram{};
    const ModelGeometry& m = f.model;
    // Both coordinate sets must turn together, otherwise their ends would no longer correspond.
    // Turning the bar also exchanges side A and side B, since the side is worked out from the
    // bar's direction.
    auto swapEnds = [&bar] {
        std::swap(bar.first.X1, bar.first.X2);
        std::swap(bar.first.Y1, bar.first.Y2);
        std::swap(bar.second.X1, bar.second.X2);
        std::swap(bar.second.Y1, bar.second.Y2);
    };
    bar.sashCells = sashCellEdges(m);
    // A vertical mullion is turned by a vote among the sash edges lying along it: it flips when
    // fewer of them share its profile type than differ from it. With 1 equal and 2 different it
    // flips; a tie, including no edges at all, leaves it alone. A horizontal mullion is turned
    // whenever its setting is on.
    if (mullion && vertical && settings.CfgUnfoldImpost) {
        const int barType = GetProfType(bar.first);
        int same = 0, other = 0;
        for (const SashCellEdges& cell : bar.sashCells)
            for (const Segment& e : cell.edges) {
                if (!Online(bar.first, e.start(), e.end()) && !Online(e, bar.first.start(), bar.first.end()))
                    continue;
                (GetProfType(e) == barType ? same : other)++;
            }
        if (same < other)
            swapEnds();
    } else if (mullion && horizontal && settings.CfgUnfoldHorizontalImpost) {
        swapEnds();
    }
    bar.length = length;
    bar.onSash = onSash != 0;
    bar.scale = m.ModelScale;
    // A forward axis starts at the lower coordinate. A backward one starts at the first end and
    // gets sign -1, so local values still grow from the start. This has to follow the possible
    // swap above, and one backward axis is enough to set direction 2.
    if (bar.first.X1 <= bar.first.X2) {
        bar.originX1 = bar.first.X1;
        bar.originX2 = std::min(bar.second.X1, bar.second.X2);
    } else {
        bar.signX = -1;
        bar.originX1 = bar.first.X1;
        bar.originX2 = bar.second.X1;
        p.direction = 2;
    }
    if (bar.first.Y1 <= bar.first.Y2) {
        bar.originY1 = bar.first.Y1;
        bar.originY2 = std::min(bar.second.Y1, bar.second.Y2);
    } else {
        bar.signY = -1;
        bar.originY1 = bar.first.Y1;
        bar.originY2 = bar.second.Y1;
        p.direction = 2;
    }

    MakeBarFubProgram(p, bar, article + QStringLiteral("_fub_1"));
    // In a pair, the first group is asked once for the whole bar with its junctions, the second
    // per matching sash cell. The 10 series serves horizontal bars and the 20 series vertical
    // ones; both are called, and the callee returns at once for the wrong orientation.
    const struct {
        const char* a;
        const char* b;
        Side side;
    } pairs[] = {{"10", "11", Side::Both}, {"12", "13", Side::A}, {"14", "15", Side::B}};
    for (const auto& pair : pairs)
        MakeSashFubPrograms(p, bar, article + QStringLiteral("_fub_") + QLatin1String(pair.a),
                            article + QStringLiteral("_fub_") + QLatin1String(pair.b), pair.side, false);
    const struct {
        const char* a;
        const char* b;
        Side side;
    } vpairs[] = {{"20", "21", Side::Both}, {"22", "23", Side::A}, {"24", "25", Side::B}};
    for (const auto& pair : vpairs)
        MakeSashFubPrograms(p, bar, article + QStringLiteral("_fub_") + QLatin1String(pair.a),
                            article + QStringLiteral("_fub_") + QLatin1String(pair.b), pair.side, true);

    // Duplicates must go before opposites. Positions 5, 5 and -5 first become 5 and -5 and then
    // cancel completely; in the reverse order one 5 would survive.
    RemoveDuplicates(p);
    RemoveOpposites(p);
    // Rules run in settings order, and a later rule sees positions already moved by earlier ones.
    for (const CloseOperationRule& rule : settings.rules)
        if (!rule.rule.trimmed().isEmpty())
            ApplyCloseOperationRule(p, rule);
}

// Splits the bar at the lines that meet it, matches the resulting segments with sash edges, and
// queries name2 for the cells that match. It then queries name1 with a summary of the junctions
// and the opening codes per segment.
void ProductionData::MakeSashFubPrograms(BaseProgram& p, const Bar& bar, const QString& name1,
                                         const QString& name2, Side side, bool vertical) {
    const Segment& b = bar.first;
    if (vertical ? std::fabs(b.X1 - b.X2) > kEps : std::fabs(b.Y1 - b.Y2) > kEps)
        return;
    const ModelGeometry& m = f.model;
    const double dx = b.X2 - b.X1, dy = b.Y2 - b.Y1;
    const double len = std::hypot(dx, dy);
    // -1 side A, +1 side B, 0 on the bar's line.
    auto sideOf = [&](Point q) {
        // Dividing the cross product by the length gives the distance from the bar's line, so kEps
        // is compared with a distance. For a bar from (0,0) to (100,0), the point (50,20) gives
        // 2000 / 100 = 20, which is side B. A zero-length bar is caught before the division.
        const double cross = dx * (q.Y - b.Y1) - dy * (q.X - b.X1);
        if (len == 0 || std::fabs(cross) / len <= kEps)
            return 0;
        return cross < 0 ? -1 : 1;
    };
    struct Junction {
        double along = 0; // coordinate along the bar
        int shtulp = 0;
        double distance = 0;
    };
    std::vector<Junction> junctions;
    for (int i = 1; i <= m.LineCount; ++i) {
        const LineRecord& l = m.LineRecords[i];
        if ((l.NASTVOR != 0) != bar.onSash)
            continue;
        const Point e1{l.X1, l.Y1}, e2{l.X2, l.Y2};
        const bool on1 = Online(b, e1), on2 = Online(b, e2);
        // A junction has exactly one end on the bar. Lines with both ends on it run along it, and
        // lines with neither do not meet it.
        if (on1 == on2)
            continue;
        const int s1 = sideOf(e1), s2 = sideOf(e2);
        if (side == Side::A && (s1 > 0 || s2 > 0))
            continue;
        if (side == Side::B && (s1 < 0 || s2 < 0))
            continue;
        const Point on = on1 ? e1 : e2;
        junctions.push_back({vertical ? on.Y : on.X, l.Shtulp, std::hypot(on.X - b.X1, on.Y - b.Y1)});
    }
    // Sorting by distance from the start makes the numbering follow the bar's direction, also when
    // it runs towards smaller coordinates. Lines meeting at the same point keep their model order.
    std::stable_sort(junctions.begin(), junctions.end(),
                     [](const Junction& a, const Junction& c) { return a.distance < c.distance; });

    auto at = [&](double along) { return vertical ? Point{b.X1, along} : Point{along, b.Y1}; };
    // Start, junctions and end bound the segments, so there is one more segment than junctions: a
    // bar from 0 to 1000 with a junction at 400 gives 0-400 and 400-1000. Two junctions at one
    // point still enclose a segment, of length zero, that takes up a number.
    std::vector<Point> bounds{b.start()};
    for (const Junction& j : junctions)
        bounds.push_back(at(j.along));
    bounds.push_back(b.end());

    const int segments = int(bounds.size()) - 1;
    std::vector<int> sameCode(std::size_t(segments), 0), oppositeCode(std::size_t(segments), 0);
    const ProfileOffsets offsets{f.profile.FramePar4, f.profile.ThresholdPar4, f.profile.ImpostPar4,
                                 f.profile.ShtulpPar1};
    const double s = bar.scale;
    const int barType = GetProfType(b);
    for (int k = 0; k < segments; ++k) {
        const Segment seg = Segment::of(bounds[std::size_t(k)], bounds[std::size_t(k + 1)]);
        const int segType = GetProfType(seg);
        for (const SashCellEdges& cell : bar.sashCells) {
            const int c = cell.cell;
            for (const Segment& edge : cell.edges) {
                if (!Online(edge, seg.start(), seg.end()))
                    continue;
                // The codes are recorded before the side filter, so the name1 query sees both
                // classes of sash whatever side was requested. If several edges cover a segment,
                // the last one's code stays; 0 remains where none matched.
                const bool sameClass = GetProfType(edge) == segType;
                (sameClass ? sameCode : oppositeCode)[std::size_t(k)] = m.OpeningCode[c];
                // Here the side is chosen by profile type: side A takes edges whose type differs
                // from the segment's, side B those whose type is equal, and Both takes either.
                const bool taken = sameClass ? side != Side::A : side != Side::B;
                if (!taken)
                    continue;
                const std::optional<Box> box0 = GetDimOfSTVORKA(m, c);
                if (!box0)
                    continue;
                Box box = *box0;
                Box rect = box;
                // GetSO's result is divided by the scale to reach model units: at scale 2, an
                // offset of 40 moves the side by 20, which the local conversion later multiplies
                // back. The X sides must be done first, because the Y offsets are looked up along
                // the already narrowed width.
                rect.MinX = box.MinX + GetSO(m, {box.MinX, box.MinY, box.MinX, box.MaxY}, offsets) / s;
                rect.MaxX = box.MaxX - GetSO(m, {box.MaxX, box.MinY, box.MaxX, box.MaxY}, offsets) / s;
                rect.MinY = box.MinY + GetSO(m, {rect.MinX, box.MinY, rect.MaxX, box.MinY}, offsets) / s;
                rect.MaxY = box.MaxY - GetSO(m, {rect.MinX, box.MaxY, rect.MaxX, box.MaxY}, offsets) / s;
                // After the swap, Min means the side nearer the bar's start and may be the larger
                // number. Both boxes swap together to stay paired, and the height and width sent
                // below therefore use absolute differences.
                if (!vertical && std::fabs(rect.MinX - b.X1) > std::fabs(rect.MaxX - b.X1)) {
                    std::swap(rect.MinX, rect.MaxX);
                    std::swap(box.MinX, box.MaxX);
                }
                if (vertical && std::fabs(rect.MinY - b.Y1) > std::fabs(rect.MaxY - b.Y1)) {
                    std::swap(rect.MinY, rect.MaxY);
                    std::swap(box.MinY, box.MaxY);
                }
                // Groups that name no material give no operations: when none of the cell's does,
                // its parameters are not written out.
                bool wanted = f.dmr->namesMaterial(name2);
                for (const panel::AccessoryRow& a : f.choices.accessories)
                    wanted = wanted || (a.TIP == 3 && a.PAR1 == c &&
                                        (f.dmr->namesMaterial(name2 + u'_' + a.NAME) ||
                                         f.dmr->namesMaterial(a.NAME + QStringLiteral("_FUB"))));
                if (!wanted)
                    continue;
                QStringList params = bar.localSets();
                params.reserve(params.size() + 16);
                params << number(bar.length) << QString::number(barType) << QString::number(segType)
                       << number(bar.lx1(box.MinX)) << number(bar.ly1(box.MinY)) << number(bar.lx1(box.MaxX))
                       << number(bar.ly1(box.MaxY)) << number(bar.lx2(rect.MinX))
                       << number(bar.ly2(rect.MinY)) << number(bar.lx2(rect.MaxX))
                       << number(bar.ly2(rect.MaxY)) << QString::number(m.OpeningCode[c])
                       << number(std::fabs(rect.MaxY - rect.MinY) * s)
                       << number(std::fabs(rect.MaxX - rect.MinX) * s)
                       << QString::number(vertical ? m.ShtulpType(c) : 0);
                request(p, name2, params);
                for (const panel::AccessoryRow& a : f.choices.accessories) {
                    if (a.TIP != 3 || a.PAR1 != c)
                        continue;
                    QStringList more = params;
                    // The accessory's PAR2 goes in front, so in these groups the shared parameters
                    // sit one place later than in the name2 query.
                    more.prepend(QString::number(a.PAR2));
                    request(p, name2 + u'_' + a.NAME, more);
                    request(p, a.NAME + QStringLiteral("_FUB"), more);
                }
            }
        }
    }

    if (!f.dmr->namesMaterial(name1))
        return;
    QStringList params = bar.localSets();
    // The list has a fixed layout: the fields above, 9 junction positions, 10 codes of differing
    // type, 10 of equal type and 9 shtulp values. Nine junctions make ten segments; unused places
    // are filled with 0 and anything beyond is dropped.
    params.reserve(params.size() + 2 + 9 + 10 + 10 + 9);
    params << number(bar.length) << QString::number(barType);
    for (int j = 0; j < 9; ++j)
        params << (j < int(junctions.size())
                       ? QString::number(std::llround(vertical ? bar.ly2(junctions[std::size_t(j)].along)
                                                               : bar.lx2(junctions[std::size_t(j)].along)))
                       : QStringLiteral("0"));
    for (int k = 0; k < 10; ++k)
        params << QString::number(k < segments ? oppositeCode[std::size_t(k)] : 0);
    for (int k = 0; k < 10; ++k)
        params << QString::number(k < segments ? sameCode[std::size_t(k)] : 0);
    for (int j = 0; j < 9; ++j)
        params << QString::number(j < int(junctions.size()) ? junctions[std::size_t(j)].shtulp : 0);
    request(p, name1, params);
}

void ProductionData::RemoveDuplicates(BaseProgram& p) {
    for (qsizetype i = 0; i < p.names.size(); ++i)
        for (qsizetype j = i + 1; j < p.names.size();) {
            // Positions are compared as numbers, so different spellings of one value still match.
            // The first occurrence stays, and j does not advance after a removal because the next
            // entry has moved into its place.
            if (p.names[j] == p.names[i] && value(p.positions[j]) == value(p.positions[i])) {
                p.names.removeAt(j);
                p.positions.removeAt(j);
            } else {
                ++j;
            }
        }
}

// Cancels pairs of the same operation whose position texts differ only by a leading minus, such as
// 12 and -12. Both disappear, and one entry cancels at most one partner.
void ProductionData::RemoveOpposites(BaseProgram& p) {
    for (qsizetype i = 0; i < p.names.size();) {
        bool removed = false;
        for (qsizetype j = i + 1; j < p.names.size(); ++j) {
            const QString a = p.positions[i].trimmed(), b = p.positions[j].trimmed();
            if (p.names[j] == p.names[i] && (a == u'-' + b || b == u'-' + a)) {
                // The later index is removed first so that i still points at the right entry.
                p.names.removeAt(j);
                p.positions.removeAt(j);
                p.names.removeAt(i);
                p.positions.removeAt(i);
                removed = true;
                break;
            }
        }
        if (!removed)
            ++i;
    }
}

// Keeps one operation out of zones around others. With rule "OP-50" and zones "A-20", an A at 100
// blocks 80 to 120; an OP at 110 is replaced by two, at 79 and 121. These lie 42 apart, less than
// 50, so the final pass drops the one at 121.
void ProductionData::ApplyCloseOperationRule(BaseProgram& p, const CloseOperationRule& rule) {
    const auto [operation, distance] = nameAndNumber(rule.rule);
    struct Zone {
        double lo, hi;
    };
    std::vector<Zone> zones;
    for (const QString& entry : rule.zones.split(u',', Qt::SkipEmptyParts)) {
        const auto [name, half] = nameAndNumber(entry);
        for (qsizetype i = 0; i < p.names.size(); ++i)
            if (p.names[i] == name) {
                const double at = value(p.positions[i]);
                zones.push_back({at - half, at + half});
            }
    }
    // Zones that overlap or lie no more than 1 apart become one, and the search restarts because
    // the grown zone may now reach others. The gap of 1 matters below: an operation moved 1 past a
    // zone's edge then cannot land inside a neighbouring zone.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < zones.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < zones.size() && !merged; ++j)
                if (zones[j].lo <= zones[i].hi + 1 && zones[i].lo <= zones[j].hi + 1) {
                    zones[i] = {std::min(zones[i].lo, zones[j].lo), std::max(zones[i].hi, zones[j].hi)};
                    zones.erase(zones.begin() + qsizetype(j));
                    merged = true;
                }
    }
    for (qsizetype i = 0; i < p.names.size(); ++i) {
        if (p.names[i] != operation)
            continue;
        const double at = value(p.positions[i]);
        for (const Zone& z : zones)
            if (at > z.lo && at < z.hi) {
                p.positions[i] = number(z.lo - 1);
                p.names.insert(i + 1, operation);
                p.positions.insert(i + 1, number(z.hi + 1));
                // Steps over the entry just inserted, which already lies outside the zones.
                ++i;
                break;
            }
    }
    // The earlier entry in list order survives, whichever has the smaller position. A rule without
    // a number has distance 0 and removes nothing here.
    for (bool removed = true; removed;) {
        removed = false;
        for (qsizetype i = 0; i < p.names.size() && !removed; ++i)
            for (qsizetype j = i + 1; j < p.names.size() && !removed; ++j)
                if (p.names[i] == operation && p.names[j] == operation &&
                    std::fabs(value(p.positions[i]) - value(p.positions[j])) < distance) {
                    p.names.removeAt(j);
                    p.positions.removeAt(j);
                    removed = true;
                }
    }
}

} // namespace calc
