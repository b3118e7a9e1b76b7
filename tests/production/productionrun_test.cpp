// The production run without its window: the group list, the rack batches with split
// constructions, the profile entries by name, colour and side, the cutting of every checked
// profile with its figures and leftovers, the job script variables and the pane lists.
#include "../orders/ordersfixture.h"
#include "../panel/panelmodels.h"
#include "components/bookmarklist.h"
#include "orders/panelists.h"
#include "panel/offertable.h"
#include "platform/workbook/workbook.h"
#include "production/commercialinfo.h"
#include "production/cutlabels.h"
#include "production/drawingsheet.h"
#include "production/productionrun.h"
#include "productionfakes.h"
#include "reports/reportcentre.h"
#include "reports/scripttable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

using namespace orders;
using namespace productiontest;

namespace {

bool waitForWorker(optimiser::Optimiser& w, int, int) {
    while (w.running())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
}

} // namespace

class ProductionRunTest : public orderstest::OffersTest {
protected:
    FakeSource source;
    std::unique_ptr<LeftoverStore> leftovers;
    std::vector<QString> closed;

    std::unique_ptr<ProductionRun> makeRun(std::vector<OptProfileRow> profiles = {frameProfile()}) {
        leftovers = std::make_unique<LeftoverStore>(srv->database(data::DbOffers));
        ProductionRun::Services s{source, prompt, std::move(profiles), leftovers.get()};
        s.batchClosed = [this](ProductionBatch& b) { closed.push_back(b.title); };
        s.now = [] { return QDateTime(QDate(2026, 3, 2), QTime(9, 15)); };
        auto run = std::make_unique<ProductionRun>(std::move(s));
        run->calendarDate = QDate(2026, 3, 2);
        return run;
    }

    // The constructions of one order, each a batch of its own (one cell, no tolerance), cut from
    // 6000 mm frame bars; set() adjusts the run before "Обработать".
    std::unique_ptr<ProductionRun> oneConstructionPerBatch(std::vector<QByteArray> models,
                                                           const std::function<void(ProductionRun&)>& set) {
        OptProfileRow row = frameProfile();
        row.zLength = QStringLiteral("6000");
        auto run = makeRun({row});
        run->settings.CellCount = 1;
        run->settings.DeltaCells = 0;
        set(*run);
        const std::vector<ProductionOrder> orders{productionOrder(1, 7, std::move(models))};
        run->ResreshOffers(orders);
        if (!run->process(orders))
            ADD_FAILURE() << "the batches were not made";
        return run;
    }
};

// A construction of 20 pieces (1 frame and 2 sash cells each) fills a batch of 25 ± 2 cells with
// 13 pieces and the next with 7; both portions are recalculated with their own quantity, and the
// pieces of the profile follow the portions. Without the cell rule a rack would be overfilled.
TEST_F(ProductionRunTest, SplitsAConstructionOverBatchesByTheCellRule) {
    source.constructions["A"] = window(20, 1, 2, {piece(QStringLiteral("Профиль рамы D60-101"), 1400, 4)});
    auto run = makeRun();
    const std::vector<ProductionOrder> orders{productionOrder(1, 101, {"A"})};
    run->ResreshOffers(orders);
    ASSERT_EQ(run->groups.size(), 1u);
    EXPECT_EQ(run->groups[0].item(),
              QStringLiteral("DEMO 60 / Окна и балконные двери / Прямоугольное /  - 20шт."));
    ASSERT_TRUE(run->process(orders));
    ASSERT_EQ(run->batches.size(), 2u);
    EXPECT_EQ(run->batches[0].pieces, 13);
    EXPECT_EQ(run->batches[1].pieces, 7);
    EXPECT_EQ(run->batches[0].title,
              QStringLiteral("01. DEMO 60 / Окна и балконные двери / Прямоугольное /  - 13 шт."));
    EXPECT_EQ(run->batches[0].ordersLabel(), QStringLiteral("( 101 )"));
    ASSERT_EQ(run->batches[0].profiles.size(), 1u);
    EXPECT_EQ(run->batches[0].profiles[0].rows[0].quantity, 52);
    EXPECT_EQ(run->batches[1].profiles[0].rows[0].quantity, 28);
    EXPECT_EQ(run->batches[1].panes.at(0).quantity, 7);
    // Figures 1..3: 52 × 1.4 m = 72.8 m, with 5 % waste 13 bars of 6 m.
    EXPECT_DOUBLE_EQ(run->batches[0].profiles[0].figures.value[1], 72.8);
    EXPECT_DOUBLE_EQ(run->batches[0].profiles[0].figures.value[2], 13);
    EXPECT_DOUBLE_EQ(run->batches[0].profiles[0].figures.value[3], 78);
    // The group list's calculation (as stored), then one for each portion: none for nothing.
    EXPECT_EQ(source.portions, (std::vector<int>{0, 13, 7}));
    EXPECT_EQ(closed.size(), 2u);
}

// A construction that starts a batch is calculated once, with that batch's numbering. Before, it
// was calculated with the numbering of the batch before it, found not to fit there and calculated
// again: a tenth of "Обработать" went on calculations thrown away.
TEST_F(ProductionRunTest, AConstructionThatStartsABatchIsCalculatedOnce) {
    source.constructions["A"] = window(1, 1, 0, {piece(QStringLiteral("Профиль рамы D60-101"), 2500, 2)});
    source.constructions["B"] = window(2, 1, 0, {piece(QStringLiteral("Профиль рамы D60-101"), 1000, 2)});
    auto run = oneConstructionPerBatch({"A", "B", "A"}, [](ProductionRun&) {});
    // One cell a batch: A; B's two pieces one each; A again: 4 batches.
    ASSERT_EQ(run->batches.size(), 4u);
    std::vector<std::pair<int, int>> production; // quantity and piece counter of each calculation
    for (const ProductionRequest& r : source.requests)
        if (!r.groupOnly) {
            production.emplace_back(r.quantity, r.pieceCounterFrom);
            EXPECT_EQ(r.start.FrameNoBase, 0); // each starts an empty batch
        }
    // A whole (1 from 0), B's first piece (1 from 0) and second (1 from 1), A whole again.
    EXPECT_EQ(production, (std::vector<std::pair<int, int>>{{1, 0}, {1, 0}, {1, 1}, {1, 0}}));
    EXPECT_EQ(closed.size(), 4u);
}

// A construction whose calculation fails as it opens a batch leaves no empty batch behind; the
// batch before it is whole and closed.
TEST_F(ProductionRunTest, AFailedCalculationLeavesNoEmptyBatch) {
    source.constructions["A"] = window(1, 1, 0, {piece(QStringLiteral("Профиль рамы D60-101"), 2500, 2)});
    source.constructions["B"] = window(1, 1, 0, {piece(QStringLiteral("Профиль рамы D60-101"), 1000, 2)});
    source.failing = {"B"};
    OptProfileRow row = frameProfile();
    auto run = makeRun({row});
    run->settings.CellCount = 1;
    run->settings.DeltaCells = 0;
    const std::vector<ProductionOrder> orders{productionOrder(1, 7, {"A", "B"})};
    run->ResreshOffers(orders);
    EXPECT_THROW(run->process(orders), std::runtime_error);
    ASSERT_EQ(run->batches.size(), 1u);
    EXPECT_EQ(run->batches[0].pieces, 1);
    EXPECT_EQ(closed.size(), 1u);
}

// The group list needs the group key, the quantity and the cells of each construction, none of
// the production data: before, opening the window made every piece's cut images and machining for
// nothing, and "Обработать" made them again. Its calculations now ask for no production data; the
// batches' calculations still do.
TEST_F(ProductionRunTest, TheGroupListAsksForPlainCalculationsOnly) {
    source.constructions["A"] = window(2, 1, 2, {piece(QStringLiteral("Профиль рамы D60-101"), 1400, 4)});
    source.constructions["B"] = window(1, 1, 1, {piece(QStringLiteral("Профиль рамы D60-101"), 900, 4)});
    auto run = makeRun();
    const std::vector<ProductionOrder> orders{productionOrder(1, 101, {"A", "B"})};
    run->ResreshOffers(orders);
    ASSERT_EQ(source.requests.size(), 2u);
    for (const ProductionRequest& r : source.requests)
        EXPECT_TRUE(r.groupOnly);
    source.requests.clear();
    ASSERT_TRUE(run->process(orders));
    ASSERT_FALSE(source.requests.empty());
    for (const ProductionRequest& r : source.requests)
        EXPECT_FALSE(r.groupOnly);
}

