// Production: the rack-cell batching, the cutting job of a profile entry and what its result
// books, the leftover table's transactions and the commercial information's arithmetic.
#include "components/bookmarklist.h"
#include "production/commercialinfo.h"
#include "production/leftoveredits.h"
#include "production/leftoverstore.h"
#include "production/productionsettings.h"
#include "production/profilecutting.h"
#include "../orders/ordersfixture.h"
#include "platform/settings/registry.h"
#include "support/tempdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

using namespace orders;

// The cell rule: ties go to the larger count, never above C + D, nothing into a full batch.
TEST(ProductionBatching, ChoosesPiecesByTheCellRule) {
    struct Case {
        int R, A, B, C, D, F, S, k;
    };
    const Case cases[] = {
        {20, 0, 0, 25, 2, 1, 2, 13}, // 26 cells (distance 1) beats 24 (distance 1) on the tie
        {3, 20, 24, 25, 2, 1, 2, 1},
        {5, 25, 25, 25, 2, 1, 2, 0},
        {5, 26, 20, 25, 2, 1, 2, 0}, // a batch already above C takes nothing
        {1, 0, 0, 25, 2, 1, 30, 0},  // a piece of 30 sash cells fits no batch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.R << " " << c.A << " " << c.B);
        EXPECT_EQ(BatchQuantity(c.R, c.A, c.B, c.C, c.D, c.F, c.S), c.k);
    }
    // Without this check a piece that needs more cells than a batch takes opens batches forever.
    EXPECT_FALSE(PieceFitsEmptyBatch(25, 2, 1, 30));
    EXPECT_TRUE(PieceFitsEmptyBatch(25, 2, 1, 27));
}

// The stock lengths come from ZLength in order, the second with UR added; double cut follows the
// setting and the UnGroup digits.
TEST(ProductionCutting, ReadsStockLengthsAndDoubleCut) {
    EXPECT_EQ(StockLengths({"6000-6500", 0, 20}), std::vector<int>({6000, 6520}));
    EXPECT_EQ(StockLengths({"6000-x-5800", 0, 0}), std::vector<int>({6000, 5800}));
    EXPECT_TRUE(StockLengths({"", 0, 0}).empty());
    EXPECT_TRUE(DoubleCutFor({"6000", 0, 0}, true));
    EXPECT_FALSE(DoubleCutFor({"6000", 1, 0}, true));  // units digit 1: never
    EXPECT_TRUE(DoubleCutFor({"6000", 10, 0}, false)); // tens digit 1: always
    EXPECT_FALSE(DoubleCutFor({"6000", 0, 0}, false));
}

// Hand-worked: 3 × 2000, 2 × 1500 and 900 on 6000 mm bars, kerf 4 → two new bars (12 m), the
// waste 2100 of 12000 mm = 17.5 %. With a 100 mm step and 300 mm smallest leftover every
// remainder of at least 300 mm is booked rounded down to the step; none is booked of 0 or less.
TEST(ProductionCutting, FiguresOfAHandWorkedJob) {
    const CutProfile profile{"6000", 0, 0};
    const CuttingSettings settings; // kerf 4, step 100, smallest leftover 300
    const std::vector<CutPiece> pieces{{2000, 3, 1}, {1500, 2, 2}, {900, 1, 3}};
    const optimiser::Job job = MakeCuttingJob(pieces, profile, {}, settings);
    const optimiser::Result result = optimiser::solve(job);
    const CuttingOutcome out = ReadCuttingResult(job, result, profile, {}, settings, 9.9);
    EXPECT_DOUBLE_EQ(out.figures.value[1], 9.9);
    EXPECT_DOUBLE_EQ(out.figures.value[2], 2);
    EXPECT_DOUBLE_EQ(out.figures.value[3], 12.0);
    EXPECT_DOUBLE_EQ(out.figures.value[4], 0);
    EXPECT_NEAR(out.wastePercent, 17.5, 1e-9);
    int booked = 0;
    for (const LeftoverBooking& b : out.bookings) {
        EXPECT_GT(b.length, 0);
        EXPECT_EQ(b.length % 100, 0);
        EXPECT_GE(b.length, 300);
        booked += b.bars;
    }
    // The two remainders add up to 2076 mm; what is booked never exceeds them.
    long long bookedLength = 0;
    for (const LeftoverBooking& b : out.bookings)
        bookedLength += static_cast<long long>(b.length) * b.bars;
    EXPECT_LE(bookedLength, 2076);
    EXPECT_LE(booked, 2);
}

