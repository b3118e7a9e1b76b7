// Without these, new outlines are mis-scaled or misordered, and a zero arch height divides by zero.
#include "geometry/geometrykernel.h"
#include "geometry/outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>

using namespace geometry;

namespace {

QStringList texts(std::initializer_list<const char*> values) {
    QStringList out;
    for (const char* v : values) {
        out << v;
    }
    return out;
}

// Box of a frame contour in model units, arcs included.
Box contourBox(const ModelGeometry& m, int c) {
    // The count includes the vertex that closes the contour, so n vertices give n - 1 edges.
    // ContourArcs[c][k] holds the radius of the edge from vertex k to vertex k + 1.
    const int n = ContourVertexCount(m, c);
    // Dereferenced without a check, so the contour must already exist. Callers that build the
    // model themselves assert CurveLow before they come here.
    const Point first = *ContourVertex(m, c, 0);
    Box box{first.X, first.Y, first.X, first.Y};
    for (int k = 0; k + 1 < n; ++k) {
        const Point a = *ContourVertex(m, c, k);
        const Point b = *ContourVertex(m, c, k + 1);
        box.MinX = std::min({box.MinX, a.X, b.X});
        box.MaxX = std::max({box.MaxX, a.X, b.X});
        box.MinY = std::min({box.MinY, a.Y, b.Y});
        box.MaxY = std::max({box.MaxY, a.Y, b.Y});
        // The end points alone do not bound an edge that bulges. A half circle over a 1200 mm base
        // has both ends at the bottom, and its top enters the box only through this call.
        GetArcExtents(box, *ContourValue(m.ContourArcs[c][k]), a, b, 0);
    }
    return box;
}

} // namespace

// The longer side is scaled to 160 model units: 1000 / 160 = 6.25 mm per unit. The picture takes 3
// pixels per unit plus 60: 160 * 3 + 60 = 540.
TEST(Outline, SquareRectangle) {
    ModelGeometry m;
    const QSize picture = CreateRWM(m, {1000, 1000});
    EXPECT_DOUBLE_EQ(m.ModelScale, 6.25);
    EXPECT_EQ(picture, QSize(540, 540));
    EXPECT_EQ(m.CurveLow, 0);
    EXPECT_EQ(m.ModelCellCount, 0);
    EXPECT_EQ(m.LineCount, 0);
    // Contours hold coordinates as texts and repeat the first corner at the end, so four corners
    // give five entries.
    EXPECT_EQ(m.ContourX[0], texts({"0", "160", "160", "0", "0"}));
    EXPECT_EQ(m.ContourY[0], texts({"0", "0", "160", "160", "0"}));
    EXPECT_EQ(m.CellIsOrthogonal[0], 1);
    // y grows downwards, so the threshold at 160 lies along the bottom edge.
    EXPECT_DOUBLE_EQ(m.ThresholdLine.Y1, 160);
    EXPECT_DOUBLE_EQ(m.ThresholdLine.X2, 160);
    EXPECT_EQ(m.ThresholdLine.Flag, 0);
    EXPECT_EQ(m.t1.count(), 4);
    EXPECT_EQ(m.t.count(), 4);
}

// At 12.5 mm per unit the height of 1000 mm becomes 80 units, and 80 * 3 + 60 = 300 pixels.
TEST(Outline, WideRectanglePictureFollowsTheSides) {
    ModelGeometry m;
    EXPECT_EQ(CreateRWM(m, {2000, 1000}), QSize(540, 300));
    EXPECT_DOUBLE_EQ(m.ModelScale, 12.5);
    // 52.5 and 53.5 units round to the even neighbour.
    EXPECT_EQ(CreateRWM(m, {1000, 328.125}), QSize(540, 52 * 3 + 60));
    // The units are rounded before they are multiplied by 3. For 52.5 units that gives 52 * 3 + 60
    // = 216; rounding the pixels instead, 157.5 to 158, would give 218.
    EXPECT_EQ(CreateRWM(m, {1000, 334.375}), QSize(540, 54 * 3 + 60));
}

// The second build replaces the first and restarts the counters. Without the restart the ids would
// run from 5 to 8 here.
TEST(Outline, RebuildingRestartsIdentifiers) {
    ModelGeometry m;
    CreateRWM(m, {1000, 500});
    CreateRWM(m, {1000, 500});
    EXPECT_EQ(m.t1.rows.front().ID, 1);
    EXPECT_EQ(m.t1.rows.back().ID, 4);
    EXPECT_EQ(m.t.rows.back().ID, 4);
}

