// The program's writes against a Firebird server whose connection is cut in the middle of them, as
// a server restart or a network failure does. Before, a grid edit let the database error out of Qt's
// event handling (the program died, the edit was lost), and a batch run left an order's sums counting
// constructions that were never stored. Each write here must leave the program running with the
// Russian message, lose nothing committed, half-write nothing, and the next action must connect again
// and do the write.
//
// Runs only when scripts/test (or scripts/fbserver) has started a server; every test works on
// databases of its own and cuts only its own attachments, so tests running beside it are not
// touched.
#include "batchfakes.h"
#include "constructionfile/streamcompression.h"
#include "orders/bufferwindowstate.h"
#include "orders/orderdeletion.h"
#include "orders/orderfileexchange.h"
#include "orders/orderfileformat.h"
#include "ordersfixture.h"
#include "platform/dataset/datasetmodel.h"
#include "support/connectioncutter.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <utility>

using namespace orders;
using namespace orderstest;

namespace {

const QString kLost = QStringLiteral("Связь с сервером базы данных потеряна");

// A prompt whose questions can cut the connection while the action asking them runs.
class FaultPrompt : public RecordingPrompt {
public:
    std::function<void()> onQuestion;
    bool question(const QString& m) override {
        if (onQuestion)
            std::exchange(onQuestion, {})();
        return RecordingPrompt::question(m);
    }
    bool toldLost() const {
        return std::any_of(errors.begin(), errors.end(), [](const QString& e) { return e.contains(kLost); });
    }
};

// Prices a stored construction at the number its model ends with × 100; can cut the connection
// before one of its runs.
class PricingRecalculator : public ConstructionRecalculator {
public:
    int runs = 0;
    int cutAt = -1;
    std::function<void()> cut;
    StoredConstruction recalculate(const QByteArray& model, long long orderId) override {
        if (runs++ == cutAt && cut)
            cut();
        StoredConstruction c;
        c.orderId = orderId;
        const double amount = catalogue::InflateOrPlain(model).split(' ').last().toDouble() * 100;
        c.lists[1] = QStringList{QStringLiteral("Окно")};
        QStringList l7;
        for (int i = 0; i < 20; ++i)
            l7 << QStringLiteral("0");
        c.lists[7] = l7;
        c.lists[8] = QStringList{QString::number(amount)};
        c.profSysName = QStringLiteral("DEMO 60");
        return c;
    }
};

class ServerFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (testsupport::serverHost().isEmpty())
            GTEST_SKIP() << "no Firebird server: RAMOSET_FB_SERVER is not set";
        data::createShippedDatabases(dir.path(), {testsupport::serverHost() + u':', testsupport::serverUser(),
                                                  testsupport::serverPassword()});
        srv = std::make_unique<data::TRMSRV>();
        configure(*srv);
        srv->ComputerName = QStringLiteral("PC1");
        ASSERT_EQ(srv->Login("DEMO", "demo"), 0);
        dm = std::make_unique<data::TDM>(*srv, data::TDM::Services{prompt, {}, 0, 1});
        dm->today = [] { return QDate(2026, 3, 2); };
        dm->DataModuleCreate();
        access = std::make_unique<base::AccessCheck>(prompt, base::AccessCodes::defaults());
        store = std::make_unique<DbConstructionStore>(*srv);
        killer = std::make_unique<testsupport::ConnectionCutter>(dir.path());
        selection.setDataSet(dm->offers);
    }
    void TearDown() override {
        killer.reset();
        store.reset();
        access.reset();
        dm.reset();
        srv.reset();
    }
    void configure(data::TRMSRV& s) const {
        s.DbHostPrefix = testsupport::serverHost() + u':';
        s.DbFolderGlobal = dir.path();
        s.DbFolderOffers = dir.path();
        s.DbUser = testsupport::serverUser();
        s.DbPassword = testsupport::serverPassword();
    }

    long long order(long long no) {
        const long long id = 1000 + no;
        killer->exec("insert into OFFERS (ID, NONAKL, NOTEXT, ZTYPE, STATUSID, ACTDATE, ZSUM, CLIENTID) "
                     "values (?, ?, ?, 0, 0, ?, 0, 1)",
                     {id, no, QStringLiteral("N%1").arg(no), QDateTime(QDate(2026, 3, 2), QTime(0, 0))});
        return id;
    }
    long long construction(long long orderId, const QByteArray& model) {
        const long long id = ++lastConstruction_;
        killer->exec("insert into CONSTRUCTIONS (ID, PID, MODEL) values (?, ?, ?)", {id, orderId, model});
        return id;
    }
    void reread() {
        dm->offers->refresh();
        dm->offers->setFiltered(false);
        dm->offers->setFiltered(true);
    }

    testsupport::TempFolder dir;
    FaultPrompt prompt;
    std::unique_ptr<data::TRMSRV> srv;
    std::unique_ptr<data::TDM> dm;
    std::unique_ptr<base::AccessCheck> access;
    std::unique_ptr<DbConstructionStore> store;
    std::unique_ptr<testsupport::ConnectionCutter> killer;
    components::TBookmarkList selection;

