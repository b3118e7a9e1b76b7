// The cutting optimiser: what it cuts must be exactly the job, on bars that hold it, with as few
// bars as the relaxation allows; stock limits, double cut and cancelling must hold.
#include "platform/optimiser/optimiser.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace optimiser;

namespace {

Job makeJob(std::vector<Piece> pieces, std::vector<StockBar> stock, int kerf = 4) {
    Job job;
    job.pieces = std::move(pieces);
    job.stock = std::move(stock);
    job.settings.kerf = kerf;
    return job;
}

// Every piece is cut exactly its quantity (apart from those reported not cut), every bar holds
// its pieces with the kerf, no stock is used beyond what is available, and the remainders agree.
void expectSound(const Job& job, const Result& r) {
    std::vector<int> cut(job.pieces.size(), 0);
    std::vector<int> used(job.stock.size(), 0);
    int bars = 0;
    for (const Pattern& p : r.patterns) {
        ASSERT_GE(p.stock, 0);
        ASSERT_LT(p.stock, int(job.stock.size()));
        ASSERT_GT(p.quantity, 0);
        const int copies = p.doubleCut ? 2 : 1;
        int length = 0;
        for (int i : p.pieces) {
            cut[size_t(i)] += p.quantity * copies;
            length += job.pieces[size_t(i)].length;
        }
        const int bar = job.stock[size_t(p.stock)].length - job.settings.trim;
        const int kerfs = int(p.pieces.size()) - 1;
        EXPECT_LE(length + kerfs * job.settings.kerf, bar) << "a bar holds more than its length";
        EXPECT_EQ(p.remainder, std::max(0, bar - length - int(p.pieces.size()) * job.settings.kerf));
        EXPECT_GE(p.remainder, 0);
        used[size_t(p.stock)] += p.barsUsed();
        bars += p.barsUsed();
    }
    EXPECT_EQ(bars, r.bars);
    for (size_t i = 0; i < job.pieces.size(); ++i) {
        const bool reported = std::find(r.notCut.begin(), r.notCut.end(), int(i)) != r.notCut.end();
        EXPECT_EQ(cut[i], reported ? 0 : job.pieces[i].quantity) << "piece " << i;
    }
    for (size_t s = 0; s < job.stock.size(); ++s) {
        if (job.stock[s].available >= 0) {
            EXPECT_LE(used[s], job.stock[s].available) << "stock " << s;
        }
    }
}

} // namespace

// Worked by hand: 3 × 2000, 2 × 1500 and 900 (9900 mm) on 6000 mm bars with a 4 mm kerf. Three
// 2000s need 6008 mm, so two bars; six cuts take 24 mm and the remainders make
// 12000 − 9900 − 24 = 2076 mm; the waste of the two bars is 2100 / 12000 = 17.5 %. Without it a
// wrong kerf rule goes unseen.
TEST(Optimiser, HandWorkedSmallJob) {
    const Job job = makeJob({{2000, 3, 1}, {1500, 2, 2}, {900, 1, 3}}, {{6000}});
    const Result r = solve(job);
    expectSound(job, r);
    EXPECT_EQ(r.bars, 2);
    EXPECT_EQ(r.stockLength, 12000);
    EXPECT_EQ(r.pieceLength, 9900);
    EXPECT_EQ(r.remainderLength, 2076);
    EXPECT_NEAR(r.wastePercent(), 17.5, 0.005);
    EXPECT_EQ(int(std::ceil(r.lpBound - 1e-6)), 2);
    EXPECT_TRUE(r.notCut.empty());
}

// Pieces that fill a bar to the millimetre leave no remainder, never a negative one: a negative
// remainder would be booked as a leftover of negative length.
TEST(Optimiser, ExactFillLeavesZeroRemainder) {
    const Job job = makeJob({{2998, 2, 1}}, {{6000}});
    const Result r = solve(job);
    expectSound(job, r);
    ASSERT_EQ(r.patterns.size(), 1u);
    EXPECT_EQ(r.patterns[0].pieces.size(), 2u);
    EXPECT_EQ(r.patterns[0].remainder, 0);
}

// Two pieces of 2200 fit a 4500 bar: shorter stock must be chosen where it saves material.
TEST(Optimiser, ChoosesAmongSeveralStockLengths) {
    const Job job = makeJob({{2200, 4, 1}}, {{6000}, {4500}});
    const Result r = solve(job);
    expectSound(job, r);
    EXPECT_EQ(r.bars, 2);
    for (const Pattern& p : r.patterns)
        EXPECT_EQ(p.stock, 1);
}

// A stored leftover takes the piece that would otherwise open a new bar (four 1200s fill a 6000
// bar, the fifth goes to a 1300 leftover); with five leftovers stored no new bar is needed at
// all. Never more leftovers are used than are stored.
TEST(Optimiser, UsesStoredLeftoversWithinTheirCount) {
    struct Case {
        int stored, fromLeftovers, newBars;
    };
    for (const Case c : {Case{0, 0, 2}, Case{1, 1, 1}, Case{2, 1, 1}, Case{5, 5, 0}}) {
        SCOPED_TRACE(c.stored);
        const Job job = makeJob({{1200, 5, 1}}, {{6000}, {1300, c.stored, true, "A1"}});
        const Result r = solve(job);
        expectSound(job, r);
        int fromLeftovers = 0;
        for (const Pattern& p : r.patterns)
            if (p.stock == 1)
                fromLeftovers += p.barsUsed();
        EXPECT_EQ(fromLeftovers, c.fromLeftovers);
        EXPECT_EQ(r.bars - fromLeftovers, c.newBars);
    }
}