// The door starts at 1 mm even without a left window, and the next part starts 1 mm after the door
// ends: 1 + 700 + 1 = 702. The two gaps are the + 2 in the total width of 1902. The height of 2100
// is larger, so it sets the scale.
TEST(Outline, BalconyWithRightWindowOnly) {
    ModelGeometry m;
    BalconySizes s;
    s.Windows = BalconyWindows::Right;
    s.LeftWidth = 999; // ignored: the left window is absent
    s.DoorWidth = 700;
    s.DoorHeight = 2100;
    s.RightWidth = 1200;
    s.RightHeight = 1400;
    const QSize picture = CreateBWM(m, s, {100, 100});
    const double w = 700 + 1200 + 2;
    EXPECT_DOUBLE_EQ(m.ModelScale, 2100 / 160.0);
    EXPECT_EQ(picture, QSize(static_cast<int>(std::nearbyint(480 * w / 2100)) + 60, 540));
    // Frame contours are numbered downwards from 0, so CurveLow is 0 for one part, -1 for two and
    // -2 for three.
    EXPECT_EQ(m.CurveLow, -1);
    EXPECT_EQ(m.ModelCellCount, 0);
    EXPECT_NEAR(ContourVertex(m, 0, 0)->X * m.ModelScale, 1, 1e-9); // the door
    EXPECT_NEAR(ContourVertex(m, -1, 0)->X * m.ModelScale, 702, 1e-9);
    EXPECT_EQ(m.ThresholdLine.Flag, 1);
    EXPECT_NEAR(m.ThresholdLine.X1 * m.ModelScale, 1, 1e-9);
    EXPECT_NEAR(m.ThresholdLine.X2 * m.ModelScale, 701, 1e-9);
    EXPECT_NEAR(m.ThresholdLine.Y1 * m.ModelScale, 2100, 1e-9);
}

// With both windows the door starts at 1200 + 1 = 1201 and the right window at 1201 + 700 + 1 =
// 1902. Contour 0 is the leftmost part present, so the door is contour 1 step down here but
// contour 0 when the left window is absent.
TEST(Outline, BalconyPartsBecomeFrameEntriesFromLeftToRight) {
    ModelGeometry m;
    BalconySizes s{BalconyWindows::Both, 1200, 1400, 700, 2100, 1200, 1400};
    CreateBWM(m, s, {100, 100});
    EXPECT_EQ(m.CurveLow, -2);
    EXPECT_NEAR(ContourVertex(m, 0, 0)->X * m.ModelScale, 0, 1e-9);
    EXPECT_NEAR(ContourVertex(m, -1, 0)->X * m.ModelScale, 1201, 1e-9);
    EXPECT_NEAR(ContourVertex(m, -2, 0)->X * m.ModelScale, 1902, 1e-9);
    EXPECT_EQ(m.ThresholdLine.Flag, 1);

    // Built on the same model, so CurveLow must come back up from -2 to -1. The threshold flag is
    // 0 with just a left window, while it is 1 whenever the right window is present in these
    // tests.
    BalconySizes left{BalconyWindows::Left, 1200, 1400, 700, 2100, 0, 0};
    CreateBWM(m, left, {100, 100});
    EXPECT_EQ(m.CurveLow, -1);
    EXPECT_EQ(m.ThresholdLine.Flag, 0);
}

// The two 1 mm gaps make the width 998 + 2 = 1000, equal to the height. With neither side longer,
// the picture size passed in comes back unchanged.
TEST(Outline, SquareBalconyKeepsThePicture) {
    ModelGeometry m;
    BalconySizes s{BalconyWindows::None, 0, 0, 998, 1000, 0, 0};
    EXPECT_EQ(CreateBWM(m, s, {123, 456}), QSize(123, 456));
    EXPECT_EQ(m.CurveLow, 0);
}

// Sizes are in millimetres. The radius is the expected one before scaling, and sideExtension is
// the straight length the sides gain when the arch is taller than half the width.
struct ArchCase {
    double archHeight;
    double radius;
    double sideExtension;
};

class ArchRadius : public testing::TestWithParam<ArchCase> {};

