// Without these, the glass workshop's picture misplaces bar ends, writes zero pieces, draws units
// it was not asked for, or swallows the calculation's error for mixed bars.
#include "drawingmodels.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace drawing;
using namespace drawtest;

namespace {

struct Panes {
    Model r;
    ConstructionDrawing d;
    RecordingDrawCanvas canvas;
    Panes() {
        setContour(r.m, 0, {{0, 0}, {200, 0}, {200, 80}, {0, 80}});
        r.cell({{0, 0}, {100, 0}, {100, 80}, {0, 80}});
        r.cell({{100, 0}, {200, 0}, {200, 80}, {100, 80}});
        d.DrawScale = 3;
        d.DrawOffsetX = d.DrawOffsetY = 30;
        d.panes.rectangles[1] = {0, 0, 100, 80};
        d.panes.rectangles[2] = {100, 0, 200, 80};
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& p : canvas.ofKind(DrawPrimitive::Text))
            out << p.text;
        return out;
    }
};

TEST(PaneDrawing, UnitsWithoutBarsLeaveAWhitePicture) {
    Panes p;
    p.d.DrawPanes(p.r.m, p.canvas, 0);
    ASSERT_EQ(p.canvas.primitives.size(), 1u);
    EXPECT_EQ(p.canvas.primitives[0].kind, DrawPrimitive::Fill);
}

TEST(PaneDrawing, BarEndsCutTheSidesIntoWrittenPieces) {
    Panes p;
    p.d.PaneFillMat = {QString(), QStringLiteral("4M16")};
    p.d.panes.barsOf = [](int cell) {
        PaneBars b;
        if (cell == 1) {
            b.bars = {{50, 0, 50, 80, 20}};
            b.totalLength = 800;
        }
        return b;
    };
    p.d.DrawPanes(p.r.m, p.canvas, 0);
    // Top, bottom and left; the right side is the edge shared with cell 2 and gets no number.
    EXPECT_EQ(p.texts(), QStringList({"500", "500", "500", "500", "800", "14M16"}));
    // The bar from its second end to its first, 2 px wide (20 mm at 10 mm per unit).
    bool bar = false;
    for (const auto& l : p.canvas.ofKind(DrawPrimitive::Line))
        bar = bar || (l.from == QPoint(180, 270) && l.to == QPoint(180, 30) && l.pen.Width == 2);
    EXPECT_TRUE(bar);
}

TEST(PaneDrawing, CoincidingBarEndsWriteNoZeroPiece) {
    Panes p;
    p.d.panes.barsOf = [](int) { return PaneBars{{{50, 0, 50, 80, 20}, {50, 0, 100, 40, 20}}, 900}; };
    p.d.DrawPanes(p.r.m, p.canvas, 1);
    EXPECT_EQ(p.texts().mid(0, 2), QStringList({"500", "500"}));
    EXPECT_FALSE(p.texts().contains("0"));
}

TEST(PaneDrawing, OneUnitOnly) {
    Panes p;
    p.d.panes.barsOf = [](int) { return PaneBars{{{0, 40, 100, 40, 20}}, 1000}; };
    p.d.DrawPanes(p.r.m, p.canvas, 2);
    EXPECT_TRUE(p.texts().contains("2"));
    EXPECT_FALSE(p.texts().contains("1"));
}

TEST(PaneDrawing, ArchedOutlineGetsItsRadiusWithTheSignTurned) {
    for (double radius : {-500.0, 500.0}) {
        SCOPED_TRACE(radius);
        Panes p;
        p.r.m.CellIsOrthogonal[1] = 0;
        p.d.panes.outlines[1] = {{0, 50, radius}, {100, 50, 0}, {100, 100, 0}, {0, 100, 0}, {0, 50, 0}};
        p.d.DrawPanes(p.r.m, p.canvas, 1);
        EXPECT_TRUE(p.texts().contains(radius < 0 ? "R 500" : "R -500"));
        EXPECT_EQ(p.canvas.ofKind(DrawPrimitive::Arc).size() > 0, true);
    }
}

TEST(PaneDrawing, MixedBarsErrorReachesTheCaller) {
    Panes p;
    p.d.panes.barsOf = [](int) -> PaneBars { throw std::runtime_error("mixed"); };
    EXPECT_THROW(p.d.DrawPanes(p.r.m, p.canvas, 0), std::runtime_error);
}

} // namespace
