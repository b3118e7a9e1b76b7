// Data rules: a status lock that lets a change through, a delete guard that deletes a client with
// orders or a filter that hides the articles of the chosen system would corrupt orders quietly.
#include "data/datarules.h"
#include "data/shippeddatabases.h"
#include "data/trmsrv.h"
#include "platform/fb/fb.h"
#include "support/tempdb.h"

#include <gtest/gtest.h>
#include <limits>

using namespace data;

// Searching for digits would not do: "13,17" contains the characters 3 and 1 but neither number.
// An empty list has no entries, so it does not contain 0 either.
TEST(ListText, MembershipIsByWholeNumbers) {
    const struct {
        const char* list;
        long long value;
        bool contained;
    } cases[] = {
        {"3,7", 3, true}, {"3,7", 7, true}, {"3,7", 1, false}, {"13,17", 3, false}, {"13,17", 1, false},
        {"", 0, false},   {"0", 0, true},   {"5", 5, true},    {"-1,2", -1, true},  {"12", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + std::to_string(c.value));
        EXPECT_EQ(listContains(QString::fromLatin1(c.list), c.value), c.contained);
    }
}

// The entries of a list are whole texts between commas: a number at a list's edge, a negative
// one or the smallest one is found, a part of an entry is not.
TEST(ListText, MembershipAtTheEdgesOfTheList) {
    // The smallest long long has no positive counterpart, so turning it into text by way of its
    // absolute value would overflow. An empty entry, as in "," or ",3", matches nothing and does
    // not disturb its neighbours.
    const struct {
        const char* list;
        long long value;
        bool contained;
    } cases[] = {
        {"7,3", 3, true},
        {",3", 3, true},
        {"3,", 3, true},
        {",", 3, false},
        {"1,-3", -3, true},
        {"1,-3", 3, false},
        {"-3", 3, false},
        {"3,7", 37, false},
        {"1, 3", 3, false}, // the blank belongs to the entry
        {"-9223372036854775808", std::numeric_limits<long long>::min(), true},
        {"9223372036854775807,0", std::numeric_limits<long long>::max(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + std::to_string(c.value));
        EXPECT_EQ(listContains(QString::fromLatin1(c.list), c.value), c.contained);
    }
}

// Each expectation string holds nine answers: orders post, delete, insert; constructions post,
// delete, insert; any other dataset post, delete, insert ('+' permitted, '-' refused).
TEST(StatusPermissions, OverFlagsDataSetsAndKinds) {
    // The three flags are I1, I2 and I3 in that order. A lock needs the value 1: a 2 locks
    // nothing, and neither does a missing column or a missing status row.
    const struct {
        const char* name;
        std::optional<StatusFlags> status;
        const char* expected;
    } cases[] = {
        {"no status row", std::nullopt, "+++ +++ +++"},
        {"no locks", StatusFlags{0, 0, 0}, "+++ +++ +++"},
        {"I1 locks everything", StatusFlags{1, 0, 0}, "--- --- ---"},
        {"I2 locks deleting the order", StatusFlags{0, 1, 0}, "+-+ +++ +++"},
        {"I3 locks the constructions", StatusFlags{0, 0, 1}, "+++ --- +++"},
        {"I2 and I3", StatusFlags{0, 1, 1}, "+-+ --- +++"},
        {"only 1 locks", StatusFlags{2, 2, 2}, "+++ +++ +++"},
        {"columns missing from the table", StatusFlags{std::nullopt, std::nullopt, std::nullopt},
         "+++ +++ +++"},
        {"I2 missing, I3 set", StatusFlags{0, std::nullopt, 1}, "+++ --- +++"},
    };
    const StatusDataSet sets[] = {StatusDataSet::Offers, StatusDataSet::Constructions, StatusDataSet::Other};
    // The order of the data sets and of these kinds must match the order of the signs in the
    // expectation strings.
    const int kinds[] = {CheckPost, CheckDelete, CheckInsert};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = QString::fromLatin1(c.expected).remove(u' ');
        for (int s = 0; s < 3; ++s)
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(std::to_string(s) + "/" + std::to_string(kinds[k]));
                // Deleting a construction is s = 1, k = 1, so sign 4: in "+-+ --- +++" without its
                // blanks that is '-', which I3 causes.
                EXPECT_EQ(statusPermits(c.status, sets[s], kinds[k]), expected[s * 3 + k] == u'+');
            }
    }
}

