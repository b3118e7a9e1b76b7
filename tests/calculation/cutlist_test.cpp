// Without these, equal pieces stay on separate rows (or unequal ones merge), labels come out in
// text order (R 10 before R 2) and ids drift away from their labels.
#include "calculation/cutlist.h"
#include "base/errors.h"

#include <gtest/gtest.h>

using calc::CutList;

namespace {

// The index in the result equals the column number, so the tests take mid(0, 8) to compare the
// number through the quantity and leave out the flag, ids and labels. Row 0 is the header; pieces
// start at row 1.
QStringList row(const CutList& c, int r) {
    QStringList out;
    for (int col = 0; col < CutList::ColumnCount; ++col)
        out << c.cell(col, r);
    return out;
}

} // namespace

TEST(CutListFormat, RoundsHalfAwayFromZeroOnTheDecimalValue) {
    // A double holds 1234.45 or 2.0005 only approximately, so these ties must be decided on the
    // decimal value. Trailing zeros go (99.96 carries to 100.0 and is written "100"), and -0.04
    // becomes "0" without a minus sign.
    struct Case {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {1234.46, 1, "1234.5"}, {1234.54, 1, "1234.5"}, {1234.44, 1, "1234.4"}, {1234.45, 1, "1234.5"},
        {1120, 1, "1120"},      {0.04, 1, "0"},         {-2.25, 1, "-2.3"},     {99.96, 1, "100"},
        {1.5, 3, "1.5"},        {2.0005, 3, "2.001"},   {-0.04, 1, "0"},        {0.0001, 3, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(calc::FormatTrimmed(c.value, c.decimals), QString::fromLatin1(c.expected));
    }
    EXPECT_EQ(calc::FormatTrimmed(1234.46, 1, u','), QStringLiteral("1234,5"));
}

TEST(CutList, HeaderTextsAndCutToHeader) {
    CutList c;
    // A new list already counts its header row, so this fills in texts and adds no row: one piece
    // later the count is 2.
    c.writeHeader();
    EXPECT_EQ(row(c, 0).mid(0, 8), (QStringList{"№", "Артикул", "Тип", " ", "Длина", "Уг1", "Уг2", "К-во"}));
    c.AddToSg1("A", "|", 10, 45, 45, 1, {}, {}, {});
    ASSERT_EQ(c.rowCount(), 2);
    c.cutToHeader();
    EXPECT_EQ(c.rowCount(), 1);
    EXPECT_EQ(c.cell(1, 0), QStringLiteral("Артикул"));
}

TEST(CutList, EqualPiecesMergeByTheirWrittenLength) {
    struct Case {
        double first, second;
        // Rows are matched on the length rounded to one decimal. 1234.46 and 1234.54 are both
        // written 1234.5 and share a row with quantity 2, while 1234.44 is written 1234.4 and
        // stays apart although it is nearer to 1234.46.
        int rows;
    } cases[] = {{1234.46, 1234.46, 1}, {1234.46, 1234.54, 1}, {1234.44, 1234.46, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.second);
        CutList c;
        c.AddToSg1("R60", "-", k.first, 45, 45, 1, {}, {}, "1");
        c.AddToSg1("R60", "-", k.second, 45, 45, 1, {}, {}, "1");
        EXPECT_EQ(c.rowCount() - 1, k.rows);
        if (k.rows == 1) {
            EXPECT_EQ(row(c, 1).mid(0, 8), (QStringList{"1", "R60", "", "-", "1234.5", "45", "45", "2"}));
            // Merging adds up the quantities but keeps an equal flag as it was.
            EXPECT_EQ(c.cell(CutList::ColFlag, 1), "1");
        }
    }
}

TEST(CutList, DifferentAnglesOrMarksOrArticlesGiveNewRows) {
    CutList c;
    c.AddToSg1("R60", "|", 1000, 45, 90, 1, {}, {}, {});
    // The same two angles in swapped order make another piece, so the match must not treat the
    // ends as interchangeable.
    c.AddToSg1("R60", "|", 1000, 90, 45, 1, {}, {}, {});
    c.AddToSg1("R60", "-", 1000, 45, 90, 1, {}, {}, {});
    c.AddToSg1("R61", "|", 1000, 45, 90, 1, {}, {}, {});
    EXPECT_EQ(c.rowCount(), 5);
    EXPECT_EQ(c.cell(0, 4), "4");
}

TEST(CutList, NegativeQuantityNegatesTheLength) {
    CutList c;
    // The sign moves from the quantity to the length: -2 pieces of 100 become 2 pieces of -100.
    c.AddToSg1("A", "|", 100, 90, 90, -2, {}, {}, {});
    EXPECT_EQ(c.cell(CutList::ColLength, 1), "-100");
    EXPECT_EQ(c.cell(CutList::ColQuantity, 1), "2");
}

TEST(CutList, IdsAndLabelsOnlyWithTheProductionFlag) {
    CutList off;
    off.AddToSg1("A", "|", 100, 90, 90, 1, "001", "R 1", "1");
    EXPECT_TRUE(off.cell(CutList::ColIds, 1).isEmpty());
    EXPECT_TRUE(off.cell(CutList::ColLabels, 1).isEmpty());

    CutList on;
    on.productionFlag = true;
    on.AddToSg1("A", "|", 100, 90, 90, 1, "001, 002, 003", "R 1, R 2, R 3", "1");
    EXPECT_EQ(on.cell(CutList::ColIds, 1), "001, 002, 003");
    EXPECT_EQ(on.cell(CutList::ColLabels, 1), "R 1, R 2, R 3");
}

TEST(CutList, MergedLabelsSortShorterFirstWithTheirIds) {
    CutList c;
    c.productionFlag = true;
    // "R 10" goes in first, yet "R 2" must lead because it is shorter; plain text order would put
    // "R 10" first. Each id moves with its label, or the row would name the wrong piece.
    c.AddToSg1("A", "|", 100, 90, 90, 1, "00A", "R 10", "1");
    c.AddToSg1("A", "|", 100, 90, 90, 1, "002", "R 2", "1");
    EXPECT_EQ(c.cell(CutList::ColLabels, 1), "R 2, R 10");
    EXPECT_EQ(c.cell(CutList::ColIds, 1), "002, 00A");
    EXPECT_EQ(c.cell(CutList::ColQuantity, 1), "2");
}

TEST(CutList, MergeIntoEmptyCellsLeavesTheLeadingSeparator) {
    CutList c;
    c.productionFlag = true;
    // The empty label and id still count as entries, so the merge appends ", Z 1" and ", 003" to
    // them. Both lists then keep two entries and stay paired.
    c.AddToSg1("A", "|", 100, 90, 90, 1, {}, {}, {});
    c.AddToSg1("A", "|", 100, 90, 90, 1, "003", "Z 1", {});
    EXPECT_EQ(c.cell(CutList::ColLabels, 1), ", Z 1");
    EXPECT_EQ(c.cell(CutList::ColIds, 1), ", 003");
}

TEST(SortCommaLists, CountsThatDifferSortLabelsOnlyForASingleId) {
    // With one id for the whole row there is no pairing to lose, so the labels are sorted alone.
    QString labels = "R 10, R 2", ids = "x";
    calc::SortCommaLists(labels, ids);
    EXPECT_EQ(labels, "R 2, R 10");
    EXPECT_EQ(ids, "x");

    // Three labels against two ids cannot be paired, so both lists stay as they are.
    labels = "R 10, R 2, R 1";
    ids = "a, b";
    calc::SortCommaLists(labels, ids);
    EXPECT_EQ(labels, "R 10, R 2, R 1");
    EXPECT_EQ(ids, "a, b");

    // Equal counts are sorted as pairs; labels of equal length fall back to text order.
    labels = "S 2, S 1";
    ids = "b, a";
    calc::SortCommaLists(labels, ids);
    EXPECT_EQ(labels, "S 1, S 2");
    EXPECT_EQ(ids, "a, b");
}

TEST(CutList, EmptyArticleEndsTheRunOrIsAddedAfterTheWarning) {
    CutList c;
    // The handler runs before the row is written, so throwing from it leaves only the header.
    c.onEmptyArticle = [](const QString& m) { throw EMathError(m); };
    try {
        c.AddToSg1("", "|", 100, 90, 90, 1, {}, {}, {});
        FAIL() << "no error";
    } catch (const EMathError& e) {
        EXPECT_EQ(e.message(), QString::fromUtf16(calc::kEmptyArticleMessage));
    }
    EXPECT_EQ(c.rowCount(), 1);

    QString warned;
    // A handler that returns lets the piece through, and its row is added with an empty article.
    c.onEmptyArticle = [&warned](const QString& m) { warned = m; };
    c.AddToSg1("", "|", 100, 90, 90, 1, {}, {}, {});
    EXPECT_EQ(warned, QString::fromUtf16(calc::kEmptyArticleMessage));
    EXPECT_EQ(c.rowCount(), 2);
}

// Rows by name keep their pieces apart by length: before, a second length turned the row into
// length "1" and the total millimetres as its count ("Армирование рамы 1 20896").
TEST(CutList, RowsByNameAddUpPiecesOfEachLength) {
    CutList same;
    same.AddtoSg1N("Уплотнитель", "", 1.5, 0, 0, 3);
    same.AddtoSg1N("Уплотнитель", "", 1.5, 0, 0, 2);
    EXPECT_EQ(same.cell(CutList::ColLength, 1), "1.5");
    EXPECT_EQ(same.cell(CutList::ColQuantity, 1), "5");

    CutList other;
    other.AddtoSg1N("Уплотнитель", "", 1.5, 0, 0, 3);
    other.AddtoSg1N("Уплотнитель", "", 2, 0, 0, 2);
    // This piece must find row 1 again although row 2 was added in between, so the search cannot
    // stop at the latest row.
    other.AddtoSg1N("Уплотнитель", "", 1.5, 0, 0, 1);
    ASSERT_EQ(other.rowCount(), 3);
    EXPECT_EQ(other.cell(CutList::ColLength, 1), "1.5");
    EXPECT_EQ(other.cell(CutList::ColQuantity, 1), "4"); // 3 + 1
    EXPECT_EQ(other.cell(CutList::ColLength, 2), "2");
    EXPECT_EQ(other.cell(CutList::ColQuantity, 2), "2");

    CutList fine;
    // Rows by name keep three decimals of the length, where AddToSg1 keeps one.
    fine.AddtoSg1N("Лента", "", 0.1234, 0, 0, 1);
    EXPECT_EQ(fine.cell(CutList::ColLength, 1), "0.123");
}

TEST(CutList, CommaSeparatorIsWrittenAndReadBack) {
    CutList c;
    c.separator = u',';
    c.AddToSg1("A", "|", 1234.46, 22.5, 45, 0.5, {}, {}, {});
    // Merging reads the quantity back from the cell's text, so "0,5" must be parsed with the same
    // separator before 0.7 is added to give "1,2".
    c.AddToSg1("A", "|", 1234.54, 22.5, 45, 0.7, {}, {}, {});
    ASSERT_EQ(c.rowCount(), 2);
    EXPECT_EQ(c.cell(CutList::ColLength, 1), "1234,5");
    EXPECT_EQ(c.cell(CutList::ColAngle1, 1), "22,5");
    EXPECT_EQ(c.cell(CutList::ColQuantity, 1), "1,2");
    c.AddtoSg1N("B", "", 1.25, 0, 0, 2);
    c.AddtoSg1N("B", "", 1.25, 0, 0, 0.5);
    EXPECT_EQ(c.cell(CutList::ColLength, 2), "1,25");
    EXPECT_EQ(c.cell(CutList::ColQuantity, 2), "2,5");
}
