// Without these, machining programs would keep duplicate or cancelling operations, drill inside the
// zones kept clear for other operations, place junctions on the wrong side of a bar, and production
// records would lose their pieces.
#include "calculation/matlistdata.h"
#include "calculation/productiondata.h"

#include <gtest/gtest.h>

#include "calcmodels.h"
#include "matlisttestdata.h"

using namespace calc;
using calctest::CalcRun;

namespace {

BaseProgram program(std::initializer_list<std::pair<const char*, const char*>> lines) {
    BaseProgram p;
    for (const auto& [name, pos] : lines) {
        p.names << name;
        p.positions << pos;
    }
    return p;
}

QStringList lines(const BaseProgram& p) {
    QStringList out;
    for (qsizetype i = 0; i < p.names.size(); ++i)
        out << p.names[i] + u'@' + p.positions[i];
    return out;
}

const QStringList kBarParams{"X1", "Y1", "X2", "Y2", "U1", "V1", "U2", "V2", "L", "T", "J1", "J2"};

struct Production {
    CalcRun r;
    TestCatalogue cat;
    std::unique_ptr<MatListData> dm;
    std::unique_ptr<ProductionData> data;
    int nextId = 1;

    void group(const QString& name, const QString& formula, const QStringList& params = kBarParams) {
        const int id = nextId++;
        cat.material(id, name, formula, 1);
        for (const QString& p : params)
            cat.param(id, p);
    }
    ProductionData& start() {
        dm = std::make_unique<MatListData>(cat.factory());
        r->dmr = dm.get();
        r->flags.productionFlag = true;
        data = std::make_unique<ProductionData>(*r);
        return *data;
    }
};

} // namespace

TEST(ProductionPrograms, DuplicatesAndOppositesAreDropped) {
    BaseProgram same = program({{"D", "100"}, {"D", "100"}, {"E", "100"}});
    ProductionData::RemoveDuplicates(same);
    EXPECT_EQ(lines(same), (QStringList{"D@100", "E@100"}));
    BaseProgram opposite = program({{"D", "100"}, {"E", "5"}, {"D", "-100"}});
    ProductionData::RemoveOpposites(opposite);
    EXPECT_EQ(lines(opposite), QStringList{"E@5"});
}

TEST(ProductionPrograms, CloseOperationLeavesTheZoneAndKeepsItsDistance) {
    BaseProgram p = program({{"H", "300"}, {"D", "310"}, {"D", "600"}});
    ProductionData::ApplyCloseOperationRule(p, {"D-50", "H-20"});
    EXPECT_EQ(lines(p), (QStringList{"H@300", "D@279", "D@600"}));
}

TEST(ProductionPrograms, OverlappingZonesMergeBeforeTheOperationMoves) {
    // [280, 320] and [325, 345] are 5 mm apart: two zones.
    BaseProgram p = program({{"H", "300"}, {"K", "335"}, {"D", "310"}});
    ProductionData::ApplyCloseOperationRule(p, {"D-5", "H-20,K-10"});
    EXPECT_EQ(lines(p), (QStringList{"H@300", "K@335", "D@279", "D@321"}));
    // [280, 320] and [320, 340] merge.
    BaseProgram q = program({{"H", "300"}, {"K", "330"}, {"D", "310"}});
    ProductionData::ApplyCloseOperationRule(q, {"D-5", "H-20,K-10"});
    EXPECT_EQ(lines(q), (QStringList{"H@300", "K@330", "D@279", "D@341"}));
}

TEST(ProductionPrograms, SlantedBarsGetNoEntryAndCopiesRepeatThePrevious) {
    Production p;
    p.group("R_fub_1", "[L]");
    ProductionData& d = p.start();
    d.MakeBaseProgsForRama("R", "01", 0, {0, 0, 10, 10}, {0, 0, 10, 10}, 141, 0, 0);
    EXPECT_TRUE(d.store.keys.isEmpty());
    d.MakeBaseProgsForRama("R", "02", 0, {0, 0, 100, 0}, {0, 0, 100, 0}, 1000, 0, 0);
    d.MakeBaseProgsForRama("R", "03", 1, {}, {}, 0, 0, 0);
    EXPECT_EQ(d.store.keys, (QStringList{"02", "03"}));
    EXPECT_EQ(lines(*d.store.find("03")), QStringList{"R_fub_1@1000"});
}

