// Without these, production could take the data of an earlier construction for the one it asked
// for, or go on with none when the panel did not calculate it.
#include "offers/productionrecalculation.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the panel: a "run" leaves production data for the construction key it was given.
class FakeRecalculator : public offers::ConstructionRecalculator {
public:
    explicit FakeRecalculator(panel::ProductionSession& p) : production(p) {}
    offers::StoredConstruction recalculate(const QByteArray& model, long long orderId) override {
        seenKey = production.orderItemKey;
        offers::StoredConstruction c;
        c.orderId = orderId;
        c.model = model;
        if (calculates) {
            production.last.constructionKey = production.orderItemKey;
            production.last.ConstrCode = QStringLiteral("11");
            production.last.PieceCounter = 5;
        }
        return c;
    }
    panel::ProductionSession& production;
    bool calculates = true;
    int seenKey = -1;
};

} // namespace

TEST(ProductionRecalculation, TheRunIsMadeForTheAskedConstructionAndItsDataComeBack) {
    panel::ProductionSession production;
    production.begin({});
    FakeRecalculator recalc(production);
    const offers::ProductionRecalculation c =
        offers::recalculateForProduction(recalc, production, QByteArray("model"), 7, 37);
    EXPECT_EQ(recalc.seenKey, 37);
    EXPECT_EQ(c.stored.orderId, 7);
    EXPECT_EQ(c.production.constructionKey, 37);
    EXPECT_EQ(c.production.PieceCounter, 5);
}

TEST(ProductionRecalculation, RefusedWhenClosedOrWhenThePanelLeftNothing) {
    struct Case {
        const char* name;
        bool open;
        bool calculates;
        bool stale; // data of the previous construction are still there
    };
    for (const Case& k : {Case{"production not open", false, true, false},
                          Case{"no run went through", true, false, false},
                          Case{"only the previous construction's data", true, false, true}}) {
        SCOPED_TRACE(k.name);
        panel::ProductionSession production;
        if (k.open)
            production.begin({});
        if (k.stale) {
            production.last.constructionKey = 36;
            production.last.ConstrCode = QStringLiteral("10");
        }
        FakeRecalculator recalc(production);
        recalc.calculates = k.calculates;
        EXPECT_THROW(offers::recalculateForProduction(recalc, production, QByteArray("m"), 7, 37),
                     std::runtime_error);
    }
}
