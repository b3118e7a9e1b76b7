// Script splitting: a terminator inside a string or a procedure body must not cut a statement.
#include "platform/fb/script.h"
#include "support/tempdb.h"

#include <gtest/gtest.h>

using namespace fb;

// SET TERM lines switch the terminator and are not returned as statements, so under ^ the body "x;
// y; end" stays whole. Pieces holding only blanks or a comment yield nothing, and a last statement
// needs no terminator.
TEST(Script, SplitsOnTerminatorOutsideQuotesAndComments)
{
    struct Case {
        QString script;
        QStringList expected;
    } cases[] = {
        {"a; b;", {"a", "b"}},
        {"insert into t values ('x;y'); -- c;\nb", {"insert into t values ('x;y')", "b"}},
        {"a /* ; */ ; ", {"a"}},
        {"SET TERM ^ ;\ncreate procedure p as begin x; y; end^\nSET TERM ; ^\nz;",
         {"create procedure p as begin x; y; end", "z"}},
        {";;  ;", {}},
        {"select 'it''s;' from d", {"select 'it''s;' from d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        QStringList got = splitScript(c.script);
        // Whitespace runs collapse on both sides, so the comparison ignores line breaks and
        // padding, even inside quotes.
        for (auto& s : got)
            s = s.simplified();
        QStringList want = c.expected;
        for (auto& s : want)
            s = s.simplified();
        EXPECT_EQ(got, want);
    }
}

TEST(Script, RunsDdlTriggersAndReportsTheFailingStatement)
{
    testsupport::TempFolder dir;
    Database db;
    ConnectParams p;
    p.database = dir.file("s.fdb");
    p.dialect = 1;
    db.create(p);
    Transaction tr(db);
    ScriptRunner runner(tr);
    // The commit in the script makes the new table usable by the insert after it. That insert
    // gives no ID, so the trigger draws one from the fresh generator: 0 + 1 = 1.
    runner.run("SET SQL DIALECT 1;\n"
               "create domain DID as integer;\n"
               "create table T (ID DID, NAME varchar(20));\n"
               "create generator T_ID;\n"
               "SET TERM ^ ;\n"
               "create trigger T_BI for T before insert as begin if (new.ID is null) then new.ID = gen_id(T_ID, 1); end^\n"
               "SET TERM ; ^\n"
               "commit;\n"
               "insert into T (NAME) values ('a;b');\n");
    // The select and the second script reuse tr, so it must stay usable after a commit.
    tr.commit();
    EXPECT_EQ(selectValue(tr, "select ID from T where NAME = 'a;b'")->toInt(), 1);
    // The first insert is valid, so the error must come from the second and carry its text.
    try {
        runner.run("insert into T (NAME) values ('ok');\ninsert into NOPE values (1);");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("insert into NOPE")) << e.what();
    }
}