TEST(ProductionPrograms, JunctionsBySideAndBarDirection) {
    Production p;
    calctest::Model& m = p.r.model;
    m.rectangleFrame(100, 100);
    m.line(50, 0, 50, 100); // meets the lower side from above: side A of a bar running to larger x
    p.group("R_fub_1", "[T]");
    p.group("R_fub_12", "[J1]+0.5");
    p.group("R_fub_14", "[J1]+0.25");
    p.group("R_fub_20", "7");
    ProductionData& d = p.start();
    d.MakeBaseProgsForRama("R", "01", 0, {0, 100, 100, 100}, {0, 100, 100, 100}, 1000, 0, 0);
    const BaseProgram& bar = *d.store.find("01");
    EXPECT_EQ(bar.direction, 1);
    EXPECT_EQ(lines(bar), (QStringList{"R_fub_1@2", "R_fub_12@500.5", "R_fub_14@0.25"}));
    // The same side run backward: positions from its own first end, and the direction code 2.
    d.MakeBaseProgsForRama("R", "02", 0, {100, 100, 0, 100}, {100, 100, 0, 100}, 1000, 0, 0);
    const BaseProgram& back = *d.store.find("02");
    EXPECT_EQ(back.direction, 2);
    EXPECT_EQ(lines(back), (QStringList{"R_fub_1@4", "R_fub_12@0.5", "R_fub_14@500.25"}));
}

TEST(ProductionPrograms, SashProgramsSeeTheOpeningCellAlongTheBar) {
    Production p;
    calctest::Model& m = p.r.model;
    m.rectangleFrame(100, 100);
    m.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 9);
    p.r->profile.FramePar4 = 20;
    p.group("R_fub_11", "[OC]*1000+[RH]",
            {"X1",  "Y1",  "X2",  "Y2",  "U1",  "V1",  "U2",  "V2", "L",  "T",  "ST", "BX1",
             "BY1", "BX2", "BY2", "RX1", "RY1", "RX2", "RY2", "OC", "RH", "RW", "SH"});
    ProductionData& d = p.start();
    // The lower side: the cell's edge along it runs the other way, so only side A takes it.
    d.MakeBaseProgsForRama("R", "01", 0, {0, 100, 100, 100}, {0, 100, 100, 100}, 1000, 0, 0);
    // Opening code 9, the sash rectangle 1000 - 2 x 20 mm high.
    EXPECT_EQ(lines(*d.store.find("01")), QStringList{"R_fub_11@9960"});
}

TEST(ProductionRecords, PiecesJoinTheirRecordWithTheirColours) {
    for (int client : {0, 5}) {
        SCOPED_TRACE(client);
        Production p;
        ProductionData& d = p.start();
        d.settings.ClientNumber = client;
        p.r->colors.C = 3;
        p.r->colors.CT = 2;
        d.AddIDToCntrs(1, "A01", "R60", 1120, true);
        d.AddIDToCntrs(1, "A02", "R60", 980, false);
        d.AddIDToCntrs(2, "A03", "S60", 500, true);
        ASSERT_EQ(d.productionRecordCount(), 2);
        const ProductionItem& first = d.ProductionItems[0];
        EXPECT_EQ(first.ids, client == 0 ? (QStringList{"A01", "A02"}) : (QStringList{"", ""}));
        EXPECT_EQ(first.horizontalValue, 1120);
        EXPECT_EQ(first.verticalValue, 980);
        EXPECT_EQ(first.colour1, 2);
        EXPECT_EQ(first.colour2, 1);
        EXPECT_EQ(first.text, "R60");
    }
}

TEST(ProductionRecords, RunWithoutProductionFlagMakesNothing) {
    Production p;
    p.group("R60_fub_1", "1");
    p.r.model.rectangleFrame(100, 100);
    p.r.model.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    ProductionData& d = p.start();
    p.r->recorder = &d;
    p.r->flags.productionFlag = false;
    p.r->FormActivate();
    EXPECT_TRUE(d.store.keys.isEmpty());
    EXPECT_EQ(d.productionRecordCount(), 0);
    p.r->flags.productionFlag = true;
    p.r->ConstrCalculated = false;
    p.r->FormActivate();
    EXPECT_EQ(d.store.keys.size(), 4);
    // The four sides of one frame share its record.
    ASSERT_EQ(d.productionRecordCount(), 1);
    EXPECT_EQ(d.ProductionItems[0].ids, d.store.keys);
    EXPECT_EQ(lines(*d.store.find(d.store.keys[0])), QStringList{"R60_fub_1@1"});
}

