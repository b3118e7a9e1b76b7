// The server data module against real databases: a login check that lets a wrong password through,
// a key that is not consecutive or an audit row in the wrong columns would all go unnoticed otherwise.
#include "data/passwordhash.h"
#include "data/trmsrv.h"
#include "platform/fb/script.h"
#include "support/tempdb.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace data;

namespace {

// Each test database begins with these domains, since make() puts them ahead of its own script, so
// the table definitions below can use the short type names. The text is plain ASCII and may be
// read as Latin-1, while the scripts after it hold Cyrillic and are read as UTF-8.
const char* kDomains = "create domain DID as integer;\n"
                       "create domain DIDNULL as integer;\n"
                       "create domain DNAME as varchar(100);\n"
                       "create domain DNAME255 as varchar(255);\n"
                       "create domain DFLOAT as double precision;\n"
                       "create domain DDATE as date;\n"
                       "create domain DBLOB as blob sub_type 0 segment size 80;\n";

// The smallest databases the login, the keys and the audit log need.
class Databases {
public:
    // Builds the global, offers and store databases in a fresh folder. No models database is made
    // here, because Login is expected to create it. The seeded keys, counts and stamps are what
    // the tests reckon with, so a change to a row here shifts their expected numbers.
    explicit Databases(const testsupport::Route& route) : route_(route)
    {
        // GOODS has a column, ONLYGLOBAL, that the store's GOODS lacks, so a copy into the store
        // has to work with the columns both tables share. The stamp 'v1' differs from the store's
        // 'v0', which makes the first store login copy.
        make(kGlobalFile, "create table PARAMS (ID DID, P_ID DID, NAME DNAME, EXPR DNAME255);\n"
                          "insert into PARAMS (ID, EXPR) values (0, 'v1');\n"
                          "create table GOODS (ID DID, NAME DNAME, PRICE DFLOAT, ONLYGLOBAL DNAME);\n"
                          "insert into GOODS values (1, 'Профиль 58', 10.5, 'x');\n"
                          "insert into GOODS values (2, 'Штапик', 2.25, 'y');\n"
                          "create table GOODCAT (ID DID, PID DID, NAME DNAME);\n"
                          "insert into GOODCAT values (1, 0, 'Профили');\n");
        // The passwords start as clear text. USERS_ID stands at 10, above the three seeded keys,
        // so the first registered user gets 11. Two constructions have parent 5 and one has parent
        // 6, which gives the parent filter different row counts to show.
        make(kOffersFile, "create table USERS (ID DID, NAME DNAME, PASSWRD DNAME, FILT DNAME255);\n"
                          "create generator USERS_ID;\n"
                          "set generator USERS_ID to 10;\n"
                          "insert into USERS (ID, NAME, PASSWRD) values (1, 'manager', 'manager');\n"
                          "insert into USERS (ID, NAME, PASSWRD) values (2, 'BOSS', 'boss');\n"
                          "insert into USERS (ID, NAME, PASSWRD) values (3, 'OlbarnUser', 'o');\n"
                          "create table CONSTRUCTIONS (ID DID, PID DID, NAME DNAME);\n"
                          "insert into CONSTRUCTIONS values (1, 5, 'a');\n"
                          "insert into CONSTRUCTIONS values (2, 5, 'b');\n"
                          "insert into CONSTRUCTIONS values (3, 6, 'c');\n"
                          "create unique index CONSTRUCTIONS_ID_UQ on CONSTRUCTIONS (ID);\n"
                          "create table NOTES (ID DID, NOTE blob sub_type 1, PIC DBLOB);\n"
                          "insert into NOTES values (1, 'старая заметка', 'old picture');\n"
                          "create generator CONSTRUCTIONS_ID;\n");
        // Good 9 exists only here: after a copy it must be gone, which tells replacing the table
        // from adding to it. The INOUT generator is not set, so its first key is 1.
        make(kStoreFile, "create table PARAMS (ID DID, P_ID DID, NAME DNAME, EXPR DNAME255);\n"
                         "insert into PARAMS (ID, EXPR) values (0, 'v0');\n"
                         "insert into PARAMS (ID, EXPR) values (1, 'v0');\n"
                         "create table GOODS (ID DID, NAME DNAME, PRICE DFLOAT);\n"
                         "insert into GOODS values (9, 'старый', 1);\n"
                         "create table GOODCAT (ID DID, PID DID, NAME DNAME);\n"
                         "create table INOUT (ID DID, I_PID DID, G_ID DID);\n"
                         "create generator INOUT_ID;\n");
    }