TEST_P(ArchRadius, FromWidthAndArchHeight) {
    const ArchCase c = GetParam();
    ModelGeometry m;
    // The overall height is the arch height plus 900 mm of rectangular part, so the builder has to
    // recover the arch height by subtraction. The last value asks for no seam mullion.
    const ArchOutline out = CreateAWM(m, {1200, c.archHeight + 900, 900, false}, {10, 10});
    EXPECT_DOUBLE_EQ(out.ArchSideExtension, c.sideExtension);
    EXPECT_DOUBLE_EQ(out.ArchHeight, c.archHeight);
    // Without a seam mullion its y is -10, a position above the window.
    EXPECT_DOUBLE_EQ(out.ArchSeamMullionY, -10);
    ASSERT_EQ(m.CurveLow, 0);
    // The arch is the frame's only arc edge, stored in model units.
    double radius = 0;
    for (const QString& r : m.ContourArcs[0]) {
        // Straight edges hold the text "0". The radius of an arc carries a sign for its side,
        // which is why the check below takes the absolute value.
        if (r != u"0") {
            radius = *ContourValue(r);
        }
    }
    EXPECT_NEAR(std::fabs(radius) * m.ModelScale, c.radius, 1e-6);
    // Whatever the shape, the outline fills the box of the overall sizes.
    const Box box = contourBox(m, 0);
    EXPECT_NEAR(box.MinX, 0, 1e-6);
    EXPECT_NEAR(box.MinY, 0, 1e-6);
    EXPECT_NEAR(box.MaxX * m.ModelScale, 1200, 1e-4);
    EXPECT_NEAR(box.MaxY * m.ModelScale, c.archHeight + 900, 1e-4);
}

// Half the width is 600. An arch of 600 is a half circle. An arch of 800 keeps radius 600 and
// leaves 800 - 600 = 200 to the sides. An arch of 300 is flatter: (600 * 600 + 300 * 300) / (2 *
// 300) = 750.
INSTANTIATE_TEST_SUITE_P(Outline, ArchRadius,
                         testing::Values(ArchCase{600, 600, 0}, ArchCase{800, 600, 200},
                                         ArchCase{300, 750, 0}));

// A rectangular height of 1 counts as none: it comes back as 0, the arch takes the full 600 rather
// than 599, and the requested seam mullion is dropped because there is no seam.
TEST(Outline, ArchWithoutRectangularPart) {
    ModelGeometry m;
    const ArchOutline out = CreateAWM(m, {1200, 600, 1, true}, {10, 10});
    EXPECT_FALSE(out.SeamMullion);
    EXPECT_EQ(out.RectHeight, 0);
    EXPECT_DOUBLE_EQ(out.ArchHeight, 600);
    EXPECT_DOUBLE_EQ(out.ArchSeamMullionY, -10);
    EXPECT_EQ(m.LineCount, 0);
    EXPECT_EQ(m.CurveLow, 0);
    EXPECT_EQ(m.t.count(), 2);
    // A half circle over its base: two vertices and the closing one.
    EXPECT_EQ(m.ContourX[0].size(), 3);
    EXPECT_NEAR(m.ThresholdLine.Y1 * m.ModelScale, 600, 1e-9);
    EXPECT_NEAR(m.ThresholdLine.X2 * m.ModelScale, 1200, 1e-9);
}

// The arch is 1500 - 900 = 600 high and the mullion lies 10 mm lower, at 610. The line runs from
// right to left, so X1 is 1200 and X2 is 0.
TEST(Outline, ArchSeamMullionIsALineBelowTheSeam) {
    ModelGeometry m;
    const ArchOutline out = CreateAWM(m, {1200, 1500, 900, true}, {10, 10});
    EXPECT_TRUE(out.SeamMullion);
    EXPECT_DOUBLE_EQ(out.ArchSeamMullionY, 610);
    EXPECT_DOUBLE_EQ(out.ArchHeight, 600);
    ASSERT_EQ(m.LineCount, 1);
    const LineRecord& l = m.LineRecords[1];
    EXPECT_NEAR(l.X1 * m.ModelScale, 1200, 1e-9);
    EXPECT_NEAR(l.Y1 * m.ModelScale, 610, 1e-9);
    EXPECT_EQ(l.X2, 0);
    EXPECT_EQ(l.TYP, -1);
    EXPECT_EQ(l.StartAngle, 90);
    EXPECT_EQ(l.EndAngle, 90);
    // The seam segment comes after the outline and is not part of the frame yet.
    const SegmentRow& seam = m.t1.rows.back();
    EXPECT_NEAR(seam.Y1 * m.ModelScale, 610, 1e-9);
    EXPECT_NEAR(seam.Y2 * m.ModelScale, 610, 1e-9);
    EXPECT_EQ(m.CurveLow, 0);
    EXPECT_EQ(m.ModelCellCount, 0);
    // The short right piece down to the seam is dimensioned.
    bool dimensioned = false;
    // The piece from 600 to 610 is 10 mm long; the limit of 9.99 leaves room for rounding in the
    // scaled coordinates.
    for (const SegmentRow& s : m.t1.rows) {
        dimensioned = dimensioned || (s.RASM == 1 && std::fabs(s.Y2 - s.Y1) * m.ModelScale > 9.99);
    }
    EXPECT_TRUE(dimensioned);
}

