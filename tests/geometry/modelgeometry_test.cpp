// Without these, segment IDs drift between replays and stray indices overwrite other tables.
#include "geometry/modelgeometry.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace geometry;

TEST(ModelGeometry, LocalIdCountersIgnoreCaseAndAreSeparate) {
    ModelGeometry m;
    EXPECT_EQ(m.NewLocalId("points"), 1);
    EXPECT_EQ(m.NewLocalId("POINTS"), 2);
    EXPECT_EQ(m.NewLocalId("Usels"), 1);
    EXPECT_EQ(m.NewLocalId("LINII"), 0);
    EXPECT_EQ(m.SegmentIdCounter, 2);
    EXPECT_EQ(m.NodeIdCounter, 1);
}

TEST(ModelGeometry, AddSegmentAndNodeStoreModelUnits) {
    ModelGeometry m;
    m.ModelScale = 1600.0 / 160;
    const SegmentRow& s = m.AddSegment(0, 100, 1600, 100, -50);
    EXPECT_EQ(s.ID, 1);
    EXPECT_DOUBLE_EQ(s.Y1, 10);
    EXPECT_DOUBLE_EQ(s.X2, 160);
    EXPECT_DOUBLE_EQ(s.R, -5);
    EXPECT_DOUBLE_EQ(m.LL(m.t1.rows.front()), 1600);
    const NodeRow& n = m.AddNode(1600, 0);
    EXPECT_EQ(n.ID, 1);
    EXPECT_DOUBLE_EQ(n.X, 160);
}

TEST(ModelGeometry, AddSegmentWithoutScaleIsRefused) {
    ModelGeometry m;
    EXPECT_THROW(m.AddSegment(0, 0, 10, 0, 0), EGeometryRange);
    EXPECT_TRUE(m.t1.empty());
}

TEST(ModelGeometry, ResetForEditorKeepsIdsDeterministic) {
    ModelGeometry m;
    m.ModelScale = 1;
    m.AddSegment(0, 0, 1, 0, 0);
    m.AddNode(0, 0);
    m.LineCount = 3;
    m.CellNumberMap[2] = 3;
    m.CapturePoints[4] = 7;
    m.ResetForEditor();
    EXPECT_TRUE(m.t.empty());
    EXPECT_TRUE(m.t1.empty());
    EXPECT_EQ(m.LineCount, 0);
    EXPECT_EQ(m.CurveLow, 1);
    EXPECT_EQ(m.CellNumberMap[2], 2);
    EXPECT_EQ(m.CapturePoints[4], -1.0);
    EXPECT_EQ(m.LineAngle, 45);
    EXPECT_EQ(m.AddSegment(0, 0, 1, 0, 0).ID, 1);
}

TEST(ModelGeometry, NodesVisitedByYThenX) {
    NodeTable t;
    t.append({1, 5, 2});
    t.append({2, 1, 2});
    t.append({3, 9, 0});
    const auto ordered = t.inIndexOrder();
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].ID, 3);
    EXPECT_EQ(ordered[1].ID, 2);
    EXPECT_EQ(ordered[2].ID, 1);
}

TEST(ModelGeometry, SegmentsStayInIdOrder) {
    SegmentTable t1;
    t1.append({.ID = 4});
    t1.append({.ID = 2});
    t1.append({.ID = 9});
    EXPECT_EQ(t1.rows[0].ID, 2);
    EXPECT_EQ(t1.rows[2].ID, 9);
    ASSERT_NE(t1.findById(4), nullptr);
    EXPECT_EQ(t1.findById(5), nullptr);
    EXPECT_TRUE(t1.removeLast());
    EXPECT_EQ(t1.rows.back().ID, 4);
}

TEST(ModelGeometry, ShtulpTypeSecondCellWins) {
    ModelGeometry m;
    LineRecord a;
    a.Shtulp = 1;
    a.Cell1 = 3;
    a.Cell2 = 4;
    LineRecord b;
    b.Shtulp = 1;
    b.Cell1 = 4;
    b.Cell2 = 5;
    LineRecord plain; // not a shtulp: its cells do not count
    plain.Cell1 = 6;
    m.AppendLine(a);
    m.AppendLine(b);
    m.AppendLine(plain);
    EXPECT_EQ(m.ShtulpType(4), 2);
    EXPECT_EQ(m.ShtulpType(3), 1);
    EXPECT_EQ(m.ShtulpType(5), 2);
    EXPECT_EQ(m.ShtulpType(6), 0);
}

TEST(ModelGeometry, RestoreCellContoursCopiesNonEmptySnapshot) {
    ModelGeometry m;
    m.ContourX[1] = QStringList{"9"};
    ContourSnapshot empty;
    m.RestoreCellContours(empty);
    EXPECT_EQ(m.ContourX[1], QStringList{"9"});

    ContourSnapshot s;
    s.Count = 2;
    s.Flag1 = 1;
    s.Flag2 = 0;
    s.X = {QStringList{"0"}, QStringList{"1"}, QStringList{"2"}};
    s.Aux[2] = QStringList{"90"};
    m.CellIsOrthogonal[2] = 1;
    m.RestoreCellContours(s);
    EXPECT_EQ(m.ContourX[0], QStringList{"0"});
    EXPECT_EQ(m.ContourX[2], QStringList{"2"});
    EXPECT_EQ(m.ContourAux[2], QStringList{"90"});
    EXPECT_EQ(m.CellIsOrthogonal[1], 1);
    EXPECT_EQ(m.CellIsOrthogonal[2], 0);
}

TEST(ModelGeometry, IndexOutsideTableRangeThrows) {
    ModelGeometry m;
    EXPECT_NO_THROW(m.ContourX[-1000]);
    EXPECT_THROW(m.ContourX[1001], EGeometryRange);
    EXPECT_THROW(m.LineRecords[0], EGeometryRange);
    EXPECT_THROW(m.CaptureIds[13], EGeometryRange);
}

TEST(ModelGeometry, FullLineTableRefusesMore) {
    ModelGeometry m;
    for (int i = 0; i < MaxRecords; ++i) {
        m.AppendLine({});
    }
    EXPECT_THROW(m.AppendLine({}), EGeometryRange);
    EXPECT_EQ(m.LineCount, MaxRecords);
}

TEST(ModelGeometry, ContourTextsIgnoreTheLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian));
    EXPECT_EQ(ContourText(0.5), "0.5");
    EXPECT_EQ(ContourText(-0.0), "0");
    EXPECT_EQ(ContourValue("0,5"), 0.5);
    EXPECT_EQ(ContourValue("80.25"), 80.25);
    EXPECT_FALSE(ContourValue("x").has_value());
    QLocale::setDefault(saved);
}