    // Must run before Login, which opens its connections from these fields. On the embedded route
    // host, user and password stay empty.
    void configure(TRMSRV& srv) const
    {
        srv.DbHostPrefix = route_.viaServer ? testsupport::serverHost() : QString();
        srv.DbFolderGlobal = dir_.path();
        srv.DbFolderOffers = dir_.path();
        srv.DbUser = route_.viaServer ? testsupport::serverUser() : QString();
        srv.DbPassword = route_.viaServer ? testsupport::serverPassword() : QString();
    }

    QString file(const QString& name) const { return dir_.file(name); }

    // A separate connection for checking what the module wrote.
    fb::ConnectParams params(const QString& fileName) const
    {
        // Used both to create the files and to attach to them later. The server route turns the
        // path into host:path and adds the credentials; the embedded route opens the bare path.
        // Dialect 1 is set here, whereas the models database made by Login has dialect 3.
        fb::ConnectParams p;
        p.database = dir_.file(fileName);
        p.dialect = 1;
        if (route_.viaServer) {
            p.database = testsupport::serverHost() + u':' + p.database;
            p.user = testsupport::serverUser();
            p.password = testsupport::serverPassword();
        }
        return p;
    }

    // Attaches anew on each call, so it sees only what the module has committed; a change still
    // pending in the module's transaction does not show up. When no row is found the result is a
    // null QVariant, which toInt() turns into 0.
    QVariant query(const QString& fileName, const QString& sql) const
    {
        fb::Database db;
        db.attach(params(fileName));
        fb::Transaction tr(db);
        return fb::selectValue(tr, sql).value_or(QVariant());
    }

private:
    // Creates the file, runs the domains and the given script, and commits, so that connections
    // opened later find the tables and rows. The connection closes on return, before a TRMSRV
    // opens the same file.
    void make(const QString& fileName, const char* sql)
    {
        fb::Database db;
        db.create(params(fileName));
        fb::Transaction tr(db);
        fb::ScriptRunner(tr).run(QString::fromLatin1(kDomains) + QString::fromUtf8(sql));
        tr.commit();
    }

    testsupport::Route route_;
    // The tests declare Databases ahead of their TRMSRV objects. Locals are destroyed in reverse
    // order, so the module is gone before this folder object is.
    testsupport::TempFolder dir_;
};

} // namespace

// The cases run in order on one set of databases and build on each other. NEWBIE must be refused
// under the closed list before the open list registers him, and newcomer's second login succeeds
// only because his first one left a row behind.
TEST(TRMSRVLogin, UsersTableCasesOnEveryRoute)
{
    for (const auto& route : testsupport::availableRoutes()) {
        SCOPED_TRACE(route.name);
        Databases dbs(route);
        struct Case {
            const char* user;
            const char* password;
            bool closed;
            // What Login returns: 0 for accepted, 1 for refused.
            int result;
            // Not tied to the result: newcomer's first login adds his row and is still refused.
            bool rowAdded;
            bool modelsDb;
        } cases[] = {
            {"manager", "manager", false, 0, false, false}, // small letters: no models database
            {"manager", "wrong", false, 1, false, false},
            {"NEWBIE", "pw", true, 1, false, false},       // closed list
            {"NEWBIE", "pw", false, 0, true, true},        // open list: registered and accepted
            {"newcomer", "pw", false, 1, true, false},     // registered, refused this time
            {"newcomer", "pw", false, 0, false, false},    // and accepted the next
            {"BOSS", "boss", true, 0, false, true},
        };
        // A new TRMSRV for each case means that only the database files carry anything over from
        // one login to the next.
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.user) + "/" + c.password);
            // Counted over a separate connection before and after, so a registered row passes only
            // if Login has committed it, even where it returned 1.
            const int before = dbs.query(kOffersFile, "select count(*) from USERS").toInt();
            TRMSRV srv;
            dbs.configure(srv);
            srv.ClosedUserList = c.closed;
            EXPECT_EQ(srv.Login(c.user, c.password), c.result);
            const int after = dbs.query(kOffersFile, "select count(*) from USERS").toInt();
            EXPECT_EQ(after, before + (c.rowAdded ? 1 : 0));
            // Connections are checked for accepted logins only. None of these users is the store
            // user, so the store must stay closed for each of them.
            if (c.result == 0) {
                EXPECT_EQ(srv.UserName, c.user);
                EXPECT_TRUE(srv.isConnected(DbGlobal));
                EXPECT_TRUE(srv.isConnected(DbOffers));
                EXPECT_EQ(srv.isConnected(DbModels), c.modelsDb);
                EXPECT_FALSE(srv.isConnected(DbStore));
            }
        }
        // The registered row took the next key and holds no clear password.
        EXPECT_EQ(dbs.query(kOffersFile, "select ID from USERS where NAME = 'NEWBIE'").toInt(), 11);
        // The 'NEWBIE' row was registered from the password "pw" in the fourth case; what is
        // stored must be recognised as a hash, not as that text.
        const QString stored = dbs.query(kOffersFile, "select PASSWRD from USERS where NAME = 'NEWBIE'").toString();
        EXPECT_TRUE(isPasswordHash(stored));
        // Clear-text rows are rewritten as hashes once they matched.
        EXPECT_TRUE(isPasswordHash(dbs.query(kOffersFile, "select PASSWRD from USERS where ID = 1").toString()));
    }
}