// Before, a piece needing more cells than a batch takes opened new batches without end.
TEST_F(ProductionRunTest, RefusesAPieceThatNeedsMoreCellsThanABatch) {
    source.constructions["big"] = window(1, 1, 30, {piece(QStringLiteral("Профиль рамы D60-101"), 1000, 4)});
    source.constructions["ok"] = window(1, 1, 2, {piece(QStringLiteral("Профиль рамы D60-101"), 1000, 4)});
    auto run = makeRun();
    const std::vector<ProductionOrder> orders{productionOrder(1, 7, {"big", "ok"})};
    run->ResreshOffers(orders);
    ASSERT_TRUE(run->process(orders));
    ASSERT_EQ(run->refused.size(), 1);
    EXPECT_TRUE(run->refused[0].contains(QStringLiteral("30 ячеек"))) << run->refused[0].toStdString();
    ASSERT_EQ(run->batches.size(), 1u);
    EXPECT_EQ(run->batches[0].pieces, 1);
}

// Pieces of one profile name go to separate entries by colour and side; a quote in a colour
// name is part of the name, and the side follows the lamination side of the construction.
TEST_F(ProductionRunTest, GroupsPiecesByProfileNameColourAndSide) {
    source.constructions["white"] = window(1, 1, 1, {piece(QStringLiteral("Профиль рамы D60-101"), 1000, 2)});
    ProductionConstruction oak = window(1, 1, 1, {piece(QStringLiteral("Профиль рамы D60-101"), 900, 2)});
    oak.colourName = QStringLiteral("Орех 'тёмный'");
    oak.firstColour = false;
    oak.laminationSide = 2;
    source.constructions["oak"] = oak;
    auto run = makeRun();
    run->oneJob = true;
    const std::vector<ProductionOrder> orders{productionOrder(1, 7, {"white", "oak"})};
    ASSERT_TRUE(run->process(orders));
    ASSERT_EQ(run->batches.size(), 1u);
    const auto& profiles = run->batches[0].profiles;
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].colour, QStringLiteral("Белый"));
    EXPECT_EQ(profiles[0].side, QString());
    EXPECT_EQ(profiles[1].colour, QStringLiteral("Орех 'тёмный'"));
    EXPECT_EQ(profiles[1].side, QStringLiteral("двухсторонняя"));
    EXPECT_EQ(run->batches[0].title, QStringLiteral("01. * - 2 шт."));
}

