/*
 * Supplies the plane geometry of the drawing and the queries and edits built on it. Y grows
 * downwards, angles run counter-clockwise as seen on the screen, and an arc is a chord plus a
 * signed radius from which GetArcCenter finds the centre. Contours are stored as text, so the
 * frame and cell tests read them through ContourVertex, which returns nothing for a text that is
 * no number. Comparisons go through cmp, with its small tolerance, wherever values may differ by
 * rounding. The last part moves coordinates across nodes, segments, contours and lines together,
 * so that they keep matching each other.
 */
#include "geometry/geometrykernel.h"

#include "geometry/polygonregion.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace geometry {

namespace {
constexpr double Pi = std::numbers::pi;

Segment drawCopy(const LineRecord& l) {
    return {l.DrawX1, l.DrawY1, l.DrawX2, l.DrawY2};
}

Segment modelCopy(const LineRecord& l) {
    return {l.X1, l.Y1, l.X2, l.Y2};
}
} // namespace

bool samePoint(Point a, Point b) {
    return cmp(a.X, b.X) && cmp(a.Y, b.Y);
}

// Angle of travel in degrees: 0 is right, 90 up, 180 left, 270 down. acos covers the upper half
// alone, so a lower end is mirrored: from (0,0) to (0,5) it gives 90, then 360 - 90 = 270.
// Coinciding points have no direction.
std::optional<double> Direction(Point p, Point q) {
    const double len = std::hypot(q.X - p.X, q.Y - p.Y);
    if (!(len > 0)) {
        return std::nullopt;
    }
    double a = std::acos(std::clamp((q.X - p.X) / len, -1.0, 1.0)) * 180.0 / Pi;
    if (q.Y > p.Y) {
        a = 360.0 - a;
    }
    return a;
}

// The same convention as Direction, but in radians.
std::optional<double> PolarAngle(Point centre, Point p) {
    const double len = std::hypot(p.X - centre.X, p.Y - centre.Y);
    if (!(len > 0)) {
        return std::nullopt;
    }
    double a = std::acos(std::clamp((p.X - centre.X) / len, -1.0, 1.0));
    if (p.Y > centre.Y) {
        a = 2 * Pi - a;
    }
    return a;
}

bool Online(const Segment& s, Point q1, Point q2) {
    const auto test = [&s](Point q) {
        // Snap to the ends first so that a point a hair beside an end counts as on it.
        if (cmp(q.X, s.X1)) {
            q.X = s.X1;
        } else if (cmp(q.X, s.X2)) {
            q.X = s.X2;
        }
        if (cmp(q.Y, s.Y1)) {
            q.Y = s.Y1;
        } else if (cmp(q.Y, s.Y2)) {
            q.Y = s.Y2;
        }
        // The cross product is the distance from the line times the length of the segment, so the
        // permitted distance shrinks with length: on a segment 100 long it is Tolerance / 100.
        const double cross = (s.X2 - s.X1) * (q.Y - s.Y1) - (s.Y2 - s.Y1) * (q.X - s.X1);
        if (std::fabs(cross) > Tolerance) {
            return false;
        }
        // The cross product alone accepts the whole infinite line; this limits it to the segment,
        // ends included. It needs the snapping above, as these comparisons have no tolerance.
        return q.X >= std::min(s.X1, s.X2) && q.X <= std::max(s.X1, s.X2) && q.Y >= std::min(s.Y1, s.Y2) &&
               q.Y <= std::max(s.Y1, s.Y2);
    };
    return test(q1) && test(q2);
}

// Finds the crossing as a fraction t along s1 and u along s2. For (0,0)-(4,0) and (1,-1)-(1,3),
// det is 16, t = 4/16 and u = 4/16, which gives (1,0). Touching ends count as a crossing. Parallel
// segments do not, even when they overlap, and point is left alone whenever the result is false.
bool HaveSame(const Segment& s1, const Segment& s2, Point& point) {
    const double d1x = s1.X2 - s1.X1, d1y = s1.Y2 - s1.Y1;
    const double d2x = s2.X2 - s2.X1, d2y = s2.Y2 - s2.Y1;
    const double det = d1x * d2y - d1y * d2x;
    if (det == 0) {
        return false;
    }
    const double ex = s2.X1 - s1.X1, ey = s2.Y1 - s1.Y1;
    const double t = (ex * d2y - ey * d2x) / det;
    const double u = (ex * d1y - ey * d1x) / det;
    if (t < 0 || t > 1 || u < 0 || u > 1) {
        return false;
    }
    point = {s1.X1 + t * d1x, s1.Y1 + t * d1y};
    return true;
}

