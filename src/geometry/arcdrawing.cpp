#include "geometry/arcdrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace geometry {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr int FillStrokes = 10000;

int px(double v) {
    return static_cast<int>(std::nearbyint(v));
}

QPoint pixel(double x, double y) {
    return {px(x), px(y)};
}

// Angles of an arc's ends about its centre, walked from its first point to its second.
struct ArcSweep {
    Point centre;
    double radius = 0;
    double from = 0; // polar angle of the first point
    double span = 0; // signed: negative when the arc runs clockwise from the first point
};

ArcSweep sweepOf(const PixelArc& a) {
    const Point p1{a.X1, a.Y1}, p2{a.X2, a.Y2};
    double start = 0, end = 0;
    const double span = ArcA(p1, p2, a.R, &start, &end);
    ArcSweep s;
    s.centre = GetArcCenter(p1, p2, a.R);
    s.radius = std::fabs(a.R);
    s.from = start;
    // For a negative radius the arc runs counter-clockwise from the second point, so walking it
    // from the first point goes the other way.
    s.span = a.R < 0 ? -span : span;
    return s;
}

} // namespace

void DrawElipse(Canvas& canvas, double x1, double y1, double x2, double y2, double r) {
    if (r == 0) {
        canvas.drawLine(pixel(x1, y1), pixel(x2, y2));
        return;
    }
    Point s{x1, y1}, e{x2, y2};
    if (r < 0) {
        std::swap(s, e);
    }
    const double radius = std::fabs(r);
    const double m = (e.X - s.X) / 2;
    const double g = (e.Y - s.Y) / 2;
    const double half2 = m * m + g * g;
    double k = 0;
    if (half2 > 0) {
        const double under = radius * radius / half2 - 1;
        if (under >= 0 && std::isfinite(under)) {
            k = std::sqrt(under);
        }
    }
    const double cx = (s.X + e.X) / 2 + g * k;
    const double cy = (s.Y + e.Y) / 2 - m * k;
    const QPoint start = pixel(s.X, s.Y);
    const QPoint end = pixel(e.X, e.Y);
    if (start == end) {
        return;
    }
    canvas.drawArc({px(cx - radius), px(cy - radius), px(cx + radius), px(cy + radius)}, start, end);
}

void FillBetweenEllipses(Canvas& canvas, const PixelArc& first, const PixelArc& second) {
    const ArcSweep a = sweepOf(first);
    const ArcSweep b = sweepOf(second);
    for (int i = 0; i <= FillStrokes; ++i) {
        const double t = static_cast<double>(i) / FillStrokes;
        const double t1 = a.from + a.span * t;
        const double t2 = b.from + b.span * t;
        canvas.drawLine(pixel(a.centre.X + a.radius * std::cos(t1), a.centre.Y - a.radius * std::sin(t1)),
                        pixel(b.centre.X + b.radius * std::cos(t2), b.centre.Y - b.radius * std::sin(t2)));
    }
}

void DrawThumbnail(Canvas& canvas, int side, const std::vector<CatalogueLine>& lines,
                   const std::vector<CatalogueMark>& marks) {
    const int b = std::max(side, 0);
    canvas.fill(Qt::white);
    canvas.setPen({Qt::black, 2, Qt::SolidLine});
    const auto map = [b](double v) { return px(v * b / 160) + 5; };
    for (const CatalogueLine& l : lines) {
        if (l.R != 0) {
            DrawElipse(canvas, map(l.X1), map(l.Y1), map(l.X2), map(l.Y2), px(l.R * b / 160));
        } else {
            canvas.drawLine({map(l.X1), map(l.Y1)}, {map(l.X2), map(l.Y2)});
        }
    }
    const CanvasPen dotted{Qt::black, 1, Qt::DotLine};
    const CanvasPen solid{Qt::black, 1, Qt::SolidLine};
    canvas.setPen(dotted);
    const auto x = [b](int v) { return b * v / 160 + 5; };
    const auto polyline = [&canvas](QPoint p, QPoint q, QPoint r) {
        canvas.drawLine(p, q);
        canvas.drawLine(q, r);
    };
    for (CatalogueMark mk : marks) {
        // A mark stored as a point (a cell that is not a box) stands for a 40-unit box about it.
        if (mk.XL == mk.XR && mk.YL == mk.YR) {
            mk.XL -= 20;
            mk.YL -= 20;
            mk.XR += 20;
            mk.YR += 20;
        }
        const int midX = (mk.XL + mk.XR) / 2;
        const int midY = (mk.YL + mk.YR) / 2;
        if (mk.TIP & 1) {
            polyline({x(mk.XL), x(mk.YL)}, {x(mk.XR), x(midY)}, {x(mk.XL), x(mk.YR)});
        }
        if (mk.TIP & 2) {
            polyline({x(mk.XR), x(mk.YL)}, {x(mk.XL), x(midY)}, {x(mk.XR), x(mk.YR)});
        }
        if (mk.TIP & 4) {
            polyline({x(mk.XL), x(mk.YL)}, {x(midX), x(mk.YR)}, {x(mk.XR), x(mk.YL)});
        }
        if (mk.TIP & 8) {
            polyline({x(mk.XL), x(mk.YR)}, {x(midX), x(mk.YL)}, {x(mk.XR), x(mk.YR)});
        }
        if (mk.TIP & 16) {
            canvas.setPen(solid);
            const int cx = b * midX / 160;
            const int cy = b * midY / 160;
            canvas.drawLine({cx, cy}, {cx + 10, cy + 10});
            canvas.drawLine({cx, cy + 10}, {cx + 10, cy});
            canvas.setPen(dotted);
        }
    }
}

void vivodris(QImage& image, const std::vector<CatalogueLine>& lines,
              const std::vector<CatalogueMark>& marks) {
    const int b = std::max(std::min(image.width(), image.height()) - 10, 0);
    image = QImage(b + 10, b + 10, QImage::Format_RGB32);
    ImageCanvas canvas(image);
    DrawThumbnail(canvas, b, lines, marks);
}

} // namespace geometry
