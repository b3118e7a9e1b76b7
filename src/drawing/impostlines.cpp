// Mullion and shtulp bands: each line is fitted between the edges it ends on, its ends are set
// back by the width of what they meet, and lines standing on it in a T joint follow it.
#include "drawing/drawpass.h"

#include <cmath>

namespace drawing {

using namespace geometry;

namespace {

Segment drawCopy(const LineRecord& l) {
    return {l.DrawX1, l.DrawY1, l.DrawX2, l.DrawY2};
}

void setDrawCopy(LineRecord& l, Point a, Point b) {
    l.DrawX1 = a.X;
    l.DrawY1 = a.Y;
    l.DrawX2 = b.X;
    l.DrawY2 = b.Y;
}

// The edge turned so that the angle from `line` to it is not positive.
Segment orientedAgainst(const Segment& line, const Segment& edge) {
    if (AngleBetweenLines(line, edge) > 0)
        return {edge.X2, edge.Y2, edge.X1, edge.Y1};
    return edge;
}

// The edge turned so that the angle from it to `line` is not positive.
Segment orientedFrom(const Segment& edge, const Segment& line) {
    if (AngleBetweenLines(edge, line) > 0)
        return {edge.X2, edge.Y2, edge.X1, edge.Y1};
    return edge;
}

double sinBetween(const Segment& edge, const Segment& line) {
    return std::fabs(std::sin(AngleBetweenLines(edge, line) * kPi / 180));
}

} // namespace

void DrawPass::prepareImpostLines(int level) {
    UpdateImpParams(m);
    for (int i = 1; i <= m.LineCount; ++i) {
        LineRecord& l = m.LineRecords[i];
        if (l.NASTVOR != level)
            continue;
        setDrawCopy(l, {l.X1, l.Y1}, {l.X2, l.Y2});
        l.DrawStartAngle = l.StartAngle;
        l.DrawEndAngle = l.EndAngle;
    }
    const DrawingProfile& p = state.profile;
    const double halfBand = level == 0 ? p.MullionPar5 : p.InnerMullionPar4;
    const auto endWidth = [&](bool free, Point at) {
        if (level == 0)
            return free ? p.FramePar5 : p.MullionPar5;
        if (free)
            return p.SashPar1OnFrame;
        if (OnShtulp(m, at))
            return p.ShtulpOnSashPar1;
        if (OnImpost(m, at))
            return p.SashPar1OnMullion;
        return p.InnerMullionPar4;
    };
    for (int i = 1; i <= m.LineCount; ++i) {
        LineRecord& l = m.LineRecords[i];
        if (l.NASTVOR != level)
            continue;
        pen(barPen);
        const Segment model = drawCopy(l);
        Point p1 = model.start(), p2 = model.end();
        const double w1 = endWidth(l.StartFree != 0, p1) / scale();
        const double w2 = endWidth(l.EndFree != 0, p2) / scale();
        // An end on an arc is set against the arc's tangent at that point.
        const auto e1 = edgeUnder(p1);
        const auto e2 = edgeUnder(p2);

        // First pass: each end moved off its edge, either along the line or square to the edge.
        Point m1 = p1, m2 = p2;
        if (e1) {
            if (near(l.DrawEndAngle, 90)) {
                const double s = sinBetween(*e1, Segment::of(p1, p2));
                if (s > 1e-9)
                    m1 = moveToward(p1, p2, w1 / s);
            } else {
                const Segment e = orientedAgainst(Segment::of(p2, p1), *e1);
                m1 = byAngleOr(e, w1, kPi / 2, p1);
            }
        }
        if (e2) {
            if (near(l.DrawStartAngle, 90)) {
                const double s = sinBetween(*e2, Segment::of(p1, p2));
                if (s > 1e-9)
                    m2 = moveToward(p2, p1, w2 / s);
            } else {
                const Segment e = orientedAgainst(Segment::of(p1, p2), *e2);
                m2 = byAngleOr(e, w2, kPi / 2, p2);
            }
        }
        // Fitting between the edges along the moved line.
        const Segment moved = Segment::of(m1, m2);
        Point f1 = p1, f2 = p2;
        if (e1)
            f1 = GetLinesXY(moved, *e1).value_or(p1);
        if (e2)
            f2 = GetLinesXY(moved, *e2).value_or(p2);
        state.FittedLines[i] = Segment::of(f1, f2);
        // Set-back.
        Point s1 = f1, s2 = f2;
        if (e1) {
            const double s = sinBetween(*e1, Segment::of(f1, f2));
            if (s > 1e-9)
                s1 = moveToward(f1, f2, w1 / s);
        }
        if (e2) {
            const double s = sinBetween(*e2, Segment::of(f1, f2));
            if (s > 1e-9)
                s2 = moveToward(f2, f1, w2 / s);
        }
        if (e1)
            l.DrawStartAngle =
                AngleBetweenLines(orientedFrom(*e1, Segment::of(s1, s2)), Segment::of(s1, s2)) + 180;
        if (e2)
            l.DrawEndAngle =
                AngleBetweenLines(orientedFrom(*e2, Segment::of(s2, s1)), Segment::of(s2, s1)) + 180;
        reattachAbuttingLines(i + 1, model, Segment::of(s1, s2));
        setDrawCopy(l, s1, s2);

        // The band with its ends parallel to the edges, and a 20 mm strip along each side.
        const double o = l.DrawStartAngle * kPi / 180;
        const double n = l.DrawEndAngle * kPi / 180;
        const double so = std::fabs(std::sin(o)), sn = std::fabs(std::sin(n));
        if (so < 1e-9 || sn < 1e-9 || samePt(s1, s2))
            continue;
        const Segment back = Segment::of(s2, s1), fore = Segment::of(s1, s2);
        const Point a1 = byAngleOr(back, halfBand / scale() / so, -o, s1);
        const Point c1 = byAngleOr(back, halfBand / scale() / so, kPi - o, s1);
        const Point a2 = byAngleOr(fore, halfBand / scale() / sn, kPi - n, s2);
        const Point c2 = byAngleOr(fore, halfBand / scale() / sn, -n, s2);
        const double strip = 20 / scale();
        const auto outer = [&](Point from, Point to, double angle, double sine) {
            return std::fabs(sine) > 1e-9
                       ? byAngleOr(Segment::of(from, to), strip / std::fabs(sine), angle, to)
                       : to;
        };
        canvas.setBrush(Qt::white);
        pen(fillPen);
        polygon({a1, a2, outer(a1, a2, kPi / 2 - n / 2, std::sin(kPi / 2 - n / 2)),
                 outer(a2, a1, -o / 2, std::sin(o / 2))});
        polygon({c1, c2, outer(c1, c2, -n / 2, std::sin(n / 2)),
                 outer(c2, c1, kPi / 2 - o / 2, std::sin(kPi / 2 - o / 2))});
        pen(barPen);
        // The mullion of a cut image stands out filled black.
        if (marked(2, {l.X1, l.Y1}, {l.X2, l.Y2}))
            canvas.setBrush(Qt::black);
        polygon({c1, a1, a2, c2});
    }
    canvas.setBrush(Qt::white);
}

void DrawPass::reattachAbuttingLines(int first, const Segment& s, const Segment& t) {
    for (int j = first; j <= m.LineCount; ++j) {
        LineRecord& l = m.LineRecords[j];
        const Point q1{l.DrawX1, l.DrawY1}, q2{l.DrawX2, l.DrawY2};
        const bool onS1 = Online(s, q1), onS2 = Online(s, q2);
        if (onS1 == onS2 || Online(t, q1) != Online(t, q2))
            continue;
        const Point mod1{l.X1, l.Y1}, mod2{l.X2, l.Y2};
        if (samePt(mod1, s.start()) || samePt(mod1, s.end()) || samePt(mod2, s.start()) ||
            samePt(mod2, s.end()))
            continue;
        const auto x = GetLinesXY(Segment::of(q1, q2), t);
        if (!x)
            continue;
        if (onS1) {
            reattachAbuttingLines(j + 1, Segment::of(q1, q2), Segment::of(*x, q2));
            setDrawCopy(l, *x, q2);
        } else {
            reattachAbuttingLines(j + 1, Segment::of(q1, q2), Segment::of(q1, *x));
            setDrawCopy(l, q1, *x);
        }
    }
}

} // namespace drawing