// Logs the same capitals-only user in twice with two modules. The first login registers him and
// creates his models database, the second must open that file again. The generator values tell the
// two cases apart.
TEST(TRMSRVLogin, CapitalsUserGetsModelsDatabaseOnce)
{
    Databases dbs({"embedded", false});
    // The file name is RM_, the user name and .fdb, in the offers and global folder.
    const QString models = dbs.file("RM_NEWBIE.fdb");
    {
        TRMSRV srv;
        dbs.configure(srv);
        ASSERT_EQ(srv.Login("NEWBIE", "x"), 0);
        ASSERT_TRUE(QFileInfo::exists(models));
        fb::Transaction& tr = srv.transaction(DbModels);
        EXPECT_EQ(srv.database(DbModels).dialect(), 3);
        for (const char* t : {"LINII", "MODELI", "UGOLS"}) {
            SCOPED_TRACE(t);
            // selectValue gives an empty optional when no row matches, so has_value() is the test
            // for the table's existence.
            EXPECT_TRUE(fb::selectValue(tr, "select 1 from RDB$RELATIONS where RDB$RELATION_NAME = ?", {QString(t)})
                            .has_value());
            // This call also uses up the value: LINII's generator now stands at 1, so the second
            // login below must get 2. A newly made database would give 1 again.
            EXPECT_EQ(srv.GenIdModels(t), 1); // generators start at 0
        }
        // Coordinates keep more than the model's tolerance.
        fb::execute(tr, "insert into LINII (ID, X1) values (1, ?)", {12.3456789012});
        // Twelve significant digits are more than a single precision column could return; it would
        // read back about 12.345679. The comparison therefore proves that X1 is stored as double.
        EXPECT_DOUBLE_EQ(fb::selectValue(tr, "select X1 from LINII")->toDouble(), 12.3456789012);
        tr.commit();
    }
    const auto modified = QFileInfo(models).lastModified();
    TRMSRV again;
    dbs.configure(again);
    ASSERT_EQ(again.Login("NEWBIE", "x"), 0);
    EXPECT_EQ(again.GenIdModels("LINII"), 2); // the same database, not a new one
    Q_UNUSED(modified);
}

// The user name becomes part of a file name, so names with a path separator, a blank or a
// semicolon must raise an exception rather than return 1. All four have only capitals, the kind of
// name that would otherwise get a models database.
TEST(TRMSRVLogin, NamesThatCouldLeaveTheFolderAreRefused)
{
    Databases dbs({"embedded", false});
    for (const char* name : {"../X", "A/B", "A B", "X;Y"}) {
        SCOPED_TRACE(name);
        TRMSRV srv;
        dbs.configure(srv);
        EXPECT_THROW(srv.Login(name, "p"), fb::EDatabaseError);
    }
    // Still the three seeded users: the names were rejected before anything was registered,
    // although the user list was open.
    EXPECT_EQ(dbs.query(kOffersFile, "select count(*) from USERS").toInt(), 3);
}

