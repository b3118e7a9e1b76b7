// Without these, cells would claim their right and bottom border pixels.
#include "geometry/polygonregion.h"

#include <gtest/gtest.h>

using namespace geometry;

TEST(PolygonRegion, RectangleExcludesRightAndBottomBorder) {
    const PolygonRegion r({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    struct Case {
        int x, y;
        bool in;
    };
    const Case cases[] = {{0, 0, true},   {9, 9, true},   {5, 5, true},  {10, 5, false},
                          {5, 10, false}, {-1, 5, false}, {5, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(r.contains(c.x, c.y), c.in);
    }
}

TEST(PolygonRegion, FillModeDecidesOverlaps) {
    // A five-pointed star drawn in one stroke: its centre is enclosed twice.
    const std::vector<QPoint> star{{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    EXPECT_FALSE(PolygonRegion(star, FillMode::Alternate).contains(50, 50));
    EXPECT_TRUE(PolygonRegion(star, FillMode::Winding).contains(50, 50));
    EXPECT_TRUE(PolygonRegion(star, FillMode::Alternate).contains(50, 10));
}

TEST(PolygonRegion, DegenerateHoldsNothing) {
    EXPECT_FALSE(PolygonRegion({{0, 0}, {10, 10}}).contains(5, 5));
    EXPECT_FALSE(PolygonRegion({}).contains(0, 0));
}