// Treats both segments as infinite lines, so the result may lie outside either of them. Parallel
// lines, and segments so short that det is nearly 0, give nothing.
std::optional<Point> GetLinesXY(const Segment& l1, const Segment& l2) {
    const double a1 = l1.Y2 - l1.Y1, b1 = l1.X1 - l1.X2, c1 = a1 * l1.X1 + b1 * l1.Y1;
    const double a2 = l2.Y2 - l2.Y1, b2 = l2.X1 - l2.X2, c2 = a2 * l2.X1 + b2 * l2.Y1;
    const double det = a1 * b2 - a2 * b1;
    if (cmp(det, 0)) {
        return std::nullopt;
    }
    return Point{RoundTo5Digits((b2 * c1 - b1 * c2) / det), RoundTo5Digits((a1 * c2 - a2 * c1) / det)};
}

double LengthBV(Point p1, Point p2, Point pt) {
    const double len = std::hypot(p2.X - p1.X, p2.Y - p1.Y);
    if (!(len > 0)) {
        return RoundTo5Digits(std::hypot(pt.X - p1.X, pt.Y - p1.Y));
    }
    // Signed distance from the line p1-p2: for (0,0), (10,0) and the point (3,4) it is 40 / 10 =
    // 4. Points on the right of the direction of travel are positive, those on the left negative.
    // When p1 and p2 coincide, the branch above returns the plain distance to p1.
    return RoundTo5Digits(((p1.Y - p2.Y) * pt.X + (p2.X - p1.X) * pt.Y + p1.X * p2.Y - p2.X * p1.Y) / len);
}

// Meets the line a*x + b*y + c = 0 with a circle. For y = 3 (a 0, b 1, c -3) and radius 5 round
// the origin, k is 3 and q is 0, so v is 4 or -4 and the points are (4,3) and (-4,3). The point
// with the larger v comes first, and a tangent gives the same point twice.
std::optional<std::pair<Point, Point>> GetOnLineRABC(double a, double b, double c, Point centre, double r) {
    // Solve for the offset along the axis whose coefficient is larger, so the division is safe.
    const bool alongY = std::fabs(a) > std::fabs(b);
    const double big = alongY ? a : b;
    const double small = alongY ? b : a;
    if (big == 0) {
        return std::nullopt;
    }
    // With v the offset from the centre along the unknown axis, the other offset is k - q*v.
    const double cBig = alongY ? centre.X : centre.Y;
    const double cSmall = alongY ? centre.Y : centre.X;
    const double k = (-c - small * cSmall - big * cBig) / big;
    const double q = small / big;
    const double qa = 1 + q * q;
    const double qb = -2 * k * q;
    const double qc = k * k - r * r;
    const double disc = qb * qb - 4 * qa * qc;
    if (disc < 0) {
        return std::nullopt;
    }
    const double root = std::sqrt(disc);
    const auto at = [&](double v) {
        const double w = k - q * v;
        return alongY ? Point{cBig + w, cSmall + v} : Point{cSmall + v, cBig + w};
    };
    return std::pair{at((-qb + root) / (2 * qa)), at((-qb - root) / (2 * qa))};
}

std::optional<std::pair<Point, Point>> GetOnLineR(Point p1, Point p2, Point centre, double r) {
    // Coefficients of the line through both points. When the points coincide, a and b are 0 and
    // GetOnLineRABC returns nothing.
    const double a = p2.Y - p1.Y;
    const double b = p1.X - p2.X;
    const double c = p2.X * p1.Y - p1.X * p2.Y;
    return GetOnLineRABC(a, b, c, centre, r);
}

double AngleBetweenLines(const Segment& first, const Segment& second) {
    const auto d1 = Direction(first.start(), first.end());
    const auto d2 = Direction(second.start(), second.end());
    if (!d1 || !d2) {
        return Pi; // callers take this as "no angle"
    }
    // The turn from the first direction to the second, folded into -180 up to but not including
    // 180 degrees. From right to up gives 90; from right to down gives 270, folded to -90.
    double a = *d2 - *d1;
    if (a <= 0) {
        a += 360;
    }
    if (a >= 180) {
        a -= 360;
    }
    return a;
}

std::optional<Point> PointByAngle(const Segment& pq, double d, double c, Point from) {
    const Point p = pq.start();
    const Point q = pq.end();
    if (cmp(d, 0) || samePoint(p, q)) {
        return std::nullopt;
    }
    // The origin stands for "not given" here and is replaced by the end of pq.
    if (from.X == 0 && from.Y == 0) {
        from = q;
    }
    const auto dir = Direction(p, q);
    if (!dir) {
        return std::nullopt;
    }
    // An angle c of 0 steps back towards the start of pq. With pq from (0,0) to (10,0) and d = 4,
    // c = 0 gives (6,0), Pi / 2 gives (10,4), on the right of the direction, and Pi goes on to
    // (14,0).
    const double theta = c + *dir * Pi / 180.0;
    return Point{RoundTo5Digits(from.X - d * std::cos(theta)), RoundTo5Digits(from.Y + d * std::sin(theta))};
}

