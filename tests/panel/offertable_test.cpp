// Without these, the offer would print rows whose totals disagree with the construction's price,
// discount the wrong items or charge mounting that was not ordered.
#include "data/settingsrows.h"
#include "panel/commercialoffer.h"
#include "pricing/money.h"
#include "panel/offerrun.h"
#include "panel/offertable.h"

#include <gtest/gtest.h>

using namespace panel;

namespace {

matlist material(int group, double price, double cost) {
    matlist m;
    m.ZGroup = group;
    m.amount = 1;
    m.quantity = 1;
    m.divisor = 1;
    m.salePrice = price;
    m.costPrice = cost;
    return m;
}

// A construction worked by hand: price total 1000, cost 600; a laminated colour worth 100 (cost 50)
// with a 10 % colour discount; a sill at 200 (cost 120) with mounting 5 % of its price; product
// discount 5 %; mounting ordered at the profile's 10 %.
struct PricedConstruction : ::testing::Test {
    MaterialList mats;
    OfferInputs in;
    RepTable constrRep{}, orderRep{};

    void SetUp() override {
        mats.append() = material(2, 100, 50);
        in.materials = &mats;
        in.spins = {0, 5, 0, 0, 10, 0, 0};
        in.mountDismount = true;
        in.priceTotal = 1000;
        in.costTotal = 600;
        in.profilePercents = {0.1, 0};
        in.montageForLamination = 1;
        in.title = QStringLiteral("Система | Фурнитура | Окно");
        in.sizeText = QStringLiteral("1000x1400");
        in.area = 1.4;
        OfferComponent sill;
        sill.zdesc = QStringLiteral("подоконник");
        sill.name = QStringLiteral("ПОДОКОННИК 300");
        sill.tip = 2;
        sill.pprice = 200;
        sill.pinprice = 120;
        sill.col = 1;
        sill.mont = 0.05;
        sill.par1 = 1000;
        sill.p1Value = 1.0;
        in.components.push_back(sill);
        in.weight = 42.5;
    }
};

} // namespace

TEST_F(PricedConstruction, RowsAndTotalsAsWorkedByHand) {
    const OfferRun run = RunCommercialOffer(in, constrRep, orderRep, {});
    const OfferValueLists& t = run.lists;
    ASSERT_EQ(t.rowCount(), 10);
    EXPECT_EQ(t.cell(0, 0), "Конструкция");
    EXPECT_EQ(t.cell(1, 7), "монт./дем.");

    // Colour row: 10 % off, mounting 10 % of its price.
    EXPECT_EQ(t.cell(3, 4), "100.00");
    EXPECT_EQ(t.cell(3, 5), "10");
    EXPECT_EQ(t.cell(3, 6), "90.00");
    EXPECT_EQ(t.cell(3, 7), "10.00");
    EXPECT_EQ(t.cell(3, 8), "100.00");

    // Sill row: product discount 5 %, mounting 0.05 x 200.
    EXPECT_EQ(t.cell(6, 0), "подоконник");
    EXPECT_EQ(t.cell(6, 4), "200.00");
    EXPECT_EQ(t.cell(6, 5), "5");
    EXPECT_EQ(t.cell(6, 6), "190.00");
    EXPECT_EQ(t.cell(6, 7), "10.00");
    EXPECT_EQ(t.cell(6, 8), "200.00");

    // Product: 1000 - 100 - 200 = 700, 5 % off, mounting 70.
    EXPECT_EQ(t.cell(5, 3), "1");
    EXPECT_EQ(t.cell(5, 4), "700.00");
    EXPECT_EQ(t.cell(5, 6), "665.00");
    EXPECT_EQ(t.cell(5, 7), "70.00");
    EXPECT_EQ(t.cell(5, 8), "735.00");

    EXPECT_EQ(t.cell(7, 0), "прочие условия");
    EXPECT_EQ(t.cell(7, 1), " ");
    EXPECT_EQ(t.cell(8, 1), "42.500 кг.");
    EXPECT_EQ(t.cell(9, 0), "всего");
    EXPECT_EQ(t.cell(9, 8), "1035.00");
    EXPECT_DOUBLE_EQ(run.ConstructionPrice, 1035.0);
    EXPECT_TRUE(t.lists[9].isEmpty());

    // Position 1 holds the product and colour, position 3 ("ПОДОК") the sill.
    EXPECT_DOUBLE_EQ(constrRep[0][1], 90 + 665);
    EXPECT_DOUBLE_EQ(constrRep[0][2], 50 + 430);
    EXPECT_DOUBLE_EQ(constrRep[0][3], 10 + 70);
    EXPECT_DOUBLE_EQ(constrRep[0][5], 1.4);
    EXPECT_DOUBLE_EQ(constrRep[2][0], 1);
    EXPECT_DOUBLE_EQ(constrRep[2][1], 190);
    EXPECT_DOUBLE_EQ(constrRep[2][2], 120);
    EXPECT_DOUBLE_EQ(constrRep[2][3], 10);
    EXPECT_DOUBLE_EQ(constrRep[2][4], 1);
    EXPECT_DOUBLE_EQ(constrRep[2][10], 1000);
    EXPECT_EQ(constrRep, orderRep);
}

