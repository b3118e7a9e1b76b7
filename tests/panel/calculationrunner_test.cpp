// The calculating actions through the real calculation: if Apply's values or the panel's choices
// did not reach the run, the panel would price a construction it never calculated.
#include "calculation/calcprompt.h"
#include "calculation/matlistdata.h"
#include "geometry/modelgeometry.h"
#include "panel/calculationrunner.h"

#include "calculation/matlisttestdata.h"

#include <gtest/gtest.h>

using namespace panel;

namespace {

// Stands in for the user: confirmations are answered with yes so none of them halts a run,
// password requests are refused, and messages are stored rather than shown.
class SilentPrompt : public base::Prompt {
public:
    QStringList warnings, errors;
    void info(const QString&) override {}
    void warning(const QString& m) override { warnings << m; }
    void error(const QString& m) override { errors << m; }
    bool question(const QString&) override { return true; }
    bool password(const base::PasswordRequest&) override { return false; }
};

// Warnings and errors of the calculation share one list, which the tests join into the failure
// text of ASSERT_NO_THROW. A throw inside Resul is then reported together with what the
// calculation said before it.
struct CalcWarnings : CalcPrompt {
    QStringList texts;
    void warning(const QString& t) override { texts << t; }
    void error(const QString& t) override { texts << t; }
};

class DemoLike : public PanelReference {
public:
    std::vector<Article> articles{{1, QStringLiteral("D60-101 рама"), 0, 48, 0, 48, 20, 42, 0},
                                  {5, QStringLiteral("D60-401 штапик"), 4, 20, 24, 0, 0, 0, 0},
                                  {8, QStringLiteral("D60-601 порог"), 7, 1, 0, 40, 30, 10, 0}};
    int profileSystemId() const override { return 1; }
    QString profileSystemName() const override { return QStringLiteral("DEMO 60"); }
    double profileSystemMont() const override { return 510; }
    QString hardwareName() const override { return QStringLiteral("DEMO"); }
    QStringList glazingTypeNames() const override { return {QStringLiteral("4-16-4")}; }
    QStringList sealColourNames() const override { return {}; }
    QStringList overlayColourNames() const override { return {}; }
    // Having no value at all differs from the empty lists returned above, so callers must test the
    // optional before reading it.
    std::optional<QStringList> laminationColourNames() const override { return std::nullopt; }
    bool throughColoured(const QString&) const override { return false; }
    // Filters by the kinds the panel currently allows and keeps the order of `articles`, so
    // reordering that table also reorders what the panel is offered.
    std::vector<Article> passedArticles(const ConstructionPanelView& v) override {
        std::vector<Article> out;
        for (const Article& a : articles)
            if (v.allowedKinds.test(std::size_t(a.PARENTTIP)))
                out.push_back(a);
        return out;
    }
    std::vector<Article> allArticles() override { return articles; }
    std::vector<AdditionalProfileRow> expansionProfileRows() override { return {}; }
    std::vector<AdditionalProfileRow> specialProfileRows() override { return {}; }
};

// Writes a closed rectangle as (0,0), (w,0), (w,h), (0,h) and (0,0) again; the fifth point repeats
// the first to close the outline, and zero arcs keep the edges straight. The contour counts are
// left to the caller.
void contour(geometry::ModelGeometry& m, int c, double w, double h) {
    const auto t = [](double v) { return geometry::ContourText(v); };
    m.ContourX[c] = {t(0), t(w), t(w), t(0), t(0)};
    m.ContourY[c] = {t(0), t(0), t(h), t(h), t(0)};
    m.ContourArcs[c] = {t(0), t(0), t(0), t(0), t(0)};
}

// One fixed cell of 1000 x 1500 mm in a frame, with the services of a run over it.
struct OneCellWindow {
    geometry::ModelGeometry model;
    CalcWarnings calcPrompt;
    // Holds a pointer to calcPrompt of the same object, so a copied OneCellWindow would still
    // report to the original's prompt. Create it in place and keep it alive as long as the panel.
    CalculationServices services;

