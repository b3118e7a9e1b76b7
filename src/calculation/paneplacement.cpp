// Where a pane sits inside its cell: the distance of the glass from each model line under a side,
// the rectangle of a rectangular cell and the inner outline of any other cell.
#include "calculation/glazing.h"
#include "calculation/tform4.h"

#include <cmath>
#include <numbers>

namespace calc {

using namespace geometry;

namespace {

constexpr auto kPaneOnThresholdMessage = u"Пакет не может устанавливаться на порог!";
constexpr double kPi = std::numbers::pi;
constexpr byte kOpeningBits = OpeningTurnLeft | OpeningTurnRight | OpeningBottom | OpeningTilt;

std::vector<Point> contourPoints(const ModelGeometry& m, int contour) {
    std::vector<Point> pts;
    const int n = ContourVertexCount(m, contour);
    for (int k = 0; k < n; ++k)
        pts.push_back(ContourVertex(m, contour, k).value_or(Point{}));
    if (pts.size() > 1 && !samePoint(pts.front(), pts.back()))
        pts.push_back(pts.front());
    return pts;
}

double arcOf(const ModelGeometry& m, int contour, int k) {
    const QStringList& arcs = m.ContourArcs[contour];
    if (k < 0 || k >= arcs.size() || arcs[k] == u"0")
        return 0;
    return ContourValue(arcs[k]).value_or(0);
}

bool onFrameEdge(const ModelGeometry& m, Point a, Point b) {
    for (int c = m.CurveLow; c <= 0; ++c) {
        const std::vector<Point> pts = contourPoints(m, c);
        for (int k = 0; k + 1 < int(pts.size()); ++k)
            if (arcOf(m, c, k) == 0 &&
                Online(Segment::of(pts[std::size_t(k)], pts[std::size_t(k + 1)]), a, b))
                return true;
    }
    return false;
}

// 0 none, 1 ordinary mullion, 2 inner mullion of a sash, 3 shtulp.
int lineUnder(const ModelGeometry& m, Point a, Point b) {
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

double cross(Point o, Point a, Point b) {
    return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
}

Point unit(Point from, Point to) {
    const double len = std::hypot(to.X - from.X, to.Y - from.Y);
    if (len == 0)
        return {0, 0};
    return {(to.X - from.X) / len, (to.Y - from.Y) / len};
}

std::optional<Point> intersect(Point p1, Point d1, Point p2, Point d2) {
    const double det = d1.X * d2.Y - d1.Y * d2.X;
    if (std::fabs(det) < 1e-12)
        return std::nullopt;
    const double t = ((p2.X - p1.X) * d2.Y - (p2.Y - p1.Y) * d2.X) / det;
    return Point{p1.X + t * d1.X, p1.Y + t * d1.Y};
}

} // namespace

bool IsSashPane(const TForm4& f, int cell) {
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

EdgeOffsets PaneOffsets(const TForm4& f, bool sash) {
    const ProfileParams& p = f.profile;
    EdgeOffsets o;
    o.frame = sash ? p.SashPar2Frame : p.FramePar3;
    o.mullion = sash ? p.SashPar2Impost : p.ImpostPar3;
    o.threshold = sash ? p.SashPar2Threshold : p.ThresholdPar3Adj;
    o.innerMullion = p.InnerImpostPar2;
    o.shtulp = p.ShtulpPar1Sash2;
    return o;
}

PanePlacement PlacePane(TForm4& f, int cell) {
    const ModelGeometry& m = f.model;
    PanePlacement r;
    const std::vector<Point> pts = contourPoints(m, cell);
    if (pts.empty())
        return r;
    r.left = r.right = pts[0].X;
    r.top = r.bottom = pts[0].Y;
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

    const std::array<std::pair<Point, Point>, 4> sides{{{{r.left, r.top}, {r.left, r.bottom}},
                                                        {{r.right, r.top}, {r.right, r.bottom}},
                                                        {{r.left, r.top}, {r.right, r.top}},
                                                        {{r.left, r.bottom}, {r.right, r.bottom}}}};
    const ThresholdLineRecord& t = m.ThresholdLine;
    for (std::size_t s = 0; s < 4; ++s) {
        const auto [a, b] = sides[s];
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
        if (!(f.flags.accessSlot0Granted || f.flags.batch))
            throw EMathError(message);
        if (f.prompt)
            f.prompt->warning(message);
    }
    const double scale = m.ModelScale;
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
        if (scale <= 0)
            continue;
        for (int i = 1; i <= m.ExtraLineCount; ++i) {
            const ExtraLine& e = m.ExtraLines[i];
            if (!Online(Segment{e.X1 / scale, e.Y1 / scale, e.X2 / scale, e.Y2 / scale}, a, b))
                continue;
            const ArticleRow* row = f.reference.articleById(e.ArticleKey);
            if (!row)
                continue;
            if (e.Outer != 0)
                r.offsets[s] =
                    row->PARENTTIP != 0 ? o.threshold : row->PAR3 + (o.frame - f.profile.FramePar3);
            else
                r.offsets[s] = row->PAR3 + (o.mullion - f.profile.ImpostPar3);
        }
    }
    return r;
}

PanePolygon BuildPolygon(const TForm4& f, int cell, const EdgeOffsets& offsets, bool sash) {
    const ModelGeometry& m = f.model;
    const double scale = m.ModelScale > 0 ? m.ModelScale : 1;
    PanePolygon poly;
    std::vector<Point> pts = contourPoints(m, cell);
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
            if (!Online(line, a) && !Online(line, b))
                continue;
            if (l.CalcX1 == 0 && l.CalcY1 == 0 && l.CalcX2 == 0 && l.CalcY2 == 0)
                continue; // no calculation copy was made
            p = first ? Point{l.CalcX1, l.CalcY1} : Point{l.CalcX2, l.CalcY2};
        }
    }
    pts[std::size_t(d)] = pts[0];

