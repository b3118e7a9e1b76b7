// Providers write changes through these statements; a value spliced into the text, a wrong key or a
// mis-ordered parameter would change the wrong row or open the database to injected SQL.
#include "platform/dataset/errors.h"
#include "platform/dataset/sqlstatement.h"

#include <gtest/gtest.h>

using namespace dataset;

TEST(SqlStatement, ChangesBecomeParameterisedStatements) {
    // A change lists its kind, key columns, new values and, optionally, the values as read.
    // Parameters are compared in order, since each question mark takes the next one.
    struct Case {
        const char* name;
        Change change;
        QString sql;
        std::vector<QVariant> params;
    } cases[] = {
        {"insert",
         {ChangeKind::Insert, {}, {{"ID", 6}, {"NAME", "O'Brien; DROP TABLE OFFERS"}}},
         "INSERT INTO OFFERS (ID, NAME) VALUES (?, ?)",
         {6, "O'Brien; DROP TABLE OFFERS"}},
        {"update",
         {ChangeKind::Update, {{"ID", 2}}, {{"NAME", "X"}, {"ZSUM", QVariant()}}},
         "UPDATE OFFERS SET NAME = ?, ZSUM = ? WHERE ID = ?",
         {"X", QVariant(), 2}},
        {"update by two keys, one null",
         {ChangeKind::Update, {{"PID", 5}, {"C_ID", QVariant()}}, {{"ZVALUE", 1}}},
         "UPDATE OFFERS SET ZVALUE = ? WHERE PID = ? AND C_ID IS NULL",
         {1, 5}},
        {"delete", {ChangeKind::Delete, {{"ID", 4}}, {}}, "DELETE FROM OFFERS WHERE ID = ?", {4}},
        // Only while the changed columns still hold what was read: another user's save since then
        // makes the update touch no row instead of being overwritten.
        {"update of a row as read",
         {ChangeKind::Update, {{"ID", 2}}, {{"NOTEXT", "FROM_B"}, {"ZREM", "x"}}, {{"NOTEXT", "old"}, {"ZREM", QVariant()}}},
         "UPDATE OFFERS SET NOTEXT = ?, ZREM = ? WHERE ID = ? AND NOTEXT = ? AND ZREM IS NULL",
         {"FROM_B", "x", 2, "old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New values come first, then keys, then the values as read. A null in the WHERE part
        // becomes IS NULL and takes no parameter: the update by two keys names three columns but
        // passes only 1 and 5.
        const Statement st = statementFor("OFFERS", c.change);
        EXPECT_EQ(st.sql, c.sql);
        EXPECT_EQ(st.params, c.params);
    }
}

TEST(SqlStatement, RefusesNamesThatAreNotIdentifiersAndChangesWithoutKey) {
    // This change is valid by itself, so a throw in the loop can only come from the table name.
    const Change ok{ChangeKind::Delete, {{"ID", 1}}, {}};
    // A table name cannot be a parameter and goes into the text as it is. Hence an empty name, a
    // leading digit, a space or a semicolon is refused.
    for (const char* table : {"OFFERS; DROP TABLE X", "", "1OFFERS", "OFF ERS"}) {
        SCOPED_TRACE(table);
        EXPECT_THROW(statementFor(table, ok), EDatabaseError);
    }
    // Column names are spliced in too, so the same check covers the keys here and the columns of
    // the values as read below.
    EXPECT_THROW(statementFor("OFFERS", {ChangeKind::Update, {{"ID=1 OR 1", 1}}, {{"NAME", "x"}}}),
                 EDatabaseError);
    EXPECT_THROW(statementFor("OFFERS", {ChangeKind::Update, {{"ID", 1}}, {{"NAME", "x"}}, {{"NAME='' OR 1", "y"}}}),
                 EDatabaseError);
    EXPECT_THROW(statementFor("OFFERS", {ChangeKind::Delete, {}, {}}), EDatabaseError)
        << "would delete every row";
    // An update without new values is no error: it gives an empty text, which callers must expect.
    EXPECT_TRUE(statementFor("OFFERS", {ChangeKind::Update, {{"ID", 1}}, {}}).sql.isEmpty());
    EXPECT_NO_THROW(statementFor("RDB$FIELDS", ok));
}

TEST(SqlStatement, NamedParametersBecomePositionalOutsideQuotesAndComments) {
    // Names match without regard to case, and a repeated name repeats its value, giving 5, 1.5, 5.
    // The line comment ends at the line break, so the last :id is a parameter again.
    const Statement st = bindParams(
        "select * from offers where clientid=:ID and note<>':ID' /* :X */ and zsum > :sum -- :Y\n and id=:id",
        {{"id", 5}, {"SUM", 1.5}});
    EXPECT_EQ(st.sql,
              "select * from offers where clientid=? and note<>':ID' /* :X */ and zsum > ? -- :Y\n and id=?");
    EXPECT_EQ(st.params, (std::vector<QVariant>{5, 1.5, 5}));

    // Parameters with an empty name are taken by position, in the order of the question marks.
    const Statement pos = bindParams("update t set a=? where b=?", {{{}, "x"}, {{}, 2}});
    EXPECT_EQ(pos.params, (std::vector<QVariant>{"x", 2}));
    // A placeholder without a value is an error, whether named or positional; it is not filled
    // with null.
    EXPECT_THROW(bindParams("select * from t where a=:A", {}), EDatabaseError);
    EXPECT_THROW(bindParams("select * from t where a=?", {}), EDatabaseError);
    // The doubled quote does not end the literal, so :A is still inside it and stays as text.
    EXPECT_EQ(bindParams("select 'It''s :A' from t", {}).sql, "select 'It''s :A' from t");
}
