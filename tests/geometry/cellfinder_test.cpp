// Without these, cells come out renumbered, doubled or left open, and merged arcs leave the circle.
#include "geometry/cellfinder.h"
#include "geometry/geometrykernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace geometry;

namespace {

struct Drawing {
    ModelGeometry m;
    Drawing() { m.ModelScale = 1; }
    void seg(double x1, double y1, double x2, double y2, double r = 0) { m.AddSegment(x1, y1, x2, y2, r); }
    void node(double x, double y) { m.AddNode(x, y); }
    // Outline of a rectangle walked the way the outline builders add it, with its corner nodes.
    void rectangle(double w, double h) {
        seg(0, 0, w, 0);
        seg(w, 0, w, h);
        seg(w, h, 0, h);
        seg(0, h, 0, 0);
        node(0, 0);
        node(0, h);
        node(w, h);
        node(w, 0);
    }
    // A vertical line at x from the top edge to the bottom edge, splitting both as the editor does.
    void verticalLine(double x, double top, double bottom, double w) {
        SegmentRow* topEdge = m.t1.findById(1);
        topEdge->X2 = x;
        seg(x, top, w, top);
        SegmentRow* bottomEdge = m.t1.findById(3);
        bottomEdge->X2 = x;
        seg(x, bottom, 0, bottom);
        seg(x, top, x, bottom);
        node(x, top);
        node(x, bottom);
    }
};

QStringList texts(std::initializer_list<const char*> values) {
    QStringList out;
    for (const char* v : values) {
        out << v;
    }
    return out;
}

} // namespace

TEST(CellFinder, RectangleWithMullionGivesTwoClockwiseCells) {
    Drawing d;
    d.rectangle(160, 100);
    d.verticalLine(80, 0, 100, 160);
    d.m.ModelCellCount = 0;
    FindUgols(d.m);
    const ModelGeometry& m = d.m;
    ASSERT_EQ(m.ModelCellCount, 2);
    EXPECT_EQ(m.ContourX[1], texts({"0", "80", "80", "0", "0"}));
    EXPECT_EQ(m.ContourY[1], texts({"0", "0", "100", "100", "0"}));
    EXPECT_EQ(m.ContourAux[1], texts({"90", "90", "90"}));
    EXPECT_EQ(m.ContourArcs[1], texts({"0", "0", "0", "0", "0"}));
    EXPECT_EQ(m.ContourX[2], texts({"80", "160", "160", "80", "80"}));
    EXPECT_EQ(m.ContourY[2], texts({"0", "0", "100", "100", "0"}));
    EXPECT_EQ(m.CellIsOrthogonal[1], 1);
    EXPECT_EQ(m.CellIsOrthogonal[2], 1);
    EXPECT_EQ(m.CurrentCell, 1);
}

TEST(CellFinder, BareOutlineIsOneCell) {
    Drawing d;
    d.rectangle(160, 100);
    FindUgols(d.m);
    ASSERT_EQ(d.m.ModelCellCount, 1);
    EXPECT_EQ(d.m.ContourX[1], texts({"0", "160", "160", "0", "0"}));
}