private:
    long long lastConstruction_ = 5000;
};

} // namespace

// The case: "№ текст." edited in the grid of orders while the server is gone.
TEST_F(ServerFaultTest, GridEditIsKeptAndPostsOnceConnectedAgain) {
    const long long o = order(1);
    reread();
    dataset::DataSet& offers = *dm->offers;
    dataset::DataSetModel grid(offers);
    const int column = grid.columnOf(QStringLiteral("NoText"));
    ASSERT_GE(column, 0);
    ASSERT_TRUE(offers.locate("ID", o));
    const int row = offers.recNo() - 1;

    killer->cutOthers();
    bool thrown = false;
    try {
        grid.setData(grid.index(row, column), QStringLiteral("FROM_GRID"));
    } catch (...) {
        thrown = true;
    }
    EXPECT_FALSE(thrown) << "an exception left the grid's edit";
    EXPECT_TRUE(grid.lastError().contains(kLost) || prompt.toldLost()) << grid.lastError().toStdString();
    EXPECT_EQ(grid.data(grid.index(row, column)).toString(), QStringLiteral("FROM_GRID")) << "the edit is kept";
    EXPECT_EQ(killer->value("select NOTEXT from OFFERS where ID = ?", {o}).toString(), QStringLiteral("N1"));

    // The next action connects again and posts the kept edit.
    offers.checkBrowseMode();
    if (offers.changeCount() > 0)
        dm->offersApplyUpdates();
    EXPECT_EQ(offers.changeCount(), 0);
    EXPECT_EQ(killer->value("select NOTEXT from OFFERS where ID = ?", {o}).toString(),
              QStringLiteral("FROM_GRID"));
}

TEST_F(ServerFaultTest, BufferSavedAsAnOrderIsWholeOrNothing) {
    panel::OfferBuffer buffer(dir.path());
    for (int k = 1; k <= 2; ++k) {
        panel::Buf& e = buffer.slot(k);
        e.used = true;
        e.offerLists[1] = QStringList{QStringLiteral("Окно")};
        e.offerLists[8] = QStringList{QString::number(10 * k)};
        e.profSysId = 1;
        e.profSysName = QStringLiteral("DEMO 60");
        catalogue::CompressStream(QByteArray("model ") + QByteArray::number(k), e.model);
        buffer.setCount(k);
    }
    bool armed = false;
    BufferWindowState::Services s{*dm, *srv, prompt, buffer, *store, nullptr, {}, {}, {}, {}, {}, {}, {}};
    s.header = [] { return panel::OrderHeaderVars{}; };
    s.viewMode = [] { return 0; };
    s.setViewMode = [](int) {};
    s.today = [&] {
        // Asked while the order row is being written: the connection goes at that moment.
        if (std::exchange(armed, false))
            killer->cutOthers();
        return QDate(2026, 3, 2);
    };
    BufferWindowState w(std::move(s));
    w.FormCreate();
    armed = true;
    std::optional<long long> id;
    EXPECT_NO_THROW(id = w.SaveOfferA());
    EXPECT_FALSE(id);
    EXPECT_TRUE(prompt.toldLost()) << prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(killer->value("select count(*) from OFFERS").toLongLong(), 0) << "half an order was written";
    EXPECT_EQ(killer->value("select count(*) from CONSTRUCTIONS").toLongLong(), 0);

    prompt.errors.clear();
    EXPECT_NO_THROW(id = w.SaveOfferA());
    ASSERT_TRUE(id) << prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(killer->value("select count(*) from CONSTRUCTIONS where PID = ?", {*id}).toLongLong(), 2);
}