// The hand-worked job: 3 × 2000, 2 × 1500 and 900 mm on 6000 mm bars with a 4 mm kerf need two
// bars (12 m) for 9.9 m of pieces: 17.5 % waste. The production figures, the booked leftovers
// and the commercial information's saving against 5 % catalogue waste all read the same.
TEST_F(ProductionRunTest, HandWorkedJobAgreesInProductionAndCommercialInformation) {
    source.constructions["A"] = window(1, 1, 2,
                                       {piece(QStringLiteral("Профиль рамы D60-101"), 2000, 3),
                                        piece(QStringLiteral("Профиль рамы D60-101"), 1500, 2),
                                        piece(QStringLiteral("Профиль рамы D60-101"), 900, 1)});
    OptProfileRow row = frameProfile();
    row.zLength = QStringLiteral("6000");
    auto run = makeRun({row});
    run->settings.MakeStock = true;
    run->settings.CutKerf = 4;
    run->settings.DeltaStock = 100;
    run->settings.MinStock = 300;
    const std::vector<ProductionOrder> orders{productionOrder(1, 7, {"A"})};
    run->ResreshOffers(orders);
    ASSERT_TRUE(run->process(orders));
    ASSERT_TRUE(run->optimise({waitForWorker}));
    const BatchProfile& p = run->batches.at(0).profiles.at(0);
    EXPECT_DOUBLE_EQ(p.figures.value[1], 9.9);
    EXPECT_DOUBLE_EQ(p.figures.value[2], 2);
    EXPECT_DOUBLE_EQ(p.figures.value[3], 12);
    EXPECT_EQ(p.progressText, QStringLiteral("2"));
    EXPECT_EQ(p.wasteText, QStringLiteral("17.50 %"));
    // The two remainders (2076 mm together) are booked in 100 mm steps, never above what is left.
    const long long booked = count("select coalesce(sum(ZVALUE * ZQTY), 0) from OSTPROFILES where PID = 1");
    EXPECT_GT(booked, 0);
    EXPECT_LE(booked, 2076);
    EXPECT_EQ(count("select count(*) from OSTPROFILES where ZVALUE <= 0 or mod(ZVALUE, 100) <> 0"), 0);
    EXPECT_EQ(count("select count(*) from OSTPROFILESHISTORY"), 1);

    // The commercial information of the same construction.
    CommercialInfo info;
    std::vector<CommercialCuttingProfile> jobs;
    panel::RepTable rep{};
    rep[0][0] = 1;
    rep[0][2] = 150;
    FillCommercialInfo(
        info, rep, {QStringLiteral("Изделие")}, run->batches[0],
        [](const QString&) {
            return GoodsFigures{4.2, 5};
        },
        4, jobs);
    ASSERT_EQ(info.constructions.size(), 1u);
    EXPECT_EQ(info.constructions[0].name, QStringLiteral("Изделие"));
    ASSERT_EQ(info.cutting.size(), 1u);
    EXPECT_DOUBLE_EQ(info.cutting[0].metres, 9.9);
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QObject owner;
    bool finished = false;
    CommercialCutting cutting;
    cutting.start(
        jobs, &owner,
        [&](int r, double metres, double waste) {
            CuttingRow& c = info.cutting[size_t(r)];
            c.metres = metres;
            c.achievedWaste = waste;
            c.sum = CuttingRow::Saving(c.catalogueWaste, waste, c.price, metres);
        },
        [&](const QString&) { finished = true; });
    QElapsedTimer timer;
    timer.start();
    while (!finished && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(finished);
    EXPECT_NEAR(info.cutting[0].achievedWaste, 17.5, 1e-9);
    EXPECT_NEAR(info.cutting[0].sum, (5 - 17.5) * 4.2 * 9.9 / 100, 1e-9);
    EXPECT_NEAR(info.total(), 150 + 5.1975, 1e-9);
}

// A piece longer than every bar is named, not cut; the rest of the profile is cut.
TEST_F(ProductionRunTest, ReportsAPieceLongerThanEveryBar) {
    source.constructions["A"] = window(1, 1, 1,
                                       {piece(QStringLiteral("Профиль рамы D60-101"), 7000, 1),
                                        piece(QStringLiteral("Профиль рамы D60-101"), 2000, 2)});
    auto run = makeRun();
    const std::vector<ProductionOrder> orders{productionOrder(1, 7, {"A"})};
    run->ResreshOffers(orders);
    ASSERT_TRUE(run->process(orders));
    ASSERT_TRUE(run->optimise({waitForWorker}));
    const BatchProfile& p = run->batches[0].profiles[0];
    ASSERT_EQ(p.notCut.size(), 1u);
    EXPECT_TRUE(p.notCut[0].contains(QStringLiteral("7000"))) << p.notCut[0].toStdString();
    EXPECT_DOUBLE_EQ(p.figures.value[2], 1);
}

// Leftovers are stored batch by batch: a run cancelled in its second batch keeps what the
// first batch booked and nothing of the second. Before, bookings were kept only for the end.
TEST_F(ProductionRunTest, BooksLeftoversPerBatchAndKeepsThemWhenCancelledLater) {
    source.constructions["A"] = window(2, 1, 0, {piece(QStringLiteral("Профиль рамы D60-101"), 2500, 2)});
    auto run = oneConstructionPerBatch({"A"}, [](ProductionRun& r) { r.settings.MakeStock = true; });
    ASSERT_EQ(run->batches.size(), 2u);
    ProductionRun::CutWaiter waiter{[](optimiser::Optimiser& w, int batch, int) {
        if (batch == 1)
            return false;
        return waitForWorker(w, 0, 0);
    }};
    EXPECT_FALSE(run->optimise(waiter));
    // 2 × 2500 + kerf on a 6000 mm bar leaves 992 mm: one leftover of 900 mm from batch 1 only.
    EXPECT_EQ(count("select coalesce(sum(ZQTY), 0) from OSTPROFILES where PID = 1 and ZVALUE = 900"), 1);
    EXPECT_TRUE(run->batches[0].profiles[0].cut);
    EXPECT_FALSE(run->batches[1].profiles[0].cut);
}

// The next batch's jobs are cut while the after-optimisation script of a batch runs. They must
// be made only once the batch's leftovers are stored: with "исп. полученные остатки" the second
// batch is offered what the first one left, which a job made too early would not hold.
TEST_F(ProductionRunTest, TheNextBatchIsCutDuringTheScriptFromTheLeftoversStoredBefore) {
    // Two 2500 mm pieces per batch with kerf 4 on 6000 mm bars: 6000 − 2 × 2500 − 2 × 4 = 992 mm
    // left, booked as one 900 mm leftover (as in the test above). The second batch, allowed to use
    // what the run made, is offered that leftover; it cannot hold a 2500 mm piece, so the batch
    // still needs one new bar and the leftover stays offered, not taken.
    source.constructions["A"] = window(2, 1, 0, {piece(QStringLiteral("Профиль рамы D60-101"), 2500, 2)});
    auto run = oneConstructionPerBatch({"A"}, [](ProductionRun& r) {
        r.settings.MakeStock = true;
        r.settings.UseStock = true;
        r.useMadeLeftovers = true;
    });
    ASSERT_EQ(run->batches.size(), 2u);
    std::vector<bool> startedDuringScript;
    ProductionRun::CutWaiter waiter{waitForWorker};
    waiter.batchDone = [&](int batch) {
        startedDuringScript.push_back(batch == 0 && !run->batches[1].profiles[0].job.pieces.empty());
    };
    ASSERT_TRUE(run->optimise(waiter));
    EXPECT_EQ(startedDuringScript, (std::vector<bool>{true, false}));
    const optimiser::Job& second = run->batches[1].profiles[0].job;
    const bool offersTheLeftover =
        std::any_of(second.stock.begin(), second.stock.end(),
                    [](const optimiser::StockBar& st) { return st.leftover && st.length == 900; });
    EXPECT_TRUE(offersTheLeftover);
    EXPECT_TRUE(run->batches[1].profiles[0].cut);
    EXPECT_DOUBLE_EQ(run->batches[1].profiles[0].figures.value[2], 1);
}

// Without stored leftovers in use the batches do not depend on each other: while the first
// batch's after-optimisation script runs, the batches after it are being cut already. A stop
// then ends those workers and stores nothing of their batches; the next call cuts each of them
// once, so no leftover is booked twice, and every plan is the one the batch gets cut alone.
TEST_F(ProductionRunTest, BatchesFreeOfStoredLeftoversAreCutAheadAndAStopKeepsThemUncut) {
    // Three constructions, one per batch (1 cell, no tolerance), two 2500 mm pieces each with kerf
    // 4 on 6000 mm bars: 6000 − 2 × 2500 − 2 × 4 = 992 mm left, one leftover of 900 mm per batch.
    source.constructions["A"] = window(3, 1, 0, {piece(QStringLiteral("Профиль рамы D60-101"), 2500, 2)});
    auto run = oneConstructionPerBatch({"A"}, [](ProductionRun& r) {
        r.settings.CutKerf = 4;
        r.settings.MakeStock = true;
    });
    ASSERT_EQ(run->batches.size(), 3u);
    const auto jobStarted = [&](size_t b) { return !run->batches[b].profiles[0].job.pieces.empty(); };

    // Stopped while waiting for the first batch: by then all three batches were started.
    bool allStarted = false;
    ProductionRun::CutWaiter stopping{[&](optimiser::Optimiser&, int, int) {
        allStarted = jobStarted(0) && jobStarted(1) && jobStarted(2);
        return false;
    }};
    EXPECT_FALSE(run->optimise(stopping));
    EXPECT_TRUE(allStarted);
    EXPECT_EQ(run->batchesCut(), 0);
    EXPECT_EQ(count("select coalesce(sum(ZQTY), 0) from OSTPROFILES"), 0);

    // Going on: the later batches are cut during the first batch's script, each is stored once.
    std::vector<bool> aheadDuringScript;
    ProductionRun::CutWaiter waiter{waitForWorker};
    waiter.batchDone = [&](int batch) {
        aheadDuringScript.push_back(batch + 1 < 3 && jobStarted(size_t(batch) + 1));
    };
    ASSERT_TRUE(run->optimise(waiter));
    EXPECT_EQ(aheadDuringScript, (std::vector<bool>{true, true, false}));
    // One 900 mm leftover per batch: 3, not more.
    EXPECT_EQ(count("select coalesce(sum(ZQTY), 0) from OSTPROFILES where PID = 1 and ZVALUE = 900"), 3);
    EXPECT_EQ(count("select coalesce(sum(ZQTY), 0) from OSTPROFILES"), 3);
    for (size_t b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        const BatchProfile& p = run->batches[b].profiles[0];
        EXPECT_TRUE(p.cut);
        EXPECT_DOUBLE_EQ(p.figures.value[2], 1); // one new bar
        // The plan cut ahead is the plan of the same job cut alone.
        optimiser::Optimiser alone;
        alone.start(p.job);
        const optimiser::Result r = alone.result();
        ASSERT_EQ(r.patterns.size(), p.result.patterns.size());
        for (size_t i = 0; i < r.patterns.size(); ++i) {
            EXPECT_EQ(r.patterns[i].stock, p.result.patterns[i].stock);
            EXPECT_EQ(r.patterns[i].pieces, p.result.patterns[i].pieces);
        }
    }
}

// With stored leftovers in use a batch waits for every batch before it that cuts the same
// profile, colour and side, and is cut ahead when it shares none of their stock.
TEST_F(ProductionRunTest, ABatchWaitsOnlyForTheBatchesThatCutItsStock) {
    // Batch 1 and 3 cut the frame in white, batch 2 in another colour ("Белый'").
    ProductionConstruction white = window(1, 1, 0, {piece(QStringLiteral("Профиль рамы D60-101"), 2500, 2)});
    ProductionConstruction other = white;
    other.colourName = QStringLiteral("Белый'");
    source.constructions["W"] = white;
    source.constructions["O"] = other;
    auto run = oneConstructionPerBatch({"W", "O", "W"}, [](ProductionRun& r) { r.settings.UseStock = true; });
    ASSERT_EQ(run->batches.size(), 3u);
    ASSERT_NE(run->batches[0].profiles[0].colour, run->batches[1].profiles[0].colour);
    ASSERT_EQ(run->batches[0].profiles[0].colour, run->batches[2].profiles[0].colour);
    std::vector<std::vector<bool>> startedAtWait;
    ProductionRun::CutWaiter waiter{[&](optimiser::Optimiser& w, int, int) {
        std::vector<bool> s;
        for (const ProductionBatch& b : run->batches)
            s.push_back(!b.profiles[0].job.pieces.empty());
        startedAtWait.push_back(s);
        return waitForWorker(w, 0, 0);
    }};
    ASSERT_TRUE(run->optimise(waiter));
    // Waiting for batch 1: batch 2 (another colour) is cut ahead, batch 3 (white, as batch 1) is
    // not, and it does not pass batch 2 either: batches start in their order.
    ASSERT_EQ(startedAtWait.size(), 3u);
    EXPECT_EQ(startedAtWait[0], (std::vector<bool>{true, true, false}));
    EXPECT_EQ(startedAtWait[1], (std::vector<bool>{true, true, true}));
}

// Stored leftovers of the profile, colour and side are cut first; the bars booked by this run
// are not offered again within it unless "исп. полученные остатки" is on.
TEST_F(ProductionRunTest, UsesStoredLeftoversOfTheSameColourAndSide) {
    exec("insert into OSTPROFILES (ID, PID, ZVALUE, ZQTY, COLORNAME, SIDENAME, ZREM) values (50, 1, 2600, 1, "
         "'Белый', '', 'R1')");
    exec("insert into OSTPROFILES (ID, PID, ZVALUE, ZQTY, COLORNAME, SIDENAME, ZREM) values (51, 1, 2600, 1, "
         "'Белый''', '', 'R2')");
    source.constructions["A"] = window(1, 1, 0, {piece(QStringLiteral("Профиль рамы D60-101"), 2500, 1)});
    auto run = makeRun();
    run->settings.UseStock = true;
    const std::vector<ProductionOrder> orders{productionOrder(1, 7, {"A"})};
    run->ResreshOffers(orders);
    ASSERT_TRUE(run->process(orders));
    ASSERT_TRUE(run->optimise({waitForWorker}));
    const BatchProfile& p = run->batches[0].profiles[0];
    EXPECT_DOUBLE_EQ(p.figures.value[2], 0);
    EXPECT_DOUBLE_EQ(p.figures.value[4], 1);
    EXPECT_EQ(count("select count(*) from OSTPROFILES where ID = 50"), 0); // its last bar was taken
    EXPECT_EQ(count("select count(*) from OSTPROFILES where ID = 51"), 1); // another colour
}

// The chain from "Обработать" with the profile's two stock lengths (6000 and 6500): the pieces
// go on 6000 bars wherever those hold them. Before, the optimiser bought 6500 bars in their place.
TEST_F(ProductionRunTest, CutsOnTheShorterStockLengthWhereItHolds) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, int>> pieces; // length, count per construction
        int bars;
        double metres;
    };
    const Case cases[] = {
        // 2300 + 2 × 1400 with 3 kerfs of 4 = 5112 <= 6000 + 4, twice: two 6000 bars (12 m);
        // 10200 mm and 6 kerfs do not fit one 6500 bar.
        {"4 × 1400 + 2 × 2300", {{1400, 4}, {2300, 2}}, 2, 12},
        // 16400 mm + 9 kerfs = 16436 > 2 × 6504: three bars, and 2500+1500+1200 (5212),
        // 2000+2000+1500 (5512), 2500+2000+1200 (5712) all fit 6004: 18 m, not 19 m.
        {"mixed job", {{2500, 2}, {2000, 3}, {1500, 2}, {1200, 2}}, 3, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<matlist> pieces;
        for (const auto& [length, n] : c.pieces)
            pieces.push_back(piece(QStringLiteral("Профиль рамы D60-101"), length, n));
        source.constructions["A"] = window(1, 1, 2, pieces);
        auto run = makeRun();
        run->settings.CutKerf = 4;
        const std::vector<ProductionOrder> orders{productionOrder(1, 7, {"A"})};
        run->ResreshOffers(orders);
        ASSERT_TRUE(run->process(orders));
        ASSERT_TRUE(run->optimise({waitForWorker}));
        const BatchProfile& p = run->batches.at(0).profiles.at(0);
        EXPECT_DOUBLE_EQ(p.figures.value[2], c.bars);
        EXPECT_DOUBLE_EQ(p.figures.value[3], c.metres);
        for (const optimiser::Pattern& pattern : p.result.patterns)
            EXPECT_EQ(p.job.stock[size_t(pattern.stock)].length, 6000);
        EXPECT_TRUE(prompt.errors.isEmpty());
    }
}

