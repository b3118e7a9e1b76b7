// What the shop floor gets of a construction on the demo reference data: every cut piece in the
// material list, the price and the job sheet of its batch, with the identifier and the rack cell
// the calculation gave it. Before, a door's threshold had no material and vanished from all of
// them without a word, and the bent and arched-sash pieces came to the job sheet with empty cells.
#include "../calculation/calcmodels.h"
#include "../orders/ordersfixture.h"
#include "calculation/constrmatlists.h"
#include "calculation/fbmatlistrepository.h"
#include "calculation/matlistdata.h"
#include "components/bookmarklist.h"
#include "production/drawingsheet.h"
#include "production/productionrun.h"
#include "reports/reportcentre.h"

#include <gtest/gtest.h>

using namespace orders;

namespace {

class ProductionPiecesTest : public orderstest::OffersTest {
protected:
    // The calculation's material passes over the demo rules of the shipped global database.
    void runMaterialPasses(calctest::CalcRun& r) {
        MatListData data(FbMatListRepository::factory(globalParams()));
        runMaterialPasses(r, data);
    }
    // The same in a session that has already calculated.
    void runMaterialPasses(calctest::CalcRun& r, MatListData& data) {
        data.RuleParamNames = {"PSID", "C", "CT", "CV", "CN", "M", "F", "QTY", "ZS", "ZP", "MV"};
        data.RuleParamValues = {"1", "1", "1", "0", "0", "1", "0", "1", "1.89", "6", "0"};
        r->reference.profileSystem.id = 1;
        r->matInputs.hardwareName = QStringLiteral("DEMO");
        calc::MatListPasses passes(*r, data);
        passes.Run();
    }

    fb::ConnectParams globalParams() const {
        fb::ConnectParams params;
        params.database = dir.file(QStringLiteral("RMGlobal.fdb"));
        params.dialect = 1;
        return params;
    }

    // The job sheet entries of one construction, as "Обработать" makes them of its lists.
    ProductionBatch batchOf(calctest::CalcRun& r) {
        ProductionConstruction c;
        c.systemName = QStringLiteral("DEMO 60");
        c.colourName = QStringLiteral("Белый");
        c.position = QStringLiteral("1");
        c.quantity = 1;
        c.pieceCounter = r->PieceCounter;
        c.lists[0] = r->lists.ConstrMatList.items();
        ProductionOrder o;
        o.id = 5;
        o.nonakl = 17;
        o.clientName = QStringLiteral("Петренко Иван");
        ExtractContext ctx{&o, &c, QDate(2026, 3, 2)};
        ProductionBatch b;
        std::vector<bool> taken;
        for (const OptProfileRow& row : LoadOptProfiles(srv->transaction(data::DbGlobal)))
            ExtractProfiles(c.lists[0], taken, b, row, ctx);
        return b;
    }

    static const BatchProfile* entry(const ProductionBatch& b, const QString& name) {
        for (const BatchProfile& p : b.profiles)
            if (p.name == name)
                return &p;
        return nullptr;
    }

    // "length ids | cell" of each piece row of an entry, in row order.
    static QStringList pieces(const BatchProfile& p) {
        QStringList out;
        for (const BatchPieceRow& r : p.rows)
            out << QStringLiteral("%1 %2 %3 | %4").arg(r.type).arg(r.length).arg(r.ids, r.cells);
        return out;
    }
};

const matlist* material(const MaterialList& list, const QString& name) {
    for (const matlist& it : list.items())
        if (it.name == name)
            return &it;
    return nullptr;
}

} // namespace