TEST(CellFinder, SnapsLineEndsOnlyWithinTolerance) {
    struct Case {
        double offset;
        int cells;
        double bottomY;
    };
    const Case cases[] = {{0.000005, 2, 100}, {0.0001, 1, 100.0001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Drawing d;
        d.rectangle(160, 100);
        d.verticalLine(80, 0, 100, 160);
        SegmentRow* line = d.m.t1.findById(7);
        line->Y2 = 100 + c.offset;
        d.m.t.rows.back().Y = 100 + c.offset;
        FindUgols(d.m);
        EXPECT_EQ(d.m.ModelCellCount, c.cells);
        EXPECT_DOUBLE_EQ(d.m.t1.findById(7)->Y2, c.bottomY);
    }
}

TEST(CellFinder, DoubledLineAddsNoCell) {
    Drawing d;
    d.rectangle(160, 100);
    d.verticalLine(80, 0, 100, 160);
    d.seg(80, 0, 80, 100); // drawn a second time on top of the first
    FindUgols(d.m);
    EXPECT_EQ(d.m.ModelCellCount, 2);
}

TEST(CellFinder, CollinearPiecesMergeIntoOneEdge) {
    Drawing d;
    d.seg(0, 0, 50, 0);
    d.seg(50, 0, 160, 0);
    d.seg(160, 0, 160, 100);
    d.seg(160, 100, 0, 100);
    d.seg(0, 100, 0, 0);
    d.node(0, 0);
    d.node(50, 0);
    d.node(160, 0);
    d.node(160, 100);
    d.node(0, 100);
    FindUgols(d.m);
    ASSERT_EQ(d.m.ModelCellCount, 1);
    EXPECT_EQ(d.m.ContourX[1], texts({"0", "160", "160", "0", "0"}));
    EXPECT_EQ(d.m.ContourAux[1].size(), 3);
}

TEST(CellFinder, SecondRunAddsNoCells) {
    Drawing d;
    d.rectangle(160, 100);
    d.verticalLine(80, 0, 100, 160);
    FindUgols(d.m);
    const QStringList first = d.m.ContourX[2];
    FindUgols(d.m);
    EXPECT_EQ(d.m.ModelCellCount, 2);
    EXPECT_EQ(d.m.ContourX[2], first);
}

TEST(CellFinder, ExistingCellsKeepTheirTexts) {
    Drawing d;
    d.rectangle(160, 100);
    d.m.ModelCellCount = 1;
    d.m.ContourX[1] = texts({"0", "160", "160", "0", "0"});
    d.m.ContourY[1] = texts({"0", "0", "100,0", "100", "0"}); // written elsewhere with a comma
    d.m.ContourArcs[1] = texts({"0", "0", "0", "0", "0"});
    d.m.ContourAux[1] = texts({"90", "90", "90"});
    FindUgols(d.m);
    EXPECT_EQ(d.m.ModelCellCount, 1); // the found face is a duplicate of cell 1
    EXPECT_EQ(d.m.ContourY[1][2], "100,0");
}

TEST(CellFinder, ArchOfTwoPiecesBecomesOneArc) {
    struct Case {
        const char* name;
        bool quarter; // true: two quarter circles (span pi); false: quarter and half (span 3pi/2)
        int vertices;
    };
    const Case cases[] = {{"half disc", true, 2}, {"three quarters", false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d;
        if (c.quarter) {
            d.seg(0, 50, 100, 50);
            d.seg(100, 50, 50, 0, 50);
            d.seg(50, 0, 0, 50, 50);
            d.node(50, 0);
            d.node(0, 50);
            d.node(100, 50);
        } else {
            d.seg(50, 100, 100, 50);
            d.seg(100, 50, 50, 0, 50);
            d.seg(50, 0, 50, 100, 50);
            d.node(50, 0);
            d.node(100, 50);
            d.node(50, 100);
        }
        FindUgols(d.m);
        ASSERT_EQ(d.m.ModelCellCount, 1);
        EXPECT_EQ(d.m.ContourX[1].size(), c.vertices + 1);
        EXPECT_EQ(d.m.CellIsOrthogonal[1], 0);
        EXPECT_EQ(d.m.ContourArcs[1].size(), d.m.ContourX[1].size());
    }
}

TEST(CellFinder, CircleOfQuartersKeepsItsVerticesOnTheCircle) {
    Drawing d;
    d.seg(100, 50, 50, 0, 50);
    d.seg(50, 0, 0, 50, 50);
    d.seg(0, 50, 50, 100, 50);
    d.seg(50, 100, 100, 50, 50);
    d.node(50, 0);
    d.node(0, 50);
    d.node(100, 50);
    d.node(50, 100);
    FindUgols(d.m);
    ASSERT_EQ(d.m.ModelCellCount, 1);
    const int n = ContourVertexCount(d.m, 1);
    EXPECT_LT(n, 5); // three quarters merged into two arcs
    for (int k = 0; k < n; ++k) {
        const auto v = ContourVertex(d.m, 1, k);
        ASSERT_TRUE(v.has_value());
        SCOPED_TRACE(testing::Message() << v->X << "," << v->Y);
        EXPECT_NEAR(std::hypot(v->X - 50, v->Y - 50), 50, 1e-6);
    }
}

TEST(CellFinder, OpenDrawingHasNoCells) {
    Drawing d;
    d.seg(0, 0, 100, 0);
    d.seg(100, 0, 100, 100);
    d.node(0, 0);
    d.node(100, 0);
    d.node(100, 100);
    FindUgols(d.m);
    EXPECT_EQ(d.m.ModelCellCount, 0);
}

TEST(CellFinder, ZeroLengthSegmentsAreDeleted) {
    Drawing d;
    d.rectangle(160, 100);
    d.seg(40, 40, 40, 40);
    FindUgols(d.m);
    EXPECT_EQ(d.m.t1.count(), 4);
    EXPECT_EQ(d.m.SegmentCount, 4);
    EXPECT_EQ(d.m.ModelCellCount, 1);
}

TEST(CellFinder, SlantedCellIsNotOrthogonal) {
    Drawing d;
    d.seg(0, 0, 100, 0);
    d.seg(100, 0, 0, 100);
    d.seg(0, 100, 0, 0);
    d.node(0, 0);
    d.node(100, 0);
    d.node(0, 100);
    FindUgols(d.m);
    ASSERT_EQ(d.m.ModelCellCount, 1);
    EXPECT_EQ(d.m.ContourAux[1], texts({"45", "45"}));
    EXPECT_EQ(d.m.CellIsOrthogonal[1], 0);
}

TEST(CellFinder, GridCellsAreNumberedRowByRow) {
    Drawing d;
    const int k = 3;
    for (int row = 0; row <= k; ++row) {
        for (int col = 0; col <= k; ++col) {
            const double x = col * 10.0, y = row * 10.0;
            d.node(x, y);
            if (col < k) {
                d.seg(x, y, x + 10, y);
            }
            if (row < k) {
                d.seg(x, y, x, y + 10);
            }
        }
    }
    FindUgols(d.m);
    ASSERT_EQ(d.m.ModelCellCount, k * k);
    for (int c = 1; c <= k * k; ++c) {
        SCOPED_TRACE(c);
        const auto first = ContourVertex(d.m, c, 0);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->X, ((c - 1) % k) * 10.0);
        EXPECT_EQ(first->Y, ((c - 1) / k) * 10.0);
        EXPECT_EQ(ContourVertexCount(d.m, c), 5);
    }
}

TEST(CellFinder, OutlineCellsBecomeFrameContours) {
    Drawing d;
    d.rectangle(160, 100);
    FindUgols(d.m);
    MoveCellsToFrame(d.m);
    EXPECT_EQ(d.m.CurveLow, 0);
    EXPECT_EQ(d.m.ModelCellCount, 0);
    EXPECT_EQ(d.m.ContourX[0], texts({"0", "160", "160", "0", "0"}));
    EXPECT_EQ(d.m.CellIsOrthogonal[0], 1);

    // Two separate parts, as a balcony block's window and door.
    Drawing two;
    two.rectangle(50, 100);
    two.seg(60, 0, 100, 0);
    two.seg(100, 0, 100, 100);
    two.seg(100, 100, 60, 100);
    two.seg(60, 100, 60, 0);
    two.node(60, 0);
    two.node(100, 0);
    two.node(100, 100);
    two.node(60, 100);
    FindUgols(two.m);
    ASSERT_EQ(two.m.ModelCellCount, 2);
    MoveCellsToFrame(two.m);
    EXPECT_EQ(two.m.CurveLow, -1);
    EXPECT_EQ(two.m.ContourX[0][1], "50");
    EXPECT_EQ(two.m.ContourX[-1][1], "100");
    // The editor's next search finds the glazing cells inside the frame.
    FindUgols(two.m);
    EXPECT_EQ(two.m.ModelCellCount, 2);
}

// The walk stores the inner angle of every vertex it turns at, the last one on the closing step
// included, but not of the first vertex, where it starts. That angle cannot change the
// orthogonality flag: the first vertex is the cell's top-left-most node, so it is convex, and the
// angles of a polygon add up to (n - 2) · 180, so when all the others are right or straight it is
// 90 as well. Without this, a cell whose only odd corner is its first would pass for a rectangle.
TEST(CellFinder, FirstVertexAngleFollowsFromTheOthers) {
    struct Case {
        const char* name;
        std::vector<Point> outline; // clockwise on the screen from the top-left node
        int orthogonal;
    } cases[] = {
        {"rectangle", {{0, 0}, {100, 0}, {100, 60}, {0, 60}}, 1},
        // An L lying on its side: the reflex corner (270) is not the first.
        {"L", {{0, 0}, {40, 0}, {40, 30}, {100, 30}, {100, 60}, {0, 60}}, 0},
        // The first corner is the only one off 90: the others (90, 90 and 180 - 45 = 135) show it.
        {"slanted left side", {{0, 0}, {100, 0}, {100, 60}, {60, 60}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d;
        const std::size_t n = c.outline.size();
        for (std::size_t k = 0; k < n; ++k) {
            const Point a = c.outline[k], b = c.outline[(k + 1) % n];
            d.seg(a.X, a.Y, b.X, b.Y);
            d.node(a.X, a.Y);
        }
        FindUgols(d.m);
        ASSERT_EQ(d.m.ModelCellCount, 1);
        const QStringList& aux = d.m.ContourAux[1];
        ASSERT_EQ(aux.size(), qsizetype(n - 1)); // every vertex but the first
        double sum = 0;
        for (const QString& a : aux)
            sum += a.toDouble();
        const double first = (double(n) - 2) * 180 - sum;
        EXPECT_GT(first, 0);
        EXPECT_LT(first, 180);
        const bool allRight = first == 90 && std::all_of(aux.begin(), aux.end(), [](const QString& a) {
                                  return a == u"90" || a == u"180" || a == u"0";
                              });
        EXPECT_EQ(d.m.CellIsOrthogonal[1], allRight ? 1 : 0);
        EXPECT_EQ(d.m.CellIsOrthogonal[1], c.orthogonal);
    }
}
