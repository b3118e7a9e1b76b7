// Without these, the selected rows could be lost or shown on the wrong rows after the grid is re-sorted.
#include "components/bookmarklist.h"
#include "testdata.h"

#include <gtest/gtest.h>

using namespace components;

TEST(BookmarkList, KeepsSelectionOrderAndRowsAcrossResorting) {
    Table t = clientsTable();
    TBookmarkList sel;
    sel.setDataSet(t.ds.get());
    // Id 3 is selected before id 1, against the table's order, so that a list sorted by row would
    // fail the checks on GetItem.
    t->locate(QStringLiteral("id"), 3);
    sel.SetCurrentRowSelected(true);
    t->locate(QStringLiteral("id"), 1);
    sel.SetCurrentRowSelected(true);
    sel.SetCurrentRowSelected(true); // twice: still one entry
    ASSERT_EQ(sel.GetCount(), 2);

    t->setIndexFieldNames(QStringLiteral("NAME")); // Алексеев, Борисов, Петров, Сидоров
    // Rows count from 0: the selected Петров and Сидоров now stand on rows 2 and 3. Row 4 is past
    // the last of the four records and must simply read as not selected.
    EXPECT_FALSE(sel.rowSelected(0));
    EXPECT_TRUE(sel.rowSelected(2));
    EXPECT_TRUE(sel.rowSelected(3));
    EXPECT_FALSE(sel.rowSelected(4));

    ASSERT_TRUE(t->gotoBookmark(sel.GetItem(0)));
    EXPECT_EQ(currentName(*t), QStringLiteral("Сидоров"));
    ASSERT_TRUE(t->gotoBookmark(sel.GetItem(1)));
    EXPECT_EQ(currentName(*t), QStringLiteral("Петров"));

    t->locate(QStringLiteral("id"), 3);
    sel.SetCurrentRowSelected(false);
    EXPECT_EQ(sel.GetCount(), 1);
    EXPECT_FALSE(sel.CurrentRowSelected());
    sel.Clear();
    EXPECT_EQ(sel.GetCount(), 0);
}

TEST(BookmarkList, SelectAllReturnsToTheCurrentRecord) {
    Table t = clientsTable();
    TBookmarkList sel;
    sel.setDataSet(t.ds.get());
    // The cursor starts away from both ends of the table, so a walk that leaves it on the first or
    // last record is noticed.
    t->locate(QStringLiteral("id"), 2);
    sel.selectAll();
    EXPECT_EQ(sel.GetCount(), 4);
    EXPECT_EQ(currentName(*t), QStringLiteral("Алексеев"));
}
