// The database layer: a wrong type mapping or a lost parameter here corrupts every stored value.
#include "platform/fb/fb.h"
#include "support/tempdb.h"

#include <gtest/gtest.h>

using namespace fb;

namespace {

ConnectParams localParams(const QString& path, int dialect)
{
    ConnectParams p;
    p.database = path;
    p.dialect = dialect;
    return p;
}

ConnectParams routeParams(const testsupport::Route& route, const QString& path, int dialect)
{
    ConnectParams p = localParams(path, dialect);
    if (route.viaServer) {
        p.database = testsupport::serverHost() + u':' + path;
        p.user = testsupport::serverUser();
        p.password = testsupport::serverPassword();
    }
    return p;
}

} // namespace

class FbRoutes : public ::testing::TestWithParam<int> {};

TEST(FbDatabase, RoundTripsEveryColumnTypeInBothDialects)
{
    for (const auto& route : testsupport::availableRoutes()) {
        for (int dialect : {1, 3}) {
            SCOPED_TRACE(std::string(route.name) + " dialect " + std::to_string(dialect));
            testsupport::TempFolder dir;
            Database db;
            db.create(routeParams(route, dir.file("t.fdb"), dialect));
            Transaction tr(db);
            db.executeImmediate(tr, "create table T (ID integer, BIG numeric(18,0), F double precision, "
                                    "M numeric(15,2), S varchar(40), D timestamp, B blob sub_type 0, "
                                    "X blob sub_type 1)");
            tr.commit();
            Statement ins(tr, "insert into T (ID, BIG, F, M, S, D, B, X) values (:ID, :BIG, :F, :M, :S, :D, :B, :X)");
            const QDateTime when(QDate(2026, 12, 17), QTime(10, 30, 15));
            QByteArray blob("\x00\x01\x02zlib\xff", 8);
            ins.bind("ID", 7);
            ins.bind("big", 1234567890123LL);
            ins.bind("F", 0.1 + 0.2);
            ins.bind("M", 12.34);
            ins.bind("S", QStringLiteral("Окно \"двухстворчатое\" 'ПВХ'"));
            ins.bind("D", when);
            ins.bind("B", blob);
            ins.bind("X", QStringLiteral("длинный текст"));
            ins.execute();
            EXPECT_EQ(ins.rowsAffected(), 1);
            tr.commit();

            Statement sel(tr, "select ID, BIG, F, M, S, D, B, X from T where S = ?");
            sel.bind(0, QStringLiteral("Окно \"двухстворчатое\" 'ПВХ'"));
            sel.execute();
            ASSERT_TRUE(sel.next());
            EXPECT_EQ(sel.value("ID").toInt(), 7);
            EXPECT_EQ(sel.value("BIG").toLongLong(), 1234567890123LL);
            EXPECT_DOUBLE_EQ(sel.value("F").toDouble(), 0.1 + 0.2);
            EXPECT_DOUBLE_EQ(sel.value("M").toDouble(), 12.34);
            EXPECT_EQ(sel.value("D").toDateTime(), when);
            EXPECT_EQ(sel.value("B").toByteArray(), blob);
            EXPECT_EQ(sel.value("X").toString(), QStringLiteral("длинный текст"));
            EXPECT_EQ(sel.column(4).type, ColumnType::String);
            EXPECT_EQ(sel.column(4).size, 40);
            EXPECT_EQ(sel.column(6).type, ColumnType::Blob);
            EXPECT_FALSE(sel.next());
            tr.commit();
            db.drop();
        }
    }
}

TEST(FbDatabase, NullsAndQuotesStayValuesNotSql)
{
    testsupport::TempFolder dir;
    Database db;
    db.create(localParams(dir.file("n.fdb"), 3));
    Transaction tr(db);
    db.executeImmediate(tr, "create table T (ID integer, S varchar(60))");
    tr.commitRetaining();
    const QString hostile = QStringLiteral("x'); delete from T; --");
    execute(tr, "insert into T values (?, ?)", {1, hostile});
    execute(tr, "insert into T values (?, ?)", {2, QVariant()});
    tr.commit();
    EXPECT_EQ(selectValue(tr, "select count(*) from T")->toInt(), 2);
    EXPECT_EQ(selectValue(tr, "select S from T where ID = 1")->toString(), hostile);
    EXPECT_TRUE(selectValue(tr, "select S from T where ID = 2")->isNull());
    EXPECT_FALSE(selectValue(tr, "select S from T where ID = 3").has_value());
}

TEST(FbDatabase, ErrorsCarryFirebirdText)
{
    testsupport::TempFolder dir;
    Database db;
    try {
        db.attach(localParams(dir.file("missing.fdb"), 1));
        FAIL() << "attaching a missing file must fail";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("missing.fdb")) << e.what();
        EXPECT_NE(e.gdsCode(), 0);
    }
    db.create(localParams(dir.file("e.fdb"), 3));
    Transaction tr(db);
    try {
        Statement s(tr, "select * from NO_SUCH_TABLE");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("NO_SUCH_TABLE")) << e.what();
    }
}

TEST(FbDatabase, GeneratorsGiveConsecutiveValuesAndRefuseOddNames)
{
    testsupport::TempFolder dir;
    Database db;
    db.create(localParams(dir.file("g.fdb"), 1));
    Transaction tr(db);
    db.executeImmediate(tr, "create generator USERS_ID");
    tr.commitRetaining();
    const long long a = generatorNext(tr, "users_id");
    EXPECT_EQ(generatorNext(tr, "USERS_ID"), a + 1);
    EXPECT_THROW(generatorNext(tr, "X; drop table T"), EDatabaseError);
    EXPECT_THROW(generatorNext(tr, "NO_SUCH_ID"), EDatabaseError);
}

TEST(FbTransaction, CommitRetainingIsSeenByAnotherConnectionAndRollbackIsNot)
{
    testsupport::TempFolder dir;
    Database a;
    a.create(localParams(dir.file("c.fdb"), 3));
    {
        Transaction t(a);
        a.executeImmediate(t, "create table T (ID integer)");
        t.commit();
    }
    Database b;
    b.attach(localParams(dir.file("c.fdb"), 3));
    Transaction ta(a), tb(b);
    execute(ta, "insert into T values (1)");
    ta.commitRetaining();
    EXPECT_TRUE(ta.active());
    EXPECT_EQ(selectValue(tb, "select count(*) from T")->toInt(), 1);
    execute(ta, "insert into T values (2)");
    ta.rollback();
    EXPECT_EQ(selectValue(tb, "select count(*) from T")->toInt(), 1);
}

TEST(FbStatement, NamedParameterUsedTwiceAndColonsInsideQuotes)
{
    testsupport::TempFolder dir;
    Database db;
    db.create(localParams(dir.file("p.fdb"), 3));
    Transaction tr(db);
    Statement s(tr, "select ':NOT' || cast(:A as varchar(10)) from RDB$DATABASE where cast(:a as varchar(10)) = '5'");
    EXPECT_EQ(s.parameterCount(), 2);
    s.bind("A", QStringLiteral("5"));
    s.execute();
    ASSERT_TRUE(s.next());
    EXPECT_EQ(s.value(0).toString(), ":NOT5");
    EXPECT_THROW(s.bind("B", 1), EDatabaseError);
}
