// The window picture: the calculated construction with profiles of fixed widths, the same for
// every profile system, its cell labels, attached profiles and dimensions. It draws with the
// scale and offsets its caller or the last construction drawing left.
#include "drawing/drawpass.h"

#include "geometry/arcdrawing.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace drawing {

using namespace geometry;

namespace {

// Rounds halves to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int roundInt(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// The window picture's corner offset: each vertex moved along the bisector of its corner by
// dist / sin(theta / 2), towards the side both edges run into. Points and dist in one unit.
std::vector<Point> bisectorOffsets(const std::vector<Point>& v, const std::vector<double>& r, double dist) {
    const int n = static_cast<int>(v.size());
    // Starts as a copy, so a vertex skipped below keeps its original place and the indexes match
    // those of the input.
    std::vector<Point> out(v);
    // Which side of an edge is inside: the sign of the contour's area.
    double area = 0;
    // Twice the area by the shoelace formula over the chords; only the sign is used. With y
    // growing downwards it is positive for a contour that runs clockwise on the screen. A contour
    // of one arc and its chord sums to 0 and counts as positive.
    for (int k = 0; k + 1 < n; ++k)
        area += v[k].X * v[k + 1].Y - v[k + 1].X * v[k].Y;
    const double inside = area >= 0 ? 1 : -1;
    for (int k = 0; k < n; ++k) {
        const int kp = k == 0 ? n - 2 : k - 1;
        const int ks = k + 1 > n - 1 ? 1 : k + 1;
        Point pred = v[kp], succ = v[ks];
        // Along an arc the direction is its tangent at the vertex.
        if (r[k] != 0)
            succ = byAngleOr(Segment::of(GetArcCenter(v[k], v[ks], r[k]), v[k]), 10, kPi / 2, v[k]);
        // Seen from the vertex, the arriving arc's tangent points backwards, hence the negative
        // quarter turn. The length of 10 has no meaning, as only the direction is used.
        if (r[kp] != 0)
            pred = byAngleOr(Segment::of(GetArcCenter(v[kp], v[k], r[kp]), v[k]), 10, -kPi / 2, v[k]);
        // Both vectors start at the vertex: u goes back to the previous point, v on to the next.
        const double ux = pred.X - v[k].X, uy = pred.Y - v[k].Y;
        const double vx = succ.X - v[k].X, vy = succ.Y - v[k].Y;
        const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
        // A neighbour in the same place gives no direction and would lead to a division by zero.
        if (!(lu > 0) || !(lv > 0))
            continue;
        // The clamp keeps rounding from pushing the cosine past 1, where acos gives NaN.
        double theta = std::acos(std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0));
        if (AngleBetweenLines(Segment::of(pred, v[k]), Segment::of(v[k], succ)) > 0)
            theta = -theta;
        double av = std::acos(std::clamp(vx / lv, -1.0, 1.0));
        if (uy < 0)
            av = 2 * kPi - av;
        double au = std::acos(std::clamp(ux / lu, -1.0, 1.0));
        if (vy < 0)
            au = 2 * kPi - au;
        // Only the absolute sine and cosine of beta are used further down; the direction of the
        // move comes from sx and sy.
        double beta = (av + au) / 2;
        // Edges that fold back on themselves would make the sine below 0. As kPi they take the
        // branch for a straight run instead.
        if (theta == 0) {
            theta = kPi;
            beta = 0;
        }
        // Where the edges run on in one line (a half circle's springing, a point on a straight side)
        // the signs below cannot tell the inside; the point moves square to the edge, inwards.
        if (std::fabs(std::fabs(theta) - kPi) < 1e-9) {
            // The normal (-ty, tx) points inwards when the area is positive; inside turns it round
            // otherwise. Travelling right along the top side, (1, 0), the point moves down by
            // dist.
            const double tx = -ux / lu, ty = -uy / lu; // direction of travel into the vertex
            out[k] = {v[k].X - ty * inside * dist, v[k].Y + tx * inside * dist};
            continue;
        }
        // At a right angle this is dist / sin(45°), about 1.41 * dist, and its share along each
        // axis is again dist. A corner at (0, 0) coming from (0, 1) and leaving to (1, 0) moves to
        // (dist, dist).
        const double d = dist / std::sin(theta / 2);
        // A slope whose sign is that of num alone. The large finite value stands in for infinity,
        // so two opposite vertical slopes add up to 0 and not to NaN.
        const auto ratio = [](double num, double den) {
            if (den == 0)
                return num > 0 ? 1e7 : num < 0 ? -1e7 : 0.0;
            return num / std::fabs(den);
        };
        // The steeper of the two slopes decides the sign on each axis, which is the side of the
        // vertex the corner opens to.
        const double sx = ratio(ux, uy) + ratio(vx, vy) > 0 ? 1 : -1;
        const double sy = ratio(uy, ux) + ratio(vy, vx) > 0 ? 1 : -1;
        out[k] = {v[k].X + sx * std::fabs(std::cos(beta) * d), v[k].Y + sy * std::fabs(std::sin(beta) * d)};
    }
    // The closing vertex is the first one again: its joint, and the end of the last edge's inner
    // outline, take the first vertex's point, worked out with the edge that really leaves it (an arc,
    // perhaps) and not with the chord to the second vertex that the walk above sees there. Otherwise
    // an arched frame gets a second, slanted joint at its first springing.
    if (n > 1 && v[n - 1].X == v[0].X && v[n - 1].Y == v[0].Y)
        out[n - 1] = out[0];
    return out;
}

