// Without these, the demo's own constructions would be cut longer than the panel's cut list says
// (the welding allowance twice), their beads, shtulp and expander would be neither cut nor priced,
// and the shipped reference data could name an article that no material row buys.
#include "calculation/calcprompt.h"
#include "calculation/calculationrun.h"
#include "data/settingsrows.h"
#include "panel/calculationrunner.h"
#include "panel/calcwiring.h"
#include "panel/constructionpanel.h"
#include "platform/fb/fb.h"

#include <gtest/gtest.h>

#include "../calculation/calcmodels.h"
#include "demodatabases.h"

using namespace panel;

namespace {

// The rows of one material in the panel's cut list (after the run it lists the pieces by the material
// the shop cuts them from), as "name mark length angle1 angle2 quantity".
QStringList cutRows(const calc::CutList& cut, const char* article) {
    QStringList out;
    for (const QString& r : calctest::rows(cut))
        if (r.startsWith(QString::fromUtf8(article) + u' '))
            out << r;
    return out;
}

// The items of a material, as "amount x quantity", in list order.
QStringList items(const MaterialList& list, const char* name) {
    QStringList out;
    for (const matlist& it : list.items())
        if (it.name == QString::fromUtf8(name))
            out << QString::number(it.amount) + u'x' + QString::number(it.quantity);
    return out;
}

// The sale value of a material's items.
double value(const MaterialList& list, const char* name) {
    double sum = 0;
    for (const matlist& it : list.items())
        if (it.name == QString::fromUtf8(name))
            sum += it.value(it.salePrice);
    return sum;
}

// A construction of the demo system on the shipped databases, its profiles applied by the panel from
// the demo articles and calculated with the demo profile system (welding allowance SV 3).
class DemoConstruction : public ::testing::Test, protected paneltest::DemoDatabases {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openDemoDatabases()); }

    // Applies the demo profiles to the model as construction kind `kind` and calculates it.
    const calc::CalculationRun& calculate(int kind, double width, double height) {
        PanelSettings ps;
        ps.constructionKindNames = dm->ConstrTypeNames();
        panel =
            std::make_unique<ConstructionPanel>(model.m, ps, ConstructionPanel::Services(prompt, *reference));
        reference->attach(panel.get());
        panel->FormCreate({});
        panel->choices.constructionKindIndex = kind;
        panel->FilterP();
        panel->Apply();

        data::SettingsValues stored;
        CalculationServices services;
        services.dmr = dmr.get();
        services.prompt = &warnings;
        services.settings = calcSettingsFrom(stored);
        services.glazingSettings = glazingSettingsFrom(stored);
        services.reference = [this] {
            calc::CalcReference r;
            r.profileSystem.id = 1;
            r.profileSystem.PROFNAME = QStringLiteral("DEMO 60");
            r.profileSystem.SV = 3;
            r.hardwareId = 1;
            r.constructionKindNames = dm->ConstrTypeNames();
            r.glazingTypes = {{QStringLiteral("4-16-4"), 24}};
            r.currentGlazingType = 0;
            return r;
        };
        services.sizes = [width, height] {
            calc::ConstructionSizes s;
            s.form.Rectangle = {width, height};
            s.summary.Width = width;
            s.summary.Height = height;
            return s;
        };
        services.hardwareName = [this] { return reference->hardwareName(); };
        run = std::make_unique<CalculationRun>(model.m, std::move(services));
        (void)(*run)(*panel);
        return run->form();
    }

    calctest::RecordingPrompt warnings;
    calctest::Model model;
    std::unique_ptr<ConstructionPanel> panel;
    std::unique_ptr<CalculationRun> run;
};

} // namespace