// Covers both branches of the store copy. The seeded stamps differ, so the first login copies; the
// test then makes them equal, and the second login must leave the store's goods alone.
TEST(TRMSRVLogin, StoreUserCopiesGoodsOnlyWhenStampsDiffer)
{
    Databases dbs({"embedded", false});
    {
        TRMSRV srv;
        dbs.configure(srv);
        ASSERT_EQ(srv.Login("OlbarnUser", "o"), 0);
    }
    // Goods 1 and 2 have come over from the global database and the old good 9 is gone; had the
    // rows merely been added there would be 3.
    EXPECT_EQ(dbs.query(kStoreFile, "select count(*) from GOODS").toInt(), 2);
    EXPECT_EQ(dbs.query(kStoreFile, "select NAME from GOODS where ID = 1").toString(), QStringLiteral("Профиль 58"));
    EXPECT_EQ(dbs.query(kStoreFile, "select count(*) from GOODCAT").toInt(), 1);
    EXPECT_EQ(dbs.query(kStoreFile, "select EXPR from PARAMS where ID = 1").toString(), "v1");
    // The stamps differ still (row 0 of the store is not the copy mark), so put an extra row
    // in and make them equal: nothing is copied then.
    {
        fb::Database db;
        fb::ConnectParams p;
        p.database = dbs.file(kStoreFile);
        p.dialect = 1;
        db.attach(p);
        fb::Transaction tr(db);
        // Row 1 already holds 'v1' from the copy, but row 0 still has 'v0'. Setting row 0 to 'v1'
        // makes it match the global stamp, and this is what stops the next copy.
        fb::execute(tr, "update PARAMS set EXPR = 'v1' where ID = 0");
        fb::execute(tr, "insert into GOODS values (99, 'local', 0)");
        tr.commit();
    }
    TRMSRV srv;
    dbs.configure(srv);
    ASSERT_EQ(srv.Login("OlbarnUser", "o"), 0);
    // The two copied goods plus the local good 99. Another copy would have thrown 99 away and left
    // 2.
    EXPECT_EQ(dbs.query(kStoreFile, "select count(*) from GOODS").toInt(), 3);
}

// Keys come from the generator named after the table with _ID added. A table without a generator
// must raise, because a made-up key could collide with an existing row.
TEST(TRMSRVKeys, ConsecutiveKeysAndMissingGeneratorRaises)
{
    Databases dbs({"embedded", false});
    TRMSRV srv;
    dbs.configure(srv);
    ASSERT_EQ(srv.Login("BOSS", "boss"), 0);
    const long long a = srv.GenIdOffers("USERS");
    // Mixed case must reach the same generator as capitals, so the value goes on from a instead of
    // starting another count.
    EXPECT_EQ(srv.GenIdOffers("Users"), a + 1);
    EXPECT_THROW(srv.GenIdOffers("NOSUCH"), fb::EDatabaseError);
    // BOSS is not the store user and his login leaves the store closed, so the GenIdStore calls
    // also show that the store is connected when first needed.
    EXPECT_THROW(srv.GenIdStore("NOSUCH"), fb::EDatabaseError);
    EXPECT_EQ(srv.GenIdStore("INOUT"), 1);
}

// The offers script makes no OFFERSSTAT table, so the first logged change has to create it. The
// two rows must then get the keys 2 and 3.
TEST(TRMSRVAudit, FirstRowCreatesTheTableAndTakesIdTwo)
{
    for (const auto& route : testsupport::availableRoutes()) {
        SCOPED_TRACE(route.name);
        Databases dbs(route);
        TRMSRV srv;
        dbs.configure(srv);
        ASSERT_EQ(srv.Login("BOSS", "boss"), 0);
        srv.LogOfferChange(17, 3, AuditDeleteOrder, "old", "new", "old2", "new2", "12 / Иванов :PC", 99.5);
        // A second row with empty texts, a sum of 0 and -1 as the construction number shows that
        // such values are accepted and that the key counts on.
        srv.LogOfferChange(18, -1, AuditPrint, "", "", "", "", "x", 0);
        fb::Transaction& tr = srv.transaction(DbOffers);
        // With select * the columns arrive in the table's own order, so the list below checks how
        // the table was created and not only which names it has.
        fb::Statement s(tr, "select * from OFFERSSTAT order by ID");
        s.execute();
        ASSERT_TRUE(s.next());
        const QStringList expectedColumns{"ID",      "USERID",  "ZDATE",      "ZMAKE",      "ZOFFERSID", "ZCONSTRID",
                                          "ZSUM",    "ZOLDRED", "ZNEWRED",    "ZOLDINCRED", "ZNEWINCRED", "ZNAME"};
        QStringList columns;
        for (int i = 0; i < s.columnCount(); ++i)
            columns << s.column(i).name;
        EXPECT_EQ(columns, expectedColumns);
        EXPECT_EQ(s.value("ID").toInt(), 2);
        // The 2 is BOSS's key in USERS, taken from the login and not passed to LogOfferChange.
        EXPECT_EQ(s.value("USERID").toInt(), 2);
        EXPECT_EQ(s.value("ZMAKE").toInt(), AuditDeleteOrder);
        EXPECT_EQ(s.value("ZOFFERSID").toInt(), 17);
        EXPECT_EQ(s.value("ZCONSTRID").toInt(), 3);
        EXPECT_DOUBLE_EQ(s.value("ZSUM").toDouble(), 99.5);
        // The fourth of the text arguments. Together with the numbers above it shows that no
        // argument slipped into a neighbouring column.
        EXPECT_EQ(s.value("ZNEWINCRED").toString(), "new2");
        // The colon and the Cyrillic letters must come back unchanged; a colon would do harm if
        // the text were parsed for named parameters.
        EXPECT_EQ(s.value("ZNAME").toString(), QStringLiteral("12 / Иванов :PC"));
        // The row is stamped with the current time, so the check allows a minute's difference
        // either way.
        EXPECT_LE(qAbs(s.value("ZDATE").toDateTime().secsTo(QDateTime::currentDateTime())), 60);
        ASSERT_TRUE(s.next());
        EXPECT_EQ(s.value("ID").toInt(), 3);
    }
}