// Lives for one DrawWindow call and holds references only. The drawing and the model are const
// here, so the methods change nothing but the canvas, and its pen and brush carry over from one
// method to the next.
struct WindowPass {
    const ConstructionDrawing& d;
    const ModelGeometry& m;
    DrawCanvas& canvas;
    const WindowWidths& w;

    // The scaled value is rounded before the whole-pixel offset is added, so moving the picture
    // does not change its shape.
    QPoint px(double x, double y) const {
        return {roundInt(x * d.DrawScale) + d.DrawOffsetX, roundInt(y * d.DrawScale) + d.DrawOffsetY};
    }
    // Unrounded, for arcs: rounded ends would no longer agree with the radius.
    QPointF pxf(Point p) const {
        return {p.X * d.DrawScale + d.DrawOffsetX, p.Y * d.DrawScale + d.DrawOffsetY};
    }
    void pen(const QColor& c, int width = 1) {
        // Scaled widths can round to 0, or fall below it where a border is taken off, so one pixel
        // is the least.
        canvas.setPen(CanvasPen{c, std::max(1, width), Qt::SolidLine});
    }
    // Filled white, so it hides what lies beneath. The corners may come in any order, which the
    // hinge marks in sash() make use of.
    void rect(QPoint a, QPoint b) {
        canvas.setBrush(Qt::white);
        pen(Qt::black);
        canvas.drawPolygon({a, QPoint(b.x(), a.y()), b, QPoint(a.x(), b.y())});
    }
    void arc(Point a, Point b, double rPixels) {
        const QPointF pa = pxf(a), pb = pxf(b);
        DrawElipse(canvas, pa.x(), pa.y(), pb.x(), pb.y(), rPixels);
    }

    void bars();
    void mullions();
    void frame();
    void posts();
    void sashes();
    void sash(int cell);
    void labels();
    void attached();
    void dimensions();
};

// Drawn before everything else, so that the mullions and the frame cover the ends of the bars. The
// pen takes the stored width without scaling.
void WindowPass::bars() {
    for (int i = m.ShprossCount; i >= 1; --i) {
        const ShprossLine& b = m.ShprossLines[i];
        pen(Qt::black, b.Width);
        canvas.drawLine(px(b.X1, b.Y1), px(b.X2, b.Y2));
    }
}