// 1300 x 1500 mm, a mullion in the middle, a tilt-turn sash on the left and a turn sash on the right.
TEST_F(DemoConstruction, TwoSashWindowIsCutAtItsCutListLengthsWithItsBeadsAndPriced) {
    model.rectangleFrame(130, 150);
    model.cell({{0, 0}, {65, 0}, {65, 150}, {0, 150}}, geometry::OpeningTurnLeft | geometry::OpeningTilt);
    model.cell({{65, 0}, {130, 0}, {130, 150}, {65, 150}}, geometry::OpeningTurnRight);
    model.line(65, 0, 65, 150);
    const calc::CalculationRun& f = calculate(0, 1300, 1500);
    ASSERT_EQ(panel->profiles.params.SashBeadArticle, QStringLiteral("D60-401 штапик"));

    // Frame: each side plus SV 3 at both 45° mitres, 1300 + 6 and 1500 + 6, not 6 more again.
    EXPECT_EQ(cutRows(f.sg1, "Профиль рамы D60-101"),
              (QStringList{"Профиль рамы D60-101 - 1306 45 45 2", "Профиль рамы D60-101 | 1506 45 45 2"}));
    // Mullion: 1500 less the frame's PAR1 48 at both square ends, 1500 - 96.
    EXPECT_EQ(cutRows(f.sg1, "Профиль импоста D60-201"),
              QStringList{"Профиль импоста D60-201 | 1404 90 90 1"});
    // Sashes: 650 less the frame rebate 20 and the mullion rebate 25 = 605; 1500 - 2 x 20 = 1460.
    EXPECT_EQ(
        cutRows(f.sg1, "Профиль створки D60-301"),
        (QStringList{"Профиль створки D60-301 - 605 45 45 4", "Профиль створки D60-301 | 1460 45 45 4"}));
    // Beads of both sash cells, mitred: the sash's PAR1 56 + the frame rebate 20 = 76 on the frame,
    // 56 + the mullion rebate 25 = 81 on the mullion: 650 - 76 - 81 = 493, 1500 - 2 x 76 = 1348.
    EXPECT_EQ(cutRows(f.sg1, "Штапик D60-401"),
              (QStringList{"Штапик D60-401 - 493 45 45 4", "Штапик D60-401 | 1348 45 45 4"}));

    // The material items the shop cuts are those lengths: no allowance on top of the pass's.
    const MaterialList& profiles = f.lists.ConstrMatList;
    EXPECT_EQ(items(profiles, "Профиль рамы D60-101"), (QStringList{"1306x2", "1506x2"}));
    EXPECT_EQ(items(profiles, "Профиль импоста D60-201"), QStringList{"1404x1"});
    EXPECT_EQ(items(profiles, "Профиль створки D60-301"), (QStringList{"605x4", "1460x4"}));
    EXPECT_EQ(items(profiles, "Штапик D60-401"), (QStringList{"493x4", "1348x4"}));
    // Sale with 5 % waste: frame 1.05 x (2 x 1.306 + 2 x 1.506) m x 6.5 = 1.05 x 36.556 = 38.3838;
    // mullion 1.05 x 1.404 x 7.0 = 10.3194; sashes 1.05 x (4 x 0.605 + 4 x 1.460) x 6.8 = 1.05 x 56.168
    // = 58.9764; beads 1.05 x (4 x 0.493 + 4 x 1.348) x 1.8 = 1.05 x 13.2552 = 13.91796.
    EXPECT_NEAR(value(profiles, "Профиль рамы D60-101"), 38.3838, 1e-9);
    EXPECT_NEAR(value(profiles, "Профиль импоста D60-201"), 10.3194, 1e-9);
    EXPECT_NEAR(value(profiles, "Профиль створки D60-301"), 58.9764, 1e-9);
    EXPECT_NEAR(value(profiles, "Штапик D60-401"), 13.91796, 1e-9);
    // The beads bring their glazing seal: 4 x 0.493 + 4 x 1.348 = 7.364 m with 3 % waste x 0.6 =
    // 4.550952, beside the frame's 5.624 m and the sashes' 8.26 m.
    const MaterialList& accessories = f.lists.PMatList;
    EXPECT_EQ(items(accessories, "Уплотнитель EPDM"),
              (QStringList{"1306x2", "1506x2", "605x4", "1460x4", "493x4", "1348x4"}));
    EXPECT_NEAR(value(accessories, "Уплотнитель EPDM"), 1.03 * (5.624 + 8.26 + 7.364) * 0.6, 1e-9);
    EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();
}

