// Without these, a construction's rule groups would be asked with the wrong names, parameters or
// quantities, hardware would not fold, the store list would merge different prices, and the
// bill of materials would lose its group totals or its components.
#include "calculation/constrmatlists.h"
#include "calculation/matlistdata.h"
#include "calculation/calculationrun.h"

#include <gtest/gtest.h>

#include "calcmodels.h"
#include "matlisttestdata.h"

using namespace calc;
using calctest::CalcRun;

namespace {

// A run whose rule groups come from a catalogue built by the test; the passes are driven one by
// one over a cut list the test writes.
struct Passes {
    // The run under test. It comes first because the module and the passes built later work on it,
    // so it is also destroyed last.
    CalcRun r;
    TestCatalogue cat;
    std::unique_ptr<MatListData> dm;
    ::RecordingPrompt dmPrompt;
    // Ids count from 1 in the order of the group() calls, so the material with id n is entry n - 1
    // of cat.data->goods. The price test at the end of the file indexes the goods that way.
    int nextId = 1;

    // Sets up what the expected names and rows rely on: the hardware name FURN appears in group
    // names such as "DEMO 60_FURN_MConstruction", and the header occupies row 0, so the first
    // piece a test adds is row 1.
    Passes() {
        r->matInputs.hardwareName = QStringLiteral("FURN");
        r->sg1.writeHeader();
        r->sg1.productionFlag = true;
    }
    // A group that yields itself with the formula over its own positional parameters.
    int group(const QString& name, const QString& formula, const QStringList& params = {},
              double matType = 1) {
        const int id = nextId++;
        cat.material(id, name, formula, matType);
        // Parameters are positional: the order of this list decides which value of a request each
        // name receives, so it must follow the order in which the passes hand the values over.
        for (const QString& p : params)
            cat.param(id, p);
        return id;
    }
    // Builds the module over the catalogue and the passes over the run. The tests fill the
    // catalogue first and then call this. Setting r->dmr lets a whole FormActivate() use the same
    // module as passes driven one by one.
    MatListPasses& start() {
        dm = std::make_unique<MatListData>(cat.factory(), &dmPrompt);
        r->dmr = dm.get();
        passes_ = std::make_unique<MatListPasses>(*r, *dm);
        return *passes_;
    }
    // Valid only after start(); before that the pointer is null.
    MatListPasses& passes() { return *passes_; }

private:
    // Built over *r and *dm, so it is declared after both and is destroyed before them.
    std::unique_ptr<MatListPasses> passes_;
};

QStringList names(const MaterialList& list) {
    QStringList out;
    for (const matlist& it : list.items())
        out << it.name;
    return out;
}

// Returns the first item of that name, or null. The pointer leads into the list itself, so it
// should not be kept across a change to the list.
const matlist* find(const MaterialList& list, const QString& name) {
    for (const matlist& it : list.items())
        if (it.name == name)
            return &it;
    return nullptr;
}

} // namespace

// The coefficient starts at 1 and grows by each amount the "_K" groups yield. The two parts give
// 1000/1000 and 500/1000 through the construction group, and the component gives 0.25 through its
// own name plus "_K", which makes 2.75.
TEST(MaterialPasses, CoefficientPassAddsItsAmountsAndLeavesNoItems) {
    Passes p;
    p.group("DEMO 60_PConstruction_K", "[H]/1000", {"H"});
    p.group("Сетка_K", "0.25");
    p.r->SubFrameSizes = {{1000, 600, 0}, {500, 600, 0}};
    p.r->choices.accessories = {calctest::accessory(1, 1, "Сетка", {})};
    p.start().CoefficientPass();
    EXPECT_DOUBLE_EQ(p.r->RuleCoefK, 1 + 1.0 + 0.5 + 0.25);
    // count() is the last index, not the number of items: -1 means an empty list, 0 one item. The
    // amounts went into the coefficient and their items were dropped.
    EXPECT_EQ(p.r->lists.ConstrMatList.count(), -1);
    EXPECT_EQ(p.passes().lastRequestRows(), 3); // two parts and one component
}