// A saw kerf of 0 cuts every piece short by the saw's width: each profile cut warns, and the
// run still ends with its figures. Before, a kerf of 0 went through unremarked.
TEST_F(ProductionRunTest, WarnsOfAZeroKerfForEveryProfileAndGoesOn) {
    source.constructions["A"] = window(1, 1, 2,
                                       {piece(QStringLiteral("Профиль рамы D60-101"), 2000, 3),
                                        piece(QStringLiteral("Профиль створки D60-301"), 1000, 2)});
    OptProfileRow sash = frameProfile();
    sash.id = 3;
    sash.name = QStringLiteral("Профиль створки D60-301");
    auto run = makeRun({frameProfile(), sash});
    run->settings.CutKerf = 0;
    const std::vector<ProductionOrder> orders{productionOrder(1, 7, {"A"})};
    run->ResreshOffers(orders);
    ASSERT_TRUE(run->process(orders));
    ASSERT_TRUE(run->optimise({waitForWorker}));
    const QString warning = QStringLiteral("В параметрах оптимизации толщина реза равна нулю !\n\n"
                                           "Раскрой будет неверный !\n\nИзмените параметры оптимизации! ");
    EXPECT_EQ(prompt.errors, QStringList({warning, warning}));
    // With no kerf 3 × 2000 fill one 6000 bar to the end.
    const BatchProfile& frame = run->batches.at(0).profiles.at(0);
    EXPECT_TRUE(frame.cut);
    EXPECT_DOUBLE_EQ(frame.figures.value[2], 1);
    EXPECT_TRUE(run->batches.at(0).profiles.at(1).cut);
}

// Tables that once held 100 batches, 100 entries and 1000 pieces grow with the job.
TEST_F(ProductionRunTest, BatchesEntriesAndPiecesGrowPastTheOldLimits) {
    std::vector<matlist> many;
    std::vector<OptProfileRow> rows;
    for (int i = 0; i < 120; ++i) {
        OptProfileRow r = frameProfile();
        r.id = 100 + i;
        r.name = QStringLiteral("Профиль %1 ").arg(i);
        rows.push_back(r);
        many.push_back(piece(r.name + QStringLiteral("x"), 500, 1));
    }
    for (int i = 0; i < 1100; ++i)
        many.push_back(piece(QStringLiteral("Профиль 0 x"), 300 + i, 1));
    source.constructions["A"] = window(1, 1, 0, many);
    source.constructions["B"] = window(110, 1, 0, {piece(QStringLiteral("Профиль 1 x"), 500, 1)});
    auto run = makeRun(rows);
    run->settings.CellCount = 1;
    run->settings.DeltaCells = 0;
    const std::vector<ProductionOrder> orders{productionOrder(1, 7, {"A", "B"})};
    run->ResreshOffers(orders);
    ASSERT_TRUE(run->process(orders));
    EXPECT_EQ(run->batches.size(), 111u);
    ASSERT_EQ(run->batches[0].profiles.size(), 120u);
    EXPECT_EQ(run->batches[0].profiles[0].rows.size(), 1101u);
    const auto vars = BeforeOptimVariables(run->batches[0], {});
    ASSERT_EQ(vars[0].first, QStringLiteral("Q"));
    EXPECT_EQ(vars[0].second.toInteger(), 122);
    EXPECT_EQ(vars[2].second.at(3).toInteger(), 1101);
    EXPECT_EQ(vars[1].second.at(1).at(0, 1).toString(), QStringLiteral("стеклопакеты"));
    EXPECT_EQ(vars[1].second.at(3).at(0, 1).toString(), QStringLiteral("Профиль 0 x"));
    EXPECT_EQ(vars[1].second.at(3).at(0, 11).toInteger(), 6000);
}

// An order already marked as processed: "No" closes the open batch and stops the run.
TEST_F(ProductionRunTest, AMarkedOrderAnsweredNoStopsTheRun) {
    source.constructions["A"] = window(1, 1, 0, {piece(QStringLiteral("Профиль рамы D60-101"), 1000, 1)});
    auto run = makeRun();
    std::vector<ProductionOrder> orders{productionOrder(1, 7, {"A"}), productionOrder(2, 8, {"A"})};
    orders[1].zres3 = QStringLiteral("*");
    run->ResreshOffers(orders);
    prompt.answer = false;
    EXPECT_FALSE(run->process(orders));
    EXPECT_EQ(run->batches.size(), 1u);
    EXPECT_EQ(closed.size(), 1u);
    EXPECT_TRUE(
        prompt.questions.contains(QStringLiteral("Внимание! Заказ 8 помечен как обработанный! Продолжить?")));
}

// Equal units of an order merge into the last of them, also turned; odd shapes never merge;
// with positions kept apart, equal units of two positions stay two; names end descending.
TEST(PaneLists, GroupsEqualUnitsOfAnOrder) {
    auto pane = [](const char* name, double w, double h, const char* order, const char* pos,
                   bool rect = true) {
        OrderPane p;
        p.name = QString::fromUtf8(name);
        p.width = w;
        p.height = h;
        p.orderText = QString::fromLatin1(order);
        p.position = QString::fromLatin1(pos);
        p.rectangular = rect;
        p.quantity = 1;
        return p;
    };
    std::vector<OrderPane> panes{pane("4-16-4", 600, 1200, "1", "a"), pane("4-16-4", 1200, 600, "1", "b"),
                                 pane("4-10-4", 500, 500, "1", "a", false),
                                 pane("4-10-4", 500, 500, "1", "a", false),
                                 pane("4-16-4", 600, 1200, "2", "a")};
    std::vector<OrderPane> byPosition = panes;
    GroupEqualPanes(panes, {});
    ASSERT_EQ(panes.size(), 5u);
    // Order 1's places now hold 4-16-4 first (descending names), the merged pair ending in the later.
    EXPECT_EQ(panes[0].name, QStringLiteral("4-16-4"));
    EXPECT_EQ(panes[0].quantity, 0);
    EXPECT_EQ(panes[1].quantity, 2);
    EXPECT_EQ(panes[2].quantity, 1);
    EXPECT_EQ(panes[3].quantity, 1);
    EXPECT_EQ(panes[4].quantity, 1); // another order
    GroupEqualPanes(byPosition, {false, true, true});
    EXPECT_EQ(byPosition[0].quantity, 1);
    EXPECT_EQ(byPosition[1].quantity, 1);
}

TEST(PaneLists, ChoosesCellsByTheirNames) {
    EXPECT_TRUE(PaneCellTaken(QStringLiteral("4-16-4"), false, false));
    EXPECT_FALSE(PaneCellTaken(QStringLiteral("p24"), false, false));
    EXPECT_TRUE(PaneCellTaken(QStringLiteral("p24"), true, false));
    EXPECT_FALSE(PaneCellTaken(QStringLiteral("4-16-4"), true, false));
    EXPECT_TRUE(PaneCellTaken(QStringLiteral("сэндвич"), false, true));
    EXPECT_FALSE(PaneCellTaken(QStringLiteral("сэндвич"), false, false));
}

