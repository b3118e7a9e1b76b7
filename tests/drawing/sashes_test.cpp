// Without these, the calculation sizes sash pieces from wrong outlines, fixed cells lose their
// stored outlines, and opening symbols or hardware marks point the wrong way.
#include "drawingmodels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace drawing;
using namespace drawtest;
using geometry::byte;

namespace {

// A single-cell frame 1000 x 1400 mm.
Model singleSash(byte code, bool orthogonal = true) {
    Model r;
    setContour(r.m, 0, {{0, 0}, {100, 0}, {100, 140}, {0, 140}});
    r.cell({{0, 0}, {100, 0}, {100, 140}, {0, 140}}, code, orthogonal);
    return r;
}

struct SashRun {
    ConstructionDrawing d;
    RecordingDrawCanvas canvas;
    SashRun() { d.profile = demoProfile(); }
    void draw(Model& r) { d.DrawConstruction(r.m, canvas, options()); }
    QPoint px(double x, double y) const {
        return {static_cast<int>(std::nearbyint(x * d.DrawScale)) + d.DrawOffsetX,
                static_cast<int>(std::nearbyint(y * d.DrawScale)) + d.DrawOffsetY};
    }
    std::vector<std::pair<QPoint, QPoint>> lines(Qt::PenStyle style) const {
        std::vector<std::pair<QPoint, QPoint>> out;
        for (const auto& p : canvas.ofKind(DrawPrimitive::Line))
            if (p.pen.Style == style)
                out.emplace_back(p.from, p.to);
        return out;
    }
    bool hasRect(double x1, double y1, double x2, double y2, int dx = 0, int dy = 0) const {
        const QPoint a = px(x1, y1) + QPoint(dx, dy), b = px(x2, y2) + QPoint(dx, dy);
        return hasPolygon(canvas.primitives, {a, QPoint(b.x(), a.y()), b, QPoint(a.x(), b.y())});
    }
};

TEST(Sashes, TurnLeftSashOutlinesSymbolAndHardware) {
    Model r = singleSash(geometry::OpeningTurnLeft);
    SashRun run;
    run.draw(r);
    const SashOutline* o = run.d.sashOutline(1);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->SashPointCount(), 5);
    const double outer[5][2] = {{2, 2}, {98, 2}, {98, 138}, {2, 138}, {2, 2}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(o->Outer[i].X, outer[i][0], 1e-4);
        EXPECT_NEAR(o->Outer[i].Y, outer[i][1], 1e-4);
        EXPECT_NEAR(o->Outer[i].HalfAngle, std::numbers::pi / 4, 1e-9);
        EXPECT_EQ(o->Outer[i].R, 0);
    }
    EXPECT_NEAR(o->Outer[1].VertexX, 100, 1e-9);
    EXPECT_NEAR(o->Inner[2].x(), 92, 1e-4);
    EXPECT_NEAR(o->Inner[2].y(), 132, 1e-4);
    EXPECT_NEAR(o->Strip[0].x(), 10, 1e-4);
    EXPECT_NEAR(o->Strip[0].y(), 10, 1e-4);

    const auto dotted = run.lines(Qt::DotLine);
    ASSERT_EQ(dotted.size(), 2u);
    EXPECT_EQ(dotted[0].first, run.px(10, 130));
    EXPECT_EQ(dotted[0].second, run.px(90, 70));
    EXPECT_EQ(dotted[1].second, run.px(10, 10));

    EXPECT_TRUE(run.hasRect(0.5, 3, 2, 9, -1));
    EXPECT_TRUE(run.hasRect(0.5, 131, 2, 137, -1));
    EXPECT_TRUE(run.hasRect(94, 65, 96, 75));
}

// A door's sash stands on the threshold at the threshold's offset, its band as deep as at the
// frame. Without this the correction pass took the threshold's edge for a frame edge and pushed
// the sash's bottom to the frame's distances, so that the picture, which the sash pieces are cut
// from, differed from the threshold the sash pass and the beads take.
TEST(Sashes, DoorSashStandsOnTheThresholdsOffset) {
    for (double threshold : {10.0, 30.0}) {
        SCOPED_TRACE(threshold);
        Model r = singleSash(geometry::OpeningTurnLeft);
        r.m.ThresholdLine = {0, 140, 100, 140, 0};
        SashRun run;
        run.d.profile.ThresholdPar4 = threshold;
        run.draw(r);
        const SashOutline* o = run.d.sashOutline(1);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->SashPointCount(), 5);
        // 10 mm a unit: the bottom corners (points 2 and 3) stand threshold / 10 above y = 140;
        // the band is 80 - 20 = 60 deep there as at the frame, the strip 20 further in. The sides
        // and the top keep the frame's 20 (2 units).
        for (int i : {2, 3}) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(o->Outer[std::size_t(i)].Y, 140 - threshold / 10, 1e-4);
            EXPECT_NEAR(o->Inner[std::size_t(i)].y(), 140 - (threshold + 60) / 10, 1e-4);
            EXPECT_NEAR(o->Strip[std::size_t(i)].y(), 140 - (threshold + 80) / 10, 1e-4);
        }
        EXPECT_NEAR(o->Outer[2].X, 98, 1e-4);
        EXPECT_NEAR(o->Outer[3].X, 2, 1e-4);
        EXPECT_NEAR(o->Outer[0].Y, 2, 1e-4);
        EXPECT_NEAR(o->Inner[3].x(), 8, 1e-4);
    }
}