// A positive r puts the centre on the left of the way from p1 to p2, so the arc bulges to the
// right; a negative r mirrors it. For (0,0), (6,0) and r = 5, k is 4/3 and the centre (3,-4); with
// r = -5 it is (3,4).
Point GetArcCenter(Point p1, Point p2, double r) {
    if (r < 0) {
        std::swap(p1, p2);
    }
    const double hx = (p2.X - p1.X) / 2;
    const double hy = (p2.Y - p1.Y) / 2;
    const double half2 = hx * hx + hy * hy;
    // k stays 0, with the centre in the middle of the chord, when the radius is shorter than half
    // the chord or the points coincide.
    double k = 0;
    if (half2 > 0) {
        const double under = r * r / half2 - 1;
        if (under >= 0 && std::isfinite(under)) {
            k = std::sqrt(under);
        }
    }
    return {(p1.X + p2.X) / 2 + k * hy, (p1.Y + p2.Y) / 2 - k * hx};
}

Point ArcTangent(Point p1, Point p2, double r, Point v) {
    const Point c = GetArcCenter(p1, p2, r);
    const double len = std::hypot(v.X - c.X, v.Y - c.Y);
    if (!(len > 0)) {
        // The zero vector means that v is the centre and has no tangent; FrameArcTangentAt tests
        // for it. Other results have length 1.
        return {0, 0};
    }
    const double rx = (v.X - c.X) / len, ry = (v.Y - c.Y) / len;
    // The arc runs counter-clockwise on the screen for r >= 0: with Y downwards that is (y, -x).
    Point t = r >= 0 ? Point{ry, -rx} : Point{-ry, rx};
    // Checked against the chord so that either orientation of the stored sign works.
    if (t.X * (p2.X - p1.X) + t.Y * (p2.Y - p1.Y) < 0) {
        t = {-t.X, -t.Y};
    }
    return t;
}

// Unsigned angle from 0 to 180 degrees between the two directions, so turning one segment round
// changes 30 into 150. A segment without length gives 0.
double CrossingAngle(const Segment& a, const Segment& b) {
    const double ux = a.X2 - a.X1, uy = a.Y2 - a.Y1;
    const double vx = b.X2 - b.X1, vy = b.Y2 - b.Y1;
    const double lengths = std::hypot(ux, uy) * std::hypot(vx, vy);
    if (!(lengths > 0)) {
        return 0;
    }
    return std::acos(std::clamp((ux * vx + uy * vy) / lengths, -1.0, 1.0)) * 180 / Pi;
}

double ArcA(Point p1, Point p2, double r, double* startAngle, double* endAngle) {
    const bool reversed = r < 0;
    Point first = p1, second = p2;
    if (reversed) {
        std::swap(first, second);
        r = -r;
    }
    // With the ends in counter-clockwise order, the sweep is the second angle minus the first. For
    // (0,0), (6,0) and r = 5 the angles are 4.069 and 5.356, a sweep of 1.287.
    const Point c = GetArcCenter(first, second, r);
    const double a1 = PolarAngle(c, first).value_or(0);
    double a2 = PolarAngle(c, second).value_or(0);
    // An arc that passes angle 0 ends at a smaller angle than it starts; a full turn keeps the
    // sweep positive. The angles handed back can therefore exceed 2 * Pi.
    if (a2 < a1) {
        a2 += 2 * Pi;
    }
    if (startAngle) {
        *startAngle = reversed ? a2 : a1;
    }
    if (endAngle) {
        *endAngle = reversed ? a1 : a2;
    }
    return a2 - a1;
}