// Lines parallel to an axis become outlined rectangles with shortened ends and slanted ones a pair
// of thick strokes; curved ones are drawn for model type 6 alone.
void WindowPass::mullions() {
    const double s = d.DrawScale;
    // The widths in w are pixels, so they are divided by the scale before being used with model
    // coordinates: 35 pixels at a scale of 0.5 are 70 units.
    const double frameUnits = w.Frame / s; // frame width in model units
    for (int i = m.LineCount; i >= 1; --i) {
        const LineRecord& l = m.LineRecords[i];
        if (l.R != 0) {
            if (m.ModelType != 6)
                continue;
            pen(Qt::white, roundInt(w.Frame * s));
            arc({l.X1, l.Y1}, {l.X2, l.Y2}, l.R * s);
            pen(Qt::black);
            arc({l.X1, l.Y1}, {l.X2, l.Y2}, l.R * s);
            // The inner line of the ring: both ends are drawn in by half the frame's width and the
            // radius shrinks by the same amount.
            const Point a = moveToward({l.X1, l.Y1}, {l.X2, l.Y2}, frameUnits / 2);
            const Point b = moveToward({l.X2, l.Y2}, {l.X1, l.Y1}, frameUnits / 2);
            arc(a, b, (l.R - frameUnits / 2) * s);
            continue;
        }
        // A mullion inside a sash has its own width, and its ends are not cut.
        const bool onSash = l.NASTVOR != 0;
        const double width = onSash ? w.InnerMullion : w.Mullion;
        // The end cut: how far the rectangle stops short of the end point, in pixels.
        const auto cut = [&](double angle, bool free) {
            if (onSash)
                return 0.0;
            const double a = angle * kPi / 180;
            const double sine = std::sin(a);
            // (1 - |cos a|) / sin a is the tangent of half the angle for angles up to 90 degrees.
            // With a frame of 40 pixels, an end at 90 degrees is cut by 40 if it is free and by 20
            // if not, each less s. An angle with no sine would divide by zero and gets no cut.
            double c = std::fabs(sine) > 1e-9 ? roundInt((1 - std::fabs(std::cos(a))) * w.Frame / sine) : 0;
            if (!free)
                c /= 2;
            return c - s;
        };
        const double c1 = cut(l.StartAngle, l.StartFree != 0);
        const double c2 = cut(l.EndAngle, l.EndFree != 0);
        if (near(l.Y1, l.Y2)) {
            // A line may be stored in either direction, so the cuts are swapped along with the
            // ends: for X1 = 100 and X2 = 20 the left end is the second one and takes c2.
            const bool firstLeft = l.X1 <= l.X2;
            const double xl = firstLeft ? l.X1 : l.X2, xr = firstLeft ? l.X2 : l.X1;
            const double cl = firstLeft ? c1 : c2, cr = firstLeft ? c2 : c1;
            // Only x is taken from px here; y is worked out with half the width before rounding,
            // and the rectangle is one pixel larger above and below.
            rect({px(xl, 0).x() + roundInt(cl), roundInt(l.Y1 * s - width / 2) + d.DrawOffsetY - 1},
                 {px(xr, 0).x() - roundInt(cr), roundInt(l.Y1 * s + width / 2) + d.DrawOffsetY + 1});
        } else if (near(l.X1, l.X2)) {
            // The same exchange for upright lines, with the top end in place of the left one.
            const bool firstTop = l.Y1 <= l.Y2;
            const double yt = firstTop ? l.Y1 : l.Y2, yb = firstTop ? l.Y2 : l.Y1;
            const double ct = firstTop ? c1 : c2, cb = firstTop ? c2 : c1;
            rect({roundInt(l.X1 * s - width / 2) + d.DrawOffsetX - 1, px(0, yt).y() + roundInt(ct)},
                 {roundInt(l.X1 * s + width / 2) + d.DrawOffsetX + 1, px(0, yb).y() - roundInt(cb)});
        } else {
            Point a{l.X1, l.Y1}, b{l.X2, l.Y2};
            if (l.StartFree)
                a = moveToward({l.X1, l.Y1}, {l.X2, l.Y2}, frameUnits / 2);
            if (l.EndFree)
                b = moveToward({l.X2, l.Y2}, {l.X1, l.Y1}, frameUnits / 2);
            // A black stroke with a white one two pixels narrower on top leaves a black border of
            // one pixel along each side.
            pen(Qt::black, roundInt(width));
            canvas.drawLine(px(a.X, a.Y), px(b.X, b.Y));
            pen(Qt::white, roundInt(width - 2));
            canvas.drawLine(px(a.X, a.Y), px(b.X, b.Y));
        }
    }
}

// The contours up to number 0 are the frame's; the cells start at 1. Each one is the outer line,
// and the inner line is the same contour offset by the frame's width.
void WindowPass::frame() {
    const double s = d.DrawScale;
    for (int c = m.CurveLow; c <= 0; ++c) {
        const int n = std::min(ContourVertexCount(m, c), 98);
        if (n < 3)
            continue;
        std::vector<Point> v;
        std::vector<double> r;
        const QStringList& arcs = m.ContourArcs[c];
        for (int i = 0; i < n; ++i) {
            const auto p = ContourVertex(m, c, i);
            if (!p)
                break;
            v.push_back(*p);
            r.push_back(i < arcs.size() ? ContourValue(arcs[i]).value_or(0) : 0);
        }
        // An unreadable vertex ended the loop early. The contour is then left out whole, as a ring
        // with a gap would be closed wrongly.
        if (static_cast<int>(v.size()) != n)
            continue;
        const std::vector<Point> outer = v;
        // The points are still in model units here, so the width in pixels is converted. sash()
        // does the opposite and converts the points first.
        const std::vector<Point> inner = bisectorOffsets(v, r, w.Frame / s);
        const auto ip = [&](int k) { return px(inner[k].X, inner[k].Y); };
        const auto op = [&](int k) { return px(outer[k].X, outer[k].Y); };
        // All white filling is done in this loop and all lines in the later ones; in a single loop
        // the filling of one edge would cover the joint and lines of the edge before it.
        for (int k = 1; k < n; ++k) {
            const double radius = r[k - 1];
            if (radius == 0) {
                pen(Qt::white);
                // Lines parallel to the edge, from near the inner outline to the outer one, which
                // is reached at i = 20. Multiplying before dividing keeps the small steps from
                // being lost in whole pixels.
                for (int i = 1; i <= 20; ++i)
                    canvas.drawLine(ip(k - 1) + (op(k - 1) - ip(k - 1)) * i / 20,
                                    ip(k) + (op(k) - ip(k)) * i / 20);
            } else {
                // One stroke as wide as the frame along its middle line. A radius of 100 at a
                // scale of 0.5 with a frame of 10 pixels gives 50 - 5 = 45.
                pen(Qt::white, w.Frame);
                const Point a{(inner[k - 1].X + outer[k - 1].X) / 2, (inner[k - 1].Y + outer[k - 1].Y) / 2};
                const Point b{(inner[k].X + outer[k].X) / 2, (inner[k].Y + outer[k].Y) / 2};
                const double rp = std::fabs(radius) * s - roundInt(w.Frame / 2.0);
                arc(a, b, radius > 0 ? rp : -rp);
            }
        }
        pen(Qt::black);
        // The closing vertex gets its joint too; it falls on the first one because bisectorOffsets
        // gives both the same point.
        for (int k = 0; k < n; ++k)
            canvas.drawLine(ip(k), op(k));
        for (int k = 1; k < n; ++k) {
            const double radius = r[k - 1];
            if (radius == 0) {
                canvas.drawLine(ip(k - 1), ip(k));
                canvas.drawLine(op(k - 1), op(k));
            } else {
                const double sign = radius > 0 ? 1 : -1;
                // The radius is rounded in model units and serves both arcs. One of -49.6 at a
                // scale of 2 with a frame of 20 pixels gives -100 outside and -80.1 inside.
                const double whole = std::fabs(std::nearbyint(radius));
                // Never shorter than half the chord, or the arc would miss the joints at its ends.
                const double halfChord =
                    std::hypot(inner[k].X - inner[k - 1].X, inner[k].Y - inner[k - 1].Y) * s / 2;
                arc(inner[k - 1], inner[k], sign * std::max(whole * s - w.Frame + 0.1, halfChord));
                arc(outer[k - 1], outer[k], sign * whole * s);
            }
        }
    }
}

