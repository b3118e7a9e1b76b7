// Sashes: three outlines per opening cell (the sash's outer line, its inner line and the strip
// 20 mm further in), the band between them, the opening symbol and the hardware marks.
#include "drawing/drawpass.h"

#include "geometry/arcdrawing.h"

#include <algorithm>
#include <cmath>

namespace drawing {

using namespace geometry;

namespace {

// A closed ring: the last vertex repeats the first, and both lists have the same length.
// Neighbours therefore wrap past the repeat, to n - 2 before the first vertex and to 1 after the
// last.
struct CellEdges {
    std::vector<Point> v;
    std::vector<double> r; // radius of the edge starting at each vertex
};

// Gives nothing if a single vertex cannot be read, so callers never see a partial ring. A missing
// or unreadable radius becomes 0, which means a straight edge.
std::optional<CellEdges> readCell(const ModelGeometry& m, int cell) {
    const int n = ContourVertexCount(m, cell);
    // Three entries are the least that closes: two edges, such as an arc and its chord, plus the
    // repeated first vertex.
    if (n < 3)
        return std::nullopt;
    CellEdges e;
    const QStringList& arcs = m.ContourArcs[cell];
    for (int i = 0; i < n; ++i) {
        const auto p = ContourVertex(m, cell, i);
        if (!p)
            return std::nullopt;
        e.v.push_back(*p);
        e.r.push_back(i < arcs.size() ? ContourValue(arcs[i]).value_or(0) : 0);
    }
    return e;
}

// Inward (right-hand on the screen) offset of a directed edge.
Segment shifted(Point a, Point b, double d) {
    // Both ends move square to the edge by d; an end stays where it is if no offset point can be
    // worked out for it.
    const Segment e = Segment::of(a, b);
    return Segment::of(byAngleOr(e, d, kPi / 2, a), byAngleOr(e, d, kPi / 2, b));
}

// Starts inside out, so the first point added sets all four limits. It hides geometry::Box in this
// file, which is why that type is written with its namespace below.
struct Box {
    double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
    void add(double x, double y) {
        x1 = std::min(x1, x);
        x2 = std::max(x2, x);
        y1 = std::min(y1, y);
        y2 = std::max(y2, y);
    }
};

} // namespace

void DrawPass::drawSashes() {
    for (int k = 1; k <= m.ModelCellCount; ++k)
        if (m.OpeningCode[k] & (OpeningTurnLeft | OpeningTurnRight | OpeningBottom | OpeningTilt))
            drawSash(k);
    // A marked edge can leave the brush black, so white is restored for whatever is drawn next.
    canvas.setBrush(Qt::white);
}

// Works in stages that build on each other: the cell is read and fitted, three outlines are built
// from it and pushed clear of neighbouring elements, then the bands, the symbol and the hardware
// are drawn from the finished outlines. The outlines are stored for the cell at the end; a cell
// that cannot be read stores nothing.
void DrawPass::drawSash(int k) {
    auto cellRead = readCell(m, k);
    if (!cellRead)
        return;
    CellEdges cell = std::move(*cellRead);
    const int n = static_cast<int>(cell.v.size());
    const DrawingProfile& p = state.profile;
    const double sc = scale();
    const bool u90 = m.CellIsOrthogonal[k] == 1;

    // Vertices at a line's end move to the fitted line's end.
    if (!u90) {
        for (int i = 0; i < n; ++i) {
            const Point pred = cell.v[i == 0 ? n - 2 : i - 1];
            const Point succ = cell.v[i + 1 > n - 1 ? 1 : i + 1];
            for (int j = 1; j <= m.LineCount; ++j) {
                const LineRecord& l = m.LineRecords[j];
                const Segment line{l.X1, l.Y1, l.X2, l.Y2};
                // Several lines can meet at a vertex. Only one that also passes through a
                // neighbouring vertex, and so runs along this cell, may move it.
                if (!Online(line, pred) && !Online(line, succ))
                    continue;
                const auto fitted = state.FittedLines.find(j);
                if (fitted == state.FittedLines.end())
                    continue;
                if (samePt(cell.v[i], line.start())) {
                    cell.v[i] = fitted->second.start();
                    // The first line that fits decides; going on would compare the moved vertex
                    // with further lines.
                    break;
                }
                if (samePt(cell.v[i], line.end())) {
                    cell.v[i] = fitted->second.end();
                    break;
                }
            }
        }
        // The repeated vertex went through the loop by itself, so it is set again to keep the ring
        // closed.
        cell.v[n - 1] = cell.v[0];
    }

    const ProfileOffsets offsets{p.FramePar4, p.ThresholdPar4, p.MullionPar4, p.ShtulpPar1};
    // Depth of the band in mm, measured on the frame: offsets of 40 for the outer line and 100 for
    // the inner one give 60. The same depth is used over the other elements when the outlines are
    // first built.
    const double sashDepth = p.SashPar1OnFrame - p.FramePar4;
    const auto edgeOffset = [&](int from) {
        const int to = from + 1 > n - 1 ? 1 : from + 1;
        // Curved edges take the frame's offset without asking what lies under them; straight ones
        // get at least 1 mm.
        if (cell.r[from] != 0)
            return p.FramePar4;
        return std::max(1.0, GetSO(m, Segment::of(cell.v[from], cell.v[to]), offsets));
    };

    SashOutline outline;
    // One outline: the inner corner point of every vertex at the edge offsets plus `extra` mm.
    const auto walk = [&](double extra, bool outer) {
        // Adds one point per vertex, the repeated one included, so the three outlines keep the
        // same indexes as cell.v and cell.r.
        for (int i = 0; i < n; ++i) {
            const int ip = i == 0 ? n - 2 : i - 1;
            const int is = i + 1 > n - 1 ? 1 : i + 1;
            const Point v = cell.v[i];
            Point pred = cell.v[ip], succ = cell.v[is];
            // a belongs to the edge arriving at the vertex and b to the one leaving it. They
            // differ where, for example, a frame side meets a mullion.
            const double a = (edgeOffset(ip) + extra) / sc;
            const double b = (edgeOffset(i) + extra) / sc;
            const double outR = cell.r[i], inR = cell.r[ip];
            // Along an arc the direction at the vertex is its tangent. Where the straight side
            // continues the arc smoothly (a half circle's springing) the correction finds no
            // crossing; the tangent then stands in, not the chord's far end.
            const Point outTangent = outR != 0 ? byAngleOr(Segment::of(GetArcCenter(v, cell.v[is], outR), v),
                                                           std::fabs(outR), kPi / 2, v)
                                               : succ;
            // The quarter turn is negative here because this point has to lie behind the vertex on
            // the arriving arc, while the one above lies ahead of it.
            const Point inTangent =
                inR != 0 ? byAngleOr(Segment::of(GetArcCenter(pred, v, inR), v), std::fabs(inR), -kPi / 2, v)
                         : pred;
            if (outR != 0) {
                succ = outTangent;
                // The correction is for an arc meeting a straight side. Where two arcs meet, both
                // tangents are used as they are.
                if (inR == 0)
                    if (auto c = CorrectXYinArc(sc, pred, v, cell.v[is], outR, b * sc, a * sc))
                        succ = c->Result;
            }
            if (inR != 0) {
                pred = inTangent;
                if (outR == 0)
                    if (auto c = CorrectXYinArcR(sc, succ, cell.v[ip], v, inR, a * sc, b * sc))
                        pred = c->Result;
            }
            // Edges that run on in one line have an angle of 0 and give kPi; turns of -90 and 90
            // degrees give kPi / 2 and 3 * kPi / 2. Half of this is kept with the outer point.
            const double u = AngleBetweenLines(Segment::of(pred, v), Segment::of(v, succ)) * kPi / 180 + kPi;
            Point q = v;
            // Two offset lines in the same direction have no crossing, so the vertex is moved
            // square to the arriving edge.
            if (near(u, kPi)) {
                q = byAngleOr(Segment::of(pred, v), a, kPi / 2, v);
            } else {
                // Crossing the two shifted edges gives the corner even when their offsets are
                // unequal, which a move along the bisector would not.
                const auto x = GetLinesXY(shifted(pred, v, a), shifted(v, succ, b));
                q = x.value_or(byAngleOr(Segment::of(pred, v), a, kPi / 2, v));
            }
            if (outer) {
                const double off = p.FramePar4 / sc;
                // The outer line runs inside the cell's contour, so the radius shrinks while its
                // sign stays: with an offset of 4, 50 becomes 46 and -50 becomes -46.
                const double r = outR > 0 ? outR - off : outR < 0 ? outR + off : 0;
                outline.Outer.push_back({q.X, q.Y, v.X, v.Y, r, u / 2});
            } else if (extra == sashDepth) {
                // An exact comparison works because the caller passes this very variable.
                outline.Inner.push_back({q.X, q.Y});
            } else {
                outline.Strip.push_back({q.X, q.Y});
            }
        }
    };
    walk(0, true);
    walk(sashDepth, false);
    walk(sashDepth + 20, false);

    // Points too near an edge of a mullion or shtulp are pushed to that element's own offsets,
    // pass after pass; a pass that moves nothing leaves every later one nothing to do.
    for (int pass = 0; pass < 100; ++pass) {
        bool moved = false;
        for (int i = 0; i + 1 < n; ++i) {
            const Segment edge = Segment::of(cell.v[i], cell.v[i + 1]);
            // Required distances from the edge in mm for the outer line, the inner line and the
            // strip. The frame's values hold unless a case below replaces them; the threshold is
            // tested first and so wins over the others.
            double need[3] = {p.FramePar4, p.SashPar1OnFrame, p.SashPar1OnFrame + 20};
            const ThresholdLineRecord& t = m.ThresholdLine;
            if (t.isSet() && Online(Segment{t.X1, t.Y1, t.X2, t.Y2}, edge.start(), edge.end())) {
                // A door's sash stands on the threshold at the threshold's offset, its band as
                // deep as anywhere else.
                need[0] = p.ThresholdPar4;
                need[1] = p.ThresholdPar4 + sashDepth;
                need[2] = need[1] + 20;
            } else if (IsImpost(m, 0, 0, edge)) {
                need[0] = p.MullionPar4;
                need[1] = p.SashPar1OnMullion;
                need[2] = p.SashPar1OnMullion + 20;
            } else if (IsImpost(m, 0, 1, edge) || IsImpost(m, 1, 1, edge)) {
                need[0] = p.ShtulpPar1;
                need[1] = p.ShtulpOnSashPar1;
                need[2] = p.ShtulpOnSashPar1 + 20;
            }
            if (cell.r[i] != 0)
                continue;
            const auto push = [&](double& x, double& y, double required) {
                // Right-hand side of the edge is inside; LengthBV is positive on the left.
                const double inside = -LengthBV(edge.start(), edge.end(), {x, y});
                // The 1 mm of slack lets a point already pushed into place rest there despite
                // rounding; without it the passes might not settle. A point at 20 with 50 required
                // moves by 30, one at -5, outside the edge, by 55.
                if (std::fabs(inside) < required - 1 / sc) {
                    const Point to = byAngleOr(edge, required - inside, kPi / 2, {x, y});
                    // Only a real change counts. If no offset point is found the old one comes
                    // back, and that must not start another pass.
                    moved = moved || to.X != x || to.Y != y;
                    x = to.X;
                    y = to.Y;
                }
            };
            for (std::size_t j = 1; j < outline.Outer.size(); ++j)
                push(outline.Outer[j].X, outline.Outer[j].Y, need[0] / sc);
            // These points give out their coordinates by value, so copies are pushed and then
            // written back.
            for (std::size_t j = 1; j < outline.Inner.size(); ++j) {
                double x = outline.Inner[j].x(), y = outline.Inner[j].y();
                push(x, y, need[1] / sc);
                outline.Inner[j] = {x, y};
            }
            for (std::size_t j = 1; j < outline.Strip.size(); ++j) {
                double x = outline.Strip[j].x(), y = outline.Strip[j].y();
                push(x, y, need[2] / sc);
                outline.Strip[j] = {x, y};
            }
        }
        if (!moved)
            break;
    }
    // The closing point follows the first.
    if (!outline.Outer.empty()) {
        // Only the position is copied; the closing entry keeps its own radius and angle.
        outline.Outer.back().X = outline.Outer.front().X;
        outline.Outer.back().Y = outline.Outer.front().Y;
        outline.Inner.back() = outline.Inner.front();
        outline.Strip.back() = outline.Strip.front();
    }

    // The outer box places the hinges, the inner and outer ones together the handle, and the
    // strip's box the opening symbol.
    Box outerBox, innerBox, stripBox;
    for (const auto& q : outline.Outer)
        outerBox.add(q.X, q.Y);
    for (const auto& q : outline.Inner)
        innerBox.add(q.x(), q.y());
    for (const auto& q : outline.Strip)
        stripBox.add(q.x(), q.y());

    // Band and strip along every edge.
    for (int i = 0; i + 1 < n; ++i) {
        const Point o1{outline.Outer[i].X, outline.Outer[i].Y},
            o2{outline.Outer[i + 1].X, outline.Outer[i + 1].Y};
        const Point i1{outline.Inner[i].x(), outline.Inner[i].y()},
            i2{outline.Inner[i + 1].x(), outline.Inner[i + 1].y()};
        const Point s1{outline.Strip[i].x(), outline.Strip[i].y()},
            s2{outline.Strip[i + 1].x(), outline.Strip[i + 1].y()};
        if (cell.r[i] != 0) {
            const double rOuter = outline.Outer[i].R;
            // An arc can reach beyond its end points, which are all the boxes have seen so far.
            // The strip's box must grow before the symbol is centred in it.
            geometry::Box extents{stripBox.x1, stripBox.y1, stripBox.x2, stripBox.y2};
            GetArcExtents(extents, rOuter, o1, o2, 0);
            stripBox.add(extents.MinX, extents.MinY);
            stripBox.add(extents.MaxX, extents.MaxY);
            const double sign = cell.r[i] > 0 ? 1 : -1;
            // The curves share one centre, so each radius is the cell's own less the offset in
            // model units, and the sign is put back last to keep the direction of the bend.
            const double rAbs = std::fabs(cell.r[i]);
            const double ds = state.DrawScale;
            const auto pxr = [&](Point q) {
                return QPointF(q.X * ds + state.DrawOffsetX, q.Y * ds + state.DrawOffsetY);
            };
            const auto arc = [&](Point a, Point b, double mm) {
                const QPointF pa = pxr(a), pb = pxr(b);
                DrawElipse(canvas, pa.x(), pa.y(), pb.x(), pb.y(), sign * (rAbs - mm / sc) * ds);
            };
            const auto chord = [&](Point a, Point b) { return std::hypot(b.X - a.X, b.Y - a.Y) * ds; };
            // Arcs too short to show are left out.
            if (!(chord(o1, o2) / sc > 1 && chord(i1, i2) * sc > 1 && chord(s1, s2) * sc > 1))
                continue;
            // The white filling goes first, as it would otherwise cover the lines drawn after it.
            pen(Qt::white);
            const QPointF po1 = pxr(o1), po2 = pxr(o2), ps1 = pxr(s1), ps2 = pxr(s2);
            FillBetweenEllipses(
                canvas, PixelArc{po1.x(), po1.y(), po2.x(), po2.y(), sign * (rAbs - p.FramePar4 / sc) * ds},
                PixelArc{ps1.x(), ps1.y(), ps2.x(), ps2.y(),
                         sign * (rAbs - (p.SashPar1OnFrame + 20) / sc) * ds});
            pen(fillPen);
            arc(s1, s2, p.SashPar1OnFrame + 20);
            pen(barPen);
            arc(i1, i2, p.SashPar1OnFrame);
            arc(o1, o2, p.FramePar4);
            canvas.drawLine(px(o1), px(i1));
            canvas.drawLine(px(o2), px(i2));
            pen(fillPen);
            canvas.drawLine(px(i1), px(s1));
            canvas.drawLine(px(i2), px(s2));
            continue;
        }
        canvas.setBrush(Qt::white);
        pen(fillPen);
        // Strip before band: the two share the inner line, and drawn in this order it ends up in
        // barPen.
        polygon({i1, i2, s2, s1});
        pen(barPen);
        // Marks are looked up by the contour's stored vertices, not by cell.v, whose points may
        // have been moved to fitted lines.
        if (const auto v1 = ContourVertex(m, k, i), v2 = ContourVertex(m, k, i + 1);
            v1 && v2 && marked(3, *v1, *v2))
            canvas.setBrush(Qt::black);
        polygon({o1, o2, i2, i1});
    }

    // Opening symbol.
    double xmin = stripBox.x1, xmax = stripBox.x2, ymin = stripBox.y1, ymax = stripBox.y2;
    // The centre has to be taken before the limits are replaced below: other than rectangular
    // sashes get a small symbol of 20 by 20 model units around it.
    double xm = (xmin + xmax) / 2, ym = (ymin + ymax) / 2;
    if (!u90) {
        xmin = xm - 10;
        xmax = xm + 10;
        ymin = ym - 10;
        ymax = ym + 10;
    }
    const int code = m.OpeningCode[k];
    pen(barPen, Qt::DotLine);
    const auto mark = [&](Point a, Point b, Point c) {
        canvas.drawLine(px(a), px(b));
        canvas.drawLine(px(b), px(c));
    };
    // The apex points to the handle side, away from the hinges. The four tests are independent, so
    // a sash that turns and tilts gets both symbols.
    if (code & OpeningTurnLeft)
        mark({xmin, ymax}, {xmax, ym}, {xmin, ymin});
    if (code & OpeningTurnRight)
        mark({xmax, ymin}, {xmin, ym}, {xmax, ymax});
    if (code & OpeningTilt)
        mark({xmin, ymax}, {xm, ymin}, {xmax, ymax});
    if (code & OpeningBottom)
        mark({xmin, ymin}, {xm, ymax}, {xmax, ymin});

    // Hardware marks on rectangular sashes.
    if (u90) {
        pen(barPen);
        bool shtulpLeaf = false;
        for (int j = 1; j <= m.LineCount; ++j)
            if (m.LineRecords[j].Shtulp != 0 && m.LineRecords[j].Cell1 == k)
                shtulpLeaf = true;
        const double mm = 1 / sc;
        const double ox1 = outerBox.x1, ox2 = outerBox.x2, oy1 = outerBox.y1, oy2 = outerBox.y2;
        const double ix1 = innerBox.x1, ix2 = innerBox.x2, iy1 = innerBox.y1, iy2 = innerBox.y2;
        const double h = stripBox.y2 - stripBox.y1;
        const auto rect = [&](double x1, double y1, double x2, double y2, int dx, int dy) {
            // dx and dy are added after scaling, so the gap between a mark and the sash is the
            // same number of pixels at every scale.
            const QPoint a = px(x1, y1) + QPoint(dx, dy), b = px(x2, y2) + QPoint(dx, dy);
            canvas.drawPolygon({a, QPoint(b.x(), a.y()), b, QPoint(a.x(), b.y())});
        };
        const auto dashDot = [&](double x) {
            pen(barPen, Qt::DashDotLine);
            // Half the strip's height, centred on it: a height of 80 gives a line of 40. The
            // second stroke one pixel to the left makes it two pixels wide.
            const QPoint a = px(x, ym - h / 4), b = px(x, ym + h / 4);
            canvas.drawLine(a, b);
            canvas.drawLine(a - QPoint(1, 0), b - QPoint(1, 0));
            pen(barPen);
        };
        if (code & OpeningTurnLeft) {
            // Hinges are 15 by 60 mm and begin 10 mm from the corners; the handle is 20 by 100 mm,
            // in the middle of the band on the opposite side.
            rect(ox1 - 15 * mm, oy1 + 10 * mm, ox1, oy1 + 70 * mm, -1, 0);
            rect(ox1 - 15 * mm, oy2 - 70 * mm, ox1, oy2 - 10 * mm, -1, 0);
            const double x = (ix2 + ox2) / 2;
            if (shtulpLeaf)
                dashDot(x);
            else
                rect(x - 10 * mm, ym - 50 * mm, x + 10 * mm, ym + 50 * mm, 0, 0);
        }
        if (code & OpeningTurnRight) {
            rect(ox2, oy1 + 10 * mm, ox2 + 15 * mm, oy1 + 70 * mm, 2, 0);
            rect(ox2, oy2 - 70 * mm, ox2 + 15 * mm, oy2 - 10 * mm, 2, 0);
            const double x = (ix1 + ox1) / 2;
            if (shtulpLeaf)
                dashDot(x);
            else
                rect(x - 10 * mm, ym - 50 * mm, x + 10 * mm, ym + 50 * mm, 0, 0);
        }
        // A sash that also turns already has its hinges and handle at the sides, so these marks
        // are for pure tilting: hinges below, handle in the top band.
        if ((code & OpeningTilt) && !(code & (OpeningTurnLeft | OpeningTurnRight))) {
            rect(ox1 + 10 * mm, oy2, ox1 + 70 * mm, oy2 + 15 * mm, 0, 2);
            rect(ox2 - 70 * mm, oy2, ox2 - 10 * mm, oy2 + 15 * mm, 0, 2);
            const double y = (oy1 + iy1) / 2;
            rect(xm - 50 * mm, y - 10 * mm, xm + 50 * mm, y + 10 * mm, 0, 0);
        }
        // The reverse of tilting: hinges above and the handle in the bottom band.
        if ((code & OpeningBottom) && !(code & (OpeningTurnLeft | OpeningTurnRight))) {
            rect(ox1 + 10 * mm, oy1 - 15 * mm, ox1 + 70 * mm, oy1, 0, -1);
            rect(ox2 - 70 * mm, oy1 - 15 * mm, ox2 - 10 * mm, oy1, 0, -1);
            const double y = (oy2 + iy2) / 2;
            rect(xm - 50 * mm, y - 10 * mm, xm + 50 * mm, y + 10 * mm, 0, 0);
        }
    }
    // Moved last, because the drawing above still reads the outline.
    state.SashOutlines[k] = std::move(outline);
}

} // namespace drawing
