// The glazing units for the glass and glazing-bar workshop: rectangular units with their bars and
// the positions of the bar ends, other units as outlines with radii and coordinate chains.
#include "drawing/drawpass.h"

#include "geometry/arcdrawing.h"

#include <algorithm>
#include <cmath>

namespace drawing {

using namespace geometry;

void ConstructionDrawing::DrawPanes(const ModelGeometry& m, Image which, int unit) {
    if (lastPainted_ && lastPainted_->image == which)
        lastPainted_.reset(); // painted over
    ImageDrawCanvas canvas(image(which));
    DrawPanes(m, canvas, unit);
}

// Unit 0 draws the units of the whole model, any other number that contour alone. Stored
// coordinates are in model units: times DrawScale they become pixels, times ModelScale
// millimetres.
void ConstructionDrawing::DrawPanes(const ModelGeometry& m, DrawCanvas& canvas, int unit) {
    canvas.setBrush(Qt::white);
    canvas.fill(Qt::white);
    const CanvasPen black{Qt::black, 1, Qt::SolidLine};
    canvas.setPen(black);
    // The negated test also stops on a NaN scale. The canvas is already filled by then, so the
    // picture comes out blank and keeps nothing of its old content.
    if (!(m.ModelScale > 0))
        return;
    const double s = DrawScale, sc = m.ModelScale;
    const auto px = [&](double x, double y) {
        return QPoint(static_cast<int>(std::nearbyint(x * s)) + DrawOffsetX,
                      static_cast<int>(std::nearbyint(y * s)) + DrawOffsetY);
    };
    std::vector<double> xs, ys;
    // Values with the same ContourText count as one, so rounding noise between neighbouring units
    // adds no extra step to the outer chains.
    const auto addDistinct = [](std::vector<double>& list, double v) {
        for (double e : list)
            if (ContourText(e) == ContourText(v))
                return;
        list.push_back(v);
    };
    std::vector<PaneBar> bars; // of the last unit asked for

    // The lengths of the pieces the bar ends cut the segment into, written on the pieces.
    const auto chain = [&](double x1, double y1, double x2, double y2) {
        const Segment seg{x1, y1, x2, y2};
        // With 10 mm to the model unit, a side from 0 to 100 with bar ends at 40 and 70 gives the
        // points 0, 40, 70 and 100, and so the texts 400, 300 and 300.
        std::vector<Point> pts{{x1, y1}, {x2, y2}};
        for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
            if (Online(seg, Point{it->X1, it->Y1}))
                pts.push_back({it->X1, it->Y1});
            if (Online(seg, Point{it->X2, it->Y2}))
                pts.push_back({it->X2, it->Y2});
        }
        const Point first = pts.front();
        // The start point stays out of the sort because the distances are measured from it; the
        // far end is sorted with the bar ends.
        std::stable_sort(pts.begin() + 1, pts.end(), [&](Point a, Point b) {
            return std::hypot(a.X - first.X, a.Y - first.Y) < std::hypot(b.X - first.X, b.Y - first.Y);
        });
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const double len = std::hypot(pts[i + 1].X - pts[i].X, pts[i + 1].Y - pts[i].Y);
            outrasmer(m, canvas, 8, pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y, std::nearbyint(len * sc),
                      0, Qt::black, true, false);
        }
    };

    for (int l = 1; l <= m.ContourCount; ++l) {
        if (unit != 0 && l != unit)
            continue;
        if (m.FixedAllowed[l] == 0)
            continue;
        if (m.CellIsOrthogonal[l] == 1) {
            const PaneBars got = panes.barsOf ? panes.barsOf(l) : PaneBars{};
            bars = got.bars;
            const auto rect = panes.rectangles.find(l);
            // A rectangular unit is drawn only if it has both a bar length and a known rectangle.
            if (got.totalLength == 0 || rect == panes.rectangles.end())
                continue;
            const geometry::Box& b = rect->second;
            canvas.setPen(black);
            canvas.setBrush(Qt::white);
            // Two opposite corners are converted and the other two borrow their coordinates, so
            // the sides stay exactly level and upright after rounding.
            const QPoint a = px(b.MinX, b.MinY), c = px(b.MaxX, b.MaxY);
            canvas.drawPolygon({a, QPoint(c.x(), a.y()), c, QPoint(a.x(), c.y())});
            for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
                canvas.setPen(CanvasPen{
                    Qt::black, std::max(1, static_cast<int>(std::nearbyint(it->Width / sc))), Qt::SolidLine});
                canvas.drawLine(px(it->X2, it->Y2), px(it->X1, it->Y1));
            }
            // The bars leave a pen of their own width behind; the side dimensions need the thin
            // one back.
            canvas.setPen(black);
            chain(b.MinX, b.MinY, b.MaxX, b.MinY);
            chain(b.MaxX, b.MinY, b.MaxX, b.MaxY);
            chain(b.MaxX, b.MaxY, b.MinX, b.MaxY);
            chain(b.MinX, b.MaxY, b.MinX, b.MinY);
            canvas.setFont(DrawFont{10, 0});
            const QString fill = l < static_cast<int>(PaneFillMat.size()) ? PaneFillMat[l] : QString();
            const QString label = QString::number(l) + fill;
            const QSize e = canvas.textExtent(label);
            const QPoint centre = px((b.MinX + b.MaxX) / 2, (b.MinY + b.MaxY) / 2);
            canvas.drawText({centre.x() - e.width() / 2, centre.y() - e.height() / 2}, label);
            continue;
        }
        const auto outline = panes.outlines.find(l);
        if (outline == panes.outlines.end() || outline->second.size() < 2)
            continue;
        const auto& v = outline->second;
        for (std::size_t k = 0; k + 1 < v.size(); ++k) {
            canvas.setPen(black);
            addDistinct(xs, v[k].X);
            addDistinct(ys, v[k].Y);
            const double len = std::hypot(v[k + 1].X - v[k].X, v[k + 1].Y - v[k].Y);
            // An edge of 1 mm or less is not drawn, but its start has already gone into the lists
            // for the outer chains.
            if (len * sc <= 1)
                continue;
            if (v[k].R != 0) {
                const double r = v[k].R / sc;
                const double rpx = r * s;
                const double ax = v[k].X * s + DrawOffsetX, ay = v[k].Y * s + DrawOffsetY;
                const double bx = v[k + 1].X * s + DrawOffsetX, by = v[k + 1].Y * s + DrawOffsetY;
                DrawElipse(canvas, ax, ay, bx, by, rpx);
                // The box starts as that of the chord; the arc can bulge past it, and the outer
                // chains have to reach the bulge as well.
                geometry::Box box{std::min(v[k].X, v[k + 1].X), std::min(v[k].Y, v[k + 1].Y),
                                  std::max(v[k].X, v[k + 1].X), std::max(v[k].Y, v[k + 1].Y)};
                GetArcExtents(box, r, {v[k].X, v[k].Y}, {v[k + 1].X, v[k + 1].Y}, 0);
                addDistinct(xs, box.MinX);
                addDistinct(xs, box.MaxX);
                addDistinct(ys, box.MinY);
                addDistinct(ys, box.MaxY);
                const QPointF mid((ax + bx) / 2, (ay + by) / 2);
                const double h = std::hypot(ax - mid.x(), ay - mid.y());
                // Squared distance from the centre to the chord. For a half circle it is 0 and
                // rounding can push it below, hence the max before the square root.
                const double root = rpx * rpx - h * h;
                const double sign = r > 0 ? 1 : -1;
                // Rise of the arc over its chord, signed like the radius: with h = 30, a radius of
                // 50 gives 50 - 40 = 10 and one of -50 gives -10, which puts the label on the
                // other side of the chord.
                const double height = rpx - sign * std::sqrt(std::max(0.0, root));
                const Point at =
                    byAngleOr(Segment{ax, ay, mid.x(), mid.y()}, height, kPi / 2, {mid.x(), mid.y()});
                const QString label = QStringLiteral("R ") + QString::number(std::nearbyint(-v[k].R), 'f', 0);
                const QSize e = canvas.textExtent(label);
                canvas.drawText({static_cast<int>(std::nearbyint(at.X)) - e.width() / 2,
                                 static_cast<int>(std::nearbyint(at.Y)) - e.height() / 2},
                                label);
            } else {
                canvas.drawLine(px(v[k].X, v[k].Y), px(v[k + 1].X, v[k + 1].Y));
                chain(v[k].X, v[k].Y, v[k + 1].X, v[k + 1].Y);
            }
        }
    }
    // Only outline units fill these lists, so a drawing of rectangular units ends here without
    // outer chains.
    if (xs.empty() || ys.empty())
        return;
    std::sort(xs.begin(), xs.end());
    // Largest first, as y grows downwards: ys[0] is the lowest point, and the horizontal chain
    // runs 10 pixels below it (10 / s in model units).
    std::sort(ys.begin(), ys.end(), std::greater<>());
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        outrasmer(m, canvas, 8, xs[i + 1], ys[0] + 10 / s, xs[i], ys[0] + 10 / s,
                  std::nearbyint(xs[i + 1] * sc - xs[i] * sc), 5, Qt::black, true, true);
    for (std::size_t i = 0; i + 1 < ys.size(); ++i)
        outrasmer(m, canvas, 8, xs[0] - 10 / s, ys[i], xs[0] - 10 / s, ys[i + 1],
                  std::nearbyint(ys[i] * sc - ys[i + 1] * sc), 5, Qt::black, true, true);
}

} // namespace drawing
