// Without these, arcs land on the wrong side of their chord and band fills sweep the long way or
// leave gaps.
#include "geometry/arcdrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace geometry;

namespace {

bool darkNear(const QImage& image, int x, int y, int radius = 1) {
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p(x + dx, y + dy);
            if (image.rect().contains(p) && qGray(image.pixel(p)) < 128) {
                return true;
            }
        }
    }
    return false;
}

QImage whiteImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

double distance(QPoint p, double x, double y) {
    return std::hypot(p.x() - x, p.y() - y);
}

} // namespace

TEST(ArcDrawing, ArcBoxAndRadials) {
    struct Case {
        const char* name;
        double x1, y1, x2, y2, r;
        ArcBox box;
        QPoint start, end;
    };
    const std::vector<Case> cases{
        {"half circle", 10, 50, 90, 50, 40, {10, 10, 90, 90}, {10, 50}, {90, 50}},
        {"negative radius starts at the second point",
         10,
         50,
         90,
         50,
         -40,
         {10, 10, 90, 90},
         {90, 50},
         {10, 50}},
        // Shorter than half the chord: a half circle of that radius about the chord's middle.
        {"short radius", 0, 0, 100, 0, 10, {40, -10, 60, 10}, {0, 0}, {100, 0}},
        // Centre above the chord, on its left on the screen: (50, -50).
        {"quarter", 0, 0, 100, 0, 50 * std::sqrt(2.0), {-21, -121, 121, 21}, {0, 0}, {100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCanvas canvas;
        DrawElipse(canvas, c.x1, c.y1, c.x2, c.y2, c.r);
        ASSERT_EQ(canvas.primitives.size(), 1u);
        const CanvasPrimitive& p = canvas.primitives.front();
        EXPECT_EQ(p.kind, CanvasPrimitive::Arc);
        EXPECT_EQ(p.box, c.box);
        EXPECT_EQ(p.from, c.start);
        EXPECT_EQ(p.to, c.end);
    }
}

TEST(ArcDrawing, DegenerateArcs) {
    RecordingCanvas canvas;
    DrawElipse(canvas, 30, 30, 30, 30, 20);     // no chord: would be a whole circle
    DrawElipse(canvas, 30, 30, 30.2, 30.3, 20); // both ends on one pixel
    EXPECT_TRUE(canvas.primitives.empty());
    DrawElipse(canvas, 0, 0, 10, 0, 0);
    ASSERT_EQ(canvas.primitives.size(), 1u);
    EXPECT_EQ(canvas.primitives.front().kind, CanvasPrimitive::Line);
}

TEST(ArcDrawing, PlusAndMinusRadiusMakeTheWholeCircle) {
    QImage image = whiteImage(100, 100);
    {
        ImageCanvas canvas(image);
        DrawElipse(canvas, 10, 50, 90, 50, 40);
    }
    // Counter-clockwise on the screen from the left point: the lower half.
    EXPECT_TRUE(darkNear(image, 50, 90));
    EXPECT_FALSE(darkNear(image, 50, 10));
    EXPECT_TRUE(darkNear(image, 22, 78)); // 45 degrees below the left
    EXPECT_FALSE(darkNear(image, 22, 22));
    {
        ImageCanvas canvas(image);
        DrawElipse(canvas, 10, 50, 90, 50, -40);
    }
    EXPECT_TRUE(darkNear(image, 50, 10));
    EXPECT_TRUE(darkNear(image, 22, 22));
    EXPECT_FALSE(darkNear(image, 50, 50, 10)); // nothing near the centre
}

TEST(ArcDrawing, FillIsOnePolygonOutAlongTheFirstArcAndBackAlongTheSecond) {
    struct Case {
        const char* name;
        PixelArc outer, inner;
    };
    // A quarter of the circles about (50, 50), from the right point up to the top point, given
    // forwards with positive radii and backwards with negative ones.
    const std::vector<Case> cases{
        {"positive", {90, 50, 50, 10, 40}, {80, 50, 50, 20, 30}},
        {"negative", {50, 10, 90, 50, -40}, {50, 20, 80, 50, -30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCanvas canvas;
        canvas.setPen({Qt::red, 1, Qt::SolidLine});
        canvas.setBrush(Qt::blue);
        FillBetweenEllipses(canvas, c.outer, c.inner);
        ASSERT_EQ(canvas.primitives.size(), 1u);
        const CanvasPrimitive& band = canvas.primitives.front();
        ASSERT_EQ(band.kind, CanvasPrimitive::Polygon);
        // Filled and outlined in the pen's colour; the brush is left as it was.
        EXPECT_EQ(band.color, QColor(Qt::red));
        EXPECT_EQ(band.pen.Color, QColor(Qt::red));
        EXPECT_EQ(canvas.brush(), QColor(Qt::blue));
        const std::vector<QPoint>& p = band.points;
        ASSERT_GT(p.size(), 4u);
        // Out along the outer arc from its first point to its second, back along the inner one.
        EXPECT_EQ(p.front(), QPoint(c.outer.X1, c.outer.Y1));
        EXPECT_EQ(p.back(), QPoint(c.inner.X1, c.inner.Y1));
        const auto turn = std::find(p.begin(), p.end(), QPoint(c.outer.X2, c.outer.Y2));
        ASSERT_NE(turn, p.end());
        ASSERT_NE(turn + 1, p.end());
        EXPECT_EQ(*(turn + 1), QPoint(c.inner.X2, c.inner.Y2));
        // The outer walk keeps within a pixel of the radius 40 and goes up the short way round
        // (y never below the centre); the inner walk likewise at radius 30. Each step moves to a
        // neighbouring pixel, so the outline has no gaps.
        for (auto it = p.begin(); it != p.end(); ++it) {
            const double r = distance(*it, 50, 50);
            EXPECT_NEAR(r, it <= turn ? 40 : 30, 0.71) << it->x() << "," << it->y();
            EXPECT_LE(it->y(), 50);
            if (it != p.begin() && it != turn + 1) {
                EXPECT_LE(std::abs(it->x() - (it - 1)->x()), 1);
                EXPECT_LE(std::abs(it->y() - (it - 1)->y()), 1);
            }
        }
    }
}

// Without this, the band's points could take another pixel than every other point of a drawing
// where an end falls on a half: halves go to the even neighbour, on either side of zero.
TEST(ArcDrawing, BandPointsOnAHalfGoToTheEvenPixel) {
    struct Case {
        const char* name;
        PixelArc outer, inner;
        int outerFrom, outerTo, innerTo, innerFrom; // the ends' x pixels, all at y 50
    };
    // Half circles of radii 40 and 30 about (c, 50): their ends stand at c - 40, c + 40, c + 30,
    // c - 30, every one a half. c = 50.5: 10.5 -> 10, 90.5 -> 90, 80.5 -> 80, 20.5 -> 20 (rounding
    // halves up would give 11, 91, 81, 21). c = 51.5: 11.5 -> 12, 91.5 -> 92, 81.5 -> 82,
    // 21.5 -> 22 (halves down: 11, 91, 81, 21). c = -50.5: -90.5 -> -90, -10.5 -> -10, -20.5 -> -20,
    // -80.5 -> -80 (halves away from zero: -91, -11, -21, -81).
    const std::vector<Case> cases{
        {"50.5", {10.5, 50, 90.5, 50, -40}, {20.5, 50, 80.5, 50, -30}, 10, 90, 80, 20},
        {"51.5", {11.5, 50, 91.5, 50, -40}, {21.5, 50, 81.5, 50, -30}, 12, 92, 82, 22},
        {"-50.5", {-90.5, 50, -10.5, 50, -40}, {-80.5, 50, -20.5, 50, -30}, -90, -10, -20, -80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCanvas canvas;
        FillBetweenEllipses(canvas, c.outer, c.inner);
        ASSERT_EQ(canvas.primitives.size(), 1u);
        const std::vector<QPoint>& p = canvas.primitives.front().points;
        ASSERT_GT(p.size(), 4u);
        EXPECT_EQ(p.front(), QPoint(c.outerFrom, 50));
        EXPECT_EQ(p.back(), QPoint(c.innerFrom, 50));
        const auto turn = std::find(p.begin(), p.end(), QPoint(c.outerTo, 50));
        ASSERT_NE(turn, p.end());
        ASSERT_NE(turn + 1, p.end());
        EXPECT_EQ(*(turn + 1), QPoint(c.innerTo, 50));
    }
}

TEST(ArcDrawing, FilledBandHasNoGaps) {
    QImage image = whiteImage(100, 100);
    {
        ImageCanvas canvas(image);
        FillBetweenEllipses(canvas, {10, 50, 90, 50, -40}, {20, 50, 80, 50, -30});
    }
    // The upper half ring between radii 30 and 40 is filled; inside and below it is not.
    for (int deg = 5; deg <= 175; deg += 5) {
        const double a = deg * std::numbers::pi / 180;
        const int x = static_cast<int>(std::lround(50 + 35 * std::cos(a)));
        const int y = static_cast<int>(std::lround(50 - 35 * std::sin(a)));
        SCOPED_TRACE(deg);
        EXPECT_LT(qGray(image.pixel(x, y)), 128);
    }
    EXPECT_FALSE(darkNear(image, 50, 50, 5));
    EXPECT_FALSE(darkNear(image, 50, 85, 3));
}

// A band filled again, straight after itself, after other bands or after more bands than are kept,
// paints the same picture; a band that differs only in one radius paints its own.
TEST(ArcDrawing, BandFilledAgainPaintsTheSamePicture) {
    const PixelArc outer{10, 50, 90, 50, -40};
    const PixelArc narrow{20, 50, 80, 50, -30}; // ring between radii 30 and 40 about (50, 50)
    const PixelArc wide{30, 50, 70, 50, -20};   // ring between radii 20 and 40
    const auto fill = [](const PixelArc& a, const PixelArc& b) {
        QImage image = whiteImage(100, 100);
        ImageCanvas canvas(image);
        FillBetweenEllipses(canvas, a, b);
        return image;
    };
    const QImage first = fill(outer, narrow);
    EXPECT_EQ(fill(outer, narrow), first);
    // (50, 25) is 25 from the centre: inside the wide ring, in the hole of the narrow one.
    const QImage other = fill(outer, wide);
    EXPECT_LT(qGray(other.pixel(50, 25)), 128);
    EXPECT_GT(qGray(first.pixel(50, 25)), 128);
    EXPECT_EQ(fill(outer, narrow), first);
    // A radius a hair longer is another band (here on the same pixels, so the same picture).
    const PixelArc hair{20, 50, 80, 50, std::nextafter(-30.0, -31.0)};
    EXPECT_EQ(fill(outer, hair), first);
    EXPECT_GT(qGray(fill(outer, hair).pixel(50, 25)), 128);
    // Many other bands in between: twelve rings with inner radii 21..32.
    for (int r = 21; r <= 32; ++r) {
        SCOPED_TRACE(r);
        const QImage ring = fill(outer, PixelArc{50.0 - r, 50, 50.0 + r, 50, -double(r)});
        // (50, 40) is 10 from the centre, inside every one of these holes; (50, 14) is 36 out,
        // inside every one of these rings.
        EXPECT_GT(qGray(ring.pixel(50, 40)), 128);
        EXPECT_LT(qGray(ring.pixel(50, 14)), 128);
    }
    EXPECT_EQ(fill(outer, narrow), first);
    EXPECT_EQ(fill(outer, wide), other);
}

TEST(Thumbnail, ModelWithoutRowsIsAWhiteSquare) {
    QImage image = whiteImage(120, 100);
    image.fill(Qt::black);
    vivodris(image, {}, {});
    ASSERT_EQ(image.size(), QSize(100, 100));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
        }
    }
}

TEST(Thumbnail, LinesArcsAndMarks) {
    RecordingCanvas canvas;
    const std::vector<CatalogueLine> lines{{0, 80, 160, 80, 0}, {0, 80, 160, 80, 80}};
    const std::vector<CatalogueMark> marks{
        {80, 80, 80, 80, 1},  // stored as a point: a 40-unit box about it
        {0, 0, 160, 160, 16}, // fixed glazing
    };
    DrawThumbnail(canvas, 160, lines, marks);
    const auto& p = canvas.primitives;
    ASSERT_EQ(p.size(), 7u);
    EXPECT_EQ(p[0].kind, CanvasPrimitive::Fill);
    EXPECT_EQ(p[0].color, QColor(Qt::white));

    EXPECT_EQ(p[1].kind, CanvasPrimitive::Line);
    EXPECT_EQ(p[1].from, QPoint(5, 85));
    EXPECT_EQ(p[1].to, QPoint(165, 85));
    EXPECT_EQ(p[1].pen.Width, 2);

    EXPECT_EQ(p[2].kind, CanvasPrimitive::Arc);
    EXPECT_EQ(p[2].box, (ArcBox{5, 5, 165, 165}));

    // Bit 1: from the top-left to the middle of the right side to the bottom-left.
    EXPECT_EQ(p[3].from, QPoint(65, 65));
    EXPECT_EQ(p[3].to, QPoint(105, 85));
    EXPECT_EQ(p[4].to, QPoint(65, 105));
    EXPECT_EQ(p[3].pen.Style, Qt::DotLine);
    EXPECT_EQ(p[3].pen.Width, 1);

    // The cross starts at the box centre without the margin, drawn solid.
    EXPECT_EQ(p[5].from, QPoint(80, 80));
    EXPECT_EQ(p[5].to, QPoint(90, 90));
    EXPECT_EQ(p[6].from, QPoint(80, 90));
    EXPECT_EQ(p[6].to, QPoint(90, 80));
    EXPECT_EQ(p[5].pen.Style, Qt::SolidLine);
}

TEST(Thumbnail, OpeningMarksByBit) {
    struct Case {
        int tip;
        QPoint a, b, c;
    };
    // Box 0..160 at side 160: corners 5 and 165, middle 85.
    const std::vector<Case> cases{
        {1, {5, 5}, {165, 85}, {5, 165}},
        {2, {165, 5}, {5, 85}, {165, 165}},
        {4, {5, 5}, {85, 165}, {165, 5}},
        {8, {5, 165}, {85, 5}, {165, 165}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        RecordingCanvas canvas;
        DrawThumbnail(canvas, 160, {}, {{0, 0, 160, 160, c.tip}});
        ASSERT_EQ(canvas.primitives.size(), 3u);
        EXPECT_EQ(canvas.primitives[1].from, c.a);
        EXPECT_EQ(canvas.primitives[1].to, c.b);
        EXPECT_EQ(canvas.primitives[2].to, c.c);
    }
}

TEST(Thumbnail, ScalesToTheSmallerSide) {
    QImage image = whiteImage(330, 90);
    // With side 80 a model unit is half a pixel: the line at y 80 lands on row 45.
    vivodris(image, {{0, 80, 160, 80, 0}}, {});
    ASSERT_EQ(image.size(), QSize(90, 90));
    EXPECT_TRUE(darkNear(image, 45, 45, 0) || darkNear(image, 45, 44, 0));
    EXPECT_TRUE(darkNear(image, 80, 45));
    EXPECT_FALSE(darkNear(image, 45, 20, 3));
}

TEST(Thumbnail, WildStoredValuesDrawNothingWrong) {
    RecordingCanvas canvas;
    const double nan = std::nan("");
    DrawThumbnail(canvas, 160, {{nan, 0, 10, 10, 0}, {0, 0, 10, 10, nan}},
                  {{2147483647, 2147483647, 2147483647, 2147483647, 16 | 1}});
    // White ground, the two strokes and the cross of the mark; the lines that are not numbers are left out.
    ASSERT_EQ(canvas.primitives.size(), 5u);
    for (const CanvasPrimitive& p : canvas.primitives) {
        EXPECT_LE(std::abs(p.from.x()), (1 << 30) + 10);
        EXPECT_GE(p.from.x(), 0); // no wrap-around into negative pixels
    }
    RecordingCanvas arcs;
    DrawElipse(arcs, nan, 0, 10, 10, 5);
    FillBetweenEllipses(arcs, {0, 0, 10, 0, nan}, {0, 0, 10, 0, 5});
    EXPECT_TRUE(arcs.primitives.empty());
}
