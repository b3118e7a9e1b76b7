// The shipped databases: a script that fails half-way or a second run that overwrites a firm's data
// would only show on a customer's machine.
#include "data/passwordhash.h"
#include "data/shippeddatabases.h"
#include "data/trmsrv.h"
#include "support/tempdb.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace data;

TEST(ShippedDatabases, ScriptsNameTheirDatabase)
{
    const QStringList names = shippedScriptNames();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& n : names) {
        SCOPED_TRACE(n.toStdString());
        const QString db = scriptDatabase(shippedScript(n));
        EXPECT_TRUE(db == u"global" || db == u"offers" || db == u"store");
    }
    EXPECT_EQ(scriptDatabase("-- database: store\ncreate table X (ID integer);"), "store");
    EXPECT_EQ(scriptDatabase("create table X (ID integer);"), "global");
}

TEST(ShippedDatabases, CreatesAllThreeThenRefusesToOverwrite)
{
    testsupport::TempFolder dir;
    createShippedDatabases(dir.path());
    TRMSRV srv;
    srv.DbFolderGlobal = dir.path();
    srv.DbFolderOffers = dir.path();
    srv.SetupConnections();
    struct Case {
        int db;
        const char* table;
    } cases[] = {{DbGlobal, "GOODS"},   {DbGlobal, "PARAMS"},    {DbGlobal, "PROFSYS"},   {DbGlobal, "USERCONFIG"},
                 {DbOffers, "USERS"},   {DbOffers, "OFFERS"},    {DbOffers, "CONSTRUCTIONS"},
                 {DbStore, "GOODS"},    {DbStore, "INOUT"},      {DbStore, "CUSTOMERS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_TRUE(fb::selectValue(srv.transaction(c.db), "select 1 from RDB$RELATIONS where RDB$RELATION_NAME = ?",
                                    {QString::fromLatin1(c.table)})
                        .has_value());
    }
    for (int db : {int(DbGlobal), int(DbOffers), int(DbStore)}) {
        EXPECT_EQ(srv.database(db).dialect(), 1);
        srv.closeDatabase(db);
    }

    const QString global = dir.file(kGlobalFile);
    const auto size = QFileInfo(global).size();
    const auto modified = QFileInfo(global).lastModified();
    EXPECT_THROW(createShippedDatabases(dir.path()), fb::EDatabaseError);
    EXPECT_EQ(QFileInfo(global).size(), size);
    EXPECT_EQ(QFileInfo(global).lastModified(), modified);
}

TEST(ShippedDatabases, DemoUserLogsIn)
{
    testsupport::TempFolder dir;
    createShippedDatabases(dir.path());
    TRMSRV srv;
    srv.DbFolderGlobal = dir.path();
    srv.DbFolderOffers = dir.path();
    EXPECT_EQ(srv.Login("DEMO", "wrong"), 1);
    EXPECT_EQ(srv.Login("DEMO", "demo"), 0);
    EXPECT_TRUE(srv.isConnected(DbModels));
    EXPECT_TRUE(QFileInfo::exists(dir.file("RM_DEMO.fdb")));
}

// The login window writes names in capitals: a demo user shipped as "manager" could never be
// reached and typing it registered a new user MANAGER instead. The shipped passwords are hashes
// like every other user's, never clear text in the file.
TEST(ShippedDatabases, DemoUsersAreReachableUnderCapitalNamesAndStoredAsHashes)
{
    testsupport::TempFolder dir;
    createShippedDatabases(dir.path());
    TRMSRV srv;
    srv.DbFolderGlobal = dir.path();
    srv.DbFolderOffers = dir.path();
    srv.SetupConnections();
    const auto stored = [&srv] {
        std::vector<std::pair<QString, QString>> rows;
        fb::Statement s(srv.transaction(DbOffers), "select NAME, PASSWRD from USERS order by ID");
        s.execute();
        while (s.next())
            rows.emplace_back(s.value(0).toString().trimmed(), s.value(1).toString().trimmed());
        return rows;
    };
    const auto before = stored();
    ASSERT_EQ(before.size(), 2u);
    for (const auto& [name, password] : before) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(name, name.toUpper());
        EXPECT_TRUE(isPasswordHash(password));
    }
    srv.closeDatabase(DbOffers);

    // What the login window makes of the names typed in small letters.
    const struct {
        const char* typed;
        const char* password;
    } users[] = {{"demo", "demo"}, {"manager", "manager"}};
    for (const auto& u : users) {
        SCOPED_TRACE(u.typed);
        EXPECT_EQ(srv.Login(QString::fromLatin1(u.typed).toUpper(), QString::fromLatin1(u.password)), 0);
        EXPECT_TRUE(srv.isConnected(DbModels));
    }
    EXPECT_EQ(srv.Login("MANAGER", "MANAGER"), 1);
    srv.SetupConnections();
    EXPECT_EQ(stored().size(), 2u); // nobody registered on the way
}

// The demo shows a firm's day: an order saved without a typed number gets the next one instead of
// printing an empty "№" on every document.
TEST(ShippedDatabases, DemoNumbersItsOrders)
{
    testsupport::TempFolder dir;
    createShippedDatabases(dir.path());
    TRMSRV srv;
    srv.DbFolderGlobal = dir.path();
    srv.DbFolderOffers = dir.path();
    srv.SetupConnections();
    const auto row = fb::selectValue(srv.transaction(DbGlobal), "select I1 from USERCONFIG where ID = 13");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->toInt(), 1);
}