void WindowPass::posts() {
    const double s = d.DrawScale;
    const double sc = m.ModelScale;
    // Posts are stored in millimetres, unlike the lines and contours, so they go through the model
    // scale before the drawing scale.
    const auto toPx = [&](double mm, int offset) { return roundInt(mm / sc * s) + offset; };
    for (int i = m.ExtraLineCount; i >= 1; --i) {
        const ExtraLine& e = m.ExtraLines[i];
        if (!e.Present)
            continue;
        // Widths in mm on either side of the post.
        const double half = w.Mullion / s * sc / 2;
        double left = half, right = half;
        // An outer post lies wholly on one side of its line and has the frame's width. Kinds 1 and
        // 3 put it to the left of an upright line or above a level one, the others on the opposite
        // side.
        if (e.Outer) {
            const double full = w.Frame / s * sc;
            left = (e.Kind == 1 || e.Kind == 3) ? full : 0;
            right = (e.Kind == 1 || e.Kind == 3) ? 0 : full;
        }
        if (near(e.X1, e.X2))
            rect({toPx(e.X1 - left, d.DrawOffsetX), toPx(e.Y1, d.DrawOffsetY)},
                 {toPx(e.X2 + right, d.DrawOffsetX), toPx(e.Y2, d.DrawOffsetY)});
        else
            rect({toPx(e.X1, d.DrawOffsetX), toPx(e.Y1 - left, d.DrawOffsetY)},
                 {toPx(e.X2, d.DrawOffsetX), toPx(e.Y2 + right, d.DrawOffsetY)});
    }
}

void WindowPass::sashes() {
    for (int k = 1; k <= m.ModelCellCount; ++k)
        if (m.OpeningCode[k] & (OpeningTurnLeft | OpeningTurnRight | OpeningBottom | OpeningTilt))
            sash(k);
}