// Grows the box by the arc, moved towards its centre by offset. The box is never shrunk or reset,
// so the caller must give it a starting value.
void GetArcExtents(Box& box, double r, Point p1, Point p2, double offset) {
    if (r == 0) {
        return;
    }
    if (r < 0) {
        std::swap(p1, p2);
        r = -r;
    }
    Point c = GetArcCenter(p1, p2, r);
    // A half circle whose ends were rounded a hair closer than its diameter would have its centre
    // pushed sideways by the square root (0.3 mm on a 1.2 m circle): it is a half circle.
    if (std::fabs(std::hypot(p2.X - p1.X, p2.Y - p1.Y) / 2 - r) < 1e-4) {
        c = {(p1.X + p2.X) / 2, (p1.Y + p2.Y) / 2};
    }
    if (samePoint(c, p2)) {
        return;
    }
    const auto pa1 = PolarAngle(c, p1);
    const auto pa2 = PolarAngle(c, p2);
    if (!pa1 || !pa2) {
        return;
    }
    const double a1 = *pa1;
    double a2 = *pa2;
    if (a2 < a1) {
        a2 += 2 * Pi;
    }
    const auto extendX = [&box](double x) {
        box.MinX = std::min(box.MinX, x);
        box.MaxX = std::max(box.MaxX, x);
    };
    const auto extendY = [&box](double y) {
        box.MinY = std::min(box.MinY, y);
        box.MaxY = std::max(box.MaxY, y);
    };
    const auto crosses = [a1, a2](double angle) { return angle > a1 && angle < a2; };
    // The arc reaches its outermost right, top, left or bottom point only where it passes that
    // angle. Each is tested a second time one turn later, because a2 may be beyond 2 * Pi: from
    // 350 to 460 degrees the top is passed at 450, not at 90.
    if (crosses(0) || crosses(2 * Pi)) {
        extendX(c.X + r - offset);
    }
    if (crosses(Pi / 2) || crosses(5 * Pi / 2)) {
        extendY(c.Y - r + offset);
    }
    if (crosses(Pi) || crosses(3 * Pi)) {
        extendX(c.X - r + offset);
    }
    if (crosses(3 * Pi / 2) || crosses(7 * Pi / 2)) {
        extendY(c.Y + r - offset);
    }
    const double off = std::fabs(offset);
    for (const Point end : {p1, p2}) {
        const Point moved{end.X + (c.X - end.X) * offset / r, end.Y + (c.Y - end.Y) * offset / r};
        // With offset 0 both ends count. Otherwise an end at distance r from the centre shifts
        // along X by offset * |c.X - end.X| / r, which reaches the full offset only when its
        // radius is horizontal, so a slanted end leaves the X limits alone. The Y test works the
        // same way.
        if (std::fabs(moved.X - c.X) >= off && std::fabs(moved.X - p1.X) >= off &&
            std::fabs(moved.X - p2.X) >= off) {
            extendX(moved.X);
        }
        if (std::fabs(moved.Y - c.Y) >= off && std::fabs(moved.Y - p1.Y) >= off &&
            std::fabs(moved.Y - p2.Y) >= off) {
            extendY(moved.Y);
        }
    }
}

namespace {
// PointByAngle that stays at the start point when there is no distance to go.
Point stepFrom(const Segment& pq, double d, double c, Point from) {
    // Every caller below passes the end of pq as from, so the special meaning of the origin in
    // PointByAngle leads to the same point.
    return PointByAngle(pq, d, c, from).value_or(from);
}

std::optional<ArcCorrection> correctOnArc(double scale, Point m, Point j, Point c, double r, double a,
                                          double b, double side) {
    if (!(scale > 0)) {
        return std::nullopt;
    }
    // s lies b / scale beside j, square to the line m-j, and t extends that into a line parallel
    // to m-j. If either offset is 0, s and t coincide and there is no line to meet the circle, so
    // the result is empty.
    const Point s = stepFrom(Segment::of(m, j), b / scale, side * Pi / 2, j);
    const Point t = stepFrom(Segment::of(j, s), a / scale, side * Pi / 2, s);
    const double shrunk = RoundTo5Digits(a / scale);
    // The shifted straight line meets the arc drawn with a radius smaller by the offset a.
    const auto hits = GetOnLineR(s, t, c, std::fabs(r) - shrunk);
    if (!hits) {
        return std::nullopt;
    }
    const auto dist = [](Point p, Point q) { return std::hypot(p.X - q.X, p.Y - q.Y); };
    // The line cuts the circle twice; the hit nearer to s is the one at this corner.
    const Point i = dist(hits->first, s) <= dist(hits->second, s) ? hits->first : hits->second;
    // The right angle stays when the ratio cannot be a sine, for instance when i falls on j and
    // the division is not finite.
    double u = Pi / 2;
    const double ratio = shrunk / dist(j, i);
    if (std::isfinite(ratio) && ratio >= -1 && ratio <= 1) {
        u = std::asin(ratio);
    }
    return ArcCorrection{stepFrom(Segment::of(i, j), a / scale, side * u, j), i};
}
} // namespace

std::optional<ArcCorrection> CorrectXYinArc(double modelScale, Point m, Point j, Point b, double r,
                                            double offsetA, double offsetB) {
    // Here the arc starts at j. In CorrectXYinArcR it ends there, so the straight neighbour lies
    // on the other side and every step turns the opposite way, hence side -1.
    return correctOnArc(modelScale, m, j, GetArcCenter(j, b, r), r, offsetA, offsetB, 1);
}

std::optional<ArcCorrection> CorrectXYinArcR(double modelScale, Point m, Point a, Point j, double r,
                                             double offsetA, double offsetB) {
    return correctOnArc(modelScale, m, j, GetArcCenter(a, j, r), r, offsetA, offsetB, -1);
}

