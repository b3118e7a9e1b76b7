// The client data module on real databases: a dataset left closed, a change that never reaches the
// database, a lock that lets a refused edit through, a delete refused without a word or a change lost
// to another user's apply would each break every window that reads these datasets.
#include "data/readinessplanner.h"
#include "data/shippeddatabases.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "platform/dataset/datasetmodel.h"
#include "platform/fb/fb.h"
#include "support/tempdb.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace data;
using dataset::DataSet;

namespace {

class RecordingPrompt : public base::Prompt {
public:
    QStringList infos, warnings, errors;
    void info(const QString& m) override { infos << m; }
    void warning(const QString& m) override { warnings << m; }
    void error(const QString& m) override { errors << m; }
    bool question(const QString&) override { return true; }
    bool password(const base::PasswordRequest&) override { return false; }
};

// One logged-in user with the client data module created.
struct LoggedIn {
    std::unique_ptr<TRMSRV> srv;
    RecordingPrompt prompt;
    std::unique_ptr<TDM> dm;
    std::vector<int> gauge;
};

class TDMTest : public ::testing::Test {
protected:
    void SetUp() override { createShippedDatabases(dir.path()); }

    std::unique_ptr<LoggedIn> login(QDate today = QDate(2026, 12, 18)) {
        auto s = std::make_unique<LoggedIn>();
        s->srv = std::make_unique<TRMSRV>();
        s->srv->DbFolderGlobal = dir.path();
        s->srv->DbFolderOffers = dir.path();
        EXPECT_EQ(s->srv->Login("DEMO", "demo"), 0);
        LoggedIn* raw = s.get();
        s->dm = std::make_unique<TDM>(
            *s->srv, TDM::Services{s->prompt, [raw](int v) { raw->gauge.push_back(v); }, 0, 1});
        s->dm->today = [today] { return today; };
        s->dm->DataModuleCreate();
        return s;
    }

    // A plain connection of another program or user.
    std::unique_ptr<TRMSRV> connection() {
        auto s = std::make_unique<TRMSRV>();
        s->DbFolderGlobal = dir.path();
        s->DbFolderOffers = dir.path();
        s->SetupConnections();
        return s;
    }

    void exec(int db, const QString& sql, const std::vector<QVariant>& values = {}) {
        auto c = connection();
        fb::execute(c->transaction(db), sql, values);
        c->transaction(db).commit();
    }

    QVariant value(int db, const QString& sql, const std::vector<QVariant>& values = {}) {
        auto c = connection();
        const auto v = fb::selectValue(c->transaction(db), sql, values);
        return v ? *v : QVariant();
    }

    // A new order through the dataset; returns its key.
    static long long addOrder(TDM& dm, const QVariantMap& values) {
        DataSet& o = *dm.offers;
        o.append();
        for (auto it = values.begin(); it != values.end(); ++it)
            o.setValue(it.key(), it.value());
        o.post();
        return o.value("ID").toLongLong();
    }