// Two orders of two and three constructions; the connection goes inside the second order's unit.
TEST_F(ServerFaultTest, BatchChangeOverSeveralOrdersKeepsEachOrderWhole) {
    const std::vector<long long> orders = {order(1), order(2)};
    std::vector<long long> ids;
    for (long long o : orders)
        for (int k = 0; k < (o == orders[0] ? 2 : 3); ++k)
            ids.push_back(construction(o, QByteArray("m") + QByteArray::number(ids.size())));
    struct CutAt : BatchProgress {
        std::function<void()> cut;
        int at;
        bool next(int index, const QString&) override {
            if (index == at)
                cut();
            return true;
        }
    } progress;
    progress.at = 3; // before the second construction of the second order
    progress.cut = [this] { killer->cutOthers(); };
    FakeEngine engine(*srv, *store, prompt, dir.path());
    ConstructionRun run;
    run.rebuildOrderTotals = true;
    BatchOutcome out;
    EXPECT_NO_THROW(out = runConstructionBatch({*srv, *store, engine, &progress}, run,
                                               constructionsOf(*srv, *store, orders)));
    EXPECT_TRUE(out.error.contains(kLost)) << out.error.toStdString();
    ASSERT_EQ(out.done.size(), 2u);
    // The first order is stored whole: 100 + 101; the second not at all.
    EXPECT_DOUBLE_EQ(killer->value("select ZSUM from OFFERS where ID = ?", {orders[0]}).toDouble(), 201);
    EXPECT_DOUBLE_EQ(killer->value("select ZSUM from OFFERS where ID = ?", {orders[1]}).toDouble(), 0);
    for (std::size_t i = 2; i < ids.size(); ++i)
        EXPECT_EQ(killer->value("select MODEL from CONSTRUCTIONS where ID = ?", {ids[i]}).toByteArray(),
                  QByteArray("m") + QByteArray::number(qulonglong(i)));

    // The next run connects again and changes the second order; a fresh engine prices from 100
    // again, so its three constructions come to 100 + 101 + 102 = 303.
    FakeEngine again(*srv, *store, prompt, dir.path());
    out = runConstructionBatch({*srv, *store, again, nullptr}, run, constructionsOf(*srv, *store, {orders[1]}));
    EXPECT_TRUE(out.complete()) << out.error.toStdString();
    EXPECT_DOUBLE_EQ(killer->value("select ZSUM from OFFERS where ID = ?", {orders[1]}).toDouble(), 303);
}

TEST_F(ServerFaultTest, DeletingAnOrderIsWholeOrNothing) {
    const long long o = order(1);
    const long long c = construction(o, "m");
    killer->exec("insert into CALCREP (PID, GID, ZVALUE) values (?, 1, 1)", {c});
    reread();
    ASSERT_TRUE(dm->offers->locate("ID", o));
    dm->ds_offersDataChange();
    OrderDeletion deletion(*dm, *srv, prompt, *access, *store, selection);
    prompt.onQuestion = [this] { killer->cutOthers(); }; // "Удалить заказ?": yes, as the server goes
    bool deleted = true;
    EXPECT_NO_THROW(deleted = deletion.DeleteA());
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(prompt.toldLost()) << prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(killer->value("select count(*) from OFFERS where ID = ?", {o}).toLongLong(), 1);
    EXPECT_EQ(killer->value("select count(*) from CONSTRUCTIONS where PID = ?", {o}).toLongLong(), 1);
    EXPECT_EQ(killer->value("select count(*) from CALCREP where PID = ?", {c}).toLongLong(), 1);

    prompt.errors.clear();
    reread();
    ASSERT_TRUE(dm->offers->locate("ID", o));
    dm->ds_offersDataChange();
    EXPECT_NO_THROW(deleted = deletion.DeleteA());
    EXPECT_TRUE(deleted) << prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(killer->value("select count(*) from OFFERS where ID = ?", {o}).toLongLong(), 0);
    EXPECT_EQ(killer->value("select count(*) from CALCREP where PID = ?", {c}).toLongLong(), 0);
}

// Cut while a construction of the file is recalculated. The client library used to wait for ever
// for the answer to the rollback that followed the lost connection; the attachment is closed on
// the client's side now as soon as it reports the loss.
TEST_F(ServerFaultTest, LoadingAnOrderFileIsWholeOrNothing) {
    OrderFileData d;
    d.models = {QByteArray("model 1"), QByteArray("model 2"), QByteArray("model 3")};
    const QString file = QDir(dir.path()).filePath(QStringLiteral("order.rmo"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(writeOrderFile(d));
    }
    PricingRecalculator recalc;
    recalc.cutAt = 1; // while the second construction is recalculated
    recalc.cut = [this] { killer->cutOthers(); };
    OrderFileExchange::Services s{*dm, *srv, prompt, *store, {}, {}, &recalc, {}, {}, {}};
    s.showPages = [](const QByteArray&) { return true; };
    s.viewMode = [] { return 0; };
    s.today = [] { return QDate(2026, 4, 1); };
    OrderFileExchange exchange(std::move(s));
    std::vector<long long> loaded;
    EXPECT_NO_THROW(loaded = exchange.LoadOfferA({file}));
    EXPECT_TRUE(loaded.empty());
    EXPECT_TRUE(prompt.toldLost()) << prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(killer->value("select count(*) from OFFERS").toLongLong(), 0) << "half an order was loaded";
    EXPECT_EQ(killer->value("select count(*) from CONSTRUCTIONS").toLongLong(), 0);

    prompt.errors.clear();
    EXPECT_NO_THROW(loaded = exchange.LoadOfferA({file}));
    ASSERT_EQ(loaded.size(), 1u) << prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(killer->value("select count(*) from CONSTRUCTIONS where PID = ?", {loaded[0]}).toLongLong(), 3);
}