// Remainders at or below UR, or below the smallest leftover, are never booked; without this a
// leftover of zero or negative length would be stored.
TEST(ProductionCutting, NeverBooksZeroOrNegativeLeftovers) {
    CuttingSettings settings;
    settings.leftoverStep = 100;
    settings.minLeftover = 0; // still at least one step
    struct Case {
        int remainder, ur;
        std::optional<int> length;
    };
    for (const Case c : {Case{0, 0, std::nullopt}, Case{50, 0, std::nullopt}, Case{120, 30, std::nullopt},
                         Case{20, 40, std::nullopt}, Case{250, 30, 200}, Case{1000, 0, 1000}}) {
        SCOPED_TRACE(c.remainder);
        EXPECT_EQ(LeftoverLength(c.remainder, c.ur, settings), c.length);
    }
}

// Stored leftovers given to the job are taken row by row and reported as taken, in figures 4/5.
TEST(ProductionCutting, TakesStoredLeftoversRowByRow) {
    const CutProfile profile{"6000", 0, 0};
    const CuttingSettings settings;
    const std::vector<StoredLeftover> stored{{11, 1300, 1, "A"}, {12, 1300, 4, "B"}};
    const std::vector<CutPiece> pieces{{1200, 3, 1}};
    const optimiser::Job job = MakeCuttingJob(pieces, profile, stored, settings);
    const optimiser::Result result = optimiser::solve(job);
    const CuttingOutcome out = ReadCuttingResult(job, result, profile, stored, settings, 3.6);
    EXPECT_DOUBLE_EQ(out.figures.value[4], 3);
    EXPECT_NEAR(out.figures.value[5], 3.9, 1e-9);
    EXPECT_DOUBLE_EQ(out.figures.value[2], 0);
    ASSERT_EQ(out.takes.size(), 2u);
    EXPECT_EQ(out.takes[0].id, 11);
    EXPECT_EQ(out.takes[0].bars, 1);
    EXPECT_EQ(out.takes[1].id, 12);
    EXPECT_EQ(out.takes[1].bars, 2);
}

// Commercial information: the saving, the total with its check boxes and the linked edits.
TEST(CommercialInformation, TotalsAndLinkedEdits) {
    EXPECT_DOUBLE_EQ(CuttingRow::Saving(10, 6, 5, 20), 4.0);
    EXPECT_DOUBLE_EQ(CuttingRow::Saving(6, 10, 5, 20), -4.0); // more waste lowers the cutting total
    CommercialInfo info;
    info.constructions = {{"Окна", 1000}, {"Двери", 500}};
    info.cutting = {{"Рама", 5, 20, 10, 6, 4.0}};
    info.spending = 100;
    EXPECT_EQ(info.totalText(), "1596.00");
    info.useCutting = false; // unchecking "Порезка" removes the cutting total
    EXPECT_EQ(info.totalText(), "1600.00");
    info.percentText = "10";
    info.recompute();
    EXPECT_EQ(info.priceText, "1760.00");
    info.driver = CommercialInfo::Driver::Price;
    info.priceText = "2000";
    info.recompute();
    EXPECT_EQ(info.percentText, "25");
    info.priceText = "abc"; // not a number: the other edit stays
    info.recompute();
    EXPECT_EQ(info.percentText, "25");
}