TEST(Sashes, TiltAndTurnRightShowsBothSymbolsAndHingesOnTheRight) {
    Model r = singleSash(geometry::OpeningTilt | geometry::OpeningTurnRight);
    SashRun run;
    run.draw(r);
    const auto dotted = run.lines(Qt::DotLine);
    ASSERT_EQ(dotted.size(), 4u);
    EXPECT_EQ(dotted[0].first, run.px(90, 10));  // turn right
    EXPECT_EQ(dotted[2].second, run.px(50, 10)); // tilt: apex at the top middle
    EXPECT_TRUE(run.hasRect(98, 3, 99.5, 9, 2));
    EXPECT_TRUE(run.hasRect(4, 65, 6, 75));
    EXPECT_FALSE(run.hasRect(3, 138, 9, 139.5, 0, 2)); // no tilt hinges below
}

TEST(Sashes, FixedCellKeepsItsStoredOutline) {
    Model r = rectangleWithMullion(geometry::OpeningTurnLeft, geometry::OpeningFixed);
    SashRun run;
    SashOutline old;
    old.Outer.push_back({1, 2, 3, 4, 0, 0});
    run.d.SashOutlines[2] = old;
    run.draw(r);
    ASSERT_NE(run.d.sashOutline(2), nullptr);
    EXPECT_EQ(run.d.sashOutline(2)->SashPointCount(), 1);
    // The sash beside the mullion keeps the mullion's own offset on that side.
    const SashOutline* o = run.d.sashOutline(1);
    ASSERT_NE(o, nullptr);
    EXPECT_NEAR(o->Outer[1].X, 98, 1e-4);
    EXPECT_NEAR(o->Inner[1].x(), 92, 1e-4);
}

TEST(Sashes, SlantedCellGetsASmallSymbolAndNoHardware) {
    Model r = singleSash(geometry::OpeningTurnLeft, false);
    SashRun run;
    run.draw(r);
    const auto dotted = run.lines(Qt::DotLine);
    ASSERT_EQ(dotted.size(), 2u);
    EXPECT_EQ(dotted[0].first, run.px(40, 80));
    EXPECT_EQ(dotted[0].second, run.px(60, 70));
    EXPECT_FALSE(run.hasRect(94, 65, 96, 75));
}

TEST(Sashes, ShtulpLeafShowsADashDotLineInsteadOfAHandle) {
    Model r = rectangleWithMullion(geometry::OpeningTurnLeft, geometry::OpeningTurnRight);
    r.m.LineRecords[1].Shtulp = 1;
    r.m.LineRecords[1].Cell1 = 1;
    SashRun run;
    run.d.profile.ShtulpPar1 = 20;
    run.draw(r);
    const auto dashDot = run.lines(Qt::DashDotLine);
    EXPECT_EQ(dashDot.size(), 2u);
    // The second leaf keeps its handle.
    const SashOutline* o = run.d.sashOutline(2);
    ASSERT_NE(o, nullptr);
    const double x = (o->Inner[0].x() + o->Outer[0].X) / 2;
    EXPECT_TRUE(run.hasRect(x - 1, 45, x + 1, 55));
}

} // namespace

namespace {

TEST(Sashes, ArchedSashKeepsItsArcInTheOuterOutline) {
    // A semicircular sash cell (radius 500 mm) over a straight part; not rectangular.
    Model r(4);
    setContour(r.m, 0, {{0, 50}, {100, 50}, {100, 150}, {0, 150}}, {-50, 0, 0, 0});
    const int c = r.cell({{0, 50}, {100, 50}, {100, 150}, {0, 150}}, geometry::OpeningTilt, false);
    setContour(r.m, c, {{0, 50}, {100, 50}, {100, 150}, {0, 150}}, {-50, 0, 0, 0});
    SashRun run;
    run.draw(r);
    const SashOutline* o = run.d.sashOutline(c);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->SashPointCount(), 5);
    // The outline's arc lies FramePar4 (2 units) inside the edge's.
    EXPECT_NEAR(o->Outer[0].R, -48, 1e-9);
    EXPECT_EQ(o->Outer[1].R, 0);
    // The symbol of a cell that is not rectangular is the small one.
    const auto dotted = run.lines(Qt::DotLine);
    ASSERT_EQ(dotted.size(), 2u);
    EXPECT_NEAR(std::abs(dotted[0].first.x() - dotted[0].second.x()), 10 * run.d.DrawScale, 1);
}

} // namespace

namespace {

// Without this, the strip point at one springing of a half-circle sash fell back to the chord's
// start, and the strip (and the band drawn from it) came out skewed.
TEST(Sashes, ArchedSashStripMeetsTheInnerArcAtBothSpringings) {
    Model r(4);
    setContour(r.m, 0, {{0, 50}, {100, 50}, {100, 150}, {0, 150}}, {-50, 0, 0, 0});
    const int c = r.cell({{0, 50}, {100, 50}, {100, 150}, {0, 150}}, geometry::OpeningTilt, false);
    setContour(r.m, c, {{0, 50}, {100, 50}, {100, 150}, {0, 150}}, {-50, 0, 0, 0});
    SashRun run;
    run.draw(r);
    const SashOutline* o = run.d.sashOutline(c);
    ASSERT_NE(o, nullptr);
    // The arc's centre is (50, 50); the strip lies SashPar1OnFrame + 20 = 100 mm = 10 units inside it,
    // the inner outline SashPar1OnFrame = 8 units.
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        const double strip = std::hypot(o->Strip[i].x() - 50, o->Strip[i].y() - 50);
        EXPECT_NEAR(strip, 40, 0.01);
        EXPECT_NEAR(o->Strip[i].y(), 50, 0.01);
        const double inner = std::hypot(o->Inner[i].x() - 50, o->Inner[i].y() - 50);
        EXPECT_NEAR(inner, 42, 0.01);
    }
    EXPECT_NEAR(o->Strip[0].x() + o->Strip[1].x(), 100, 0.01);
}

} // namespace