// The items come out in the order of the requests, not of the catalogue: first the cut-list rows,
// then Main, then the construction groups with the hardware form ahead of the plain one, although
// the plain one was added first here.
TEST(MaterialPasses, ArticlesCarryTheRowsLengthsQuantitiesAndMarks) {
    Passes p;
    p.group("R60", "[L]+6", {"L", "A1", "A2", "V", "H", "C", "CT", "CV", "CN", "D", "PSID"});
    p.group("Main", "1");
    p.group("DEMO 60_MConstruction", "[H]*[W]/1000000", {"H", "W"});
    p.group("DEMO 60_FURN_MConstruction", "[PSID]",
            {"H", "W", "MT", "C", "X1", "X2", "F", "C2", "CT", "CV", "CN", "M", "PSID"});
    p.r->choices.quantity = 2;
    p.r->SubFrameSizes = {{1000, 1500, 0}};
    p.r->sg1.AddToSg1("R60", "-", 1120, 45, 45, 2, "01, 02", "R 1, R 2", "1");
    p.r->sg1.AddToSg1("R60", "|", 980, 45, 45, 2, "03, 04", "R 3, R 4", "1");
    p.start().ConstructionPasses();
    const MaterialList& l = p.r->lists.ConstrMatList;
    ASSERT_EQ(names(l),
              (QStringList{"R60", "R60", "Main", "DEMO 60_FURN_MConstruction", "DEMO 60_MConstruction"}));
    // 1120 from the row plus the 6 of the formula; the second row gives 980 + 6 = 986 in the same
    // way.
    EXPECT_DOUBLE_EQ(l[0].amount, 1126);
    EXPECT_DOUBLE_EQ(l[0].quantity, 4); // two pieces, two constructions
    EXPECT_EQ(l[0].mark, "-");
    EXPECT_EQ(l[0].ids, "01, 02");
    EXPECT_EQ(l[0].positions, "R 1, R 2");
    EXPECT_EQ(l[0].flag, "1");
    EXPECT_DOUBLE_EQ(l[0].angle1, 45);
    EXPECT_DOUBLE_EQ(l[1].amount, 986);
    EXPECT_EQ(l[2].mark, "*");
    // Main is asked once with quantity 1, although two constructions are ordered, whereas the
    // construction group below carries the 2.
    EXPECT_DOUBLE_EQ(l[2].quantity, 1);
    EXPECT_DOUBLE_EQ(l[3].amount, 7); // the profile system id, the thirteenth value of a part
    EXPECT_DOUBLE_EQ(l[4].amount, 1.5);
    EXPECT_DOUBLE_EQ(l[4].quantity, 2);
}

// A lamination group is the article name with "l" added. With C = 1 neither group is asked for,
// although the catalogue holds both; with C = 3 both are.
TEST(MaterialPasses, LaminationGroupsOnlyForAColouredConstruction) {
    for (int C : {1, 3}) {
        SCOPED_TRACE(C);
        Passes p;
        p.group("R60l", "[CT]", {"L", "C", "CT"});
        p.r->colors.C = C;
        p.r->colors.CT = 2;
        // Differs from CT = 2, so an amount of 5 would reveal that the second colour had taken the
        // place of the positional one.
        p.r->matInputs.secondLaminationColour = 5;
        p.r->sg1.AddToSg1("R60", "-", 1000, 45, 45, 1, {}, {}, "1");
        p.r->sg1.AddToSg1("I60", "|", 900, 90, 90, 1, {}, {}, {});
        p.group("I60l", "[CT]", {"L", "C", "CT"});
        p.start();
        p.dm->RuleParamNames = {"CT"};
        p.dm->RuleParamValues = {"2"};
        p.passes().ConstructionPasses();
        if (C == 1) {
            EXPECT_EQ(p.r->lists.PMatList.count(), -1);
            continue;
        }
        // The flagged row comes in the second request, with the positional colour kept.
        ASSERT_EQ(names(p.r->lists.PMatList), (QStringList{"I60l", "R60l"}));
        EXPECT_DOUBLE_EQ(p.r->lists.PMatList[1].amount, 2);
        // The CT among the module's own rule parameters must read 2 again after the pass, or later
        // requests would calculate with another colour.
        EXPECT_EQ(p.dm->RuleParamValues, QStringList{"2"});
    }
}

