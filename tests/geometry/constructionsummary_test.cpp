// Without these, arcs bulging inwards add to the area and the size texts lose their fixed form.
#include "geometry/constructionsummary.h"
#include "geometry/outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace geometry;

namespace {
constexpr double Pi = std::numbers::pi;

// Contours hold their coordinates and radii as text, so the cases below are written as strings and
// go in unconverted.
QStringList texts(std::initializer_list<const char*> values) {
    QStringList out;
    for (const char* v : values) {
        out << v;
    }
    return out;
}
} // namespace

// Sizes go in and come out in millimetres, while area and perimeter are in metres: 1000 x 1000
// gives 1.0 and 4.0. The form values must match what the outline was built from, because
// RefreshModelParams receives both.
TEST(ConstructionSummary, SquareRectangle) {
    ModelGeometry m;
    SizesFormValues form;
    form.Rectangle = {1000, 1000};
    CreateRWM(m, form.Rectangle);
    const ConstructionSummary s = RefreshModelParams(m, TabRectangle, form);
    EXPECT_NEAR(s.Area, 1.0, 1e-12);
    EXPECT_NEAR(s.Perimeter, 4.0, 1e-12);
    EXPECT_EQ(s.Width, 1000);
    EXPECT_EQ(s.Height, 1000);
    EXPECT_EQ(s.SizeText, "1000x1000");
    EXPECT_EQ(s.Description, QStringLiteral("\rШирина: 1000\rВысота: 1000"));
}

// Radius 500 mm gives an area of π · 0.5² = π · 0.25 and a perimeter of 2π · 0.5 = π. Width and
// height are still the diameter, although the size text is a fixed word instead of "1000x1000".
TEST(ConstructionSummary, Circle) {
    ModelGeometry m;
    SizesFormValues form;
    form.CircleRadius = 500;
    CreateKWM(m, 500);
    const ConstructionSummary s = RefreshModelParams(m, TabCircle, form);
    EXPECT_NEAR(s.Area, Pi * 0.25, 1e-9);
    EXPECT_NEAR(s.Perimeter, Pi, 1e-9);
    EXPECT_EQ(s.Width, 1000);
    EXPECT_EQ(s.Height, 1000);
    EXPECT_EQ(s.SizeText, QStringLiteral("непр."));
    EXPECT_TRUE(s.Description.isEmpty());
}

// Widths add up, 1200 + 700 + 1200 = 3100, while the height is that of the tallest part, the
// door's 2100. The perimeter is the sum of whole outlines, 10.4 + 5.6 = 16, so sides where a
// window meets the door count for both parts.
TEST(ConstructionSummary, BalconyBlockSumsItsParts) {
    ModelGeometry m;
    SizesFormValues form;
    form.Balcony = {BalconyWindows::Both, 1200, 1400, 700, 2100, 1200, 1400};
    CreateBWM(m, form.Balcony, {10, 10});
    const ConstructionSummary s = RefreshModelParams(m, TabBalcony, form);
    EXPECT_EQ(s.Width, 3100);
    EXPECT_EQ(s.Height, 2100);
    EXPECT_EQ(s.SizeText, "3100x2100");
    EXPECT_NEAR(s.Area, 2 * 1.2 * 1.4 + 0.7 * 2.1, 1e-9);
    EXPECT_NEAR(s.Perimeter, 2 * 2 * (1.2 + 1.4) + 2 * (0.7 + 2.1), 1e-9);
    EXPECT_EQ(s.Description, QStringLiteral("\rОкно слева\rШирина: 1200\rВысота: 1400\r"
                                            "\rДверь\rШирина: 700\rВысота: 2100\r"
                                            "\rОкно справа\rШирина: 1200\rВысота: 1400"));
}

// The window sizes stay filled in on purpose: they must be ignored when no window is chosen. If
// they counted, the height would be 2400 instead of the door's 2100. The door's text keeps its
// closing \r even with no window after it.
TEST(ConstructionSummary, BalconyWithoutWindowsIsTheDoor) {
    ModelGeometry m;
    SizesFormValues form;
    form.Balcony = {BalconyWindows::None, 1200, 2400, 700, 2100, 1200, 2400};
    CreateBWM(m, form.Balcony, {10, 10});
    const ConstructionSummary s = RefreshModelParams(m, TabBalcony, form);
    EXPECT_EQ(s.Width, 700);
    EXPECT_EQ(s.Height, 2100);
    EXPECT_EQ(s.Description, QStringLiteral("\rДверь\rШирина: 700\rВысота: 2100\r"));
}

// The sides are 900 high and the half circle on top has radius 1200 / 2 = 600, which makes the
// full height 1500. The perimeter takes the bottom, two sides and the arc, but not the chord
// between rectangle and arc.
TEST(ConstructionSummary, ArchIsRectanglePlusHalfCircle) {
    ModelGeometry m;
    SizesFormValues form;
    form.Arch = {1200, 1500, 900, false};
    CreateAWM(m, form.Arch, {10, 10});
    const ConstructionSummary s = RefreshModelParams(m, TabArch, form);
    EXPECT_NEAR(s.Area, 1.2 * 0.9 + Pi * 0.36 / 2, 1e-9);
    EXPECT_NEAR(s.Perimeter, 1.2 + 2 * 0.9 + Pi * 0.6, 1e-9);
    EXPECT_EQ(s.Width, 1200);
    EXPECT_EQ(s.Height, 1500);
    EXPECT_EQ(s.SizeText, QStringLiteral("непр."));
}

