// Without these, segment IDs drift between replays and stray indices overwrite other tables.
#include "geometry/modelgeometry.h"

#include <QLocale>
#include <QStringList>
#include <gtest/gtest.h>
#include <utility>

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

// The model's tables make only the entries from the lowest to the highest one written; the others
// read as the table's own value. What the tables did when every entry was made must still hold.
TEST(ModelTables, EntriesNotWrittenReadAsTheTablesValueAndReferencesStayGood) {
    RangeArray<QStringList, -10, 10> contours;
    RangeArray<int, 1, 8> marks{-1};
    const auto& readOnly = contours;
    EXPECT_TRUE(readOnly[-10].isEmpty());
    EXPECT_EQ(std::as_const(marks)[8], -1);

    // A reference taken before the table grows both ways still names its entry.
    QStringList& zero = contours[0];
    zero << QStringLiteral("0.5");
    contours[7] << QStringLiteral("7");
    contours[-3] << QStringLiteral("-3");
    zero << QStringLiteral("1.5");
    EXPECT_EQ(readOnly[0], (QStringList{QStringLiteral("0.5"), QStringLiteral("1.5")}));
    // Entries between the written ones read as new ones; those outside as well.
    EXPECT_TRUE(readOnly[3].isEmpty());
    EXPECT_TRUE(readOnly[-4].isEmpty());
    EXPECT_TRUE(readOnly[10].isEmpty());
    marks[4] = 9;
    EXPECT_EQ(std::as_const(marks)[3], -1); // made with the table's value, not 0
    EXPECT_EQ(std::as_const(marks)[4], 9);

    // A copy is a table of its own.
    RangeArray<QStringList, -10, 10> copy = contours;
    copy[7] = QStringList{QStringLiteral("changed")};
    copy[10] << QStringLiteral("10");
    EXPECT_EQ(readOnly[7], QStringList{QStringLiteral("7")});
    EXPECT_TRUE(readOnly[10].isEmpty());
    EXPECT_EQ(std::as_const(copy)[-3], QStringList{QStringLiteral("-3")});

    // Assigned a table that holds other entries: every entry reads as the other's, and a reference
    // into the target still names its entry.
    RangeArray<QStringList, -10, 10> other;
    other[-9] << QStringLiteral("-9");
    QStringList& seven = contours[7];
    contours = other;
    EXPECT_TRUE(seven.isEmpty());
    EXPECT_EQ(readOnly[-9], QStringList{QStringLiteral("-9")});
    EXPECT_TRUE(readOnly[0].isEmpty());
    seven << QStringLiteral("again");
    EXPECT_EQ(readOnly[7], QStringList{QStringLiteral("again")});

    // fill sets every entry, made or not.
    marks.fill(0);
    EXPECT_EQ(std::as_const(marks)[1], 0);
    EXPECT_EQ(std::as_const(marks)[4], 0);

    // Moved, the table keeps its entries; the one moved from reads as empty.
    RangeArray<QStringList, -10, 10> moved = std::move(contours);
    EXPECT_EQ(std::as_const(moved)[-9], QStringList{QStringLiteral("-9")});

    EXPECT_THROW(contours[11], EGeometryRange);
    EXPECT_THROW((void)readOnly[-11], EGeometryRange);
}

TEST(ModelTables, ACopiedModelReadsAsTheOriginal) {
    // A model copied after drawing reads the same in every table, and the copy changes alone.
    ModelGeometry m;
    m.CurveLow = -2;
    m.ContourX[-2] = QStringList{QStringLiteral("0"), QStringLiteral("160")};
    m.ContourX[3] = QStringList{QStringLiteral("80")};
    m.OpeningCode[3] = 5;
    LineRecord line;
    line.X1 = 80;
    line.X2 = 80;
    line.Y2 = 120;
    m.AppendLine(line);
    ModelGeometry copy = m;
    const ModelGeometry& c = copy;
    EXPECT_EQ(c.ContourX[-2], m.ContourX[-2]);
    EXPECT_EQ(c.ContourX[3], QStringList{QStringLiteral("80")});
    EXPECT_EQ(c.OpeningCode[3], 5);
    EXPECT_EQ(c.OpeningCode[2], std::as_const(m).OpeningCode[2]); // the fixed-glazing default
    EXPECT_EQ(c.OpeningCode[-1000], std::as_const(m).OpeningCode[-1000]);
    EXPECT_EQ(c.LineRecords[1].Y2, 120);
    EXPECT_EQ(c.CellNumberMap[1000], 1000);
    copy.OpeningCode[3] = 1;
    EXPECT_EQ(std::as_const(m).OpeningCode[3], 5);
}