// A front door of 1400 x 2100 mm on the threshold with two leaves that close on a shtulp on the left
// leaf, each leaf with the expander of the door.
TEST_F(DemoConstruction, TwoLeafDoorCutsItsShtulpAndExpanderAndPricesThem) {
    model.rectangleFrame(140, 210);
    model.m.ThresholdLine = {0, 210, 140, 210, 0};
    const int left = model.cell({{0, 0}, {70, 0}, {70, 210}, {0, 210}}, geometry::OpeningTurnLeft);
    const int right = model.cell({{70, 0}, {140, 0}, {140, 210}, {70, 210}}, geometry::OpeningTurnRight);
    model.shtulp(70, 0, 70, 210, left, right);
    const calc::CalculationRun& f = calculate(1, 1400, 2100);
    const calc::ProfileParams& p = panel->profiles.params;
    ASSERT_EQ(p.ShtulpArticle, QStringLiteral("D60-501 штульп"));
    ASSERT_EQ(p.SashAddOnArticle, QStringLiteral("D60-701 расширитель"));
    ASSERT_TRUE(p.HasThreshold);

    // Frame: top 1400 + 2 x 3 = 1406; the sides 2100 + 6 less SV 3 and the threshold's PAR5 10 at
    // their square lower end = 2093; the threshold 1406 - 2 x 3 = 1400, square.
    QStringList frame = cutRows(f.sg1, "Профиль рамы D60-101");
    frame.sort();
    EXPECT_EQ(frame,
              (QStringList{"Профиль рамы D60-101 - 1406 45 45 1", "Профиль рамы D60-101 | 2093 45 90 1",
                           "Профиль рамы D60-101 | 2093 90 45 1"}));
    EXPECT_EQ(cutRows(f.sg1, "Профиль порога D60-601"), QStringList{"Профиль порога D60-601 - 1400 90 90 1"});
    // Leaves: 700 less the frame rebate 20 and the shtulp's PAR1 30 = 650; 2100 less the frame rebate
    // 20 and the threshold rebate 30 = 2050.
    EXPECT_EQ(
        cutRows(f.sg1, "Профиль створки D60-301"),
        (QStringList{"Профиль створки D60-301 - 650 45 45 4", "Профиль створки D60-301 | 2050 45 45 4"}));
    // The shtulp on the left leaf's 2050 side, less its PAR3 20, square; an expander along the first
    // horizontal side of each leaf, 650 less twice the sash's PAR3 8 = 634.
    EXPECT_EQ(cutRows(f.sg1, "Профиль штульпа D60-501"),
              QStringList{"Профиль штульпа D60-501 | 2030 90 90 1"});
    EXPECT_EQ(cutRows(f.sg1, "Профиль расширителя D60-701"),
              QStringList{"Профиль расширителя D60-701 - 634 90 90 2"});

    const MaterialList& profiles = f.lists.ConstrMatList;
    EXPECT_EQ(items(profiles, "Профиль порога D60-601"), QStringList{"1400x1"});
    EXPECT_EQ(items(profiles, "Профиль штульпа D60-501"), QStringList{"2030x1"});
    EXPECT_EQ(items(profiles, "Профиль расширителя D60-701"), QStringList{"634x2"});
    // Frame 1.05 x (1.406 + 2 x 2.093) x 6.5 = 1.05 x 36.348 = 38.1654; threshold 1.05 x 1.4 x 12 =
    // 17.64; leaves 1.05 x (4 x 0.65 + 4 x 2.05) x 6.8 = 1.05 x 73.44 = 77.112; shtulp 1.05 x 2.03 x
    // 6.2 = 13.2153; expanders 1.05 x 2 x 0.634 x 4.5 = 5.9913.
    EXPECT_NEAR(value(profiles, "Профиль рамы D60-101"), 38.1654, 1e-9);
    EXPECT_NEAR(value(profiles, "Профиль порога D60-601"), 17.64, 1e-9);
    EXPECT_NEAR(value(profiles, "Профиль створки D60-301"), 77.112, 1e-9);
    EXPECT_NEAR(value(profiles, "Профиль штульпа D60-501"), 13.2153, 1e-9);
    EXPECT_NEAR(value(profiles, "Профиль расширителя D60-701"), 5.9913, 1e-9);
    // The shtulp's steel, 2030 - 60 = 1970 at 2.0 the metre = 3.94, and its meeting seal; two screw
    // connectors for each expander, 4 x 0.8 = 3.2.
    const MaterialList& accessories = f.lists.PMatList;
    EXPECT_EQ(items(accessories, "Армирование штульпа"), QStringList{"1970x1"});
    EXPECT_NEAR(value(accessories, "Армирование штульпа"), 3.94, 1e-9);
    EXPECT_EQ(items(accessories, "Соединитель расширителя"), QStringList{"1x4"});
    EXPECT_NEAR(value(accessories, "Соединитель расширителя"), 3.2, 1e-9);
    EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();
}