// Fills the band, then draws the outlines, the opening mark and the hardware. The shtulp
// adjustment must come between the filling and the outlines, as it moves inner corners that the
// lines and the handle then use.
void WindowPass::sash(int k) {
    const double s = d.DrawScale;
    const int n = std::min(ContourVertexCount(m, k), 98);
    if (n < 3)
        return;
    std::vector<Point> v;
    std::vector<double> r;
    const QStringList& arcs = m.ContourArcs[k];
    for (int i = 0; i < n; ++i) {
        const auto p = ContourVertex(m, k, i);
        if (!p)
            return;
        // Points and radii are scaled to pixels together, since bisectorOffsets needs them in one
        // unit with the widths passed below.
        v.push_back({p->X * s, p->Y * s});
        r.push_back((i < arcs.size() ? ContourValue(arcs[i]).value_or(0) : 0) * s);
    }
    const std::vector<Point> innerRaw = bisectorOffsets(v, r, w.Sash);
    const std::vector<Point> outerRaw = bisectorOffsets(v, r, w.SashGap);
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    // Taken from the corner points alone, so the bulge of an arc does not count.
    for (const Point& p : innerRaw) {
        xmin = std::min(xmin, p.X);
        xmax = std::max(xmax, p.X);
        ymin = std::min(ymin, p.Y);
        ymax = std::max(ymax, p.Y);
    }
    double cx = (xmin + xmax) / 2, cy = (ymin + ymax) / 2;
    const auto withOffset = [&](const std::vector<Point>& pts) {
        std::vector<QPoint> out;
        for (const Point& p : pts)
            out.push_back({roundInt(p.X + d.DrawOffsetX), roundInt(p.Y + d.DrawOffsetY)});
        return out;
    };
    std::vector<QPoint> inner = withOffset(innerRaw), outer = withOffset(outerRaw);
    // Non-zero for the leaf a shtulp line names as Cell1. It lengthens the opening mark by 10
    // pixels and also serves as the sign that the leaf has no handle.
    int t = 0;
    for (int j = 1; j <= m.LineCount; ++j)
        if (m.LineRecords[j].Shtulp != 0 && m.LineRecords[j].Cell1 == k)
            t = 10;
    const int code = m.OpeningCode[k];
    const bool plain = m.ModelType == 0 || m.ModelType == 3 || m.ModelType == 5;
    // The last point repeats the first, so there is one side fewer than points; at most four are
    // filled.
    const int sides = std::min<int>(4, static_cast<int>(inner.size()) - 1);
    if (plain) {
        pen(Qt::white, 3);
        for (int j = 0; j < sides; ++j) {
            const QPoint i1 = inner[j], i2 = inner[j + 1], o1 = outer[j], o2 = outer[j + 1];
            // The filling is a fan of lines from the inner to the outer side, one per pixel of the
            // outer side's length. The pen of 3 pixels closes the gaps that rounding leaves, and a
            // side of no length is passed over before the division.
            const int steps = roundInt(std::hypot(o2.x() - o1.x(), o2.y() - o1.y()));
            for (int l = 0; l <= steps && steps > 0; ++l) {
                const double f = static_cast<double>(l) / steps;
                canvas.drawLine(QPoint(roundInt(i1.x() + (i2.x() - i1.x()) * f),
                                       roundInt(i1.y() + (i2.y() - i1.y()) * f)),
                                QPoint(roundInt(o1.x() + (o2.x() - o1.x()) * f),
                                       roundInt(o1.y() + (o2.y() - o1.y()) * f)));
            }
        }
    }
    pen(Qt::black);
    if (t != 0) {
        // The band is narrower on the shtulp side.
        const int shift = roundInt(w.Sash / 2.0 - w.SashGap / 2.0);
        // Five points, so that the closing one moves along with the first and the outline stays
        // closed. The comparison is exact because both sides round the same sum.
        for (int j = 0; j < std::min<int>(5, static_cast<int>(inner.size())); ++j) {
            if ((code & OpeningTurnLeft) && inner[j].x() == roundInt(d.DrawOffsetX + xmax))
                inner[j].rx() += shift;
            if ((code & OpeningTurnRight) && inner[j].x() == roundInt(d.DrawOffsetX + xmin))
                inner[j].rx() -= shift;
        }
    }
    const bool u90 = m.CellIsOrthogonal[k] == 1;
    // Other sashes get no outline here, just the opening mark in a box of 40 by 40 pixels around
    // the centre.
    if (plain || u90) {
        for (int j = 0; j + 1 < std::min<int>(5, static_cast<int>(inner.size())); ++j) {
            canvas.drawLine(inner[j], inner[j + 1]);
            canvas.drawLine(outer[j], outer[j + 1]);
        }
    } else {
        xmin = cx - 20;
        xmax = cx + 20;
        ymin = cy - 20;
        ymax = cy + 20;
    }
    // Opening mark.
    canvas.setPen(CanvasPen{Qt::black, 1, Qt::DotLine});
    const auto at = [&](double x, double y) {
        return QPoint(roundInt(x + d.DrawOffsetX), roundInt(y + d.DrawOffsetY));
    };
    const auto mark = [&](QPoint a, QPoint b, QPoint c) {
        canvas.drawLine(a, b);
        canvas.drawLine(b, c);
    };
    // This kind gets a level arrow with a head at both ends instead of the triangle for turning.
    // It stops short of the box by 10 pixels, or by 20 on a shtulp leaf.
    if (d.windowSizes.ConstructionKind == 5) {
        const int ts = t + 10;
        if (code & (OpeningTurnLeft | OpeningTurnRight)) {
            mark(at(xmax - ts - 10, cy - 5), at(xmax - ts, cy), at(xmax - ts - 10, cy + 5));
            canvas.drawLine(at(xmax - ts, cy), at(xmin + ts, cy));
            mark(at(xmin + ts + 10, cy - 5), at(xmin + ts, cy), at(xmin + ts + 10, cy + 5));
        }
        const auto flag = d.SashRecordFlags.find(k);
        // The tilting triangle is left out only for a recorded flag of 1; a sash without a record
        // gets it.
        if (flag == d.SashRecordFlags.end() || flag->second != 1)
            mark(at(xmin, ymax), at(cx, ymin), at(xmax, ymax));
    } else {
        if (code & OpeningTurnLeft)
            mark(at(xmin, ymax), at(xmax + t, cy), at(xmin, ymin));
        if (code & OpeningTurnRight)
            mark(at(xmax, ymin), at(xmin - t, cy), at(xmax, ymax));
        if (code & OpeningTilt)
            mark(at(xmin, ymax), at(cx, ymin), at(xmax, ymax));
        if (code & OpeningBottom)
            mark(at(xmin, ymin), at(cx, ymax), at(xmax, ymin));
    }

    // Hinges and handle: on the outer box, the handle in the band between it and the inner box.
    pen(Qt::black);
    int bx1, bx2, by1, by2, ix1, ix2, iy1;
    if (plain) {
        const auto boxOf = [](const std::vector<QPoint>& pts, int& x1, int& x2, int& y1, int& y2) {
            x1 = y1 = INT_MAX;
            x2 = y2 = INT_MIN;
            for (const QPoint& p : pts) {
                x1 = std::min(x1, p.x());
                x2 = std::max(x2, p.x());
                y1 = std::min(y1, p.y());
                y2 = std::max(y2, p.y());
            }
        };
        int iy2 = 0;
        // Taken after the shtulp shift, so the inner box includes the moved corners.
        boxOf(outer, bx1, bx2, by1, by2);
        boxOf(inner, ix1, ix2, iy1, iy2);
        for (int j = 0; j < std::min<int>(4, static_cast<int>(inner.size())); ++j)
            canvas.drawLine(inner[j], outer[j]);
    } else {
        // Only the mark's box is known here; the marks sit on it.
        bx1 = ix1 = roundInt(xmin + d.DrawOffsetX);
        bx2 = ix2 = roundInt(xmax + d.DrawOffsetX);
        by1 = iy1 = roundInt(ymin + d.DrawOffsetY);
        by2 = roundInt(ymax + d.DrawOffsetY);
    }
    const auto mm = [&](double v) { return roundInt(v * s / m.ModelScale); };
    const auto box = [&](int x1, int y1, int x2, int y2) { rect({x1, y1}, {x2, y2}); };
    const int midY = (by1 + by2) / 2;
    if (code & OpeningTurnLeft) {
        box(bx1 - mm(15), by1, bx1, by1 + mm(60));
        // The second corner lies above the first here, which rect() accepts.
        box(bx1 - mm(15), by2, bx1, by2 - mm(60));
        if (t == 0) {
            const int hx = (bx2 + ix2) / 2;
            box(hx - mm(10), midY - mm(50), hx + mm(10), midY + mm(50));
        }
    }
    if (code & OpeningTurnRight) {
        box(bx2 + mm(15), by1, bx2, by1 + mm(60));
        box(bx2 + mm(15), by2, bx2, by2 - mm(60));
        if (t == 0) {
            const int hx = (bx1 + ix1) / 2;
            box(hx - mm(10), midY - mm(50), hx + mm(10), midY + mm(50));
        }
    }
    // The corners have their two hinges by now. This adds the ones between them for sashes that
    // turn and do not tilt, with the number read from the material list.
    if ((code & (OpeningTurnLeft | OpeningTurnRight)) && !(code & (OpeningTilt | OpeningFixed))) {
        const QString name = QStringLiteral("петля на створке №") + QString::number(k);
        for (const auto& [material, amount] : d.MaterialAmounts) {
            // The count is stored as a negative amount under a name that ends in the cell's
            // number. An amount of -2 or above needs nothing more than the corner hinges. Below it
            // the rounded count is at least 2, so the division by count - 1 is sound.
            if (material != name || !(amount < -2))
                continue;
            const int count = -roundInt(amount);
            const double step = (by2 - by1 - 120 / m.ModelScale) / (count - 1);
            // The first and the last hinge are those at the corners: a count of 4 adds the second
            // and third.
            for (int j = 2; j <= count - 1; ++j) {
                const int top = roundInt(by1 + (j - 1) * step);
                const int bottom = roundInt(by1 + (j - 1) * step + 120 / m.ModelScale);
                if (code & OpeningTurnLeft)
                    box(bx1 - mm(15), top, bx1, bottom);
                else
                    box(bx2 + mm(15), top, bx2, bottom);
            }
        }
    }
    // Hinges below and the handle in the top band, for sashes that tilt without turning; the
    // others have theirs at the sides.
    if ((code & OpeningTilt) && !(code & (OpeningTurnLeft | OpeningTurnRight))) {
        box(bx1, by2, bx1 + mm(60), by2 + mm(15));
        box(bx2, by2, bx2 - mm(60), by2 + mm(15));
        const int hx = (bx1 + bx2) / 2, hy = (by1 + iy1) / 2;
        box(hx - mm(50), hy - mm(10), hx + mm(50), hy + mm(10));
    }
}