// Registration answers whether the table was new, ignoring case. The parent setters answer whether
// the filter needs a new fetch, and fetch() then returns only the children of the parent set last.
TEST(TRMSRVProviders, RegisteringAndParentFilters)
{
    Databases dbs({"embedded", false});
    TRMSRV srv;
    dbs.configure(srv);
    ASSERT_EQ(srv.Login("BOSS", "boss"), 0);
    EXPECT_TRUE(srv.RegisterTable(DbOffers, "constructions"));
    // The same table in other letters counts as registered already, hence false.
    EXPECT_FALSE(srv.RegisterTable(DbOffers, "Constructions"));
    // A dataset named after one table reads through another's provider.
    SqlProvider* p = srv.providerForDataSet(DbGlobal, "optprofiles11", "dsp_goods");
    EXPECT_EQ(p->tableName(), "GOODS");
    EXPECT_NE(srv.provider("dsp_optprofiles11"), nullptr);
    // The name must be a plain table name; anything more is refused with an exception instead of
    // ending up in SQL.
    EXPECT_THROW(srv.RegisterTable(DbOffers, "x; drop table USERS"), fb::EDatabaseError);

    // Parent 0 answers true even when repeated, whereas a repeated 5 answers false because the
    // filter is already in force.
    EXPECT_TRUE(srv.SetConstructionsPID(0));
    EXPECT_TRUE(srv.SetConstructionsPID(0));
    EXPECT_TRUE(srv.SetConstructionsPID(5));
    EXPECT_FALSE(srv.SetConstructionsPID(5));
    // Constructions 1 and 2 have parent 5; after the switch to 6 only construction 3 is left.
    EXPECT_EQ(srv.fetch("dsp_constructions").rows.size(), 2u);
    EXPECT_TRUE(srv.SetConstructionsPID(6));
    EXPECT_EQ(srv.fetch("dsp_constructions").rows.size(), 1u);
    EXPECT_THROW(srv.SetTablescPID(1), fb::EDatabaseError); // not registered
}

TEST(TRMSRVProviders, AppliedChangesAreCommittedWhereTheRulesSay)
{
    Databases dbs({"embedded", false});
    TRMSRV srv;
    dbs.configure(srv);
    ASSERT_EQ(srv.Login("BOSS", "boss"), 0);
    srv.RegisterTable(DbOffers, "constructions");
    SqlProvider* p = srv.provider("dsp_constructions");
    fb::Transaction& tr = srv.transaction(DbOffers);
    using dataset::ChangeKind;
    // A change holds its kind, the key values that find the row and the new column values. apply()
    // returns the number of rows it touched, so 1 proves that the key hit exactly one row.
    EXPECT_EQ(p->apply(tr, {ChangeKind::Insert, {}, {{"ID", 10}, {"PID", 7}, {"NAME", "новая"}}}), 1);
    // The apostrophe in the new value would break the statement if it were put into the SQL text
    // unescaped.
    EXPECT_EQ(p->apply(tr, {ChangeKind::Update, {{"ID", 10}}, {{"NAME", "it's"}}}), 1);
    EXPECT_EQ(p->apply(tr, {ChangeKind::Delete, {{"ID", 1}}, {}}), 1);
    // afterApply() settles whether the provider's changes are committed. The queries that follow
    // use their own connection and would not see the three changes without that commit.
    srv.afterApply(*p);
    EXPECT_EQ(dbs.query(kOffersFile, "select NAME from CONSTRUCTIONS where ID = 10").toString(), "it's");
    // Three seeded rows, one inserted and one deleted make 3 again.
    EXPECT_EQ(dbs.query(kOffersFile, "select count(*) from CONSTRUCTIONS").toInt(), 3);
    // Global providers apply without committing.
    SqlProvider* goods = srv.provider("dsp_goods");
    EXPECT_FALSE(goods->commitAfterApply());
    // An update without key values could match the whole table, so it must raise before any row is
    // changed.
    EXPECT_THROW(goods->apply(srv.transaction(DbGlobal), {ChangeKind::Update, {}, {{"NAME", "x"}}}), fb::EDatabaseError);
}

