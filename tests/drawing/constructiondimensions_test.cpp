// Without these, the construction drawing's dimensions crowd or drift with the font, inner
// segments sit on the mullion band, balcony and polygon sizes go missing or repeat.
#include "drawingmodels.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace drawing;
using namespace drawtest;

namespace {

bool hasLineFrom(const RecordingDrawCanvas& c, QPoint from) {
    for (const auto& p : c.ofKind(DrawPrimitive::Line))
        if (p.from == from)
            return true;
    return false;
}

QStringList textsOf(const RecordingDrawCanvas& c, const QColor* colour = nullptr) {
    QStringList out;
    for (const auto& p : c.ofKind(DrawPrimitive::Text))
        if (!colour || p.pen.Color == *colour)
            out << p.text;
    return out;
}

TEST(ConstructionDimensions, OverallStepFollowsTheTextHeightAndLineFactor) {
    const struct {
        double lineFactor;
        int x;
    } cases[] = {{1, 395}, {2, 385}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lineFactor);
        Model r;
        setContour(r.m, 0, {{0, 0}, {120, 0}, {120, 140}, {0, 140}});
        r.cell({{0, 0}, {120, 0}, {120, 140}, {0, 140}});
        ConstructionDrawing d;
        d.windowSizes.RectWidth = 1200;
        d.windowSizes.RectHeight = 1400;
        DrawConstructionOptions o = options();
        o.secondFontSize = 10; // 13 px high in the recorder
        o.lineFactor = c.lineFactor;
        RecordingDrawCanvas canvas;
        d.DrawConstruction(r.m, canvas, o);
        EXPECT_TRUE(hasLineFrom(canvas, {c.x, 30}));
        EXPECT_TRUE(textsOf(canvas).contains("1400"));
        EXPECT_TRUE(textsOf(canvas).contains("1200"));
    }
}

TEST(ConstructionDimensions, NoneWithoutTheFlag) {
    Model r = rectangleWithMullion();
    ConstructionDrawing d;
    d.windowSizes.RectWidth = 2000;
    d.windowSizes.RectHeight = 1000;
    DrawConstructionOptions o = options();
    o.flags[0] = 0;
    RecordingDrawCanvas canvas;
    d.DrawConstruction(r.m, canvas, o);
    EXPECT_EQ(textsOf(canvas), QStringList({"1", "2"}));
}

TEST(ConstructionDimensions, MarkedSegmentsOffTheFrameStandClearOfTheMullion) {
    Model r = rectangleWithMullion();
    r.m.t1.append({1, 0, 0, 100, 0, 0, 0, 1});
    r.m.t1.append({2, 100, 0, 100, 50, 0, 0, 1});
    ConstructionDrawing d;
    d.profile = demoProfile();
    RecordingDrawCanvas canvas;
    d.DrawConstruction(r.m, canvas, options());
    // Step 11 px: the frame edge's line stands 8.5 px above it.
    EXPECT_TRUE(hasLineFrom(canvas, {30, 22}));
    // Inside: 8.5 + (34 + 20) mm x 3 / 10 = 24.7 px to the right.
    EXPECT_TRUE(hasLineFrom(canvas, {355, 30}));
    EXPECT_TRUE(textsOf(canvas).contains("500"));
}

TEST(ConstructionDimensions, BalconyWithARightWindow) {
    Model r(3);
    setContour(r.m, 0, {{0, 0}, {190, 0}, {190, 140}, {70, 140}, {70, 210}, {0, 210}});
    ConstructionDrawing d;
    WindowSizes& z = d.windowSizes;
    z.DoorWidth = 700;
    z.DoorHeight = 2100;
    z.RightWidth = 1200;
    z.RightHeight = 1400;
    z.LeftWidth = 999;
    z.LeftHeight = 998;
    z.RightWindow = true;
    RecordingDrawCanvas canvas;
    d.DrawConstruction(r.m, canvas, options());
    EXPECT_EQ(textsOf(canvas), QStringList({"700", "2100", "1200", "1400"}));
}

TEST(ConstructionDimensions, PolygonChainsTakeEachCoordinateOnce) {
    Model r(2);
    setContour(r.m, 0, {{0, 0}, {100, 0}, {100, 100}, {50, 150}, {0, 100}});
    ConstructionDrawing d;
    DrawConstructionOptions o = options();
    o.barPenColour = 0x0000FF; // red, so the black chains stand apart
    RecordingDrawCanvas canvas;
    d.DrawConstruction(r.m, canvas, o);
    const QColor black(Qt::black);
    EXPECT_EQ(textsOf(canvas, &black), QStringList({"500", "500", "500", "1000"}));
    const QColor red(Qt::red);
    EXPECT_EQ(textsOf(canvas, &red).size(), 5); // the frame edges
}

} // namespace

namespace {

// Without this, the numbers sat on their own dimension lines, and with a larger font the texts below
// and left of the construction ran past the picture's edge.
TEST(ConstructionDimensions, TextsStandClearOfTheirLinesAndInsideThePicture) {
    Model r(4);
    setContour(r.m, 0, {{0, 50}, {100, 50}, {100, 150}, {0, 150}}, {-50, 0, 0, 0});
    r.cell({{0, 50}, {100, 50}, {100, 150}, {0, 150}});
    ConstructionDrawing d;
    d.windowSizes.ArchWidth = 1000;
    d.windowSizes.ArchHeight = 1500;
    d.windowSizes.ArchSideHeight = 1000;
    DrawConstructionOptions o = options();
    o.fontSize = 16;
    o.secondFontSize = 16;
    RecordingDrawCanvas canvas;
    canvas.bounds = QSize(o.width, o.height);
    d.DrawConstruction(r.m, canvas, o);
    int dimensions = 0;
    for (std::size_t i = 0; i < canvas.primitives.size(); ++i) {
        const DrawPrimitive& p = canvas.primitives[i];
        if (p.kind != DrawPrimitive::Text || (p.text != u"500" && p.text != u"1000"))
            continue;
        SCOPED_TRACE(p.text.toStdString());
        ++dimensions;
        for (const QPointF& c : textBox(p)) {
            EXPECT_GE(c.x(), 0);
            EXPECT_GE(c.y(), 0);
            EXPECT_LE(c.x(), o.width);
            EXPECT_LE(c.y(), o.height);
        }
        // A white ground under the number interrupts the dimension line.
        ASSERT_GT(i, 0u);
        const DrawPrimitive& ground = canvas.primitives[i - 1];
        EXPECT_EQ(ground.kind, DrawPrimitive::Polygon);
        EXPECT_EQ(ground.brush, QColor(Qt::white));
        ASSERT_EQ(ground.points.size(), 4u);
        EXPECT_EQ(ground.points[0], p.from);
    }
    EXPECT_EQ(dimensions, 3);
}

} // namespace