// Every article the demo can produce, read from the shipped tables rather than listed here: each
// profile article of DEMO 60, expansion and special profile, glazing bar, glazing unit type and
// component must reach a priced material through its rule group.
TEST_F(DemoConstruction, EveryArticleOfTheDemoReachesAPricedMaterial) {
    const auto names = [&](const QString& sql) {
        QStringList out;
        fb::Statement s(srv.transaction(data::DbGlobal), sql);
        s.execute();
        while (s.next())
            out << s.value(0).toString();
        return out;
    };
    struct Source {
        QString what;
        QStringList groups; // the first form that names a material is the one the calculation takes
    };
    std::vector<Source> sources;
    // A threshold row with PAR1 0 stands for "no threshold": the frame takes its place.
    for (const QString& a : names(QStringLiteral("select ARTICUL from ARTICULS where not (PARENTTIP = 7 and "
                                                 "PAR1 = 0) order by ID")))
        sources.push_back({QStringLiteral("артикул ") + a, {a}});
    for (const QString& table : {QStringLiteral("RASSH"), QStringLiteral("PRICL"), QStringLiteral("INNERS")})
        for (const QString& n :
             names(QStringLiteral("select NAME from ") + table + QStringLiteral(" order by ID")))
            sources.push_back({table + u' ' + n, {n}});
    for (const QString& n : names(QStringLiteral("select NAME from PANETYPES order by ID")))
        sources.push_back({QStringLiteral("PANETYPES ") + n, {n, QStringLiteral("стеклопакет ") + n}});
    for (const QString& n : names(QStringLiteral("select NAME from KOMPL order by ID")))
        sources.push_back({QStringLiteral("KOMPL ") + n, {n + u'f', n + u'p', n + u'o'}});
    ASSERT_GE(sources.size(), 20u);

    // Lengths, widths and heights of 1000 mm: every formula of the demo gives a positive amount.
    const QStringList params(40, QStringLiteral("1000"));
    for (const Source& s : sources) {
        SCOPED_TRACE(s.what.toStdString());
        MaterialList list;
        for (const QString& group : s.groups)
            dmr->GetMatList(list, MaterialList::kDefaultMaxIndex, group, params, 1, 90, 90,
                            QStringLiteral("0"), QStringLiteral("|"), true, {}, {});
        bool priced = false;
        for (const matlist& it : list.items())
            priced = priced || (it.divisor != 0 && it.amount > 0 && it.salePrice > 0 && it.costPrice > 0);
        EXPECT_TRUE(priced) << list.count() + 1 << " items";
    }
}