void WindowPass::labels() {
    pen(Qt::black);
    for (int k = 1; k <= m.ContourCount; ++k) {
        const int n = ContourVertexCount(m, k);
        if (n < 2)
            continue;
        double cx = 0, cy = 0;
        // The mean of the vertices without the repeated last one, which would pull the label
        // towards the first corner.
        for (int i = 0; i < n - 1; ++i)
            if (const auto p = ContourVertex(m, k, i)) {
                cx += p->X;
                cy += p->Y;
            }
        cx /= n - 1;
        cy /= n - 1;
        // Two edges only, an arc and its chord or two arcs: the mean of the two vertices lies on
        // the chord, so the label is moved off it towards the arc's side.
        if (n == 3) {
            const QStringList& arcs = m.ContourArcs[k];
            for (int i = 0; i < 2; ++i) {
                const double r = i < arcs.size() ? ContourValue(arcs[i]).value_or(0) : 0;
                const auto a = ContourVertex(m, k, i), b = ContourVertex(m, k, i + 1);
                if (r == 0 || !a || !b)
                    continue;
                const double sr = r >= 0 ? 1 : -1;
                const double sx = b->X - a->X >= 0 ? -1 : 1;
                // The shift is 20 / 3 model units. A positive radius on an edge running right
                // moves the label down, a negative one up; the direction of travel reverses this.
                cy += -sr * sx * 20 / 3;
            }
        }
        const QString fill = k < static_cast<int>(d.PaneFillMat.size()) ? d.PaneFillMat[k] : QString();
        if (fill.contains(u'p')) {
            // Half the stroke's extent, then its shift in y: five parallel diagonals, the longest
            // through the centre and shorter ones to both sides. They are drawn before the text,
            // which stays on top.
            static constexpr double strokes[5][2] = {{10, 0}, {8, -5}, {4, -10}, {8, 5}, {4, 10}};
            for (const auto& st : strokes)
                canvas.drawLine(px(cx - st[0], cy - st[0] + st[1]), px(cx + st[0], cy + st[0] + st[1]));
        }
        const QString text = QString::number(k) + fill;
        const QSize extent = canvas.textExtent(text);
        const QPoint c = px(cx, cy);
        canvas.drawText({c.x() - extent.width() / 2, c.y() - extent.height() / 2}, text);
    }
}