    testsupport::TempFolder dir;
};

const QStringList kCommandDataSets = {"wq2", "iwqo", "iwqob", "iwqs", "swq1"};

TEST_F(TDMTest, OpensEveryDatasetOnTheDemoDatabases) {
    auto s = login();
    TDM& dm = *s->dm;
    ASSERT_EQ(dm.dataSets().size(), 64u);
    ASSERT_EQ(dm.dataSourceNames().size(), 20);
    EXPECT_TRUE(s->prompt.errors.isEmpty()) << s->prompt.errors.join("\n").toStdString();
    EXPECT_TRUE(dm.upgradeFailures().isEmpty()) << dm.upgradeFailures().join("\n").toStdString();
    // What the windows open themselves opens on request as well.
    const QSet<QString> openedLater = {"frst",  "scnd",     "customers", "customers1",  "t_inout",    "inout",
                                       "t_inv", "invoices", "NPConfig",  "othergoods1", "othergoods2"};
    QSet<QString> names;
    for (DataSet* ds : dm.dataSets()) {
        SCOPED_TRACE(ds->name().toStdString());
        names.insert(ds->name());
        if (kCommandDataSets.contains(ds->name())) {
            EXPECT_NE(ds->provider(), nullptr);
            continue;
        }
        if (openedLater.contains(ds->name())) {
            EXPECT_FALSE(ds->active());
            EXPECT_NO_THROW(ds->open());
        }
        EXPECT_TRUE(ds->active());
    }
    EXPECT_EQ(names.size(), 64);

    // The order grid: fields with their labels and lookups.
    DataSet& offers = *dm.offers;
    EXPECT_EQ(offers.fieldCount(), 50);
    EXPECT_EQ(offers.fieldByName("_ClientName").displayLabel(), QStringLiteral("Заказчик"));
    EXPECT_EQ(offers.fieldByName("ZREADYD").displayLabel(), QStringLiteral("Готовность"));
    EXPECT_FALSE(offers.fieldByName("StatusID").visible());
    // Every visible column has a title of its own, never the bare field name.
    for (int i = 0; i < offers.fieldCount(); ++i) {
        const dataset::Field& f = offers.field(i);
        if (f.visible()) {
            EXPECT_NE(f.displayLabel(), f.name()) << f.name().toStdString();
        }
    }
    EXPECT_EQ(dm.Clients->fieldByName("CfromName").displayLabel(), QStringLiteral("Источник"));
    EXPECT_EQ(dm.documents->fieldByName("fromname").displayLabel(), QStringLiteral("Организация"));
    // Workshops, construction kinds and the grid layout profile.
    EXPECT_GE(dm.mans->recordCount(), 1);
    EXPECT_EQ(dm.ConstrTypeNames().size(), dm.constrtypes->recordCount());
    EXPECT_EQ(dm.GridLayoutProfile(), gridLayoutProfile(dm.settings().ClientNumber, 1));
    EXPECT_EQ(dm.GetClientName(1), QStringLiteral("Петренко Иван"));
    ASSERT_TRUE(dm.Clients->locate("ID", 1));
    EXPECT_EQ(dm.GetClientAddr(), QStringLiteral("Киев, ул. Садовая 5, кв. 12"));
    // The gauge runs up to 80 in order.
    ASSERT_FALSE(s->gauge.empty());
    EXPECT_EQ(s->gauge.front(), 10);
    EXPECT_EQ(s->gauge.back(), 80);
    EXPECT_TRUE(std::is_sorted(s->gauge.begin(), s->gauge.end()));
}

TEST_F(TDMTest, AnAppliedEditIsSeenInANewSession) {
    long long order = 0;
    {
        auto s = login();
        DataSet& clients = *s->dm->Clients;
        ASSERT_TRUE(clients.locate("ID", 1));
        clients.edit();
        clients.setValue("TEL", QStringLiteral("+380 44 111 22 33"));
        clients.post(); // applies at once
        order = addOrder(*s->dm, {{"NONAKL", 17}, {"ClientID", 1}, {"ZREM", QStringLiteral("новый")}});
        EXPECT_GT(order, 0); // from the generator
        EXPECT_EQ(s->dm->offers->value("_ClientName").toString(), QStringLiteral("Петренко Иван"));
        EXPECT_EQ(s->dm->offers->changeCount(), 0);
    }
    auto s = login();
    ASSERT_TRUE(s->dm->Clients->locate("ID", 1));
    EXPECT_EQ(s->dm->Clients->value("TEL").toString(), QStringLiteral("+380 44 111 22 33"));
    ASSERT_TRUE(s->dm->offers->locate("ID", order));
    EXPECT_EQ(s->dm->offers->value("ZREM").toString(), QStringLiteral("новый"));
    // The last order is the current one after opening.
    EXPECT_EQ(s->dm->offers->recNo(), s->dm->offers->recordCount());
}

struct ReadinessCase {
    const char* name;
    int countLimit;
    int bookedOnMonday; // items already due on Monday 21.12.2026
    QVariant zType;
    QDate expected; // null: not planned
};

class TDMReadinessTest : public TDMTest, public ::testing::WithParamInterface<ReadinessCase> {};

TEST_P(TDMReadinessTest, PostingAnOrderSetsItsReadinessDateFromTheSettingsRows) {
    const ReadinessCase& c = GetParam();
    {
        auto s = login(); // writes the settings rows
        if (c.bookedOnMonday > 0)
            addOrder(*s->dm,
                     {{"ZQTY", c.bookedOnMonday}, {"ZREADYD", QDateTime(QDate(2026, 12, 21), QTime(0, 0))}});
    }
    for (const auto& [id, v] :
         std::vector<std::pair<int, int>>{{1500, 1}, {1502, 1}, {1506, c.countLimit}, {1504, 0}})
        exec(DbGlobal, "update USERCONFIG set I1 = ? where ID = ?", {v, id});
    // Friday 18.12.2026: Saturday is not a working day.
    auto s = login(QDate(2026, 12, 18));
    const long long id = addOrder(*s->dm, {{"ZQTY", 3}, {"ZType", c.zType}});
    ASSERT_TRUE(s->dm->offers->locate("ID", id));
    const QVariant stored = value(DbOffers, "select ZREADYD from OFFERS where ID = ?", {id});
    if (c.expected.isValid()) {
        EXPECT_EQ(s->dm->offers->fieldByName("ZREADYD").asDate(), c.expected);
        EXPECT_EQ(stored.toDateTime().date(), c.expected);
    } else {
        EXPECT_TRUE(s->dm->offers->fieldByName("ZREADYD").isNull());
        EXPECT_TRUE(stored.isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TDMReadinessTest,
    ::testing::Values(ReadinessCase{"FridayGivesMonday", 10, 0, QVariant(), QDate(2026, 12, 21)},
                      ReadinessCase{"FullMondayGivesTuesday", 10, 8, 0, QDate(2026, 12, 22)},
                      ReadinessCase{"RoomOnMonday", 11, 8, 0, QDate(2026, 12, 21)},
                      ReadinessCase{"CalculationIsNotPlanned", 10, 0, 1, QDate()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TDMTest, AStatusThatLocksTheOrderRefusesEditsAndDeletes) {
    // Closed (I1: no change at all) and in work (I2: no delete, I3: constructions locked).
    const long long closed = 501, working = 502;
    for (const auto& [id, statusId] : {std::pair{closed, 2}, std::pair{working, 1}})
        exec(DbOffers, "insert into OFFERS (ID, ZREM, STATUSID) values (?, ?, ?)",
             {id, QStringLiteral("до"), statusId});
    auto s = login();
    DataSet& o = *s->dm->offers;

    ASSERT_TRUE(o.locate("ID", closed));
    o.edit();
    o.setValue("ZREM", QStringLiteral("после"));
    try {
        o.post();
        FAIL() << "the post went through";
    } catch (const dataset::EDatabaseError& e) {
        EXPECT_EQ(e.message(), kStatusRefusal);
    }
    EXPECT_EQ(o.state(), dataset::DataSetState::Browse);
    EXPECT_EQ(o.value("ZREM").toString(), QStringLiteral("до"));
    EXPECT_EQ(value(DbOffers, "select ZREM from OFFERS where ID = ?", {closed}).toString(),
              QStringLiteral("до"));

    // A tag of 1 lets exactly one change pass.
    o.setTag(1);
    o.edit();
    o.setValue("ZREM", QStringLiteral("разрешено"));
    EXPECT_NO_THROW(o.post());
    EXPECT_EQ(value(DbOffers, "select ZREM from OFFERS where ID = ?", {closed}).toString(),
              QStringLiteral("разрешено"));
    o.edit();
    o.setValue("ZREM", QStringLiteral("снова"));
    EXPECT_THROW(o.post(), dataset::EDatabaseError);

    // In work: the order may be edited but not deleted, its constructions not added.
    ASSERT_TRUE(o.locate("ID", working));
    o.edit();
    o.setValue("ZREM", QStringLiteral("после"));
    EXPECT_NO_THROW(o.post());
    EXPECT_THROW(o.deleteRecord(), dataset::EDatabaseError);
    EXPECT_TRUE(o.locate("ID", working));
    EXPECT_THROW(s->dm->constructions->append(), dataset::EDatabaseError);
    EXPECT_EQ(value(DbOffers, "select count(*) from OFFERS where ID = ?", {working}).toInt(), 1);
}

TEST_F(TDMTest, AGuardedDeleteSaysWhy) {
    long long order = 0;
    {
        auto s = login();
        order = addOrder(*s->dm, {{"ClientID", 1}, {"MAKERID", 1}});
        DataSet& c = *s->dm->constructions;
        ASSERT_TRUE(s->dm->offers->locate("ID", order));
        c.append();
        c.setValue("PID", order);
        c.post();
        EXPECT_EQ(c.applyUpdates(), 0);
        EXPECT_EQ(c.value("ZNO").toInt(), 1);
    }
    auto s = login();
    TDM& dm = *s->dm;
    struct Case {
        const char* name;
        DataSet* ds;
        long long id;
        QString message;
    } cases[] = {
        {"client with orders", dm.Clients, 1,
         QStringLiteral("Клиент не может быть удален, так как у него есть заказы!")},
        {"fitter with orders", dm.makers, 1,
         QStringLiteral("Монтажник не может быть удален, так как у него есть заказы!")},
        {"order with constructions", dm.offers, order, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->prompt.errors.clear();
        ASSERT_TRUE(c.ds->locate("ID", c.id));
        EXPECT_THROW(c.ds->deleteRecord(), dataset::EAbort);
        ASSERT_EQ(s->prompt.errors.size(), 1);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(s->prompt.errors.front(), c.message);
        }
        EXPECT_TRUE(c.ds->locate("ID", c.id));
        EXPECT_EQ(c.ds->changeCount(), 0);
    }
    // The accessory catalogue is never thinned through the filtered list.
    if (!dm.kompl->isEmpty()) {
        s->prompt.errors.clear();
        EXPECT_THROW(dm.kompl->deleteRecord(), dataset::EAbort);
        EXPECT_EQ(s->prompt.errors.size(), 1);
    }

    // Without constructions the order goes, with an audit row.
    ASSERT_TRUE(dm.offers->locate("ID", order));
    ASSERT_GT(dm.constructions->recordCount(), 0);
    dm.constructions->first();
    dm.constructions->deleteRecord();
    EXPECT_EQ(dm.constructions->applyUpdates(), 0);
    ASSERT_TRUE(dm.offers->locate("ID", order));
    dm.offers->deleteRecord();
    EXPECT_EQ(dm.offers->applyUpdates(), 0);
    EXPECT_EQ(value(DbOffers, "select count(*) from OFFERS where ID = ?", {order}).toInt(), 0);
    EXPECT_EQ(
        value(DbOffers, "select count(*) from OFFERSSTAT where ZOFFERSID = ? and ZMAKE = 4", {order}).toInt(),
        1);
}

TEST_F(TDMTest, OpenTableDropsThePersistentFieldOfAMissingColumn) {
    {
        auto c = connection();
        c->ExecScriptGlobal("ALTER TABLE PROFSYS DROP DSC;");
    }
    auto s = login();
    DataSet& p = *s->dm->profsys;
    EXPECT_TRUE(p.active());
    EXPECT_EQ(p.findField("DSC"), nullptr);
    EXPECT_NE(p.findField("PROFNAME"), nullptr);
    EXPECT_GT(p.recordCount(), 0);

    // Any other failure still ends the opening.
    DataSet lone(QStringLiteral("nothing"));
    EXPECT_THROW(s->dm->OpenTable(lone), dataset::EDatabaseError);
}

// Two sessions on one order, B still showing the row as it was before A saved. Before, B's post
// was written over A's without a word (the update named only the key): A's remark was lost.
TEST_F(TDMTest, AStalePostIsRefusedAndOverwritesNothing) {
    long long order = 0;
    {
        auto s = login();
        order = addOrder(*s->dm, {{"ZREM", QStringLiteral("было")}, {"ZSUM", 10.0}});
    }
    auto a = login();
    auto b = login();
    ASSERT_TRUE(a->dm->offers->locate("ID", order));
    ASSERT_TRUE(b->dm->offers->locate("ID", order));
    a->dm->offers->edit();
    a->dm->offers->setValue("ZREM", QStringLiteral("FROM_A"));
    a->dm->offers->setValue("ZSUM", 100.0);
    a->dm->offers->post();
    ASSERT_TRUE(a->prompt.errors.isEmpty()) << a->prompt.errors.join("\n").toStdString();

    b->dm->offers->edit();
    b->dm->offers->setValue("ZREM", QStringLiteral("FROM_B"));
    b->dm->offers->post();
    EXPECT_TRUE(b->prompt.errors.contains(
        QStringLiteral("Заказ изменен другим пользователем. Обновите данные и повторите.")))
        << b->prompt.errors.join("\n").toStdString();
    EXPECT_EQ(b->dm->offers->changeCount(), 0) << "the refused change is not tried again";
    EXPECT_EQ(value(DbOffers, "select ZREM from OFFERS where ID = ?", {order}).toString(), QStringLiteral("FROM_A"));
    EXPECT_DOUBLE_EQ(value(DbOffers, "select ZSUM from OFFERS where ID = ?", {order}).toDouble(), 100.0);
    ASSERT_TRUE(b->dm->offers->locate("ID", order));
    EXPECT_EQ(b->dm->offers->value("ZREM").toString(), QStringLiteral("FROM_A")) << "B sees the row as stored now";

    // Repeated over the row as it is now, B's change goes through.
    b->prompt.errors.clear();
    b->dm->offers->edit();
    b->dm->offers->setValue("ZREM", QStringLiteral("FROM_B"));
    b->dm->offers->post();
    EXPECT_TRUE(b->prompt.errors.isEmpty()) << b->prompt.errors.join("\n").toStdString();
    EXPECT_EQ(value(DbOffers, "select ZREM from OFFERS where ID = ?", {order}).toString(), QStringLiteral("FROM_B"));
}

// A change of a value nobody else touched is not stale: B's remark and A's sum both stay.
TEST_F(TDMTest, ChangesOfDifferentValuesOfOneOrderAreBothKept) {
    long long order = 0;
    {
        auto s = login();
        order = addOrder(*s->dm, {{"ZREM", QStringLiteral("было")}, {"ZSUM", 10.0}});
    }
    auto a = login();
    auto b = login();
    ASSERT_TRUE(a->dm->offers->locate("ID", order));
    ASSERT_TRUE(b->dm->offers->locate("ID", order));
    a->dm->offers->edit();
    a->dm->offers->setValue("ZSUM", 100.0);
    a->dm->offers->post();
    b->dm->offers->edit();
    b->dm->offers->setValue("ZREM", QStringLiteral("второй"));
    b->dm->offers->post();
    EXPECT_TRUE(b->prompt.errors.isEmpty()) << b->prompt.errors.join("\n").toStdString();
    EXPECT_EQ(value(DbOffers, "select ZREM from OFFERS where ID = ?", {order}).toString(), QStringLiteral("второй"));
    EXPECT_DOUBLE_EQ(value(DbOffers, "select ZSUM from OFFERS where ID = ?", {order}).toDouble(), 100.0);
}

TEST_F(TDMTest, AChangeRefusedTwiceIsShownAndKeptForTheNextApply) {
    long long order = 0;
    {
        auto s = login();
        order = addOrder(*s->dm, {{"ZREM", QStringLiteral("было")}});
    }
    auto b = login();
    ASSERT_TRUE(b->dm->offers->locate("ID", order));
    // Another user holds the row.
    auto other = connection();
    fb::execute(other->transaction(DbOffers), "update OFFERS set ZSUM = 5 where ID = ?", {order});
    b->dm->offers->edit();
    b->dm->offers->setValue("ZREM", QStringLiteral("моё"));
    b->dm->offers->post();
    EXPECT_FALSE(b->prompt.errors.isEmpty());
    EXPECT_EQ(b->dm->offers->changeCount(), 1);
    EXPECT_EQ(b->dm->offers->value("ZREM").toString(), QStringLiteral("моё"));
    other->transaction(DbOffers).rollback();
    EXPECT_EQ(b->dm->offersApplyUpdates(), 0);
    EXPECT_EQ(b->dm->offers->changeCount(), 0);
    EXPECT_EQ(value(DbOffers, "select ZREM from OFFERS where ID = ?", {order}).toString(),
              QStringLiteral("моё"));
}

TEST_F(TDMTest, AChangeToARowAnotherUserDeletedIsReported) {
    long long order = 0;
    {
        auto s = login();
        order = addOrder(*s->dm, {{"ZREM", QStringLiteral("было")}});
    }
    auto b = login();
    ASSERT_TRUE(b->dm->offers->locate("ID", order));
    exec(DbOffers, "delete from OFFERS where ID = ?", {order});
    b->dm->offers->edit();
    b->dm->offers->setValue("ZREM", QStringLiteral("моё"));
    b->dm->offers->post();
    ASSERT_FALSE(b->prompt.errors.isEmpty());
    EXPECT_TRUE(b->prompt.errors.join("\n").contains(QString::number(order)))
        << b->prompt.errors.join("\n").toStdString();
    EXPECT_FALSE(b->dm->offers->locate("ID", order));
    EXPECT_EQ(b->dm->offers->changeCount(), 0);
}

std::vector<long long> visibleIds(DataSet& ds) {
    std::vector<long long> ids;
    for (int row = 0; row < ds.recordCount(); ++row)
        ids.push_back(ds.valueAt(row, ds.fieldByName("ID")).toLongLong());
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(TDMTest, FiltersFollowTheCurrentProfileSystemAndFolder) {
    exec(DbGlobal, "insert into PROFSYS (ID, PROFNAME, ORDERID) values (2, 'DEMO 70', 2)");
    exec(DbGlobal, "insert into FURN (ID, FURN, PID) values (2, 'ONLY2', '2')");
    exec(DbGlobal, "insert into FURN (ID, FURN, PID) values (3, 'ONE3', '1,3')");
    exec(DbGlobal, "insert into KOMPL (ID, PID, S_PID, NAME) values (10, 1, '2,7', 'SILL70')");
    auto s = login();
    TDM& dm = *s->dm;
    dm.furn->setFiltered(true);
    dm.kompl->setFiltered(true);
    struct Case {
        long long system;
        std::vector<long long> furn;
        std::vector<long long> sillsInFolder1;
    } cases[] = {{1, {1, 3}, {1}}, {2, {1, 2}, {1, 10}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        ASSERT_TRUE(dm.profsys->locate("ID", c.system));
        dm.furn->refilter();
        EXPECT_EQ(visibleIds(*dm.furn), c.furn);
        ASSERT_TRUE(dm.komplcat->locate("ID", 1)); // the folder's change refilters the accessories
        EXPECT_EQ(visibleIds(*dm.kompl), c.sillsInFolder1);
    }
    // The hardware prefixes follow the current set.
    ASSERT_TRUE(dm.furn->locate("ID", 2));
    EXPECT_EQ(dm.FurnPrefix(), QStringLiteral("ONLY2_"));
    EXPECT_EQ(dm.SysFurnPrefix(), QStringLiteral("DEMO 70_ONLY2_"));
}

class FakePanel : public TDMConstructionPanel {
public:
    int filterRuns = 0;
    bool ready = false;
    QString caption = QStringLiteral("-");
    void FilterP() override { ++filterRuns; }
    bool PanelFilterDone() const override { return ready; }
    int constructionKind() const override { return 0; }
    PanelChoice articleChoice() const override { return {}; }
    QString glazingText() const override { return QStringLiteral("4-16-4"); }
    void setArticleKindCaption(const QString& c) override { caption = c; }
    QString itemListEntry(int list, int item) const override {
        return QStringLiteral("%1/%2").arg(list).arg(item);
    }
};

class FakeBrowser : public TDMOfferBrowser {
public:
    int totals = 0;
    std::optional<std::pair<QDate, QDate>> range;
    void CalcOfParams() override { ++totals; }
    std::optional<std::pair<QDate, QDate>> dateRange() const override { return range; }
    std::optional<QString> searchText() const override { return std::nullopt; }
};

TEST_F(TDMTest, WindowsThatExistAreToldOfChanges) {
    auto s = login();
    TDM& dm = *s->dm;
    FakePanel panel;
    FakeBrowser browser;
    dm.setConstructionPanel(&panel);
    dm.setOfferBrowser(&browser);

    dm.profsys->first();
    EXPECT_EQ(panel.filterRuns, 1);

    // The article kind shows only once the panel's filter has run.
    dm.curarticuls->appendRecord({1, 2, 1});
    EXPECT_EQ(panel.caption, QStringLiteral("-"));
    panel.ready = true;
    dm.curarticuls->first();
    EXPECT_EQ(panel.caption, QStringLiteral("профиль створки"));
    EXPECT_EQ(dm.articuls->filter(), QStringLiteral("PARENTTIP=2"));
    EXPECT_TRUE(dm.articuls->filtered());

    // Posting an order updates the browser's totals; its date panel filters by order date.
    const QDateTime dec1(QDate(2026, 12, 1), QTime(0, 0));
    const QDateTime dec9(QDate(2026, 12, 9), QTime(0, 0));
    const long long early = addOrder(dm, {{"ACTDATE", dec1}});
    const long long late = addOrder(dm, {{"ACTDATE", dec9}});
    EXPECT_EQ(browser.totals, 2);
    browser.range = std::pair{QDate(2026, 12, 5), QDate(2026, 12, 9)};
    dm.offers->setFiltered(true);
    EXPECT_EQ(visibleIds(*dm.offers), std::vector<long long>{late});
    browser.range.reset();
    dm.OffersZTypeFilter = 1; // calculations only
    dm.offers->refilter();
    EXPECT_TRUE(dm.offers->isEmpty());
    dm.OffersZTypeFilter = 0;
    dm.offers->refilter();
    EXPECT_EQ(visibleIds(*dm.offers), (std::vector<long long>{early, late}));

    // Waybill history rows name their items from the panel's lists.
    dm.TNHistory->append();
    dm.TNHistory->setValue("RID", 305);
    EXPECT_EQ(dm.TNHistory->value("name").toString(), QStringLiteral("32/5"));
    dm.TNHistory->cancel();
    dm.setConstructionPanel(nullptr);
    dm.setOfferBrowser(nullptr);
}

TEST_F(TDMTest, AUserWithAStatusOfHisOwnIsCheckedByItForEveryOrder) {
    exec(DbOffers, "insert into OFFERS (ID, ZREM) values (601, 'open')");
    exec(DbOffers, "update USERS set CSID = 2 where NAME = 'DEMO'");
    auto s = login();
    EXPECT_EQ(s->srv->CurrentUserStatusId, 2);
    ASSERT_TRUE(s->dm->offers->locate("ID", 601));
    s->dm->offers->edit();
    s->dm->offers->setValue("ZREM", QStringLiteral("changed"));
    EXPECT_THROW(s->dm->offers->post(), dataset::EDatabaseError);
    // The main window's one-pass skip.
    s->dm->StatusCheckSkip = true;
    s->dm->offers->edit();
    s->dm->offers->setValue("ZREM", QStringLiteral("changed"));
    EXPECT_NO_THROW(s->dm->offers->post());
    EXPECT_FALSE(s->dm->StatusCheckSkip);
}

TEST_F(TDMTest, ConstructionsTheDatabaseRefusesDoNotBlockTheNextOrder) {
    exec(DbOffers, "insert into OFFERS (ID, ZREM) values (701, 'first')");
    exec(DbOffers, "insert into OFFERS (ID, ZREM) values (702, 'second')");
    exec(DbOffers, "insert into CONSTRUCTIONS (ID, PID, PROFSYSNAME) values (801, 701, 'old')");
    exec(DbOffers, "insert into CONSTRUCTIONS (ID, PID, PROFSYSNAME) values (802, 702, 'other')");
    auto s = login();
    TDM& dm = *s->dm;
    ASSERT_TRUE(dm.offers->locate("ID", 701));
    EXPECT_EQ(visibleIds(*dm.constructions), std::vector<long long>{801});
    auto other = connection(); // holds the construction
    fb::execute(other->transaction(DbOffers), "update CONSTRUCTIONS set PROFSYSNAME = 'held' where ID = 801");
    dm.constructions->edit();
    dm.constructions->setValue("PROFSYSNAME", QStringLiteral("new"));
    dm.constructions->post();
    ASSERT_TRUE(dm.offers->locate("ID", 702));
    EXPECT_EQ(s->prompt.errors.size(), 2) << s->prompt.errors.join("\n").toStdString();
    EXPECT_EQ(visibleIds(*dm.constructions), std::vector<long long>{802});
    EXPECT_EQ(dm.constructions->changeCount(), 0);
    other->transaction(DbOffers).rollback();
}

TEST_F(TDMTest, CreationFailureShowsTheStartMessageAndRaises) {
    connection()->ExecScriptOffers("drop table OFFERS;"); // what no upgrade can bring back
    TRMSRV srv;
    srv.DbFolderGlobal = dir.path();
    srv.DbFolderOffers = dir.path();
    ASSERT_EQ(srv.Login("DEMO", "demo"), 0);
    RecordingPrompt prompt;
    TDM dm(srv, {prompt, {}, 0, 1});
    EXPECT_ANY_THROW(dm.DataModuleCreate());
    ASSERT_EQ(prompt.errors.size(), 1);
    EXPECT_TRUE(prompt.errors.front().startsWith(
        QStringLiteral("База данных недоступна! Продолжение невозможно!\n\r\r\n")));
}

// Without this, every login reads the whole orders table before the main window appears; with it
// done carelessly, the first window to reach the orders would find them closed, or a different
// order current than at login.
TEST_F(TDMTest, OrdersAreReadAtTheirFirstUseWithTheNewestOrderCurrent) {
    for (int id : {11, 12, 13})
        exec(DbOffers, "insert into OFFERS (ID, NONAKL, ZTYPE) values (?, ?, 0)", {id, id});
    // Items of the newest order and of an older one: only the newest order's show.
    exec(DbOffers, "insert into CONSTRUCTIONS (ID, PID) values (901, 13)");
    exec(DbOffers, "insert into CONSTRUCTIONS (ID, PID) values (902, 13)");
    exec(DbOffers, "insert into CONSTRUCTIONS (ID, PID) values (903, 11)");
    struct Case {
        const char* way;
        std::function<DataSet*(TDM&)> reach;
    } cases[] = {
        {"the module's member", [](TDM& dm) { return &*dm.offers; }},
        {"by name, as scripts do", [](TDM& dm) { return dm.dataSet("offers"); }},
        {"by its data source", [](TDM& dm) { return dm.dataSource("ds_offers"); }},
        {"in the list of all datasets",
         [](TDM& dm) {
             for (DataSet* ds : dm.dataSets())
                 if (ds->name() == "offers")
                     return ds;
             return static_cast<DataSet*>(nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        auto s = login();
        TDM& dm = *s->dm;
        EXPECT_FALSE(dm.offers.unopened()->active()) << "read at login";
        EXPECT_TRUE(dm.constructions->isEmpty());
        DataSet* o = c.reach(dm);
        ASSERT_EQ(o, dm.offers.unopened());
        ASSERT_TRUE(o->active());
        // Orders 11, 12, 13 in key order: the last row, 13, is current.
        EXPECT_EQ(o->recordCount(), 3);
        EXPECT_EQ(o->value("ID").toLongLong(), 13);
        std::vector<long long> items;
        for (int r = 0; r < dm.constructions->recordCount(); ++r)
            items.push_back(dm.constructions->valueAt(r, dm.constructions->fieldByName("ID")).toLongLong());
        std::sort(items.begin(), items.end());
        EXPECT_EQ(items, (std::vector<long long>{901, 902}));
        EXPECT_TRUE(s->prompt.errors.isEmpty()) << s->prompt.errors.join("\n").toStdString();
    }
}

// The orders are no longer read at login, but a table that cannot give them must still stop the
// start with its message rather than fail later in the first window that shows orders.
TEST_F(TDMTest, AnOrdersTableLackingAColumnStillStopsTheStart) {
    connection()->ExecScriptOffers("alter table OFFERS drop NOACT;"); // no upgrade adds it back
    TRMSRV srv;
    srv.DbFolderGlobal = dir.path();
    srv.DbFolderOffers = dir.path();
    ASSERT_EQ(srv.Login("DEMO", "demo"), 0);
    RecordingPrompt prompt;
    TDM dm(srv, {prompt, {}, 0, 1});
    EXPECT_ANY_THROW(dm.DataModuleCreate());
    ASSERT_EQ(prompt.errors.size(), 1);
    EXPECT_TRUE(prompt.errors.front().startsWith(
        QStringLiteral("База данных недоступна! Продолжение невозможно!\n\r\r\n")));
    EXPECT_TRUE(prompt.errors.front().contains(QStringLiteral("NOACT")));
}

// Closing must not read the orders again: a window that looks at them while the module closes
// would otherwise fetch the whole table at every exit.
TEST_F(TDMTest, OrdersNeverOpenedAreNotReadAtClose) {
    auto s = login();
    s->dm->DataModuleDestroy();
    EXPECT_FALSE(s->dm->offers->active());
    EXPECT_TRUE(s->prompt.errors.isEmpty()) << s->prompt.errors.join("\n").toStdString();
}

} // namespace

namespace {

// Cuts every other attachment of a database, as a server restart does, and keeps the database
// away (its file renamed) until the returned function brings it back.
std::function<bool()> takeDatabaseAway(TRMSRV& killer, int databaseNo, const QString& file) {
    fb::execute(killer.transaction(databaseNo),
                "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    killer.transaction(databaseNo).commit();
    killer.closeDatabase(databaseNo);
    const QString away = file + QStringLiteral(".away");
    if (!QFile::rename(file, away))
        return [] { return false; };
    return [file, away] { return QFile::rename(away, file); };
}

std::function<bool()> takeOffersServerAway(TRMSRV& killer, const QString& file) {
    return takeDatabaseAway(killer, DbOffers, file);
}

// Edits the remark of an order and posts it: the offers dataset applies at once.
void editRemark(TDM& dm, long long order, const QString& remark) {
    ASSERT_TRUE(dm.offers->locate("ID", order));
    dm.offers->edit();
    dm.offers->setValue("ZREM", remark);
    dm.offers->post();
}

} // namespace

// A server that went away left the program with a dead connection until it was restarted, and the
// change of the moment was gone with it.
TEST_F(TDMTest, LostServerIsReportedAndTheNextActionConnectsAgain) {
    auto s = login();
    const long long order = addOrder(*s->dm, {{"ZREM", QStringLiteral("до обрыва")}});
    ASSERT_EQ(s->dm->offers->changeCount(), 0);
    // The server is away while the user saves.
    const auto bringBack = takeOffersServerAway(*connection(), dir.file(QStringLiteral("RMOffers.fdb")));
    s->prompt.errors.clear();
    editRemark(*s->dm, order, QStringLiteral("после обрыва"));
    ASSERT_FALSE(s->prompt.errors.isEmpty());
    EXPECT_TRUE(s->prompt.errors.join(u' ').contains(QStringLiteral("Связь с сервером базы данных потеряна")))
        << s->prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(s->dm->offers->changeCount(), 1); // kept, not dropped

    // Back again: the next action connects anew and the change goes through.
    ASSERT_TRUE(bringBack());
    EXPECT_EQ(s->dm->offersApplyUpdates(), 0);
    EXPECT_EQ(s->dm->offers->changeCount(), 0);
    EXPECT_EQ(value(DbOffers, "select ZREM from OFFERS where ID = ?", {order}).toString(),
              QStringLiteral("после обрыва"));
}

// Closing the program used to drop the changes it could not save without a word.
TEST_F(TDMTest, ChangesThatCannotBeSavedAtCloseAreReported) {
    auto s = login();
    const long long order = addOrder(*s->dm, {{"ZREM", QStringLiteral("было")}});
    const auto bringBack = takeOffersServerAway(*connection(), dir.file(QStringLiteral("RMOffers.fdb")));
    editRemark(*s->dm, order, QStringLiteral("не сохранится"));
    s->prompt.errors.clear();
    s->dm.reset(); // the program closes
    ASSERT_FALSE(s->prompt.errors.isEmpty());
    EXPECT_TRUE(s->prompt.errors.last().contains(QStringLiteral("Не все изменения удалось сохранить")))
        << s->prompt.errors.join(u'\n').toStdString();
    EXPECT_TRUE(s->prompt.errors.last().contains(QStringLiteral("offers")));
    EXPECT_TRUE(bringBack());
}

// The whole server stopped while an order was edited in the grid: the readiness check before the
// post could not read its settings and its database error left the grid's edit, which inside Qt's
// event handling killed the program and lost the edit.
TEST_F(TDMTest, AGridEditWhileTheServerIsAwayIsKeptAndPostedWhenItIsBack) {
    auto s = login();
    const long long order = addOrder(*s->dm, {{"NoText", QStringLiteral("до обрыва")}});
    DataSet& offers = *s->dm->offers;
    dataset::DataSetModel grid(offers);
    const int column = grid.columnOf(QStringLiteral("NoText"));
    ASSERT_GE(column, 0);
    ASSERT_TRUE(offers.locate("ID", order));
    const int row = offers.recNo() - 1;

    auto killer = connection();
    const auto globalBack = takeDatabaseAway(*killer, DbGlobal, dir.file(QStringLiteral("RMGlobal.fdb")));
    const auto offersBack = takeOffersServerAway(*connection(), dir.file(QStringLiteral("RMOffers.fdb")));
    bool thrown = false;
    try {
        EXPECT_FALSE(grid.setData(grid.index(row, column), QStringLiteral("FROM_GRID")));
    } catch (...) {
        thrown = true;
    }
    EXPECT_FALSE(thrown) << "an exception left the grid's edit";
    EXPECT_TRUE(grid.lastError().contains(QStringLiteral("Связь с сервером базы данных потеряна")))
        << grid.lastError().toStdString();
    EXPECT_EQ(offers.state(), dataset::DataSetState::Edit) << "the edit is kept in the grid";
    EXPECT_EQ(grid.data(grid.index(row, column)).toString(), QStringLiteral("FROM_GRID"));

    // The server is back: the next action connects again and posts the kept edit.
    ASSERT_TRUE(globalBack());
    ASSERT_TRUE(offersBack());
    offers.checkBrowseMode();
    EXPECT_EQ(offers.changeCount(), 0);
    EXPECT_EQ(value(DbOffers, "select NOTEXT from OFFERS where ID = ?", {order}).toString(),
              QStringLiteral("FROM_GRID"));
}