// "Заявка на профиль" lists the batches with a checked profile and, per batch, only its checked
// profiles with their figures; an unchecked profile would be ordered although nobody cuts it.
TEST_F(ProductionRunTest, RequisitionListsTheCheckedProfilesOfEachBatch) {
    ProductionConstruction c = window(1, 1, 0,
                                      {piece(QStringLiteral("Профиль рамы D60-101"), 2000, 2),
                                       piece(QStringLiteral("Профиль створки D60-301"), 1000, 4)});
    source.constructions["A"] = c;
    OptProfileRow sash = frameProfile();
    sash.id = 3;
    sash.name = QStringLiteral("Профиль створки D60-301");
    auto run = makeRun({frameProfile(), sash});
    const std::vector<ProductionOrder> orders{productionOrder(1, 7, {"A"}), productionOrder(2, 9, {"A"})};
    run->ResreshOffers(orders);
    ASSERT_TRUE(run->process(orders));
    ASSERT_EQ(run->batches.size(), 1u);
    run->batches[0].profiles[0].checked = false;
    ProfileRequisitionSource req(run->batches, [](const QString& n) -> std::optional<QString> {
        if (n == QStringLiteral("RekV"))
            return QStringLiteral("ООО Окна");
        return std::nullopt;
    });
    ASSERT_EQ(req.rowCount(QStringLiteral("profreq_u1")), 1);
    req.moveTo(QStringLiteral("profreq_u1"), 0);
    EXPECT_EQ(req.value(QStringLiteral("NoOffers")), QStringLiteral("7, 9"));
    ASSERT_EQ(req.rowCount(QStringLiteral("profreq_u2")), 1);
    req.moveTo(QStringLiteral("profreq_u2"), 0);
    EXPECT_EQ(req.value(QStringLiteral("c1")), QStringLiteral("Профиль створки D60-301 (Белый)"));
    EXPECT_EQ(req.value(QStringLiteral("c2")), QStringLiteral("8")); // 8 pieces of 1 m
    EXPECT_EQ(req.value(QStringLiteral("c3")), QStringLiteral("2")); // with 5 % waste on 6 m bars
    EXPECT_EQ(req.value(QStringLiteral("c4")), QStringLiteral("12"));
    EXPECT_EQ(req.value(QStringLiteral("RekV")), QStringLiteral("ООО Окна"));
    run->batches[0].profiles[1].checked = false;
    EXPECT_EQ(ProfileRequisitionSource(run->batches).rowCount(QStringLiteral("profreq_u1")), 0);
}