// Glazing bars worth 40 (cost 25, 1200 mm) whose bar type names the spin of 10 %, and a film worth 30
// (cost 18, 0.8 m) whose code names a spin at 0 %: each leaves the product at its own discount. With
// the bars counted in the product they keep their money there and their row shows none.
TEST_F(PricedConstruction, BarsAndFilmTakeTheirOwnDiscountsOutOfTheProduct) {
    struct Case {
        bool barsInProduct;
        const char *barValue, *barDiscounted, *product, *productDiscounted, *productMounting, *productTotal,
            *total;
    };
    // Bars apart: product 1000 - 100 colour - 40 bars - 30 film - 200 sill = 630, 5 % off 598.50,
    // mounting 63.00, row 661.50; bars 0.90 x 40 = 36.00; total 100 + 200 + 661.50 + 36 + 30 = 1027.50.
    // Bars in the product: 1000 - 100 - 30 - 200 = 670, 636.50, 67.00, 703.50; total 100 + 200 +
    // 703.50 + 30 = 1033.50.
    for (const Case& c : {Case{false, "40.00", "36.00", "630.00", "598.50", "63.00", "661.50", "1027.50"},
                          Case{true, "0.00", "0.00", "670.00", "636.50", "67.00", "703.50", "1033.50"}}) {
        SCOPED_TRACE(c.barsInProduct);
        constrRep = {};
        orderRep = {};
        in.bars = OfferInputs::GlazingBars{QStringLiteral("Шпросс 18 мм"), 1200, 40, 25,
                                           GlazingBarDiscount(-5, in.spins)};
        in.barsInProduct = c.barsInProduct;
        in.films = {{QStringLiteral("Тонировка"), 30, 18, 0.8, FilmDiscount(-2, in.spins)}};
        const OfferRun run = RunCommercialOffer(in, constrRep, orderRep, {});
        const OfferValueLists& t = run.lists;
        ASSERT_EQ(t.rowCount(), 12);
        EXPECT_EQ(t.cell(6, 0), "шпросс");
        EXPECT_EQ(t.cell(6, 1), "18 мм");
        EXPECT_EQ(t.cell(6, 3), "1.200");
        EXPECT_EQ(t.cell(6, 4), c.barValue);
        EXPECT_EQ(t.cell(6, 5), "10");
        EXPECT_EQ(t.cell(6, 6), c.barDiscounted);
        EXPECT_EQ(t.cell(6, 8), c.barDiscounted);
        EXPECT_EQ(t.cell(7, 0), "пленка");
        EXPECT_EQ(t.cell(7, 1), "Тонировка");
        EXPECT_EQ(t.cell(7, 3), "0.800");
        EXPECT_EQ(t.cell(7, 4), "30.00");
        EXPECT_EQ(t.cell(7, 5), "0");
        EXPECT_EQ(t.cell(7, 8), "30.00");
        EXPECT_EQ(t.cell(5, 4), c.product);
        EXPECT_EQ(t.cell(5, 6), c.productDiscounted);
        EXPECT_EQ(t.cell(5, 7), c.productMounting);
        EXPECT_EQ(t.cell(5, 8), c.productTotal);
        EXPECT_EQ(t.cell(11, 8), c.total);
    }
}

TEST_F(PricedConstruction, OrderTableGrowsWhileConstructionTableStartsAfresh) {
    RunCommercialOffer(in, constrRep, orderRep, {});
    RunCommercialOffer(in, constrRep, orderRep, {});
    EXPECT_DOUBLE_EQ(constrRep[2][1], 190);
    EXPECT_DOUBLE_EQ(orderRep[2][1], 380);
}

TEST_F(PricedConstruction, NegativeDiscountNeedsTheGrant) {
    in.spins[3] = -5;
    orderRep[0][1] = 7;
    try {
        RunCommercialOffer(in, constrRep, orderRep, [](int slot) { return slot != 4; });
        FAIL() << "priced without the grant";
    } catch (const EOfferError& e) {
        EXPECT_STREQ(e.what(), "Расчет с отрицательными скидками требует пароля!");
    }
    EXPECT_DOUBLE_EQ(orderRep[0][1], 7);
    EXPECT_NO_THROW(RunCommercialOffer(in, constrRep, orderRep, [](int) { return true; }));
}

TEST_F(PricedConstruction, ColourDiscountNeverReachesTheProduct) {
    const OfferRun run = RunCommercialOffer(in, constrRep, orderRep, {});
    EXPECT_EQ(run.lists.cell(5, 5), "5");
    EXPECT_EQ(run.lists.cell(5, 6), "665.00");
}

TEST_F(PricedConstruction, WithoutItemsNineRows) {
    in.components.clear();
    mats.clear();
    const OfferRun run = RunCommercialOffer(in, constrRep, orderRep, {});
    EXPECT_EQ(run.lists.rowCount(), 9);
    EXPECT_EQ(run.lists.cell(8, 0), "всего");
}

TEST_F(PricedConstruction, FixComponentSetsTheProductPrice) {
    OfferComponent fix;
    fix.name = QStringLiteral("fix");
    fix.col = 123456;
    in.components.push_back(fix);
    const OfferRun run = RunCommercialOffer(in, constrRep, orderRep, {});
    EXPECT_EQ(run.lists.cell(5, 4), "1234.56");
}

TEST_F(PricedConstruction, ItemsWorthMoreThanTheTotalLeaveTheProductAtZero) {
    in.priceTotal = 150;
    const OfferRun run = RunCommercialOffer(in, constrRep, orderRep, {});
    EXPECT_EQ(run.lists.cell(5, 4), "0.00");
    EXPECT_DOUBLE_EQ(run.ProductPrice, 0);
}

// A product priced at nothing (the separate rows took the whole total) still owes the mounting per
// m² that was ordered: the product row shows it and the construction's price carries it.
TEST_F(PricedConstruction, RateMountingOfAFreeProductReachesTheTotal) {
    in.priceTotal = 300; // colour 100 + sill 200: the product row keeps 0
    in.mountInputs.m2On = true;
    in.mountInputs.m2Rates = {10, 0};
    in.mountInputs.area = 1.4;
    const OfferRun run = RunCommercialOffer(in, constrRep, orderRep, {});
    EXPECT_EQ(run.lists.cell(5, 4), "0.00");
    EXPECT_EQ(run.lists.cell(5, 7), "14.00"); // 10 per m² x 1.4 m²
    EXPECT_EQ(run.lists.cell(5, 8), "14.00");
    // Colour 90 + 10 mounting, sill 190 + 10, product 0 + 14.
    EXPECT_DOUBLE_EQ(run.ConstructionPrice, 314.0);
}

TEST_F(PricedConstruction, MountingOffChargesNothing) {
    in.mountDismount = false;
    in.mountInputs.minMontageSum = 100;
    const OfferRun run = RunCommercialOffer(in, constrRep, orderRep, {});
    EXPECT_DOUBLE_EQ(run.MountFactor, 0);
    for (int r : {3, 5, 6})
        EXPECT_EQ(run.lists.cell(r, 7), "0.00") << r;
}