// Numbers the direction of travel: 1 up, 2 right, 3 down, 4 left, 5 slanted. The edges of a
// clockwise rectangle, from its top-left corner on, give 2, 3, 4, 1. For a segment without length
// the second test decides.
int GetProfType(const Segment& s) {
    int type = 5;
    if (cmp(s.X1, s.X2)) {
        type = s.Y1 > s.Y2 ? 1 : 3;
    }
    if (cmp(s.Y1, s.Y2)) {
        type = s.X1 > s.X2 ? 4 : 2;
    }
    return type;
}

std::optional<Point> ContourVertex(const ModelGeometry& m, int contour, int k) {
    if (!ContourTable::contains(contour)) {
        return std::nullopt;
    }
    const QStringList& xs = m.ContourX[contour];
    const QStringList& ys = m.ContourY[contour];
    if (k < 0 || k >= xs.size() || k >= ys.size()) {
        return std::nullopt;
    }
    const auto x = ContourValue(xs[k]);
    const auto y = ContourValue(ys[k]);
    if (!x || !y) {
        return std::nullopt;
    }
    return Point{*x, *y};
}

// Counts the closing vertex too, so a stored rectangle gives 5 and its edges run from k = 0 while
// k + 1 < 5. With lists of different length the shorter one decides.
int ContourVertexCount(const ModelGeometry& m, int contour) {
    if (!ContourTable::contains(contour)) {
        return 0;
    }
    return static_cast<int>(std::min(m.ContourX[contour].size(), m.ContourY[contour].size()));
}

std::vector<Point> ClosedContourVertices(const ModelGeometry& m, int contour) {
    std::vector<Point> pts;
    const int n = ContourVertexCount(m, contour);
    // A vertex that cannot be read becomes a default Point instead of being left out, so the
    // positions still match the stored lists.
    for (int k = 0; k < n; ++k)
        pts.push_back(ContourVertex(m, contour, k).value_or(Point{}));
    // Closes the ring only when it is not closed yet; a second closing point would add an edge
    // without length.
    if (pts.size() > 1 && !samePoint(pts.front(), pts.back()))
        pts.push_back(pts.front());
    return pts;
}

bool OnImpost(const ModelGeometry& m, Point p) {
    for (int i = 1; i <= m.LineCount; ++i) {
        const LineRecord& l = m.LineRecords[i];
        if (l.NASTVOR == 0 && l.Shtulp == 0 && Online(drawCopy(l), p)) {
            return true;
        }
    }
    return false;
}

bool OnShtulp(const ModelGeometry& m, Point p) {
    for (int i = 1; i <= m.LineCount; ++i) {
        const LineRecord& l = m.LineRecords[i];
        if (l.Shtulp != 0 && Online(drawCopy(l), p)) {
            return true;
        }
    }
    return false;
}

bool IsImpost(const ModelGeometry& m, int nastvor, int shtulp, const Segment& s) {
    for (int i = 1; i <= m.LineCount; ++i) {
        const LineRecord& l = m.LineRecords[i];
        if (l.NASTVOR == nastvor && l.Shtulp == shtulp && Online(modelCopy(l), s.start(), s.end())) {
            return true;
        }
    }
    return false;
}

namespace {
// Whether the point lies on edge k of contour c; a radius that is not a number or a missing
// vertex makes the edge not hold it.
bool onContourEdge(const ModelGeometry& m, int c, int k, Point p) {
    const auto a = ContourVertex(m, c, k);
    const auto b = ContourVertex(m, c, k + 1);
    if (!a || !b) {
        return false;
    }
    const QStringList& arcs = m.ContourArcs[c];
    if (k < arcs.size() && arcs[k] == u"0") {
        return Online(Segment::of(*a, *b), p);
    }
    if (k >= arcs.size()) {
        return false;
    }
    const auto r = ContourValue(arcs[k]);
    if (!r) {
        return false;
    }
    const Point centre = GetArcCenter(*a, *b, *r);
    // The point lies on the arc when both parts, a to p and p to b, have the same centre as the
    // whole. For a point on the far side of the same circle, GetArcCenter finds other centres, so
    // no test of angles is needed.
    return samePoint(GetArcCenter(*a, p, *r), centre) && samePoint(GetArcCenter(p, *b, *r), centre);
}

bool onContour(const ModelGeometry& m, int c, Point p) {
    const int n = ContourVertexCount(m, c);
    for (int k = 0; k + 1 < n; ++k) {
        if (onContourEdge(m, c, k, p)) {
            return true;
        }
    }
    return false;
}
} // namespace

bool OnlineOnRama(const ModelGeometry& m, int contour, Point p) {
    // Zero or a negative number names one contour to test. A positive number means any frame
    // contour.
    if (contour <= 0) {
        return onContour(m, contour, p);
    }
    for (int c = m.CurveLow; c <= 0; ++c) {
        if (onContour(m, c, p)) {
            return true;
        }
    }
    return false;
}

