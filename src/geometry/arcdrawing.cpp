#include "geometry/arcdrawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace geometry {

namespace {

constexpr double Pi = std::numbers::pi;
// A band's outline walks each arc in this many equal steps: fine enough to pass through every
// pixel of the longest arc an image holds. The angle is turned step by step and taken afresh from
// its sine and cosine every AnchorSteps, which keeps every point on the pixel the direct sum gives.
constexpr int BandSteps = 10000;
constexpr int AnchorSteps = 250;

int px(double v) {
    return RoundToInt(v);
}

bool finite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Thumbnail marks are mapped in whole numbers; wide enough that stored values cannot overflow.
int markPixel(long long b, long long v, int margin) {
    return static_cast<int>(std::clamp<long long>(b * v / 160 + margin, -(1 << 30), 1 << 30));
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

// RoundToInt for the band's points, which are many: adding and taking away 1.5 x 2^52 leaves any
// |v| < 2^51 rounded to a whole number by the processor's own addition, in the same rounding mode
// nearbyint uses (halves to even), so both give the same pixel. Anything else goes the long way.
int bandPixel(double v) {
    constexpr double shift = 6755399441055744.0; // 1.5 x 2^52
    constexpr double limit = 1 << 30;
    if (!(std::fabs(v) < limit))
        return px(v);
    return static_cast<int>((v + shift) - shift);
}

// Appends the pixels the arc passes through, each once in the order walked (backwards: from the
// arc's second point to its first).
void walkArc(const ArcSweep& s, bool backwards, std::vector<QPoint>& out) {
    const double step = s.span / BandSteps * (backwards ? -1 : 1);
    const double turnCos = std::cos(step), turnSin = std::sin(step);
    double c = 0, sn = 0;
    for (int i = 0; i <= BandSteps; ++i) {
        if (i % AnchorSteps == 0 || i == BandSteps) {
            const double t = static_cast<double>(backwards ? BandSteps - i : i) / BandSteps;
            const double angle = s.from + s.span * t;
            c = std::cos(angle);
            sn = std::sin(angle);
        } else {
            const double nc = c * turnCos - sn * turnSin;
            sn = sn * turnCos + c * turnSin;
            c = nc;
        }
        const QPoint p(bandPixel(s.centre.X + s.radius * c), bandPixel(s.centre.Y - s.radius * sn));
        if (out.empty() || out.back() != p) {
            out.push_back(p);
        }
    }
}

// The same band is often filled more than once in a row (an arched edge on the main drawing and
// again on its own picture, at the same points and radii). Its outline depends on nothing but the
// two arcs, so the last few outlines are kept, keyed by the arcs' exact bits, and reused.
class BandOutlines {
public:
    const std::vector<QPoint>& outline(const PixelArc& first, const PixelArc& second) {
        const Key key = keyOf(first, second);
        for (Entry& e : entries_) {
            if (e.used && e.key == key)
                return e.band;
        }
        Entry& e = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        e.used = false;
        e.band.clear();
        e.band.reserve(2048);
        walkArc(sweepOf(first), false, e.band);
        walkArc(sweepOf(second), true, e.band);
        e.key = key;
        e.used = true;
        return e.band;
    }

private:
    using Key = std::array<unsigned char, 10 * sizeof(double)>;
    struct Entry {
        bool used = false;
        Key key{};
        std::vector<QPoint> band;
    };

    static Key keyOf(const PixelArc& a, const PixelArc& b) {
        const double values[10] = {a.X1, a.Y1, a.X2, a.Y2, a.R, b.X1, b.Y1, b.X2, b.Y2, b.R};
        Key key;
        std::memcpy(key.data(), values, sizeof values);
        return key;
    }

    std::array<Entry, 8> entries_;
    std::size_t next_ = 0;
};

} // namespace

void DrawElipse(Canvas& canvas, double x1, double y1, double x2, double y2, double r) {
    if (!finite({x1, y1, x2, y2, r})) {
        return;
    }
    if (r == 0) {
        canvas.drawLine(pixel(x1, y1), pixel(x2, y2));
        return;
    }
    Point s{x1, y1}, e{x2, y2};
    if (r < 0) {
        std::swap(s, e);
    }
    const double radius = std::fabs(r);
    const Point c = GetArcCenter({x1, y1}, {x2, y2}, r);
    const QPoint start = pixel(s.X, s.Y);
    const QPoint end = pixel(e.X, e.Y);
    if (start == end) {
        return;
    }
    canvas.drawArc({px(c.X - radius), px(c.Y - radius), px(c.X + radius), px(c.Y + radius)}, start, end);
}

void FillBetweenEllipses(Canvas& canvas, const PixelArc& first, const PixelArc& second) {
    if (!finite({first.X1, first.Y1, first.X2, first.Y2, first.R, second.X1, second.Y1, second.X2, second.Y2,
                 second.R})) {
        return;
    }
    // Twenty thousand steps round the two arcs for a polygon nobody sees.
    if (!canvas.paints())
        return;
    thread_local BandOutlines outlines;
    const std::vector<QPoint>& band = outlines.outline(first, second);
    const QColor brush = canvas.brush();
    canvas.setBrush(canvas.pen().Color);
    canvas.drawPolygon(band);
    canvas.setBrush(brush);
}

void DrawThumbnail(Canvas& canvas, int side, const std::vector<CatalogueLine>& lines,
                   const std::vector<CatalogueMark>& marks) {
    const int b = std::max(side, 0);
    canvas.fill(Qt::white);
    canvas.setPen({Qt::black, 2, Qt::SolidLine});
    const auto map = [b](double v) { return px(v * b / 160) + 5; };
    for (const CatalogueLine& l : lines) {
        if (!finite({l.X1, l.Y1, l.X2, l.Y2, l.R})) {
            continue;
        }
        if (l.R != 0) {
            DrawElipse(canvas, map(l.X1), map(l.Y1), map(l.X2), map(l.Y2), px(l.R * b / 160));
        } else {
            canvas.drawLine({map(l.X1), map(l.Y1)}, {map(l.X2), map(l.Y2)});
        }
    }
    const CanvasPen dotted{Qt::black, 1, Qt::DotLine};
    const CanvasPen solid{Qt::black, 1, Qt::SolidLine};
    canvas.setPen(dotted);
    const auto x = [b](long long v) { return markPixel(b, v, 5); };
    const auto polyline = [&canvas](QPoint p, QPoint q, QPoint r) {
        canvas.drawLine(p, q);
        canvas.drawLine(q, r);
    };
    for (const CatalogueMark& mark : marks) {
        long long xl = mark.XL, yl = mark.YL, xr = mark.XR, yr = mark.YR;
        // A mark stored as a point (a cell that is not a box) stands for a 40-unit box about it.
        if (xl == xr && yl == yr) {
            xl -= 20;
            yl -= 20;
            xr += 20;
            yr += 20;
        }
        const long long midX = (xl + xr) / 2;
        const long long midY = (yl + yr) / 2;
        if (mark.TIP & 1) {
            polyline({x(xl), x(yl)}, {x(xr), x(midY)}, {x(xl), x(yr)});
        }
        if (mark.TIP & 2) {
            polyline({x(xr), x(yl)}, {x(xl), x(midY)}, {x(xr), x(yr)});
        }
        if (mark.TIP & 4) {
            polyline({x(xl), x(yl)}, {x(midX), x(yr)}, {x(xr), x(yl)});
        }
        if (mark.TIP & 8) {
            polyline({x(xl), x(yr)}, {x(midX), x(yl)}, {x(xr), x(yr)});
        }
        if (mark.TIP & 16) {
            canvas.setPen(solid);
            const int cx = markPixel(b, midX, 0);
            const int cy = markPixel(b, midY, 0);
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