// The second id takes precedence when it is set; 0 means there is none, and the first id is used.
TEST(StatusPermissions, UsersOwnStatusWins) {
    EXPECT_EQ(statusIdToCheck(3, 0), 3);
    EXPECT_EQ(statusIdToCheck(3, 5), 5);
}

// The tag and the skip flag are passed by reference and used up by the check. The same change is
// tried twice against a status that locks everything: the first attempt passes, the second is
// refused.
TEST(StatusPermissions, TagAndSkipFlagLetExactlyOneChangePass) {
    const StatusFlags locked{1, 0, 0};
    bool skip = false;
    int tag = 1;
    EXPECT_TRUE(passStatusCheck(skip, tag, locked, StatusDataSet::Offers, CheckPost));
    EXPECT_EQ(tag, 0);
    EXPECT_FALSE(passStatusCheck(skip, tag, locked, StatusDataSet::Offers, CheckPost));

    // The tag is 0 by now, so it is the skip flag alone that lets this delete through.
    skip = true;
    EXPECT_TRUE(passStatusCheck(skip, tag, locked, StatusDataSet::Constructions, CheckDelete));
    EXPECT_FALSE(skip);
    EXPECT_FALSE(passStatusCheck(skip, tag, locked, StatusDataSet::Constructions, CheckDelete));

    // A refused check resets them too.
    tag = 5;
    // A tag of 5 does not open the lock for an insert, yet it is cleared, so it cannot affect a
    // later change.
    EXPECT_FALSE(passStatusCheck(skip, tag, locked, StatusDataSet::Offers, CheckInsert));
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(kStatusRefusal, QStringLiteral("Стутус заказа не позволяет производить изменения!"));
}

