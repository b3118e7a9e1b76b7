// Without these, points a hair off a profile count as off it and arcs and resizes go astray.
#include "geometry/geometrykernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace geometry;

namespace {

// Writes a closed contour (first vertex repeated) into the model's text tables.
void setContour(ModelGeometry& m, int c, const std::vector<Point>& pts, const QStringList& arcs = {}) {
    QStringList xs, ys, rs;
    for (const Point& p : pts) {
        xs << ContourText(p.X);
        ys << ContourText(p.Y);
        rs << "0";
    }
    xs << ContourText(pts.front().X);
    ys << ContourText(pts.front().Y);
    m.ContourX[c] = xs;
    m.ContourY[c] = ys;
    m.ContourArcs[c] = arcs.isEmpty() ? rs : arcs;
}

// A 160 x 100 frame at contour 0 split by a vertical mullion at x = 80 into cells 1 and 2.
ModelGeometry twoCellWindow() {
    ModelGeometry m;
    m.ModelScale = 10;
    m.CurveLow = 0;
    setContour(m, 0, {{0, 0}, {160, 0}, {160, 100}, {0, 100}});
    setContour(m, 1, {{0, 0}, {80, 0}, {80, 100}, {0, 100}});
    setContour(m, 2, {{80, 0}, {160, 0}, {160, 100}, {80, 100}});
    m.ModelCellCount = 2;
    m.ContourCount = 2;
    LineRecord l;
    l.X1 = l.DrawX1 = 80;
    l.Y1 = l.DrawY1 = 0;
    l.X2 = l.DrawX2 = 80;
    l.Y2 = l.DrawY2 = 100;
    m.AppendLine(l);
    return m;
}

void expectPoint(std::optional<Point> p, double x, double y) {
    ASSERT_TRUE(p.has_value());
    EXPECT_NEAR(p->X, x, 1e-9);
    EXPECT_NEAR(p->Y, y, 1e-9);
}

} // namespace

TEST(GeometryKernel, OnlineUsesToleranceAndEnds) {
    struct Case {
        Segment s;
        Point q;
        bool on;
    };
    const Case cases[] = {
        {{0, 0, 160, 0}, {80, 0.000004}, true},  {{0, 0, 160, 0}, {80, 0.0001}, false}, // cross product 0.016
        {{0, 0, 160, 0}, {160.000008, 0}, true},                                        // snapped to the end
        {{0, 0, 160, 0}, {160.1, 0}, false},                                            // beyond the end
        {{0, 0, 100, 100}, {50, 50}, true},                                             // slanted
        {{100, 100, 0, 0}, {25, 25.001}, false},                                        // off a slanted line
        {{80, 100, 80, 0}, {80, 0}, true}, // end point of a reversed segment
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.q.X << "," << c.q.Y);
        EXPECT_EQ(Online(c.s, c.q), c.on);
    }
    EXPECT_FALSE(Online({0, 0, 160, 0}, {10, 0}, {10, 1}));
}

TEST(GeometryKernel, Tolerance) {
    EXPECT_TRUE(cmp(1.0, 1.000009));
    EXPECT_TRUE(cmp(-3.000004, -3.0));
    EXPECT_FALSE(cmp(1.0, 1.00002));
    EXPECT_NEAR(RoundTo5Digits(1.0 / 3), 0.33333, 1e-12);
    EXPECT_NEAR(RoundTo5Digits(-2.0 / 3), -0.66667, 1e-12);
}