// The worker's results arrive on the window's thread, one per profile, then the end.
TEST(CommercialInformation, WorkerPostsResultsToTheOwnersThread) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QObject owner;
    std::vector<std::pair<int, double>> rows;
    bool finished = false;
    bool onOwnerThread = true;
    CommercialCutting cutting;
    std::vector<CommercialCutting::Profile> profiles(2);
    profiles[0].pieces = {{2000, 3, 1}, {1500, 2, 2}, {900, 1, 3}};
    profiles[0].stock = {{6000}};
    profiles[1].pieces = {{3000, 2, 1}};
    profiles[1].stock = {{6500}};
    cutting.start(profiles, &owner,
                  [&](int row, double, double waste) {
                      onOwnerThread = onOwnerThread && QThread::currentThread() == owner.thread();
                      rows.emplace_back(row, waste);
                  },
                  [&](const QString&) { finished = true; });
    QElapsedTimer timer;
    timer.start();
    while (!finished && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(onOwnerThread);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, 0);
    EXPECT_NEAR(rows[0].second, 17.5, 1e-9);
}

class LeftoverStoreTest : public orderstest::OffersTest {};

// One batch's takes and bookings land together; a colour with a quote is plain data; a booking
// of zero length is never stored; taking the last bar deletes the row.
TEST_F(LeftoverStoreTest, AppliesABatchInOneTransaction) {
    LeftoverStore store(srv->database(data::DbOffers));
    exec("insert into OSTPROFILES (ID, PID, ZVALUE, ZQTY, COLORNAME, SIDENAME, ZREM) values (100, 7, 1300, 1, 'Дуб ''золотой''', 'наружная', 'A')");
    const QString colour = QStringLiteral("Дуб 'золотой'");
    const auto rows = store.load(7, colour, QStringLiteral("наружная"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mark, "A");
    EXPECT_TRUE(store.load(7, QStringLiteral("' or ''='"), QStringLiteral("наружная")).empty());

    LeftoverStore::BatchChange change{7, colour, QStringLiteral("наружная"), {{100, 1}}, {{800, 2}, {0, 3}, {-100, 1}}};
    store.apply({change});
    EXPECT_EQ(count("select count(*) from OSTPROFILES where ZVALUE = 1300"), 0);
    EXPECT_EQ(count("select sum(ZQTY) from OSTPROFILES where PID = 7 and ZVALUE = 800"), 2);
    EXPECT_EQ(count("select count(*) from OSTPROFILES where ZVALUE <= 0"), 0);
    store.apply({change}); // the same length again raises the row's count
    EXPECT_EQ(count("select ZQTY from OSTPROFILES where PID = 7 and ZVALUE = 800"), 4);
}

// A failing batch leaves the table as it was: nothing half-booked.
TEST_F(LeftoverStoreTest, FailingBatchChangesNothing) {
    LeftoverStore store(srv->database(data::DbOffers));
    exec("insert into OSTPROFILES (ID, PID, ZVALUE, ZQTY, COLORNAME, SIDENAME) values (100, 7, 1300, 5, '', '')");
    LeftoverStore::BatchChange good{7, "", "", {{100, 2}}, {{900, 1}}};
    // A colour longer than the column fails the insert after the take was made.
    LeftoverStore::BatchChange bad{7, QString(500, u'x'), "", {}, {{700, 1}}};
    EXPECT_THROW(store.apply({good, bad}), fb::EDatabaseError);
    EXPECT_EQ(count("select ZQTY from OSTPROFILES where ID = 100"), 5);
    EXPECT_EQ(count("select count(*) from OSTPROFILES"), 1);
}

// The history restores exactly the saved rows, replacing the table in one go.
TEST_F(LeftoverStoreTest, RestoresASavedState) {
    LeftoverStore store(srv->database(data::DbOffers));
    exec("insert into OSTPROFILES (ID, PID, ZVALUE, ZQTY, COLORNAME, SIDENAME, ZREM) values (1, 7, 1300, 5, 'Белый', '', 'A')");
    exec("insert into OSTPROFILES (ID, PID, ZVALUE, ZQTY, COLORNAME, SIDENAME, ZREM) values (2, 8, 900, 1, 'Белый', '', 'B')");
    const long long saved = store.saveHistory("02.03.2026-1", QDate(2026, 3, 2));
    exec("delete from OSTPROFILES where ID = 1");
    exec("update OSTPROFILES set ZQTY = 7 where ID = 2");
    EXPECT_EQ(store.restoreHistory(saved), 2);
    EXPECT_EQ(count("select count(*) from OSTPROFILES"), 2);
    EXPECT_EQ(count("select ZQTY from OSTPROFILES where PID = 7"), 5);
    EXPECT_EQ(count("select ZQTY from OSTPROFILES where PID = 8"), 1);
    ASSERT_EQ(store.history().size(), 1u);
    EXPECT_EQ(store.history()[0].name, "02.03.2026-1");
}

// The leftovers that must never be stored, and one that must.
struct LeftoverCase {
    const char* what;
    QVariant length, bars;
    bool stored;
};
const LeftoverCase kLeftoverCases[] = {
    {"length 0", 0, 2, false},
    {"negative length", -500, 2, false},
    {"quantity 0", 900, 0, false},
    {"negative quantity", 900, -3, false},
    {"no quantity", 900, QVariant(), false},
    {"valid row", 1200, 3, true},
};

static OptProfileRow frame60() {
    OptProfileRow r;
    r.id = 7;
    r.name = QStringLiteral("Рама 60");
    return r;
}

// A leftover typed in the dictionary window with no positive length or count is left out and the
// user told once; without the check it was booked as typed.
TEST_F(LeftoverStoreTest, DictionaryEditsStoreOnlyPositiveLeftovers) {
    dataset::DataSet& ds = *dm->ostprofiles;
    const std::vector<OptProfileRow> profiles{frame60()};
    for (const LeftoverCase& c : kLeftoverCases) {
        SCOPED_TRACE(c.what);
        exec("delete from OSTPROFILES");
        ds.refresh();
        prompt.warnings.clear();
        ds.append();
        ds.fieldByName("PID").setValue(7);
        ds.fieldByName("ZVALUE").setValue(c.length);
        ds.fieldByName("ZQTY").setValue(c.bars);
        // Left in the grid unposted, as the user closes the window.
        EXPECT_EQ(StoreLeftoverEdits(ds, prompt, profiles), c.stored ? 0 : 1);
        EXPECT_EQ(count("select count(*) from OSTPROFILES"), c.stored ? 1 : 0);
        EXPECT_EQ(ds.changeCount(), 0);
        EXPECT_EQ(ds.recordCount(), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_TRUE(prompt.warnings.isEmpty());
            EXPECT_EQ(count("select ZQTY from OSTPROFILES where PID = 7 and ZVALUE = ?", {c.length}),
                      c.bars.toLongLong());
        } else {
            ASSERT_EQ(prompt.warnings.size(), 1);
            EXPECT_TRUE(prompt.warnings[0].contains(QStringLiteral("Рама 60")))
                << prompt.warnings[0].toStdString();
        }
    }
}

// All at once, with a stored row changed to zero: the valid changes are stored, the refused
// rows named in one message and the stored row kept as it was.
TEST_F(LeftoverStoreTest, DictionaryEditsKeepValidChangesAndNameTheRest) {
    exec("insert into OSTPROFILES (ID, PID, ZVALUE, ZQTY, COLORNAME, SIDENAME, ZREM) values (50, 7, 1300, 4, "
         "'', '', '')");
    exec("insert into OSTPROFILES (ID, PID, ZVALUE, ZQTY, COLORNAME, SIDENAME, ZREM) values (51, 7, 1100, 1, "
         "'', '', '')");
    dataset::DataSet& ds = *dm->ostprofiles;
    ds.refresh();
    ASSERT_TRUE(ds.locate("ID", 50));
    ds.edit();
    ds.fieldByName("ZQTY").setValue(0);
    ds.post();
    ASSERT_TRUE(ds.locate("ID", 51));
    ds.edit();
    ds.fieldByName("ZQTY").setValue(6);
    ds.post();
    for (const LeftoverCase& c : kLeftoverCases)
        ds.appendRecord({QVariant(), 7, c.length, c.bars});
    ds.setFilter(QStringLiteral("ZVALUE = 1300"));
    ds.setFiltered(true); // a filter hides nothing from the check

    EXPECT_EQ(StoreLeftoverEdits(ds, prompt, {frame60()}), 6);
    ds.setFiltered(false);
    EXPECT_EQ(count("select ZQTY from OSTPROFILES where ID = 50"), 4);
    EXPECT_EQ(count("select ZQTY from OSTPROFILES where ID = 51"), 6);
    EXPECT_EQ(count("select count(*) from OSTPROFILES"), 3);
    EXPECT_EQ(count("select count(*) from OSTPROFILES where ZVALUE <= 0 or ZQTY <= 0 or ZQTY is null"), 0);
    EXPECT_EQ(ds.changeCount(), 0);
    ASSERT_EQ(prompt.warnings.size(), 1);
    EXPECT_EQ(prompt.warnings[0].count(QStringLiteral("Рама 60")), 6) << prompt.warnings[0].toStdString();
    EXPECT_TRUE(prompt.errors.isEmpty());
}

// The store books and restores no leftover without a positive length and count, whoever asks.
TEST_F(LeftoverStoreTest, StoreNeverWritesUnstorableRows) {
    LeftoverStore store(srv->database(data::DbOffers));
    for (const LeftoverCase& c : kLeftoverCases) {
        SCOPED_TRACE(c.what);
        exec("delete from OSTPROFILES");
        store.apply({{7, "", "", {}, {{c.length.toInt(), c.bars.toInt()}}}});
        EXPECT_EQ(count("select count(*) from OSTPROFILES"), c.stored ? 1 : 0);

        // A saved state from before the check restores without the row.
        exec("delete from OSTPROFILES");
        exec("insert into OSTPROFILES (ID, PID, ZVALUE, ZQTY, COLORNAME, SIDENAME, ZREM) values (1, 7, ?, ?, "
             "'', '', '')",
             {c.length, c.bars});
        const long long saved = store.saveHistory(QString::fromLatin1(c.what), QDate(2026, 3, 2));
        EXPECT_EQ(store.restoreHistory(saved), c.stored ? 1 : 0);
        EXPECT_EQ(count("select count(*) from OSTPROFILES"), c.stored ? 1 : 0);
    }
}

// The window's values come back as they were saved; a damaged value keeps its default and is
// named; the step stays within 1..10000 and the smallest leftover is at least one step.
TEST(ProductionSettingsStore, RoundTripAndDamagedValues) {
    testsupport::TempFolder dir;
    settings::Registry registry(dir.file("registry.ini"));
    ProductionSettings s;
    s.DeltaCells = 5;
    s.UseStock = true;
    s.CutKerf = 3;
    s.MinStock = 50;
    s.WasteBandFrom = 100;
    s.WasteBandTo = 250;
    SaveProductionSettings(s, registry, 7);
    ProductionSettings back;
    EXPECT_TRUE(LoadProductionSettings(back, registry, 7).isEmpty());
    EXPECT_EQ(back.DeltaCells, 5);
    EXPECT_TRUE(back.UseStock);
    EXPECT_EQ(back.CutKerf, 3);
    EXPECT_EQ(back.cutting().minLeftover, 100); // at least one step of 100
    EXPECT_EQ(back.cutting().forbiddenTo, 250);

    registry.writeString(productionKey(7), "CellCount", "двадцать");
    registry.writeString(productionKey(7), "DeltaStock", "0");
    ProductionSettings damaged;
    const QStringList problems = LoadProductionSettings(damaged, registry, 7);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("CellCount"));
    EXPECT_EQ(damaged.CellCount, 25);
    EXPECT_EQ(damaged.DeltaStock, 1);
}