// A refusal is an optional text: no value means the delete may go ahead. Clients, fitters and
// orders are refused once their usage count is above zero, while an accessory is refused even with
// a count of 0.
TEST(DeleteGuards, RefusalsSayWhy) {
    const struct {
        const char* name;
        DeleteGuard guard;
        long long usage;
        const char* refusal; // empty: allowed
    } cases[] = {
        {"client with orders", DeleteGuard::Client, 2,
         "Клиент не может быть удален, так как у него есть заказы!"},
        {"client without orders", DeleteGuard::Client, 0, ""},
        {"fitter with orders", DeleteGuard::Maker, 1,
         "Монтажник не может быть удален, так как у него есть заказы!"},
        {"fitter without orders", DeleteGuard::Maker, 0, ""},
        {"order with constructions", DeleteGuard::Order, 3, "изделия"},
        {"empty order", DeleteGuard::Order, 0, ""},
        {"accessory", DeleteGuard::Accessory, 0, "Комплектующие"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refusal = deleteRefusal(c.guard, c.usage);
        const QString expected = QString::fromUtf8(c.refusal);
        if (expected.isEmpty()) {
            EXPECT_FALSE(refusal.has_value());
        } else {
            ASSERT_TRUE(refusal.has_value());
            // The expected text needs to be just a part of the message, so a short word is enough
            // for the order and accessory cases.
            EXPECT_TRUE(refusal->contains(expected)) << refusal->toStdString();
        }
    }
    EXPECT_EQ(deletedOrderLogName("15", "А-15", "Петренко", "PC1"), QStringLiteral("15 А-15 Петренко :PC1"));
}

// Runs the counts on real databases: orders 10 and 11 share client 1 but have different fitters,
// and the one construction belongs to order 10. A count using the wrong column would give another
// number.
TEST(DeleteGuards, UsageCountedOnTheDemoDatabases) {
    // Declared before the server so that it is destroyed after it: the connections are gone before
    // the folder is removed.
    testsupport::TempFolder dir;
    createShippedDatabases(dir.path());
    TRMSRV srv;
    srv.DbFolderGlobal = dir.path();
    srv.DbFolderOffers = dir.path();
    // The folders have to be set first, since the connections are made to the databases in them.
    srv.SetupConnections();
    EXPECT_EQ(countOrdersOfClient(srv, 1), 0);
    // The rows go in through the server's own transaction and the test commits nothing itself, so
    // the counts must be able to see them in that state.
    fb::Transaction& tr = srv.transaction(DbOffers);
    fb::execute(tr, "insert into OFFERS (ID, CLIENTID, MAKERID) values (?, ?, ?)", {10, 1, 1});
    fb::execute(tr, "insert into OFFERS (ID, CLIENTID, MAKERID) values (?, ?, ?)", {11, 1, 2});
    fb::execute(tr, "insert into CONSTRUCTIONS (ID, PID) values (?, ?)", {1, 10});
    EXPECT_EQ(countOrdersOfClient(srv, 1), 2);
    EXPECT_EQ(countOrdersOfMaker(srv, 1), 1);
    EXPECT_EQ(countOrdersOfMaker(srv, 3), 0);
    EXPECT_EQ(countConstructionsOfOrder(srv, 10), 1);
    EXPECT_EQ(countConstructionsOfOrder(srv, 11), 0);
    // Joins the two halves of the guard: the count of 2 from the database leads to a refusal.
    EXPECT_TRUE(deleteRefusal(DeleteGuard::Client, countOrdersOfClient(srv, 1)).has_value());
}

// Null, an empty string and zero, as a number or as text, count as no id yet. A negative id is a
// real one and must not be replaced.
TEST(Keys, EmptyOrZeroIdGetsAKey) {
    EXPECT_TRUE(needsKey(QVariant()));
    EXPECT_TRUE(needsKey(QVariant(0)));
    EXPECT_TRUE(needsKey(QVariant(QString())));
    EXPECT_TRUE(needsKey(QVariant(QStringLiteral("0"))));
    EXPECT_FALSE(needsKey(QVariant(1001)));
    EXPECT_FALSE(needsKey(QVariant(-1)));
}

// The first argument is the decision reached so far. A filter can turn it to false but not back to
// true, so several filters can be chained. An empty list limits nothing.
TEST(RecordFilters, HardwareAndProfileLists) {
    EXPECT_TRUE(furnFilterAccepts(true, "", 3));
    EXPECT_FALSE(furnFilterAccepts(false, "", 3)); // keeps the decision so far
    EXPECT_TRUE(furnFilterAccepts(true, "1,3", 3));
    EXPECT_FALSE(furnFilterAccepts(true, "1,13", 3));
    EXPECT_FALSE(furnFilterAccepts(false, "3", 3));

    // For profile systems both an empty list and "0" admit every system.
    for (const char* pid : {"", "0", "3", "1,3,5"})
        EXPECT_TRUE(profileSystemListAccepts(QString::fromLatin1(pid), 3)) << pid;
    EXPECT_FALSE(profileSystemListAccepts("1,5", 3));
}

// The folder and the system must both fit. The row's folder is compared with 2, and an empty
// system list opens the row to other systems but not to other folders.
TEST(RecordFilters, AccessoriesOfTheSystemInTheFolder) {
    const struct {
        const char* sPid;
        long long folder;
        long long system;
        bool shown;
    } cases[] = {
        {"3,7", 2, 3, true},  {"3,7", 2, 7, true}, {"3,7", 2, 5, false},
        {"3,7", 9, 3, false}, {"", 2, 5, true},    {"", 9, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sPid) + " system " + std::to_string(c.system));
        EXPECT_EQ(komplcatFilterAccepts(QString::fromLatin1(c.sPid), c.folder, 2, c.system), c.shown);
    }
}

// The first list limits the construction kind, here 1. The second holds systems before the dash
// and hardware after it, here matched with 3 and 8: "3,4-8,9" passes on both sides, "-9" fails on
// the hardware, and "3" without a dash limits the system alone.
TEST(RecordFilters, RequisiteRowsByKindSystemAndHardware) {
    const struct {
        const char* constrPid;
        const char* pid;
        bool shown;
    } cases[] = {
        {"", "", true},   {"0,1", "", true}, {"2", "", false},      {"", "3-", true}, {"", "4-", false},
        {"", "-8", true}, {"", "-9", false}, {"", "3,4-8,9", true}, {"", "3", true},  {"1", "3-8", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.constrPid) + " / " + c.pid);
        EXPECT_EQ(
            frstFilterAccepts(true, QString::fromLatin1(c.constrPid), QString::fromLatin1(c.pid), 1, 3, 8),
            c.shown);
    }
    // Empty lists would accept the row, but an earlier refusal stands.
    EXPECT_FALSE(frstFilterAccepts(false, "", "", 1, 3, 8));
}

