// The start-up schema upgrade: a step that repeats its work, loses an old readiness date, doubles a
// client or hides a real failure would damage every firm's databases at every start.
#include "data/schemaupgrade.h"
#include "data/shippeddatabases.h"
#include "data/trmsrv.h"
#include "support/tempdb.h"

#include <QSet>
#include <gtest/gtest.h>
#include <memory>

using namespace data;

namespace {

// Each test gets fresh shipped databases in its own folder. A test first damages them through
// exec(), then calls upgrade() as a start of the program would, and reads the result through srv.
// Most tests call upgrade() a second time, because the upgrade runs at every start and must find
// nothing more to do.
class SchemaUpgradeTest : public ::testing::Test {
protected:
    // The database files have to exist before the session connects to them.
    void SetUp() override {
        createShippedDatabases(dir.path());
        srv = newSession();
    }

    // Both databases live in the one temporary folder. The folders must be set before
    // SetupConnections(), which uses them to find the files.
    std::unique_ptr<TRMSRV> newSession() {
        auto s = std::make_unique<TRMSRV>();
        s->DbFolderGlobal = dir.path();
        s->DbFolderOffers = dir.path();
        s->SetupConnections();
        return s;
    }

    // One start: a fresh session runs the upgrade.
    QStringList upgrade(const QString& dateFormat = QStringLiteral("dd.MM.yyyy"),
                        std::vector<int>* progress = nullptr, SettingsValues* out = nullptr,
                        std::vector<OfferField>* fields = nullptr) {
        // Closes the test's own connections first: Firebird can refuse to alter or drop a table
        // that another connection still uses. References taken from tr() before this point are
        // dead afterwards.
        srv.reset();
        auto session = newSession();
        SettingsValues values;
        SchemaUpgrade u(*session, values);
        // The date format and today are set before run(), so the results do not depend on the
        // regional settings or the clock of the machine. The history test counts its thirty days
        // from this fixed date.
        u.shortDateFormat = dateFormat;
        u.today = QDate(2026, 12, 17);
        if (progress)
            u.onProgress = [progress](int p) { progress->push_back(p); };
        u.run();
        if (out)
            *out = values;
        // Replaces the caller's vector completely, so the same one can be passed to several
        // starts.
        if (fields)
            *fields = u.offersFields;
        // Everything is copied out while the session is alive; the upgrade object was built on
        // that session and is not used after it is closed.
        const QStringList failures = u.failures();
        session.reset();
        // The checks read through a new connection, so they see only what the upgrade has
        // committed.
        srv = newSession();
        return failures;
    }

    // The reference belongs to the current session and is good only until the next upgrade().
    fb::Transaction& tr(int db) { return srv->transaction(db); }

    // Statements that change the structure go to ExecScript(), those that change rows or carry
    // values to fb::execute(). The choice looks at the first word, so the text must not begin with
    // a space.
    void exec(int db, const QString& sql, const std::vector<QVariant>& values = {}) {
        if (values.empty() && !sql.startsWith(u"insert", Qt::CaseInsensitive) &&
            !sql.startsWith(u"update", Qt::CaseInsensitive) &&
            !sql.startsWith(u"delete", Qt::CaseInsensitive))
            srv->ExecScript(db, sql);
        else
            fb::execute(tr(db), sql, values);
        // Commits after each statement: a later structure change and the upgrade's own session
        // both need to see it.
        tr(db).commitRetaining();
    }

    // Gives -999 for a missing row as well as for null, so neither can pass for a count of 0. Two
    // missing rows do compare equal, so one side of a comparison must be known to exist.
    long long value(int db, const QString& sql, const std::vector<QVariant>& values = {}) {
        const auto v = fb::selectValue(tr(db), sql, values);
        return v && !v->isNull() ? v->toLongLong() : -999;
    }

    // Firebird stores unquoted names in upper case, so the name must be given that way.
    bool hasTable(int db, const char* table) {
        return value(db, "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = ?",
                     {QString(table)}) == 1;
    }

    // An empty result means that the column does not exist, which the tests use to check that one
    // is gone. System tables pad names with spaces, hence the trimming.
    QString domainOf(int db, const char* table, const char* column) {
        const auto v = fb::selectValue(tr(db),
                                       "select RDB$FIELD_SOURCE from RDB$RELATION_FIELDS "
                                       "where RDB$RELATION_NAME = ? and RDB$FIELD_NAME = ?",
                                       {QString(table), QString(column)});
        return v ? v->toString().trimmed() : QString();
    }

    // Turns each row into one text with its cells joined by a bar. Null and an empty text look
    // alike: the status row "0|Открыт||||" ends in four empty cells. A query that gives several
    // rows needs its own order by for a stable comparison.
    QStringList lines(int db, const QString& sql) {
        QStringList out;
        fb::Statement s(tr(db), sql);
        s.execute();
        while (s.next()) {
            QStringList cells;
            for (int i = 0; i < s.columnCount(); ++i)
                cells << s.value(i).toString().trimmed();
            out << cells.join(u'|');
        }
        return out;
    }