TEST(CommercialOffer, PriceIsTheSumOfRoundedParts) {
    // Two items of 0.125 each: rounded parts give 0.24, the rounded sum would give 0.25.
    MaterialList mats;
    OfferInputs in;
    in.materials = &mats;
    in.priceTotal = 0.25;
    for (int i = 0; i < 2; ++i) {
        OfferComponent c;
        c.zdesc = QStringLiteral("ручка");
        c.tip = 4;
        c.pprice = 0.125;
        in.components.push_back(c);
    }
    RepTable a{}, b{};
    const OfferRun run = RunCommercialOffer(in, a, b, {});
    EXPECT_DOUBLE_EQ(run.ConstructionPrice, 0.24);
    EXPECT_EQ(run.lists.cell(run.lists.rowCount() - 1, 8), "0.24");
}

TEST(OfferTable, ComponentMountingFromItsRate) {
    struct Case {
        double mont, par1, col, expected;
    };
    for (const Case& c :
         {Case{0.05, 0, 1, 10}, Case{-20, 1500, 1, 30}, Case{-20, 1500, 2, 60}, Case{3, 0, 2, 6}}) {
        SCOPED_TRACE(c.mont);
        OfferValueLists lists;
        RepTable a{}, b{};
        OfferTableBuilder t(lists, a, b);
        t.MountOn = 1;
        OfferComponent comp;
        comp.zdesc = QStringLiteral("x");
        comp.pprice = 200;
        comp.mont = c.mont;
        comp.par1 = c.par1;
        comp.col = c.col;
        t.addComponentRow(comp, 1);
        EXPECT_EQ(lists.cell(0, 7), pricing::formatMoneyValue(c.expected, u'.'));
    }
}

// Before, a sill's quantity column showed its length ("1400*2": 1400 mm, two constructions) and its
// description stayed empty: a customer read 1400 pieces. A component cut to size shows its size as
// the description and its pieces, COL x constructions, as the quantity; others keep their texts.
TEST(OfferTable, ComponentCutToSizeCountsItsPieces) {
    struct Case {
        int tip, tn;
        const char *p1, *p2;
        double col;
        const char *description, *amount;
    };
    for (const Case& c : {
             Case{1, 0, "1400*2", "", 1, "1400x300", "2"},    // 1 x 2 constructions
             Case{8, 0, "1400*2*2", "", 2, "1400x300", "4"},  // 2 a construction x 2
             Case{1, 0, "1400*2", "белый", 1, "белый", "2"},  // a description of its own stays
             Case{1, 1, "0.42*2", "", 1, "", "0.42*2"},       // measured by its area: as it was
             Case{2, 0, "2", "Доставка", 1, "Доставка", "2"}, // not cut to size: as it was
             Case{1, 0, "", "", 1, "", ""},                   // no quantity text: none
         }) {
        SCOPED_TRACE(c.p1);
        OfferValueLists lists;
        RepTable a{}, b{};
        OfferTableBuilder t(lists, a, b);
        t.quantity = 2;
        OfferComponent comp;
        comp.zdesc = QStringLiteral("Подоконник ПВХ белый");
        comp.tip = c.tip;
        comp.tn = c.tn;
        comp.p1 = QString::fromUtf8(c.p1);
        comp.p2 = QString::fromUtf8(c.p2);
        comp.col = c.col;
        comp.par1 = 1400;
        comp.par2 = 300;
        t.addComponentRow(comp, 1);
        EXPECT_EQ(lists.cell(0, 1), QString::fromUtf8(c.description));
        EXPECT_EQ(lists.cell(0, 3), QString::fromUtf8(c.amount));
    }
}

TEST(OfferTable, HiddenComponentMovesItsMountingToTheProduct) {
    OfferValueLists lists;
    RepTable a{}, b{};
    OfferTableBuilder t(lists, a, b);
    t.MountOn = 1;
    t.quantity = 2;
    t.ProductPrice = 1000;
    OfferComponent comp;
    comp.zdesc = QStringLiteral("x");
    comp.pprice = 400;
    comp.mont = 15;
    comp.col = 1;
    comp.skp = 1;
    t.addComponentRow(comp, 1);
    EXPECT_EQ(lists.cell(0, 4), "0.00");
    EXPECT_EQ(lists.cell(0, 7), "0.00");
    EXPECT_DOUBLE_EQ(t.HiddenMounting, 30);
    EXPECT_DOUBLE_EQ(t.ProductPrice, 1000); // stays in the product's price
}

TEST(OfferTable, DiscountCodesSelectSpins) {
    const DiscountSpins spins{0, 11, 12, 13, 14, 15, 16};
    const std::pair<int, int> cases[] = {{-1, 11}, {-2, 13}, {-3, 0},  {-4, 12},
                                         {-5, 14}, {-6, 15}, {-7, 16}, {-9, 0}};
    for (auto [code, expected] : cases)
        EXPECT_EQ(ResolveDiscountCode(code, spins), expected) << code;
}

