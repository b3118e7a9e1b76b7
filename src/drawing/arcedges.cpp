// Arched frame edges: the band on the main drawing and, for the production drawing, a picture
// of each edge alone with its radius and the coordinate chains of its extent.
#include "drawing/drawpass.h"

#include "geometry/arcdrawing.h"

#include <algorithm>
#include <cmath>

namespace drawing {

using namespace geometry;

void DrawPass::drawArcsAndRadii(DrawCanvas& on, bool separate, QPointF os, QPointF oe, QPointF is, QPointF ie,
                                QPointF ss, QPointF se, double outerRadius, double innerRadius,
                                double stripRadius) {
    on.setPen(CanvasPen{Qt::white, 1, Qt::SolidLine});
    FillBetweenEllipses(on, PixelArc{os.x(), os.y(), oe.x(), oe.y(), outerRadius},
                        PixelArc{ss.x(), ss.y(), se.x(), se.y(), stripRadius});
    on.setPen(CanvasPen{fillPen, 1, Qt::SolidLine});
    DrawElipse(on, ss.x(), ss.y(), se.x(), se.y(), stripRadius);
    on.setPen(CanvasPen{barPen, 1, Qt::SolidLine});
    DrawElipse(on, is.x(), is.y(), ie.x(), ie.y(), innerRadius);
    DrawElipse(on, os.x(), os.y(), oe.x(), oe.y(), outerRadius);
    const auto pt = [](QPointF p) {
        return QPoint(static_cast<int>(std::nearbyint(p.x())), static_cast<int>(std::nearbyint(p.y())));
    };
    for (const auto& [o, i, s] : {std::tuple{os, is, ss}, std::tuple{oe, ie, se}}) {
        on.setPen(CanvasPen{barPen, 1, Qt::SolidLine});
        on.drawLine(pt(o), pt(i));
        on.setPen(CanvasPen{fillPen, 1, Qt::SolidLine});
        on.drawLine(pt(i), pt(s));
    }
    if (!separate)
        return;

    std::vector<double> xs{os.x(), oe.x()}, ys{os.y(), oe.y()};
    const double c = std::hypot(oe.x() - os.x(), oe.y() - os.y()) / 2;
    const QPointF mid = (os + oe) / 2;
    const double root = outerRadius * outerRadius - c * c;
    const double sagitta = root >= 0 ? outerRadius - std::sqrt(root) : outerRadius;
    const Point apex =
        byAngleOr(Segment{os.x(), os.y(), mid.x(), mid.y()}, sagitta, kPi / 2, {mid.x(), mid.y()});
    const QString label = QStringLiteral("R ") +
                          QString::number(std::nearbyint(outerRadius / state.DrawScale * scale()), 'f', 0);
    const QSize extent = on.textExtent(label);
    on.setPen(CanvasPen{barPen, 1, Qt::SolidLine});
    on.drawText({static_cast<int>(std::nearbyint(apex.X)) - extent.width() / 2,
                 static_cast<int>(std::nearbyint(apex.Y)) - extent.height() / 2},
                label);

    geometry::Box box{std::min(os.x(), oe.x()), std::min(os.y(), oe.y()), std::max(os.x(), oe.x()),
                      std::max(os.y(), oe.y())};
    GetArcExtents(box, outerRadius, {os.x(), os.y()}, {oe.x(), oe.y()}, 0);
    const auto addDistinct = [](std::vector<double>& list, double v) {
        for (double e : list)
            if (ContourText(e) == ContourText(v))
                return;
        list.push_back(v);
    };
    addDistinct(xs, box.MinX);
    addDistinct(ys, box.MinY);
    addDistinct(xs, box.MaxX);
    addDistinct(ys, box.MaxY);
    std::vector<double> ux, uy;
    for (double v : xs)
        addDistinct(ux, v);
    for (double v : ys)
        addDistinct(uy, v);
    std::sort(ux.begin(), ux.end());
    std::sort(uy.begin(), uy.end(), std::greater<>());
    const double s = state.DrawScale;
    const auto mx = [&](double px) { return (px - state.DrawOffsetX) / s; };
    const auto my = [&](double py) { return (py - state.DrawOffsetY) / s; };
    for (std::size_t i = 0; i + 1 < ux.size(); ++i)
        state.outrasmer(m, on, 8, mx(ux[i + 1]), my(uy[0] + 10), mx(ux[i]), my(uy[0] + 10),
                        std::nearbyint((ux[i + 1] - ux[i]) * scale() / s), 5, Qt::black, true, true);
    for (std::size_t i = 0; i + 1 < uy.size(); ++i)
        state.outrasmer(m, on, 8, mx(ux[0] - 10), my(uy[i]), mx(ux[0] - 10), my(uy[i + 1]),
                        std::nearbyint((uy[i] - uy[i + 1]) * scale() / s), 5, Qt::black, true, true);
}

void DrawPass::drawArchedEdge(Point outerFrom, Point outerTo, Point innerFrom, Point innerTo, Point stripFrom,
                              Point stripTo, double r) {
    // A negative radius is the same arc given from its other end.
    if (r < 0) {
        std::swap(outerFrom, outerTo);
        std::swap(innerFrom, innerTo);
        std::swap(stripFrom, stripTo);
        r = -r;
    }
    const double s = state.DrawScale;
    const auto pxf = [&](Point p) {
        return QPointF(p.X * s + state.DrawOffsetX, p.Y * s + state.DrawOffsetY);
    };
    const double fw = state.profile.FramePar5;
    const double outerRadius = r * s;
    const double innerRadius = r * s - fw * s / scale();
    const double stripRadius = r * s - (fw + 20) * s / scale();
    const QPointF os = pxf(outerFrom), oe = pxf(outerTo);
    drawArcsAndRadii(canvas, false, os, oe, pxf(innerFrom), pxf(innerTo), pxf(stripFrom), pxf(stripTo),
                     outerRadius, innerRadius, stripRadius);

    ArcImageRecord record;
    // A pass that only lays the drawing out keeps the edge's values but paints no picture of it:
    // the pass that paints the drawing paints its edges' pictures too.
    if (canvas.paints()) {
        record.image = QImage(std::max(1, options.width), std::max(1, options.height), QImage::Format_RGB32);
        record.image.fill(Qt::white);
        ImageDrawCanvas own(record.image);
        own.setFont(DrawFont{options.fontSize, 0});
        drawArcsAndRadii(own, true, os, oe, pxf(innerFrom), pxf(innerTo), pxf(stripFrom), pxf(stripTo),
                         outerRadius, innerRadius, stripRadius);
    }
    record.name = state.profile.FrameArticle;
    record.radius = std::nearbyint(std::fabs(r) * scale());
    record.angle = ArcA({os.x(), os.y()}, {oe.x(), oe.y()}, outerRadius);
    record.length = std::nearbyint(record.radius * record.angle);
    state.ArcImageList.push_back(std::move(record));
}

} // namespace drawing