    // Tables, columns with their domains and positions, domains, indexes and generators.
    QStringList metadata() {
        QStringList out;
        // The database number in front keeps equal names apart. DbGlobal gives "1:" and DbOffers
        // "4:".
        for (int db : {int(DbGlobal), int(DbOffers)}) {
            const QString tag = QString::number(db) + u':';
            // The position is part of the line, so a column that was dropped and added again at
            // the end shows up as a change.
            for (const QString& l :
                 lines(db, "select r.RDB$RELATION_NAME, r.RDB$FIELD_NAME, r.RDB$FIELD_SOURCE, "
                           "r.RDB$FIELD_POSITION, f.RDB$FIELD_TYPE, f.RDB$FIELD_LENGTH "
                           "from RDB$RELATION_FIELDS r join RDB$FIELDS f "
                           "on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
                           "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 order by 1, 2"))
                out << tag + l;
            // Leaves out the domains named RDB$..., which Firebird makes itself for columns
            // declared with a plain type.
            for (const QString& l : lines(db, "select RDB$FIELD_NAME, RDB$FIELD_TYPE, RDB$FIELD_LENGTH, "
                                              "coalesce(RDB$NULL_FLAG, 0) from RDB$FIELDS "
                                              "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                                              "and RDB$FIELD_NAME not starting with 'RDB$' order by 1"))
                out << tag + QStringLiteral("domain ") + l;
            for (const QString& l :
                 lines(db, "select i.RDB$INDEX_NAME, i.RDB$RELATION_NAME, coalesce(i.RDB$UNIQUE_FLAG, 0), "
                           "s.RDB$FIELD_NAME from RDB$INDICES i join RDB$INDEX_SEGMENTS s "
                           "on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                           "where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 order by 1, 4"))
                out << tag + QStringLiteral("index ") + l;
            // gen_id with a step of 0 reads a generator without moving it. The value is part of
            // the snapshot, so an upgrade that used up numbers would be noticed too. The name goes
            // into the text because an identifier cannot be a parameter.
            for (const QString& g : lines(db, "select RDB$GENERATOR_NAME from RDB$GENERATORS "
                                              "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1"))
                out << tag + QStringLiteral("generator ") + g + u'=' +
                           QString::number(
                               value(db, QStringLiteral("select gen_id(%1, 0) from RDB$DATABASE").arg(g)));
        }
        return out;
    }

    // The row count of every table.
    std::map<QString, long long> rowCounts() {
        std::map<QString, long long> out;
        // Views are left out by the RDB$VIEW_BLR condition, so only rows really stored are
        // counted. The keys look like "1:USERCONFIG"; asking the map for a misspelt key would add
        // it with 0.
        for (int db : {int(DbGlobal), int(DbOffers)})
            for (const QString& t :
                 lines(db, "select RDB$RELATION_NAME from RDB$RELATIONS "
                           "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null"))
                out[QString::number(db) + u':' + t] =
                    value(db, QStringLiteral("select count(*) from %1").arg(t));
        return out;
    }

    // Declared before the session, so the folder is removed only after the connections are closed.
    testsupport::TempFolder dir;
    std::unique_ptr<TRMSRV> srv;
};

} // namespace

TEST_F(SchemaUpgradeTest, ShippedDatabasesAreCurrentAndASecondRunChangesNothing) {
    const QStringList shipped = metadata();
    auto counts = rowCounts();
    std::vector<int> progress;
    EXPECT_EQ(upgrade("dd.MM.yyyy", &progress), QStringList());
    // The exact steps are checked, so adding or dropping a progress report has to change this list
    // as well.
    EXPECT_EQ(progress, (std::vector<int>{30, 40, 50, 60, 70, 80}));
    EXPECT_EQ(metadata(), shipped);
    // Only the settings rows are new: the catalogue and the order grid layout.
    auto afterFirst = rowCounts();
    EXPECT_GT(afterFirst["1:USERCONFIG"], 150);
    EXPECT_EQ(afterFirst["4:USERCONFIGO"], static_cast<long long>(defaultOfferFields().size()));
    // The two tables that may grow take over their new counts, and the comparison then covers all
    // the other tables at once.
    counts["1:USERCONFIG"] = afterFirst["1:USERCONFIG"];
    counts["4:USERCONFIGO"] = afterFirst["4:USERCONFIGO"];
    EXPECT_EQ(afterFirst, counts);

    // The second start must add no settings rows either, so the counts are compared without
    // exceptions.
    EXPECT_EQ(upgrade(), QStringList());
    EXPECT_EQ(metadata(), shipped);
    EXPECT_EQ(rowCounts(), afterFirst);
}

// Removes whole tables, single columns, generators and the rows of one table, and expects one
// start to bring all of it back. A table that is missing, a column that is missing and a table
// that is merely empty are separate cases.
TEST_F(SchemaUpgradeTest, WhatAnOlderDatabaseLacksIsCreatedAndSeededOnce) {
    exec(DbGlobal, "DROP TABLE UTYPES;");
    exec(DbGlobal, "DROP TABLE STATUS;");
    exec(DbGlobal, "DROP TABLE COLORS;");
    exec(DbGlobal, "DROP TABLE FDECORS;");
    exec(DbGlobal, "DROP TABLE USERCONFIG;");
    exec(DbGlobal, "ALTER TABLE PROFSYS DROP MS;");
    exec(DbGlobal, "ALTER TABLE KOMPL DROP SNAME3;");
    exec(DbGlobal, "ALTER TABLE USERPARAMS DROP ZRES;");
    exec(DbGlobal, "ALTER TABLE RASSH DROP ALLIGN;");
    exec(DbGlobal, "ALTER TABLE CONSTRTYPES DROP K;");
    // This table stays but loses its rows: seeding has to depend on the table being empty, not on
    // having just been created.
    exec(DbGlobal, "delete from OPTPROFILES");
    exec(DbOffers, "DROP TABLE HOLIDAYS;");
    // Dropping a table leaves its generator behind in Firebird, so it needs its own statement.
    exec(DbOffers, "DROP GENERATOR HOLIDAYS_ID;");
    exec(DbOffers, "DROP TABLE CALCREP;");
    exec(DbOffers, "DROP TABLE OFFERSREP;");
    exec(DbOffers, "DROP TABLE OSTPROFILESPROFILES;");
    exec(DbOffers, "DROP GENERATOR OSTPROFILESPROFILES_ID;");
    exec(DbOffers, "DROP TABLE TABLESC;");
    exec(DbOffers, "ALTER TABLE OFFERS DROP ZRES5;");
    exec(DbOffers, "ALTER TABLE CLIENTS DROP CFROMID;");
    exec(DbOffers, "ALTER TABLE CONSTRUCTIONS DROP C8;");
    exec(DbOffers, "DROP TABLE USERCONFIGO;");

    EXPECT_EQ(upgrade(), QStringList());

    for (const char* t : {"UTYPES", "STATUS", "COLORS", "FDECORS", "USERCONFIG"}) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(hasTable(DbGlobal, t));
    }
    EXPECT_EQ(value(DbOffers, "select count(*) from USERCONFIGO"),
              static_cast<long long>(defaultOfferFields().size()));
    for (const char* t :
         {"HOLIDAYS", "CALCREP", "OFFERSREP", "OSTPROFILESPROFILES", "TABLESC", "USERCONFIGO"}) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(hasTable(DbOffers, t));
    }
    // The domain is checked, not just the presence of the column, since it decides the type, the
    // length and whether null is allowed.
    struct Column {
        int db;
        const char* table;
        const char* column;
        const char* domain;
    } columns[] = {{DbGlobal, "PROFSYS", "MS", "DFLOAT"},      {DbGlobal, "KOMPL", "SNAME3", "DNAME"},
                   {DbGlobal, "USERPARAMS", "ZRES", "DBLOB"},  {DbGlobal, "RASSH", "ALLIGN", "DIDNULL"},
                   {DbGlobal, "CONSTRTYPES", "K", "DFLOAT"},   {DbGlobal, "USERCONFIG", "S5", "DNAME255"},
                   {DbGlobal, "UTYPES", "ZDSC", "DNAME"},      {DbGlobal, "STATUS", "I4", "DID"},
                   {DbOffers, "OFFERS", "ZRES5", "DNAME"},     {DbOffers, "CLIENTS", "CFROMID", "DID"},
                   {DbOffers, "CONSTRUCTIONS", "C8", "DBLOB"}, {DbOffers, "CALCREP", "PRICE", "DFLOAT"}};
    for (const Column& c : columns) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        EXPECT_EQ(domainOf(c.db, c.table, c.column), c.domain);
    }
    // Seeds of empty or new tables.
    EXPECT_EQ(lines(DbGlobal, "select ID, NAME, I1, PSW, I2, I3 from STATUS order by ID"),
              (QStringList{"0|Открыт||||", "1|В работе||1|1|1", "2|Закрыт|1|2||"}));
    // From here on the seeds are checked by count or by value; a table created without its rows
    // would pass the checks above.
    EXPECT_EQ(value(DbGlobal, "select count(*) from COLORS"), 9);
    EXPECT_EQ(value(DbGlobal, "select BC from COLORS where NAME = 'Фиолетовый'"), 8650884);
    EXPECT_EQ(lines(DbGlobal, "select ID, NAME from UTYPES"), QStringList{"1|по умолчанию"});
    EXPECT_EQ(lines(DbGlobal, "select ID, NAME from FDECORS"), QStringList{"1|по умолчанию"});
    EXPECT_EQ(value(DbGlobal, "select count(*) from OPTPROFILES"), 13);
    // The column was added to rows that already existed. Comparing with the full count proves that
    // none of them was left with null.
    EXPECT_EQ(value(DbGlobal, "select count(*) from RASSH where ALLIGN = 1"),
              value(DbGlobal, "select count(*) from RASSH"));
    EXPECT_EQ(value(DbGlobal, "select count(*) from CONSTRTYPES where K = 1"),
              value(DbGlobal, "select count(*) from CONSTRTYPES"));
    EXPECT_EQ(lines(DbOffers, "select ID, NAME, D, M from HOLIDAYS order by ID"),
              (QStringList{"1|8 марта|8|3", "2|День Конституции|28|6", "3|День Независимости|24|8"}));
    // The seeded holidays use IDs 1 to 3 and the generator stands at 1000, so the next ID drawn is
    // 1001 and cannot collide with them.
    EXPECT_EQ(value(DbOffers, "select gen_id(HOLIDAYS_ID, 0) from RDB$DATABASE"), 1000);
    EXPECT_GT(value(DbGlobal, "select count(*) from USERCONFIG"), 150);