// Without a "гиб арки" material a bent row, marked "^", gets a fixed surcharge on both prices of
// its profile, 0.015 on cost and 0.025 on sale. The straight row of the same article keeps its
// plain prices.
TEST(MaterialPasses, BentPiecesGetTheFixedBendingPricesWithoutABendingMaterial) {
    Passes p;
    const int id = p.group("RA", "[L]", {"L"});
    // goods.back() is the material added last, so prices have to be set before the next group()
    // call.
    p.cat.data->goods.back().GoodP_o5 = 0.5;
    p.cat.data->goods.back().GoodP_IN = 0.25;
    (void)id;
    p.r->sg1.AddToSg1("RA", "^", 1000, 90, 90, 2, {}, {}, {});
    p.r->sg1.AddToSg1("RA", "-", 500, 45, 45, 1, {}, {}, {});
    p.group("RAs", "1");
    p.start().ConstructionPasses();
    const MaterialList& l = p.r->lists.ConstrMatList;
    ASSERT_EQ(l.count(), 1);
    EXPECT_DOUBLE_EQ(l[0].costPrice, 0.25 + 0.015);
    EXPECT_DOUBLE_EQ(l[0].salePrice, 0.5 + 0.025);
    // Amount 1000 x quantity 2 x 0.265 = 530, that is 250 for the profile and 15 for the bending,
    // twice.
    EXPECT_DOUBLE_EQ(l[0].value(l[0].costPrice), 2 * (250 + 15));
    EXPECT_DOUBLE_EQ(l[1].costPrice, 0.25);
    // The bent row takes no part in the sash groups.
    EXPECT_EQ(p.r->lists.SashMatList.count(), 0);
}

// When the catalogue has "гиб арки", the bent row brings in that material as an item of its own
// behind the profile, with the row's quantity of 2.
TEST(MaterialPasses, BentPiecesExpandTheBendingMaterialWhenItExists) {
    Passes p;
    p.group("RA", "[L]", {"L"});
    p.group("гиб арки", "[N]", {"N"});
    p.r->sg1.AddToSg1("RA", "^", 1000, 90, 90, 2, {}, {}, {});
    p.start().ConstructionPasses();
    const MaterialList& l = p.r->lists.ConstrMatList;
    ASSERT_EQ(names(l), (QStringList{"RA", "гиб арки"}));
    EXPECT_DOUBLE_EQ(l[1].quantity, 2);
    EXPECT_EQ(l[1].mark, "*");
}

TEST(MaterialPasses, MullionEndsAreOrderedBeforeTheirCountsAndFlags) {
    Passes p;
    calctest::Model& m = p.r.model;
    m.rectangleFrame(100, 100);
    m.cell({{0, 0}, {50, 0}, {50, 50}, {0, 50}}, geometry::OpeningTurnLeft);
    m.cell({{50, 0}, {100, 0}, {100, 50}, {50, 50}});
    m.cell({{0, 50}, {100, 50}, {100, 100}, {0, 100}});
    const int horizontal = m.line(100, 50, 0, 50); // drawn from right to left
    // Also drawn against the expected order, from the lower end up, because y grows downwards in
    // the model.
    m.line(50, 50, 50, 0);
    // Mullions is keyed by the line number that line() returned; the name stored here must turn up
    // as the item's position.
    p.r->Mullions[horizontal] = {"I 1", 1000};
    // The formula packs the four values into decimal digits, N1 N2 E1 E2. An amount of 10
    // therefore reads 0 0 1 0 and 111 reads 0 1 1 1, so swapped ends or flags change the number.
    p.group("I60pu", "[N1]*1000+[N2]*100+[E1]*10+[E2]",
            {"N1", "N2", "E1", "E2", "L", "VX", "HY", "MT", "PSID"});
    p.start().ConstructionPasses();
    const MaterialList& l = p.r->lists.SashMatList;
    ASSERT_EQ(l.count(), 1);
    // The horizontal line: its left end (now first) lies on the opening cell's lower edge.
    EXPECT_DOUBLE_EQ(l[0].amount, 10);
    EXPECT_EQ(l[0].positions, "I 1");
    // The vertical line: its lower end (now second) stands on the horizontal line; its whole
    // length lies on the opening cell's right edge.
    EXPECT_DOUBLE_EQ(l[1].amount, 111);
}

// An accessory group is named after the sash item with "p" added. Only the first sash item has
// such a group here, so PMatList ends with one item. Its [A] receives 1330, the amount that [H]
// gave the sash item.
TEST(MaterialPasses, SashMaterialsAskForTheirAccessoriesWithTheirOwnMarks) {
    Passes p;
    p.group("DEMO 60_FURN_SStvorka", "[H]", {"H", "W", "OTK", "SHT", "C", "F", "CT", "CV", "CN", "PSID"});
    p.group("SStvorka_S60", "[W]", {"H", "W"});
    p.group("SStvorka", "1"); // never asked in its plain form
    p.group("DEMO 60_FURN_SStvorkap", "[A]", {"A"});
    p.r->SashRecords.push_back({1330, 630, 3, 0, 1, {}});
    // Gives the cut list a mark of its own, "/", so that a mark taken from a cut-list row instead
    // of the sash item can be told apart.
    p.r->sg1.AddToSg1("X", "/", 10, 90, 90, 1, {}, {}, {});
    p.start().ConstructionPasses();
    EXPECT_EQ(names(p.r->lists.SashMatList), (QStringList{"DEMO 60_FURN_SStvorka", "SStvorka_S60"}));
    const MaterialList& pl = p.r->lists.PMatList;
    ASSERT_EQ(pl.count(), 0);
    EXPECT_DOUBLE_EQ(pl[0].amount, 1330);
    // The accessories carry the sash material's own mark, not that of whatever cut-list row has
    // the same index (row 0 is the header).
    EXPECT_EQ(pl[0].mark, p.r->lists.SashMatList[0].mark);
    EXPECT_NE(pl[0].mark, p.r->sg1.cell(CutList::ColMark, 0));
}

