// Without these, the demo window's material lists on the shipped database would drift from the
// hand-worked quantities and prices, or the store list would merge them into the wrong totals.
#include "calculation/constrmatlists.h"
#include "calculation/fbmatlistrepository.h"
#include "calculation/matlistdata.h"
#include "calculation/calculationrun.h"
#include "data/shippeddatabases.h"
#include "support/tempdb.h"

#include <gtest/gtest.h>

#include "calcmodels.h"

using namespace calc;

namespace {

double total(const MaterialList& list, bool sale) {
    double sum = 0;
    for (const matlist& it : list.items())
        sum += it.value(sale ? it.salePrice : it.costPrice);
    return sum;
}

const matlist* find(const MaterialList& list, const char* name) {
    for (const matlist& it : list.items())
        if (it.name == QString::fromUtf8(name))
            return &it;
    return nullptr;
}

int countOf(const MaterialList& list, const char* name) {
    int n = 0;
    for (const matlist& it : list.items())
        n += it.name == QString::fromUtf8(name) ? 1 : 0;
    return n;
}

} // namespace

// The demo window, 1300 x 1400 mm with a vertical mullion, a tilt-turn sash on the left and a turn
// sash on the right, through every material pass and into the store list.
TEST(DemoWindowLists, QuantitiesPricesAndTheStoreList) {
    testsupport::TempFolder folder;
    data::createShippedDatabases(folder.path());
    fb::ConnectParams params;
    params.database = folder.file("RMGlobal.fdb");
    params.dialect = 1;
    MatListData dm(FbMatListRepository::factory(params));
    dm.RuleParamNames = {"PSID", "C", "CT", "CV", "CN", "M", "F", "QTY", "ZS", "ZP", "MV"};
    dm.RuleParamValues = {"1", "1", "1", "0", "0", "1", "0", "1", "1.82", "5.4", "1"};

    calctest::CalcRun r;
    calctest::Model& m = r.model;
    m.rectangleFrame(130, 140);
    m.cell({{0, 0}, {65, 0}, {65, 140}, {0, 140}}, 9);
    m.cell({{65, 0}, {130, 0}, {130, 140}, {65, 140}}, geometry::OpeningTurnRight);
    r->reference.profileSystem.id = 1;
    r->matInputs.hardwareName = "DEMO";
    r->profile.SashArticle = "D60-301 створка";
    r->SubFrameSizes = {{1400, 1300, 0}};
    r->SashRecords = {{1330, 630, 3, 0, 1, {}}, {1330, 630, 1, 0, 2, {}}};
    r->choices.glazingText = "4-16-4";
    for (int c : {1, 2}) {
        PaneEntry& unit = r->glazing.GlazingUnits[std::size_t(c)];
        unit.CellNo = c;
        unit.IsRectangular = 1;
        unit.Width = 532;
        unit.Height = 1232;
    }
    CutList& sg = r->sg1;
    sg.writeHeader();
    sg.AddToSg1("D60-101 рама", "-", 1300, 45, 45, 2, {}, {}, "1");
    sg.AddToSg1("D60-101 рама", "|", 1400, 45, 45, 2, {}, {}, "1");
    sg.AddToSg1("D60-201 импост", "|", 1344, 90, 90, 1, {}, {}, {});
    sg.AddToSg1("D60-301 створка", "-", 630, 45, 45, 4, {}, {}, {});
    sg.AddToSg1("D60-301 створка", "|", 1330, 45, 45, 4, {}, {}, {});

    MatListPasses passes(*r, dm);
    passes.Run();
    const ConstructionMatLists& l = r->lists;

    // Profiles at their cut length (the piece passes gave them their welding allowance), assembly,
    // mounting and packing.
    ASSERT_EQ(l.ConstrMatList.count(), 7);
    EXPECT_DOUBLE_EQ(l.ConstrMatList[0].amount, 1300);
    EXPECT_DOUBLE_EQ(l.ConstrMatList[0].quantity, 2);
    EXPECT_DOUBLE_EQ(l.ConstrMatList[4].amount, 1330);
    EXPECT_DOUBLE_EQ(find(l.ConstrMatList, "Упаковочная плёнка")->amount, 5.4);
    // 1.05 x (2.6 x 6.5 + 2.8 x 6.5 + 1.344 x 7.0 + 2.52 x 6.8 + 5.32 x 6.8) + 15 + 1.82 x 12 + 5.4 x 0.3
    // = 1.05 x 97.82 + 38.46 = 102.711 + 38.46
    EXPECT_NEAR(total(l.ConstrMatList, true), 141.171, 1e-9);

    // Reinforcement, seals, mullion connectors and the setting blocks of the two glazing cells; the
    // glazing units themselves belong to the glazing-unit pass.
    ASSERT_EQ(l.PMatList.count(), 11);
    EXPECT_EQ(countOf(l.PMatList, "Подкладка под стеклопакет"), 2);
    EXPECT_EQ(find(l.PMatList, "Стеклопакет 4-16-4"), nullptr);
    EXPECT_NEAR(total(l.PMatList, true), 42.46552, 1e-9);
    EXPECT_NEAR(total(l.PMatList, false), 27.57262, 1e-9);

    // Two hinges, a handle and a middle lock per sash; scissors only for the tilt-turn sash.
    EXPECT_EQ(countOf(l.SashMatList, "Ножницы откидные"), 1);
    EXPECT_EQ(countOf(l.SashMatList, "Петля створки"), 2);
    EXPECT_NEAR(total(l.SashMatList, true), 33.2, 1e-9);
    EXPECT_NEAR(total(l.SashMatList, false), 20.2, 1e-9);
    EXPECT_EQ(l.FurnMatList.count(), -1);
    // The group "OE" gives the window its one unit of workshop load (formula "1", link quantity 1).
    ASSERT_EQ(l.OEMatList.count(), 0); // last index: one item
    EXPECT_EQ(l.OEMatList[0].name, QStringLiteral("Трудоемкость изделия"));
    EXPECT_DOUBLE_EQ(l.OETotal, 1.0);

    // The bill of materials: grouped by article, each group with its total length.
    ASSERT_GE(sg.rowCount(), 2);
    EXPECT_EQ(sg.cell(CutList::ColArticle, 1), "Профиль рамы D60-101");

    // The glazing-unit pass has put each unit into its own list by the unit's name and size.
    for (int c : {1, 2})
        dm.GetMatList(r->glazing.PaneMatList, MaterialList::kDefaultMaxIndex, "стеклопакет 4-16-4",
                      {"532", "1232"}, 1, 0, 0, QString::number(c), " ", true, {}, {});
    passes.MakeSklad();
    const MaterialList& t = r->TotalMatList;
    // Equal names at equal prices merge: 5.4 m of frame, 13.24 m of seal, 4 hinges.
    EXPECT_EQ(countOf(t, "Профиль рамы D60-101"), 1);
    EXPECT_DOUBLE_EQ(find(t, "Профиль рамы D60-101")->amount, 5400);
    EXPECT_DOUBLE_EQ(find(t, "Уплотнитель EPDM")->amount, 13240);
    EXPECT_DOUBLE_EQ(find(t, "Петля створки")->amount, 4);
    // Each pane once: 2 x 0.532 x 1.232 m2, the area of the glazing units, not twice that.
    EXPECT_EQ(countOf(t, "Стеклопакет 4-16-4"), 1);
    EXPECT_NEAR(find(t, "Стеклопакет 4-16-4")->amount, 1.310848, 1e-12);
    for (const matlist& it : t.items())
        EXPECT_DOUBLE_EQ(it.quantity, 1) << it.name.toStdString();
    // Merging keeps the value: 36.703744 + 141.171 + 42.46552 + 33.2 sale, 24.906112 + 89.34632 +
    // 27.57262 + 20.2 cost, the profiles' cost being 1.05 x (2.6 x 4.2 + 2.8 x 4.2 + 1.344 x 4.6 + 2.52 x
    // 4.4 + 5.32 x 4.4) + 9 + 1.82 x 7 + 5.4 x 0.2 = 1.05 x 63.3584 + 22.82 = 89.34632.
    EXPECT_NEAR(total(t, true), 253.540264, 1e-9);
    EXPECT_NEAR(total(t, false), 162.025052, 1e-9);
}
