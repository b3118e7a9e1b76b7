// Without these, mullion bands overlap the frame, T joints leave gaps, slanted ends are cut short
// and lines standing on a turned line are left behind.
#include "drawingmodels.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace drawing;
using namespace drawtest;

namespace {

struct Drawn {
    ConstructionDrawing d;
    RecordingDrawCanvas canvas;
    explicit Drawn(Model& r) {
        d.profile = demoProfile();
        d.DrawConstruction(r.m, canvas, options());
    }
};

void expectCopy(const geometry::LineRecord& l, double x1, double y1, double x2, double y2,
                double tol = 1e-4) {
    EXPECT_NEAR(l.DrawX1, x1, tol);
    EXPECT_NEAR(l.DrawY1, y1, tol);
    EXPECT_NEAR(l.DrawX2, x2, tol);
    EXPECT_NEAR(l.DrawY2, y2, tol);
}

TEST(ImpostLines, FreeEndsStopAtTheFrameAndTheBandIsTwiceTheHalfWidth) {
    Model r = rectangleWithMullion();
    Drawn run(r);
    const auto& l = r.m.LineRecords[1];
    expectCopy(l, 100, 6, 100, 94);
    EXPECT_NEAR(l.DrawStartAngle, 90, 1e-9);
    EXPECT_NEAR(l.DrawEndAngle, 90, 1e-9);
    // 68 mm band with horizontal ends: x 96.6..103.4 units -> 320..340 px at 3 px per unit.
    EXPECT_TRUE(hasPolygon(run.canvas.primitives, {{340, 48}, {320, 48}, {320, 312}, {340, 312}}));
    // The grey strips 20 mm along both sides.
    EXPECT_TRUE(hasPolygon(run.canvas.primitives, {{320, 48}, {320, 312}, {314, 306}, {314, 54}},
                           QColor(0x80, 0x80, 0x80)));
    // The fitted line keeps the ends on the frame.
    const auto fitted = run.d.FittedLines.at(1);
    EXPECT_NEAR(fitted.Y1, 0, 1e-9);
    EXPECT_NEAR(fitted.Y2, 100, 1e-9);
}

TEST(ImpostLines, EndOnAnotherMullionIsSetBackByItsHalfWidth) {
    Model r = rectangleWithMullion();
    r.line(0, 50, 100, 50);
    Drawn run(r);
    expectCopy(r.m.LineRecords[2], 6, 50, 96.6, 50);
}

TEST(ImpostLines, SquareJointOnASlantedLineIsSetBackAlongTheLine) {
    Model r;
    setContour(r.m, 0, {{0, 0}, {200, 0}, {200, 100}, {0, 100}});
    r.line(50, 100, 150, 0);
    Drawn run(r);
    // 60 / sin 45 = 84.85 mm along the line.
    expectCopy(r.m.LineRecords[1], 56, 94, 144, 6);
}

TEST(ImpostLines, LineStandingOnATurnedLineFollowsIt) {
    Model r;
    setContour(r.m, 0, {{0, 0}, {200, 0}, {200, 100}, {0, 100}});
    const int slanted = r.line(50, 0, 150, 100);
    r.m.LineRecords[slanted].StartAngle = 45;
    r.m.LineRecords[slanted].EndAngle = 45;
    r.line(0, 25, 75, 25);
    Drawn run(r);
    // The ends moved square off the edges turn the line: it now meets y = 25 at x = 71.59.
    const auto fitted = run.d.FittedLines.at(1);
    EXPECT_NEAR(fitted.X1, 50 - 6 * 100.0 / 88, 1e-4);
    EXPECT_NEAR(fitted.X2, 150 + 6 * 100.0 / 88, 1e-4);
    const double meet = fitted.X1 + 25 * (fitted.X2 - fitted.X1) / 100;
    const double sinA = std::sin(std::atan2(100, fitted.X2 - fitted.X1));
    const auto& l = r.m.LineRecords[2];
    EXPECT_NEAR(l.DrawY2, 25, 1e-4);
    EXPECT_NEAR(l.DrawX2, meet - 3.4 / sinA, 1e-3);
}

TEST(ImpostLines, InnerMullionUsesTheSashWidths) {
    Model r = rectangleWithMullion(geometry::OpeningTurnLeft);
    r.line(0, 50, 100, 50, 1);
    Drawn run(r);
    // Free end: sash PAR1 on the frame (80 mm); end on the frame mullion: 80 mm as well.
    expectCopy(r.m.LineRecords[2], 8, 50, 92, 50);
    // 2 x 25 mm band: y 47.5..52.5 units, 172.5 and 187.5 px before rounding.
    EXPECT_TRUE(
        hasPolygon(run.canvas.primitives, {{54, 172}, {54, 188}, {306, 188}, {306, 172}}, Qt::black, 1));
}

} // namespace
