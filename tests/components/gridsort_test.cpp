// Without these, a title click could sort by the wrong key, lose the current record or leave a broken index.
#include "components/gridsort.h"
#include "testdata.h"

#include <gtest/gtest.h>

using namespace components;
using dataset::FieldType;

TEST(GridSort, PlainAndCtrlClicksFollowTheIndexRules) {
    struct Case {
        const char* name;
        QString before;
        QString column;
        bool ctrl;
        QString after;
    };
    // Index texts are field names joined by semicolons. The second and third cases differ only in
    // what was there before: CITY;NAME gives NAME, but NAME alone gives id, so a plain click
    // returns to id only when the column is the whole index.
    const Case cases[] = {
        {"plain click orders by the column", "", "NAME", false, "NAME"},
        {"plain click replaces another index", "CITY;NAME", "NAME", false, "NAME"},
        {"second click returns to id", "NAME", "NAME", false, "id"},
        {"ctrl adds a secondary key", "CITY", "NAME", true, "CITY;NAME"},
        {"ctrl on a key already in the index changes nothing", "CITY;NAME", "NAME", true, "CITY;NAME"},
        {"ctrl with an empty index is a plain click", "", "CITY", true, "CITY"},
        {"ctrl does not match a key by a part of its name", "CITY", "CIT", true, "CITY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh table for each case, so the index one click leaves cannot become the start of
        // the next case.
        Table t = clientsTable();
        t->setIndexFieldNames(c.before);
        sortByColumn(*t, c.column, c.ctrl);
        EXPECT_EQ(t->indexFieldNames(), c.after);
    }
}

TEST(GridSort, KeepsTheCurrentRecordByItsId) {
    Table t = clientsTable();
    // Id 3 is the third row as stored but the fourth by name, so keeping the position instead of
    // the id would land on Петров. The 4 expected below also shows that recNo counts from 1.
    t->locate(QStringLiteral("id"), 3);
    sortByColumn(*t, QStringLiteral("NAME"), false);
    EXPECT_EQ(currentName(*t), QStringLiteral("Сидоров"));
    EXPECT_EQ(t->recNo(), 4); // Алексеев, Борисов, Петров, Сидоров
    // Алексеев is stored second, so finding it first proves that the rows were reordered and not
    // only the index text changed.
    t->first();
    EXPECT_EQ(currentName(*t), QStringLiteral("Алексеев"));
}

TEST(GridSort, FailedIndexChangeRestoresTheOldIndex) {
    // No "id" field: the second click cannot return to "id" and keeps the order it had.
    Table t = makeTable(QStringLiteral("t"), {{QStringLiteral("NAME"), FieldType::String, 20}},
                        {{QStringLiteral("b")}, {QStringLiteral("a")}});
    sortByColumn(*t, QStringLiteral("NAME"), false);
    ASSERT_EQ(t->indexFieldNames(), QStringLiteral("NAME"));
    // NAME is the whole index now, so this click asks for id. No exception may leave sortByColumn
    // here: the failure has to end in the old index.
    sortByColumn(*t, QStringLiteral("NAME"), false);
    EXPECT_EQ(t->indexFieldNames(), QStringLiteral("NAME"));
    // The rows were stored as b, a. Reading a first shows that the order itself was restored along
    // with its name.
    t->first();
    EXPECT_EQ(currentName(*t), QStringLiteral("a"));
}

TEST(GridSort, LookupColumnsSortByTheirKey) {
    Table cities =
        makeTable(QStringLiteral("cities"),
                  {{QStringLiteral("CID"), FieldType::Integer}, {QStringLiteral("CNAME"), FieldType::String}},
                  {{1, QStringLiteral("Омск")}, {2, QStringLiteral("Тула")}});
    // Created closed (the last argument), because the plain and the lookup fields have to be
    // declared before open.
    Table t = makeTable(QStringLiteral("people"),
                        {{QStringLiteral("id"), FieldType::Integer},
                         {QStringLiteral("CITYID"), FieldType::Integer},
                         {QStringLiteral("CITYNAME"), FieldType::String}},
                        {{1, 2, QStringLiteral("x")}, {2, 1, QStringLiteral("y")}}, false);
    for (const auto& def : t.provider->fields())
        t->addField(def);
    // The lookup holds a plain pointer to the cities dataset. The cities table is declared before
    // t and so is destroyed after it.
    t->addLookupField(QStringLiteral("_CITYNAME"), FieldType::String, 40, cities.ds.get(),
                      QStringLiteral("CITYID"), QStringLiteral("CID"), QStringLiteral("CNAME"));
    t->addLookupField(QStringLiteral("CITY"), FieldType::String, 40, cities.ds.get(),
                      QStringLiteral("CITYID"), QStringLiteral("CID"), QStringLiteral("CNAME"));
    t->open();

    // With the underscore dropped, _CITYNAME names a real field, which serves as its key. CITY has
    // no such twin and sorts by CITYID, the field its lookup goes through, while searching stays
    // on the CITY text itself.
    EXPECT_EQ(columnSortKey(*t, QStringLiteral("_CITYNAME")), QStringLiteral("CITYNAME"));
    EXPECT_EQ(columnSortKey(*t, QStringLiteral("CITY")), QStringLiteral("CITYID"));
    EXPECT_EQ(searchFieldOf(*t, QStringLiteral("_CITYNAME")), QStringLiteral("CITYNAME"));
    EXPECT_EQ(searchFieldOf(*t, QStringLiteral("CITY")), QStringLiteral("CITY"));

    sortByColumn(*t, QStringLiteral("CITY"), false);
    EXPECT_EQ(t->indexFieldNames(), QStringLiteral("CITYID"));
    // The arrow is found through the same key: the index says CITYID, yet the CITY title shows it,
    // and _CITYNAME, whose key is not in the index, shows none.
    EXPECT_EQ(titleButtonKinds(*t, QStringLiteral("CITY"))[0], TbSortDown);
    EXPECT_EQ(titleButtonKinds(*t, QStringLiteral("_CITYNAME"))[0], TbSortNone);
    sortByColumn(*t, QStringLiteral("_CITYNAME"), true);
    EXPECT_EQ(t->indexFieldNames(), QStringLiteral("CITYID;CITYNAME"));
}

TEST(GridSort, TitleButtonsNeedRoomBesideTheCaption) {
    // Title cell 100 wide at x = 0: grown by a pixel each side it spans -1 .. 101.
    struct Case {
        int captionWidth;
        bool sort;
        bool search;
    };
    // The limits are the left edges of the buttons, 81 and 61: a caption may reach an edge but not
    // pass it, so 81 still leaves the first button and 82 does not.
    const Case cases[] = {
        {81, true, false}, {82, false, false}, {61, true, true}, {62, true, false}, {0, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.captionWidth);
        TitleButtons tb{QRect(0, 0, 100, 22), c.captionWidth};
        EXPECT_EQ(!tb.buttonRect(1).isNull(), c.sort);
        EXPECT_EQ(!tb.buttonRect(2).isNull(), c.search);
    }
    TitleButtons tb{QRect(0, 0, 100, 22), 10};
    // Position 1 is rightmost, 18 pixels plus both edges, 2 pixels below the grown top.
    EXPECT_EQ(tb.buttonRect(1), QRect(QPoint(81, 1), QPoint(99, 19)));
    EXPECT_EQ(tb.buttonRect(2), QRect(QPoint(61, 1), QPoint(79, 19)));
    EXPECT_EQ(tb.hitTest(QPoint(81, 1)), 1);
    EXPECT_EQ(tb.hitTest(QPoint(99, 19)), 1);
    // The buttons cover 81 to 99 and 61 to 79, both ends included, so column 80 is the gap between
    // them and hits neither.
    EXPECT_EQ(tb.hitTest(QPoint(80, 10)), 0);
    EXPECT_EQ(tb.hitTest(QPoint(70, 10)), 2);
    // The same point with a limit of 1: the second button is no longer looked at.
    EXPECT_EQ(tb.hitTest(QPoint(70, 10), 1), 0);
    EXPECT_EQ(tb.hitTest(QPoint(30, 10)), 0);
}

TEST(GridSort, TitleRowLeavesRoomForTheButtons) {
    EXPECT_EQ(titleRowHeight({}), 22);
    EXPECT_EQ(titleRowHeight({13, 15}), 22);
    // The tallest caption plus 4 pixels, but not less than 22: 25 + 4 gives 29, while 15 + 4 = 19
    // above is raised to 22.
    EXPECT_EQ(titleRowHeight({13, 25}), 29);
}
