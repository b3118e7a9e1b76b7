// Batch runs over stored constructions without the panel: an engine that prices each construction
// at a known amount, failing or stopped at a chosen construction. Without these tests a run that
// fails midway could leave half-written constructions, order sums that no longer add up, audit rows
// of constructions never stored, or an "ask" switch that shows its dialog for every construction.
#include "orders/orderbatch.h"
#include "orders/orderbatchactions.h"
#include "orders/waybillrun.h"
#include "orders/writeback.h"
#include "batchfakes.h"
#include "ordersfixture.h"

using namespace orders;
using namespace orderstest;
using catalogue::BatchSwitch;

#include <set>

namespace {

struct Case {
    const char* name;
    int failAt;
    int stopAt;
    std::size_t done;
};

class OrderBatchTest : public OffersTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        OffersTest::SetUp();
        store = std::make_unique<DbConstructionStore>(*srv);
        orders = {order(11), order(12)};
        for (long long o : orders)
            for (int k = 0; k < (o == orders[0] ? 3 : 2); ++k) {
                const long long id = construction(o);
                exec("update CONSTRUCTIONS set MODEL = ? where ID = ?", {QByteArray("m") + QByteArray::number(id), id});
                ids.push_back(id);
            }
    }
    void TearDown() override {
        store.reset();
        OffersTest::TearDown();
    }
    double orderSum(long long o) {
        const auto v = fb::selectValue(srv->transaction(data::DbOffers), "select ZSUM from OFFERS where ID = ?", {o});
        return v ? v->toDouble() : -1;
    }
    double storedSum(long long o) {
        double s = 0;
        for (long long id : store->constructionIds(o))
            s += constructionTotals(store->LoadConstructionLists(id)).sum;
        return s;
    }
    std::unique_ptr<DbConstructionStore> store;
    std::vector<long long> orders, ids;
};

} // namespace

// A run failing at construction k keeps the orders done before k's order and leaves the rest as
// they were; stopped before k it keeps 1..k-1; the sums are right either way.
TEST_P(OrderBatchTest, RunEndedAtAConstructionKeepsThoseBeforeItAndNoneAfter) {
    const Case& c = GetParam();
    FakeEngine engine(*srv, *store, prompt, dir.path());
    engine.failAt = c.failAt;
    StopAt stop(c.stopAt);
    ConstructionRun run;
    run.askFirst = {BatchSwitch::BatchAskGlazing};
    run.apply = {BatchSwitch::BatchApplyGlazing};
    const BatchOutcome out = runConstructionBatch({*srv, *store, engine, &stop}, run,
                                                  constructionsOf(*srv, *store, orders));
    EXPECT_EQ(out.done.size(), c.done);
    EXPECT_EQ(out.done.size() + out.untouched.size(), ids.size());
    EXPECT_EQ(out.stopped, c.stopAt >= 0);
    EXPECT_EQ(out.error.isEmpty(), c.failAt < 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const QByteArray original = QByteArray("m") + QByteArray::number(ids[i]);
        EXPECT_EQ(store->model(ids[i]), i < c.done ? original + "*" : original) << i;
    }
    for (long long o : orders)
        EXPECT_NEAR(orderSum(o), storedSum(o), 1e-9) << o;
    srv->EnsureOfferStatTable();
    EXPECT_EQ(count("select count(*) from OFFERSSTAT where ZMAKE = 2"), (long long)c.done);
    // The order's first construction names its profile system once it is stored.
    const auto profName = fb::selectValue(srv->transaction(data::DbOffers), "select PROFNAME from OFFERS where ID = ?",
                                          {orders[0]});
    EXPECT_EQ(profName && !profName->isNull() ? profName->toString() : QString(),
              c.done > 0 ? QStringLiteral("DEMO 60") : QString());
    // Asked on the first construction only, applied to all, nothing left set after the run.
    if (!engine.asked.empty()) {
        EXPECT_TRUE(engine.asked.front());
    }
    for (std::size_t k = 1; k < engine.asked.size(); ++k)
        EXPECT_FALSE(engine.asked[k]) << k;
    for (std::size_t k = 0; k < engine.applied.size(); ++k)
        EXPECT_TRUE(engine.applied[k] && engine.headless[k]) << k;
    EXPECT_FALSE(catalogue::IsSet(engine.state, BatchSwitch::BatchApplyGlazing));
    EXPECT_FALSE(catalogue::IsSet(engine.state, BatchSwitch::BatchAskGlazing));
}