bool OnlineOnStvorka(const ModelGeometry& m, Point p) {
    for (int cell = 1; cell <= m.ModelCellCount; ++cell) {
        const byte code = m.OpeningCode[cell];
        // Cells without an opening code, or with the fixed one, are passed over.
        if (code == OpeningFixed || code == 0) {
            continue;
        }
        const int n = ContourVertexCount(m, cell);
        for (int k = 0; k + 1 < n; ++k) {
            const auto a = ContourVertex(m, cell, k);
            const auto b = ContourVertex(m, cell, k + 1);
            if (a && b && Online(Segment::of(*a, *b), p)) {
                return true;
            }
        }
    }
    return false;
}

namespace {
std::optional<PolygonRegion> contourRegion(const ModelGeometry& m, int contour) {
    std::vector<QPoint> pts;
    const int n = ContourVertexCount(m, contour);
    for (int k = 0; k < n; ++k) {
        const auto v = ContourVertex(m, contour, k);
        if (!v) {
            return std::nullopt;
        }
        // The region works in whole numbers, so the coordinates are scaled by ModelScale before
        // rounding; rounding model units directly would lose more of the shape.
        pts.emplace_back(RoundToInt(v->X * m.ModelScale), RoundToInt(v->Y * m.ModelScale));
    }
    return PolygonRegion(std::move(pts));
}

bool insideOrOn(const ModelGeometry& m, const PolygonRegion& region, int contour, Point p) {
    // The region joins the vertices by straight lines and works on rounded points. The second test
    // adds points on the border itself, also those on an arc that bulges beyond its chord.
    return region.contains(RoundToInt(p.X * m.ModelScale), RoundToInt(p.Y * m.ModelScale)) ||
           OnlineOnRama(m, contour, p);
}
} // namespace

bool UgolInRama(const ModelGeometry& m, int cell, int contour, bool skip) {
    // CurveLow is 0 when there is a single frame contour; with skip set, the test is then passed
    // without looking at any point.
    if (skip && m.CurveLow == 0) {
        return true;
    }
    const auto region = contourRegion(m, contour);
    if (!region) {
        return false;
    }
    const int n = ContourVertexCount(m, cell);
    for (int k = 0; k < n; ++k) {
        // One vertex that is outside or cannot be read fails the whole cell. A cell without
        // vertices passes.
        const auto v = ContourVertex(m, cell, k);
        if (!v || !insideOrOn(m, *region, contour, *v)) {
            return false;
        }
    }
    return true;
}

bool LineInRama(const ModelGeometry& m, int contour, bool skip, const Segment& s) {
    if (skip && m.CurveLow == 0) {
        return true;
    }
    const auto region = contourRegion(m, contour);
    if (!region) {
        return false;
    }
    // Tests the two ends and not the points between them.
    return insideOrOn(m, *region, contour, s.start()) && insideOrOn(m, *region, contour, s.end());
}

std::optional<Segment> FrameArcTangentAt(const ModelGeometry& m, Point p) {
    for (int c = m.CurveLow; c <= 0; ++c) {
        const int n = ContourVertexCount(m, c);
        const QStringList& arcs = m.ContourArcs[c];
        for (int k = 0; k + 1 < n && k < arcs.size(); ++k) {
            if (arcs[k] == u"0" || !onContourEdge(m, c, k, p)) {
                continue;
            }
            // Both vertices can be read without a check, because onContourEdge has already failed
            // when either is missing.
            const auto a = ContourVertex(m, c, k);
            const auto b = ContourVertex(m, c, k + 1);
            if (samePoint(p, *a) || samePoint(p, *b)) {
                continue;
            }
            const Point t = ArcTangent(*a, *b, ContourValue(arcs[k]).value_or(0), p);
            if (t.X == 0 && t.Y == 0) {
                continue;
            }
            // A segment 2 units long with p in its middle, so it has a direction for the angle
            // functions.
            return Segment{p.X - t.X, p.Y - t.Y, p.X + t.X, p.Y + t.Y};
        }
    }
    return std::nullopt;
}

