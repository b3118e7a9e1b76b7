// The combined waybill: one waybill per profile-system family, its lines in order, the history
// of partial issues, and what the manufacture mark and the waybill date write into the order row.

#include "orders/waybill.h"
#include "orders/waybillrun.h"
#include "panel/offertable.h"
#include "platform/dataset/dataset.h"

#include <gtest/gtest.h>
#include <set>

using namespace orders;
using dataset::FieldType;

namespace {

// Without this, systems of one family would get separate waybills, or the families would come
// out in another order than the constructions give them.
TEST(WaybillFamilies, FirstWordInCapitalsInOrderOfFirstOccurrence) {
    struct Case {
        const char* what;
        QStringList systems;
        int current;
        QStringList families;
    };
    const Case cases[] = {
        {"one family of two systems", {"ABC 60", "abc 70"}, 0, {"ABC"}},
        {"two families", {"ABC 60", "Rehau Blitz", "ABC 70"}, 0, {"ABC", "REHAU"}},
        {"the current construction's family first", {"ABC 60", "Rehau Blitz"}, 1, {"REHAU", "ABC"}},
        {"a name without a blank is its own key", {"KBE"}, 0, {"KBE"}},
        {"no constructions, no waybill", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WaybillFamilies(c.systems, c.current), c.families);
    }
}

// Without this, a line's value and count would stay behind when its key moves, or group 0 and
// groups past 4 would be reordered.
TEST(WaybillLines, GroupsOneToFourSortedByKeyBytesWithTheirValues) {
    WaybillLists lists;
    auto& g = lists[1].lists;
    g[0] = QStringList{"Б", "Ё", "А", "Б"};
    g[1] = QStringList{"b1", "yo", "a", "b2"};
    g[2] = QStringList{"1", "2", "3", "4"};
    g[3] = QStringList{"x", "y", "z", "w"};
    lists[0].lists[0] = QStringList{"2", "1"};
    lists[5].lists[0] = QStringList{"2", "1"};
    SortWaybillLines(lists);
    // cp1251 puts Ё before А; equal keys keep their order.
    EXPECT_EQ(g[0], (QStringList{"Ё", "А", "Б", "Б"}));
    EXPECT_EQ(g[1], (QStringList{"yo", "a", "b1", "b2"}));
    EXPECT_EQ(g[2], (QStringList{"2", "3", "1", "4"}));
    EXPECT_EQ(g[3], (QStringList{"x", "y", "z", "w"}));
    EXPECT_EQ(lists[0].lists[0], (QStringList{"2", "1"}));
    EXPECT_EQ(lists[5].lists[0], (QStringList{"2", "1"}));
}

dataset::DataSet& orderRow(dataset::DataSet& ds, bool withZmake = true) {
    ds.addField({"NONAKL", FieldType::String});
    ds.addField({"ZRes3", FieldType::String});
    ds.addField({"ZRes5", FieldType::String});
    if (withZmake)
        ds.addField({"ZMAKE", FieldType::Integer});
    ds.createDataSet();
    ds.append();
    ds.setValue("NONAKL", "12");
    ds.post();
    return ds;
}

// Without this, a second manufacture would not be noticed, or would not be counted.
// The lines of a family are those of its constructions added up: without this, two windows of
// one size would show twice, or a second construction's goods would replace the first's.
TEST(WaybillLines, ConstructionsOfAFamilyAddUp) {
    panel::WaybillLists first, second;
    first.add(0, "1400x1400", "Окно (дверь)", 1);
    first.add(2, "Ручка 35", "1", 2);
    second.add(0, "1400x1400", "Окно (дверь)", 2);
    second.add(2, "Ручка 35", "1", 2);
    second.add(2, "Ручка 35", "2", 1);
    second.add(4, "Отлив 200", "1400", 1);
    panel::WaybillLists family;
    addWaybillLines(family, first);
    addWaybillLines(family, second);
    const WaybillLists lists = waybillListsOf(family);
    EXPECT_EQ(lists[0].lists[0], QStringList{"1400x1400"});
    EXPECT_EQ(lists[0].lists[2], QStringList{"3"});
    EXPECT_EQ(lists[2].lists[0], (QStringList{"Ручка 35", "Ручка 35"}));
    EXPECT_EQ(lists[2].lists[1], (QStringList{"1", "2"}));
    EXPECT_EQ(lists[2].lists[2], (QStringList{"4", "1"}));
    EXPECT_EQ(lists[4].lists[0], QStringList{"Отлив 200"});
}

TEST(ManufactureMark, TwiceGivesTwoAndTwoAsterisks) {
    dataset::DataSet ds;
    orderRow(ds);
    EXPECT_FALSE(WasManufactured(ds));
    MarkManufactured(ds, true, 5);
    EXPECT_TRUE(WasManufactured(ds));
    EXPECT_EQ(SkipManufacturedQuestion("12"),
              "Заказ 12 уже изготовливался. Пропусть изготовление данного заказа?");
    MarkManufactured(ds, true, 5);
    EXPECT_EQ(ds.value("ZMAKE").toInt(), 2);
    EXPECT_EQ(ds.value("ZRes5").toString(), "**");
    EXPECT_TRUE(ds.value("ZRes3").toString().isEmpty());
}

// Without this, the mark would write where it is not configured, or fail on an older table.
TEST(ManufactureMark, OnlyWhatIsConfiguredAndPresentChanges) {
    struct Case {
        const char* what;
        bool mark;
        int reserve;
        bool zmake;
        QString zres5;
    };
    const Case cases[] = {{"marking off", false, 5, true, ""},
                          {"no reserve field", true, -1, true, ""},
                          {"a reserve the table lacks", true, 9, true, ""},
                          {"older table without ZMAKE", true, 5, false, "*"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dataset::DataSet ds;
        orderRow(ds, c.zmake);
        MarkManufactured(ds, c.mark, c.reserve);
        EXPECT_EQ(ds.value("ZRes5").toString(), c.zres5);
        if (c.zmake) {
            EXPECT_EQ(ds.value("ZMAKE").toInt(), 1);
        }
    }
}

// Without this, the waybill date would go to the wrong field or be written when none is set.
TEST(WaybillDate, GoesIntoTheConfiguredReserveField) {
    dataset::DataSet ds;
    orderRow(ds);
    StampWaybillDate(ds, -1, QDate(2026, 12, 17));
    EXPECT_TRUE(ds.value("ZRes3").toString().isEmpty());
    StampWaybillDate(ds, 3, QDate(2026, 12, 17));
    EXPECT_EQ(ds.value("ZRes3").toString(), "17.12.2026");
}

// Without this, the 101st item of a table would share its history with the first item of the
// next table, and issues of one would be counted for the other.
TEST(WaybillHistoryKeys, NeverCollideAndReadBack) {
    std::set<long long> keys;
    for (int t = 0; t < kWaybillHistoryTables; ++t)
        for (int k = 0; k < 1000; ++k) {
            const long long key = WaybillHistoryKey(t, k);
            ASSERT_TRUE(keys.insert(key).second) << t << " " << k;
            const auto back = WaybillHistoryItem(key);
            ASSERT_TRUE(back);
            EXPECT_EQ(*back, (std::pair<int, int>{t, k}));
        }
    // Rows stored before keep their keys.
    EXPECT_EQ(WaybillHistoryKey(0, 0), 100);
    EXPECT_EQ(WaybillHistoryKey(3, 99), 499);
    EXPECT_FALSE(WaybillHistoryItem(42));
}

// The issue window named a product by its size and described it by its type ("1200x1400" under
// "Наименование", "Окно (дверь)" under "Х-ка"); goods are named by their key as before.
TEST(WaybillItemTexts, ProductsByTypeGoodsByKey) {
    WaybillLists lists;
    lists[0].lists[0] = QStringList{"1200x1400", "700x2100"};
    lists[0].lists[1] = QStringList{"Окно (дверь)", "Окно (дверь)"};
    lists[2].lists[0] = QStringList{"Ручка"};
    lists[2].lists[1] = QStringList{"белая"};
    lists[3].lists[0] = QStringList{"Пена монтажная"};
    lists[3].lists[1] = QStringList{""};
    struct Case {
        long long key;
        QString name, description;
    };
    const Case cases[] = {
        {100, "Окно (дверь)", "1200x1400"},
        {101, "Окно (дверь)", "700x2100"},
        {300, "Ручка", "белая"},
        {400, "Пена монтажная", ""},
        {102, "", ""}, // no such product
        {42, "", ""},  // no such key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const auto [name, description] = WaybillItemTexts(lists, c.key);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(description, c.description);
    }
}

WaybillLists oneItem(long long quantity, int items = 1) {
    WaybillLists lists;
    for (int k = 0; k < items; ++k) {
        lists[0].lists[0] << QStringLiteral("item %1").arg(k);
        lists[0].lists[2] << QString::number(quantity);
    }
    return lists;
}

// The rows as the applied history gives them back at the next showing.
std::vector<WaybillHistoryRow> kept(const WaybillHistory& h) {
    std::vector<WaybillHistoryRow> rows = h.rows;
    for (WaybillHistoryRow& r : rows)
        r.isNew = false;
    return rows;
}

// Without this, a first printing would not offer the full quantity or would keep a history of a
// whole issue.
TEST(WaybillHistory, FirstWholeIssueRecordsNothingAndPrintsFullQuantities) {
    long long nextId = 0;
    WaybillLists lists = oneItem(10, 2);
    WaybillHistory h = PrepareWaybillHistory({}, lists, 7, [&] { return ++nextId; });
    ASSERT_EQ(h.rows.size(), 2u);
    EXPECT_TRUE(h.rows[0].isNew);
    EXPECT_EQ(h.rows[0].PID, 7);
    EXPECT_EQ(h.rows[1].RID, 101);
    EXPECT_EQ(h.rows[0].i[0], 10);
    EXPECT_TRUE(h.okEnabled);
    const WaybillIssue issue = RecordWaybillIssue(h, lists);
    EXPECT_TRUE(issue.error.isEmpty());
    EXPECT_FALSE(issue.partial);
    EXPECT_EQ(lists[0].lists[2], (QStringList{"10", "10"}));
}

// Without this, the rest of a partial issue would not be offered next time.
TEST(WaybillHistory, ThreeOfTenThenTheRestOfSeven) {
    long long nextId = 0;
    WaybillLists lists = oneItem(10);
    WaybillHistory h = PrepareWaybillHistory({}, lists, 7, [&] { return ++nextId; });
    *h.rows[0].current() = 3;
    const WaybillIssue issue = RecordWaybillIssue(h, lists);
    EXPECT_TRUE(issue.partial);
    EXPECT_EQ(h.rows[0].CS, 1);
    EXPECT_EQ(h.rows[0].i[0], 3);
    EXPECT_EQ(lists[0].lists[2][0], "3");

    WaybillLists again = oneItem(10);
    WaybillHistory next = PrepareWaybillHistory(kept(h), again, 7, [&] { return ++nextId; });
    EXPECT_FALSE(next.rows[0].isNew);
    EXPECT_EQ(next.rows[0].i[1], 7);
    EXPECT_EQ(next.rows[0].issued(), 3);
    EXPECT_TRUE(next.okEnabled);
}

// Without these checks, more could be issued than there is, or an empty waybill printed.
TEST(WaybillHistory, TooMuchOrNothingIsRefusedAndRecordsNothing) {
    struct Case {
        const char* what;
        long long v;
        QString error;
    };
    const Case cases[] = {{"more than is left", 11, kIssueTooLarge},
                          {"nothing", 0, kIssueEmpty},
                          {"a negative quantity", -1, kIssueEmpty}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long long nextId = 0;
        WaybillLists lists = oneItem(10);
        WaybillHistory h = PrepareWaybillHistory({}, lists, 7, [&] { return ++nextId; });
        *h.rows[0].current() = c.v;
        EXPECT_EQ(RecordWaybillIssue(h, lists).error, c.error);
        EXPECT_EQ(h.rows[0].CS, 0);
        EXPECT_EQ(lists[0].lists[2][0], "10");
    }
}

// Without this, an eleventh issue would be offered with no column to hold it.
TEST(WaybillHistory, AfterTenIssuesOkIsDisabled) {
    WaybillHistoryRow row;
    row.RID = 100;
    row.zqty = 10;
    row.CS = 10;
    row.i.fill(1);
    WaybillLists lists = oneItem(10);
    const WaybillHistory h = PrepareWaybillHistory({row}, lists, 7, [] { return 1LL; });
    EXPECT_FALSE(h.okEnabled);
}

// Without this, a changed order whose items stand at different issue counts could be issued.
TEST(WaybillHistory, ChangedOrderAtDifferentIssueCountsDisablesOk) {
    WaybillHistoryRow a, b;
    a.RID = 100;
    a.zqty = 10;
    a.CS = 1;
    a.i[0] = 3;
    b.RID = 101;
    b.zqty = 5;
    WaybillLists lists = oneItem(10, 2); // the second item is now 10, not 5
    EXPECT_FALSE(PrepareWaybillHistory({a, b}, lists, 7, [] { return 1LL; }).okEnabled);
    // The same counts with the quantities unchanged.
    b.zqty = 10;
    EXPECT_TRUE(PrepareWaybillHistory({a, b}, lists, 7, [] { return 1LL; }).okEnabled);
}

// Without this, items past the hundredth of a table would write their quantities into another item.
TEST(WaybillHistory, ItemsPastTheHundredthKeepTheirOwnRows) {
    long long nextId = 0;
    WaybillLists lists = oneItem(4, 150);
    lists[1].lists[0] << "other";
    lists[1].lists[2] << "9";
    WaybillHistory h = PrepareWaybillHistory({}, lists, 7, [&] { return ++nextId; });
    ASSERT_EQ(h.rows.size(), 151u);
    std::set<long long> rids;
    for (const auto& r : h.rows)
        rids.insert(r.RID);
    EXPECT_EQ(rids.size(), 151u);
    *h.rows[120].current() = 1;
    ASSERT_TRUE(RecordWaybillIssue(h, lists).error.isEmpty());
    EXPECT_EQ(lists[0].lists[2][120], "1");
    EXPECT_EQ(lists[0].lists[2][20], "4");
    EXPECT_EQ(lists[1].lists[2][0], "9");
}

// Without this, store goods counted in fractions ("2.5" packs of foam, "1,35" m of sealant) were
// read as 0: nothing was offered, the waybill printed "0" and no part could be issued.
TEST(WaybillHistory, FractionalGoodsAreIssuedInParts) {
    struct Case {
        const char* listed; // the quantity as the waybill list holds it
        double first;       // issued now
        const char* printed; // the printed quantity of this issue
        double rest;         // offered at the next showing
    };
    const Case cases[] = {
        {"2.5", 1, "1", 1.5},          // 2.5 − 1 = 1.5
        {"1,35", 0.5, "0,5", 0.85},    // 1.35 − 0.5 = 0.85; the Russian separator is kept
        {"0.3", 0.1, "0.1", 0.2},      // 0.3 − 0.1 = 0.2, not 0.19999999999999998
        {"7", 2.25, "2.25", 4.75},     // 7 − 2.25 = 4.75
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        long long nextId = 0;
        WaybillLists lists;
        lists[2].lists[0] << QStringLiteral("Пена монтажная");
        lists[2].lists[2] << QString::fromLatin1(c.listed);
        WaybillHistory h = PrepareWaybillHistory({}, lists, 7, [&] { return ++nextId; });
        ASSERT_EQ(h.rows.size(), 1u);
        EXPECT_EQ(h.rows[0].RID, 300); // (table 2 + 1) · 100 + item 0
        EXPECT_DOUBLE_EQ(*h.rows[0].current(), *ParseWaybillQuantity(QString::fromLatin1(c.listed)));
        EXPECT_TRUE(h.okEnabled);
        *h.rows[0].current() = c.first;
        const WaybillIssue issue = RecordWaybillIssue(h, lists);
        EXPECT_TRUE(issue.error.isEmpty()) << issue.error.toStdString();
        EXPECT_TRUE(issue.partial);
        EXPECT_EQ(lists[2].lists[2][0], QString::fromLatin1(c.printed));

        WaybillLists again;
        again[2].lists[0] << QStringLiteral("Пена монтажная");
        again[2].lists[2] << QString::fromLatin1(c.listed);
        WaybillHistory next = PrepareWaybillHistory(kept(h), again, 7, [&] { return ++nextId; });
        EXPECT_TRUE(next.okEnabled); // the listed quantity is the one stored
        EXPECT_EQ(WaybillQuantityText(next.rows[0].i[1]), WaybillQuantityText(c.rest));
        // The whole rest issues without "more than there is"; a thousandth more is refused.
        *next.rows[0].current() = c.rest + 0.001;
        EXPECT_EQ(RecordWaybillIssue(next, again).error, kIssueTooLarge);
        *next.rows[0].current() = c.rest;
        EXPECT_TRUE(RecordWaybillIssue(next, again).error.isEmpty());
        EXPECT_EQ(WaybillQuantityText(next.rows[0].issued()), WaybillQuantityText(*ParseWaybillQuantity(
                                                                  QString::fromLatin1(c.listed))));
    }
}

// Without this, a mistyped issue ("пять", "1..2") was taken as 0 and refused as an empty waybill
// or, beside other items, printed as "0" without a word.
TEST(WaybillHistory, QuantityTextsThatAreNoNumberAreRecognised) {
    for (const char* bad : {"пять", "1..2", "", "2,5,1", "1e"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseWaybillQuantity(QString::fromUtf8(bad)));
    }
    EXPECT_DOUBLE_EQ(*ParseWaybillQuantity(u" 1,35 "), 1.35);
    EXPECT_DOUBLE_EQ(*ParseWaybillQuantity(u"2.0004"), 2.0); // three decimals are kept
    EXPECT_EQ(WaybillQuantityText(10), QStringLiteral("10"));
    EXPECT_EQ(WaybillQuantityText(1.35, u','), QStringLiteral("1,35"));
}

} // namespace
