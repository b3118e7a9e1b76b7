// The program's side of the values a script takes and gives back. A table's entries are kept side
// by side in the order of their keys; without that order kept whatever order they are put in, a
// row put in before the last one would be lost or found under the wrong key, a key put in twice
// would stand twice, and the bounds read from the first and last integer key would be wrong.
#include "platform/script/value.h"

#include <gtest/gtest.h>

using script::Key;
using script::Table;
using script::Value;

namespace {

// The keys of a table in the order it holds them, as text: "-1 0 3 a b".
QString keysOf(const Value& v) {
    QStringList keys;
    for (const auto& [key, value] : v.table())
        keys << (std::holds_alternative<long long>(key) ? QString::number(std::get<long long>(key))
                                                        : std::get<QString>(key));
    return keys.join(u' ');
}

} // namespace

TEST(ScriptValueTable, EntriesStayInKeyOrderWhateverOrderTheyArePutIn) {
    struct Case {
        const char* what;
        std::vector<long long> keys;
    };
    const std::vector<Case> cases{
        {"rising", {-1, 0, 1, 2, 3}},
        {"falling", {3, 2, 1, 0, -1}},
        {"mixed", {1, -1, 3, 0, 2}},
        {"twice each", {2, 2, -1, 3, 0, 1, 3, -1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value t;
        // Each key holds the last value put in for it: ten times the key plus the time it came.
        for (std::size_t n = 0; n < c.keys.size(); ++n)
            t.set(c.keys[n], c.keys[n] * 10 + static_cast<long long>(n));
        EXPECT_EQ(keysOf(t), u"-1 0 1 2 3"_qs);
        EXPECT_EQ(t.table().size(), 5u);
        EXPECT_EQ(t.table().integerCount(), 5u);
        for (long long k = -1; k <= 3; ++k) {
            long long last = -1;
            for (std::size_t n = 0; n < c.keys.size(); ++n)
                if (c.keys[n] == k)
                    last = static_cast<long long>(n);
            EXPECT_EQ(t.at(k).toInteger(), k * 10 + last) << k;
        }
        EXPECT_TRUE(t.at(4).isNil());
        EXPECT_TRUE(t.at(-2).isNil());
    }
}

TEST(ScriptValueTable, TextKeysFollowTheIntegersAndAreFoundByName) {
    Value t;
    t.set(u"b"_qs, 2);
    t.set(5, u"five"_qs);
    t.set(u"a"_qs, 1);
    t.set(-3, u"minus three"_qs);
    t.set(u"b"_qs, 20); // put in again: the one entry changes
    // Integers from the lowest, then texts in their order: -3 5 a b.
    EXPECT_EQ(keysOf(t), u"-3 5 a b"_qs);
    EXPECT_EQ(t.table().integerCount(), 2u);
    EXPECT_EQ(t.field(u"a"_qs).toInteger(), 1);
    EXPECT_EQ(t.field(u"b"_qs).toInteger(), 20);
    EXPECT_TRUE(t.field(u"c"_qs).isNil());
    EXPECT_EQ(t.at(5).toString(), u"five"_qs);
    // An integer past the last one still goes before the texts.
    t.set(9, 9);
    EXPECT_EQ(keysOf(t), u"-3 5 9 a b"_qs);
    EXPECT_EQ(t.table().find(Key{9LL})->toInteger(), 9);
    EXPECT_EQ(t.table().find(Key{7LL}), nullptr);
}

TEST(ScriptValueTable, RowsOfRowsAndCopiesShareOneTableAsBefore) {
    Value sheet;
    sheet.set(2, 1, u"second"_qs);
    sheet.set(1, 1, u"first"_qs); // a row put in before the one there
    sheet.set(2, 2, 22);
    EXPECT_EQ(keysOf(sheet), u"1 2"_qs);
    EXPECT_EQ(sheet.at(1, 1).toString(), u"first"_qs);
    EXPECT_EQ(sheet.at(2, 1).toString(), u"second"_qs);
    EXPECT_EQ(sheet.at(2, 2).toInteger(), 22);
    // A copy is the same table: a change through one is seen through the other.
    Value copy = sheet;
    copy.set(3, 3);
    EXPECT_EQ(sheet.at(3).toInteger(), 3);
    // A table that holds itself takes a row set into its own entry.
    Value self;
    self.set(1, 0);
    self.set(2, self);
    self.set(2, 5, 55); // entry 2 is the table itself: key 5 goes into it
    EXPECT_EQ(keysOf(self), u"1 2 5"_qs);
    EXPECT_EQ(self.at(5).toInteger(), 55);
    self.set(2, 0); // breaks the circle, so that the table goes
}

TEST(ScriptValueTable, AListBecomesATableFromZero) {
    const Value v = Value::fromVariant(QVariantList{u"a"_qs, 2, QVariantList{3.5}});
    EXPECT_EQ(keysOf(v), u"0 1 2"_qs);
    EXPECT_EQ(v.at(0).toString(), u"a"_qs);
    EXPECT_EQ(v.at(1).toInteger(), 2);
    EXPECT_DOUBLE_EQ(v.at(2, 0).toDouble(), 3.5);
}

TEST(ScriptValueTable, RoomMadeAheadChangesNothingThatIsRead) {
    // A row given room for its entries first is a table at once, empty, and reads as one filled
    // without: keys 0 and 2 of 3 entries' room, nothing at 1.
    Value row = 5;
    row.reserve(3);
    EXPECT_TRUE(row.isTable());
    EXPECT_TRUE(row.table().empty());
    row.set(2, u"b"_qs);
    row.set(0, u"a"_qs);
    EXPECT_EQ(keysOf(row), u"0 2"_qs);
    EXPECT_TRUE(row.at(1).isNil());
    // Room in a table that has entries keeps them.
    row.reserve(100);
    EXPECT_EQ(row.at(0).toString(), u"a"_qs);
    EXPECT_EQ(row.at(2).toString(), u"b"_qs);
}
