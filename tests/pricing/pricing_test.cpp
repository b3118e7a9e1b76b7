// Pricing by price group: a markup applied to the wrong group, waste counted on weight, rows with
// no amount summed, or discounts lost from the registry would put wrong prices on every offer.
#include "pricing/money.h"
#include "pricing/pricing.h"
#include "platform/settings/registry.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pricing;

namespace {

matlist row(int group, double price, double cost, double amount, double qty, double divisor, double waste,
            double weight, int id = 0) {
    matlist m;
    m.ZGroup = group;
    m.salePrice = price;
    m.costPrice = cost;
    m.amount = amount;
    m.quantity = qty;
    m.divisor = divisor;
    m.wastePercentage = waste;
    m.weight = weight;
    m.materialId = id;
    return m;
}

PriceRules handRules() {
    PriceRules r;
    r.GroupDiscounts[1] = 10; // product
    r.GroupDiscounts[3] = 5;  // components
    r.GroupDiscounts[4] = 50;
    r.GroupDiscounts[5] = 20;
    r.GroupDiscounts[6] = 30;
    r.GroupMarkups[1] = 20;
    r.GroupMarkups[2] = 99; // services: no price group uses it
    r.GroupMarkups[4] = 100;
    r.ConstrTypeK[2] = 1.1;
    r.constructionKindIndex = 2;
    r.modelMarkup = 1.5;
    return r;
}

} // namespace

