// Without these, the window picture's fixed profile widths stop scaling with the picture, mullions
// run into the frame, labels lose their filling and rectangle sizes are dimensioned wrongly.
#include "drawingmodels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace drawing;
using namespace drawtest;

namespace {

struct WindowRun {
    ConstructionDrawing d;
    RecordingDrawCanvas canvas;
    explicit WindowRun(double scale = 3) {
        d.DrawScale = scale;
        d.DrawOffsetX = 30;
        d.DrawOffsetY = 30;
    }
    bool hasLine(QPoint a, QPoint b) const {
        for (const auto& p : canvas.ofKind(DrawPrimitive::Line))
            if ((p.from == a && p.to == b) || (p.from == b && p.to == a))
                return p.pen.Color == QColor(Qt::black);
        return false;
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& p : canvas.ofKind(DrawPrimitive::Text))
            out << p.text;
        return out;
    }
};

TEST(WindowDrawing, WidthsFollowTheScaleAndTheConstructionKind) {
    const struct {
        double scale;
        int kind;
        int sash, frame, mullion;
    } cases[] = {{2.0, 0, 17, 14, 19}, {2.0, 1, 26, 14, 19}, {0.8, 0, 7, 6, 8}, {0.8, 1, 10, 6, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale * 10 + c.kind);
        Model r = rectangleWithMullion();
        WindowRun run(c.scale);
        run.d.windowSizes.ConstructionKind = c.kind;
        run.d.DrawWindow(r.m, run.canvas);
        EXPECT_EQ(run.d.windowWidths.Sash, c.sash);
        EXPECT_EQ(run.d.windowWidths.Frame, c.frame);
        EXPECT_EQ(run.d.windowWidths.Mullion, c.mullion);
        EXPECT_EQ(run.d.DrawScale, c.scale); // never set by the window picture
    }
}

TEST(WindowDrawing, MullionStopsShortOfItsEndsByTheFrameCut) {
    for (int free : {1, 0}) {
        SCOPED_TRACE(free);
        Model r = rectangleWithMullion();
        r.m.LineRecords[1].StartFree = static_cast<geometry::byte>(free);
        r.m.LineRecords[1].EndFree = static_cast<geometry::byte>(free);
        WindowRun run;
        run.d.DrawWindow(r.m, run.canvas);
        // Frame 21 px, mullion 29 px at 3 px per unit; the cut is 21 - 3 free, 10.5 - 3 on a line.
        const int cut = free ? 18 : 8;
        EXPECT_TRUE(hasPolygon(run.canvas.primitives,
                               {{315, 30 + cut}, {345, 30 + cut}, {345, 330 - cut}, {315, 330 - cut}}));
    }
}

TEST(WindowDrawing, FrameHasMitredJointsAndInnerOutline) {
    Model r = rectangleWithMullion();
    WindowRun run;
    run.d.DrawWindow(r.m, run.canvas);
    EXPECT_TRUE(run.hasLine({51, 51}, {30, 30}));
    EXPECT_TRUE(run.hasLine({51, 51}, {609, 51}));
    EXPECT_TRUE(run.hasLine({609, 309}, {630, 330}));
}

TEST(WindowDrawing, LabelsAndPanelStrokes) {
    Model r = rectangleWithMullion();
    WindowRun run;
    run.d.PaneFillMat = {QString(), QString(), QStringLiteral("p4")};
    run.d.DrawWindow(r.m, run.canvas);
    EXPECT_TRUE(run.texts().contains("1"));
    EXPECT_TRUE(run.texts().contains("2p4"));
    // Cell 2 centred at (150, 50): the first stroke from (140, 40) to (160, 60).
    EXPECT_TRUE(run.hasLine({450, 150}, {510, 210}));
}

TEST(WindowDrawing, RectangleSizesAreDimensionedUnlessOneByOne) {
    for (int size : {1, 1000}) {
        SCOPED_TRACE(size);
        Model r = rectangleWithMullion();
        WindowRun run;
        run.d.windowSizes.RectHeight = size;
        run.d.windowSizes.RectWidth = size * 2 - (size == 1 ? 1 : 0);
        run.d.DrawWindow(r.m, run.canvas);
        const QStringList t = run.texts();
        EXPECT_EQ(t.contains("1000"), size == 1000);
        EXPECT_EQ(t.contains("2000"), size == 1000);
    }
}

TEST(WindowDrawing, MarkedSegmentsGetOuterDimensions) {
    Model r = rectangleWithMullion();
    geometry::SegmentRow top{1, 0, 0, 100, 0, 0, 0, 1};
    geometry::SegmentRow mullion{2, 100, 0, 100, 100, 0, 0, 1};
    r.m.t1.append(top);
    r.m.t1.append(mullion);
    WindowRun run;
    run.d.DrawWindow(r.m, run.canvas);
    // The top edge of cell 1 is dimensioned; the mullion is shared by two cells.
    EXPECT_EQ(run.texts().count("1000"), 1);
}

} // namespace

namespace {

// Without this, the inner joint point at one springing of a half-circle window moved outwards, and
// the inner frame arc, too short for the chord, was drawn about the chord's middle instead of
// through the joints.
// The closing vertex repeats the first one: a third inner point here means its joint was worked out
// from the chord to the second vertex instead of from the arc that leaves it.
TEST(WindowDrawing, SemicircularArchInnerArcRunsThroughBothInnerJoints) {
    Model r(4);
    setContour(r.m, 0, {{0, 50}, {100, 50}, {100, 150}, {0, 150}}, {-50, 0, 0, 0});
    r.cell({{0, 50}, {100, 50}, {100, 150}, {0, 150}});
    WindowRun run;
    run.d.DrawWindow(r.m, run.canvas);
    // The joints at the springings: black lines from the vertex to its inner point.
    std::vector<QPoint> inner;
    for (const QPoint springing : {QPoint(30, 180), QPoint(330, 180)})
        for (const auto& p : run.canvas.ofKind(DrawPrimitive::Line))
            if (p.pen.Color == QColor(Qt::black) && p.to == springing && p.from != springing &&
                (p.from - springing).manhattanLength() < 60 &&
                std::find(inner.begin(), inner.end(), p.from) == inner.end()) // the closing vertex repeats
                inner.push_back(p.from);
    ASSERT_EQ(inner.size(), 2u);
    // Inside the frame on both sides, at the same height.
    EXPECT_GT(inner[0].x(), 30);
    EXPECT_LT(inner[1].x(), 330);
    EXPECT_EQ(inner[0].y(), inner[1].y());
    // The straight sides' inner outlines end at those joints, where the arc takes over.
    EXPECT_TRUE(run.hasLine(inner[0], {51, 459}));
    EXPECT_TRUE(run.hasLine(inner[1], {309, 459}));
    // The smaller black arc is the inner one; both joints lie on its circle.
    const DrawPrimitive* arc = nullptr;
    for (const auto& p : run.canvas.primitives)
        if (p.kind == DrawPrimitive::Arc && p.pen.Color == QColor(Qt::black) &&
            (!arc || p.box.Right - p.box.Left < arc->box.Right - arc->box.Left))
            arc = &p;
    ASSERT_NE(arc, nullptr);
    const double cx = (arc->box.Left + arc->box.Right) / 2.0, cy = (arc->box.Top + arc->box.Bottom) / 2.0;
    const double radius = (arc->box.Right - arc->box.Left) / 2.0;
    for (const QPoint q : inner) {
        SCOPED_TRACE(q.x());
        EXPECT_NEAR(std::hypot(q.x() - cx, q.y() - cy), radius, 1.5);
    }
}

} // namespace