// The cases share one valid model. Its scale, segment count and frame are noted first, so a
// builder that clears or rescales the model before it checks its input is caught.
TEST(Outline, DegenerateSizesAreRefusedAndChangeNothing) {
    ModelGeometry m;
    CreateRWM(m, {1000, 800});
    const double scale = m.ModelScale;
    const int segments = m.t1.count();
    const QStringList frame = m.ContourX[0];

    struct Refusal {
        const char* name;
        std::function<void()> build;
    };
    // All points coincide, so the extents are 0 by 0 and there is no longer side to scale by.
    PolygonSizes dot;
    dot.P1 = dot.P2 = dot.P3 = dot.P4 = {100, 100};
    dot.Intermediate = {{100, 100, 0}};
    const std::vector<Refusal> cases{
        {"arch height zero",
         [&] {
             CreateAWM(m, {1200, 900, 900, false}, {1, 1});
         }},
        {"part taller than the arch",
         [&] {
             CreateAWM(m, {1200, 900, 1000, false}, {1, 1});
         }},
        {"arch without width",
         [&] {
             CreateAWM(m, {0, 900, 100, false}, {1, 1});
         }},
        {"coincident polygon",
         [&] {
             CreateMWM(m, dot, {1, 1});
         }},
        {"rectangle without height",
         [&] {
             CreateRWM(m, {1000, 0});
         }},
        {"rectangle of NaN",
         [&] {
             // Comparisons with NaN are false, so a check written as "size <= 0" would let this
             // value through.
             CreateRWM(m, {std::nan(""), 10});
         }},
        {"door without width",
         [&] {
             CreateBWM(m, {BalconyWindows::None, 0, 0, 0, 2000, 0, 0}, {1, 1});
         }},
        {"present window without size",
         [&] {
             // Zero sizes are refused for a window that is present, whereas the sizes of an absent
             // one are ignored.
             CreateBWM(m, {BalconyWindows::Left, 0, 0, 700, 2000, 0, 0}, {1, 1});
         }},
        {"circle without radius", [&] { CreateKWM(m, 0); }},
        {"arch too flat to compute",
         [&] {
             // Both sizes are finite and positive, but squaring half the width overflows a double,
             // so the radius cannot be computed.
             CreateAWM(m, {1e300, 1e-300, 0, false}, {1, 1});
         }},
        {"sizes out of range",
         [&] {
             // 1e308 is still finite; ten times that is infinity.
             CreateRWM(m, {1e308, 1e308 * 10});
         }},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.build(), EGeometryInput);
        EXPECT_EQ(m.ModelScale, scale);
        EXPECT_EQ(m.t1.count(), segments);
        EXPECT_EQ(m.ContourX[0], frame);
        EXPECT_TRUE(std::isfinite(m.t1.rows.front().X2));
    }
}

// A part taller than the whole window used to be refused as "Высота арки равна нулю", which sent
// the user looking for a zero that was not there.
TEST(Outline, ArchRefusalSaysWhichHeightIsWrong) {
    // The heights differ by -100 in the first case and by 0 in the second, and each needs its own
    // message.
    const struct {
        double height, rectHeight;
        const char* says;
    } cases[] = {
        {900, 1000, "Высота окна без арки (1000 мм) больше габаритной высоты (900 мм)"},
        {900, 900, "Высота арки равна нулю"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        ModelGeometry m;
        try {
            CreateAWM(m, {1200, c.height, c.rectHeight, false}, {1, 1});
            ADD_FAILURE() << "refused";
        } catch (const EGeometryInput& e) {
            // The message may go on after the expected text, so just its beginning is compared.
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(c.says))) << e.what();
        }
    }
}