// Before, "Редактировать" opened the construction as the browser had read it: what another user had
// stored since was overwritten, and a construction deleted meanwhile was opened all the same.
TEST_F(OrderBatchTest, EditingRereadsTheConstructionRowFirst) {
    FakeEngine engine(*srv, *store, prompt, dir.path());
    OrderBatchActions actions({*dm, *srv, prompt, *access, *store, engine});
    reread();
    ASSERT_TRUE(dm->offers->locate(QStringLiteral("NONAKL"), 11));
    dm->ds_offersDataChange();
    ASSERT_EQ(dm->constructions->value(QStringLiteral("ID")).toLongLong(), ids[0]);

    exec("update CONSTRUCTIONS set MODEL = ? where ID = ?", {QByteArray("theirs"), ids[0]});
    actions.openStoredConstruction(QStringLiteral("EditModelA"));
    ASSERT_EQ(engine.models, std::vector<QByteArray>{QByteArray("theirs")});
    EXPECT_EQ(store->model(ids[0]), QByteArray("theirs*")); // their version, edited and stored
    EXPECT_TRUE(prompt.infos.contains(QStringLiteral("Изменения сохранены!")));

    ASSERT_TRUE(dm->constructions->locate(QStringLiteral("ID"), ids[1]));
    exec("delete from CONSTRUCTIONS where ID = ?", {ids[1]});
    prompt.errors.clear();
    actions.openStoredConstruction(QStringLiteral("EditModelA"));
    EXPECT_EQ(engine.models.size(), 1u);
    EXPECT_EQ(prompt.errors, QStringList{kConstructionGone});
    EXPECT_EQ(count("select count(*) from CONSTRUCTIONS where ID = ?", {ids[1]}), 0);
}

// A run stopped between two constructions of one order. Before, each construction was committed on
// its own and, in a run that counts the stored values as none, added its whole new sum to the
// order, which kept that double count until a later full run.
TEST_F(OrderBatchTest, AStopBetweenTwoConstructionsOfAnOrderLeavesItsSumsThoseOfItsConstructions) {
    {
        // A whole run prices construction k at 100 + k: order 11 holds 100 + 101 + 102 = 303,
        // order 12 103 + 104 = 207.
        FakeEngine engine(*srv, *store, prompt, dir.path());
        ConstructionRun run;
        run.rebuildOrderTotals = true;
        const BatchOutcome out = runConstructionBatch({*srv, *store, engine, nullptr}, run,
                                                      constructionsOf(*srv, *store, orders));
        ASSERT_TRUE(out.complete()) << out.error.toStdString();
    }
    ASSERT_NEAR(orderSum(orders[0]), 303, 1e-9);
    ASSERT_NEAR(orderSum(orders[1]), 207, 1e-9);

    // Again, the stored values counted as none, stopped before order 11's second construction:
    // the first is priced anew at 100 (a fresh engine starts at k = 0), the other two keep 101 and
    // 102, so the order holds 100 + 101 + 102 = 303, not 303 + 100.
    FakeEngine engine(*srv, *store, prompt, dir.path());
    StopAt stop(1);
    ConstructionRun run;
    run.rebuildOrderTotals = true;
    run.apply = {BatchSwitch::BatchRebuildTotals};
    const BatchOutcome out = runConstructionBatch({*srv, *store, engine, &stop}, run,
                                                  constructionsOf(*srv, *store, orders));
    EXPECT_TRUE(out.stopped);
    ASSERT_EQ(out.done.size(), 1u);
    EXPECT_NEAR(orderSum(orders[0]), 303, 1e-9);
    EXPECT_NEAR(orderSum(orders[0]), storedSum(orders[0]), 1e-9);
    EXPECT_NEAR(orderSum(orders[1]), 207, 1e-9);
}