// Folding multiplies each item's amount into its quantity, leaves the amount at 1 and adds up the
// quantities of equal items: 1 x 2 + 1 x 3 = 5.
TEST(MaterialPasses, HardwareOfTheSameNameFoldsIntoOneItem) {
    Passes p;
    // With an empty formula and type 0, MainF yields no item itself and serves to bring in the
    // materials linked to it.
    const int mainF = p.group("MainF", "", {}, 0);
    const int hinge = p.group("Петля", "1");
    p.cat.link(mainF, hinge, 2);
    p.cat.link(mainF, hinge, 3);
    p.start().HardwarePasses();
    const MaterialList& f = p.r->lists.FurnMatList;
    ASSERT_EQ(f.count(), 0);
    EXPECT_DOUBLE_EQ(f[0].quantity, 5);
    EXPECT_DOUBLE_EQ(f[0].amount, 1);
}

// Two sashes of equal size, and a component placed on the second. Had it silenced both, the list
// would be empty; had it silenced neither, folding would have added the second sash's value and
// the quantity would exceed 1.
TEST(MaterialPasses, ComponentOfASashSuppressesOnlyThatSashsHardware) {
    Passes p;
    p.group("Stvorka", "[CELL]", {"H", "W", "OTK", "SHT", "C", "F", "CT", "CELL"});
    p.r.model.rectangleFrame(100, 100);
    p.r.model.cell({{0, 0}, {50, 0}, {50, 100}, {0, 100}}, geometry::OpeningTurnLeft);
    p.r.model.cell({{50, 0}, {100, 0}, {100, 100}, {50, 100}}, geometry::OpeningTurnRight);
    p.r->SashRecords = {{980, 480, 1, 0, 1, {}}, {980, 480, 1, 0, 2, {}}};
    auto comp = calctest::accessory(2, 3, "Сетка", {});
    comp.SKSSIZE = "11";
    p.r->choices.accessories = {comp};
    p.start().HardwarePasses();
    const MaterialList& f = p.r->lists.FurnMatList;
    ASSERT_EQ(f.count(), 0);
    EXPECT_DOUBLE_EQ(f[0].quantity, 1); // opening code 1 of the first sash
}

// The construction's O group is requested ahead of Rabota, and OE goes into a list and a total of
// its own. The one part is 1400 high, so [H]/100 gives a total of 14.
TEST(MaterialPasses, WorkAndOeForOnePart) {
    Passes p;
    p.group("Rabota", "[S]", {"R", "S"});
    p.group("OE", "[H]/100", {"H"});
    p.group("DEMO 60_OConstruction", "[I]",
            {"H", "W", "MT", "C", "X1", "X2", "F", "C2", "CT", "CV", "CN", "M", "NON", "I"});
    p.r.model.rectangleFrame(100, 100);
    p.r.model.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    p.r->SubFrameSizes = {{1400, 1300, 0}};
    p.start().HardwarePasses();
    EXPECT_EQ(names(p.r->lists.WorkMatList), (QStringList{"DEMO 60_OConstruction", "Rabota"}));
    EXPECT_DOUBLE_EQ(p.r->lists.WorkMatList[0].amount, 1); // the part's number
    EXPECT_DOUBLE_EQ(p.r->lists.WorkMatList[1].amount, 0); // no sashes
    ASSERT_EQ(p.r->lists.OEMatList.count(), 0);
    EXPECT_DOUBLE_EQ(p.r->lists.OETotal, 14);
}

