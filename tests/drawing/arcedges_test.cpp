// Without these, arched frame edges lose their band or their own picture, the production drawing
// prints wrong radii and lengths, and stale arc pictures survive into the next construction.
#include "drawingmodels.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace drawing;
using namespace drawtest;

namespace {

// 1000 mm wide, a semicircular top of radius 500 mm over a 1000 mm high straight part.
Model archWindow() {
    Model r(4);
    setContour(r.m, 0, {{0, 50}, {100, 50}, {100, 150}, {0, 150}}, {-50, 0, 0, 0});
    return r;
}

TEST(ArcEdges, OneRecordPerArchedEdgeWithRadiusAngleAndLength) {
    Model r = archWindow();
    ConstructionDrawing d;
    d.profile = demoProfile();
    RecordingDrawCanvas canvas;
    d.DrawConstruction(r.m, canvas, options());
    ASSERT_EQ(d.ArcImageList.size(), 1u);
    const ArcImageRecord& a = d.ArcImageList[0];
    EXPECT_EQ(a.name, "R60");
    EXPECT_EQ(a.radius, 500);
    EXPECT_NEAR(a.angle, std::numbers::pi, 1e-6);
    EXPECT_EQ(a.length, 1571);
    EXPECT_EQ(a.image.size(), QSize(660, 460));
    // The three straight edges are bands; the arched one is not.
    int bands = 0;
    for (const auto& p : canvas.ofKind(DrawPrimitive::Polygon))
        bands += p.pen.Color == QColor(Qt::black);
    EXPECT_EQ(bands, 3);
    // The radius label belongs to the edge's own picture only.
    for (const auto& t : canvas.ofKind(DrawPrimitive::Text))
        EXPECT_FALSE(t.text.startsWith("R "));
    // The arc's apex is drawn on the own picture: (50, 0) units at 8/3 px per unit.
    bool dark = false;
    for (int dy = -1; dy <= 1; ++dy)
        dark = dark || qGray(a.image.pixel(163, 30 + dy)) < 128;
    EXPECT_TRUE(dark);
}

TEST(ArcEdges, RectangleLeavesTheListEmptyAndOldPicturesGo) {
    ConstructionDrawing d;
    RecordingDrawCanvas canvas;
    Model arch = archWindow();
    d.DrawConstruction(arch.m, canvas, options());
    ASSERT_EQ(d.ArcImageList.size(), 1u);
    Model r = rectangleWithMullion();
    d.DrawConstruction(r.m, canvas, options());
    EXPECT_TRUE(d.ArcImageList.empty());
}

TEST(ArcEdges, HeldCtrlKeepsThePictures) {
    ConstructionDrawing d;
    RecordingDrawCanvas canvas;
    Model arch = archWindow();
    d.DrawConstruction(arch.m, canvas, options());
    d.IsCtrlDown = [] { return true; };
    d.DrawConstruction(arch.m, canvas, options());
    EXPECT_EQ(d.ArcImageList.size(), 1u);
}

} // namespace