// Returns the straight piece under p, or a tangent for an arc. Frame contours are searched before
// the lines, so a frame edge wins where both pass through p. The ends of straight pieces do not
// count.
std::optional<Segment> GetOnLine(const ModelGeometry& m, Point p) {
    for (int c = m.CurveLow; c <= 0; ++c) {
        const int n = ContourVertexCount(m, c);
        for (int k = 0; k + 1 < n; ++k) {
            const auto a = ContourVertex(m, c, k);
            const auto b = ContourVertex(m, c, k + 1);
            if (!a || !b) {
                continue;
            }
            const QStringList& arcs = m.ContourArcs[c];
            const bool straight = k < arcs.size() && arcs[k] == u"0";
            if (straight) {
                if (Online(Segment::of(*a, *b), p) && !samePoint(p, *a) && !samePoint(p, *b)) {
                    return Segment::of(*a, *b);
                }
            } else if (onContourEdge(m, c, k, p)) {
                const Point centre = GetArcCenter(*a, *b, ContourValue(arcs[k]).value_or(0));
                // A quarter turn from the radius gives the tangent; the 10 units set its length
                // and do not affect its direction.
                if (const auto tangent = PointByAngle(Segment::of(centre, p), 10, Pi / 2)) {
                    return Segment::of(p, *tangent);
                }
            }
        }
    }
    for (int i = 1; i <= m.LineCount; ++i) {
        const Segment s = drawCopy(m.LineRecords[i]);
        if (Online(s, p) && !samePoint(p, s.start()) && !samePoint(p, s.end())) {
            return s;
        }
    }
    return std::nullopt;
}

std::optional<Box> GetDimOfSTVORKA(const ModelGeometry& m, int cell) {
    std::optional<Box> box;
    // Spans the vertices alone, so the bulge of an arc edge is not included. Vertices that cannot
    // be read are skipped, and a cell with none left gives no box.
    const int n = ContourVertexCount(m, cell);
    for (int k = 0; k < n; ++k) {
        const auto v = ContourVertex(m, cell, k);
        if (!v) {
            continue;
        }
        if (!box) {
            box = Box{v->X, v->Y, v->X, v->Y};
            continue;
        }
        box->MinX = std::min(box->MinX, v->X);
        box->MinY = std::min(box->MinY, v->Y);
        box->MaxX = std::max(box->MaxX, v->X);
        box->MaxY = std::max(box->MaxY, v->Y);
    }
    return box;
}

double GetSO(const ModelGeometry& m, const Segment& s, const ProfileOffsets& o) {
    // Later matches overrule earlier ones: the frame value is the default, then come the
    // threshold, a line with NASTVOR 0 and, strongest, a line with Shtulp set. The flags are
    // collected over all lines first, so the order of the lines does not matter.
    double offset = o.FramePar4;
    const ThresholdLineRecord& t = m.ThresholdLine;
    if (Online({t.X1, t.Y1, t.X2, t.Y2}, s.start(), s.end())) {
        offset = o.ThresholdPar4;
    }
    bool onPlain = false;
    bool onShtulp = false;
    for (int i = 1; i <= m.LineCount; ++i) {
        const LineRecord& l = m.LineRecords[i];
        if (!Online(modelCopy(l), s.start(), s.end())) {
            continue;
        }
        onPlain = onPlain || l.NASTVOR == 0;
        onShtulp = onShtulp || l.Shtulp != 0;
    }
    if (onPlain) {
        offset = o.ImpostPar4;
    }
    if (onShtulp) {
        offset = o.ShtulpPar1;
    }
    return offset;
}

double GetMaxXX(const ModelGeometry& m) {
    if (m.t1.empty()) {
        return 0;
    }
    // Starts from a real coordinate and not from 0, so a drawing that lies wholly at negative
    // values gives the right maximum.
    double v = m.t1.rows.front().X1;
    for (const SegmentRow& r : m.t1.rows) {
        v = std::max({v, r.X1, r.X2});
    }
    return v;
}

double GetMaxXY(const ModelGeometry& m) {
    if (m.t1.empty()) {
        return 0;
    }
    double v = m.t1.rows.front().Y1;
    for (const SegmentRow& r : m.t1.rows) {
        v = std::max({v, r.Y1, r.Y2});
    }
    return v;
}