// Before, closing the panel wrote the construction back over what another user had stored while
// it was open: his change was lost without a word.
TEST_F(OrderBatchTest, AConstructionAnotherUserChangedWhileItWasOpenIsNotWrittenOver) {
    FakeEngine engine(*srv, *store, prompt, dir.path());
    OrderBatchActions actions({*dm, *srv, prompt, *access, *store, engine});
    reread();
    ASSERT_TRUE(dm->offers->locate(QStringLiteral("NONAKL"), 11));
    dm->ds_offersDataChange();
    ASSERT_EQ(dm->constructions->value(QStringLiteral("ID")).toLongLong(), ids[0]);
    const double sumBefore = orderSum(orders[0]);
    data::TRMSRV other;
    other.DbFolderGlobal = dir.path();
    other.DbFolderOffers = dir.path();
    other.SetupConnections();
    engine.whileOpen = [&] {
        fb::execute(other.transaction(data::DbOffers), "update CONSTRUCTIONS set MODEL = ? where ID = ?",
                    {QByteArray("theirs"), ids[0]});
        other.transaction(data::DbOffers).commit();
    };
    actions.openStoredConstruction(QStringLiteral("EditModelA"));
    EXPECT_EQ(store->model(ids[0]), QByteArray("theirs"));
    EXPECT_TRUE(prompt.errors.contains(QString::fromUtf8(kChangedByOthers))) << prompt.errors.join(u'\n').toStdString();
    EXPECT_FALSE(prompt.infos.contains(QStringLiteral("Изменения сохранены!")));
    EXPECT_NEAR(orderSum(orders[0]), sumBefore, 1e-9);
    srv->EnsureOfferStatTable();
    EXPECT_EQ(count("select count(*) from OFFERSSTAT where ZMAKE = 2"), 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, OrderBatchTest,
                         // Order 11 holds constructions 0..2, order 12 3..4. An order's constructions
                         // are stored together: a failure inside an order keeps none of it, a stop
                         // keeps what was done.
                         ::testing::Values(Case{"whole", -1, -1, 5}, Case{"failsAtFirst", 0, -1, 0},
                                           Case{"failsAtThird", 2, -1, 0}, Case{"failsInTheSecondOrder", 4, -1, 3},
                                           Case{"stoppedInsideTheFirstOrder", -1, 1, 1},
                                           Case{"stoppedBeforeFourth", -1, 3, 3}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The user reads which constructions of which orders were changed.
TEST(OrderBatchText, NamesTheDoneAndTheUntouchedByOrder) {
    BatchOutcome o;
    o.stopped = true;
    o.done = {{1, 10, "7", 1}, {1, 11, "7", 2}};
    o.untouched = {{1, 12, "7", 3}, {2, 20, "8", 1}};
    EXPECT_EQ(batchOutcomeText(o), QStringLiteral("Операция остановлена.\nИзменены конструкции: заказ № 7: 1, 2\n"
                                                  "Не изменены: заказ № 7: 3; заказ № 8: 1"));
    o.done.clear();
    o.stopped = false;
    o.error = QStringLiteral("Ошибка");
    EXPECT_TRUE(batchOutcomeText(o).startsWith(QStringLiteral("Операция прервана.\nОшибка\nИзменены конструкции: нет")));
}

// Numbering by pieces restarts in every order and counts each construction's quantity.
TEST(OrderBatchText, PositionTextsByPiecesIdAndRow) {
    const std::vector<BatchItem> items{{1, 10, "7", 1}, {1, 11, "7", 2}, {2, 20, "8", 1}};
    const std::vector<int> quantities{2, 1, 3};
    EXPECT_EQ(positionTexts(PositionNumbering::Pieces, items, quantities),
              (QStringList{"1-2 из 3", "3 из 3", "1-3 из 3"}));
    EXPECT_EQ(positionTexts(PositionNumbering::Id, items, quantities), (QStringList{"10", "11", "20"}));
    EXPECT_EQ(positionTexts(PositionNumbering::Row, items, quantities), (QStringList{"1 из 2", "2 из 2", "1 из 1"}));
}

// The issue history of an order's waybill is stored and read back whole, also for tables of more
// than a hundred items, whose keys must not meet those of the next table.
TEST_F(OffersTest, WaybillHistoryOfLongTablesIsStoredAndReadBack) {
    const long long orderId = order(21);
    WaybillLists lists;
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 130; ++k) {
            lists[std::size_t(t)].lists[0] << QStringLiteral("Товар %1-%2").arg(t).arg(k);
            lists[std::size_t(t)].lists[1] << QStringLiteral("шт");
            lists[std::size_t(t)].lists[2] << QStringLiteral("10");
        }
    WaybillHistory h = PrepareWaybillHistory(loadWaybillHistory(*srv, orderId), lists, orderId,
                                             [this] { return srv->GenIdOffers(QStringLiteral("TNHistory")); });
    ASSERT_EQ(h.rows.size(), 260u);
    for (WaybillHistoryRow& r : h.rows)
        *r.current() = 3; // three of ten issued now
    ASSERT_TRUE(RecordWaybillIssue(h, lists).error.isEmpty());
    storeWaybillHistory(*srv, h);

    const std::vector<WaybillHistoryRow> back = loadWaybillHistory(*srv, orderId);
    ASSERT_EQ(back.size(), 260u);
    std::set<long long> keys;
    for (const WaybillHistoryRow& r : back) {
        keys.insert(r.RID);
        EXPECT_EQ(r.CS, 1);
        EXPECT_EQ(r.i[0], 3);
        EXPECT_EQ(r.zqty, 10);
    }
    EXPECT_EQ(keys.size(), 260u);
    // The next issue offers what is left.
    const WaybillHistory next = PrepareWaybillHistory(back, lists, orderId, [] { return 0LL; });
    for (const WaybillHistoryRow& r : next.rows)
        EXPECT_EQ(r.i[1], 7);
    clearWaybillHistory(*srv, orderId);
    EXPECT_TRUE(loadWaybillHistory(*srv, orderId).empty());
}