namespace {

// Kind 1, lamination colour 4 in case 1, glass 2 of unit type 12 and width 24, seal colour 0,
// profile system 3; the allowed kinds are each test's own.
PanelChoice limitedChoice() {
    PanelChoice choice;
    choice.constructionKind = 1;
    choice.laminationColour = 4;
    choice.laminationCase = 1;
    choice.glassIndex = 2;
    choice.glassTypeId = 12;
    choice.glassWidth = 24;
    choice.sealColour = 0;
    choice.profileSystemId = 3;
    return choice;
}

} // namespace

// An article's first list is read as construction kinds, lamination colours and lamination cases,
// the second as glass choices, unit types, widths and seal colours, the third as profile systems.
// Each case but the first and third breaks one condition, so a skipped check shows under its own
// name. " 0, 1 - 4 - 1" becomes "0,1-4-1" and fits kind 1, colour 4 and case 1.
TEST(RecordFilters, ArticlesByPanelChoice) {
    PanelChoice choice = limitedChoice();
    // Kind 1 stays out, which the case with article kind 1 relies on. Kind 300 must be refused
    // without being looked up beyond the end of the set.
    choice.allowedKinds.set(0).set(2);

    const struct {
        const char* name;
        ArticleRow article;
        bool shown;
    } cases[] = {
        {"kinds 0 and 1, nothing else limited", {"0,1--", "", "-", 0}, true},
        {"other construction kinds", {"0,2--", "", "-", 0}, false},
        {"blanks are ignored", {" 0, 1 - 4 - 1", "2-12-24-0", "1,3", 2}, true},
        {"lamination colour", {"-5-", "", "-", 0}, false},
        {"lamination case", {"--2", "", "-", 0}, false},
        {"glass choice", {"", "1", "-", 0}, false},
        {"glass unit type", {"", "-11,13", "-", 0}, false},
        {"glass width", {"", "--32", "-", 0}, false},
        {"seal colour", {"", "---1", "-", 0}, false},
        {"another profile system", {"", "", "1,2", 0}, false},
        {"kind the panel does not allow", {"", "", "-", 1}, false},
        {"kind above 255", {"", "", "-", 300}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(articulsFilterAccepts(true, c.article, choice), c.shown);
    }

    // A glazing unit type or width that the panel's glazing does not name rejects a limited list.
    PanelChoice unknownGlass = choice;
    // Both values are optional, and no value is not the same as no limit: the lists name 12 and
    // 24, which would fit the full choice, and are refused here.
    unknownGlass.glassTypeId.reset();
    unknownGlass.glassWidth.reset();
    EXPECT_FALSE(articulsFilterAccepts(true, {"", "-12", "-", 0}, unknownGlass));
    EXPECT_FALSE(articulsFilterAccepts(true, {"", "--24", "-", 0}, unknownGlass));
    // With no limit on the glass, an unknown unit type and width do no harm.
    EXPECT_TRUE(articulsFilterAccepts(true, {"", "", "-", 0}, unknownGlass));
    EXPECT_FALSE(articulsFilterAccepts(false, {"", "", "-", 0}, choice));
}

// The parts of an article's lists are taken in order between dashes: a part past the last one the
// filter reads changes nothing, a missing part limits nothing, and blanks count nowhere.
TEST(RecordFilters, ArticleListPartsByPosition) {
    // Blanks are dropped from the first two lists, so "-1 2" names unit type 12. The system list
    // is compared as it stands: "1, 3" holds the entry " 3", which is not system 3.
    PanelChoice choice = limitedChoice();
    choice.allowedKinds.set(0);

    const struct {
        const char* name;
        ArticleRow article;
        bool shown;
    } cases[] = {
        {"a fourth part of the first list is not read", {"1-4-1-9", "", "-", 0}, true},
        {"a fifth part of the second list is not read", {"", "2-12-24-0-9", "-", 0}, true},
        {"only the first part given", {"1", "2", "-", 0}, true},
        {"only the first part given, another kind", {"2", "", "-", 0}, false},
        {"a trailing dash leaves the rest open", {"1-", "2-", "-", 0}, true},
        {"blanks inside the second list", {"", " 2 - 1 2 - 2 4 - 0 ", "-", 0}, true},
        {"blanks in the middle of a number are dropped", {"", "-1 2", "-", 0}, true},
        {"the unit type among others", {"", "-5,12,13", "-", 0}, true},
        {"the unit type as a part of a number", {"", "-112", "-", 0}, false},
        {"the width among others", {"", "--20,24", "-", 0}, true},
        {"the seal colour in the fourth part", {"", "---0,1", "-", 0}, true},
        {"the system at the end of its list", {"", "", "1,2,3", 0}, true},
        {"the system list with a blank", {"", "", "1, 3", 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(articulsFilterAccepts(true, c.article, choice), c.shown);
    }
}

// The second argument counts for choice 3 alone: "NONAKL;ACTDATE" gives the name before the
// semicolon, and an empty text falls back to ACTDATE. Choice 2 ignores it.
TEST(OrderFilter, FieldNameDateRangeAndSearch) {
    EXPECT_EQ(offerFilterFieldName(0, ""), "ACTDATE");
    EXPECT_EQ(offerFilterFieldName(2, "NONAKL"), "ZREADYD");
    EXPECT_EQ(offerFilterFieldName(3, "NONAKL;ACTDATE"), "NONAKL");
    EXPECT_EQ(offerFilterFieldName(3, ""), "ACTDATE");

    // Both ends belong to the range, as the first two cases check.
    const QDate from(2025, 8, 1), to(2025, 8, 31);
    // Dates arrive as text in several shapes: with a note after an asterisk, with a two-digit year
    // read as 20xx, with a time, or in ISO order. Text that is no date lies outside the range and
    // raises no error.
    const struct {
        const char* text;
        bool inside;
    } cases[] = {
        {"01.08.2025", true},
        {"31.08.2025", true},
        {"01.09.2025", false},
        {"31.07.2025", false},
        {"15.08.2025*срочно", true},
        {"15.08.25", true},
        {"15.08.2025 10:30:00", true},
        {"", false},
        {"не дата", false},
        {"2025-08-15", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(offerDateInRange(QString::fromUtf8(c.text), from, to), c.inside);
    }
    // The search ignores case, for Cyrillic letters too.
    EXPECT_TRUE(textContains(QStringLiteral("Петренко Иван"), QStringLiteral("иван")));
    EXPECT_FALSE(textContains(QStringLiteral("Петренко"), QStringLiteral("Сидоров")));
}

TEST(CalculatedTexts, ClientAddressKindCaptionsAndWaybillLists) {
    EXPECT_EQ(clientAddress("Kyiv", "Main St", "5", "12"), QStringLiteral("Kyiv, Main St 5, кв. 12"));
    EXPECT_EQ(clientAddress("", "Main St", "5", "12"), QStringLiteral("Main St 5, кв. 12"));
    // Without a house number the flat is left out as well, since it would mean nothing alone.
    EXPECT_EQ(clientAddress("Kyiv", "Main St", "", "12"), QStringLiteral("Kyiv, Main St"));
    EXPECT_EQ(clientAddress("Kyiv", "Main St", "5", ""), QStringLiteral("Kyiv, Main St 5"));

    // Captions exist for kinds 0 to 14; a number on either side gives a dash instead of reading
    // past the list.
    EXPECT_EQ(articleKindCaption(0), QStringLiteral("профиль рамы"));
    EXPECT_EQ(articleKindCaption(14), QStringLiteral("профиль импоста"));
    EXPECT_EQ(articleKindCaption(15), QStringLiteral("-"));
    EXPECT_EQ(articleKindCaption(-1), QStringLiteral("-"));

    // Below 500 a key is group x 100 + item, so 0 has no group and names nothing.
    EXPECT_FALSE(waybillHistoryItem(0).has_value());
    const auto first = waybillHistoryItem(105); // group 1, item 5
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->nameList, 23);
    EXPECT_EQ(first->descriptionList, 22);
    EXPECT_EQ(first->item, 5);
    // Here the name list comes before the description list, 5 x 3 + 17 = 32 and then 33, while
    // group 1 above has them the other way round.
    const auto later = waybillHistoryItem(307); // group 3: lists in order
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->nameList, 32);
    EXPECT_EQ(later->descriptionList, 33);
}

// The waybill's history keys and the panel's item lists they name: a table's 101st item used to
// read the lists of a group that does not exist (key 500 read as group 5), and list numbers had no
// way back to the waybill group they stand for.
TEST(WaybillHistoryItems, KeysNameTheirTablesItemListsBothWays) {
    struct Case {
        long long rid;
        int table, item, nameList, descriptionList;
    };
    // Table t is group g = t + 1; name list 5g + 17 (+1 for the product table), the other 5g + 18 (-1).
    const Case cases[] = {
        {100, 0, 0, 23, 22},  // g 1: 5 + 18 = 23 names, 5 + 17 = 22 describes
        {199, 0, 99, 23, 22},
        {200, 1, 0, 27, 28},  // g 2: 10 + 17 = 27, 10 + 18 = 28
        {499, 3, 99, 37, 38}, // g 4: 20 + 17 = 37
        {500, 0, 100, 23, 22}, // keys from 500: (500 - 500) mod 4 = table 0, item 100
        {507, 3, 101, 37, 38}, // 7 mod 4 = 3, 7 div 4 + 100 = 101
    };
    // Checks a key in both directions. Up to 499 the hundreds give the group: 499 is group 4, so
    // table 3, with item 99.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rid);
        const auto item = waybillHistoryItem(c.rid);
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->table, c.table);
        EXPECT_EQ(item->item, c.item);
        EXPECT_EQ(item->nameList, c.nameList);
        EXPECT_EQ(item->descriptionList, c.descriptionList);
        // Backwards, an item below 100 gives (table + 1) x 100 + item, and a later one 500 + 4 x
        // (item - 100) + table: table 3 with item 101 gives 500 + 4 + 3 = 507. The two ranges
        // cannot collide, as the first ends at 499.
        EXPECT_EQ(waybillHistoryKey(c.table, c.item), c.rid);
    }
    // 99 lies just below the first group and 21 just below the first list; both must give no
    // value.
    EXPECT_FALSE(waybillHistoryItem(99).has_value());
    // List 22 + 5·group + list: 22 is group 0's keys, 23 its values, 38 group 3's values.
    EXPECT_FALSE(waybillItemList(21).has_value());
    // Groups are counted from 0 here, like the tables, whereas the hundreds in a history key count
    // from 1.
    const auto keys = waybillItemList(22);
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(keys->group, 0);
    EXPECT_EQ(keys->list, 0);
    // 38 - 22 = 16 = 5 x 3 + 1, hence group 3 and list 1.
    const auto values = waybillItemList(38);
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->group, 3);
    EXPECT_EQ(values->list, 1);
}