// Double cut: pairs of equal pieces are cut from two clamped bars, each pattern counts two bars;
// an odd piece is cut singly. Without it bars would be counted once.
TEST(Optimiser, DoubleCutCountsBothBars) {
    struct Case {
        int quantity;
        int bars;
    };
    for (const Case c : {Case{4, 2}, Case{5, 3}, Case{1, 1}}) {
        SCOPED_TRACE(c.quantity);
        Job job = makeJob({{2900, c.quantity, 7}}, {{6000}});
        job.settings.doubleCut = true;
        const Result r = solve(job);
        expectSound(job, r);
        EXPECT_EQ(r.bars, c.bars);
        for (const Pattern& p : r.patterns) {
            if (p.doubleCut) {
                EXPECT_EQ(p.pieces.size(), 2u);
            }
        }
    }
}

// A piece longer than every bar is reported, not cut, and the rest of the job still is cut.
TEST(Optimiser, ReportsPiecesLongerThanEveryBar) {
    const Job job = makeJob({{1000, 2, 1}, {6600, 1, 2}, {6498, 1, 3}}, {{6000}, {6500}});
    const Result r = solve(job);
    expectSound(job, r);
    EXPECT_EQ(r.notCut, std::vector<int>({1}));
    EXPECT_EQ(r.bars, 2);
}

// A cancelled run hands back no patterns, so nothing half-cut is booked.
TEST(Optimiser, CancelledRunReturnsNothing) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> length(300, 2500);
    std::vector<Piece> pieces;
    for (int i = 0; i < 3000; ++i)
        pieces.push_back({length(random), 1, i});
    const Job job = makeJob(pieces, {{6000}});

    const std::atomic<bool> stop{true};
    const Result direct = solve(job, &stop);
    EXPECT_TRUE(direct.cancelled);
    EXPECT_TRUE(direct.patterns.empty());

    Optimiser worker;
    worker.start(job);
    worker.cancel();
    const Result r = worker.result();
    EXPECT_FALSE(worker.running());
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.patterns.empty());
}

// The worker reports its progress up to 100 and ends by itself when polled.
TEST(Optimiser, WorkerRunsToTheEndWhenPolled) {
    Optimiser worker;
    const Job job = makeJob({{2000, 3, 1}, {1500, 2, 2}, {900, 1, 3}}, {{6000}});
    worker.start(job);
    while (worker.running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(worker.progress(), 100);
    const Result r = worker.result();
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.bars, 2);
}

// Triplets whose optimum is a third of the items: the rounding must reach it or one bar more.
// First-fit decreasing alone misses these by several bars.
TEST(Optimiser, TripletsCloseToTheOptimum) {
    std::mt19937 random(11);
    std::vector<Piece> pieces;
    const int triplets = 40;
    for (int t = 0; t < triplets; ++t) {
        std::uniform_int_distribution<int> first(380, 490);
        const int a = first(random);
        std::uniform_int_distribution<int> second(250, (1000 - a) - 250);
        const int b = second(random);
        const int c = 1000 - a - b;
        for (int v : {a, b, c})
            pieces.push_back({v, 1, int(pieces.size())});
    }
    Job job = makeJob(pieces, {{1000}}, 0);
    job.settings.timeLimitSeconds = 5;
    const Result r = solve(job);
    expectSound(job, r);
    EXPECT_LE(r.bars, triplets + 1);
    EXPECT_LE(std::ceil(r.lpBound - 1e-6), triplets);
}

// Random window jobs on several stock lengths with leftovers and double cut stay sound.
TEST(Optimiser, RandomJobsStaySound) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> length(300, 2500), count(1, 4);
        std::vector<Piece> pieces;
        for (int i = 0; i < 60; ++i)
            pieces.push_back({length(random), count(random), i});
        Job job = makeJob(pieces, {{6000}, {6500}, {2000, 3, true, "L1"}, {1100, 4, true, "L2"}});
        job.settings.doubleCut = seed % 2 == 0;
        job.settings.trim = 10;
        job.settings.timeLimitSeconds = 0.2;
        const Result r = solve(job);
        expectSound(job, r);
        EXPECT_TRUE(r.notCut.empty());
    }
}

// With a forbidden band of 100..299 mm the pieces are arranged so that no remainder falls into
// it (3000+3000 and 2800+2500 instead of 3000+2800 with 200 mm left).
TEST(Optimiser, KeepsRemaindersOutOfTheForbiddenBand) {
    Job job = makeJob({{3000, 2, 1}, {2800, 1, 2}, {2500, 1, 3}}, {{6000}}, 0);
    job.settings.forbiddenFrom = 100;
    job.settings.forbiddenTo = 300;
    const Result r = solve(job);
    expectSound(job, r);
    EXPECT_EQ(r.bars, 2);
    for (const Pattern& p : r.patterns)
        EXPECT_FALSE(p.remainder >= 100 && p.remainder < 300) << p.remainder;
}

// The plain bin-packing text: count, bar length, one item per line; damaged text is refused.
TEST(Optimiser, ReadsPlainBinPackingText) {
    const auto ok = parseBinPacking("3\n1000\n500\n300\r\n200\n");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->barLength, 1000);
    EXPECT_EQ(ok->items, std::vector<int>({500, 300, 200}));
    for (const char* bad : {"", "3\n1000\n500\n", "2\n1000\n500\nx\n", "1\n-5\n3\n", "1\n1000\n2.5\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseBinPacking(bad));
    }
}