TEST(Pricing, MarkupAndDiscountByPriceGroup) {
    const PriceRules r = handRules();
    // Group 0 takes 1.1 x 1.5 = 1.65 first.
    const struct {
        int kind;
        double markup, discount;
    } cases[] = {
        {0, 1.2 * 165, 0.9 * 165},
        {100, 1.2 * 165, 0.9 * 165},
        {1, 100, 95},
        {101, 100, 95},
        {2, 200, 50},
        {4, 100, 80},
        {5, 100, 70},
        {3, 100, 100},
        {103, 100, 100},
        {6, 100, 100},
        {7, 100, 100},
        {-1, 100, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_NEAR(ApplyMarkup(r, c.kind, 100, 12345), c.markup, 1e-9);
        EXPECT_NEAR(ApplyDiscount(r, c.kind, 100, 12345), c.discount, 1e-9);
    }
    PriceRules slanted = r;
    slanted.SlantedImpostFactor = 2;
    slanted.RuleCoefK = 1.5;
    EXPECT_NEAR(ApplyMarkup(slanted, 0, 100), 1.2 * 1.1 * 100 * 1.5 * 2 * 1.5, 1e-9);
}

TEST(Pricing, TotalsOfAMaterialListWorkedByHand) {
    MaterialList list;
    list.append() = row(0, 100, 60, 2000, 1, 1000, 10, 1.2); // 2 m of profile, 10 % waste
    list.append() = row(101, 50, 30, 3, 2, 1, 0, 0.5);       // 6 pieces of a component
    list.append() = row(3, 10, 8, 1, 1, 1, 0, 0);            // a work without weight
    list.append() = row(0, 1000, 1000, 0, 1, 1, 0, 100);     // no amount: left out
    list.append() = row(0, 1000, 1000, -5, 1, 1, 0, 100);    // negative: left out
    list.append() = row(0, 1000, 1000, 5, 1, 0, 0, 100);     // no divisor: left out
    const PriceTotals t = SumTotals(list);
    EXPECT_NEAR(t.PriceTotal, 1.1 * 2 * 100 + 6 * 50 + 10, 1e-9); // 530
    EXPECT_NEAR(t.CostTotal, 1.1 * 2 * 60 + 6 * 30 + 8, 1e-9);    // 320
    EXPECT_NEAR(t.WeightTotal, 2 * 1.2 + 6 * 0.5, 1e-9);          // waste never on weight

    MaterialList empty;
    const PriceTotals z = SumTotals(empty);
    EXPECT_EQ(z.PriceTotal, 0);
    EXPECT_EQ(z.CostTotal, 0);
    EXPECT_EQ(z.WeightTotal, 0);
}

TEST(Pricing, ReceiptsReplaceTheCostOfTheirGoodsOnly) {
    MaterialList list;
    list.append() = row(0, 100, 60, 1, 1, 1, 0, 0, 7);
    list.append() = row(0, 100, 60, 1, 1, 1, 0, 0, 8);
    const PriceTotals t = SumTotals(list, [](int id) -> std::optional<double> {
        if (id == 7)
            return 12.5 * 2; // P x CURZVALUE
        return std::nullopt;
    });
    EXPECT_NEAR(t.CostTotal, 25 + 60, 1e-9);
    EXPECT_EQ(list[0].costPrice, 25);
}

TEST(Pricing, RepricingTakesBothFromTheOldPriceAndComposes) {
    const PriceRules r = handRules();
    MaterialList list;
    list.append() = row(0, 100, 60, 1, 1, 1, 0, 0);
    list.append() = row(101, 50, 30, 1, 1, 1, 0, 0);
    TransfPr(list, r);
    EXPECT_NEAR(list[0].costPrice, 148.5, 1e-9);
    EXPECT_NEAR(list[0].salePrice, 198, 1e-9);
    EXPECT_NEAR(list[1].costPrice, 47.5, 1e-9);
    EXPECT_NEAR(list[1].salePrice, 50, 1e-9);
    TransfPr(list, r);
    EXPECT_NEAR(list[0].salePrice, 198 * 1.65 * 1.2, 1e-9);
}

TEST(Pricing, OnlyMarkupsNeedTheAccessGrant) {
    PriceRules r;
    EXPECT_FALSE(markupsNeedAccess(r));
    r.GroupDiscounts[1] = 50;
    EXPECT_FALSE(markupsNeedAccess(r));
    r.GroupMarkups[2] = 1; // no group uses it, still asks
    EXPECT_TRUE(markupsNeedAccess(r));
}

TEST(Pricing, PriceOfAnAdditionalProfileExpandsItsGroups) {
    QStringList asked;
    const GroupExpander expand = [&](MaterialList& list, const QString& group, const QStringList& params,
                                     double qty) {
        asked << group + u'|' + params.join(u',') + u'|' + QString::number(qty);
        if (group == u"Pr1s") {
            list.append() = row(1, 10, 5, 2, 3, 1, 0, 0);
            list[list.count()].name = QStringLiteral("A");
            list.append() = row(1, 20, 5, 4, 1, 1, 0, 0);
            list[list.count()].name = QStringLiteral("B");
        } else if (group == u"Af") {
            list.append() = row(3, 1, 1, 1, 1, 1, 0, 0);
            list[list.count()].name = QStringLiteral("A-work");
        }
    };
    PriceRules r;
    r.GroupDiscounts[3] = 10;
    r.GroupMarkups[3] = 50;
    const double marked = PrizeOf(QStringLiteral("Pr1"), {QStringLiteral("L=1000")}, false, r, expand);
    EXPECT_EQ(asked, (QStringList{"Pr1s|L=1000|1", "Af|2|3", "Bf|4|1", "Pr1f|L=1000|1", "Pr1p|L=1000|1",
                                  "Pr1o|L=1000|1", "Pr1|L=1000|1"}));
    EXPECT_NEAR(marked, 1.5 * (10 * 2 * 3 + 20 * 4) + 1, 1e-9);
    const double discounted = PrizeOf(QStringLiteral("Pr1"), {QStringLiteral("L=1000")}, true, r, expand);
    EXPECT_NEAR(discounted, 0.9 * (10 * 2 * 3 + 20 * 4) + 1, 1e-9);

    QString shown;
    const double failed = PrizeOf(
        QStringLiteral("X"), {}, false, r,
        [](MaterialList&, const QString&, const QStringList&, double) {
            throw EMathError(QStringLiteral("плохо"));
        },
        {}, [&](const QString& m) { shown = m; });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(shown, QStringLiteral("плохо"));
}

TEST(Pricing, DiscountsSurviveTheRegistryAllSix) {
    QTemporaryDir dir;
    settings::Registry reg(dir.filePath(QStringLiteral("r.ini")));
    SaveRedict(reg, 68, {1, -2, 3, 4, 5, 6});
    EXPECT_EQ(reg.readString(QStringLiteral("\\Software\\K\\Ramoset_1_68"), QStringLiteral("R2")),
              QStringLiteral("-2"));
    std::array<int, 6> spins{};
    LoadRedict(reg, 68, spins);
    EXPECT_EQ(spins, (std::array<int, 6>{1, -2, 3, 4, 5, 6}));

    std::array<int, 6> untouched{9, 9, 9, 9, 9, 9};
    LoadRedict(reg, 69, untouched); // no key: nothing changes
    EXPECT_EQ(untouched, (std::array<int, 6>{9, 9, 9, 9, 9, 9}));

    reg.writeString(QStringLiteral("\\Software\\K\\Ramoset_1_68"), QStringLiteral("R3"), QStringLiteral("x"));
    EXPECT_THROW(LoadRedict(reg, 68, spins), EConvertError);
}

TEST(Pricing, ConstructionPricedThroughRepricingRoundingAndCurrency) {
    // One profile row of 2.4 m at 10 per metre (group 0) and two handles at 7.35 (group 1), a kind
    // factor of 1.2 and a model markup of 1.5; worked by hand per case.
    const struct {
        int markup0, discount0, discount1;
        double rate;
        bool multiply;
        double price, cost, converted;
    } cases[] = {
        // price: 1.2 x 1.5 x 24 x (1 + m/100) + 2 x 7.35; cost: 1.2 x 1.5 x 24 x (1 - d/100) + 14.7 x (1 -
        // d1/100)
        {0, 0, 0, 1, true, 57.90, 57.90, 57.90},
        {10, 5, 0, 2, false, 62.22, 55.74, 31.11},
        {0, 50, 10, 0.5, true, 57.90, 34.83, 28.95},
        {25, 0, 100, 3, false, 68.70, 43.20, 22.90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup0 * 1000 + c.discount0 * 10 + c.discount1);
        PriceRules r;
        r.ConstrTypeK[0] = 1.2;
        r.modelMarkup = 1.5;
        r.GroupMarkups[1] = c.markup0;
        r.GroupDiscounts[1] = c.discount0;
        r.GroupDiscounts[3] = c.discount1;
        MaterialList list;
        list.append() = row(0, 10, 6, 2400, 1, 1000, 0, 1);
        list.append() = row(1, 7.35, 4, 2, 1, 1, 0, 0.1);
        TransfPr(list, r);
        const PriceTotals t = SumTotals(list);
        const double price = RoundTo2(t.PriceTotal);
        const double cost = RoundTo2(t.CostTotal);
        EXPECT_DOUBLE_EQ(price, c.price);
        EXPECT_DOUBLE_EQ(cost, c.cost);
        EXPECT_DOUBLE_EQ(RoundTo2(c.multiply ? price * c.rate : price / c.rate), c.converted);
        EXPECT_NEAR(t.WeightTotal, 2.4 + 0.2, 1e-9);
    }
}
