// Without these, a dictionary record could be stored with an invented key when the store generator is
// missing, instead of the offers generator's key or no record at all.
#include "components/trmsrvkeys.h"
#include "platform/fb/script.h"
#include "support/tempdb.h"
#include "testdata.h"

#include <deque>
#include <gtest/gtest.h>

using namespace components;

namespace {

class NoPrompt : public base::Prompt {
public:
    QStringList errors;
    void info(const QString&) override {}
    void warning(const QString&) override {}
    void error(const QString& m) override { errors << m; }
    bool question(const QString&) override { return true; }
    bool password(const base::PasswordRequest&) override { return false; }
};

// Creates a real database file, runs the script in one transaction and commits. The connection is
// a local, so it is gone before the test calls SetupConnections.
void makeDatabase(const testsupport::TempFolder& dir, const QString& file, const char* sql) {
    fb::ConnectParams p;
    p.database = dir.file(file);
    p.dialect = 1;
    fb::Database db;
    db.create(p);
    fb::Transaction tr(db);
    fb::ScriptRunner(tr).run(QString::fromLatin1(sql));
    // Without the commit the generators wouldn't exist for the next connection.
    tr.commit();
}

} // namespace

TEST(DictionaryKeys, StoreGeneratorFirstThenOffersThenRefusal) {
    testsupport::TempFolder dir;
    makeDatabase(dir, data::kStoreFile,
                 "create generator CUSTOMERS_ID;\nset generator CUSTOMERS_ID to 40;\n");
    makeDatabase(dir, data::kOffersFile, "create generator GOODS_ID;\nset generator GOODS_ID to 70;\n");
    data::TRMSRV srv;
    // Both folders are the same one; the store and offers databases differ by file name.
    srv.DbFolderGlobal = dir.path();
    srv.DbFolderOffers = dir.path();
    srv.SetupConnections();

    NoPrompt prompt;
    DictionaryContext ctx;
    // The dialog callback takes one name per call, and front() on an empty deque is undefined, so
    // there must be a name for each of the three adds.
    std::deque<QString> typed{QStringLiteral("Первый"), QStringLiteral("Второй"), QStringLiteral("Третий")};
    TDictState::Services s{&ctx, &prompt, keySourceFrom(srv), [&](NameRequest& r) {
                               r.name = typed.front();
                               typed.pop_front();
                               return true;
                           }};
    Table items = makeTable(QStringLiteral("CUSTOMERS"),
                            {{QStringLiteral("ID"), dataset::FieldType::Integer},
                             {QStringLiteral("PID"), dataset::FieldType::Integer},
                             {QStringLiteral("NAME"), dataset::FieldType::String}},
                            {});
    items->setTag(5);
    TDictState st({nullptr, items.ds.get(), true}, s);
    ASSERT_TRUE(st.AddCustomer()) << prompt.errors.join(u'|').toStdString();
    // Tag 5 leads to the store's CUSTOMERS_ID, which stood at 40, so the next value is 41.
    EXPECT_EQ(items->fieldByName(QStringLiteral("ID")).asInteger(), 41);

    ctx.generatorName = QStringLiteral("GOODS"); // only the offers database has it
    ASSERT_TRUE(st.AddCustomer());
    // The store has no GOODS_ID, so the key comes from offers: 70 plus one.
    EXPECT_EQ(items->fieldByName(QStringLiteral("ID")).asInteger(), 71);

    ctx.generatorName = QStringLiteral("NOSUCH");
    EXPECT_FALSE(st.AddCustomer());
    EXPECT_EQ(items->recordCount(), 2);
    // Neither database has this generator. No row is added, and this is the only error so far, so
    // the earlier fallback was silent.
    ASSERT_EQ(prompt.errors.size(), 1);
}