// The extents must include the arc and not just the four corners: radius 600 over a 1200 wide top
// is a half circle rising 600, so the height is 1000 + 600 = 1600.
TEST(ConstructionSummary, PolygonSizesAreItsExtents) {
    ModelGeometry m;
    SizesFormValues form;
    PolygonSizes& p = form.Polygon;
    p.P1 = {0, 1000};
    p.P2 = {0, 0};
    p.P3 = {1200, 0};
    p.P4 = {1200, 1000};
    p.TopRadius = 600;
    CreateMWM(m, p, {10, 10});
    const ConstructionSummary s = RefreshModelParams(m, TabPolygon, form);
    EXPECT_NEAR(s.Width, 1200, 1e-9);
    EXPECT_NEAR(s.Height, 1600, 1e-9);
    EXPECT_NEAR(s.Area, 1.2 + Pi * 0.36 / 2, 1e-9);
    EXPECT_EQ(s.SizeText, QStringLiteral("непр."));
}

// A square 100 x 100 units (1000 mm) whose top edge is a half circle, walked either way round.
TEST(ConstructionSummary, InwardArcsSubtract) {
    // Entry k of arcs is the radius of the edge from vertex k to vertex k + 1, and the closing
    // entry repeats the first. The sign depends on the walking direction: the same outward top is
    // -50 going left to right and 50 going right to left.
    struct Case {
        const char* name;
        QStringList x, y, arcs;
        double area;
        double perimeter;
    };
    // With ModelScale 10, 100 units are 1000 mm. The area is therefore 1 ± 0.393, but the
    // perimeter is 3 + 1.571 in all four arc cases, since the bulge direction does not change an
    // arc's length.
    const double half = Pi * 0.25 / 2; // half circle of radius 0.5 m
    const double sides = 3.0, arc = Pi * 0.5;
    const std::vector<Case> cases{
        // Clockwise on the screen from the top-left corner; the top goes left to right.
        {"outward, clockwise", texts({"0", "100", "100", "0", "0"}), texts({"0", "0", "100", "100", "0"}),
         texts({"-50", "0", "0", "0", "-50"}), 1 + half, sides + arc},
        {"inward, clockwise", texts({"0", "100", "100", "0", "0"}), texts({"0", "0", "100", "100", "0"}),
         texts({"50", "0", "0", "0", "50"}), 1 - half, sides + arc},
        // The same shapes walked the other way: the top edge runs right to left.
        {"outward, counter-clockwise", texts({"0", "0", "100", "100", "0"}),
         texts({"0", "100", "100", "0", "0"}), texts({"0", "0", "0", "50", "0"}), 1 + half, sides + arc},
        {"inward, counter-clockwise", texts({"0", "0", "100", "100", "0"}),
         texts({"0", "100", "100", "0", "0"}), texts({"0", "0", "0", "-50", "0"}), 1 - half, sides + arc},
        {"straight", texts({"0", "100", "100", "0", "0"}), texts({"0", "0", "100", "100", "0"}),
         texts({"0", "0", "0", "0", "0"}), 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelGeometry m;
        m.ModelScale = 10;
        // Frame contours are numbered downwards from 0 to CurveLow, so 0 means a single contour.
        m.CurveLow = 0;
        m.ContourX[0] = c.x;
        m.ContourY[0] = c.y;
        m.ContourArcs[0] = c.arcs;
        EXPECT_NEAR(CalcContourArea(m), c.area, 1e-9);
        EXPECT_NEAR(CalcContourPerimeter(m), c.perimeter, 1e-9);
    }
}

// Contour 0 is a plain 1 m square with one vertex repeated, and contour -1 is unreadable, so the
// totals must be exactly those of the square.
TEST(ConstructionSummary, DegenerateContoursAddNothing) {
    ModelGeometry m;
    m.ModelScale = 10;
    m.CurveLow = -1;
    // An arc edge without length would otherwise count as a half circle of its radius.
    m.ContourX[0] = texts({"0", "100", "100", "100", "0", "0"});
    m.ContourY[0] = texts({"0", "0", "0", "100", "100", "0"});
    // Radius 30 belongs to the edge from (100, 0) to (100, 0). Taken as a half circle it would
    // shift the area by about 0.14 and the perimeter by about 0.94.
    m.ContourArcs[0] = texts({"0", "30", "0", "0", "0", "0"});
    // A damaged contour is skipped whole.
    m.ContourX[-1] = texts({"0", "abc", "0"});
    m.ContourY[-1] = texts({"0", "5", "0"});
    m.ContourArcs[-1] = texts({"0", "0", "0"});
    EXPECT_NEAR(CalcContourArea(m), 1, 1e-12);
    EXPECT_NEAR(CalcContourPerimeter(m), 4, 1e-12);

    ModelGeometry empty; // no frame contours at all
    EXPECT_EQ(CalcContourArea(empty), 0);
    EXPECT_EQ(CalcContourPerimeter(empty), 0);
}