// Input y grows upwards. The points at 1300 make the height the longer side, so it sets the scale.
// The polygon picture adds 120 pixels rather than 60: 480 * 1200 / 1300 rounds to 443, which gives
// 563 by 600.
TEST(Outline, PolygonWithTwoIntermediatePoints) {
    ModelGeometry m;
    PolygonSizes s;
    s.P1 = {0, 1000};
    s.P2 = {0, 0};
    s.P3 = {1200, 0};
    s.P4 = {1200, 1000};
    s.Intermediate = {{400, 1300, 0}, {800, 1300, 0}};
    const QSize picture = CreateMWM(m, s, {10, 10});
    EXPECT_EQ(m.t1.count(), 6); // three sides and three top pieces
    EXPECT_EQ(m.t.count(), 6);
    EXPECT_DOUBLE_EQ(m.ModelScale, 1300 / 160.0);
    EXPECT_EQ(picture, QSize(static_cast<int>(std::nearbyint(480 * 1200 / 1300.0)) + 120, 600));
    EXPECT_EQ(m.CurveLow, 0);
    // Six corners; y is turned downwards with the top at 0.
    EXPECT_EQ(m.ContourX[0].size(), 7);
    const Box box = contourBox(m, 0);
    EXPECT_NEAR(box.MinY, 0, 1e-9);
    EXPECT_NEAR(box.MaxY, 160, 1e-9);
}

