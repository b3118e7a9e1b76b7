// Without these, dimensions land on the wrong side, shared mullion edges are dimensioned twice,
// texts read upside down and leaf widths lose or wrongly get the value less the pane offset.
#include "drawingmodels.h"

#include <gtest/gtest.h>

using namespace drawing;
using namespace drawtest;

namespace {

struct Dim {
    ConstructionDrawing d;
    RecordingDrawCanvas canvas;
    Dim() {
        d.DrawScale = 3;
        d.DrawOffsetX = 30;
        d.DrawOffsetY = 30;
        d.profile = demoProfile();
    }
    void run(const Model& r, double x1, double y1, double x2, double y2, double value, double offset = 10,
             bool outerOnly = true, bool drawLines = true) {
        d.outrasmer(r.m, canvas, 8, x1, y1, x2, y2, value, offset, Qt::black, outerOnly, drawLines);
    }
    std::vector<DrawPrimitive> lines() const { return canvas.ofKind(DrawPrimitive::Line); }
    std::vector<DrawPrimitive> texts() const { return canvas.ofKind(DrawPrimitive::Text); }
};

TEST(DimensionLines, ZeroValueOrZeroLengthDrawsNothing) {
    Model r = rectangleWithMullion();
    Dim dim;
    dim.run(r, 0, 0, 100, 0, 0);
    dim.run(r, 5, 5, 5, 5, 1000);
    EXPECT_TRUE(dim.canvas.primitives.empty());
}

TEST(DimensionLines, ValueTexts) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{1200, "1200"}, {1200.456, "1200,46"}, {-1, " ? "}, {999.5, "999,5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Model r;
        Dim dim;
        dim.run(r, 0, 0, 100, 0, c.value);
        ASSERT_EQ(dim.texts().size(), 1u);
        EXPECT_EQ(dim.texts()[0].text, QString::fromLatin1(c.text));
    }
}

TEST(DimensionLines, HorizontalEdgeGetsItsLineAboveWithArrowsAlongX) {
    Model r = rectangleWithMullion();
    Dim dim;
    dim.run(r, 0, 0, 100, 0, 1000);
    const auto l = dim.lines();
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[0].from, QPoint(30, 20));
    EXPECT_EQ(l[0].to, QPoint(330, 20));
    EXPECT_EQ(l[1].from, QPoint(30, 30)); // extension line
    EXPECT_EQ(l[3].to, QPoint(37, 23));
    EXPECT_EQ(l[4].to, QPoint(37, 17));
    EXPECT_EQ(l[5].to, QPoint(323, 17));
    const auto t = dim.texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].font.Angle, 0);
    // Centred: 4 characters are 19 x 11 px in the recorder.
    EXPECT_EQ(t[0].from, QPoint(171, 15));
    EXPECT_EQ(dim.canvas.font().Angle, 0);
}

TEST(DimensionLines, SegmentTakesTheCellsDirectionAndVerticalTextReadsUpwards) {
    Model r = rectangleWithMullion();
    Dim dim;
    // Given downwards, but cell 1 runs its left edge upwards: the line goes to the left.
    dim.run(r, 0, 0, 0, 100, 1000);
    const auto l = dim.lines();
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[0].from, QPoint(20, 330));
    EXPECT_EQ(l[3].to, QPoint(23, 323));
    EXPECT_EQ(l[4].to, QPoint(17, 323));
    EXPECT_EQ(dim.texts()[0].font.Angle, 900);
}

TEST(DimensionLines, TextFallingToTheRightTurnsClockwise) {
    Model r;
    Dim dim;
    dim.run(r, 0, 0, 100, 50, 1118);
    EXPECT_EQ(dim.texts()[0].font.Angle, -270);
}

TEST(DimensionLines, SharedMullionEdgeOnlyWhenAllowed) {
    Model r = rectangleWithMullion();
    {
        Dim dim;
        dim.run(r, 100, 0, 100, 100, 1000, 10, true);
        EXPECT_TRUE(dim.canvas.primitives.empty());
    }
    Dim dim;
    dim.run(r, 100, 100, 100, 0, 1000, 10, false);
    // Cell 1 runs this edge downwards: the line lies to the right of it.
    EXPECT_EQ(dim.lines()[0].from, QPoint(340, 30));
}

