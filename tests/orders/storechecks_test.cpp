// The store and payment checks of the order browser: the shortage of each material against the
// chosen stores, the write-off comparison with the store's invoices, and the variables the report
// scripts read.

#include "components/bookmarklist.h"
#include "orders/storechecks.h"
#include "ordersfixture.h"

#include <gtest/gtest.h>
#include <map>

using namespace orders;

namespace {

matlist need(long long id, double amount, double minimum = 0, const QString& name = QStringLiteral("M")) {
    matlist m;
    m.materialId = int(id);
    m.name = name;
    m.amount = amount;
    m.minimumRemainder = minimum;
    return m;
}

class FakeStore : public StoreDatabase {
public:
    std::vector<StoreEntry> list;
    std::map<long long, std::vector<StockRow>> stock;
    std::map<QString, long long> invoices; // by order number
    std::vector<std::pair<QDate, long long>> stockAsked;
    std::vector<StoreEntry> stores() override { return list; }
    std::vector<StockRow> stockBefore(const QDate& date, long long storeId) override {
        stockAsked.emplace_back(date, storeId);
        return stock[storeId];
    }
    long long invoiceCount(const QString& orderNumber, const QString&) override {
        return invoices[orderNumber];
    }
};

struct ShortageCase {
    const char* what;
    double need, minimum;
    std::vector<double> perStore; // stock of the material in each checked store
    double left;                  // what is still to be found
};

// Without this, the minimum remainder would be taken away once per store, making a shortage look
// covered (or the reverse), and a third store would be forgotten.
TEST(StoreCheck, ShortageIsNeedLessStockPlusMinimumOnce) {
    const ShortageCase cases[] = {
        {"no store checked: the whole need is short", 10, 0, {}, 10},
        {"6 and 6 in two stores cover 10", 10, 0, {6, 6}, -2},
        {"minimum kept back once over two stores", 10, 2, {6, 6}, 0},
        {"minimum makes a covered need short", 10, 3, {6, 6}, 1},
        {"three stores", 10, 0, {3, 3, 3}, 1},
        {"negative stock counts nothing", 5, 0, {-4, 2}, 3},
    };
    for (const ShortageCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<StockRow>> stores;
        for (double q : c.perStore)
            stores.push_back({{7, q}, {8, 100}});
        const auto compared = CompareWithStock({need(7, c.need, c.minimum)}, stores);
        ASSERT_EQ(compared.size(), 1u);
        EXPECT_DOUBLE_EQ(compared[0].amount, c.left);
        EXPECT_EQ(HasShortage(compared), c.left > 0);
    }
}

// Without this, unchecked stores would be counted, or the stock read as of today instead of
// everything booked before tomorrow.
TEST(StoreCheck, OnlyCheckedStoresAreAskedForTomorrow) {
    FakeStore store;
    store.stock[1] = {{7, 6}};
    store.stock[2] = {{7, 6}};
    store.stock[3] = {{7, 100}};
    StoreChoice choice;
    choice.fill({{1, "Склад", false}, {2, "Цех", false}, {3, "Запас", false}});
    for (const StoreEntry& e : choice.stores())
        EXPECT_TRUE(e.checked); // all checked at first
    choice.stores()[2].checked = false;
    const auto compared = CheckMaterialAvailability({need(7, 10)}, choice, store, QDate(2026, 3, 2));
    EXPECT_DOUBLE_EQ(compared[0].amount, -2);
    ASSERT_EQ(store.stockAsked.size(), 2u);
    EXPECT_EQ(store.stockAsked[0].first, QDate(2026, 3, 3));
    EXPECT_EQ(store.stockAsked[1].second, 2);
}

// Without this, the shortage script would read the places shifted or miss the last record.
TEST(StoreCheck, ShortageScriptGetsOneTenPlaceEntryPerRecord) {
    matlist m = need(42, 3.5, 0, QStringLiteral("Профиль"));
    m.costPrice = 1.25;
    m.salePrice = 2.5;
    m.unit = QStringLiteral("м");
    m.group = QStringLiteral("Профили");
    const auto vars = CompareStoreVariables({need(1, 1), m});
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].first, "C");
    EXPECT_EQ(vars[1].first, "QC");
    EXPECT_EQ(vars[1].second.toInteger(), 2);
    const script::Value& c = vars[0].second;
    EXPECT_EQ(c.at(2, 1).toInteger(), 42);
    EXPECT_EQ(c.at(2, 2).toString(), "Профиль");
    EXPECT_DOUBLE_EQ(c.at(2, 3).toDouble(), 1.25);
    EXPECT_DOUBLE_EQ(c.at(2, 4).toDouble(), 2.5);
    EXPECT_EQ(c.at(2, 5).toString(), "м");
    EXPECT_DOUBLE_EQ(c.at(2, 6).toDouble(), 3.5);
    EXPECT_EQ(c.at(2, 7).toString(), "Профили");
    EXPECT_TRUE(c.at(3).isNil());
}