TEST(TRMSRVScripts, ScriptRunsAndCommitsOrRaises)
{
    Databases dbs({"embedded", false});
    TRMSRV srv;
    dbs.configure(srv);
    ASSERT_EQ(srv.Login("BOSS", "boss"), 0);
    // The insert needs the table from the statement before it, and DID is one of the domains
    // make() put into the database. The count below is read over another connection, so it also
    // proves the commit.
    srv.ExecScriptOffers("create table T1 (ID DID);\ninsert into T1 values (1);");
    EXPECT_EQ(dbs.query(kOffersFile, "select count(*) from T1").toInt(), 1);
    EXPECT_THROW(srv.ExecScriptGlobal("insert into NOPE values (1);"), fb::EDatabaseError);
    // An empty name makes file() return the folder's own path, which DatabaseExists takes as its
    // second argument.
    EXPECT_FALSE(srv.DatabaseExists("nothing.fdb", dbs.file("")));
    EXPECT_TRUE(srv.DatabaseExists(kOffersFile, dbs.file("")));
}

// The user's FILT is written against G_ID, the column by which INOUT refers to a good. In GOODS
// the same key is called ID, so Login must derive a second text: 'G_ID>100' stays as it is for
// movements and becomes 'ID>100' for goods.
TEST(TRMSRVLogin, StoreUserFilterBecomesStoreTableFilters)
{
    Databases dbs({"embedded", false});
    {
        fb::Database db;
        db.attach(dbs.params(kOffersFile));
        fb::Transaction tr(db);
        fb::execute(tr, "update USERS set FILT = 'G_ID>100' where ID = 3");
        tr.commit();
    }
    TRMSRV srv;
    dbs.configure(srv);
    ASSERT_EQ(srv.Login("OlbarnUser", "o"), 0);
    EXPECT_EQ(srv.StoreInOutFilter, "G_ID>100");
    EXPECT_EQ(srv.StoreGoodsFilter, "ID>100");
}

// The filters used to be worked out at login and then read by nobody: a store user restricted to
// some goods saw every movement and every good of the store.
TEST(TRMSRVLogin, FilteredStoreUserSeesOnlyHisGoodsAndMovements)
{
    Databases dbs({"embedded", false});
    {
        fb::Database db;
        db.attach(dbs.params(kOffersFile));
        fb::Transaction tr(db);
        // Must be committed before Login, which reads FILT. With 'G_ID>1' good 1 is hidden and
        // good 2 stays visible.
        fb::execute(tr, "update USERS set FILT = 'G_ID>1' where ID = 3");
        tr.commit();
        fb::Database store;
        store.attach(dbs.params(kStoreFile));
        fb::Transaction st(store);
        // One movement for each good, so the filter has one row to drop and one to keep.
        fb::execute(st, "insert into INOUT values (1, 0, 1)");
        fb::execute(st, "insert into INOUT values (2, 0, 2)");
        st.commit();
    }
    TRMSRV srv;
    dbs.configure(srv);
    // Opens a new dataset on each call and returns the column's values joined by commas. It holds
    // srv by reference, so the rows depend on who is logged in at the moment of the call. The tag
    // selects the database, and hooking has to come before open().
    const auto seen = [&srv](const char* name, const char* column) {
        QObject owner;
        auto* ds = new dataset::DataSet(QString::fromLatin1(name), &owner);
        ds->setTag(DbStore);
        ds->setProviderName(QStringLiteral("dsp_") + QString::fromLatin1(name));
        srv.HookClientDataSets(owner);
        ds->open();
        QStringList ids;
        for (ds->first(); !ds->eof(); ds->next())
            ids << ds->value(QString::fromLatin1(column)).toString();
        return ids.join(u',');
    };
    // This login also copies the global goods, since the stamps differ; that is why the store
    // holds goods 1 and 2 here and not the seeded 9.
    ASSERT_EQ(srv.Login("OlbarnUser", "o"), 0);
    EXPECT_EQ(seen("inout", "G_ID"), "2");
    EXPECT_EQ(seen("goods1", "ID"), "2");
    // Another user of the same program run sees the whole store again.
    ASSERT_EQ(srv.Login("BOSS", "boss"), 0);
    EXPECT_EQ(seen("inout", "G_ID"), "1,2");
    EXPECT_EQ(seen("goods1", "ID"), "1,2");
}