    // The snapshot is taken after the first upgrade, not from the shipped files, because only a
    // change made by the second start matters here.
    const QStringList meta = metadata();
    const auto counts = rowCounts();
    EXPECT_EQ(upgrade(), QStringList());
    EXPECT_EQ(metadata(), meta);
    EXPECT_EQ(rowCounts(), counts);
}

// The table exists but S1 to S5 are DNAME and I1 is DIDNULL. The upgrade has to change the domains
// in place and keep the rows.
TEST_F(SchemaUpgradeTest, ColumnsOfAnOlderTypeGetTheirDomainWithoutWritingSystemTables) {
    exec(DbGlobal, "DROP TABLE USERCONFIG;");
    exec(DbGlobal,
         "CREATE TABLE USERCONFIG (ID DID, GROUPNAME DNAME, NAME DNAME, REM DNAME, I1 DIDNULL, I2 DID, "
         "I3 DID, I4 DID, I5 DID, F1 DFLOAT, F2 DFLOAT, F3 DFLOAT, F4 DFLOAT, F5 DFLOAT, B1 DBLOB, "
         "B2 DBLOB, B3 DBLOB, B4 DBLOB, B5 DBLOB, S1 DNAME, S2 DNAME, S3 DNAME, S4 DNAME, S5 DNAME);");
    // ID 5 is the row behind CfgMaxArcLength, so the one value shows both that the row survived
    // and that it is still read as a setting.
    exec(DbGlobal, "insert into USERCONFIG (ID, I1, S1) values (5, 4100, 'x')");

    SettingsValues v;
    EXPECT_EQ(upgrade("dd.MM.yyyy", nullptr, &v), QStringList());
    for (const char* c : {"S1", "S2", "S3", "S4", "S5"})
        EXPECT_EQ(domainOf(DbGlobal, "USERCONFIG", c), "DNAME255");
    EXPECT_EQ(domainOf(DbGlobal, "USERCONFIG", "I1"), "DID");
    EXPECT_EQ(value(DbGlobal, "select I1 from USERCONFIG where ID = 5"), 4100);
    EXPECT_EQ(v.CfgMaxArcLength, 4100);
}

TEST_F(SchemaUpgradeTest, RealFailuresAreReportedAndTheStartGoesOn) {
    // A text column cannot shrink: the engine refuses, and the step says so with the engine's reason.
    exec(DbGlobal, "ALTER TABLE PANETYPES ALTER COLUMN PID TYPE DNAME255;");
    const QStringList failures = upgrade();
    // Stops the test if there is no failure, since the next line reads the first entry.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("PANETYPES.PID: "))) << failures[0].toStdString();
    // The refused step leaves the column as it was.
    EXPECT_EQ(domainOf(DbGlobal, "PANETYPES", "PID"), "DNAME255");
    // Later steps still ran.
    EXPECT_EQ(value(DbOffers, "select count(*) from USERCONFIGO"),
              static_cast<long long>(defaultOfferFields().size()));
}

// Two rows share ID 5, with 4500 and 4600. The one inserted first wins, and the loaded setting
// must agree with the row that stays.
TEST_F(SchemaUpgradeTest, DuplicateSettingRowsKeepOneCopyWithItsValue) {
    exec(DbGlobal, "insert into USERCONFIG (ID, NAME, I1) values (?, ?, ?)",
         {5, QString("Максимальная длина арки"), 4500});
    exec(DbGlobal, "insert into USERCONFIG (ID, NAME, I1) values (?, ?, ?)",
         {5, QString("Максимальная длина арки"), 4600});
    exec(DbGlobal, "insert into USERCONFIG (ID, NAME, I1) values (?, ?, ?)", {1, QString("ID фирмы"), 68});
    SettingsValues v;
    EXPECT_EQ(upgrade("dd.MM.yyyy", nullptr, &v), QStringList());
    EXPECT_EQ(value(DbGlobal, "select count(*) from USERCONFIG where ID = 5"), 1);
    EXPECT_EQ(value(DbGlobal, "select I1 from USERCONFIG where ID = 5"), 4500);
    EXPECT_EQ(v.CfgMaxArcLength, 4500);
    EXPECT_EQ(v.ClientNumber, 68);
    // Extends the check to the whole table: as many rows as different IDs means no setting is
    // doubled, including those the upgrade added.
    EXPECT_EQ(value(DbGlobal, "select count(*) from USERCONFIG"),
              value(DbGlobal, "select count(distinct ID) from USERCONFIG"));
}

// Checks the parser alone first, then the change of a real column. Surrounding spaces are allowed,
// an impossible day such as 31.02.2008 is refused, and "M/d/yy" takes both 08 and 2008 as the year
// 2008.
TEST_F(SchemaUpgradeTest, OldReadinessTextsBecomeDatesInTheUsersFormat) {
    struct Case {
        const char* format;
        const char* text;
        QDate expected; // invalid: null
    } cases[] = {
        {"dd.MM.yyyy", "31.12.2008", QDate(2008, 12, 31)},
        {"dd.MM.yyyy", " 01.02.2010 ", QDate(2010, 2, 1)},
        {"dd.MM.yyyy", "завтра", QDate()},
        {"dd.MM.yyyy", "", QDate()},
        {"dd.MM.yyyy", "31.02.2008", QDate()},
        {"M/d/yy", "12/31/08", QDate(2008, 12, 31)},
        {"M/d/yy", "12/31/2008", QDate(2008, 12, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.text);
        const auto d = parseShortDate(QString::fromUtf8(c.text), QString::fromLatin1(c.format));
        EXPECT_EQ(d.has_value(), c.expected.isValid());
        // The date is read only when there is one; for the refused texts the result is empty.
        if (d) {
            EXPECT_EQ(*d, c.expected);
        }
    }

    // The column itself: text in an older database, with its index.
    exec(DbOffers, "DROP INDEX OFFERS_ZREADYD;");
    // The index had to go first, because Firebird does not drop a column that an index uses.
    exec(DbOffers, "ALTER TABLE OFFERS DROP ZREADYD;");
    exec(DbOffers, "ALTER TABLE OFFERS ADD ZREADYD DNAME;");
    // Puts the text column in the middle of the table, so that a conversion which leaves the new
    // column at the end is caught below.
    exec(DbOffers, "ALTER TABLE OFFERS ALTER COLUMN ZREADYD POSITION 13;");
    exec(DbOffers, "CREATE INDEX OFFERS_ZREADYD ON OFFERS (ZREADYD);");
    // Become orders 100 to 103. Only the first and the last hold a date.
    const QString texts[] = {"31.12.2008", "скоро", "", "15.06.2011"};
    for (int i = 0; i < 4; ++i)
        exec(DbOffers, "insert into OFFERS (ID, NONAKL, ZREADYD, CLIENTID) values (?, ?, ?, 1)",
             {100 + i, 100 + i, texts[i]});
    const QString positionBefore =
        lines(DbOffers, "select RDB$FIELD_POSITION from RDB$RELATION_FIELDS "
                        "where RDB$RELATION_NAME = 'OFFERS' and RDB$FIELD_NAME = 'ZREADYD'")[0];

    EXPECT_EQ(upgrade("dd.MM.yyyy"), QStringList());
    EXPECT_EQ(domainOf(DbOffers, "OFFERS", "ZREADYD"), "DDATE");
    EXPECT_EQ(lines(DbOffers, "select RDB$FIELD_POSITION from RDB$RELATION_FIELDS "
                              "where RDB$RELATION_NAME = 'OFFERS' and RDB$FIELD_NAME = 'ZREADYD'")[0],
              positionBefore);
    // The index is bound to the column, so replacing the column loses it and the upgrade has to
    // create it again.
    EXPECT_EQ(value(DbOffers,
                    "select count(*) from RDB$INDEX_SEGMENTS where RDB$INDEX_NAME = 'OFFERS_ZREADYD' "
                    "and RDB$FIELD_NAME = 'ZREADYD'"),
              1);
    // Compared as dates, not as texts.
    EXPECT_EQ(value(DbOffers, "select ID from OFFERS where ZREADYD = ?", {QDate(2008, 12, 31)}), 100);
    EXPECT_EQ(value(DbOffers, "select ID from OFFERS where ZREADYD = ?", {QDate(2011, 6, 15)}), 103);
    // Texts that are not dates end as null and are not reported as failures.
    EXPECT_EQ(value(DbOffers, "select count(*) from OFFERS where ID in (101, 102) and ZREADYD is null"), 2);
    EXPECT_EQ(upgrade(), QStringList());
    EXPECT_EQ(domainOf(DbOffers, "OFFERS", "ZREADYD"), "DDATE");
}

// Without the resume, a start interrupted after the text column was dropped gave the orders a new
// readiness column filled from the phone texts: every converted date was lost.
TEST_F(SchemaUpgradeTest, InterruptedReadinessConversionResumesFromTheConvertedColumn) {
    // Builds the state in the middle of the conversion: the text column is gone and the dates
    // exist only in ZREADYD_DATE.
    exec(DbOffers, "DROP INDEX OFFERS_ZREADYD;");
    exec(DbOffers, "ALTER TABLE OFFERS DROP ZREADYD;");
    exec(DbOffers, "ALTER TABLE OFFERS ADD ZREADYD_DATE DDATE;");
    // The order has a converted date and also a phone text that reads as a date. 4 May 2012 must
    // win over 1 March 2009.
    exec(DbOffers, "insert into OFFERS (ID, NONAKL, ZREADYD_DATE, CUSTOMERTEL, CLIENTID) "
                   "values (300, 300, ?, '01.03.2009', 1)",
         {QDate(2012, 5, 4)});
    exec(DbOffers, "insert into OFFERS (ID, NONAKL, CUSTOMERTEL, CLIENTID) values (301, 301, '+380 44', 1)");
    EXPECT_EQ(upgrade(), QStringList());
    EXPECT_EQ(domainOf(DbOffers, "OFFERS", "ZREADYD"), "DDATE");
    // The intermediate column must be gone; if it stayed, a later start could take it for another
    // interrupted conversion.
    EXPECT_EQ(domainOf(DbOffers, "OFFERS", "ZREADYD_DATE"), "");
    EXPECT_EQ(value(DbOffers, "select ID from OFFERS where ZREADYD = ?", {QDate(2012, 5, 4)}), 300);
    EXPECT_EQ(value(DbOffers, "select count(*) from OFFERS where ID = 301 and ZREADYD is null"), 1);
    // The next start finds nothing left to do and keeps the date.
    EXPECT_EQ(upgrade(), QStringList());
    EXPECT_EQ(value(DbOffers, "select ID from OFFERS where ZREADYD = ?", {QDate(2012, 5, 4)}), 300);
}

// Here neither ZREADYD nor ZREADYD_DATE exists, and only then is the phone text used as the source
// of the date.
TEST_F(SchemaUpgradeTest, ReadinessColumnAddedLateTakesThePhoneTextAsADate) {
    exec(DbOffers, "DROP INDEX OFFERS_ZREADYD;");
    exec(DbOffers, "ALTER TABLE OFFERS DROP ZREADYD;");
    exec(DbOffers,
         "insert into OFFERS (ID, NONAKL, CUSTOMERTEL, CLIENTID) values (200, 200, '01.03.2009', 1)");
    // A real phone number does not parse as a date, so this order gets null.
    exec(DbOffers,
         "insert into OFFERS (ID, NONAKL, CUSTOMERTEL, CLIENTID) values (201, 201, '+380 44 000', 1)");
    EXPECT_EQ(upgrade(), QStringList());
    EXPECT_EQ(domainOf(DbOffers, "OFFERS", "ZREADYD"), "DDATE");
    EXPECT_EQ(value(DbOffers, "select ID from OFFERS where ZREADYD = ?", {QDate(2009, 3, 1)}), 200);
    EXPECT_EQ(value(DbOffers, "select count(*) from OFFERS where ID = 201 and ZREADYD is null"), 1);
}

// Orders without a CLIENTID get one through the customer's name. 300 and 301 differ only in letter
// case and share a client, 302 has no phone, and 303 has an empty name and gets no client.
TEST_F(SchemaUpgradeTest, OldOrdersGetOneClientPerNameIgnoringCase) {
    const long long clientsBefore = value(DbOffers, "select count(*) from CLIENTS");
    const struct {
        int id;
        const char* name;
        const char* tel;
    } orders[] = {{300, "Гончаренко Олег", "111"},
                  {301, "ГОНЧАРЕНКО ОЛЕГ", "222"},
                  {302, "Коваленко Ирина", nullptr},
                  {303, "", "333"}};
    for (const auto& o : orders)
        exec(
            DbOffers,
            "insert into OFFERS (ID, NONAKL, CUSTOMERNAME, CUSTOMERADDR, CUSTOMERTEL) values (?, ?, ?, ?, ?)",
            {o.id, o.id, QString::fromUtf8(o.name), QString("ул. Садовая"),
             o.tel ? QVariant(QString::fromLatin1(o.tel)) : QVariant()});

    EXPECT_EQ(upgrade(), QStringList());
    // Four orders make two clients, one for each different name that is not empty.
    EXPECT_EQ(value(DbOffers, "select count(*) from CLIENTS"), clientsBefore + 2);
    const long long ivan = value(DbOffers, "select CLIENTID from OFFERS where ID = 300");
    EXPECT_EQ(value(DbOffers, "select CLIENTID from OFFERS where ID = 301"), ivan);
    // The client takes its address and phone from order 300; the phone 222 of order 301 is not
    // used. This also proves that the two equal IDs above belong to a real client and are not both
    // a missing value.
    EXPECT_EQ(lines(DbOffers, QStringLiteral("select NAME, ADDR, TEL from CLIENTS where ID = %1").arg(ivan)),
              QStringList{"Гончаренко Олег|ул. Садовая|111"});
    EXPECT_NE(value(DbOffers, "select CLIENTID from OFFERS where ID = 302"), ivan);
    // Accepts null as well as 0 for an order without a client.
    EXPECT_EQ(value(DbOffers, "select coalesce(CLIENTID, 0) from OFFERS where ID = 303"), 0);

    EXPECT_EQ(upgrade(), QStringList());
    EXPECT_EQ(value(DbOffers, "select count(*) from CLIENTS"), clientsBefore + 2);
}

// Without the index, the clients' migration that runs at every start reads the whole orders table:
// a firm with years of orders waits for it at each login.
TEST_F(SchemaUpgradeTest, AnOlderDatabaseGetsTheIndexTheClientsMigrationLooksThrough) {
    // Only the index is missing here, so its return does not depend on any other repair of the
    // table.
    exec(DbOffers, "DROP INDEX OFFERS_CLIENTID;");
    EXPECT_EQ(upgrade(), QStringList());
    EXPECT_EQ(value(DbOffers,
                    "select count(*) from RDB$INDEX_SEGMENTS where RDB$INDEX_NAME = 'OFFERS_CLIENTID' "
                    "and RDB$FIELD_NAME = 'CLIENTID'"),
              1);
}

TEST_F(SchemaUpgradeTest, LeftoverHistoryKeepsThirtyDays) {
    // The upgrade's today is 2026-12-17: the cut-off is 2026-11-17.
    exec(DbOffers, "insert into OSTPROFILESHISTORY (ID, NAME, ZDATE) values (1, 'old', ?)",
         {QDateTime(QDate(2026, 11, 16), QTime(23, 0))});
    // Lies exactly on the cut-off and must stay: only records before that day are deleted.
    exec(DbOffers, "insert into OSTPROFILESHISTORY (ID, NAME, ZDATE) values (2, 'kept', ?)",
         {QDate(2026, 11, 17)});
    exec(DbOffers, "insert into OSTPROFILESHISTORY (ID, NAME, ZDATE) values (3, 'new', ?)",
         {QDate(2026, 12, 1)});
    // Each history record gets one profile row, tied to it by PID.
    for (int id = 1; id <= 3; ++id)
        exec(DbOffers, "insert into OSTPROFILESPROFILES (ID, PID, ZVALUE) values (?, ?, 600)", {id, id});
    EXPECT_EQ(upgrade(), QStringList());
    EXPECT_EQ(lines(DbOffers, "select ID from OSTPROFILESHISTORY order by ID"), (QStringList{"2", "3"}));
    // The profile rows of the deleted record go with it, so none is left pointing to nothing.
    EXPECT_EQ(lines(DbOffers, "select PID from OSTPROFILESPROFILES order by PID"), (QStringList{"2", "3"}));
}

// USERPARAMS holds the older settings as texts, some with a second value in NAME. They are used
// when a row of USERCONFIG is first made, and each line here covers a different way of reading
// them.
TEST_F(SchemaUpgradeTest, LegacySettingsReplaceTheDefaultsOfNewRows) {
    const struct {
        int id;
        const char* value;
        const char* name;
    } legacy[] = {{1, "68", nullptr},        {5, "4200", nullptr},      {40, "1", nullptr},
                  {230, "12,5", nullptr},    {320, "3.5", "1.25"},      {12, "1,7", nullptr},
                  {130, "2", nullptr},       {50, "Замерщик", nullptr}, {151, "_вн", nullptr},
                  {221, "доставка", "ДОСТ"}, {310, "", "Шумозащита"},   {311, "", "Тонировка"},
                  {275, "КОЗ", "Козырек"},   {330, "1", nullptr},       {51, "", nullptr}};
    for (const auto& l : legacy)
        exec(DbGlobal, "insert into USERPARAMS (ID, ZVALUE, NAME) values (?, ?, ?)",
             {l.id, QString::fromUtf8(l.value), l.name ? QVariant(QString::fromUtf8(l.name)) : QVariant()});
    SettingsValues v;
    std::vector<OfferField> fields;
    EXPECT_EQ(upgrade("dd.MM.yyyy", nullptr, &v, &fields), QStringList());

    EXPECT_EQ(v.ClientNumber, 68);
    EXPECT_EQ(v.CfgMaxArcLength, 4200);
    EXPECT_EQ(v.CfgAllowOverlayColour, 1);
    EXPECT_EQ(v.CfgMontageM2.flag, 1);
    // A number may have a comma or a point: "12,5" and "3.5" are both read. The presence of the
    // value also sets the flag.
    EXPECT_DOUBLE_EQ(v.CfgMontageM2.mount, 12.5);
    EXPECT_EQ(v.CfgMontageRm.flag, 1);
    EXPECT_DOUBLE_EQ(v.CfgMontageRm.mount, 3.5);
    // The second number comes from the NAME column of the same row.
    EXPECT_DOUBLE_EQ(v.CfgMontageRm.dismount, 1.25);
    EXPECT_DOUBLE_EQ(v.CfgModelMarkup[2], 1.7);
    EXPECT_DOUBLE_EQ(v.CfgModelMarkup[11], 2.0);
    EXPECT_EQ(v.CfgLaminationReplace[1], "_вн");
    // The order is turned round here: NAME gives the first text and ZVALUE the second. The drawing
    // positions below do the same.
    EXPECT_EQ(v.ReportPositions[1].texts[0], "ДОСТ");
    EXPECT_EQ(v.ReportPositions[1].texts[1], "доставка");
    EXPECT_EQ(v.CfgDrawingSpecPositions[5].first, "Козырек");
    EXPECT_EQ(v.CfgDrawingSpecPositions[5].second, "КОЗ");
    EXPECT_EQ(v.CfgWriteOffDateFromReady, 1);
    // Only the first two names are stored, so the third must stay empty.
    EXPECT_EQ(v.GlassUnitCharNames.mid(0, 3), (QStringList{"Шумозащита", "Тонировка", QString()}));
    EXPECT_EQ(fields[size_t(findOfferField(fields, "ZRes0"))].label, "Замерщик");
    EXPECT_EQ(fields[size_t(findOfferField(fields, "ZRes1"))].label,
              "ZRes1"); // an empty label shows the name
    // The rows were made from the legacy values.
    EXPECT_EQ(value(DbGlobal, "select I1 from USERCONFIG where ID = 5"), 4200);
    EXPECT_EQ(value(DbGlobal, "select I1 from USERCONFIG where ID = 14"), 1);
    // USERCONFIG numbers its rows differently from USERPARAMS: legacy 50 becomes row 400 and
    // legacy 151 becomes row 702.
    EXPECT_EQ(lines(DbGlobal, "select S1 from USERCONFIG where ID = 400"), QStringList{"Замерщик"});
    EXPECT_EQ(lines(DbGlobal, "select S1 from USERCONFIG where ID = 702"), QStringList{"_вн"});

    // A row is there now: a changed legacy value no longer counts.
    exec(DbGlobal, "update USERPARAMS set ZVALUE = '5000' where ID = 5");
    SettingsValues again;
    EXPECT_EQ(upgrade("dd.MM.yyyy", nullptr, &again), QStringList());
    // Still the first value. If the legacy table were read again, it would overwrite what the user
    // has since changed in the settings.
    EXPECT_EQ(again.CfgMaxArcLength, 4200);
}

TEST_F(SchemaUpgradeTest, OrderGridLayoutRowsMoveAndRelabelFields) {
    std::vector<OfferField> fields;
    EXPECT_EQ(upgrade("dd.MM.yyyy", nullptr, nullptr, &fields), QStringList());
    EXPECT_EQ(fields.size(), defaultOfferFields().size());
    // The row ID is 600 plus the field's default position, so 613 is field 13. S1 is the label, S2
    // the field's name, I1 the position and I2 the visibility.
    EXPECT_EQ(lines(DbOffers, "select GROUPNAME, NAME, S1, S2, I1, I2 from USERCONFIGO where ID = 613"),
              QStringList{"Таблица заказы|Поле Готовность|Готовность|ZREADYD|13|1"});
    EXPECT_EQ(lines(DbOffers, "select S2, I2 from USERCONFIGO where ID = 600"), QStringList{"ID|0"});

    // The user moved the readiness date to the second column and renamed it, and hid the address.
    exec(DbOffers, "update USERCONFIGO set I1 = 1, S1 = 'Срок' where ID = 613");
    exec(DbOffers, "update USERCONFIGO set I2 = 0 where ID = 611");
    EXPECT_EQ(upgrade("dd.MM.yyyy", nullptr, nullptr, &fields), QStringList());
    // The rows are now the source of the layout: the second start must apply the user's changes
    // and not write the defaults back.
    EXPECT_EQ(fields[1].name, "ZREADYD");
    EXPECT_EQ(fields[1].label, "Срок");
    EXPECT_FALSE(fields[size_t(findOfferField(fields, "CUSTOMERADDR"))].visible);
}

// Each line describes the field with the same number in the default order, as visibility, label
// and position separated by underscores. An empty part leaves the default: "1__0" keeps the label
// and moves field 2 to position 0.
TEST(OffersLayout, LegacyLayoutTextSetsVisibilityLabelsAndPositions) {
    std::vector<OfferField> fields = defaultOfferFields();
    applyLegacyOffersLayout("0__\r\n1_Номер акта_\r\n1__0\r\n", fields);
    EXPECT_EQ(fields[0].name, "ACTDATE"); // line 2 moved field 2 to the front
    EXPECT_FALSE(fields[1].visible);      // ID, hidden by line 0
    EXPECT_EQ(fields[2].label, "Номер акта");
    EXPECT_TRUE(fields[2].visible);

    std::vector<OfferField> broken = defaultOfferFields();
    // The second line has letters where numbers belong and throws. The third would have hidden
    // field 2, which the next check shows did not happen.
    EXPECT_THROW(applyLegacyOffersLayout("1__\rx_y_z\r0__", broken), fb::EDatabaseError);
    EXPECT_FALSE(broken[2].visible == false); // lines after the bad one are not applied
}

// Compares the whole text, line breaks included, so any change to the message must be made here
// too.
TEST(StartFailure, MessageNamesTheDatabaseAndTheError) {
    EXPECT_EQ(startFailureMessage("нет таблицы"),
              QStringLiteral("База данных недоступна! Продолжение невозможно!\n\r\r\nнет таблицы"));
}

TEST_F(SchemaUpgradeTest, ProfileMaterialsBecomeOptimisedProfilesOfTheirTemplateOnce) {
    // The template: its name D60-101 is looked for in the names of the goods, and its length and
    // UNGROUP are handed on.
    exec(DbGlobal,
         "insert into OPTPROFILES1 (ID, PID, NAME, ZLENGTH, UNGROUP) values (900, 0, 'D60-101', '6000', 1)");
    // Row 701 holds the ending of a laminated variant, which is why 5002 counts as a variant of
    // 5001 and not as a profile of its own.
    exec(DbGlobal, "insert into USERCONFIG (ID, GROUPNAME, NAME, S1) values (701, 'x', 'Наружная', '_Н')");
    const struct {
        int id;
        const char* name;
        int type;
    } goods[] = {{5001, "D60-101 рама белая", 1000},
                 {5002, "D60-101 рама белая_Н", 1000}, // a laminated variant of a profile there is
                 {5003, "D60-101 рама", 1},            // not a profile material
                 {5004, "D60-201 импост", 1000},       // no template in its name
                 {5005, "d60-101 РАМА БЕЛАЯ", 1000}};  // the same name in other letters
    for (const auto& g : goods)
        exec(DbGlobal, "insert into GOODS (ID, NAME, MAT_NAME, MAT_TYPE) values (?, ?, ?, ?)",
             {g.id, QString::fromUtf8(g.name), QString::fromUtf8(g.name), g.type});

    EXPECT_EQ(upgrade(), QStringList());
    // The new profile takes its ID and name from the goods row, its PID from the template, and the
    // last two values from the template as well. Of the five goods only 5001 qualifies.
    EXPECT_EQ(lines(DbGlobal,
                    "select ID, PID, NAME, ZLENGTH, UNGROUP from OPTPROFILES1 where PID = 900 and ID >= 5000 order by ID"),
              QStringList{"5001|900|D60-101 рама белая|6000|1"});
    const QVariant before = value(DbGlobal, "select count(*) from OPTPROFILES1");
    // The goods are still there at the second start, so the profile already made has to be
    // recognised.
    EXPECT_EQ(upgrade(), QStringList());
    EXPECT_EQ(value(DbGlobal, "select count(*) from OPTPROFILES1"), before);
}

// Some failures are only collected in failures(), but the loss of this table must leave run() as
// an exception. The test therefore calls run() itself instead of using upgrade().
TEST_F(SchemaUpgradeTest, ATableTheProgramCannotWorkWithoutEndsTheStart) {
    exec(DbGlobal, "DROP TABLE OTHERGOODS;");
    auto session = newSession();
    SettingsValues values;
    SchemaUpgrade u(*session, values);
    try {
        u.run();
        // Reached only if nothing was thrown, which would otherwise let the test pass unnoticed.
        FAIL() << "the upgrade went on without OTHERGOODS";
    } catch (const fb::EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("OTHERGOODS", Qt::CaseInsensitive)) << e.what();
    }
}

TEST_F(SchemaUpgradeTest, OffersDomainOfKeysBecomesNullableAgain) {
    // A NOT NULL domain can only be set on tables without nulls: empty the offers database first.
    for (const QString& t :
         lines(DbOffers, "select RDB$RELATION_NAME from RDB$RELATIONS "
                         "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null"))
        exec(DbOffers, QStringLiteral("delete from %1").arg(t));
    exec(DbOffers, "ALTER DOMAIN DID SET NOT NULL;");
    // Makes sure that the domain really forbids null; otherwise the rest would pass without
    // proving anything.
    ASSERT_EQ(value(DbOffers, "select RDB$NULL_FLAG from RDB$FIELDS where RDB$FIELD_NAME = 'DID'"), 1);
    // The grid layout comes before the domain: its rows with empty columns cannot be written yet,
    // which is reported.
    const QStringList failures = upgrade();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("validation error")) << failures[0].toStdString();
    EXPECT_EQ(
        value(DbOffers, "select coalesce(RDB$NULL_FLAG, 0) from RDB$FIELDS where RDB$FIELD_NAME = 'DID'"), 0);
    // Writes a null through the domain, which shows that the engine accepts it and not only that
    // the flag has changed.
    exec(DbOffers, "insert into MAKERS (ID, PID, NAME) values (1, NULL, 'Бригада')");
    EXPECT_EQ(value(DbOffers, "select count(*) from MAKERS where PID is null"), 1);
    // The next start writes them.
    EXPECT_EQ(upgrade(), QStringList());
    EXPECT_EQ(value(DbOffers, "select count(*) from USERCONFIGO"),
              static_cast<long long>(defaultOfferFields().size()));
}