TEST(OfferTable, BeadArticlesShowOnce) {
    struct Case {
        BeadArticles in;
        QString out;
    };
    const Case cases[] = {
        {{"A", "A", "C", "C"}, "A / - / C / -"}, {{"A", "A", "A", "A"}, "A / - / - / -"},
        {{"-", "B", "-", "B"}, "- / B / - / -"}, {{"A", "-", "-", "A"}, "A / - / - / -"},
        {{"A", "B", "B", "C"}, "A / B / - / C"}, {{"-", "-", "-", "-"}, "- / - / - / -"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BeadRowText(c.in), c.out) << c.out.toStdString();
}

TEST(OfferTable, ColourTextTakesTheLaminationSide) {
    EXPECT_EQ(ColourDescription("белый", 0, 1, "м"), "белый");
    EXPECT_EQ(ColourDescription("золотой дуб 1", 2, 0, "м"), "золотой дуб Н");
    EXPECT_EQ(ColourDescription("орех", 2, 2, "м"), "орех Д");
    EXPECT_EQ(ColourDescription("орех x", 2, 3, " (масса)"), "орех (масса)");
    EXPECT_EQ(GlazingCountText(3, 0), "3");
    EXPECT_EQ(GlazingCountText(3, 2), "3+2p");
}

TEST(OfferTable, ReportPositions) {
    const ReportPositions p = DefaultReportPositions();
    EXPECT_EQ(ComponentReportPosition(p, "подоконник белый"), 3);
    EXPECT_EQ(ComponentReportPosition(p, "ручка"), 1);
    EXPECT_EQ(SpecialProfileReportPosition(p, "ПОДОКОННИК"), 1);
    ReportPositions q = p;
    q[4].ident << "ПОДОК"; // positions 3 and 5 both match
    EXPECT_EQ(ComponentReportPosition(q, "подоконник"), 3);
    q[6].ident << "_ПОД";
    EXPECT_EQ(SpecialProfileReportPosition(q, "подоконник"), 7);
}

TEST(OfferTable, BarNameFromItsEighthCharacterAndFilmsOnce) {
    OfferValueLists lists;
    RepTable a{}, b{};
    OfferTableBuilder t(lists, a, b);
    t.quantity = 2;
    t.addGlazingBarRow("Шпросс", 1500, 30, 10, 0, false);
    EXPECT_EQ(lists.cell(0, 1), "");
    EXPECT_EQ(lists.cell(0, 3), "1.500*2");
    t.addFilmRow("плёнка", 0, 0, 1, 0);
    EXPECT_EQ(lists.rowCount(), 1);
}

TEST(CommercialOffer, MountSwitchesAndHeading) {
    EXPECT_DOUBLE_EQ(MountSwitchesOf(false, true, false, true, 0).MountOn, 1);
    EXPECT_DOUBLE_EQ(MountSwitchesOf(false, true, false, true, 0).DismountOn, 0);
    EXPECT_DOUBLE_EQ(MountSwitchesOf(true, false, true, true, 50).DismountOn, 0.5);
    EXPECT_DOUBLE_EQ(MountSwitchesOf(true, false, true, true, 100).MountOn, 0);
    EXPECT_EQ(MountHeading(false, false, false), "монт./дем.");
    EXPECT_EQ(MountHeading(true, true, false), "монт.");
    EXPECT_EQ(MountHeading(true, false, true), "дем.");
    EXPECT_EQ(MountHeading(true, true, true), "монт./дем.");
    EXPECT_EQ(MountHeading(true, false, false), " - ");
    const ProfileMountPercents p = ProfileMountPercentsOf(1208, false, 0, 0);
    EXPECT_DOUBLE_EQ(p.mount, 0.08);
    EXPECT_DOUBLE_EQ(p.dismount, 0.12);
    EXPECT_DOUBLE_EQ(ProfileMountPercentsOf(1208, true, 15, 0).mount, 0.15);
}

TEST(CommercialOffer, MinimumMountingIsPerConstruction) {
    MountInputs in;
    in.S = 0.1;
    in.productPrice = 1200;
    in.quantity = 3;
    in.minMontageSum = 100;
    const MountResult r = ProductMountFactor(in, {1, 0});
    EXPECT_DOUBLE_EQ(r.factor, 0.1);
    EXPECT_DOUBLE_EQ(r.factor * in.productPrice + r.hiddenMountingAdd, 300);
    in.unitRectangle = true;
    EXPECT_DOUBLE_EQ(ProductMountFactor(in, {1, 0}).hiddenMountingAdd, 0);
}

// A product priced at 0 multiplied its mounting factor by 0: the mounting per m² or per metre
// that the customer ordered was never charged.
TEST(CommercialOffer, RateMountingIsChargedAlsoOnAFreeProduct) {
    MountInputs in;
    in.m2On = true;
    in.m2Rates = {10, 4};
    in.area = 2;
    in.productPrice = 0;
    MountResult r = ProductMountFactor(in, {1, 0});
    EXPECT_DOUBLE_EQ(r.factor, 10 * 2 / 0.01);
    EXPECT_DOUBLE_EQ(r.hiddenMountingAdd, 20); // 10 per m² on 2 m²
    // The minimum tops up what the rates charged, not nothing.
    in.minMontageSum = 50;
    r = ProductMountFactor(in, {1, 0});
    EXPECT_DOUBLE_EQ(r.hiddenMountingAdd, 50);
    // The running-metre rule likewise.
    MountInputs rm;
    rm.rmOn = true;
    rm.rmRates = {5, 0};
    rm.outlineLength = 4;
    EXPECT_DOUBLE_EQ(ProductMountFactor(rm, {1, 0}).hiddenMountingAdd, 20);
    // A percentage of nothing stays nothing.
    MountInputs pct;
    pct.S = 0.1;
    EXPECT_DOUBLE_EQ(ProductMountFactor(pct, {1, 0}).hiddenMountingAdd, 0);
}

TEST(CommercialOffer, RunningMetreRuleTakesTheProfileRateInsteadOfTheSetting) {
    MountInputs in;
    in.rmOn = true;
    in.rmRates = {5, 0};
    in.profsysMP = 7;
    in.typeMP = 1;
    in.outlineLength = 4;
    in.productPrice = 100;
    EXPECT_DOUBLE_EQ(ProductMountFactor(in, {1, 0}).factor, 8 * 4 / 100.0);
    in.montageOnPricing = true;
    in.spin7 = 20;
    in.S = 0.2;
    EXPECT_DOUBLE_EQ(ProductMountFactor(in, {1, 0}).factor, 0.2);
}

TEST(OfferTable, ProfileRowsTakeTheirPriceOutOfTheProduct) {
    OfferValueLists lists;
    RepTable a{}, b{};
    OfferTableBuilder t(lists, a, b);
    t.quantity = 2;
    t.spins[1] = 10;
    t.MountFactor = 0.1;
    t.ProductPrice = 1000;
    t.ProductCost = 500;
    OfferProfile exp;
    exp.width = 40;
    exp.sideLength = 1250;
    exp.value = 50;
    exp.cost = 20;
    t.addExpansionProfileRow(exp, false, 1);
    EXPECT_EQ(lists.cell(0, 0), "расширитель");
    EXPECT_EQ(lists.cell(0, 1), "40");
    EXPECT_EQ(lists.cell(0, 3), "1.250*2");
    EXPECT_EQ(lists.cell(0, 4), "100.00");
    EXPECT_EQ(lists.cell(0, 6), "90.00");
    EXPECT_EQ(lists.cell(0, 7), "10.00");
    EXPECT_EQ(lists.cell(0, 8), "100.00");
    EXPECT_DOUBLE_EQ(t.ProductPrice, 900);
    EXPECT_DOUBLE_EQ(t.ProductCost, 460);
    EXPECT_DOUBLE_EQ(t.ConstructionPrice, 100);

    OfferProfile sill;
    sill.description = QStringLiteral("подоконник");
    sill.sideLength = 1500;
    sill.value = 30;
    t.addSpecialProfileRow(sill, 3, true, 1);
    EXPECT_EQ(lists.cell(1, 1), "подоконник");
    EXPECT_EQ(lists.cell(1, 4), "0.00");
    EXPECT_DOUBLE_EQ(t.HiddenMounting, 30 * 0.1 * 2);
    EXPECT_DOUBLE_EQ(a[2][0], 3.0);
    EXPECT_DOUBLE_EQ(a[0][1], 90);
}

TEST(OfferTable, GlazingCountsAndTerms) {
    std::vector<OfferCell> cells(5);
    cells[1].filling = QStringLiteral("p24");
    cells[2].filling = QStringLiteral("н");
    cells[3].fixedAllowed = false;
    const auto [units, panels] = GlazingUnitCounts(cells, 5, 2);
    EXPECT_EQ(units, 4); // 2 x (5 - 1 closed - 1 panel - 1 empty)
    EXPECT_EQ(panels, 2);

    EXPECT_EQ(OfferTermsText("", false, {}), " ");
    EXPECT_EQ(OfferTermsText("доставка", true, {1, 2, 3, 4, 5, 6, 7, 8, 9.5}),
              "(1-4-7 / 2-5-8 / 3-6-9.5) доставка");
}

TEST(OfferTable, PositionCostSumsByName) {
    MaterialList mats;
    mats.append() = material(0, 10, 7);
    mats.items().back().name = QStringLiteral("ПОДОКОННИК 300");
    mats.append() = material(0, 10, 3);
    mats.items().back().name = QStringLiteral("заглушка");
    mats.append() = material(0, 10, 100);
    mats.items().back().name = QStringLiteral("заглушка");
    mats.items().back().amount = 0; // takes no part
    ReportPositions p = DefaultReportPositions();
    p[2].zatr = QStringList{"ПОДОКОННИК"};
    p[2].zatr1 = QStringList{"заглушка", "ручка"};
    OfferValueLists lists;
    RepTable a{}, b{};
    OfferTableBuilder t(lists, a, b);
    t.addPositionCostSums(mats, p);
    EXPECT_DOUBLE_EQ(a[2][17], 7);
    EXPECT_DOUBLE_EQ(a[2][18], 3);
}

TEST_F(PricedConstruction, ReportVariablesReadTheTable) {
    in.trailing = QStringList{"1.4", "1000", "1400", "1", "1", "0", "0", "поз. 3"};
    const OfferRun run = RunCommercialOffer(in, constrRep, orderRep, {});
    const auto vars = OfferReportVariables(run.lists, run.ConstructionPrice);
    auto value = [&](const char* name) {
        for (const auto& [n, v] : vars)
            if (n == QLatin1String(name))
                return v;
        return QStringLiteral("<missing>");
    };
    // The total with its two decimals, as every money figure of the offer.
    EXPECT_EQ(value("Total"), "1035.00");
    EXPECT_EQ(value("ColorOstPrize"), "90.00");
    EXPECT_EQ(value("mont"), "монт./дем.");
    EXPECT_EQ(value("Weight"), "42.500 кг.");
    EXPECT_EQ(value("ZSQR"), "1.4");
    EXPECT_EQ(value("_Y"), "1400");
    EXPECT_EQ(value("POS"), "поз. 3");
    EXPECT_EQ(value("ZQTY"), "1");
    EXPECT_EQ(OfferReportVariables(OfferValueLists{}, 0)[12].second, "0");
}

TEST(OfferTable, TitleText) {
    EXPECT_EQ(OfferTitleText("KBE 70", " серый", "Roto", " (дуб)", "Окно", {false, false, false}),
              "KBE 70 серый | Roto (дуб) | Окно");
    EXPECT_EQ(OfferTitleText("KBE", "", "Roto", "", "Дверь", {true, false, true}),
              "KBE | Roto | Дверь | Фиктивные элементы: 101");
}

TEST(Waybill, LinesMergeByKeyAndValue) {
    WaybillLists w;
    w.add(0, "1000x1400", "окно", 1);
    w.add(0, "1000x1400", "дверь", 2); // two products, two lines
    w.add(0, "1000x1400", "окно", 1);
    w.add(2, "ручка", "белая", 1);
    w.add(2, "ручка", "коричневая", 1);
    w.add(2, "ручка", "белая", 0.5);
    EXPECT_DOUBLE_EQ(w.count(0, "1000x1400", "окно"), 2);
    EXPECT_DOUBLE_EQ(w.count(0, "1000x1400", "дверь"), 2);
    EXPECT_EQ(w.groups[0][0].size(), 2);
    EXPECT_DOUBLE_EQ(w.count(2, "ручка", "белая"), 1.5);
    EXPECT_EQ(w.groups[2][0].size(), 2);

    WaybillSuffixInputs s{"KBE", true, "дуб", "Н", true, false};
    int mode = 0;
    EXPECT_EQ(WaybillSuffix(111, s, false, &mode), " KBE дуб Н");
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(WaybillSuffix(2, s, false, &mode), " (цветн.)");
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(WaybillSuffix(102, s, true, &mode), "");
    EXPECT_EQ(mode, 1);
}

// Every non-rectangular product has the size text "непр.": an arched window and an arched door of
// one system were one line "непр. Арочное (арка) 2" on the combined waybill. The overall size in
// the key keeps them apart, while two equal arches still add up.
TEST(Waybill, ArchedWindowAndArchedDoorOfOneSystemAreTwoLines) {
    const struct {
        const char* sizeText;
        double width, height;
        const char* key;
    } keys[] = {
        {"1300x1500", 1300, 1500, "1300x1500"},          // a box keeps its size text
        {"2100x700x1400x1200", 1900, 2100, "2100x700x1400x1200"}, // so does a balcony block
        {"непр.", 1200, 1500, "непр. 1200x1500"},
        {"непр.", 1200.5, 1500, "непр. 1200.5x1500"},
        {"непр.", 0, 0, "непр."}, // nothing known of its size
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(ProductSizeText(QString::fromUtf8(k.sizeText), k.width, k.height), QString::fromUtf8(k.key));
    }

    WaybillInputs window;
    window.productKey = ProductSizeText(QStringLiteral("непр."), 1200, 1500);
    window.modelTypeName = ModelTypeWaybillName(4);
    WaybillInputs door = window;
    door.productKey = ProductSizeText(QStringLiteral("непр."), 900, 2100);
    const MaterialList none;
    WaybillLists w;
    AddWaybillLines(w, window, {}, none, 1);
    AddWaybillLines(w, door, {}, none, 1);
    AddWaybillLines(w, window, {}, none, 1); // a second window of the same size
    EXPECT_EQ(w.groups[0][0], (QStringList{"непр. 1200x1500", "непр. 900x2100"}));
    EXPECT_DOUBLE_EQ(w.count(0, "непр. 1200x1500", "Арочное (арка)"), 2);
    EXPECT_DOUBLE_EQ(w.count(0, "непр. 900x2100", "Арочное (арка)"), 1);
}

TEST(Waybill, StoreGoodsTakenOncePerPass) {
    MaterialList mats;
    mats.append() = material(0, 1, 1);
    mats.items().back().name = QStringLiteral("Пена монтажная");
    mats.items().back().amount = 2;
    WaybillLists w;
    AddStoreGoodsLines(w, mats, {"пена", "монтаж"}, {"пена"});
    EXPECT_DOUBLE_EQ(w.count(3, "Пена монтажная", ""), 4); // once in each pass
}

TEST(Waybill, ComponentGroups) {
    std::vector<OfferComponent> comps(3);
    comps[0].tip = 1;
    comps[0].name = "Ручка";
    comps[0].zdesc = "ручка";
    comps[0].par1 = 35;
    comps[0].par2 = 120;
    comps[0].col = 2;
    comps[1].tip = 5;
    comps[1].name = "отлив 200";
    comps[1].p2 = "1,5";
    comps[2].tip = 8;
    comps[2].name = "Петля";
    comps[2].zdesc = "петля";
    comps[2].p2 = "бел";
    comps[2].tn = 1;
    comps[2].col = 3;
    WaybillLists w;
    AddComponentWaybillLines(w, comps, 2, {"отл"}, [](const QString&, bool tensAndUnits, int*) {
        return tensAndUnits ? QString(" T") : QString(" F");
    });
    EXPECT_DOUBLE_EQ(w.count(2, "ручка T 120", "35"), 4);
    EXPECT_DOUBLE_EQ(w.count(2, "отлив 200 F", "1,5"), 2);
    EXPECT_DOUBLE_EQ(w.count(4, "отлив 200 F", "1,5"), 2);
    EXPECT_DOUBLE_EQ(w.count(2, "петля T", "бел"), 6);
}

// One construction's waybill run: without it the combined waybill listed no fittings at all, or
// listed them under the wrong table or without their suffix.
TEST(Waybill, OneConstructionFillsEveryTableWithSuffixes) {
    WaybillInputs in;
    in.productKey = "1400x1400";
    in.modelTypeName = ModelTypeWaybillName(0);
    OfferProfile e;
    e.name = "EXP";
    e.width = 30;
    e.sideLength = 1400;
    in.expansionProfiles = {e};
    MaterialList own;
    own.append().name = "Профиль рамы D60";
    own.items().back().amount = 1400;
    own.items().back().quantity = 4;
    in.constructionMaterials = &own;
    in.profileGoods = {"профиль рамы"};
    in.storeGoods = {"анкер"};
    in.groupFourNames = {"ПОДОК"};
    in.suffixRules = {{"ПОДОКОННИК", 11}, {"EXP", 10}};
    in.suffix = {"DEMO", true, "Дуб", "Наружная", false, false};
    std::vector<OfferComponent> comps(2);
    comps[0].tip = 1;
    comps[0].name = "ПОДОКОННИК";
    comps[0].zdesc = "Подоконник ПВХ белый";
    comps[0].par1 = 1400;
    comps[0].par2 = 300;
    comps[0].col = 1;
    comps[1].tip = 8;
    comps[1].name = "РУЧКА";
    comps[1].zdesc = "Ручка";
    comps[1].par1 = 1;
    comps[1].par2 = 35;
    comps[1].col = 2;
    MaterialList total;
    total.append() = material(0, 1, 1);
    total.items().back().name = "Анкер 10x132";
    total.items().back().amount = 8;

    WaybillLists w;
    AddWaybillLines(w, in, comps, total, 2);
    AddWaybillLines(w, in, comps, total, 1); // a second construction of the same family
    EXPECT_EQ(in.modelTypeName, "Окно (дверь)");
    EXPECT_DOUBLE_EQ(w.count(0, "1400x1400", "Окно (дверь)"), 3);
    EXPECT_EQ(w.groups[0][1].value(0), "Окно (дверь)");
    EXPECT_DOUBLE_EQ(w.count(1, "расширитель 30мм DEMO", "1400"), 3);
    EXPECT_DOUBLE_EQ(w.count(1, "Профиль рамы D60", "1400"), 8); // by the material's own quantity
    // The sill goes to the last table only, with the system and the lamination of the rule.
    EXPECT_DOUBLE_EQ(w.count(4, "Подоконник ПВХ белый DEMO Дуб Наружная 300", "1400"), 3);
    EXPECT_DOUBLE_EQ(w.count(2, "Подоконник ПВХ белый DEMO Дуб Наружная 300", "1400"), 0);
    EXPECT_DOUBLE_EQ(w.count(2, "Ручка 35", "1"), 6);
    EXPECT_DOUBLE_EQ(w.count(3, "Анкер 10x132", ""), 16);
}

TEST(OfferTable, BarAndFilmDiscounts) {
    const DiscountSpins spins{0, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(GlazingBarDiscount(std::nullopt, spins), 5);
    EXPECT_EQ(GlazingBarDiscount(3, spins), 5);
    EXPECT_EQ(GlazingBarDiscount(-5, spins), 8);
    EXPECT_EQ(FilmDiscount(12, spins), 0);
    EXPECT_EQ(FilmDiscount(-7, spins), 10);
}

TEST(OfferTable, TrailingParametersInOrder) {
    OfferParameters p;
    p.area = 1.4;
    p.width = 1000;
    p.height = 1400;
    p.curveLow = 0.25;
    p.quantity = 2;
    p.position = "поз. 1";
    for (int i = 0; i < 10; ++i)
        p.articles[std::size_t(i)] = QString::number(100 + i);
    p.oeTotal = 3;
    const QStringList t = OfferTrailingParameters(p);
    ASSERT_EQ(t.size(), 19);
    EXPECT_EQ(t[3], "1.5");
    EXPECT_EQ(t[4], "2");
    // The area with fifteen significant digits: the noise of a contour's sum goes.
    p.area = 3.1499999999999995;
    EXPECT_EQ(OfferTrailingParameters(p)[0], "3.15");
    p.area = 2.076685103966112;
    EXPECT_EQ(OfferTrailingParameters(p)[0], "2.07668510396611");
    EXPECT_EQ(t[7], "поз. 1");
    EXPECT_EQ(t[8], "100");
    EXPECT_EQ(t[17], "109");
    EXPECT_EQ(t[18], "3");
    p.unitRectangle = true;
    EXPECT_EQ(OfferTrailingParameters(p)[3], "0");
    EXPECT_EQ(BalconyWaybillKey({1400, 700, 1400, 800, 2100, 750}, false, true), "2100x750x1400x800");
}

TEST(Waybill, ProfileLines) {
    OfferProfile e;
    e.name = "EXP40";
    e.width = 40;
    e.sideLength = 1249.6;
    OfferProfile sp;
    sp.name = "SP";
    sp.description = "подоконник";
    sp.sideLength = 1500;
    MaterialList mats;
    mats.append().name = "Профиль рамы 70";
    mats.items().back().amount = 1300.4;
    mats.items().back().quantity = 2;
    WaybillLists w;
    AddProfileWaybillLines(w, {e}, {sp}, mats, {"профиль рамы"}, 3, [](const QString& name, bool, int* mode) {
        if (mode)
            *mode = name == "SP" ? 2 : 1;
        return QString();
    });
    EXPECT_DOUBLE_EQ(w.count(1, "расширитель 40мм", "1250"), 3);
    EXPECT_DOUBLE_EQ(w.count(1, "подоконник", "1500"), 6);
    EXPECT_DOUBLE_EQ(w.count(1, "Профиль рамы 70", "1300"), 2);
}

// Before, the bead row named a sandwich bead for a window without panels and left the fixed-glass
// place empty: a kind of cell the construction lacks must read "-".
TEST(OfferTable, BeadRowShowsOnlyTheKindsOfCellsTheConstructionHas) {
    calc::ProfileParams p;
    p.FrameBeadArticle = "D60-400 штапик";
    p.SashBeadArticle = "D60-401 штапик";
    p.PanelFixedBeadArticle = "D60-402 штапик сендвич";
    p.PanelSashBeadArticle = "D60-403 штапик сендвич";
    const struct {
        const char* what;
        std::vector<BeadCell> cells;
        const char* row;
    } cases[] = {
        {"two sashes, no panels", {{false, false}, {false, false}}, "- / D60-401 штапик / - / -"},
        {"fixed and sash glass", {{true, false}, {false, false}}, "D60-400 штапик / D60-401 штапик / - / -"},
        {"fixed panel only", {{true, true}}, "- / - / D60-402 штапик сендвич / -"},
        {"every kind",
         {{true, false}, {false, false}, {true, true}, {false, true}},
         "D60-400 штапик / D60-401 штапик / D60-402 штапик сендвич / D60-403 штапик сендвич"},
        {"no cells", {}, "- / - / - / -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BeadRowText(OfferBeadArticles(p, c.cells)), QString::fromUtf8(c.row));
    }
    // The same article for fixed and sash glass shows once.
    p.SashBeadArticle = p.FrameBeadArticle;
    EXPECT_EQ(BeadRowText(OfferBeadArticles(p, {{true, false}, {false, false}})), "D60-400 штапик / - / - / -");
}

// Before, the title row glued the seal and overlay combo texts to the system and hardware names
// ("DEMO 60по умолчанию"): only descriptions are added, each with its separator.
TEST(OfferTable, SealAndOverlayTextsComeFromTheirDescriptions) {
    EXPECT_EQ(OfferSealText(2, "белый"), " белый");
    EXPECT_EQ(OfferSealText(1, "белый"), ""); // a list without a choice adds nothing
    EXPECT_EQ(OfferSealText(3, ""), "");
    EXPECT_EQ(OfferOverlayText(1, "золотой дуб"), " (золотой дуб)");
    EXPECT_EQ(OfferOverlayText(0, "по умолчанию"), ""); // the default item adds nothing
    EXPECT_EQ(OfferOverlayText(2, ""), "");
    EXPECT_EQ(OfferTitleText("DEMO 60", OfferSealText(2, "черный"), "DEMO", OfferOverlayText(0, "x"), "Окно", {}),
              "DEMO 60 черный | DEMO | Окно");
}

// The rule groups of an expansion or special profile read these eleven parameters in this order.
TEST(OfferTable, AdditionalProfileParametersInOrder) {
    AddProfileRecord r;
    r.X1 = 0, r.Y1 = 0, r.X2 = 0, r.Y2 = 1400; // a vertical edge
    r.SideLength = {1400, 1250.5, 0};
    ColourInfo colours;
    colours.LamColour = 7;
    colours.LamSide = 2;
    colours.InnerOverlayLaminated = 1;
    colours.OuterOverlayLaminated = 0;
    EXPECT_EQ(AdditionalProfileParams(r, 1, colours, 12),
              (QStringList{"1250.5", "90", "90", "1", "0", "7", "2", "1", "0", "0", "12"}));
    r.X2 = 900; // slanted: neither end pair is equal
    EXPECT_EQ(AdditionalProfileParams(r, 0, colours, 12),
              (QStringList{"1400", "90", "90", "0", "0", "7", "2", "1", "0", "1", "12"}));
}

// Without it the report values would keep the built-in positions whatever the settings rows 501..509
// say: a firm's own sill ident, or its "zatr" cost names, would never count.
TEST(OfferInputs, ReportPositionsComeFromTheSettingsRows) {
    std::array<data::ReportPosition, 10> rows{};
    rows[0] = {
        0.7,
        {QStringLiteral("изделие"), QString(), QStringLiteral("Профиль рамы D60-101,Сборка"), QString()}};
    rows[2] = {
        0.5,
        {QStringLiteral("подоконник"), QStringLiteral("ПК,ПОДОК"), QString(), QStringLiteral("Подоконник")}};
    rows[6] = {0, {QStringLiteral("отделка"), QStringLiteral("_ОТК"), QString(), QString()}};
    const ReportPositions p = ReportPositionsOf(rows);
    EXPECT_EQ(p[0].name, QStringLiteral("изделие"));
    EXPECT_DOUBLE_EQ(p[0].kwork, 0.7);
    EXPECT_TRUE(p[0].ident.isEmpty());
    EXPECT_EQ(p[0].zatr, (QStringList{QStringLiteral("Профиль рамы D60-101"), QStringLiteral("Сборка")}));
    EXPECT_EQ(p[2].ident, (QStringList{QStringLiteral("ПК"), QStringLiteral("ПОДОК")}));
    EXPECT_EQ(p[2].zatr1, QStringList{QStringLiteral("Подоконник")});
    EXPECT_TRUE(p[2].zatr.isEmpty()); // an empty text names nothing
    // A component found by the firm's first token, and a special profile by its "_" token.
    EXPECT_EQ(ComponentReportPosition(p, QStringLiteral("пк-300 белый")), 3);
    EXPECT_EQ(ComponentReportPosition(p, QStringLiteral("ОТЛИВ")), 1); // the built-in "ОТЛ" is gone
    EXPECT_EQ(SpecialProfileReportPosition(p, QStringLiteral("откос 200")), 7);
}

// Without it row 0 column 17 would stay 0 with an offer currency that divides, and a rate of 0 would
// make the value infinite.
TEST(OfferInputs, CurrencyFactorOfTheOfferCurrency) {
    struct Case {
        double rate;
        bool multiply;
        std::optional<double> factor;
    };
    const Case cases[] = {
        {2, true, 2},     // multiplying rate 2: the factor is 2
        {4, false, 0.25}, // dividing rate 4: 1 / 4 = 0.25
        {0, false, {}},   // 1 / 0 is no factor at all
        {0, true, 0},     // multiplying by 0 is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        pricing::CurrencySettings s;
        s.DKurs = c.rate;
        s.DMultKurs = c.multiply;
        EXPECT_EQ(OfferCurrencyFactor(s), c.factor);
    }
}

// Without it column 4 (the components' p1) would stay empty, or a p1 that is a text would stop the
// offer.
TEST(OfferInputs, ComponentP1AsANumber) {
    EXPECT_EQ(EvaluatedP1(QStringLiteral("1250")), 1250.0);
    EXPECT_EQ(EvaluatedP1(QStringLiteral("1200+50")), 1250.0);
    EXPECT_EQ(EvaluatedP1(QStringLiteral("0,5")), 0.5);
    EXPECT_FALSE(EvaluatedP1(QStringLiteral("белый")));
    EXPECT_EQ(EvaluatedP1(QString()).value_or(0), 0.0); // an empty p1 adds nothing
}

// Without it the settings' positions, the currency factor and p1 would reach the run but not its
// tables: a component of a firm's own position 7 with p1 1250 and count 2 at quantity 3, and a
// dividing offer currency of rate 4.
TEST_F(PricedConstruction, ReportValuesOfTheConfiguredPositions) {
    std::array<data::ReportPosition, 10> rows{};
    rows[6] = {0, {QStringLiteral("откосы"), QStringLiteral("ОТК"), QStringLiteral("Откос ПВХ"), QString()}};
    in.positions = ReportPositionsOf(rows);
    pricing::CurrencySettings currency;
    currency.DKurs = 4;
    currency.DMultKurs = false;
    in.currencyFactor = OfferCurrencyFactor(currency);
    in.quantity = 3;
    OfferComponent slope;
    slope.zdesc = QStringLiteral("откос");
    slope.name = QStringLiteral("ОТКОС 200");
    slope.tip = 5;
    slope.col = 2;
    slope.par1 = 1250;
    slope.p1 = QStringLiteral("1250");
    slope.p1Value = EvaluatedP1(slope.p1);
    in.components = {slope};
    matlist m = material(0, 10, 4);
    m.name = QStringLiteral("Откос ПВХ");
    m.amount = 2; // 2 x 4 = 8 of cost
    mats.append() = m;
    RunCommercialOffer(in, constrRep, orderRep, {});
    EXPECT_DOUBLE_EQ(constrRep[0][17], 0.25); // 1 / 4
    EXPECT_DOUBLE_EQ(constrRep[6][0], 6);     // COL 2 x quantity 3
    EXPECT_DOUBLE_EQ(constrRep[6][4], 1250);
    EXPECT_DOUBLE_EQ(constrRep[6][10], 1250); // the only component: its PAR1
    EXPECT_DOUBLE_EQ(constrRep[6][17], 8);
    EXPECT_DOUBLE_EQ(constrRep[2][0], 0); // nothing left in the built-in sill position
}