namespace {
enum class Axis { X, Y };

// Replaces every coordinate on one axis that equals (1e-5) a key of `moves` by its target; the
// first matching key wins. All coordinates move at once, so a moved value is never moved again.
void moveInBase(ModelGeometry& m, Axis axis, const std::vector<std::pair<double, double>>& moves) {
    const bool x = axis == Axis::X;
    const auto target = [&moves](double v) -> std::optional<double> {
        for (const auto& [from, to] : moves) {
            if (cmp(v, from)) {
                return to;
            }
        }
        return std::nullopt;
    };
    const auto move = [&target](double& v) {
        if (const auto t = target(v)) {
            v = *t;
        }
    };
    // Nodes, segments, contours and lines refer to each other by equal coordinates, so all of them
    // must move in the same call.
    for (NodeRow& n : m.t.rows) {
        move(x ? n.X : n.Y);
    }
    for (SegmentRow& s : m.t1.rows) {
        move(x ? s.X1 : s.Y1);
        move(x ? s.X2 : s.Y2);
    }
    ContourTable& texts = x ? m.ContourX : m.ContourY;
    // Covers the frame contours, from CurveLow to 0, as well as the cells above 0.
    for (int c = std::max(m.CurveLow, -MaxContour); c <= std::min(m.ContourCount, MaxContour); ++c) {
        for (QString& t : texts[c]) {
            const auto v = ContourValue(t);
            if (!v) {
                continue;
            }
            if (const auto moved = target(*v)) {
                // Only texts that move are rewritten; the others keep their exact spelling.
                t = ContourText(*moved);
            }
        }
    }
    for (int i = 1; i <= m.LineCount; ++i) {
        LineRecord& l = m.LineRecords[i];
        move(x ? l.X1 : l.Y1);
        move(x ? l.X2 : l.Y2);
    }
    for (int i = 1; i <= m.ShprossCount; ++i) {
        ShprossLine& l = m.ShprossLines[i];
        move(x ? l.X1 : l.Y1);
        move(x ? l.X2 : l.Y2);
    }
}

void replaceInBase(ModelGeometry& m, Axis axis, double oldV, double newV) {
    moveInBase(m, axis, {{oldV, newV}});
}

// Every distinct contour coordinate is scaled by new / old, all at once. Scaling one value after
// another would move a vertex twice when its new place is the old place of a later one.
void resize(ModelGeometry& m, Axis axis, double oldSize, double newSize) {
    // A zero size would write infinite coordinates into the whole model.
    if (cmp(oldSize, 0) || cmp(newSize, 0)) {
        return;
    }
    const ContourTable& texts = axis == Axis::X ? m.ContourX : m.ContourY;
    QStringList seen;
    std::vector<std::pair<double, double>> moves;
    // The keys come from the cells alone. A coordinate elsewhere in the model that equals none of
    // them does not move.
    for (int c = 1; c <= std::min(m.ContourCount, MaxContour); ++c) {
        for (const QString& t : texts[c]) {
            if (seen.contains(t)) {
                continue;
            }
            seen.append(t);
            if (const auto v = ContourValue(t)) {
                // Scales about 0. From 100 to 150 the values 40, 60 and 100 become 60, 90 and 150;
                // replaced one by one, the 40 would turn into 60 and then into 90.
                moves.emplace_back(*v, *v * newSize / oldSize);
            }
        }
    }
    moveInBase(m, axis, moves);
}
} // namespace

void CXInBase(ModelGeometry& m, double oldX, double newX) {
    replaceInBase(m, Axis::X, oldX, newX);
}

void CYInBase(ModelGeometry& m, double oldY, double newY) {
    replaceInBase(m, Axis::Y, oldY, newY);
}

void ResizeX(ModelGeometry& m, double oldWidth, double newWidth) {
    resize(m, Axis::X, oldWidth, newWidth);
}

void ResizeY(ModelGeometry& m, double oldHeight, double newHeight) {
    resize(m, Axis::Y, oldHeight, newHeight);
}

// Works out for both ends of each line what they rest on, comparing every line with every other.
// It must run again after lines are added, moved or removed, as nothing here follows such changes.
void UpdateImpParams(ModelGeometry& m) {
    const int n = m.LineCount;
    for (int i = 1; i <= n; ++i) {
        LineRecord& l = m.LineRecords[i];
        l.StartFree = 1;
        l.EndFree = 1;
        // The loops below only set these flags, with |=, so values from an earlier run would stay
        // without this reset.
        l.StartOnPlain = l.EndOnPlain = 0;
        l.StartOnShtulp = l.EndOnShtulp = 0;
    }
    for (int i = 1; i <= n; ++i) {
        LineRecord& li = m.LineRecords[i];
        const Point s{li.X1, li.Y1};
        const Point e{li.X2, li.Y2};
        for (int j = 1; j <= n; ++j) {
            if (i == j) {
                continue;
            }
            const LineRecord& lj = m.LineRecords[j];
            const Segment sj = modelCopy(lj);
            const bool startOn = Online(sj, s);
            const bool endOn = Online(sj, e);
            if (startOn) {
                li.StartFree = 0;
            }
            if (endOn) {
                li.EndFree = 0;
            }
            // Recorded only for a line with NASTVOR set whose end lies on a line with NASTVOR 0.
            if (li.NASTVOR != 0 && lj.NASTVOR == 0) {
                li.StartOnPlain |= startOn ? 1 : 0;
                li.EndOnPlain |= endOn ? 1 : 0;
            }
        }
        // Unlike the free test above, a shtulp's own ends count as lying on a shtulp.
        for (int j = 1; j <= n; ++j) {
            const LineRecord& lj = m.LineRecords[j];
            if (lj.Shtulp == 0) {
                continue;
            }
            const Segment sj = modelCopy(lj);
            li.StartOnShtulp |= Online(sj, s) ? 1 : 0;
            li.EndOnShtulp |= Online(sj, e) ? 1 : 0;
        }
    }
}

} // namespace geometry