void WindowPass::attached() {
    const double s = d.DrawScale;
    for (const auto& p : d.ExpansionProfiles)
        if (p.Used) {
            // The width follows the scale; pen() keeps it at one pixel when the picture is small.
            pen(Qt::black, roundInt(3 * s));
            canvas.drawLine(px(p.X1, p.Y1), px(p.X2, p.Y2));
        }
    for (const auto& p : d.SpecialProfiles)
        if (p.Used) {
            pen(Qt::black, roundInt(2 * s));
            canvas.drawLine(px(p.X1, p.Y1), px(p.X2, p.Y2));
        }
}

// Positions are in model units and the texts in millimetres. The main sizes are written from
// windowSizes, while the edges at the end are measured from the contour.
void WindowPass::dimensions() {
    const double s = d.DrawScale;
    const double sc = m.ModelScale;
    const int fs = d.WindowFontSize;
    const auto dim = [&](double x1, double y1, double x2, double y2, double value, double offset,
                         bool outerOnly) {
        d.outrasmer(m, canvas, fs, x1, y1, x2, y2, value, offset, Qt::black, outerOnly, true);
    };
    for (const SegmentRow& row : m.t1.rows)
        if (row.RASM != 0)
            dim(row.X1, row.Y1, row.X2, row.Y2, m.LL(row), 8 * s, true);
    const WindowSizes& z = d.windowSizes;
    switch (m.ModelType) {
    case 0: {
        // A width and height of 1 by 1 get no dimensions.
        if (z.RectHeight == 1 && z.RectWidth == 1)
            break;
        const double W = z.RectWidth / sc, H = z.RectHeight / sc;
        dim(W, 0, W, H, z.RectHeight, 15 * s, false);
        dim(W, H, 0, H, z.RectWidth, 15 * s, false);
        break;
    }
    case 4: {
        const double H = z.ArchHeight / sc, W = z.ArchWidth / sc, Hs = z.ArchSideHeight / sc;
        // The arch springs at H - Hs, as y runs down from the crown. A height of 1500 with sides
        // of 1000 puts it 500 mm below the top, and the two parts are dimensioned one above the
        // other.
        dim(0, H - Hs, 0, 0, z.ArchHeight - z.ArchSideHeight, 15 * s, true);
        dim(W, H, 0, H, W * sc, 15 * s, false);
        dim(0, H, 0, H - Hs, Hs * sc, 15 * s, false);
        break;
    }
    case 6: {
        const double R = z.CircleRadius / sc;
        dim(2 * R, 0, 2 * R, R, z.CircleRadius, 15 * s, false);
        break;
    }
    case 3: {
        const double Lh = z.LeftHeight / sc, Rh = z.RightHeight / sc, Rw = z.RightWidth / sc;
        const double Dh = z.DoorHeight / sc, Dw = z.DoorWidth / sc;
        // Without a left window its width counts as 0, so the door starts at x = 0 and the same
        // expressions serve both layouts.
        const double Lw = z.LeftWindow ? z.LeftWidth / sc : 0;
        dim(Lw, 0, Lw + Dw, 0, z.DoorWidth, 15 * s, false);
        // The door's height stands on its left if that side is free. With a left window that place
        // holds the window's height, and the door's goes to its right side.
        if (!z.LeftWindow) {
            dim(0, Dh, 0, 0, z.DoorHeight, 15 * s, false);
        } else {
            dim(0, 0, Lw, 0, z.LeftWidth, 15 * s, false);
            dim(0, Lh, 0, 0, z.LeftHeight, 15 * s, false);
            dim(Lw + Dw, 0, Lw + Dw, Dh, z.DoorHeight, 15, false);
        }
        if (z.RightWindow) {
            dim(Lw + Dw, 0, Lw + Dw + Rw, 0, z.RightWidth, 15 * s, false);
            dim(Lw + Dw + Rw, 0, Lw + Dw + Rw, Rh, z.RightHeight, 15 * s, false);
        }
        break;
    }
    case 5: {
        const double W = z.PartitionWidth / sc, H = z.PartitionHeight / sc, dy = z.PartitionDy / sc;
        dim(0, 0, W, 0, z.PartitionWidth, 21, false);
        dim(W, dy, W, dy + H, z.PartitionHeight, 21, false);
        // With no offset this would be a dimension of no length.
        if (z.PartitionDy != 0)
            dim(W, 0, W, dy, z.PartitionDy, 21, false);
        break;
    }
    default:
        break;
    }
    // These types have their sizes from the switch above; the rest also get one on each straight
    // outer edge.
    if (m.ModelType == 0 || m.ModelType == 3 || m.ModelType == 4)
        return;
    for (int c = m.CurveLow; c <= 0; ++c) {
        const int n = ContourVertexCount(m, c);
        // Type 5 takes the first half of the contour only: 9 entries are 8 edges, of which 4 are
        // dimensioned.
        const int edges = m.ModelType == 5 ? (n - 1) / 2 : n - 1;
        const QStringList& arcs = m.ContourArcs[c];
        for (int k = 0; k < edges; ++k) {
            // Compared as text: an edge counts as straight only if its entry is exactly 0, and one
            // with no entry is passed over.
            if (k >= arcs.size() || arcs[k] != u"0")
                continue;
            const auto a = ContourVertex(m, c, k), b = ContourVertex(m, c, k + 1);
            if (!a || !b)
                continue;
            dim(a->X, a->Y, b->X, b->Y, std::hypot(b->X - a->X, b->Y - a->Y) * sc, 15 * s, false);
        }
    }
}

} // namespace