// Without this, an order with no number would be compared with every unnumbered invoice, and the
// message would not say which order is wrong.
TEST(StoreCheck, WriteOffCheckSkipsOrdersWithoutNumberAndNamesMismatches) {
    orderstest::RecordingPrompt prompt;
    base::AccessCheck access(prompt, base::AccessCodes::defaults());
    FakeStore store;
    store.invoices["101"] = 2;
    store.invoices["102"] = 1;
    store.invoices[""] = 5;
    std::vector<OrderCheckRow> orders(3);
    orders[0].NONAKL = "101";
    orders[0].constructionCount = 2;
    orders[1].NONAKL = "102";
    orders[1].constructionCount = 3;
    orders[2].constructionCount = 1; // no number
    ASSERT_TRUE(CheckStoreA(access, prompt, store, orders));
    EXPECT_EQ(prompt.infos, QStringList{"Заказ №102 не соответствует по списанию в складе: 3:1 !"});
    EXPECT_EQ(prompt.passwords.size(), 1);
    // The password is asked again at the next run.
    CheckStoreA(access, prompt, store, orders);
    EXPECT_EQ(prompt.passwords.size(), 2);
    EXPECT_FALSE(access.granted(kStoreAccessSlot));
}

// Without this, a wrong password would still show the store's data.
TEST(StoreCheck, RefusedAccessChecksNothing) {
    orderstest::RecordingPrompt prompt;
    prompt.typed = "wrong";
    base::AccessCheck access(prompt, base::AccessCodes::defaults());
    FakeStore store;
    std::vector<OrderCheckRow> orders(1);
    orders[0].NONAKL = "7";
    orders[0].constructionCount = 1;
    EXPECT_FALSE(CheckStoreA(access, prompt, store, orders));
    EXPECT_TRUE(prompt.infos.isEmpty());
}

// Without this, an empty selection would still ask and start the script.
TEST(PaymentReport, NoSelectionAsksNothing) {
    orderstest::RecordingPrompt prompt;
    int runs = 0;
    EXPECT_FALSE(ChPaysA(prompt, {}, [&](const auto&) { ++runs; }));
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_EQ(runs, 0);
    prompt.answer = false;
    EXPECT_FALSE(ChPaysA(prompt, std::vector<OrderCheckRow>(1), [&](const auto&) { ++runs; }));
    EXPECT_EQ(prompt.questions, QStringList{kPrepareReport});
    EXPECT_EQ(runs, 0);
}

// Without this, the payment script would read the payments in the wrong places.
TEST(PaymentReport, OrdersGoToTheScriptInSelectionOrder) {
    orderstest::RecordingPrompt prompt;
    std::vector<OrderCheckRow> orders(2);
    orders[0] = {5, "12", "02.03.2026", "Иванов", "Улица", "123", 100, 10, 20, 30, 1};
    orders[1].id = 3;
    std::vector<std::pair<QString, script::Value>> got;
    ASSERT_TRUE(ChPaysA(prompt, orders, [&](const auto& v) { got = v; }));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, "O");
    EXPECT_EQ(got[1].first, "CO");
    EXPECT_EQ(got[1].second.toInteger(), 2);
    const script::Value& o = got[0].second;
    const QStringList expected{"5", "12", "02.03.2026", "Иванов", "Улица", "123"};
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(o.at(1, k).toString(), expected[k - 1]) << k;
    const double money[] = {100, 10, 20, 30};
    for (int k = 7; k <= 10; ++k)
        EXPECT_DOUBLE_EQ(o.at(1, k).toDouble(), money[k - 7]) << k;
    EXPECT_EQ(o.at(2, 1).toInteger(), 3);
}