// The extents must be those of the arcs the outline draws, or the outline is placed off its box.
TEST(Outline, PolygonExtentsMatchTheOutline) {
    struct Case {
        const char* name;
        std::vector<PolygonPoint> points;
        double top, left, right, bottom;
    };
    // Each radius is at least half the chord it spans, or no circle could pass through both ends.
    // The top side is 1200 long, so 700 is enough; the sides are 1000 long, so 800 is.
    const std::vector<Case> cases{
        {"top arc up", {}, 700, 0, 0, 0},
        {"top arc down", {}, -700, 0, 0, 0},
        {"side arcs", {}, 0, 800, 800, -900},
        {"arcs between points", {{400, 1100, 300}, {800, 1100, 250}}, 500, 0, 0, 0},
        {"inward arcs between points", {{400, 1100, -300}, {800, 1100, 600}}, -500, 0, 0, 0},
        {"three points", {{300, 1100, 400}, {600, 1200, 400}, {900, 1100, 400}}, 400, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolygonSizes s;
        s.P1 = {0, 1000};
        s.P2 = {0, 0};
        s.P3 = {1200, 0};
        s.P4 = {1200, 1000};
        s.TopRadius = c.top;
        s.LeftRadius = c.left;
        s.RightRadius = c.right;
        s.BottomRadius = c.bottom;
        s.Intermediate = c.points;
        const PolygonExtents e = GetGabars(s);
        ModelGeometry m;
        CreateMWM(m, s, {10, 10});
        // Stops the test before contourBox dereferences the vertices of a frame that was not made.
        ASSERT_EQ(m.CurveLow, 0);
        const Box box = contourBox(m, 0);
        EXPECT_NEAR(box.MinX, 0, 1e-6);
        EXPECT_NEAR(box.MinY, 0, 1e-6);
        // GetGabars keeps the input coordinates while the model moves the corner of the box to 0,
        // so the sizes are compared and not the positions.
        EXPECT_NEAR(box.MaxX * m.ModelScale, e.XMax - e.XMin, 1e-4);
        EXPECT_NEAR(box.MaxY * m.ModelScale, e.YMax - e.YMin, 1e-4);
        EXPECT_NEAR(std::max(box.MaxX, box.MaxY), 160, 1e-6);
    }
}

// The top side is 1200 long, so radius 600 is exactly a half circle and rises to 1000 + 600 =
// 1600. Its widest points are the ends of the side, so x stays within 0 to 1200.
TEST(Outline, TopArcWidensTheExtentsUpwards) {
    PolygonSizes s;
    s.P1 = {0, 1000};
    s.P2 = {0, 0};
    s.P3 = {1200, 0};
    s.P4 = {1200, 1000};
    s.TopRadius = 600; // a half circle on the top
    const PolygonExtents e = GetGabars(s);
    EXPECT_NEAR(e.YMax, 1600, 1e-9);
    EXPECT_NEAR(e.YMin, 0, 1e-9);
    EXPECT_NEAR(e.XMin, 0, 1e-9);
    EXPECT_NEAR(e.XMax, 1200, 1e-9);
}

// The diameter sets the scale: 2 * 500 / 160 = 6.25.
TEST(Outline, CircleOfRadius) {
    ModelGeometry m;
    EXPECT_EQ(CreateKWM(m, 500), QSize(540, 540));
    EXPECT_DOUBLE_EQ(m.ModelScale, 6.25);
    EXPECT_EQ(m.CurveLow, 0);
    EXPECT_EQ(m.LineCount, 0);
    EXPECT_EQ(m.CellIsOrthogonal[0], 0);
    const Box box = contourBox(m, 0);
    EXPECT_NEAR(box.MinX, 0, 1e-9);
    EXPECT_NEAR(box.MaxX, 160, 1e-9);
    EXPECT_NEAR(box.MinY, 0, 1e-9);
    EXPECT_NEAR(box.MaxY, 160, 1e-9);
}

// Unlike four equal corners, these span 1000 mm in width, so a scale could be computed, yet the
// outline encloses no area.
TEST(Outline, FlatPolygonIsReportedAndChangesNothing) {
    ModelGeometry m;
    CreateRWM(m, {1000, 800});
    const QStringList frame = m.ContourX[0];
    PolygonSizes flat; // every corner on one line: the sides lie on each other
    flat.P1 = flat.P2 = {0, 0};
    flat.P3 = flat.P4 = {1000, 0};
    EXPECT_THROW(CreateMWM(m, flat, {1, 1}), EGeometryInput);
    EXPECT_EQ(m.CurveLow, 0);
    EXPECT_EQ(m.ContourX[0], frame);
    EXPECT_EQ(m.t1.count(), 4);
    EXPECT_DOUBLE_EQ(m.ModelScale, 1000 / 160.0);
}

// Random polygons (arcs of any size and side, points that repeat) are either refused with a
// message or give a frame that fills its box; nothing else escapes.
TEST(Outline, RandomPolygonsAreBuiltOrRefused) {
    // The fixed seed repeats the same polygons on every run. The standard leaves the distributions
    // to the library, so another standard library may draw different ones.
    std::mt19937 rng(1217);
    // Seven steps of 200 mm per axis give a coarse grid, so repeated points and edges lying on one
    // line turn up often.
    std::uniform_int_distribution<int> coord(0, 6), points(0, 3), pick(0, 9);
    const double radii[] = {0, 0, 0, 300, -300, 700, -700, 2000, 100};
    // The upper bound is the last index of radii, so it must change with that array. Three of the
    // nine entries are 0, which keeps about a third of the edges straight.
    std::uniform_int_distribution<int> radius(0, 8);
    int built = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        PolygonSizes s;
        const auto point = [&] { return Point{coord(rng) * 200.0, coord(rng) * 200.0}; };
        s.P1 = point();
        s.P2 = point();
        s.P3 = point();
        s.P4 = point();
        s.LeftRadius = radii[radius(rng)];
        s.BottomRadius = radii[radius(rng)];
        s.RightRadius = radii[radius(rng)];
        s.TopRadius = radii[radius(rng)];
        for (int k = points(rng); k > 0; --k) {
            const Point p = point();
            s.Intermediate.push_back({p.X, p.Y, radii[radius(rng)]});
        }
        ModelGeometry m;
        try {
            CreateMWM(m, s, {10, 10});
        } catch (const EGeometryInput& e) {
            EXPECT_GT(std::strlen(e.what()), 0u);
            // The model is new in each round, so 1 means that the refused build left no frame
            // behind.
            EXPECT_EQ(m.CurveLow, 1);
            continue;
        }
        ++built;
        ASSERT_EQ(m.CurveLow, 0);
        const Box box = contourBox(m, 0);
        EXPECT_GE(box.MinX, -1e-4);
        EXPECT_GE(box.MinY, -1e-4);
        EXPECT_LE(box.MaxX, 160 + 1e-4);
        EXPECT_LE(box.MaxY, 160 + 1e-4);
        // Stops at the first bad polygon, so its round number is not buried under later failures.
        if (HasFailure()) {
            return;
        }
    }
    // Without this the test would also pass if every polygon were refused.
    EXPECT_GT(built, 100);
}