    OneCellWindow() {
        // At 10 mm per unit, the 100 x 150 contours below are 1000 x 1500 mm. The sizes service
        // states the same rectangle in millimetres, so change both together.
        model.ModelScale = 10;
        model.CurveLow = 0;
        contour(model, 0, 100, 150);
        contour(model, 1, 100, 150);
        model.ModelCellCount = model.ContourCount = 1;
        model.OpeningCode[1] = geometry::OpeningFixed;
        model.FixedAllowed[1] = 1;
        model.CellIsOrthogonal[1] = 1;
        services.prompt = &calcPrompt;
        // Builds a new reference on each call. Its system id, system name and glazing name repeat
        // those of DemoLike, so the panel and the calculation describe the same system.
        services.reference = [] {
            calc::CalcReference r;
            r.profileSystem.id = 1;
            r.profileSystem.PROFNAME = QStringLiteral("DEMO 60");
            r.glazingTypes = {{QStringLiteral("4-16-4"), 24}};
            r.currentGlazingType = 0;
            return r;
        };
        services.sizes = [] {
            calc::ConstructionSizes s;
            s.form.Rectangle = {1000, 1500};
            return s;
        };
    }
};

PanelSettings windowSettings() {
    PanelSettings settings;
    settings.constructionKindNames = {QStringLiteral("Окна и балконные двери")};
    return settings;
}

} // namespace

TEST(CalculationRunner, DrawingRunsTheCalculationWithTheAppliedProfiles) {
    OneCellWindow w;
    SilentPrompt prompt;
    DemoLike reference;
    ConstructionPanel panel(w.model, windowSettings(),
                            ConstructionPanel::Services(prompt, reference, makeCalculationRunner(w.services)));
    panel.FormCreate({});
    ASSERT_NO_THROW(panel.Resul()) << w.calcPrompt.texts.join(u'\n').toStdString();
    EXPECT_TRUE(panel.ConstrCalculated);
    EXPECT_TRUE(panel.PricesCalculated);
    // The test never picks a frame article itself, so this name has to come from DemoLike's table
    // by way of FormCreate and Resul.
    EXPECT_EQ(panel.profiles.params.FrameArticle, QStringLiteral("D60-101 рама"));
}

// Without this, the coefficient the "_K" rule groups give would be computed by the run and then
// lost: the construction's price would ignore it and the offer's mounting weight would not.
TEST(CalculationRunner, RuleCoefficientOfTheRunMarksUpThePrice) {
    TestCatalogue cat;
    cat.material(1, QStringLiteral("Main"), QStringLiteral("1")).GoodP_o5 = 100; // 100 per construction
    // The name is the accessory's name plus "_K", and its 0.5 is added to a base of 1, giving the
    // coefficient 1.5 expected below.
    cat.material(2, QStringLiteral("ДОСТАВКА_K"), QStringLiteral("0.5"));
    MatListData dmr(cat.factory());
    OneCellWindow w;
    // Set before makeCalculationRunner receives the services, so the runner gets the catalogue
    // even if it keeps a copy.
    w.services.dmr = &dmr;
    SilentPrompt prompt;
    DemoLike reference;
    ConstructionPanel panel(w.model, windowSettings(),
                            ConstructionPanel::Services(prompt, reference, makeCalculationRunner(w.services)));
    panel.FormCreate({});
    AccessoryRow delivery;
    delivery.NAME = QStringLiteral("ДОСТАВКА");
    delivery.TIP = 2;
    delivery.COL = 1;
    // Assigned after FormCreate and before Resul, so the run sees exactly this one accessory.
    panel.choices.accessories = {delivery};
    ASSERT_NO_THROW(panel.Resul()) << w.calcPrompt.texts.join(u'\n').toStdString();
    EXPECT_DOUBLE_EQ(panel.priceRules.RuleCoefK, 1.5);
    // 100 x (1 + 0.5): the products' price group carries the coefficient.
    EXPECT_NEAR(panel.totals.PriceTotal, 150, 1e-9);
}

TEST(CalculationRunner, AdditionalProfilePricedFromTheRuleGroups) {
    TestCatalogue cat;
    GoodsRow& g = cat.material(7, QStringLiteral("Подставочный профиль"), QStringLiteral("1500"), 1000);
    g.GoodP_o5 = 10; // per metre
    g.GoodP_IN = 6;
    g.ZGroup = 1;
    MatListData dmr(cat.factory());
    pricing::PriceRules rules;
    // Markup and discount differ so the two results can be told apart: 20 gives the factor 1.2 and
    // 10 gives 0.9.
    rules.GroupMarkups[3] = 20;
    rules.GroupDiscounts[3] = 10;
    const pricing::GroupExpander expand = matListExpander(dmr);
    // No "s", "f", "p" or "o" groups: the article's own group is the profile itself.
    EXPECT_NEAR(pricing::PrizeOf(QStringLiteral("Подставочный профиль"), {}, false, rules, expand),
                1.5 * 10 * 1.2, 1e-9);
    // With the flag true only the discount applies: 15 x 0.9 = 13.5, against 15 x 1.2 = 18 above.
    // Applying both would give 16.2. GoodP_IN enters neither result.
    EXPECT_NEAR(pricing::PrizeOf(QStringLiteral("Подставочный профиль"), {}, true, rules, expand),
                1.5 * 10 * 0.9, 1e-9);
}