TEST(GeometryKernel, AngleBetweenLinesRange) {
    const Segment right{0, 0, 10, 0};
    struct Case {
        Segment second;
        double angle;
    };
    const Case cases[] = {
        {{0, 0, 0, -10}, 90},   // up on the screen: counter-clockwise
        {{0, 0, 0, 10}, -90},   // down on the screen
        {{0, 0, 10, 0}, 0},     // same direction
        {{0, 0, -10, 0}, -180}, // opposite direction lands on the lower bound
        {{0, 0, 10, -10}, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_NEAR(AngleBetweenLines(right, c.second), c.angle, 1e-9);
    }
    EXPECT_DOUBLE_EQ(AngleBetweenLines(right, {5, 5, 5, 5}), 3.141592653589793);
    EXPECT_DOUBLE_EQ(AngleBetweenLines({5, 5, 5, 5}, right), 3.141592653589793);
}

TEST(GeometryKernel, ArcCentreSideAndShortRadius) {
    // Positive radius: centre on the left of the walk, which is above for a walk to the right.
    const Point up = GetArcCenter({0, 0}, {2, 0}, 2);
    EXPECT_NEAR(up.X, 1, 1e-12);
    EXPECT_NEAR(up.Y, -std::sqrt(3.0), 1e-12);
    const Point down = GetArcCenter({0, 0}, {2, 0}, -2);
    EXPECT_NEAR(down.Y, std::sqrt(3.0), 1e-12);
    const Point mid = GetArcCenter({0, 0}, {10, 4}, 1); // shorter than half the chord
    EXPECT_DOUBLE_EQ(mid.X, 5);
    EXPECT_DOUBLE_EQ(mid.Y, 2);
    const Point same = GetArcCenter({3, 3}, {3, 3}, 5);
    EXPECT_TRUE(std::isfinite(same.X) && std::isfinite(same.Y));
}

TEST(GeometryKernel, ProfTypeByDirection) {
    struct Case {
        Segment s;
        int type;
    };
    const Case cases[] = {
        {{0, 5, 0, 1}, 1}, {{0, 1, 0, 5}, 3}, {{5, 0, 1, 0}, 4},
        {{1, 0, 5, 0}, 2}, {{1, 1, 1, 1}, 2}, {{0, 0, 3, 4}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(GetProfType(c.s), c.type);
    }
}

TEST(GeometryKernel, LengthBVIsSigned) {
    EXPECT_DOUBLE_EQ(LengthBV({0, 0}, {1, 0}, {0, 1}), 1);
    EXPECT_DOUBLE_EQ(LengthBV({0, 0}, {1, 0}, {7, -2}), -2);
    EXPECT_NEAR(LengthBV({0, 0}, {3, 3}, {0, 1}), RoundTo5Digits(3 / std::sqrt(18.0)), 1e-12);
    EXPECT_DOUBLE_EQ(LengthBV({2, 2}, {2, 2}, {5, 6}), 5); // no line: distance to its point
}

TEST(GeometryKernel, LineIntersections) {
    expectPoint(GetLinesXY({0, 0, 10, 0}, {3, -5, 3, 5}), 3, 0);
    expectPoint(GetLinesXY({0, 0, 3, 1}, {0, 1, 3, 1}), 3, 1);
    expectPoint(GetLinesXY({0, 0, 3, 1}, {1, 0, 1, 5}), 1, 0.33333); // rounded
    EXPECT_FALSE(GetLinesXY({0, 0, 10, 0}, {0, 1, 10, 1}).has_value());

    Point p{-1, -1};
    EXPECT_TRUE(HaveSame({0, 0, 10, 10}, {0, 10, 10, 0}, p));
    EXPECT_DOUBLE_EQ(p.X, 5);
    EXPECT_DOUBLE_EQ(p.Y, 5);
    EXPECT_TRUE(HaveSame({0, 0, 10, 0}, {10, 0, 10, 5}, p)); // ends included
    EXPECT_FALSE(HaveSame({0, 0, 10, 0}, {11, -1, 11, 5}, p));
    EXPECT_FALSE(HaveSame({0, 0, 10, 0}, {0, 0, 5, 0}, p)); // parallel
}

TEST(GeometryKernel, LineCircleIntersections) {
    struct Case {
        Point p1, p2;
    };
    // Horizontal, vertical and slanted lines through a circle of radius 5 about (1, 2).
    const Case cases[] = {{{-10, 2}, {10, 2}}, {{4, -10}, {4, 10}}, {{-2, -1}, {4, 5}}, {{0, 7}, {6, -3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p1.X << "," << c.p1.Y);
        const auto hits = GetOnLineR(c.p1, c.p2, {1, 2}, 5);
        ASSERT_TRUE(hits.has_value());
        for (const Point h : {hits->first, hits->second}) {
            EXPECT_NEAR(std::hypot(h.X - 1, h.Y - 2), 5, 1e-9);
            EXPECT_NEAR(LengthBV(c.p1, c.p2, h), 0, 1e-5);
        }
    }
    EXPECT_FALSE(GetOnLineR({-10, 20}, {10, 20}, {1, 2}, 5).has_value());
}

TEST(GeometryKernel, PointByAngleStepsBackwardsAndTurns) {
    const Segment pq{0, 0, 10, 0};
    expectPoint(PointByAngle(pq, 5, 0), 5, 0);                        // from Q, back along the line
    expectPoint(PointByAngle(pq, 5, std::numbers::pi / 2), 10, 5);    // a right angle: below on the screen
    expectPoint(PointByAngle(pq, 5, std::numbers::pi, {1, 1}), 6, 1); // explicit start point
    EXPECT_FALSE(PointByAngle(pq, 0.000001, 0).has_value());
    EXPECT_FALSE(PointByAngle({3, 3, 3, 3}, 5, 0).has_value());
}

TEST(GeometryKernel, ArcSpanAndEndAngles) {
    double a1 = -1, a2 = -1;
    EXPECT_NEAR(ArcA({10, 0}, {0, 0}, 5, &a1, &a2), std::numbers::pi, 1e-12); // half circle
    EXPECT_NEAR(a1, 0, 1e-12);
    EXPECT_NEAR(a2, std::numbers::pi, 1e-12);
    // The same arc given the other way round with a negative radius.
    EXPECT_NEAR(ArcA({0, 0}, {10, 0}, -5, &a1, &a2), std::numbers::pi, 1e-12);
    EXPECT_NEAR(a1, std::numbers::pi, 1e-12);
    EXPECT_NEAR(a2, 0, 1e-12);
    // A quarter from the right point up to the top point of a circle about (50, 50).
    EXPECT_NEAR(ArcA({100, 50}, {50, 0}, 50), std::numbers::pi / 2, 1e-9);
}

TEST(GeometryKernel, ArcExtentsOverTheTop) {
    Box box{5, 0, 5, 0};
    GetArcExtents(box, 5, {10, 0}, {0, 0}, 0); // half circle bulging upwards on the screen
    EXPECT_NEAR(box.MinX, 0, 1e-9);
    EXPECT_NEAR(box.MaxX, 10, 1e-9);
    EXPECT_NEAR(box.MinY, -5, 1e-9);
    EXPECT_NEAR(box.MaxY, 0, 1e-9);

    Box shrunk{5, 0, 5, 0};
    GetArcExtents(shrunk, 5, {10, 0}, {0, 0}, 1);
    EXPECT_NEAR(shrunk.MinY, -4, 1e-9);

    Box untouched{1, 2, 3, 4};
    GetArcExtents(untouched, 0, {10, 0}, {0, 0}, 0);
    EXPECT_EQ(untouched.MinX, 1);
    EXPECT_EQ(untouched.MaxY, 4);
}

TEST(GeometryKernel, ArcJointPointLiesOnShrunkCircle) {
    // A vertical mullion from (50, 100) meets an arc from (50, 0) to (0, 50) of radius 50.
    const double scale = 2;
    const Point c = GetArcCenter({50, 0}, {0, 50}, 50);
    const auto r = CorrectXYinArc(scale, {50, 100}, {50, 0}, {0, 50}, 50, 20, 10);
    ASSERT_TRUE(r.has_value());
    const Point i = r->ArcJointPoint;
    EXPECT_NEAR(std::hypot(i.X - c.X, i.Y - c.Y), 50 - 10, 1e-4);
    EXPECT_TRUE(std::isfinite(r->Result.X) && std::isfinite(r->Result.Y));
    EXPECT_FALSE(CorrectXYinArc(0, {50, 100}, {50, 0}, {0, 50}, 50, 20, 10).has_value());
}

TEST(GeometryKernel, FrameAndCellMembership) {
    const ModelGeometry m = twoCellWindow();
    EXPECT_TRUE(OnlineOnRama(m, 0, {160, 50}));
    EXPECT_TRUE(OnlineOnRama(m, 5, {0, 0}));
    EXPECT_FALSE(OnlineOnRama(m, 0, {80, 50}));
    EXPECT_TRUE(UgolInRama(m, 1, 0, false));
    EXPECT_TRUE(UgolInRama(m, 2, 0, false)); // right and bottom edges count through the edge test
    EXPECT_TRUE(LineInRama(m, 0, false, {80, 0, 80, 100}));
    EXPECT_FALSE(LineInRama(m, 0, false, {80, 0, 170, 100}));
}

TEST(GeometryKernel, CellOutsideFrameIsRejected) {
    ModelGeometry m = twoCellWindow();
    setContour(m, 3, {{150, 50}, {200, 50}, {200, 90}, {150, 90}});
    m.ContourCount = 3;
    EXPECT_FALSE(UgolInRama(m, 3, 0, false));
    m.CurveLow = 0;
    EXPECT_TRUE(UgolInRama(m, 3, 0, true)); // the skip flag with a single frame contour
}

TEST(GeometryKernel, ArcEdgeOfFrame) {
    ModelGeometry m;
    m.ModelScale = 1;
    m.CurveLow = 0;
    // Half disc: straight bottom from (0, 0) to (10, 0) and an arc back over the top.
    m.ContourX[0] = QStringList{"0", "10", "0"};
    m.ContourY[0] = QStringList{"0", "0", "0"};
    m.ContourArcs[0] = QStringList{"0", "5", "0"};
    EXPECT_TRUE(OnlineOnRama(m, 0, {5, -5}));
    EXPECT_TRUE(OnlineOnRama(m, 0, {5 + 5 * std::cos(1.0), -5 * std::sin(1.0)}));
    EXPECT_FALSE(OnlineOnRama(m, 0, {5, -4}));
    m.ContourArcs[0] = QStringList{"0", "радиус", "0"}; // a damaged radius holds no point
    EXPECT_FALSE(OnlineOnRama(m, 0, {5, -5}));
}

TEST(GeometryKernel, OpeningCellEdges) {
    ModelGeometry m = twoCellWindow();
    m.OpeningCode[1] = OpeningFixed;
    m.OpeningCode[2] = OpeningFixed;
    EXPECT_FALSE(OnlineOnStvorka(m, {120, 0}));
    m.OpeningCode[2] = OpeningTilt | OpeningTurnLeft;
    EXPECT_TRUE(OnlineOnStvorka(m, {120, 0}));
    EXPECT_FALSE(OnlineOnStvorka(m, {40, 0}));
}

TEST(GeometryKernel, CarrierOfAPoint) {
    const ModelGeometry m = twoCellWindow();
    const auto top = GetOnLine(m, {40, 0});
    ASSERT_TRUE(top.has_value());
    EXPECT_DOUBLE_EQ(top->X1, 0);
    EXPECT_DOUBLE_EQ(top->X2, 160);
    const auto mullion = GetOnLine(m, {80, 30});
    ASSERT_TRUE(mullion.has_value());
    EXPECT_DOUBLE_EQ(mullion->X1, 80);
    EXPECT_DOUBLE_EQ(mullion->Y2, 100);
    EXPECT_FALSE(GetOnLine(m, {0, 0}).has_value()); // a corner is the end of both edges
    EXPECT_FALSE(GetOnLine(m, {40, 40}).has_value());
}

TEST(GeometryKernel, ArcCarrierIsTangent) {
    ModelGeometry m;
    m.CurveLow = 0;
    m.ContourX[0] = QStringList{"0", "10", "0"};
    m.ContourY[0] = QStringList{"0", "0", "0"};
    m.ContourArcs[0] = QStringList{"0", "5", "0"};
    const auto t = GetOnLine(m, {5, -5});
    ASSERT_TRUE(t.has_value());
    EXPECT_DOUBLE_EQ(t->X1, 5);
    EXPECT_DOUBLE_EQ(t->Y1, -5);
    EXPECT_NEAR(t->Y2, -5, 1e-9); // tangent at the top is horizontal
    EXPECT_NEAR(std::fabs(t->X2 - 5), 10, 1e-9);
}

TEST(GeometryKernel, ProfileOffsetByElement) {
    ModelGeometry m = twoCellWindow();
    const ProfileOffsets o{50, 20, 40, 30};
    EXPECT_EQ(GetSO(m, {0, 0, 40, 0}, o), 50);
    EXPECT_EQ(GetSO(m, {80, 10, 80, 60}, o), 40);
    m.ThresholdLine = {0, 100, 160, 100, 0};
    EXPECT_EQ(GetSO(m, {10, 100, 60, 100}, o), 20);
    m.LineRecords[1].Shtulp = 1;
    EXPECT_EQ(GetSO(m, {80, 10, 80, 60}, o), 30);
}

TEST(GeometryKernel, DimOfCellAndMaxima) {
    ModelGeometry m = twoCellWindow();
    const auto box = GetDimOfSTVORKA(m, 2);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->MinX, 80);
    EXPECT_EQ(box->MaxX, 160);
    EXPECT_EQ(box->MaxY, 100);
    EXPECT_FALSE(GetDimOfSTVORKA(m, 7).has_value());
    EXPECT_EQ(GetMaxXX(m), 0);
    m.t1.append({.ID = 1, .X1 = 3, .Y1 = 9, .X2 = 120, .Y2 = 1});
    m.t1.append({.ID = 2, .X1 = 7, .Y1 = 4, .X2 = 2, .Y2 = 2});
    EXPECT_EQ(GetMaxXX(m), 120);
    EXPECT_EQ(GetMaxXY(m), 9);
}

TEST(GeometryKernel, ReplaceCoordinateEverywhere) {
    ModelGeometry m = twoCellWindow();
    m.t.append({1, 80, 0});
    m.t1.append({.ID = 1, .X1 = 80, .Y1 = 0, .X2 = 80.000005, .Y2 = 100});
    m.AppendShprossLine({.X1 = 80, .Y1 = 5, .X2 = 40, .Y2 = 5, .Kind = 0, .Width = 8, .Name = "Шпросс 8"});
    m.AppendExtraLine({.X1 = 80, .Y1 = 0, .X2 = 80, .Y2 = 1000});
    CXInBase(m, 80, 90);
    EXPECT_EQ(m.t.rows[0].X, 90);
    EXPECT_EQ(m.t1.rows[0].X1, 90);
    EXPECT_EQ(m.t1.rows[0].X2, 90);
    EXPECT_EQ(m.ContourX[1][1], "90");
    EXPECT_EQ(m.ContourX[2][0], "90");
    EXPECT_EQ(m.LineRecords[1].X2, 90);
    EXPECT_EQ(m.ShprossLines[1].X1, 90);
    EXPECT_EQ(m.ShprossLines[1].X2, 40);
    EXPECT_EQ(m.ExtraLines[1].X1, 80); // millimetres, not model units
    CYInBase(m, 100, 110);
    EXPECT_EQ(m.ContourY[0][2], "110");
    EXPECT_EQ(m.LineRecords[1].Y2, 110);
}

TEST(GeometryKernel, ResizeScalesEveryCoordinateOnce) {
    ModelGeometry m;
    m.CurveLow = 0;
    setContour(m, 0, {{0, 0}, {100, 0}, {100, 10}, {0, 10}});
    setContour(m, 1, {{0, 0}, {50, 0}, {50, 10}, {0, 10}});
    setContour(m, 2, {{50, 0}, {60, 0}, {60, 10}, {50, 10}});
    setContour(m, 3, {{60, 0}, {100, 0}, {100, 10}, {60, 10}});
    setContour(m, 4, {{30, 20}, {40, 20}, {40, 30}, {30, 30}});
    m.ContourCount = 4;
    LineRecord l{.X1 = 60, .Y1 = 0, .X2 = 60, .Y2 = 10};
    m.AppendLine(l);
    ResizeX(m, 100, 120);
    // 50 becomes 60 and the old 60 becomes 72: neither is moved a second time.
    EXPECT_EQ(m.ContourX[1], QStringList({"0", "60", "60", "0", "0"}));
    EXPECT_EQ(m.ContourX[2], QStringList({"60", "72", "72", "60", "60"}));
    EXPECT_EQ(m.ContourX[3][1], "120");
    EXPECT_EQ(m.ContourX[0][1], "120"); // the frame follows its cells
    EXPECT_EQ(m.ContourX[4][0], "36");
    EXPECT_EQ(m.LineRecords[1].X1, 72);
    EXPECT_EQ(m.ContourY[1][2], "10");

    ResizeX(m, 120, 100); // and back again
    EXPECT_EQ(m.ContourX[2], QStringList({"50", "60", "60", "50", "50"}));
    EXPECT_EQ(m.ContourX[4][0], "30");
}

TEST(GeometryKernel, ResizeToZeroChangesNothing) {
    ModelGeometry m;
    setContour(m, 1, {{0, 0}, {50, 0}, {50, 10}, {0, 10}});
    m.ContourCount = 1;
    ResizeY(m, 10, 0);
    ResizeX(m, 0, 10);
    EXPECT_EQ(m.ContourY[1][2], "10");
    EXPECT_EQ(m.ContourX[1][1], "50");
}

TEST(GeometryKernel, JointFlags) {
    ModelGeometry m;
    // 1: main vertical mullion; 2: horizontal mullion from the frame to line 1;
    // 3: inner mullion on a sash from line 2 down to the frame; 4: shtulp crossing line 2.
    m.AppendLine({.X1 = 80, .Y1 = 0, .X2 = 80, .Y2 = 100});
    m.AppendLine({.X1 = 0, .Y1 = 50, .X2 = 80, .Y2 = 50});
    LineRecord onSash{.X1 = 40, .Y1 = 50, .X2 = 40, .Y2 = 100};
    onSash.NASTVOR = 1;
    m.AppendLine(onSash);
    LineRecord shtulp{.X1 = 20, .Y1 = 0, .X2 = 20, .Y2 = 50};
    shtulp.Shtulp = 1;
    m.AppendLine(shtulp);
    m.LineRecords[1].StartOnPlain = 1; // stale values are cleared
    UpdateImpParams(m);

    const LineRecord& l1 = m.LineRecords[1];
    EXPECT_EQ(l1.StartFree, 1);
    EXPECT_EQ(l1.EndFree, 1);
    EXPECT_EQ(l1.StartOnPlain, 0);
    const LineRecord& l2 = m.LineRecords[2];
    EXPECT_EQ(l2.StartFree, 1);
    EXPECT_EQ(l2.EndFree, 0);
    EXPECT_EQ(l2.EndOnShtulp, 0);
    const LineRecord& l3 = m.LineRecords[3];
    EXPECT_EQ(l3.StartFree, 0);
    EXPECT_EQ(l3.StartOnPlain, 1);
    EXPECT_EQ(l3.EndOnPlain, 0);
    const LineRecord& l4 = m.LineRecords[4];
    EXPECT_EQ(l4.StartFree, 1);
    EXPECT_EQ(l4.EndFree, 0);
    EXPECT_EQ(l4.EndOnShtulp, 1);
}