TEST(DimensionLines, WithoutLinesOnlyTheTextIsDrawn) {
    Model r = rectangleWithMullion();
    Dim dim;
    dim.run(r, 0, 0, 100, 0, 1000, 10, true, false);
    EXPECT_TRUE(dim.lines().empty());
    ASSERT_EQ(dim.texts().size(), 1u);
    EXPECT_EQ(dim.texts()[0].from, QPoint(171, 15));
}

// A frame with a crossed cell split by a shtulp line into two leaves; with a mullion on the left
// when `mullionAt` is above 0.
Model doubleSash(double mullionAt) {
    Model r;
    const double right = mullionAt + 200;
    setContour(r.m, 0, {{0, 0}, {right, 0}, {right, 100}, {0, 100}});
    if (mullionAt > 0)
        r.cell({{0, 0}, {mullionAt, 0}, {mullionAt, 100}, {0, 100}});
    const int crossed = r.cell({{mullionAt, 0}, {right, 0}, {right, 100}, {mullionAt, 100}});
    r.m.FixedAllowed[crossed] = 0;
    // Leaf cells follow the cells.
    for (double from : {mullionAt, mullionAt + 100}) {
        const int c = ++r.m.ContourCount;
        setContour(r.m, c, {{from, 0}, {from + 100, 0}, {from + 100, 100}, {from, 100}});
        r.m.FixedAllowed[c] = 1;
    }
    return r;
}

TEST(DimensionLines, LeafWidthShowsTheValueLessThePaneOffset) {
    const struct {
        double mullionAt;
        double x1, x2;
        bool option;
        const char* text;
    } cases[] = {
        {0, 0, 100, true, "1000 (980)"},     // frame to shtulp: frame pane offset
        {100, 100, 200, true, "1000 (985)"}, // mullion to shtulp: mullion pane offset
        {0, 0, 200, true, "2000"},           // the whole crossed cell
        {0, 0, 100, false, "1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Model r = doubleSash(c.mullionAt);
        Dim dim;
        dim.d.profile.MullionPar4 = 15;
        dim.d.DimensionOption = c.option;
        dim.run(r, c.x1, 0, c.x2, 0, (c.x2 - c.x1) * 10, 10, false);
        ASSERT_EQ(dim.texts().size(), 1u);
        EXPECT_EQ(dim.texts()[0].text, QString::fromLatin1(c.text));
    }
}

// Without this, the first dimension drawn on a canvas whose font was still smaller than the
// dimension's size got a white ground and an edge margin worked out for the smaller text: the
// number stuck out of its ground, and below or left of the construction it was cut off.
TEST(DimensionLines, GroundAndMarginFitTheTextInItsOwnSize) {
    const struct {
        const char* name;
        double x1, y1, x2, y2;
    } cases[] = {{"bottom", 100, 100, 0, 100}, {"left", 0, 100, 0, 0}, {"top", 0, 0, 100, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model r;
        Dim dim;
        dim.canvas.bounds = QSize(360, 360);
        dim.canvas.setFont(DrawFont{8, 0});
        dim.d.outrasmer(r.m, dim.canvas, 24, c.x1, c.y1, c.x2, c.y2, 1000, 45, Qt::black, false, true);
        const auto& prims = dim.canvas.primitives;
        ASSERT_GE(prims.size(), 2u);
        const DrawPrimitive& text = prims.back();
        ASSERT_EQ(text.kind, DrawPrimitive::Text);
        EXPECT_EQ(text.font.Size, 24);
        const std::vector<QPointF> box = textBox(text);
        for (const QPointF& corner : box) {
            EXPECT_GE(corner.x(), 0);
            EXPECT_GE(corner.y(), 0);
            EXPECT_LE(corner.x(), 360);
            EXPECT_LE(corner.y(), 360);
        }
        const DrawPrimitive& ground = prims[prims.size() - 2];
        ASSERT_EQ(ground.kind, DrawPrimitive::Polygon);
        ASSERT_EQ(ground.points.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(ground.points[k].x(), box[k].x(), 1);
            EXPECT_NEAR(ground.points[k].y(), box[k].y(), 1);
        }
    }
}

} // namespace