// One apply is one user action: it used to commit the edit and drop nothing but the refused
// insert, leaving half an action in the database. Now nothing is written until all of it can be.
TEST(TRMSRVDataSets, BoundDataSetAppliesAllChangesOrNoneAndKeepsThemPending)
{
    Databases dbs({"embedded", false});
    {
        TRMSRV srv;
        dbs.configure(srv);
        ASSERT_EQ(srv.Login("BOSS", "boss"), 0);
        QObject owner;
        // The parent owns the dataset. The owner is declared after srv and so goes first, taking
        // its datasets along while the module still exists.
        auto* constructions = new dataset::DataSet("constructions", &owner);
        constructions->setTag(DbOffers);
        constructions->setProviderName("dsp_constructions");
        auto* query = new dataset::DataSet("q", &owner);
        query->setProviderName("dsp_wqo");
        // A command dataset: its rows come from this text and its parameter. Only BOSS begins with
        // a capital B, so N must be 1.
        query->setCommandText("select count(*) as N from USERS where NAME starting with :P");
        query->setParam("P", "B");
        srv.RegisterTable(DbOffers, "constructions");
        srv.HookClientDataSets(owner);

        constructions->open();
        EXPECT_EQ(constructions->recordCount(), 3);
        EXPECT_EQ(constructions->fieldByName("NAME").type(), dataset::FieldType::String);
        constructions->first();
        constructions->edit();
        constructions->setValue("NAME", QStringLiteral("изменено"));
        constructions->post();
        constructions->append();
        constructions->setValue("ID", 2); // the unique index refuses it
        constructions->setValue("PID", 9);
        constructions->setValue("NAME", QStringLiteral("дубль"));
        constructions->post();
        std::vector<dataset::ReconcileError> errors;
        // Skip leaves the refused change pending, so it can be corrected and applied again further
        // down.
        constructions->onReconcileError = [&](dataset::DataSet&, const dataset::ReconcileError& e) {
            errors.push_back(e);
            return dataset::ReconcileAction::Skip;
        };
        constructions->applyUpdates();
        // Only the refused insert is reported. The edit is held back as well but gets no error of
        // its own.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].kind, dataset::ChangeKind::Insert);
        EXPECT_FALSE(errors[0].message.isEmpty());

        // Both changes stay pending; another session sees neither.
        EXPECT_EQ(constructions->changeCount(), 2);
        EXPECT_EQ(dbs.query(kOffersFile, "select NAME from CONSTRUCTIONS where ID = 1").toString(),
                  QStringLiteral("a"));
        EXPECT_EQ(dbs.query(kOffersFile, "select count(*) from CONSTRUCTIONS").toInt(), 3);

        // Mended, the whole action goes through.
        ASSERT_TRUE(constructions->locate("NAME", QStringLiteral("дубль")));
        constructions->edit();
        // Key 40 is free. The row was never written, so editing it alters the pending insert and
        // adds no further change.
        constructions->setValue("ID", 40);
        constructions->post();
        errors.clear();
        EXPECT_EQ(constructions->applyUpdates(), 0);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(constructions->changeCount(), 0);

        query->open();
        EXPECT_EQ(query->value("N").toInt(), 1);
    }
    EXPECT_EQ(dbs.query(kOffersFile, "select NAME from CONSTRUCTIONS where ID = 1").toString(), QStringLiteral("изменено"));
    EXPECT_EQ(dbs.query(kOffersFile, "select count(*) from CONSTRUCTIONS").toInt(), 4);
}