TEST(ProductionPrograms, VerticalBarsTakeOnlyTheVerticalGroups) {
    Production p;
    p.r.model.rectangleFrame(100, 100);
    p.r.model.line(0, 50, 100, 50);
    p.group("R_fub_1", "[T]");
    for (const char* g : {"R_fub_10", "R_fub_12", "R_fub_20", "R_fub_22", "R_fub_24"})
        p.group(QString::fromUtf8(g), "[J1]");
    ProductionData& d = p.start();
    d.MakeBaseProgsForRama("R", "01", 0, {0, 0, 0, 100}, {0, 0, 0, 100}, 1000, 0, 0);
    // The mullion meets the left side from the right: side A of a bar running downwards.
    EXPECT_EQ(lines(*d.store.find("01")),
              (QStringList{"R_fub_1@3", "R_fub_20@500", "R_fub_22@500", "R_fub_24@0"}));
}

// A vertical mullion is unfolded to run the way most of the sash edges along it run: if the sash
// cells beside it were not looked at, or looked at on the wrong side, its programs would be made
// from the wrong end.
TEST(ProductionPrograms, UnfoldedMullionRunsTheWayItsSashEdgesRun) {
    // The mullion x = 50 of a 100 x 100 frame, handed over running downwards (type 3). The left
    // cell's edge along it runs downwards too (50,0 -> 50,100: type 3, "same"); the right cell's
    // runs upwards (50,100 -> 50,0: type 1, "other"). Fewer same than other edges turn the bar:
    // it then runs upwards, type 1, direction code 2.
    const struct {
        const char* name;
        bool leftOpens, rightOpens, unfold;
        int direction;
        const char* line;
    } cases[] = {
        {"the left sash alone", true, false, true, 1, "R_fub_1@3"},
        {"the right sash alone", false, true, true, 2, "R_fub_1@1"},
        {"both sashes: one edge each way", true, true, true, 1, "R_fub_1@3"},
        {"the right sash, not unfolded", false, true, false, 1, "R_fub_1@3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Production p;
        calctest::Model& m = p.r.model;
        m.rectangleFrame(100, 100);
        m.line(50, 0, 50, 100);
        m.cell({{0, 0}, {50, 0}, {50, 100}, {0, 100}}, c.leftOpens ? 9 : geometry::OpeningFixed);
        m.cell({{100, 0}, {100, 100}, {50, 100}, {50, 0}}, c.rightOpens ? 9 : geometry::OpeningFixed);
        p.group("R_fub_1", "[T]");
        ProductionData& d = p.start();
        d.settings.CfgUnfoldImpost = c.unfold;
        d.MakeBaseProgsForRama("R", "01", 0, {50, 0, 50, 100}, {50, 0, 50, 100}, 1000, 0, 1);
        const BaseProgram& bar = *d.store.find("01");
        EXPECT_EQ(bar.direction, c.direction);
        EXPECT_EQ(lines(bar), QStringList{QString::fromLatin1(c.line)});
    }
}

// A cell's sash groups are worked out only when one of them names a material: if an accessory's
// own group were not looked at when the cell's group names none, the accessory's operations
// would be lost, and a group naming none would give operations it has no material for.
TEST(ProductionPrograms, AnAccessorysGroupGetsItsOperationsWithoutTheCellsGroup) {
    Production p;
    calctest::Model& m = p.r.model;
    m.rectangleFrame(100, 100);
    m.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 9);
    p.r->profile.FramePar4 = 20;
    panel::AccessoryRow handle;
    handle.TIP = 3;
    handle.PAR1 = 1; // the cell
    handle.PAR2 = 2; // its count, the first parameter of its groups
    handle.NAME = QStringLiteral("РУЧКА");
    p.r->choices.accessories.push_back(handle);
    // Only the accessory's group along the cell's sash side: R_fub_11 itself names no material.
    p.group(QStringLiteral("R_fub_11_РУЧКА"), "[N]*10000+[OC]*1000+[RH]",
            {"N",   "X1",  "Y1",  "X2",  "Y2",  "U1",  "V1",  "U2",  "V2", "L",  "T",  "ST",
             "BX1", "BY1", "BX2", "BY2", "RX1", "RY1", "RX2", "RY2", "OC", "RH", "RW", "SH"});
    ProductionData& d = p.start();
    d.MakeBaseProgsForRama("R", "01", 0, {0, 100, 100, 100}, {0, 100, 100, 100}, 1000, 0, 0);
    // Count 2, opening code 9, the sash rectangle 1000 - 2 x 20 = 960 mm high:
    // 2 * 10000 + 9 * 1000 + 960 = 29960.
    EXPECT_EQ(lines(*d.store.find("01")), QStringList{"R_fub_11_РУЧКА@29960"});
}