// A firm's requisition whose title stands above the page header, or which is prepared twice for its
// page count: before, the title printed only the orders of the batch that was current already (the
// first, or the last of the first pass).
TEST(ProfileRequisitionTitle, ListsTheOrdersOfEveryBatch) {
    std::vector<ProductionBatch> batches(3);
    for (int i = 0; i < 3; ++i) {
        batches[size_t(i)].title = QStringLiteral("Партия %1").arg(i + 1);
        batches[size_t(i)].orderNumbers = {QString::number(1041 + i)};
        batches[size_t(i)].profiles.push_back(BatchProfile{});
    }
    const struct {
        const char* name;
        QString report, page;
    } cases[] = {
        {"title above the page header", QString(), QString()},
        {"prepared twice", QStringLiteral("EngineOptions.DoublePass=\"True\""),
         QStringLiteral("TitleBeforeHeader=\"False\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        reports::ReportFolders folders;
        folders.reportsFolder = dir.filePath(QStringLiteral("REPORTS"));
        QDir().mkpath(folders.reportsFolder);
        QFile f(QDir(folders.reportsFolder).filePath(QStringLiteral("ProfReq.fr3")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(
                    "<TfrxReport ScriptLanguage=\"PascalScript\" %1><TfrxReportPage Name=\"Page1\" %2>"
                    "<TfrxReportTitle Name=\"Title\" Top=\"10\" Height=\"20\"><TfrxMemoView Name=\"Orders\" "
                    "Width=\"400\" Height=\"20\" Text=\"Заказы: [NoOffers]\"/></TfrxReportTitle>"
                    "<TfrxMasterData Name=\"Batches\" Top=\"50\" Height=\"20\" DataSetName=\"profreq_u1\">"
                    "<TfrxMemoView Name=\"Batch\" Width=\"400\" Height=\"20\" Text=\"[LDSC]: [NoOffers]\"/>"
                    "</TfrxMasterData></TfrxReportPage></TfrxReport>")
                    .arg(c.report, c.page)
                    .toUtf8());
        f.close();
        reports::TReportsF centre(folders);
        std::vector<QString> told;
        centre.setNotice([&](const QString& m) { told.push_back(m); });
        ProfileRequisitionSource source(batches);
        const report::PreparedReport r = centre.Prepare(QStringLiteral("ProfReq"), source);
        EXPECT_TRUE(told.empty());
        std::vector<QString> texts;
        for (const report::PreparedPage& p : r.pages)
            for (const report::PreparedItem& item : p.items)
                if (const auto* t = std::get_if<report::PreparedText>(&item))
                    texts.push_back(t->text);
        EXPECT_EQ(texts, (std::vector<QString>{
                             QStringLiteral("Заказы: 1041, 1042, 1043"), QStringLiteral("Партия 1: 1041"),
                             QStringLiteral("Партия 2: 1042"), QStringLiteral("Партия 3: 1043")}));
    }
}

// "Списать со склада": one invoice per batch from the store to the workshop, a line per checked
// profile with the metres of its bars; a store without the workshop says so and writes nothing.
TEST_F(ProductionRunTest, WritesOffTheBarsOfEveryBatchFromTheStore) {
    source.constructions["A"] = window(1, 1, 0, {piece(QStringLiteral("Профиль рамы D60-101"), 2000, 4)});
    auto run = makeRun();
    const std::vector<ProductionOrder> orders{productionOrder(1, 7, {"A"})};
    run->ResreshOffers(orders);
    ASSERT_TRUE(run->process(orders));
    fb::Database& store = srv->database(data::DbStore);
    fb::Transaction& global = srv->transaction(data::DbGlobal);
    const auto storeCount = [&](const QString& sql) {
        fb::Transaction tr(store, fb::Transaction::Mode::ReadOnly);
        tr.start();
        const auto v = fb::selectValue(tr, sql);
        tr.commit();
        return v ? v->toDouble() : -1;
    };
    const double before = storeCount("select count(*) from INVOICES");
    const WriteOffResult missing =
        WriteOffProfiles(store, global, run->batches, QDate(2026, 3, 2), QStringLiteral("Цех 9"));
    EXPECT_EQ(missing.error, QStringLiteral("Цех \"Цех 9\" не найден! Конструкция не списана!"));
    EXPECT_EQ(storeCount("select count(*) from INVOICES"), before);
    const WriteOffResult r = WriteOffProfiles(store, global, run->batches, QDate(2026, 3, 2));
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.invoices, 1);
    EXPECT_EQ(storeCount("select count(*) from INVOICES"), before + 1);
    // 8 m of pieces with 5 % waste: two 6 m bars, 12 m at the demo cost price 4.2.
    EXPECT_DOUBLE_EQ(storeCount("select sum(ZQTY) from INOUT where G_ID = 1"), 12);
    EXPECT_NEAR(storeCount("select max(ZSUM) from INVOICES"), 12 * 4.2, 1e-9);
}

// "История остатков": the chosen saved state replaces the table, the current one kept first when
// the user asks; answered No, nothing changes.
TEST_F(ProductionRunTest, RestoresLeftoversFromTheirHistory) {
    exec("insert into OSTPROFILES (ID, PID, ZVALUE, ZQTY, COLORNAME, SIDENAME, ZREM) values (1, 1, 1300, 2, "
         "'Белый', '', 'A')");
    LeftoverStore store(srv->database(data::DbOffers));
    const long long saved = store.saveHistory(QStringLiteral("02.03.2026-1"), QDate(2026, 3, 2));
    exec("update OSTPROFILES set ZQTY = 7 where ID = 1");
    prompt.answer = false;
    EXPECT_FALSE(RestoreLeftoverHistory(store, prompt, saved, QStringLiteral("x*"), QDate(2026, 3, 2)));
    EXPECT_EQ(count("select ZQTY from OSTPROFILES where PID = 1"), 7);
    prompt.answer = true;
    EXPECT_TRUE(
        RestoreLeftoverHistory(store, prompt, saved, QStringLiteral("02.03.2026-1*"), QDate(2026, 3, 2)));
    EXPECT_EQ(count("select ZQTY from OSTPROFILES where PID = 1"), 2);
    EXPECT_EQ(count("select count(*) from OSTPROFILESHISTORY where NAME = '02.03.2026-1*'"), 1);
    EXPECT_EQ(prompt.infos.last(), QStringLiteral("Остатки восстановлены."));
}

// Before, every construction of a batch was numbered from 0 and all had the same key, so the rack
// cells of the second construction repeated those of the first and the identifiers of a split
// construction's portions collided. Each recalculation for production is made for its own
// construction, numbered from the cells and lines the batch holds, and a portion's identifiers go
// on after the portion before.
TEST_F(ProductionRunTest, RecalculatesEachPortionWithTheNumberingOfItsBatch) {
    ProductionConstruction a = window(20, 1, 2, {piece(QStringLiteral("Профиль рамы D60-101"), 1400, 4)});
    a.mullionLines = 1;
    a.shtulpLines = 1;
    source.constructions["A"] = a;
    source.constructions["B"] = window(1, 1, 2, {piece(QStringLiteral("Профиль рамы D60-101"), 1000, 4)});
    auto run = makeRun();
    const std::vector<ProductionOrder> orders{productionOrder(1, 101, {"A", "B"})};
    run->ResreshOffers(orders);
    ASSERT_TRUE(run->process(orders));
    ASSERT_EQ(run->batches.size(), 2u);
    struct Expected {
        long long construction;
        int quantity;
        panel::ProductionStart start;
        int from;
    };
    const std::vector<Expected> expected{
        {101, 0, {}, -1},           // group key of A
        {102, 0, {}, -1},           // group key of B
        {101, 13, {}, 0},           // A's first portion, opening batch 1
        {101, 7, {}, 13},           // the rest in batch 2, identifiers going on
        {102, 0, {7, 14, 7, 7}, -1} // B after A's 7 pieces in batch 2
    };
    ASSERT_EQ(source.requests.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const ProductionRequest& r = source.requests[i];
        EXPECT_EQ(r.constructionId, expected[i].construction);
        EXPECT_EQ(r.quantity, expected[i].quantity);
        EXPECT_EQ(r.start.FrameNoBase, expected[i].start.FrameNoBase);
        EXPECT_EQ(r.start.SashNoBase, expected[i].start.SashNoBase);
        EXPECT_EQ(r.start.ImpostNoBase, expected[i].start.ImpostNoBase);
        EXPECT_EQ(r.start.ShtulpNoBase, expected[i].start.ShtulpNoBase);
        EXPECT_EQ(r.pieceCounterFrom, expected[i].from);
    }
    EXPECT_EQ(run->batches[1].pieces, 8);
}

// Without these the job sheets lost the frame sides, copy numbers and sash components of the
// pieces, and the after-optimisation script got no machining operations or production records.
TEST_F(ProductionRunTest, JobSheetsAndScriptsCarryTheProductionDataOfTheRun) {
    matlist frame = piece(QStringLiteral("Профиль рамы D60-101"), 1400, 2);
    frame.ids = QStringLiteral("3501, 3502");
    frame.positions = QStringLiteral("R 1, R 1");
    ProductionConstruction a = window(1, 1, 1, {frame});
    a.pieceMarks.insert(QStringLiteral("3501"), {QStringLiteral("1"), QStringLiteral("1"), QString()});
    a.pieceMarks.insert(QStringLiteral("3502"),
                        {QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("Ручка")});
    a.basePrograms.keys << QStringLiteral("3501");
    calc::BaseProgram program;
    program.names << QStringLiteral("D");
    program.positions << QStringLiteral("310,5");
    program.direction = 2;
    a.basePrograms.programs.push_back(program);
    calc::ProductionItem item;
    item.ids << QStringLiteral("3501") << QStringLiteral("3502");
    item.horizontalValue = 5;
    item.verticalValue = 7;
    item.colour2 = 1;
    item.text = QStringLiteral("рама");
    a.productionItems.push_back(item);
    source.constructions["A"] = a;
    auto run = makeRun();
    run->oneJob = true;
    const std::vector<ProductionOrder> orders{productionOrder(1, 7, {"A"})};
    ASSERT_TRUE(run->process(orders));
    ASSERT_EQ(run->batches.size(), 1u);

    const auto before = BeforeOptimVariables(run->batches[0], {});
    const script::Value row = before[1].second.at(3).at(1);
    EXPECT_EQ(row.at(8).toString(), QStringLiteral("3501, 3502"));
    EXPECT_EQ(row.at(20).toString(), QStringLiteral("1, 3"));
    EXPECT_EQ(row.at(21).toString(), QStringLiteral("1, 1"));
    EXPECT_EQ(row.at(22).toString(), QStringLiteral("/Ручка"));

    const auto store = ProductionStoreVariables(run->productionStore);
    ASSERT_EQ(store.size(), 4u);
    const script::Value fv = store[0].second;
    EXPECT_EQ(store[1].second.toInteger(), 1); // PIDC
    EXPECT_EQ(fv.at(1).at(1).toString(), QStringLiteral("3501"));
    EXPECT_EQ(fv.at(1).at(2).toInteger(), 2);
    EXPECT_EQ(fv.at(1).at(3).at(1).at(1).toString(), QStringLiteral("D"));
    EXPECT_DOUBLE_EQ(fv.at(1).at(3).at(1).at(2).toDouble(), 310.5);
    EXPECT_EQ(fv.at(1).at(4).toInteger(), 1);
    const script::Value cs = store[2].second;
    EXPECT_EQ(store[3].second.toInteger(), 1); // CSC
    EXPECT_EQ(cs.at(1).at(1).toInteger(), 2);
    EXPECT_EQ(cs.at(1).at(2).at(2).toString(), QStringLiteral("3502"));
    EXPECT_EQ(cs.at(1).at(4).toInteger(), 1);
    EXPECT_EQ(cs.at(1).at(5).toInteger(), 7);
    EXPECT_EQ(cs.at(1).at(6).toInteger(), 5);
    EXPECT_EQ(cs.at(1).at(7).toString(), QStringLiteral("рама"));
}

// The after-optimisation script of every batch reads the whole day's store: converted once for
// all batches (before, each batch's script converted it again, and a day of a thousand windows
// spent most of its cutting there), but made anew when "Обработать" made another store, so that
// no script reads the store of the processing before.
TEST_F(ProductionRunTest, TheScriptsOfAllBatchesShareOneConversionOfTheStore) {
    ProductionConstruction a = window(1, 1, 1, {piece(QStringLiteral("Профиль рамы D60-101"), 1400, 2)});
    a.basePrograms.keys << QStringLiteral("3501");
    a.basePrograms.programs.push_back({});
    source.constructions["A"] = a;
    source.constructions["B"] = window(1, 1, 1, {piece(QStringLiteral("Профиль рамы D60-101"), 900, 2)});
    auto run = makeRun();
    run->oneJob = true;
    ASSERT_TRUE(run->process({productionOrder(1, 7, {"A"})}));
    const auto first = run->productionStoreValues();
    ASSERT_TRUE(first);
    EXPECT_EQ(run->productionStoreValues(), first);
    EXPECT_EQ(run->productionStoreValues(), first);
    ASSERT_TRUE(run->process({productionOrder(2, 8, {"B"})}));
    const auto second = run->productionStoreValues();
    EXPECT_NE(second, first);
    EXPECT_EQ(run->productionStoreValues(), second);
}

// Only firm 3 names its workshops by the order's workshop number; a wrong name would write the
// profiles off to a customer that is not there.
TEST(ProductionWriteOff, WorkshopNameFollowsTheFirm) {
    struct Case {
        int client;
        const char* number;
        const char* name;
    };
    for (const Case& c :
         {Case{0, "2", "Цех"}, Case{3, "2", "Цех2"}, Case{3, "", "Цех"}, Case{68, "5", "Цех"}}) {
        SCOPED_TRACE(c.client);
        EXPECT_EQ(WorkshopName(c.client, QString::fromUtf8(c.number)), QString::fromUtf8(c.name));
    }
}

// The labels of a cut profile come from its job sheet: a bar cut two at once gives every piece
// two labels, the rack cells, identifiers and frame sides are handed out in turn from the piece
// row's lists, and the template prints them with the piece's cut image. Without this the labels
// template printed a title and nothing else.
TEST(ProductionLabels, PrintsALabelPerPieceOfEveryBarFromTheJobSheet) {
    BatchProfile p;
    p.name = QStringLiteral("Профиль рамы D60-101");
    p.cut = true;
    p.job.pieces = {{1400, 2, 1}, {900, 1, 2}};
    optimiser::Pattern doubled;
    doubled.quantity = 1;
    doubled.doubleCut = true;
    doubled.pieces = {0, 1};
    optimiser::Pattern single;
    single.quantity = 1;
    single.pieces = {0};
    p.result.patterns = {doubled, single};

    workbook::Sheet sheet(QStringLiteral("Профиль"));
    const std::vector<std::vector<const char*>> rows{
        // № заказа, позиция, тип, id, ячейка, заказчик, сторона, система, фурнитура, стеклопакет
        {"101", "1", "|", "3501, 3502, 3503", "R 1, R 2, R 3", "Петренко", "1, 3, 2", "DEMO 60", "DEMO",
         "4-16-4"},
        {"102", "2", "-", "4601", "R 4", "Сидоров", "4", "DEMO 60", "DEMO", "4-10-4"}};
    const int columns[] = {2, 3, 7, 8, 9, 11, 17, 18, 19, 20};
    sheet.setValue(4, 4, p.name);
    for (size_t f = 0; f < rows.size(); ++f)
        for (size_t c = 0; c < rows[f].size(); ++c)
            sheet.setValue(4 + int(f), columns[c], QString::fromUtf8(rows[f][c]));

    const std::vector<CutLabel> labels = CutLabels(p, sheet);
    struct Expected {
        const char* cell;
        const char* id;
        const char* kind;
        const char* length;
        const char* order;
    };
    const std::vector<Expected> expected{{"R 1", "3501", "Л", "1400", "101"},
                                         {"R 2", "3502", "П", "1400", "101"},
                                         {"R 4", "4601", "Н", "900", "102"},
                                         {"R 4", "4601", "Н", "900", "102"},
                                         {"R 3", "3503", "В", "1400", "101"}};
    ASSERT_EQ(labels.size(), expected.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(labels[i].cell, QString::fromUtf8(expected[i].cell));
        EXPECT_EQ(labels[i].id, QString::fromUtf8(expected[i].id));
        EXPECT_EQ(labels[i].kind, QString::fromUtf8(expected[i].kind));
        EXPECT_EQ(labels[i].length, QString::fromUtf8(expected[i].length));
        EXPECT_EQ(labels[i].order, QString::fromUtf8(expected[i].order));
        EXPECT_EQ(labels[i].profile, p.name);
    }
    EXPECT_EQ(labels[2].glazing, QStringLiteral("4-10-4"));

    QStringList asked;
    QImage mark(40, 40, QImage::Format_RGB32);
    mark.fill(Qt::red);
    CutLabelSource source(labels, QStringLiteral("02.03.2026 - 5"), [&](const QString& id) {
        asked << id;
        return mark;
    });
    reports::TReportsF centre(reports::ReportFolders{}, nullptr);
    const report::PreparedReport pages = centre.Prepare(QStringLiteral("labels"), source);
    ASSERT_GT(pages.pageCount(), 0);
    QStringList texts;
    int pictures = 0;
    for (const report::PreparedPage& page : pages.pages)
        for (const report::PreparedItem& item : page.items) {
            if (const auto* t = std::get_if<report::PreparedText>(&item))
                texts << t->text;
            else if (std::holds_alternative<report::PreparedImage>(item))
                ++pictures;
        }
    EXPECT_TRUE(texts.contains(QStringLiteral("R 3"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("№ 102")));
    // Before, a label did not say whose order the piece belongs to.
    EXPECT_EQ(labels[2].customer, QStringLiteral("Сидоров"));
    EXPECT_EQ(texts.count(QStringLiteral("Заказчик: Петренко")), 3);
    EXPECT_EQ(texts.count(QStringLiteral("Заказчик: Сидоров")), 2);
    EXPECT_TRUE(texts.contains(QStringLiteral("02.03.2026 - 5")));
    EXPECT_EQ(pictures, 5);
    EXPECT_EQ(asked, (QStringList{"3501", "3502", "4601", "4601", "3503"}));
}

// Before, the drawing sheet's arc rows never got the picture of their edge: the bender saw the
// name, length and radius of an arc beside an empty frame.
TEST(DrawingSheets, EveryArcRowShowsItsOwnEdgePicture) {
    DrawingSheet sheet;
    sheet.tables.DrawingVarNames = {QStringLiteral("Qty")};
    sheet.tables.DrawingVarValues = {QStringLiteral("1")};
    // A semicircle of radius 600: length 600 × π = 1884.96, rounded 1885; angle π = 180°; the
    // blank bent for it 1884.96 + 400 grip + 2 × 2.12 mitres (SV 3) = 2289.2. A quarter: 942, its
    // blank 942.48 + 400 + 2 × 2.12 = 1346.7.
    sheet.tables.ArcImageRecords = {{QStringLiteral("D60-101"), 1885, 600, M_PI, {2289.2}},
                                    {QStringLiteral("D60-102"), 942, 600, M_PI / 2, {1346.72}}};
    QImage first(30, 20, QImage::Format_RGB32), second(31, 21, QImage::Format_RGB32);
    first.fill(Qt::red);
    second.fill(Qt::blue);
    sheet.arcImages = {first, second};
    reports::TReportsF centre(reports::ReportFolders{}, nullptr);
    reports::ReportVariables vars;
    const report::PreparedReport pages = PrepareDrawingSheets(centre, vars, {sheet}, 0, {});
    QStringList texts;
    std::vector<QSize> pictures;
    for (const report::PreparedPage& page : pages.pages)
        for (const report::PreparedItem& item : page.items) {
            if (const auto* t = std::get_if<report::PreparedText>(&item))
                texts << t->text;
            else if (const auto* i = std::get_if<report::PreparedImage>(&item))
                pictures.push_back(i->image.size());
        }
    EXPECT_TRUE(texts.contains(QStringLiteral("Дуга: D60-101"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Длина дуги 942, заготовка 1346,7, радиус 600, угол 90")))
        << texts.join(u'|').toStdString();
    EXPECT_EQ(std::count(pictures.begin(), pictures.end(), QSize(30, 20)), 1);
    EXPECT_EQ(std::count(pictures.begin(), pictures.end(), QSize(31, 21)), 1);
}

// The sheet's "Примечание" stayed empty whatever drawing conditions the construction was given.
TEST(DrawingSheets, PrintTheConstructionsDrawingConditions) {
    paneltest::Panel p;
    paneltest::sashesInARow(p.model, 100, 140, {});
    p.make();
    p.panel->choices.drawingConditions = QStringLiteral("Без подоконника, отлив 150");
    const DrawingSheet sheet = DrawingSheetFromPanel(*p.panel);
    reports::TReportsF centre(reports::ReportFolders{}, nullptr);
    reports::ReportVariables vars;
    const report::PreparedReport pages = PrepareDrawingSheets(centre, vars, {sheet}, 0, {});
    QStringList texts;
    for (const report::PreparedPage& page : pages.pages)
        for (const report::PreparedItem& item : page.items)
            if (const auto* t = std::get_if<report::PreparedText>(&item))
                texts << t->text;
    EXPECT_TRUE(texts.contains(QStringLiteral("Примечание: Без подоконника, отлив 150")))
        << texts.join(u'|').toStdString();
}

// Before, the sheet's component lines SPECST1 .. SPECST5 printed empty, and a construction of
// an order not yet numbered was titled "Заказ №" with nothing after it.
TEST(DrawingSheets, PrintTheComponentLinesAndNoEmptyOrderNumber) {
    paneltest::Panel p;
    paneltest::sashesInARow(p.model, 100, 140, {});
    p.make();
    panel::AccessoryRow sill;
    sill.NAME = QStringLiteral("Подоконник ПВХ");
    sill.SKSSIZE = QStringLiteral("1400x300");
    sill.COL = 2;
    panel::AccessoryRow fixedPrice; // a price, not a part: no line
    fixedPrice.NAME = QStringLiteral("FIX");
    fixedPrice.COL = 123456;
    panel::AccessoryRow net;
    net.NAME = QStringLiteral("Москитная сетка");
    net.COL = 1;
    p.panel->choices.accessories = {sill, fixedPrice, net};
    const DrawingSheet sheet = DrawingSheetFromPanel(*p.panel);
    reports::TReportsF centre(reports::ReportFolders{}, nullptr);
    reports::ReportVariables vars;
    const report::PreparedReport pages = PrepareDrawingSheets(centre, vars, {sheet}, 0, {});
    QStringList texts;
    for (const report::PreparedPage& page : pages.pages)
        for (const report::PreparedItem& item : page.items)
            if (const auto* t = std::get_if<report::PreparedText>(&item))
                texts << t->text.trimmed();
    EXPECT_TRUE(texts.contains(QStringLiteral("Подоконник ПВХ 1400x300, 2 шт. Москитная сетка, 1 шт.")))
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Заказ"))) << texts.join(u'|').toStdString();
    for (const QString& t : texts)
        EXPECT_FALSE(t.startsWith(QStringLiteral("Заказ №"))) << t.toStdString();
}

// Before, only ostpanes.xlsx was looked for: the stock list that installations keep as the old
// workbook ostpanes.xls was never read, and no glazing unit was matched from stock.
TEST(LeftoverPanesFile, TheOldWorkbookIsReadWhenThereIsNoNewOne) {
    QTemporaryDir extrep;
    const QString old = extrep.filePath(QStringLiteral("ostpanes.xls"));
    EXPECT_EQ(LeftoverPanesFile(extrep.path()), old);
    ASSERT_TRUE(QFile::copy(QStringLiteral(RAMOSET_SOURCE_DIR "/tests/platform/workbook/act.xls"), old));
    bool found = false;
    const std::vector<OrderPane> panes = ReadLeftoverPanes(LeftoverPanesFile(extrep.path()), &found);
    EXPECT_TRUE(found);
    // The workbook's stock row i sits on row 3 + i and holds i * 10 in column 2: rows 5 .. 403 are
    // i = 2 .. 400, 399 panes, the first 20 wide, the last 4000.
    ASSERT_EQ(panes.size(), 399u);
    EXPECT_EQ(panes.front().name, QStringLiteral("Остаток 2"));
    EXPECT_DOUBLE_EQ(panes.front().width, 20.0);
    EXPECT_EQ(panes.back().name, QStringLiteral("Остаток 400"));
    EXPECT_DOUBLE_EQ(panes.back().width, 4000.0);

    // An .xlsx made from it wins.
    workbook::Workbook made = workbook::Workbook::withDefaultSheets(1);
    made.save(extrep.filePath(QStringLiteral("ostpanes.xlsx")));
    EXPECT_EQ(LeftoverPanesFile(extrep.path()), extrep.filePath(QStringLiteral("ostpanes.xlsx")));
}

namespace {

// Order 7 of two pieces and order 8 of one, one piece a batch; every piece needs two 2500 mm
// profile pieces from a 6000 mm bar with a 4 mm kerf: 6000 − 2 × 2500 − 2 × 4 = 992 mm left,
// booked as one leftover of Floor(992 / 100) × 100 = 900 mm per batch.
std::vector<ProductionOrder> twoOrders() {
    return {productionOrder(1, 7, {"A"}), productionOrder(2, 8, {"B"})};
}

} // namespace

class RecutTest : public ProductionRunTest {
protected:
    void SetUp() override {
        ProductionRunTest::SetUp();
        source.constructions["A"] = window(2, 1, 0, {piece(QStringLiteral("Профиль рамы D60-101"), 2500, 2)});
        source.constructions["B"] = window(1, 1, 0, {piece(QStringLiteral("Профиль рамы D60-101"), 2500, 2)});
        seed();
    }
    // A leftover of another length that no run touches: the state before every run.
    void seed() {
        exec("delete from OSTPROFILES");
        exec("insert into OSTPROFILES (ID, PID, ZVALUE, ZQTY, COLORNAME, SIDENAME, ZREM) values (9001, 1, "
             "3000, 1, "
             "'', '', 'S')");
    }
    std::unique_ptr<ProductionRun> cuttingRun(int startBatch) {
        OptProfileRow row = frameProfile();
        row.zLength = QStringLiteral("6000");
        auto run = makeRun({row});
        run->settings.CellCount = 1;
        run->settings.DeltaCells = 0;
        run->settings.MakeStock = true;
        run->startBatch = startBatch;
        return run;
    }
    // Processes and cuts the orders; false when the run was stopped before it began.
    bool cut(ProductionRun& run, const std::vector<ProductionOrder>& orders) {
        run.ResreshOffers(orders);
        if (!run.process(orders))
            return false;
        return run.optimise(ProductionRun::CutWaiter{waitForWorker});
    }
    long long leftovers900() {
        return count("select coalesce(sum(ZQTY), 0) from OSTPROFILES where ZVALUE = 900");
    }
    long long leftovers3000() {
        return count("select coalesce(sum(ZQTY), 0) from OSTPROFILES where ZVALUE = 3000");
    }
};

// Cutting order 7 a second time booked all its leftovers again without a word, so that the store
// listed bars that do not exist. Now the user is told which orders were cut and when, and goes on,
// leaves them out or stops; the saved states of the leftovers bring back the table from before
// either run.
TEST_F(RecutTest, AnOrderCutTwiceWithLeftoversFormedIsNamedAndTheUserDecides) {
    struct Case {
        const char* answer;
        int button;
        bool processed;
        size_t batches;      // of the second run
        long long after;     // 900 mm leftovers after the second run
        long long histories; // saved states after the second run
    };
    const Case cases[] = {
        // Both orders again: 2 + 2 + 1 = 5 leftovers, the second run's state saved before it.
        {"Продолжить", 0, true, 3, 5, 2},
        // Order 8 alone: 2 + 1 = 3.
        {"Без этих заказов", 1, true, 1, 3, 2},
        // Nothing made, nothing saved, nothing booked.
        {"Отмена", 2, false, 0, 2, 1},
        {"closed", -1, false, 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        exec("delete from OSTPROFILESORDERS");
        exec("delete from OSTPROFILESPROFILES");
        exec("delete from OSTPROFILESHISTORY");
        seed();
        prompt.choices.clear();

        // The first run cuts order 7 alone: two batches, two leftovers; nothing to ask.
        auto first = cuttingRun(1);
        const std::vector<ProductionOrder> seven{twoOrders()[0]};
        ASSERT_TRUE(cut(*first, seven));
        EXPECT_TRUE(prompt.choices.isEmpty());
        EXPECT_EQ(leftovers900(), 2);

        auto second = cuttingRun(3);
        prompt.chosen = c.button;
        const bool done = cut(*second, twoOrders());
        ASSERT_EQ(prompt.choices.size(), 1);
        EXPECT_EQ(prompt.choices[0],
                  QStringLiteral("Эти заказы уже раскроены с формированием остатков:\n"
                                 "заказ 7 — 02.03.2026 09:15 (остатки до раскроя: \"02.03.2026-1\" в "
                                 "\"История остатков\")\n\n"
                                 "При новом раскрое их остатки будут добавлены в \"Остатки\" еще раз.\n"
                                 "\"Продолжить\" — раскроить все заказы, \"Без этих заказов\" — только "
                                 "остальные, \"Отмена\" — не раскраивать."));
        EXPECT_EQ(done, c.processed);
        EXPECT_EQ(second->processed(), c.processed);
        EXPECT_EQ(second->batches.size(), c.batches);
        EXPECT_EQ(leftovers900(), c.after);
        EXPECT_EQ(leftovers3000(), 1);
        EXPECT_EQ(count("select count(*) from OSTPROFILESHISTORY"), c.histories);

        // The state saved before the first run: only the untouched 3000 mm bar.
        const std::vector<LeftoverStore::HistoryEntry> states = leftovers->history();
        ASSERT_EQ(states.size(), size_t(c.histories));
        EXPECT_EQ(states[0].name, QStringLiteral("02.03.2026-1"));
        prompt.answer = true;
        if (states.size() > 1) {
            // The state saved before the second run: what the first one left.
            EXPECT_EQ(states[1].name, QStringLiteral("02.03.2026-3"));
            ASSERT_TRUE(RestoreLeftoverHistory(*leftovers, prompt, states[1].id, QStringLiteral("y*"),
                                               QDate(2026, 3, 2)));
            EXPECT_EQ(leftovers900(), 2);
            EXPECT_EQ(leftovers3000(), 1);
            // Order 7 stays on record from the first cutting, order 8 no longer is.
            EXPECT_EQ(leftovers->cutOrders({1, 2}).size(), 1u);
        }
        ASSERT_TRUE(RestoreLeftoverHistory(*leftovers, prompt, states[0].id, QStringLiteral("x*"),
                                           QDate(2026, 3, 2)));
        EXPECT_EQ(leftovers900(), 0);
        EXPECT_EQ(leftovers3000(), 1);
        // Back before either cutting nothing is booked twice: the orders may be cut unasked.
        EXPECT_TRUE(leftovers->cutOrders({1, 2}).empty());
    }
}

// Cutting without forming leftovers books nothing twice: no question, and such a run leaves no
// record that would make the next one ask.
TEST_F(RecutTest, AsksOnlyWhenLeftoversAreFormedAndBooked) {
    auto plain = cuttingRun(1);
    plain->settings.MakeStock = false;
    ASSERT_TRUE(cut(*plain, twoOrders()));
    auto again = cuttingRun(2);
    ASSERT_TRUE(cut(*again, twoOrders()));
    EXPECT_TRUE(prompt.choices.isEmpty());
    // The first run booked nothing, the second booked one leftover per batch: 2 + 1 = 3.
    EXPECT_EQ(leftovers900(), 3);
    auto third = cuttingRun(3);
    third->settings.MakeStock = false;
    ASSERT_TRUE(cut(*third, twoOrders()));
    EXPECT_TRUE(prompt.choices.isEmpty());
    EXPECT_EQ(leftovers900(), 3);
}

// After a stop the batches not stored yet are cut by the next "Оптимизация", each once: the
// batch cut before the stop is not booked again, and the state saved before the run stays the
// one restore point. Before, the run could not be taken up again at all.
TEST_F(RecutTest, GoingOnAfterAStopCutsOnlyTheBatchesLeft) {
    auto run = cuttingRun(1);
    const std::vector<ProductionOrder> orders = twoOrders();
    run->ResreshOffers(orders);
    ASSERT_TRUE(run->process(orders));
    ASSERT_EQ(run->batches.size(), 3u);
    std::vector<int> scripts;
    ProductionRun::CutWaiter stopAtSecond{
        [](optimiser::Optimiser& w, int batch, int) { return batch != 1 && waitForWorker(w, 0, 0); }};
    stopAtSecond.batchDone = [&](int b) { scripts.push_back(b); };
    EXPECT_FALSE(run->optimise(stopAtSecond));
    EXPECT_EQ(run->batchesCut(), 1);
    EXPECT_TRUE(run->batchesLeftToCut());
    EXPECT_EQ(leftovers900(), 1);

    ProductionRun::CutWaiter all{waitForWorker};
    all.batchDone = [&](int b) { scripts.push_back(b); };
    EXPECT_TRUE(run->optimise(all));
    EXPECT_FALSE(run->batchesLeftToCut());
    // One leftover per batch: 1 + 2 = 3; each batch's after-optimisation script ran once.
    EXPECT_EQ(leftovers900(), 3);
    EXPECT_EQ(scripts, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(count("select count(*) from OSTPROFILESHISTORY"), 1);
    // Both orders are on record, with the state from before the run.
    const auto cuts = leftovers->cutOrders({1, 2});
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_EQ(cuts[0].nonakl, 7);
    EXPECT_EQ(cuts[1].nonakl, 8);
    EXPECT_EQ(cuts[1].historyName, QStringLiteral("02.03.2026-1"));
}