// A door 900 x 2100 on the demo threshold "D60-601 порог" (PAR5 10) of DEMO 60 (SV 3, frame PAR2 0).
TEST_F(ProductionPiecesTest, ADoorsThresholdIsCutPricedAndOnTheJobSheet) {
    calctest::CalcRun r;
    r.model.rectangleFrame(90, 210); // 900 x 2100 mm, the bottom at y = 210
    r.model.m.ThresholdLine = {0, 210, 90, 210, 0};
    r->reference.profileSystem.SV = 3;
    r->profile.FrameArticle = QStringLiteral("D60-101 рама");
    r->profile.FramePar2 = 0;
    r->profile.ThresholdArticle = QStringLiteral("D60-601 порог");
    r->profile.HasThreshold = true;
    r->profile.ThresholdPar5 = 10;
    r->flags.productionFlag = true;
    r->sg1.productionFlag = true;
    r->ConstrCode = QStringLiteral("K");
    r->sg1.writeHeader();
    r->FramePieces();

    // Mitre addition at a right corner: SV × cos 45° / sin 45° = 3.
    // Top: 900 + 3 + 3 = 906, 45/45. Sides: 2100 + 3 + 3 − (SV 3 + PAR5 10) = 2093, 90 at the
    // threshold. Threshold: 900 + 3 + 3 − 2 × PAR2 0 − 2 × SV 3 = 900, 90/90. Sides in contour
    // order: top K01, right K02, threshold K03, left K04; all of frame 1, "R 1".
    EXPECT_EQ(calctest::rows(r->sg1).filter(QStringLiteral("D60-601 порог")),
              (QStringList{"D60-601 порог - 900 90 90 1"}));
    EXPECT_EQ(calctest::rows(r->sg1).filter(QStringLiteral("D60-101 рама")),
              (QStringList{"D60-101 рама - 906 45 45 1", "D60-101 рама | 2093 45 90 1",
                           "D60-101 рама | 2093 90 45 1"}));

    runMaterialPasses(r);
    // The threshold's material is cut square ([L], no welding allowance): 900 mm, 5 % waste at
    // 12.00 sale and 8.00 purchase a metre: 1.05 × 0.9 × 12 = 11.34, 1.05 × 0.9 × 8 = 7.56.
    const matlist* threshold = material(r->lists.ConstrMatList, QStringLiteral("Профиль порога D60-601"));
    ASSERT_NE(threshold, nullptr);
    EXPECT_DOUBLE_EQ(threshold->amount, 900);
    EXPECT_DOUBLE_EQ(threshold->quantity, 1);
    EXPECT_NEAR(threshold->value(threshold->salePrice), 11.34, 1e-9);
    EXPECT_NEAR(threshold->value(threshold->costPrice), 7.56, 1e-9);
    EXPECT_TRUE(r.prompt.warnings.isEmpty()) << r.prompt.warnings.join(u'\n').toStdString();

    // On the job sheet: the threshold's own profile (optimised profile "порог", 6000 mm bars).
    const ProductionBatch b = batchOf(r);
    const BatchProfile* p = entry(b, QStringLiteral("Профиль порога D60-601"));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->profile);
    EXPECT_EQ(p->profile->id, 7);
    EXPECT_EQ(p->stockLengths, (std::vector<int>{6000}));
    EXPECT_EQ(pieces(*p), (QStringList{"- 900 K03 | R 1"}));
    const script::Value sheet = ProfileSheet(*p, QStringLiteral("02.03.2026"));
    EXPECT_EQ(sheet.at(1, 5).toDouble(), 900);
    EXPECT_EQ(sheet.at(1, 8).toString(), QStringLiteral("K03"));
    EXPECT_EQ(sheet.at(1, 9).toString(), QStringLiteral("R 1"));
}

// A cut bar whose article names no material warns once, whatever the number of its pieces;
// bars that have their material do not.
TEST_F(ProductionPiecesTest, ABarWithoutMaterialWarnsOnce) {
    calctest::CalcRun r;
    r.model.rectangleFrame(90, 210);
    r->reference.profileSystem.SV = 3;
    r->profile.FrameArticle = QStringLiteral("D60-999 рама");
    r->profile.SashArticle = QStringLiteral("D60-301 створка");
    r->flags.showCalcWarnings = true;
    r->sg1.writeHeader();
    r->FramePieces();
    r->sg1.AddToSg1(QStringLiteral("D60-301 створка"), QStringLiteral("-"), 800, 45, 45, 2, {}, {}, {});
    runMaterialPasses(r);
    ASSERT_EQ(r.prompt.warnings.size(), 1) << r.prompt.warnings.join(u'\n').toStdString();
    EXPECT_TRUE(r.prompt.warnings[0].contains(QStringLiteral("D60-999 рама")));
    EXPECT_FALSE(r.prompt.warnings[0].contains(QStringLiteral("D60-301")));
    // Silent where the calculation's warnings are off (production, batch runs).
    calctest::CalcRun quiet;
    quiet.model.rectangleFrame(90, 210);
    quiet->profile.FrameArticle = QStringLiteral("D60-999 рама");
    quiet->flags.showCalcWarnings = false;
    quiet->sg1.writeHeader();
    quiet->FramePieces();
    runMaterialPasses(quiet);
    EXPECT_TRUE(quiet.prompt.warnings.isEmpty());
}

