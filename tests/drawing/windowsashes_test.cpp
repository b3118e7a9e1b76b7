// Without these, the window picture's sashes point to the wrong side, lose or gain hinges and
// handles, or ignore the sliding and door kinds.
#include "drawingmodels.h"

#include <gtest/gtest.h>

using namespace drawing;
using namespace drawtest;

namespace {

// Builds a one-cell window, draws it into a recording canvas and gives the tests the recorded
// marks to compare with exact pixels. The constructor only prepares the model and settings, so a
// test changes d first and then calls draw; the queries see nothing before that. A model point
// lands at 3 times its value plus 30, so the 100 by 140 cell covers x 30..330 and y 30..450.
struct SashPicture {
    ConstructionDrawing d;
    RecordingDrawCanvas canvas;
    Model r;
    explicit SashPicture(geometry::byte code, int kind = 0) {
        setContour(r.m, 0, {{0, 0}, {100, 0}, {100, 140}, {0, 140}});
        r.cell({{0, 0}, {100, 0}, {100, 140}, {0, 140}}, code);
        d.DrawScale = 3;
        d.DrawOffsetX = 30;
        d.DrawOffsetY = 30;
        d.windowSizes.ConstructionKind = kind;
    }
    void draw() { d.DrawWindow(r.m, canvas); }
    // Keeps the order in which the canvas returns the lines, because the tests pick symbol strokes
    // by index.
    std::vector<std::pair<QPoint, QPoint>> dotted() const {
        std::vector<std::pair<QPoint, QPoint>> out;
        for (const auto& p : canvas.ofKind(DrawPrimitive::Line))
            if (p.pen.Style == Qt::DotLine)
                out.emplace_back(p.from, p.to);
        return out;
    }
    bool rect(QPoint a, QPoint b) const {
        return hasPolygon(canvas.primitives, {a, QPoint(b.x(), a.y()), b, QPoint(a.x(), b.y())});
    }
    // Counts every polygon, so an unexpected hinge or handle fails a test even where no position
    // is checked.
    int rects() const { return static_cast<int>(canvas.ofKind(DrawPrimitive::Polygon).size()); }
};

TEST(WindowSashes, TurnLeftHasItsApexRightHingesLeftAndAHandle) {
    SashPicture p(geometry::OpeningTurnLeft);
    p.draw();
    const auto marks = p.dotted();
    ASSERT_EQ(marks.size(), 2u);
    // The sash band is 26 px here: 30 + 26 = 56 and 450 - 26 = 424. The apex is at half height,
    // (30 + 450) / 2 = 240.
    EXPECT_EQ(marks[0].first, QPoint(56, 424));
    EXPECT_EQ(marks[0].second, QPoint(304, 240));
    EXPECT_EQ(marks[1].second, QPoint(56, 56));
    EXPECT_TRUE(p.rect({29, 33}, {33, 51}));
    EXPECT_TRUE(p.rect({29, 447}, {33, 429}));
    EXPECT_TRUE(p.rect({312, 225}, {318, 255}));
    EXPECT_EQ(p.rects(), 3);
}

TEST(WindowSashes, FurtherHingesFromTheMaterialList) {
    for (int code : {1, 9}) {
        SCOPED_TRACE(code);
        SashPicture p(static_cast<geometry::byte>(code));
        // The amount is negative, yet its size counts: 4 hinges on sash 1 leave 4 - 1 = 3 gaps,
        // hence the division by 3 below. The row for sash 2 must not affect cell 1.
        p.d.MaterialAmounts = {{QStringLiteral("петля на створке №1"), -4},
                               {QStringLiteral("петля на створке №2"), -9}};
        p.draw();
        // Steps of (447 - 33 - 12) / 3 = 134 px below the top.
        EXPECT_EQ(p.rect({29, 167}, {33, 179}), code == 1);
        EXPECT_EQ(p.rect({29, 301}, {33, 313}), code == 1);
        // Two end hinges and the handle make 3; code 1 adds the two between them.
        EXPECT_EQ(p.rects(), code == 1 ? 5 : 3);
        EXPECT_EQ(p.dotted().size(), code == 1 ? 2u : 4u);
    }
}

TEST(WindowSashes, TiltAndTopHung) {
    SashPicture tilt(geometry::OpeningTilt);
    tilt.draw();
    EXPECT_EQ(tilt.dotted()[0].second, QPoint(180, 56));
    EXPECT_TRUE(tilt.rect({33, 447}, {51, 451}));
    EXPECT_TRUE(tilt.rect({165, 41}, {195, 47}));
    SashPicture top(geometry::OpeningBottom);
    top.draw();
    EXPECT_EQ(top.dotted()[0].second, QPoint(180, 424));
    EXPECT_EQ(top.rects(), 0);
}

TEST(WindowSashes, ShtulpLeafHasNoHandleAndAShiftedApex) {
    // Two cells of 100 by 100 units, so the apex height is 30 + 300 / 2 = 180.
    Model r = rectangleWithMullion(geometry::OpeningTurnLeft, geometry::OpeningTurnRight);
    r.m.LineRecords[1].Shtulp = 1;
    r.m.LineRecords[1].Cell1 = 1;
    ConstructionDrawing d;
    d.DrawScale = 3;
    d.DrawOffsetX = d.DrawOffsetY = 30;
    RecordingDrawCanvas canvas;
    d.DrawWindow(r.m, canvas);
    std::vector<QPoint> apexes;
    for (const auto& p : canvas.ofKind(DrawPrimitive::Line))
        if (p.pen.Style == Qt::DotLine && apexes.size() < 4)
            apexes.push_back(p.to);
    // Leaf 1: inner box x 26..274 -> apex at 274 + 10 + 30.
    EXPECT_EQ(apexes[0], QPoint(314, 180));
    // The mullion rectangle, four hinges and the second leaf's handle.
    EXPECT_EQ(canvas.ofKind(DrawPrimitive::Polygon).size(), 6u);
}

TEST(WindowSashes, SlidingSashesShowArrowsAndTheTiltUnlessFlagged) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        SashPicture p(geometry::OpeningTurnLeft, 5);
        p.d.SashRecordFlags[1] = flag;
        p.draw();
        // The flag takes away the two tilt strokes, 7 - 2 = 5.
        EXPECT_EQ(p.dotted().size(), flag ? 5u : 7u);
        EXPECT_EQ(p.dotted()[2].first, QPoint(294, 240)); // shaft from x_max - 10
    }
}

TEST(WindowSashes, DoorSashBandIsWider) {
    for (int kind : {0, 1}) {
        SashPicture p(geometry::OpeningTurnLeft, kind);
        p.draw();
        // At 3 px per unit the door kind widens the band from 26 to 39 px, moving the first
        // stroke's start from (56, 424) to (69, 411).
        const int inset = kind == 0 ? 26 : 39;
        EXPECT_EQ(p.dotted()[0].first, QPoint(30 + inset, 30 + 420 - inset));
    }
}

} // namespace