// No sash record is set here: the pass has to derive it from the cell's outline. The outline is a
// right-angled triangle with legs of 1000 mm.
TEST(MaterialPasses, SlantedSashGetsItsRecordFromTheOffsetOutline) {
    Passes p;
    calctest::Model& m = p.r.model;
    m.frame({{0, 0}, {100, 100}, {0, 100}});
    m.cell({{0, 0}, {100, 100}, {0, 100}}, geometry::OpeningTurnLeft, false);
    p.r->profile.FramePar4 = 0;
    p.r->profile.ImpostPar4 = 0;
    // Every edge on the frame: moved by 20 mm = 2 units.
    p.group("Stvorka", "[H]*10000+[W]",
            {"H", "W", "K", "SHT", "C", "F", "CT", "OC", "SP", "V1", "V2", "H1", "H2", "S1", "S2"});
    p.start().HardwarePasses();
    ASSERT_EQ(p.r->SashRecords.size(), 1u);
    const SashRecord& s = p.r->SashRecords[0];
    EXPECT_EQ(s.Cell, 1);
    // The sizes come in pairs for vertical, horizontal and slanted sides. The triangle has one
    // side in each direction, so the second place of each pair holds -1.
    EXPECT_DOUBLE_EQ(s.Sizes[1], -1);
    EXPECT_DOUBLE_EQ(s.Sizes[3], -1);
    EXPECT_DOUBLE_EQ(s.Sizes[5], -1);
    EXPECT_GT(s.Sizes[4], 0);
    // Height and width are the offset leg plus 20 mm at both ends, about 931.7 + 40 = 971.7.
    EXPECT_NEAR(s.Height, s.Sizes[0] + 40, 1e-9);
    EXPECT_NEAR(s.Width, s.Sizes[2] + 40, 1e-9);
    // The legs shrink by the two offsets and the slanted side's share: 1000 - 20 - 20 x (1 + √2).
    EXPECT_NEAR(s.Sizes[0], 1000 - 20 - 20 * (1 + std::sqrt(2.0)), 1e-6);
    ASSERT_EQ(p.r->lists.FurnMatList.count(), 0);
    // The formula's large value does not show here, because folding moves it into the quantity and
    // leaves an amount of 1.
    EXPECT_DOUBLE_EQ(p.r->lists.FurnMatList[0].amount, 1);
}

// Rows of a known article are gathered from several lists into one group, and the group's total
// stands on its last row: 1000 x 2 + 500 x 4 = 4000. The earlier row holds a blank. An item
// outside the articles follows with its own total.
TEST(BillOfMaterials, GroupsRowsByProfileWithTheirTotal) {
    Passes p;
    p.r->choices.articles = {{1, "R60", 0}};
    auto add = [&](MaterialList& l, const QString& name, double amount, double qty) {
        matlist& it = l.append();
        it.name = name;
        it.amount = amount;
        it.quantity = qty;
        // Longer than one character on purpose: the bill shows just the first, "-".
        it.mark = "-x";
    };
    add(p.r->lists.ConstrMatList, "Прочее", 300, 1);
    add(p.r->lists.ConstrMatList, "R60", 1000, 2);
    add(p.r->lists.SashMatList, "R60", 500, 4);
    p.start().MakeSG1(false);
    const CutList& sg = p.r->sg1;
    ASSERT_EQ(sg.rowCount(), 4);
    EXPECT_EQ(sg.cell(CutList::ColArticle, 1), "R60");
    EXPECT_EQ(sg.cell(CutList::ColMark, 1), "-");
    EXPECT_EQ(sg.cell(CutList::ColTotal, 1), " ");
    EXPECT_EQ(sg.cell(CutList::ColArticle, 2), "R60");
    EXPECT_EQ(sg.cell(CutList::ColTotal, 2), "4000");
    EXPECT_EQ(sg.cell(CutList::ColArticle, 3), "Прочее");
    EXPECT_EQ(sg.cell(CutList::ColTotal, 3), "300");
    EXPECT_EQ(sg.cell(CutList::ColNumber, 3), "3");
}

// The component refers to a sash, but SashRecords is empty, so there is no size to calculate it
// from and MakeSG1 must throw instead of listing it.
TEST(BillOfMaterials, ComponentOfASashWithoutSashIsRefused) {
    Passes p;
    p.r->choices.accessories = {calctest::accessory(3, 3, "Сетка", {})};
    try {
        p.start().MakeSG1(true);
        FAIL();
    } catch (const EMathError& e) {
        EXPECT_EQ(e.message(),
                  "Ошибка расчета коплектующих. Проверьте правильность установки комплектующих!");
    }
}