// A firm's bead without material is told like a bar, and only once per construction in a session:
// before, beads were never told, and a door recalculated six times in a day told its bars six times.
TEST_F(ProductionPiecesTest, AMissingMaterialIsToldOncePerConstructionAndSession) {
    const auto construction = [](int key) {
        auto r = std::make_unique<calctest::CalcRun>();
        (*r)->profile.FrameArticle = QStringLiteral("D60-101 рама");
        (*r)->profile.SashBeadArticle = QStringLiteral("D60-499 штапик");
        (*r)->flags.showCalcWarnings = true;
        (*r)->flags.orderItemKey = key;
        (*r)->sg1.writeHeader();
        (*r)->sg1.AddToSg1(QStringLiteral("D60-101 рама"), QStringLiteral("-"), 1306, 45, 45, 2, {}, {},
                           QStringLiteral("1"));
        (*r)->sg1.AddToSg1(QStringLiteral("D60-499 штапик"), QStringLiteral("-"), 493, 45, 45, 4, {}, {}, {});
        return r;
    };
    MatListData session(FbMatListRepository::factory(globalParams()));
    struct Step {
        const char* what;
        int key;
        int told;
    };
    const Step steps[] = {{"first calculation of construction 7", 7, 1},
                          {"construction 7 recalculated", 7, 0},
                          {"construction 7 recalculated again", 7, 0},
                          {"another construction, 8", 8, 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        auto r = construction(step.key);
        runMaterialPasses(*r, session);
        ASSERT_EQ(r->prompt.warnings.size(), qsizetype(step.told))
            << r->prompt.warnings.join(u'\n').toStdString();
        if (step.told) {
            EXPECT_TRUE(r->prompt.warnings[0].contains(QStringLiteral("D60-499 штапик")));
        }
    }
    // The next login tells it again.
    auto r = construction(7);
    runMaterialPasses(*r);
    EXPECT_EQ(r->prompt.warnings.size(), 1);
}

// An arched window with an opening sash in its arched cell, calculated for production: the
// straight frame pieces carry their identifiers and "R 1"; the bent frame piece and every piece of
// the arched cell's sash get no identifier and no label (they are not put into the rack cells),
// and the job sheet says so instead of leaving the cell empty.
TEST_F(ProductionPiecesTest, ArchedPiecesSayTheyAreOutsideTheRack) {
    calctest::CalcRun r;
    r->flags.productionFlag = true;
    r->sg1.productionFlag = true;
    r->sg1.writeHeader();
    calc::CutList& sg = r->sg1;
    // As the frame pass writes them: three straight sides with identifiers and labels, the arc as
    // one bent piece without either; the arched sash of the non-rectangular cell without either.
    sg.AddToSg1(QStringLiteral("D60-101 рама"), QStringLiteral("-"), 1406, 45, 45, 1, QStringLiteral("K01"),
                QStringLiteral("R 1"), QStringLiteral("1"));
    sg.AddToSg1(QStringLiteral("D60-101 рама"), QStringLiteral("|"), 1206, 45, 45, 1, QStringLiteral("K02"),
                QStringLiteral("R 1"), QStringLiteral("1"));
    sg.AddToSg1(QStringLiteral("D60-101 рама"), QStringLiteral("|"), 1207, 45, 45, 1, QStringLiteral("K03"),
                QStringLiteral("R 1"), QStringLiteral("1"));
    sg.AddToSg1(QStringLiteral("D60-101 рама"), QStringLiteral("^"), 2050, 45, 45, 1, {}, {},
                QStringLiteral("1"));
    sg.AddToSg1(QStringLiteral("D60-301 створка"), QStringLiteral("-"), 1366, 45, 45, 1, {}, {}, {});
    sg.AddToSg1(QStringLiteral("D60-301 створка"), QStringLiteral("|"), 1186, 45, 45, 2, {}, {}, {});
    sg.AddToSg1(QStringLiteral("D60-301 створка"), QStringLiteral("^"), 2000, 45, 45, 1, {}, {}, {});
    r->PieceCounter = 3;
    runMaterialPasses(r);
    const ProductionBatch b = batchOf(r);

    // Frame and sash materials "[L]": each piece is cut at the length the pass gave it.
    const BatchProfile* frame = entry(b, QStringLiteral("Профиль рамы D60-101"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(pieces(*frame), (QStringList{"- 1406 K01 | R 1", "| 1206 K02 | R 1", "| 1207 K03 | R 1",
                                           "^ 2050  | гнутая (вне ячеек)"}));
    const BatchProfile* sash = entry(b, QStringLiteral("Профиль створки D60-301"));
    ASSERT_NE(sash, nullptr);
    EXPECT_EQ(pieces(*sash),
              (QStringList{"- 1366  | вне ячеек", "| 1186  | вне ячеек", "^ 2000  | гнутая (вне ячеек)"}));
    // The cell column is a ", " list with an item per piece: a bent piece's text is one item, or
    // the scripts would label its copies "гнутая" and "вне ячеек" in turn.
    for (const BatchProfile* p : {frame, sash})
        for (const BatchPieceRow& row : p->rows)
            if (row.ids.isEmpty())
                EXPECT_FALSE(row.cells.contains(QStringLiteral(", "))) << row.cells.toStdString();

    // Outside production (no identifiers handed out) the sheet claims nothing about the rack.
    ProductionConstruction plain;
    plain.lists[0] = r->lists.ConstrMatList.items();
    ProductionBatch none;
    std::vector<bool> taken;
    ExtractContext ctx{nullptr, &plain, QDate(2026, 3, 2)};
    for (const OptProfileRow& row : LoadOptProfiles(srv->transaction(data::DbGlobal)))
        ExtractProfiles(plain.lists[0], taken, none, row, ctx);
    for (const BatchProfile& p : none.profiles)
        for (const BatchPieceRow& row : p.rows)
            EXPECT_FALSE(row.cells.contains(QStringLiteral("вне ячеек"))) << row.cells.toStdString();
}

// The drawing sheet prints the reinforcement and the seal of a 1300 x 1500 frame as the pieces the
// shop cuts, each with its length, and their total length in "Итог". Before, the second length
// turned the row into length 1 with the total millimetres as its count ("Армирование рамы 1
// 5224"), and a worker read 5224 pieces.
TEST_F(ProductionPiecesTest, TheDrawingSheetPrintsReinforcementAsPiecesWithTheirLengths) {
    calctest::CalcRun r;
    r.model.rectangleFrame(130, 150); // 1300 x 1500 mm, no cells
    r->reference.profileSystem.SV = 3;
    r->profile.FrameArticle = QStringLiteral("D60-101 рама");
    r->sg1.writeHeader();
    r->FramePieces();
    runMaterialPasses(r);

    // Frame pieces: 1300 + 3 + 3 = 1306 (top and bottom), 1500 + 3 + 3 = 1506 (sides), two each.
    // Reinforcement "[L]-100": 1206 x 2 and 1406 x 2, in all 2 x 1206 + 2 x 1406 = 5224 mm.
    // Seal "[L]": 1306 x 2 and 1506 x 2, in all 2 x 1306 + 2 x 1506 = 5624 mm.
    struct Expected {
        const char* name;
        QStringList rows; // "length count total"
    };
    const calc::CutList& sg = r->sg1;
    for (const Expected& e : {Expected{"Армирование рамы", {"1206 2  ", "1406 2 5224"}},
                              Expected{"Уплотнитель EPDM", {"1306 2  ", "1506 2 5624"}}}) {
        SCOPED_TRACE(e.name);
        QStringList rows;
        for (int row = 1; row < sg.rowCount(); ++row)
            if (sg.cell(calc::CutList::ColArticle, row) == QString::fromUtf8(e.name))
                rows << QStringList{sg.cell(calc::CutList::ColLength, row),
                                    sg.cell(calc::CutList::ColQuantity, row),
                                    sg.cell(calc::CutList::ColTotal, row)}
                            .join(u' ');
        EXPECT_EQ(rows, e.rows);
    }

    // The sheet's cut-list band prints profile, length and count of each of those rows.
    DrawingSheet sheet;
    sheet.tables.DrawingVarNames = {QStringLiteral("Qty")};
    sheet.tables.DrawingVarValues = {QStringLiteral("1")};
    sheet.tables.cutList.resize(calc::CutList::ColFlag);
    for (int row = 1; row < sg.rowCount(); ++row)
        for (int c = 0; c < calc::CutList::ColFlag; ++c)
            sheet.tables.cutList[std::size_t(c)] << sg.cell(c, row);
    reports::TReportsF centre(reports::ReportFolders{}, nullptr);
    reports::ReportVariables vars;
    const report::PreparedReport pages = PrepareDrawingSheets(centre, vars, {sheet}, 0, {});
    QStringList texts;
    for (const report::PreparedPage& page : pages.pages)
        for (const report::PreparedItem& item : page.items)
            if (const auto* t = std::get_if<report::PreparedText>(&item))
                texts << t->text.trimmed();
    QStringList printed;
    for (qsizetype i = 0; i + 2 < texts.size(); ++i)
        if (texts[i] == QStringLiteral("Армирование рамы"))
            printed << texts[i + 1] + u' ' + texts[i + 2];
    EXPECT_EQ(printed, (QStringList{"1206 2", "1406 2"})) << texts.join(u'|').toStdString();
}
