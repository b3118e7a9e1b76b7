// Where a pane sits inside its cell: the distance of the glass from each model line under a side,
// the rectangle of a rectangular cell and the inner outline of any other cell.
#include "calculation/glazing.h"
#include "calculation/calculationrun.h"

#include <cmath>
#include <numbers>
#include <tuple>

namespace calc {

using namespace geometry;

namespace {

constexpr auto kPaneOnThresholdMessage = u"Пакет не может устанавливаться на порог!";
constexpr double kPi = std::numbers::pi;
constexpr byte kOpeningBits = OpeningTurnLeft | OpeningTurnRight | OpeningBottom | OpeningTilt;

// Signed radius of edge k in model units, 0 for a straight edge. An index outside the list, the
// text "0" and a text without a value all count as straight, so callers need no range check.
double arcOf(const ModelGeometry& m, int contour, int k) {
    const QStringList& arcs = m.ContourArcs[contour];
    if (k < 0 || k >= arcs.size() || arcs[k] == u"0")
        return 0;
    return ContourValue(arcs[k]).value_or(0);
}

// Contours from CurveLow up to 0 are searched as the frame's outline. Arc edges are skipped,
// because lying on the chord of an arc does not mean lying on the frame.
bool onFrameEdge(const ModelGeometry& m, Point a, Point b) {
    for (int c = m.CurveLow; c <= 0; ++c) {
        const std::vector<Point> pts = ClosedContourVertices(m, c);
        for (int k = 0; k + 1 < int(pts.size()); ++k)
            if (arcOf(m, c, k) == 0 &&
                Online(Segment::of(pts[std::size_t(k)], pts[std::size_t(k + 1)]), a, b))
                return true;
    }
    return false;
}

// 0 none, 1 ordinary mullion, 2 inner mullion of a sash, 3 shtulp.
int lineUnder(const ModelGeometry& m, Point a, Point b) {
    // Several lines can run under one side; the highest kind wins, so a shtulp outranks an inner
    // mullion and that outranks an ordinary one.
    int kind = 0;
    for (int i = 1; i <= m.LineCount; ++i) {
        const LineRecord& l = m.LineRecords[i];
        if (!Online(Segment{l.X1, l.Y1, l.X2, l.Y2}, a, b))
            continue;
        const int k = l.Shtulp != 0 ? 3 : l.NASTVOR != 0 ? 2 : 1;
        kind = std::max(kind, k);
    }
    return kind;
}

// Twice the signed area of the triangle o, a, b; the sign tells on which side of o->a the point b
// lies. Summed along a closed outline with o at the origin, it gives twice the outline's signed
// area.
double cross(Point o, Point a, Point b) {
    return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
}

// Points that coincide give a zero vector instead of a division by zero; intersect() then finds a
// zero determinant and returns nothing.
Point unit(Point from, Point to) {
    const double len = std::hypot(to.X - from.X, to.Y - from.Y);
    if (len == 0)
        return {0, 0};
    return {(to.X - from.X) / len, (to.Y - from.Y) / len};
}

// Solves p1 + t * d1 for the point on the second line by taking the cross product of both sides
// with d2. Parallel directions make det vanish and give no point, so callers must have a fallback.
std::optional<Point> intersect(Point p1, Point d1, Point p2, Point d2) {
    const double det = d1.X * d2.Y - d1.Y * d2.X;
    if (std::fabs(det) < 1e-12)
        return std::nullopt;
    const double t = ((p2.X - p1.X) * d2.Y - (p2.Y - p1.Y) * d2.X) / det;
    return Point{p1.X + t * d1.X, p1.Y + t * d1.Y};
}

} // namespace

// Cells numbered above ModelCellCount are sash cells whatever their code. An orthogonal cell needs
// one of the opening bits, or construction kind 5 with a profile system whose SV is 0; for any
// other cell every code except OpeningFixed means a sash.
bool IsSashPane(const CalculationRun& f, int cell) {
    const ModelGeometry& m = f.model;
    const byte code = m.OpeningCode[cell];
    if (cell > m.ModelCellCount)
        return true;
    if (m.CellIsOrthogonal[cell] != 0) {
        if ((code & kOpeningBits) != 0)
            return true;
        return f.choices.constructionKindIndex == 5 && f.reference.profileSystem.SV == 0;
    }
    return code != OpeningFixed;
}

// Side lengths and bounds of a closed outline.
void finishPolygon(PanePolygon& poly, double scale) {
    // Needs a closed outline with at least one vertex, because the first one seeds the box: five
    // vertices give four sides. Lengths are chords in millimetres, also for arc sides, so whoever
    // needs the arc's length must derive it from the radius.
    poly.sides.clear();
    for (std::size_t k = 0; k + 1 < poly.vertices.size(); ++k) {
        const Point a = poly.vertices[k].p, b = poly.vertices[k + 1].p;
        poly.sides.push_back(std::hypot(b.X - a.X, b.Y - a.Y) * scale);
    }
    Box box{poly.vertices[0].p.X, poly.vertices[0].p.Y, poly.vertices[0].p.X, poly.vertices[0].p.Y};
    for (const PolygonVertex& v : poly.vertices) {
        box.MinX = std::min(box.MinX, v.p.X);
        box.MaxX = std::max(box.MaxX, v.p.X);
        box.MinY = std::min(box.MinY, v.p.Y);
        box.MaxY = std::max(box.MaxY, v.p.Y);
    }
    // An arc can bulge past the box of its end points, so the box is widened by the arc itself.
    // Radii are kept in millimetres and points in model units, hence the division. Chords of up to
    // 1 mm are left out.
    for (std::size_t k = 0; k + 1 < poly.vertices.size(); ++k) {
        const PolygonVertex& v = poly.vertices[k];
        const Point next = poly.vertices[k + 1].p;
        if (v.radius != 0 && std::hypot(next.X - v.p.X, next.Y - v.p.Y) * scale > 1)
            GetArcExtents(box, v.radius / scale, v.p, next, 0);
    }
    poly.bounds = box;
}

// Frame, mullion and threshold distances depend on whether the pane sits in a sash; the inner
// mullion and shtulp distances are the same for both.
EdgeOffsets PaneOffsets(const CalculationRun& f, bool sash) {
    const ProfileParams& p = f.profile;
    EdgeOffsets o;
    o.frame = sash ? p.SashPar2Frame : p.FramePar3;
    o.mullion = sash ? p.SashPar2Impost : p.ImpostPar3;
    o.threshold = sash ? p.SashPar2Threshold : p.ThresholdPar3Adj;
    o.innerMullion = p.InnerImpostPar2;
    o.shtulp = p.ShtulpPar1Sash2;
    return o;
}

// Finds the cell's rectangle and the glass distance of its four sides. The distances are settled
// in two passes where a later match overwrites an earlier one, so the order of the tests is their
// priority. An empty contour returns a default placement.
PanePlacement PlacePane(CalculationRun& f, int cell) {
    const ModelGeometry& m = f.model;
    PanePlacement r;
    const std::vector<Point> pts = ClosedContourVertices(m, cell);
    if (pts.empty())
        return r;
    r.left = r.right = pts[0].X;
    r.top = r.bottom = pts[0].Y;
    // Three consecutive corners of a rectangle already span it: (0,0), (100,0), (100,50) give left
    // 0, right 100, top 0, bottom 50. Y grows downwards, so top is the smaller value.
    for (std::size_t k = 1; k < 3 && k < pts.size(); ++k) {
        r.left = std::min(r.left, pts[k].X);
        r.right = std::max(r.right, pts[k].X);
        r.top = std::min(r.top, pts[k].Y);
        r.bottom = std::max(r.bottom, pts[k].Y);
    }
    r.rawWidth = f.FindComplexL(r.left, r.top, r.right, r.top);
    r.rawHeight = f.FindComplexL(r.left, r.top, r.left, r.bottom);
    r.sash = IsSashPane(f, cell);
    const EdgeOffsets o = PaneOffsets(f, r.sash);

    // The order left, right, top, bottom is also the order of r.offsets, and the threshold test
    // below relies on index 3 being the bottom.
    const std::array<std::pair<Point, Point>, 4> sides{{{{r.left, r.top}, {r.left, r.bottom}},
                                                        {{r.right, r.top}, {r.right, r.bottom}},
                                                        {{r.left, r.top}, {r.right, r.top}},
                                                        {{r.left, r.bottom}, {r.right, r.bottom}}}};
    const ThresholdLineRecord& t = m.ThresholdLine;
    for (std::size_t s = 0; s < 4; ++s) {
        const auto [a, b] = sides[s];
        // A side counts as lying on a mullion until the frame is found under it. The threshold is
        // tested last because it may coincide with a frame edge and must then win.
        double off = o.mullion;
        if (onFrameEdge(m, a, b))
            off = o.frame;
        if (t.isSet() && Online(Segment{t.X1, t.Y1, t.X2, t.Y2}, a, b)) {
            off = o.threshold;
            if (s == 3)
                r.onThreshold = f.profile.HasThreshold;
        }
        r.offsets[s] = off;
    }
    // A fixed pane whose bottom side lies on the threshold would stand on it; a sash pane stands in
    // its sash. Equal offset values of unrelated elements say nothing about where the pane is.
    if (r.onThreshold && !r.sash) {
        const QString message = QString::fromUtf16(kPaneOnThresholdMessage);
        // With access slot 0 or in a batch the case only warns and the placement goes on;
        // otherwise the exception leaves without a result.
        if (!(f.flags.accessSlot0Granted || f.flags.batch))
            throw EMathError(message);
        if (f.prompt)
            f.prompt->warning(message);
    }
    const double scale = m.ModelScale;
    // Second pass, over single lines. A shtulp replaces the distance from the first pass, an inner
    // mullion replaces that for cells above ModelCellCount, and an extra line with a known article
    // replaces both.
    for (std::size_t s = 0; s < 4; ++s) {
        const auto [a, b] = sides[s];
        for (int i = 1; i <= m.LineCount; ++i) {
            const LineRecord& l = m.LineRecords[i];
            const Segment line{l.X1, l.Y1, l.X2, l.Y2};
            if (l.Shtulp != 0 && Online(line, a, b))
                r.offsets[s] = f.profile.ShtulpPar1Sash2;
        }
        if (cell > m.ModelCellCount)
            for (int i = 1; i <= m.LineCount; ++i) {
                const LineRecord& l = m.LineRecords[i];
                if (l.NASTVOR != 0 && Online(Segment{l.X1, l.Y1, l.X2, l.Y2}, a, b))
                    r.offsets[s] = f.profile.InnerImpostPar2;
            }
        // The extra lines below are divided by the scale, so without a positive one they cannot be
        // compared with the sides.
        if (scale <= 0)
            continue;
        // Extra lines are stored multiplied by the scale: at scale 10 an X1 of 500 is model
        // coordinate 50. The last matching line with a known article decides.
        for (int i = 1; i <= m.ExtraLineCount; ++i) {
            const ExtraLine& e = m.ExtraLines[i];
            if (!Online(Segment{e.X1 / scale, e.Y1 / scale, e.X2 / scale, e.Y2 / scale}, a, b))
                continue;
            const ArticleRow* row = f.reference.articleById(e.ArticleKey);
            if (!row)
                continue;
            // The article's own PAR3 is corrected by what a sash changes against a fixed pane. For
            // a fixed pane the bracket is 0 and PAR3 stands alone; with PAR3 40, a sash distance
            // of 65 and FramePar3 45 the result is 40 + 20 = 60.
            if (e.Outer != 0)
                r.offsets[s] =
                    row->PARENTTIP != 0 ? o.threshold : row->PAR3 + (o.frame - f.profile.FramePar3);
            else
                r.offsets[s] = row->PAR3 + (o.mullion - f.profile.ImpostPar3);
        }
    }
    return r;
}

// Moves every edge of the cell inwards by its own distance and makes a vertex where neighbouring
// moved edges meet. Vertex k starts the side that came from cell edge k, and the first vertex is
// repeated at the end. A contour of fewer than three points gives an empty polygon, which callers
// must expect; too many corners throw.
PanePolygon BuildPolygon(const CalculationRun& f, int cell, const EdgeOffsets& offsets, bool sash) {
    const ModelGeometry& m = f.model;
    const double scale = m.ModelScale > 0 ? m.ModelScale : 1;
    PanePolygon poly;
    std::vector<Point> pts = ClosedContourVertices(m, cell);
    if (pts.size() < 3)
        return poly;
    const int n = int(pts.size()); // the last repeats the first
    const int d = n - 1;
    if (d > kPolygonVertexCount)
        throw EMathError(QStringLiteral("Слишком много вершин у ячейки %1!").arg(cell));

    // Snap the contour points to the calculation copies of the lines they end.
    for (int k = 0; k < d; ++k) {
        Point& p = pts[std::size_t(k)];
        const Point a = pts[std::size_t((k - 1 + d) % d)];
        const Point b = pts[std::size_t(k + 1)];
        for (int i = 1; i <= m.LineCount; ++i) {
            const LineRecord& l = m.LineRecords[i];
            const Segment line{l.X1, l.Y1, l.X2, l.Y2};
            const bool first = samePoint(p, line.start());
            if (!first && !samePoint(p, line.end()))
                continue;
            // The line must also pass through a neighbouring corner. So only a line running along
            // one of the two edges at p moves it, not one that merely ends there.
            if (!Online(line, a) && !Online(line, b))
                continue;
            if (l.CalcX1 == 0 && l.CalcY1 == 0 && l.CalcX2 == 0 && l.CalcY2 == 0)
                continue; // no calculation copy was made
            p = first ? Point{l.CalcX1, l.CalcY1} : Point{l.CalcX2, l.CalcY2};
        }
    }
    // The closing point is a separate copy and must follow the first one, or the last edge would
    // end at the place before snapping.
    pts[std::size_t(d)] = pts[0];

    // Only the sign is used. For (0,0), (100,0), (100,50), (0,50) the sum is 10000, so a contour
    // running clockwise on the screen is positive.
    double area = 0;
    for (int k = 0; k < d; ++k)
        area += cross({0, 0}, pts[std::size_t(k)], pts[std::size_t(k + 1)]);
    // The inner side of an edge a->b is where cross(a, b, q) has the sign of the area.
    const double inner = area >= 0 ? 1 : -1;

    const ThresholdLineRecord& threshold = m.ThresholdLine;
    // Distance in millimetres for edge k. The tests go by priority: arc, threshold, then the line
    // underneath. An inner mullion counts only for a sash; a fixed pane takes the frame's distance
    // there, as does an edge with no line under it.
    auto edgeOffset = [&](int k) {
        const Point a = pts[std::size_t(k)], b = pts[std::size_t(k + 1)];
        if (arcOf(m, cell, k) != 0)
            return offsets.frame;
        // A side on a door's threshold takes the threshold's offset, as the sash it stands in does.
        if (f.profile.HasThreshold && threshold.isSet() &&
            Online(Segment{threshold.X1, threshold.Y1, threshold.X2, threshold.Y2}, a, b))
            return offsets.threshold;
        switch (lineUnder(m, a, b)) {
        case 1:
            return offsets.mullion;
        case 2:
            return sash ? offsets.innerMullion : offsets.frame;
        case 3:
            return offsets.shtulp;
        default:
            return offsets.frame;
        }
    };
    // Unit normal of edge k pointing inside.
    auto normalIn = [&](Point dir) { return Point{-dir.Y * inner, dir.X * inner}; };

    // Example with distances of 5 at corner (0,0), coming from (0,50) and leaving to (100,0): the
    // inward normals are (1,0) and (0,1), the moved edges pass through (5,0) and (0,5), and they
    // meet at (5,5).
    for (int k = 0; k < d; ++k) {
        const int prev = (k - 1 + d) % d;
        const Point P = pts[std::size_t(k)];
        const Point A = pts[std::size_t(prev)];
        const Point B = pts[std::size_t(k + 1)];
        const double rPrev = arcOf(m, cell, prev);
        const double rNext = arcOf(m, cell, k);
        const double d1 = edgeOffset(prev) / scale;
        const double d2 = edgeOffset(k) / scale;
        if (rPrev != 0 || rNext != 0)
            poly.hasArcSide = true;
        // Directions of travel at P along the incoming and the outgoing edge.
        const Point tIn = rPrev != 0 ? ArcTangent(A, P, rPrev, P) : unit(A, P);
        const Point tOut = rNext != 0 ? ArcTangent(P, B, rNext, P) : unit(P, B);
        const Point nIn = normalIn(tIn), nOut = normalIn(tOut);
        Point q = P;
        const double turn = tIn.X * tOut.Y - tIn.Y * tOut.X;
        const double dot = tIn.X * tOut.X + tIn.Y * tOut.Y;
        double phi = kPi;
        // Edges that continue in the same direction have no single meeting point once moved, so
        // the corner just shifts along the normal, and phi stays 180 degrees.
        if (std::fabs(turn) < 1e-9 && dot > 0) {
            q = {P.X + nIn.X * d1, P.Y + nIn.Y * d1};
        } else {
            const Point p1{P.X + nIn.X * d1, P.Y + nIn.Y * d1};
            const Point p2{P.X + nOut.X * d2, P.Y + nOut.Y * d2};
            // If the moved edges are parallel, q stays at the contour corner. Where two arcs meet,
            // the crossing of their tangents found here is final, since neither branch below
            // applies.
            if (const auto x = intersect(p1, tIn, p2, tOut))
                q = *x;
            // Where a straight edge meets an arc the corner lies on the shrunk circle.
            if (rNext != 0 && rPrev == 0) {
                const Point c = GetArcCenter(P, B, rNext);
                // With the centre on the inner side, moving inwards shrinks the circle, otherwise
                // it grows: radius 500 and distance 40 give 460 or 540.
                const double sideOfCentre = cross(P, B, c) * inner >= 0 ? -1 : 1;
                const double rr = std::fabs(rNext) + sideOfCentre * d2;
                // A line cuts a circle twice; the hit nearer to the tangent crossing belongs to
                // this corner. Without a hit that crossing is kept.
                if (const auto hits = GetOnLineR(p1, {p1.X + tIn.X, p1.Y + tIn.Y}, c, rr)) {
                    const Point h = std::hypot(hits->first.X - q.X, hits->first.Y - q.Y) <=
                                            std::hypot(hits->second.X - q.X, hits->second.Y - q.Y)
                                        ? hits->first
                                        : hits->second;
                    q = h;
                }
            } else if (rPrev != 0 && rNext == 0) {
                // The same with the roles exchanged: the arc arrives, so its centre comes from A
                // and P and its distance is d1, while the straight edge leaves through p2.
                const Point c = GetArcCenter(A, P, rPrev);
                const double sideOfCentre = cross(A, P, c) * inner >= 0 ? -1 : 1;
                const double rr = std::fabs(rPrev) + sideOfCentre * d1;
                if (const auto hits = GetOnLineR(p2, {p2.X + tOut.X, p2.Y + tOut.Y}, c, rr)) {
                    const Point h = std::hypot(hits->first.X - q.X, hits->first.Y - q.Y) <=
                                            std::hypot(hits->second.X - q.X, hits->second.Y - q.Y)
                                        ? hits->first
                                        : hits->second;
                    q = h;
                }
            }
            // Inner angle: the outgoing edge turns towards the inside at a convex corner.
            const double between = std::acos(std::clamp(-dot, -1.0, 1.0));
            // At a right-angled convex corner dot is 0, so phi is 90 degrees and the half angle
            // 45; the same turn the other way is a notch with 270 and 135.
            phi = turn * inner > 0 ? between : 2 * kPi - between;
        }
        // Degenerate arcs or edges may yield NaN or infinity; the unmoved corner is used then, so
        // no such value reaches the sums and bounds.
        if (!std::isfinite(q.X) || !std::isfinite(q.Y))
            q = P;
        PolygonVertex v;
        v.p = {RoundTo5Digits(q.X), RoundTo5Digits(q.Y)};
        // The link back to the cell edge survives the removal of other vertices; DropFoldedSides
        // and CheckPolygon compare a side with its original edge through it.
        v.edge = k;
        if (rNext != 0) {
            // Kept in millimetres with the sign of the contour's arc: radius -50 at scale 10 with
            // a frame distance of 45 becomes -455.
            const double mm = std::fabs(rNext) * scale - offsets.frame;
            v.radius = rNext > 0 ? mm : -mm;
        }
        v.halfAngle = phi / 2;
        poly.vertices.push_back(v);
    }
    // Close the outline.
    PolygonVertex closing = poly.vertices.front();
    poly.vertices.push_back(closing);
    finishPolygon(poly, scale);
    return poly;
}

// Takes the half angles anew from the finished outline, so it belongs after DropFoldedSides, which
// changes corners without updating their angles. At each corner the ends of the two sides are
// replaced, where a side is an arc, by a point showing the arc's direction near the corner. Only
// halfAngle is written.
void RecomputeHalfAngles(const CalculationRun& f, PanePolygon& poly) {
    auto& v = poly.vertices;
    if (v.size() < 3)
        return;
    const double scale = f.model.ModelScale > 0 ? f.model.ModelScale : 1;
    constexpr double kArcStep = 20;  // mm into the bead along both edges
    const int d = int(v.size()) - 1; // the last repeats the first
    double area = 0;
    for (int k = 0; k < d; ++k)
        area += cross({0, 0}, v[std::size_t(k)].p, v[std::size_t(k + 1)].p);
    const double inner = area >= 0 ? 1 : -1; // clockwise on the screen
    for (int w = 0; w < d; ++w) {
        const int prev = (w - 1 + d) % d;
        const Point C = v[std::size_t(w)].p;
        Point P = v[std::size_t(prev)].p;
        Point N = v[std::size_t(w + 1)].p;
        double rIn = v[std::size_t(prev)].radius / scale;
        double rOut = v[std::size_t(w)].radius / scale;
        // Walked clockwise on the screen, as the cells run: the other way round each arc is
        // walked backwards, with the opposite sign.
        if (inner < 0) {
            std::swap(P, N);
            // The pair on the right is built from the old values before either is assigned, so
            // both radii change places without a temporary.
            std::tie(rIn, rOut) = std::pair{-rOut, -rIn};
        }
        if (rOut != 0) {
            // Where two arcs meet there is no straight side to measure from, so the direction is
            // taken at a quarter turn from the line between centre and corner. If no point is
            // found, the chord's end stays.
            if (rIn != 0) {
                const Point c = GetArcCenter(C, N, rOut);
                N = PointByAngle(Segment::of(c, C), -rOut, kPi / 2, C).value_or(N);
            } else if (const auto a = CorrectXYinArc(scale, P, C, N, rOut, kArcStep, kArcStep)) {
                N = a->Result;
            } else {
                // The side only touches the shrunk arc (a half circle on its straight sides):
                // the arc leaves along its tangent.
                const Point t = ArcTangent(C, N, rOut, C);
                N = {C.X + t.X, C.Y + t.Y};
            }
        }
        // The block above changed only N, so P is still the true start of the incoming arc and its
        // centre can be found from it.
        if (rIn != 0) {
            if (rOut != 0) {
                const Point c = GetArcCenter(P, C, rIn);
                P = PointByAngle(Segment::of(c, C), -rIn, -kPi / 2, C).value_or(P);
            } else if (const auto a = CorrectXYinArcR(scale, N, P, C, rIn, kArcStep, kArcStep)) {
                P = a->Result;
            } else {
                const Point t = ArcTangent(P, C, rIn, C);
                // Subtracted, because P must lie before the corner in the direction of travel,
                // whereas N lies after it.
                P = {C.X - t.X, C.Y - t.Y};
            }
        }
        // Points that coincide have no direction; the corner keeps the half angle it had.
        if (samePoint(P, C) || samePoint(C, N))
            continue;
        const double turn = AngleBetweenLines(Segment::of(P, C), Segment::of(C, N)) * kPi / 180;
        // No turn gives 90 degrees, a turn of -90 gives (180 - 90) / 2 = 45, and one of +90 gives
        // 135.
        v[std::size_t(w)].halfAngle = (kPi + turn) / 2;
    }
    // The closing vertex is read as the end of the last side, so it must carry the first vertex's
    // new angle.
    v.back().halfAngle = v.front().halfAngle;
}

// Removes sides that the inward move shrank to nothing or turned round beside an arc, and joins
// their neighbours at a new corner. Four entries are the least that hold three distinct corners;
// smaller outlines are left alone. If nothing was dropped, the polygon stays untouched.
void DropFoldedSides(const CalculationRun& f, int cell, PanePolygon& poly) {
    const ModelGeometry& m = f.model;
    const std::vector<Point> pts = ClosedContourVertices(m, cell);
    const double scale = m.ModelScale > 0 ? m.ModelScale : 1;
    auto& all = poly.vertices;
    if (all.size() < 4)
        return;
    std::vector<PolygonVertex> v(all.begin(), all.end() - 1); // distinct, cyclic
    const auto nearest = [](const std::pair<Point, Point>& hits, Point to) {
        const auto dist = [to](Point p) { return std::hypot(p.X - to.X, p.Y - to.Y); };
        return dist(hits.first) <= dist(hits.second) ? hits.first : hits.second;
    };
    bool dropped = false;
    // One side goes per pass and the search then starts again, since a removal shifts the indexes
    // and may fold another side. It ends with a pass that removes nothing, or at two vertices.
    for (bool changed = true; changed && v.size() > 2;) {
        changed = false;
        const int d = int(v.size());
        for (int k = 0; k < d; ++k) {
            const PolygonVertex& a = v[std::size_t(k)];
            const PolygonVertex& b = v[std::size_t((k + 1) % d)];
            // A side of no length (an arc ending right on the next side) goes too; the corner
            // takes the side after it.
            if (std::hypot(b.p.X - a.p.X, b.p.Y - a.p.Y) * scale < 1e-3) {
                PolygonVertex corner = b;
                corner.p = a.p;
                v[std::size_t(k)] = corner;
                v.erase(v.begin() + (k + 1) % d);
                changed = dropped = true;
                // a and b refer into v and no longer name the same vertices after the erase, so
                // the inner loop must not go on.
                break;
            }
            // Only a straight side with a known cell edge has an original direction to compare
            // with.
            if (a.radius != 0 || a.edge < 0 || a.edge + 1 >= int(pts.size()) || arcOf(m, cell, a.edge) != 0)
                continue;
            const Point e0 = pts[std::size_t(a.edge)], e1 = pts[std::size_t(a.edge + 1)];
            const double along = (b.p.X - a.p.X) * (e1.X - e0.X) + (b.p.Y - a.p.Y) * (e1.Y - e0.Y);
            // A negative product means the side runs against its edge: from (60,10) to (40,10)
            // along an edge of (100,0) gives -20 * 100 = -2000.
            if (along >= 0)
                continue;
            const PolygonVertex& before = v[std::size_t((k - 1 + d) % d)];
            const PolygonVertex& after = v[std::size_t((k + 2) % d)];
            if (before.radius != 0 && b.radius == 0) {
                // The arc before the folded side runs on to the straight side after it.
                const Point c = GetArcCenter(before.p, a.p, before.radius / scale);
                const auto hits = GetOnLineR(b.p, after.p, c, std::fabs(before.radius) / scale);
                if (!hits)
                    continue;
                PolygonVertex corner = b;
                // The two ends of the folded side become one corner on the line b->after. It keeps
                // b's edge, since that straight side now starts here.
                corner.p = nearest(*hits, b.p);
                v[std::size_t(k)] = corner;
                v.erase(v.begin() + (k + 1) % d);
            } else if (before.radius == 0 && b.radius != 0) {
                // The straight side before runs on to the arc after the folded side.
                const Point c = GetArcCenter(b.p, after.p, b.radius / scale);
                const auto hits = GetOnLineR(before.p, a.p, c, std::fabs(b.radius) / scale);
                if (!hits)
                    continue;
                PolygonVertex corner = b;
                // Here the corner lies on the line before->a, so the hit nearest to a is taken. It
                // keeps b's radius and edge because the arc starts from it.
                corner.p = nearest(*hits, a.p);
                v[std::size_t((k + 1) % d)] = corner;
                v.erase(v.begin() + k);
            } else {
                // A folded side between two straight sides or between two arcs is left in place
                // for CheckPolygon to judge.
                continue;
            }
            changed = dropped = true;
            break;
        }
    }
    if (!dropped)
        return;
    // New corners come straight from the circle crossing, so they are rounded in the same way as
    // those of BuildPolygon.
    for (PolygonVertex& p : v)
        p.p = {RoundTo5Digits(p.p.X), RoundTo5Digits(p.p.Y)};
    all = v;
    all.push_back(v.front());
    finishPolygon(poly, scale);
}

// Throws EMathError naming the piece when the profile distances have turned the outline inside
// out; otherwise it changes nothing. It runs after DropFoldedSides, so folds that could be mended
// no longer count.
void CheckPolygon(const CalculationRun& f, int cell, const PanePolygon& poly, const QString& piece) {
    const ModelGeometry& m = f.model;
    const std::vector<Point> pts = ClosedContourVertices(m, cell);
    const double scale = m.ModelScale > 0 ? m.ModelScale : 1;
    const auto& v = poly.vertices;
    double contourArea = 0, polyArea = 0;
    // The areas have opposite signs if the outline flipped in one direction only. A 60 by 60 cell
    // with distances of 40 flips in both: its sides lie at 40 and 20 each way, the area stays
    // positive, and just the side test below notices.
    for (std::size_t k = 0; k + 1 < pts.size(); ++k)
        contourArea += cross({0, 0}, pts[k], pts[k + 1]);
    for (std::size_t k = 0; k + 1 < v.size(); ++k)
        polyArea += cross({0, 0}, v[k].p, v[k + 1].p);
    // Chords say nothing about a cell with arcs (a half disc's chord and base enclose nothing);
    // then only its straight sides can tell.
    bool turned = !poly.hasArcSide && std::fabs(contourArea) > 1e-9 && polyArea * contourArea <= 0;
    // A side that runs against its cell edge has been pushed through the opposite side.
    for (std::size_t k = 0; k + 1 < v.size() && !turned; ++k) {
        // A vertex without a cell edge is compared with the edge at its own position.
        const int e = v[k].edge >= 0 ? v[k].edge : int(k);
        if (e + 1 >= int(pts.size()) || arcOf(m, cell, e) != 0)
            continue;
        const Point side{v[k + 1].p.X - v[k].p.X, v[k + 1].p.Y - v[k].p.Y};
        const Point edge{pts[std::size_t(e + 1)].X - pts[std::size_t(e)].X,
                         pts[std::size_t(e + 1)].Y - pts[std::size_t(e)].Y};
        const double along = side.X * edge.X + side.Y * edge.Y;
        // Reversed sides of up to 1 mm are tolerated.
        if (along < 0 && std::hypot(side.X, side.Y) * scale > 1)
            turned = true;
    }
    if (!turned)
        return;
    if (f.prompt)
        f.prompt->setProgressVisible(false);
    throw EMathError(
        QStringLiteral("Недопустимый размер: %1 - ячейка меньше отступов профилей! Проверьте модель "
                       "и параметры профилей.")
            .arg(piece));
}

} // namespace calc