// Before, the stale-post check compared plain columns only: a text (memo) or a picture (blob)
// another user had changed meanwhile was overwritten unseen.
TEST(TRMSRVDataSets, AStalePostOnAMemoOrBlobColumnIsRefused)
{
    const struct {
        const char* column;
        QVariant fromA, fromB;
    } cases[] = {
        {"NOTE", QStringLiteral("заметка от A"), QStringLiteral("заметка от B")},
        {"PIC", QByteArray("picture of A"), QByteArray("picture of B")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        Databases dbs({"embedded", false});
        // One user's side: a module of its own and a dataset bound to it. The owner comes after
        // srv, so the dataset is destroyed before the module it reads through.
        struct User {
            TRMSRV srv;
            QObject owner;
            dataset::DataSet* notes = nullptr;
        } a, b;
        for (User* u : {&a, &b}) {
            dbs.configure(u->srv);
            ASSERT_EQ(u->srv.Login("BOSS", "boss"), 0);
            u->notes = new dataset::DataSet("notes", &u->owner);
            u->notes->setTag(DbOffers);
            u->notes->setProviderName("dsp_notes");
            u->srv.RegisterTable(DbOffers, "notes");
            u->srv.HookClientDataSets(u->owner);
            // Both datasets are opened within this loop, before any edit, so each holds the
            // original value as its old one. Opened after A's save, B's copy would be current and
            // there would be no conflict.
            u->notes->open();
            ASSERT_EQ(u->notes->recordCount(), 1);
        }
        std::vector<dataset::ReconcileError> errors;
        b.notes->onReconcileError = [&](dataset::DataSet&, const dataset::ReconcileError& e) {
            errors.push_back(e);
            return dataset::ReconcileAction::Skip;
        };
        a.notes->edit();
        a.notes->setValue(c.column, c.fromA);
        a.notes->post();
        ASSERT_EQ(a.notes->applyUpdates(), 0);

        b.notes->edit();
        b.notes->setValue(c.column, c.fromB);
        b.notes->post();
        b.notes->applyUpdates();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message,
                  QStringLiteral("Запись изменена или удалена другим пользователем. Обновите данные и повторите."));
        // A column name cannot be an SQL parameter, so it is put into the text; it comes from the
        // fixed list above.
        const QVariant stored = dbs.query(kOffersFile, QStringLiteral("select %1 from NOTES where ID = 1").arg(c.column));
        // The stored value is turned into the type of the expected one first, because a text and a
        // byte array do not compare as equal variants.
        EXPECT_EQ(c.fromA.typeId() == QMetaType::QString ? QVariant(stored.toString()) : QVariant(stored.toByteArray()),
                  c.fromA);
    }
}

// A hooked command dataset used to bind itself only when opened: run first with execute(), it
// failed with "не связан с провайдером", and a dataset with its own before-open handler never bound.
TEST(TRMSRVDataSets, HookedDataSetsBindBeforeExecuteToo)
{
    Databases dbs({"embedded", false});
    {
        TRMSRV srv;
        dbs.configure(srv);
        ASSERT_EQ(srv.Login("BOSS", "boss"), 0);
        QObject owner;
        auto* command = new dataset::DataSet("ewq", &owner);
        command->setProviderName("dsp_wqo");
        auto* ownOpen = new dataset::DataSet("own", &owner);
        ownOpen->setProviderName("dsp_wqo");
        int ownOpens = 0;
        ownOpen->beforeOpen = [&ownOpens](dataset::DataSet&) { ++ownOpens; };
        srv.HookClientDataSets(owner);
        EXPECT_TRUE(command->beforeExecute);
        EXPECT_TRUE(ownOpen->beforeExecute); // its own open handler stays, execute is still hooked

        command->setCommandText("update USERS set FILT = :F where NAME = :N");
        command->setParam("F", "G_ID>7");
        command->setParam("N", "BOSS");
        // The result is the number of rows changed: one user is called BOSS.
        EXPECT_EQ(command->execute(), 1);
        ownOpen->setCommandText("update USERS set FILT = :F where NAME = :N");
        ownOpen->setParam("F", "G_ID>8");
        ownOpen->setParam("N", "BOSS");
        EXPECT_EQ(ownOpen->execute(), 1);
        // execute() does not pass through the open handler, so the counter stays at 0.
        EXPECT_EQ(ownOpens, 0);
        // The check after the block uses another connection and sees only committed changes.
        // commitRetaining() writes them and keeps the module's transaction usable.
        srv.transaction(DbOffers).commitRetaining();
    }
    // The second command overwrote the first one's 'G_ID>7', so 'G_ID>8' shows that the dataset
    // with its own open handler really reached the database.
    EXPECT_EQ(dbs.query(kOffersFile, "select FILT from USERS where NAME = 'BOSS'").toString(),
              QStringLiteral("G_ID>8"));
}