class StoreDatabaseTest : public orderstest::OffersTest {
protected:
    void store(const QString& sql, const std::vector<QVariant>& values = {}) {
        fb::Transaction& tr = srv->transaction(data::DbStore);
        fb::execute(tr, sql, values);
        tr.commitRetaining();
    }
};

// Without this, the store's own procedure and tables would not be read as the checks expect, and a
// client name with a quote would break (or change) the count query.
TEST_F(StoreDatabaseTest, ReadsStoresStockAndInvoicesWithBoundValues) {
    DbStoreDatabase db(*srv);
    const auto stores = db.stores();
    ASSERT_EQ(stores.size(), 2u); // the demo's "Склад" and "Цех"; the assembler is no store
    EXPECT_EQ(stores[0].name, "Склад");

    store("insert into GOODS (ID, NAME) values (950000, 'Profile')");
    store("insert into CUSTOMERS (ID, NAME, ZTYPE) values (5001, 'O''Brien', 1)");
    // 6 into each store yesterday, 4 into the first today: all before tomorrow.
    const QDate today = QDate::currentDate();
    int id = 6000;
    for (auto [to, qty, day] : {std::tuple{1, 6.0, -1}, std::tuple{2, 6.0, -1}, std::tuple{1, 4.0, 0}}) {
        ++id;
        store("insert into INVOICES (ID, ZNO, ZDATE, TOI, FROMI) values (?, '1', ?, ?, 0)",
              {id, QDateTime(today.addDays(day), QTime(0, 0)), to});
        store("insert into INOUT (ID, I_PID, G_ID, ZQTY) values (?, ?, 950000, ?)", {id, id, qty});
    }
    store("insert into INVOICES (ID, ZNO, ZDATE, TOI, FROMI) values (7001, '77', ?, 5001, 1)",
          {QDateTime(today, QTime(0, 0))});
    store("insert into INVOICES (ID, ZNO, ZDATE, TOI, FROMI) values (7002, '77', ?, 5001, 1)",
          {QDateTime(today, QTime(0, 0))});

    StoreChoice choice;
    choice.fill(stores);
    const auto compared = CheckMaterialAvailability({need(950000, 20)}, choice, db, today);
    EXPECT_DOUBLE_EQ(compared[0].amount, 4); // 20 - (10 + 6)

    EXPECT_EQ(db.invoiceCount("77", "O'Brien"), 2);
    EXPECT_EQ(db.invoiceCount("77", "x' or '1'='1"), 0);
}

// Without this, the checks would read other rows than the selected ones, in another order, or
// count the constructions of the wrong order.
TEST_F(StoreDatabaseTest, SelectedOrdersAreReadInSelectionOrderWithTheirConstructions) {
    const long long a = order(501);
    const long long b = order(502);
    construction(a);
    construction(b);
    construction(b);
    exec("update OFFERS set ZSUM = 100, PAY1 = 40 where ID = ?", {b});
    reread();
    components::TBookmarkList selection;
    selection.setDataSet(dm->offers);
    select(selection, {502, 501});
    const auto rows = ReadSelectedOrders(*dm->offers, selection, *srv);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].NONAKL, "502");
    EXPECT_EQ(rows[0].constructionCount, 2);
    EXPECT_DOUBLE_EQ(rows[0].ZSUM, 100);
    EXPECT_DOUBLE_EQ(rows[0].PAY1, 40);
    EXPECT_EQ(rows[0].ACTDATE, "02.03.2026");
    EXPECT_EQ(rows[1].id, a);
    EXPECT_EQ(rows[1].constructionCount, 1);
}

} // namespace