    double area = 0;
    for (int k = 0; k < d; ++k)
        area += cross({0, 0}, pts[std::size_t(k)], pts[std::size_t(k + 1)]);
    // The inner side of an edge a->b is where cross(a, b, q) has the sign of the area.
    const double inner = area >= 0 ? 1 : -1;

    auto edgeOffset = [&](int k) {
        const Point a = pts[std::size_t(k)], b = pts[std::size_t(k + 1)];
        if (arcOf(m, cell, k) != 0)
            return offsets.frame;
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
        if (std::fabs(turn) < 1e-9 && dot > 0) {
            q = {P.X + nIn.X * d1, P.Y + nIn.Y * d1};
        } else {
            const Point p1{P.X + nIn.X * d1, P.Y + nIn.Y * d1};
            const Point p2{P.X + nOut.X * d2, P.Y + nOut.Y * d2};
            if (const auto x = intersect(p1, tIn, p2, tOut))
                q = *x;
            // Where a straight edge meets an arc the corner lies on the shrunk circle.
            if (rNext != 0 && rPrev == 0) {
                const Point c = GetArcCenter(P, B, rNext);
                const double sideOfCentre = cross(P, B, c) * inner >= 0 ? -1 : 1;
                const double rr = std::fabs(rNext) + sideOfCentre * d2;
                if (const auto hits = GetOnLineR(p1, {p1.X + tIn.X, p1.Y + tIn.Y}, c, rr)) {
                    const Point h = std::hypot(hits->first.X - q.X, hits->first.Y - q.Y) <=
                                            std::hypot(hits->second.X - q.X, hits->second.Y - q.Y)
                                        ? hits->first
                                        : hits->second;
                    q = h;
                }
            } else if (rPrev != 0 && rNext == 0) {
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
            phi = turn * inner > 0 ? between : 2 * kPi - between;
        }
        if (!std::isfinite(q.X) || !std::isfinite(q.Y))
            q = P;
        PolygonVertex v;
        v.p = {RoundTo5Digits(q.X), RoundTo5Digits(q.Y)};
        if (rNext != 0) {
            const double mm = std::fabs(rNext) * scale - offsets.frame;
            v.radius = rNext > 0 ? mm : -mm;
        }
        v.halfAngle = phi / 2;
        if (!poly.vertices.empty()) {
            const Point last = poly.vertices.back().p;
            poly.sides.push_back(std::hypot(v.p.X - last.X, v.p.Y - last.Y) * scale);
        }
        poly.vertices.push_back(v);
    }
    // Close the outline.
    PolygonVertex closing = poly.vertices.front();
    poly.sides.push_back(
        std::hypot(closing.p.X - poly.vertices.back().p.X, closing.p.Y - poly.vertices.back().p.Y) * scale);
    poly.vertices.push_back(closing);

    Box box{poly.vertices[0].p.X, poly.vertices[0].p.Y, poly.vertices[0].p.X, poly.vertices[0].p.Y};
    for (const PolygonVertex& v : poly.vertices) {
        box.MinX = std::min(box.MinX, v.p.X);
        box.MaxX = std::max(box.MaxX, v.p.X);
        box.MinY = std::min(box.MinY, v.p.Y);
        box.MaxY = std::max(box.MaxY, v.p.Y);
    }
    for (std::size_t k = 0; k + 1 < poly.vertices.size(); ++k) {
        const PolygonVertex& v = poly.vertices[k];
        const Point next = poly.vertices[k + 1].p;
        if (v.radius != 0 && std::hypot(next.X - v.p.X, next.Y - v.p.Y) * scale > 1)
            GetArcExtents(box, v.radius / scale, v.p, next, 0);
    }
    poly.bounds = box;
    return poly;
}

void RecomputeHalfAngles(const TForm4& f, PanePolygon& poly) {
    auto& v = poly.vertices;
    if (v.size() < 4)
        return;
    const double scale = f.model.ModelScale > 0 ? f.model.ModelScale : 1;
    const int d = int(v.size()) - 1; // the last repeats the first
    double area = 0;
    for (int k = 0; k < d; ++k)
        area += cross({0, 0}, v[std::size_t(k)].p, v[std::size_t(k + 1)].p);
    const double inner = area >= 0 ? 1 : -1;
    for (int w = 0; w < d; ++w) {
        const int prev = (w - 1 + d) % d;
        const Point C = v[std::size_t(w)].p;
        const Point P = v[std::size_t(prev)].p;
        const Point N = v[std::size_t(w + 1)].p;
        const double rPrev = v[std::size_t(prev)].radius / scale;
        const double rNext = v[std::size_t(w)].radius / scale;
        // The outline's own arcs run through its vertices: their tangents there give the corner.
        const Point tIn = rPrev != 0 ? ArcTangent(P, C, rPrev, C) : unit(P, C);
        const Point tOut = rNext != 0 ? ArcTangent(C, N, rNext, C) : unit(C, N);
        if ((tIn.X == 0 && tIn.Y == 0) || (tOut.X == 0 && tOut.Y == 0))
            continue;
        const double turn = tIn.X * tOut.Y - tIn.Y * tOut.X;
        const double dot = tIn.X * tOut.X + tIn.Y * tOut.Y;
        double phi = kPi;
        if (!(std::fabs(turn) < 1e-9 && dot > 0)) {
            const double between = std::acos(std::clamp(-dot, -1.0, 1.0));
            phi = turn * inner > 0 ? between : 2 * kPi - between;
        }
        v[std::size_t(w)].halfAngle = phi / 2;
    }
    v.back().halfAngle = v.front().halfAngle;
}

void CheckPolygon(const TForm4& f, int cell, const PanePolygon& poly, const QString& piece) {
    const ModelGeometry& m = f.model;
    const std::vector<Point> pts = contourPoints(m, cell);
    const double scale = m.ModelScale > 0 ? m.ModelScale : 1;
    const auto& v = poly.vertices;
    double contourArea = 0, polyArea = 0;
    for (std::size_t k = 0; k + 1 < pts.size(); ++k)
        contourArea += cross({0, 0}, pts[k], pts[k + 1]);
    for (std::size_t k = 0; k + 1 < v.size(); ++k)
        polyArea += cross({0, 0}, v[k].p, v[k + 1].p);
    // A round cell's chords enclose nothing; then only its straight sides can tell.
    bool turned = std::fabs(contourArea) > 1e-9 && polyArea * contourArea <= 0;
    // A side that runs against its cell edge has been pushed through the opposite side.
    for (std::size_t k = 0; k + 1 < v.size() && k + 1 < pts.size() && !turned; ++k) {
        if (arcOf(m, cell, int(k)) != 0)
            continue;
        const Point side{v[k + 1].p.X - v[k].p.X, v[k + 1].p.Y - v[k].p.Y};
        const Point edge{pts[k + 1].X - pts[k].X, pts[k + 1].Y - pts[k].Y};
        const double along = side.X * edge.X + side.Y * edge.Y;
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