// A plain TIMESTAMP has a domain made by Firebird, not DDATE. Its values are already dates, so
// they must be carried over as they are and not parsed as texts.
TEST_F(SchemaUpgradeTest, ReadinessTimestampOfAnotherDomainKeepsItsValues) {
    exec(DbOffers, "DROP INDEX OFFERS_ZREADYD;");
    exec(DbOffers, "ALTER TABLE OFFERS DROP ZREADYD;");
    exec(DbOffers, "ALTER TABLE OFFERS ADD ZREADYD TIMESTAMP;");
    exec(DbOffers, "insert into OFFERS (ID, NONAKL, ZREADYD, CLIENTID) values (400, 400, ?, 1)",
         {QDateTime(QDate(2012, 5, 4), QTime(10, 30))});
    EXPECT_EQ(upgrade(), QStringList());
    EXPECT_EQ(domainOf(DbOffers, "OFFERS", "ZREADYD"), "DDATE");
    // Searches with the time included: a conversion that kept only the day would lose 10:30 and
    // find nothing.
    EXPECT_EQ(value(DbOffers, "select ID from OFFERS where ZREADYD = ?",
                    {QDateTime(QDate(2012, 5, 4), QTime(10, 30))}),
              400);
}

// Without this, an installation made before fractional issues would cut a waybill issue of
// 1.35 m of sealant to 1 when it is stored, and the stored whole issues must survive the change.
TEST_F(SchemaUpgradeTest, WaybillIssueColumnsOfWholeNumbersTakeFractionsAndKeepTheirValues) {
    // Recreates the table with all its quantity columns as DID, a whole number.
    exec(DbOffers, "DROP TABLE TNHISTORY;");
    exec(DbOffers, "CREATE TABLE TNHISTORY (ID DID NOT NULL PRIMARY KEY, PID DID, RID DID, ZQTY DID, CS DID, "
                   "I1 DID, I2 DID, I3 DID, I4 DID, I5 DID, I6 DID, I7 DID, I8 DID, I9 DID, I10 DID);");
    exec(DbOffers, "insert into TNHISTORY (ID, PID, RID, ZQTY, CS, I1) values (1, 7, 100, 10, 1, 3)");
    EXPECT_EQ(upgrade(), QStringList());
    for (const char* c : {"ZQTY", "I1", "I2", "I5", "I10"})
        EXPECT_EQ(domainOf(DbOffers, "TNHISTORY", c), "DFLOAT") << c;
    // CS has the same old domain but is not a quantity, so the upgrade must leave it alone.
    EXPECT_EQ(domainOf(DbOffers, "TNHISTORY", "CS"), "DID");
    EXPECT_EQ(value(DbOffers, "select ZQTY * 100 + I1 from TNHISTORY where ID = 1"), 1003); // 10·100 + 3
    exec(DbOffers, "update TNHISTORY set I2 = ? where ID = 1", {1.35});
    // Multiplied by 100 to compare whole numbers: 1.35 gives 135, while a value cut to 1 would
    // give 100.
    EXPECT_EQ(value(DbOffers, "select cast(I2 * 100 as integer) from TNHISTORY where ID = 1"), 135);
}