void ConstructionDrawing::DrawWindow(const ModelGeometry& m, Image which) {
    if (lastPainted_ && lastPainted_->image == which)
        lastPainted_.reset(); // painted over
    ImageDrawCanvas canvas(image(which));
    DrawWindow(m, canvas);
}

void ConstructionDrawing::DrawWindow(const ModelGeometry& m, DrawCanvas& canvas) {
    // Comes before the canvas is filled, so without a usable scale the old picture stays. The
    // widths below divide by this scale.
    if (!(m.ModelScale > 0))
        return;
    // Millimetres to whole pixels: 71 mm at a drawing scale of 0.5 with 5 mm to the unit is 7.1
    // and becomes 7.
    const auto width = [&](double mm) { return roundInt(DrawScale * mm / m.ModelScale); };
    const int kind = windowSizes.ConstructionKind;
    // The widths are members and are set before the pass is made, as its methods read them through
    // a reference. They keep their values after the drawing is done.
    windowWidths.Sash = width(kind == 0 || kind == 5 ? 85 : 130);
    windowWidths.SashGap = width(10);
    windowWidths.Frame = width(71);
    windowWidths.Mullion = width(97);
    windowWidths.InnerMullion = width(windowSizes.InnerMullionPar1 / 2);
    canvas.setBrush(Qt::white);
    canvas.fill(Qt::white);
    canvas.setFont(DrawFont{WindowFontSize, 0});
    WindowPass pass{*this, m, canvas, windowWidths};
    // The order is that of the layers: the frame covers the ends of mullions and bars, posts and
    // sashes lie on top of it, and labels, attached profiles and dimensions come last so that no
    // filling hides them.
    pass.bars();
    pass.mullions();
    pass.frame();
    pass.posts();
    pass.sashes();
    pass.labels();
    pass.attached();
    pass.dimensions();
}

} // namespace drawing