// The row and p1 show the finished size: VCUTOFF of -15 is applied at both edges, and SKSSIZE
// "10-20" then adds 10 to the width and 20 to the height.
TEST(BillOfMaterials, SashComponentSizesAndPrices) {
    Passes p;
    p.group("Сеткаf", "1");
    p.cat.data->goods.back().GoodP_o5 = 10;
    p.group("Сеткаp", "[W]*[H]/1000000", {"H", "W", "C5", "C4"});
    p.cat.data->goods.back().GoodP_o5 = 100;
    p.r->SashRecords = {{1330, 630, 1, 0, 1, {}}};
    p.r->matInputs.VCUTOFF = -15;
    auto comp = calctest::accessory(1, 5, "Сетка", "серая");
    comp.COL = 1;
    comp.SKSSIZE = "10-20";
    comp.ZDESC = "сетка";
    p.r->choices.accessories = {comp};
    p.start().MakeSG1(true);
    const CutList& sg = p.r->sg1;
    // Separator, header, the component row, then its scratch items.
    ASSERT_EQ(sg.rowCount(), 5);
    EXPECT_EQ(sg.cell(1, 2), "Наименование");
    EXPECT_EQ(sg.cell(CutList::ColArticle, 3), "Сетка");
    EXPECT_EQ(sg.cell(CutList::ColLength, 3), "610");  // 630 - 30 + 10
    EXPECT_EQ(sg.cell(CutList::ColAngle1, 3), "1320"); // 1330 - 30 + 20
    EXPECT_EQ(sg.cell(CutList::ColQuantity, 3), "1");
    EXPECT_EQ(sg.cell(CutList::ColArticle, 4), "Сеткаp");
    const ComponentResult& res = p.r->lists.components.at(0);
    EXPECT_EQ(res.p1, "610x1320");
    // Hardware 1 x 10 plus the net 0.8379 m2 x 100.
    EXPECT_NEAR(res.PPrice, 10 + 83.79, 1e-9);
    EXPECT_NEAR(res.PInPrice, 10 + 83.79, 1e-9);
}

// A unit of 500 x 300 mm has 0.15 m2, below the limit of 0.2, so the name is looked up as the
// small prefix plus "стеклопакет " and the unit's name. A group with the unit's exact name takes
// precedence even though the size-class group exists too.
TEST(BillOfMaterials, GlazingUnitComponentFallsBackToASizeClassGroup) {
    for (bool own : {false, true}) {
        SCOPED_TRACE(own);
        Passes p;
        if (own)
            p.group("4-16-4", "1");
        p.group("мал.стеклопакет 4-16-4", "[A]*[B]/1000000", {"A", "B"});
        p.r->glazing.settings.CfgSmallGlassArea = 0.2;
        p.r->glazing.settings.CfgSmallGlassPrefix = "мал.";
        auto comp = calctest::accessory(500, 8, "4-16-4", {});
        comp.PAR2 = 300;
        comp.COL = 1;
        p.r->choices.accessories = {comp};
        p.start().MakeSG1(true);
        const MaterialList& k = p.r->lists.KomplMatList;
        ASSERT_EQ(k.count(), 0);
        EXPECT_EQ(k[0].name, own ? "4-16-4" : "мал.стеклопакет 4-16-4");
        if (!own) {
            EXPECT_DOUBLE_EQ(k[0].amount, 0.15);
        }
    }
}

// Each item's amount is multiplied by its quantity, which then becomes 1, and items of the same
// name and price are added up. The workshop load in OEMatList stays out of the store list.
TEST(StoreList, MergesByNameAndPriceAndMultipliesAmounts) {
    Passes p;
    auto add = [](MaterialList& l, const QString& name, double amount, double qty, double price) {
        matlist& it = l.append();
        it.name = name;
        it.amount = amount;
        it.quantity = qty;
        it.salePrice = price;
    };
    add(p.r->lists.ConstrMatList, "Профиль", 2.5, 2, 6.5);
    add(p.r->lists.PMatList, "Профиль", 1, 3, 6.5);
    add(p.r->lists.PMatList, "Профиль", 1, 1, 7.0);
    add(p.r->lists.FurnMatList, "Петля", 2, 3, 3.5);
    add(p.r->lists.OEMatList, "Не в складе", 1, 1, 1);
    add(p.r->glazing.PaneMatList, "Стеклопакет", 0.5, 2, 28);
    p.start().MakeSklad();
    // The panes come first, then the three profiles and the hinge. The second profile merges into
    // the first, and the hinge, being last, moves into the gap ahead of the profile at price 7.
    const MaterialList& t = p.r->TotalMatList;
    // A merged item's place is taken by the last one.
    ASSERT_EQ(names(t), (QStringList{"Стеклопакет", "Профиль", "Петля", "Профиль"}));
    EXPECT_DOUBLE_EQ(t[0].amount, 1);
    EXPECT_DOUBLE_EQ(t[1].amount, 8); // 2.5 x 2 + 1 x 3
    EXPECT_DOUBLE_EQ(t[1].quantity, 1);
    EXPECT_DOUBLE_EQ(t[2].amount, 6);
    EXPECT_DOUBLE_EQ(t[3].salePrice, 7);
    // The source list is changed as well: the hinge's 2 x 3 was folded into quantity 6 with amount
    // 1.
    EXPECT_DOUBLE_EQ(p.r->lists.FurnMatList[0].quantity, 6);
    EXPECT_DOUBLE_EQ(p.r->lists.FurnMatList[0].amount, 1);
    EXPECT_EQ(find(t, "Не в складе"), nullptr);
}

