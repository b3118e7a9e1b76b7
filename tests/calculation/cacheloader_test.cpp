// Without these, a request could read half-loaded caches, a failed load could pass unnoticed, or closing
// during a load could hang or race.
#include "calculation/matlistdata.h"
#include "matlisttestdata.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TestCatalogue slowCatalogue(int materials, std::chrono::microseconds delay) {
    TestCatalogue cat;
    cat.material(1, "G", "", 0);
    for (int i = 2; i <= materials; ++i) {
        cat.material(i, QStringLiteral("M%1").arg(i), "1");
        cat.link(1, i);
    }
    cat.data->rowDelay = delay;
    return cat;
}

} // namespace

TEST(CacheLoader, RequestWaitsForCompleteCaches) {
    const TestCatalogue cat = slowCatalogue(200, 200us);
    MatListData dm(cat.factory());
    EXPECT_TRUE(dm.CacheLoading());
    MaterialList list;
    dm.GetMatList(list, 10000, "G", {}, 1, 0, 0, "0", " ", true, {}, {});
    EXPECT_FALSE(dm.CacheLoading());
    EXPECT_EQ(list.count(), 198);
    const auto caches = dm.waitForCaches();
    EXPECT_EQ(caches->goods.size(), 200u);
    EXPECT_EQ(caches->tree.size(), 199u);
}

TEST(CacheLoader, ParametersAreGroupedByKeyAndMissingOnesAreEmpty) {
    TestCatalogue cat;
    cat.material(1, "G", "", 0);
    cat.material(2, "C", "1");
    cat.material(3, "D", "1");
    const int a = cat.param(2, "a", "1+1");
    const int b = cat.param(2, "b");
    const int withValues = cat.link(1, 2);
    const int without = cat.link(1, 3);
    cat.value(withValues, b, "x2");
    cat.value(withValues, a, "x1");
    MatListData dm(cat.factory());
    const auto caches = dm.waitForCaches();
    EXPECT_EQ(caches->linkParamsOf(withValues).names, (QStringList{"A", "B"}));
    EXPECT_EQ(caches->linkParamsOf(withValues).values, (QStringList{"X1", "X2"}));
    EXPECT_TRUE(caches->linkParamsOf(without).names.isEmpty());
    EXPECT_EQ(caches->goodsParamsOf(2).values, (QStringList{"1+1", ""}));
    EXPECT_TRUE(caches->goodsParamsOf(3).names.isEmpty());
}

TEST(CacheLoader, FailedLoadMakesRequestsFailInsteadOfUsingPartialCaches) {
    TestCatalogue cat = slowCatalogue(50, 0us);
    cat.data->failAtGoodsRow = 10;
    MatListData dm(cat.factory());
    MaterialList list;
    try {
        dm.GetMatList(list, 10000, "G", {}, 1, 0, 0, "0", " ", true, {}, {});
        FAIL();
    } catch (const EMathError& e) {
        EXPECT_TRUE(e.message().startsWith(u"Расчетная база данных недоступна!")) << e.what();
        EXPECT_TRUE(e.message().contains(u"GOODS read failed")) << e.what();
    }
    EXPECT_EQ(list.count(), -1);
    EXPECT_FALSE(dm.CacheLoading());
    EXPECT_THROW(dm.GetInPriceFromTparts(2), EMathError);
}

TEST(CacheLoader, ClosingDuringTheLoadStopsAfterTheCurrentRow) {
    // 20 000 materials of 100 us each take at least two seconds to read, on any machine; closing
    // after 20 ms must not wait for them. Counted in rows, not in time, so a busy machine cannot
    // fail it.
    TestCatalogue cat = slowCatalogue(20000, 100us);
    cat.data->rowsRead = std::make_shared<std::atomic<int>>(0);
    {
        MatListData dm(cat.factory());
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(dm.CacheLoading());
    }
    const int readWhenClosed = cat.data->rowsRead->load();
    EXPECT_LT(readWhenClosed, 20000); // the 20 000 materials alone are more rows than that
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(cat.data->rowsRead->load(), readWhenClosed); // and nothing reads on after the close
}

TEST(CacheLoader, StoppedLoaderPublishesNothing) {
    const TestCatalogue cat = slowCatalogue(20000, 50us);
    std::shared_ptr<const MatListCaches> published = std::make_shared<const MatListCaches>();
    QString reason;
    {
        CacheLoader loader(cat.factory(), [&](std::shared_ptr<const MatListCaches> c, QString e) {
            published = std::move(c);
            reason = std::move(e);
        });
        loader.start();
        std::this_thread::sleep_for(10ms);
        loader.requestStop();
        loader.wait();
    }
    EXPECT_EQ(published, nullptr);
    EXPECT_FALSE(reason.isEmpty());
}