// The first text identifies the row. When it changes, the texts belong to another row and nothing
// is marked, however much differs.
TEST(FieldDifferences, MarksOnlyWithinTheSameRow) {
    FieldDifferences d;
    d.save({"1", "Иванов", "10"});
    // Marking also stores the new texts, so the name reported as changed here is no longer a
    // change in the next call.
    EXPECT_EQ(d.mark({"1", "Петров", "10"}), (std::vector<bool>{false, true, false}));
    // Compared with the texts saved by the last mark.
    EXPECT_EQ(d.mark({"1", "Петров", "11"}), (std::vector<bool>{false, false, true}));
    // The first text goes from 1 to 2, so the changed name and number are not reported.
    EXPECT_EQ(d.mark({"2", "Сидоров", "12"}), (std::vector<bool>{false, false, false}));
    // Rows wider than any fixed table are fine.
    QStringList wide;
    // The texts are 0 to 149. Column 0 stays the same, so the row counts as the same one and the
    // change in the last column must be marked.
    for (int i = 0; i < 150; ++i)
        wide << QString::number(i);
    // Replaces the saved row of three texts, so the width may differ from one row to the next.
    d.save(wide);
    wide[149] = QStringLiteral("x");
    EXPECT_TRUE(d.mark(wide)[149]);
}