// start() puts the module into the run, so FormActivate() goes through cutting, the material
// lists, the store list and the bill in one go.
TEST(StoreList, WholeRunFillsTheListsAndThePanelPricesTheStore) {
    struct Pricing : MatListPricing {
        int priced = 0;
        // Records the number of items handed over, count() being the last index. The expected 3
        // shows that pricing gets the list after merging, since four items went in.
        void TransfPr(MaterialList& total) override { priced = total.count() + 1; }
    } pricing;
    Passes p;
    p.group("R60", "[L]", {"L"});
    p.group("MainF", "2");
    p.group("Rabota", "1");
    p.r.model.rectangleFrame(100, 100);
    p.r.model.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    p.r->matInputs.pricing = &pricing;
    p.start();
    p.r->FormActivate();
    EXPECT_EQ(names(p.r->lists.ConstrMatList), (QStringList{"R60", "R60"}));
    // The second frame item merged into the first; the last item took its place.
    EXPECT_EQ(names(p.r->TotalMatList), (QStringList{"R60", "Rabota", "MainF"}));
    EXPECT_DOUBLE_EQ(p.r->TotalMatList[0].amount, 4 * 1120);
    EXPECT_EQ(pricing.priced, 3);
    // The cut list became the bill of materials, with its total header.
    EXPECT_EQ(p.r->sg1.cell(CutList::ColArticle, 1), "R60");
    EXPECT_EQ(p.r->sg1.cell(CutList::ColTotal, 0), "Итог");
    EXPECT_EQ(p.r->sg1.cell(CutList::ColTotal, 1), " ");
    // The total of both frame rows, 4 x 1120, stands on the last row of the group and the row
    // before it stays blank.
    EXPECT_EQ(p.r->sg1.cell(CutList::ColTotal, 2), "4480");
}

// The same broken rule has two outcomes: an ordinary run throws and stays uncalculated, while a
// batch run finishes and leaves the message with the module's prompt.
TEST(MaterialPasses, AFalseRuleFailsTheRunUnlessTheBatchIsTolerant) {
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch);
        Passes p;
        p.group("R60", "[L]", {"L"});
        // The frame pieces are 1120 long, so the rule is false for them.
        p.cat.data->goods.back().Mat_rule = "[L]<100";
        p.r.model.rectangleFrame(100, 100);
        p.r.model.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
        p.r->flags.batch = batch;
        p.start();
        if (!batch) {
            EXPECT_THROW(p.r->FormActivate(), EMathError);
            EXPECT_FALSE(p.r->ConstrCalculated);
            continue;
        }
        p.r->FormActivate();
        EXPECT_TRUE(p.r->ConstrCalculated);
        // The rule's message is the material's formula text.
        EXPECT_EQ(p.dmPrompt.warnings.value(0), "[L]");
    }
}

// The forms are not alternatives where the first match wins: each part asks for all four, from the
// most specific name to the plain one. Two parts give eight items, the second part's starting at
// index 4.
TEST(MaterialPasses, EveryPartAsksForTheFourFormsOfItsGroups) {
    Passes p;
    for (const char* prefix : {"DEMO 60_FURN_", "DEMO 60_", "FURN_", ""})
        p.group(QString::fromUtf8(prefix) + "MConstruction", "[H]", {"H"});
    p.r->SubFrameSizes = {{1000, 600, 3}, {2100, 800, 3}};
    p.start().ConstructionPasses();
    const MaterialList& l = p.r->lists.ConstrMatList;
    ASSERT_EQ(l.count(), 7);
    EXPECT_EQ(l[0].name, "DEMO 60_FURN_MConstruction");
    EXPECT_EQ(l[3].name, "MConstruction");
    EXPECT_DOUBLE_EQ(l[3].amount, 1000);
    EXPECT_DOUBLE_EQ(l[4].amount, 2100);
}

// Rabota has no cost price in either run. The warning goes to the run's own prompt, not to the
// module's, and the list is compared whole, so a repeated warning would fail too.
TEST(StoreList, ZeroCostPricesAreReportedOnlyInPriceDebugMode) {
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        Passes p;
        p.group("Rabota", "1");
        p.r.model.rectangleFrame(100, 100);
        p.r.model.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
        p.r->settings.CfgPriceDebugMode = debug;
        p.start();
        p.r->FormActivate();
        const QStringList costWarnings = p.r.prompt.warnings.filter("Нет себестоимости");
        EXPECT_EQ(costWarnings,
                  debug ? QStringList{"Внимание! Нет себестоимости у товара: Rabota"} : QStringList{});
    }
}

namespace {

// The money an item stands for at its sale and its cost price.
std::pair<double, double> money(const MaterialList& l) {
    // value() takes the item's amount, quantity, waste and divisor into account, so these sums
    // show a loss in any of them.
    double sale = 0, cost = 0;
    for (const matlist& it : l.items()) {
        sale += it.value(it.salePrice);
        cost += it.value(it.costPrice);
    }
    return {sale, cost};
}

// The default waste of 0 and divisor of 1 leave the money unchanged, so a case can vary one of
// them alone.
matlist priced(const QString& name, double amount, double qty, double sale, double cost, double waste = 0,
               double divisor = 1) {
    matlist it;
    it.name = name;
    it.amount = amount;
    it.quantity = qty;
    it.salePrice = sale;
    it.costPrice = cost;
    it.wastePercentage = waste;
    it.divisor = divisor;
    it.mark = QStringLiteral("*");
    return it;
}

} // namespace

// Without this, merging two items of one name kept only the first one's cost price, waste or
// divisor, and the store list and the hardware list lost or made up money.
TEST(StoreList, MergingNeverChangesTheSumsOfCostAndSale) {
    struct Case {
        const char* name;
        matlist second;
        bool merges;
    };
    // Each case's second item differs from this one in at most one of the fields that decide on
    // merging. With equal prices the merged amount is 2.5 x 2 + 1 x 3 = 8, worth 52 at sale and 32
    // at cost.
    const matlist first = priced("Профиль", 2.5, 2, 6.5, 4);
    for (const Case& c : {Case{"same prices", priced("Профиль", 1, 3, 6.5, 4), true},
                          Case{"other cost price", priced("Профиль", 1, 3, 6.5, 5), false},
                          Case{"other sale price", priced("Профиль", 1, 3, 7, 4), false},
                          Case{"other waste", priced("Профиль", 1, 3, 6.5, 4, 10), false},
                          Case{"other divisor", priced("Профиль", 1, 3, 6.5, 4, 0, 1000), false}}) {
        SCOPED_TRACE(c.name);
        Passes p;
        p.r->lists.ConstrMatList.append() = first;
        p.r->lists.PMatList.append() = c.second;
        // The expected sums come from separate copies taken before MakeSklad(), which alters
        // amounts and quantities while it merges.
        MaterialList before;
        before.append() = first;
        before.append() = c.second;
        const auto [sale, cost] = money(before);
        p.start().MakeSklad();
        const MaterialList& t = p.r->TotalMatList;
        EXPECT_EQ(t.count(), c.merges ? 0 : 1);
        EXPECT_NEAR(money(t).first, sale, 1e-9);
        EXPECT_NEAR(money(t).second, cost, 1e-9);
    }
}

// Without this, hardware items of one name but different prices folded into the first one's price.
TEST(MaterialPasses, HardwareOfOneNameButOtherPricesStaysApartWhenFolded) {
    // Two materials share one name but not their price, so they must stay two items. Folding them
    // at the first price would give 5 x 10 = 50 instead of 95.
    Passes p;
    const int mainF = p.group("MainF", "", {}, 0);
    const int cheap = p.group("Петля", "1");
    const int dear = p.group("Петля", "1");
    p.cat.data->goods[std::size_t(cheap - 1)].GoodP_o5 = 10;
    p.cat.data->goods[std::size_t(dear - 1)].GoodP_o5 = 25;
    p.cat.link(mainF, cheap, 2);
    p.cat.link(mainF, dear, 3);
    p.start().HardwarePasses();
    const MaterialList& f = p.r->lists.FurnMatList;
    ASSERT_EQ(f.count(), 1);
    EXPECT_NEAR(money(f).first, 2 * 10 + 3 * 25, 1e-9);
}
