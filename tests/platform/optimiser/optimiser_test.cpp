// The cutting optimiser: what it cuts must be exactly the job, on bars that hold it, with as few
// bars as the relaxation allows; stock limits, double cut and cancelling must hold.
#include "platform/optimiser/optimiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>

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

// The same patterns in the same order, each of the same stock, quantity and pieces.
void expectSamePlan(const Result& r, const Result& expected) {
    ASSERT_EQ(r.bars, expected.bars);
    ASSERT_EQ(r.patterns.size(), expected.patterns.size());
    for (size_t p = 0; p < r.patterns.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(r.patterns[p].stock, expected.patterns[p].stock);
        EXPECT_EQ(r.patterns[p].quantity, expected.patterns[p].quantity);
        EXPECT_EQ(r.patterns[p].doubleCut, expected.patterns[p].doubleCut);
        EXPECT_EQ(r.patterns[p].pieces, expected.patterns[p].pieces);
        EXPECT_EQ(r.patterns[p].remainder, expected.patterns[p].remainder);
    }
    EXPECT_EQ(r.notCut, expected.notCut);
}

// Falkenauer's triplets: each bar of 1000 is filled exactly by a first length of 380..490 and
// two that make up the rest, so the optimum is `triplets` bars.
std::vector<int> tripletLengths(std::mt19937& random, int triplets, bool shuffled) {
    std::vector<int> lengths;
    for (int t = 0; t < triplets; ++t) {
        std::uniform_int_distribution<int> first(380, 490);
        const int a = first(random);
        std::uniform_int_distribution<int> second(250, (1000 - a) - 250);
        const int b = second(random);
        lengths.insert(lengths.end(), {a, b, 1000 - a - b});
    }
    if (shuffled)
        std::shuffle(lengths.begin(), lengths.end(), random);
    return lengths;
}

std::vector<Piece> piecesOf(const std::vector<int>& lengths) {
    std::vector<Piece> pieces;
    for (int v : lengths)
        pieces.push_back({v, 1, int(pieces.size())});
    return pieces;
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

// A window waiting for the worker is told when it ends; before, it could only look every 100 ms,
// so each small job of a production day cost at least that long. The call comes once, from the
// worker or at once for a worker that had ended, and not at all once it was taken back.
TEST(Optimiser, WorkerSaysWhenItEnds) {
    const Job job = makeJob({{2000, 3, 1}, {1500, 2, 2}, {900, 1, 3}}, {{6000}});
    Optimiser worker;
    std::promise<void> ended;
    std::atomic<int> calls{0};
    worker.whenFinished([&] {
        if (++calls == 1)
            ended.set_value();
    });
    worker.start(job);
    ended.get_future().wait();
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(worker.result().bars, 2); // 2000+2000+1500 and 2000+1500+900 with the kerf

    int late = 0;
    worker.whenFinished([&] { ++late; }); // the job has ended: called at once
    EXPECT_EQ(late, 1);
    worker.whenFinished({});
    worker.start(job);
    worker.result();
    EXPECT_EQ(late, 1);
    EXPECT_EQ(calls.load(), 1);
}

// Triplets whose optimum is a third of the items: the rounding must reach it or one bar more.
// First-fit decreasing alone misses these by several bars.
TEST(Optimiser, TripletsCloseToTheOptimum) {
    std::mt19937 random(11);
    const int triplets = 40;
    Job job = makeJob(piecesOf(tripletLengths(random, triplets, false)), {{1000}}, 0);
    job.settings.workLimit = 5e9;
    const Result r = solve(job);
    expectSound(job, r);
    EXPECT_LE(r.bars, triplets + 1);
    EXPECT_LE(std::ceil(r.lpBound - 1e-6), triplets);
}

// Triplets again, shuffled, on several seeds: when the first rounding of the relaxation ends a
// bar over, dives through the relaxation (fix the strongest pattern, solve the rest again) must
// find the exact fill of every bar. Without them some of these end one bar over the optimum.
TEST(Optimiser, TripletsReachTheOptimumByDiving) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const int triplets = 40;
        Job job = makeJob(piecesOf(tripletLengths(random, triplets, true)), {{1000}}, 0);
        job.settings.workLimit = 5e9;
        const Result r = solve(job);
        expectSound(job, r);
        // Each triplet fills a bar of 1000 exactly: 120 pieces, 40 bars.
        EXPECT_EQ(r.bars, triplets);
    }
}

// Falkenauer's largest triplets (501 pieces, 167 bars each filled exactly) at the limit a shop
// cuts with. On these seeds the rounding of the relaxation, its dives and a greedy refill of the
// emptiest bars ended a bar over; the exact fill of the refilled bars into one bar fewer reaches
// the optimum. The same with the saw's kerf: three pieces of 1000 mm together take
// 1000 + 2 × 4 = 1008 mm, so a bar of 1008 mm holds each triplet exactly. The plan repeats, so
// that a job cut again gets the same bars.
TEST(Optimiser, LargeTripletsReachTheOptimumAtTheShopsLimit) {
    struct Case {
        unsigned seed;
        int bar, kerf;
    };
    for (const Case& c :
         {Case{6, 1000, 0}, Case{13, 1000, 0}, Case{20, 1000, 0}, Case{28, 1000, 0}, Case{6, 1008, 4}}) {
        SCOPED_TRACE(std::to_string(c.seed) + " kerf " + std::to_string(c.kerf));
        std::mt19937 random(c.seed);
        const Job job = makeJob(piecesOf(tripletLengths(random, 167, true)), {{c.bar}}, c.kerf);
        const Result r = solve(job);
        expectSound(job, r);
        // 167 triplets of 1000 mm on bars of 1000 mm: 167 bars.
        EXPECT_EQ(r.bars, 167);
        expectSamePlan(solve(job), r);
    }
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
        job.settings.workLimit = 2e8;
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

// Bars first-fit decreasing without kerf: the simple rule every plan must at least match.
int firstFitDecreasing(std::vector<int> lengths, int bar) {
    std::sort(lengths.rbegin(), lengths.rend());
    std::vector<int> room;
    for (const int v : lengths) {
        auto it = std::find_if(room.begin(), room.end(), [&](int r) { return r >= v; });
        if (it == room.end())
            room.push_back(bar - v);
        else
            *it -= v;
    }
    return int(room.size());
}

// A long bar that holds few pieces, worked by hand: 40010 + 30005 + 29985 and
// 39990 + 30010 + 30000 fill two bars of 100000 exactly; no other split does (40010 + 30010
// + 29985 = 100005 is too long, and 40010 + 30000 + 29985 leaves 39990 + 30010 + 30005 =
// 100005). First-fit decreasing puts 40010 and 39990 together and needs three bars. Without it
// a pricing over coarse lengths that stood in for the exact one would miss the exact fills.
TEST(Optimiser, LongBarsReachTheHandWorkedOptimum) {
    const std::vector<int> lengths{40010, 39990, 30010, 30005, 30000, 29985};
    std::vector<Piece> pieces;
    for (const int v : lengths)
        pieces.push_back({v, 1, int(pieces.size())});
    const Job job = makeJob(pieces, {{100000}}, 0);
    const Result r = solve(job);
    expectSound(job, r);
    EXPECT_EQ(firstFitDecreasing(lengths, 100000), 3);
    EXPECT_EQ(r.bars, 2);
    EXPECT_LE(r.lpBound, 2 + 1e-6);
}

// Jobs of the classes the literature measures cutting on (uniform lengths on a short bar,
// triplets, a long bar holding three to five pieces, lengths of a fifth to a half of the bar):
// every piece cut once, no bar overfilled, never more bars than first-fit decreasing, and the
// bound the optimiser reports never above the bars it cuts. Without it a bound taken from a
// knapsack that misses its best pattern (too high) or a rounding that loses pieces goes unseen.
TEST(Optimiser, LiteratureClassesStaySoundAndBounded) {
    struct Class {
        const char* name;
        int bar, low, high, count;
    };
    for (const Class& c : {Class{"uniform", 150, 20, 100, 120}, Class{"long bar", 100000, 20000, 35000, 200},
                           Class{"fifth to half", 1000, 200, 500, 90}, Class{"triplets", 1000, 0, 0, 60}}) {
        for (unsigned seed = 1; seed <= 2; ++seed) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(seed));
            std::mt19937 random(seed);
            std::vector<int> lengths;
            if (c.low == 0) {
                lengths = tripletLengths(random, c.count / 3, false);
            } else {
                for (int i = 0; i < c.count; ++i)
                    lengths.push_back(std::uniform_int_distribution<int>(c.low, c.high)(random));
            }
            std::vector<Piece> pieces;
            long long total = 0;
            for (const int v : lengths) {
                pieces.push_back({v, 1, int(pieces.size())});
                total += v;
            }
            const Job job = makeJob(pieces, {{c.bar}}, 0);
            const Result r = solve(job);
            expectSound(job, r);
            EXPECT_TRUE(r.notCut.empty());
            EXPECT_LE(r.bars, firstFitDecreasing(lengths, c.bar));
            // Every bar filled to the brim is the least the relaxation can give.
            EXPECT_GE(r.lpBound, double(total) / c.bar - 1e-6);
            EXPECT_LE(std::ceil(r.lpBound - 1e-6), r.bars);
        }
    }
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

// Cutting cases worked by hand (kerf k: a bar of L mm holds pieces whose lengths plus k each
// add up to at most L + k, the last piece needing no cut behind it). Without them double cut
// costs bars on small jobs and a longer bar is bought where shorter ones hold the pieces.
struct CuttingCase {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<StockBar> stock;
    int kerf;
    bool doubleCut;
    int bars;         // every bar, both bars of a double cut counted
    long long length; // mm of stock used
    int doubleBars;   // bars cut two at once
    int leftoverBars; // stored leftovers used
};

class CuttingCases : public ::testing::TestWithParam<CuttingCase> {};

TEST_P(CuttingCases, UsesTheHandWorkedBars) {
    const CuttingCase& c = GetParam();
    Job job = makeJob(c.pieces, c.stock, c.kerf);
    job.settings.doubleCut = c.doubleCut;
    const Result r = solve(job);
    expectSound(job, r);
    EXPECT_TRUE(r.notCut.empty());
    int doubleBars = 0, leftoverBars = 0;
    for (const Pattern& p : r.patterns) {
        if (p.doubleCut)
            doubleBars += p.barsUsed();
        if (job.stock[size_t(p.stock)].leftover)
            leftoverBars += p.barsUsed();
    }
    EXPECT_EQ(r.bars, c.bars);
    EXPECT_EQ(r.stockLength, c.length);
    EXPECT_EQ(doubleBars, c.doubleBars);
    EXPECT_EQ(leftoverBars, c.leftoverBars);
}

INSTANTIATE_TEST_SUITE_P(
    Optimiser, CuttingCases,
    ::testing::Values(
        // 904 + 904 = 1808 <= 6004: both on one bar; cut in pairs they took two bars.
        CuttingCase{"TwoShortPiecesDoubleCut", {{900, 2, 1}}, {{6000}}, 4, true, 1, 6000, 0, 0},
        // 4 × 1404 = 5616 <= 6004, so the eight 1400s are one pattern cut double (2 bars);
        // 3 × 904 = 2712 go single on a third bar. Lower bound: 8 × 1404 + 3 × 904 = 13944
        // > 2 × 6004, so 3 bars; cutting the 900s in a pair as well took 5.
        CuttingCase{
            "PairsWhereTheyCostNothing", {{1400, 8, 1}, {900, 3, 2}}, {{6000}}, 4, true, 3, 18000, 2, 0},
        // 3 × 1904 = 5712 <= 6004 < 4 × 1904: three per bar, five pieces need ceil(5 / 3) = 2
        // bars (3 + 2); a pair of bars would hold 6, so none is cut double.
        CuttingCase{"OddQuantityCutSingle", {{1900, 5, 1}}, {{6000}}, 4, true, 2, 12000, 0, 0},
        // Seven 1900s: ceil(7 / 3) = 3 bars, six of them on a double cut, the odd one single.
        CuttingCase{"OddRemainderSingle", {{1900, 7, 1}}, {{6000}}, 4, true, 3, 18000, 2, 0},
        // A pair is two pieces of one row: 3 and 5 of 1400 give 1 + 2 pairs, 3 of 900 one pair.
        // 11200 + 2700 mm with 11 kerfs = 13944 > 2 × 6004: 3 bars. Cut double: 3 × 1400 + 900
        // (3 × 1404 + 904 = 5116) on two bars, then 2 × 1400 + 900 (3712) single.
        CuttingCase{"PairsFromOneRowEach",
                    {{1400, 3, 1}, {1400, 5, 2}, {900, 3, 3}},
                    {{6000}},
                    4,
                    true,
                    3,
                    18000,
                    2,
                    0},
        // 5 × 1404 + 3 × 904 = 9732 > 6004: two bars, 1400 + 3 × 900 (4116) and 4 × 1400
        // (5616); no two bars alike, so no double cut, and the 1000 leftovers are not needed.
        CuttingCase{"OddQuantitiesWithLeftovers",
                    {{1400, 5, 1}, {900, 3, 2}},
                    {{6000}, {1000, 2, true, "L"}},
                    4,
                    true,
                    2,
                    12000,
                    0,
                    0},
        // 2 × 2500 + 3 × 2000 + 2 × 1500 + 2 × 1200 with 9 kerfs = 16436 > 2 × 6504: three
        // bars; 2500+1500+1200 (5212), 2000+2000+1500 (5512), 2500+2000+1200 (5712) all fit
        // 6004, so 18 m of 6000 bars, not 19 m with 6500 bars.
        CuttingCase{"ShorterStockLengthWhereItHolds",
                    {{2500, 2, 1}, {2000, 3, 2}, {1500, 2, 3}, {1200, 2, 4}},
                    {{6000}, {6500}},
                    4,
                    false,
                    3,
                    18000,
                    0,
                    0},
        // 2 × 2904 = 5808 <= 6004: one 6000 bar, the same length as two 3000 bars, fewer bars.
        CuttingCase{"SameLengthFewerBars", {{2900, 2, 1}}, {{3000}, {6000}}, 4, false, 1, 6000, 0, 0},
        // 2 × 2504 = 5008 and 5008 + 1204 > 6004: the 1200 goes to the 1300 leftover (1204 <=
        // 1304) rather than to a second new bar: 6000 + 1300 mm.
        CuttingCase{"LeftoverBeforeANewBar",
                    {{2500, 2, 1}, {1200, 1, 2}},
                    {{6000}, {1300, 1, true, "A"}},
                    4,
                    false,
                    2,
                    7300,
                    0,
                    1},
        // Kerf 0: 3 × 2000 = 6000 fills one bar; kerf 4: 3 × 2004 = 6012 > 6004, two bars.
        CuttingCase{"KerfZeroFillsTheBar", {{2000, 3, 1}}, {{6000}}, 0, false, 1, 6000, 0, 0},
        CuttingCase{"KerfTakesItsShare", {{2000, 3, 1}}, {{6000}}, 4, false, 2, 12000, 0, 0}),
    [](const ::testing::TestParamInfo<CuttingCase>& info) { return std::string(info.param.name); });

// The production window cuts the profiles of a batch side by side and counts on each worker
// giving the plan the optimiser gives the job alone: its limit counts its own work, and no state
// is shared between workers. Four jobs at once, each against the same job cut alone.
TEST(Optimiser, WorkersSideBySideGiveThePlansOfTheJobsCutAlone) {
    std::vector<Job> jobs;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> length(300, 2400);
        std::uniform_int_distribution<int> count(1, 6);
        std::vector<Piece> pieces;
        for (int i = 0; i < 12; ++i)
            pieces.push_back({length(random), count(random), i});
        jobs.push_back(makeJob(pieces, {{6000}, {6500}}));
    }
    std::vector<Result> alone;
    for (const Job& job : jobs)
        alone.push_back(solve(job));
    std::vector<std::unique_ptr<Optimiser>> workers;
    for (const Job& job : jobs) {
        workers.push_back(std::make_unique<Optimiser>());
        workers.back()->start(job);
    }
    for (size_t j = 0; j < jobs.size(); ++j) {
        SCOPED_TRACE(j);
        const Result r = workers[j]->result();
        expectSound(jobs[j], r);
        expectSamePlan(r, alone[j]);
    }
}

// A shop that cuts a job again gets the plan it got before, also when the job is far larger than
// its limit lets the optimiser finish: a limit in time would end such a job at another point each
// time, with other patterns. Each job is cut three times: alone, again, and in a worker
// beside two others that keep the machine busy.
TEST(Optimiser, TheSameJobGetsTheSamePlanEveryTime) {
    struct Case {
        const char* name;
        Job job;
    };
    std::vector<Case> cases;
    {
        // 167 triplets (501 pieces) filling bars of 1000 exactly, with a limit far below what the
        // column generation and the dives would take: every phase is stopped by the limit.
        std::mt19937 random(5);
        Job job = makeJob(piecesOf(tripletLengths(random, 167, true)), {{1000}}, 0);
        job.settings.workLimit = 3e7;
        cases.push_back({"triplets", job});
    }
    {
        // A window job with leftovers and double cut, stopped early as well.
        std::mt19937 random(9);
        std::uniform_int_distribution<int> length(300, 2500), count(1, 4);
        std::vector<Piece> pieces;
        for (int i = 0; i < 150; ++i)
            pieces.push_back({length(random), count(random), i});
        Job job = makeJob(pieces, {{6000}, {6500}, {2000, 3, true, "L1"}});
        job.settings.doubleCut = true;
        job.settings.workLimit = 3e7;
        cases.push_back({"window", job});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result first = solve(c.job);
        expectSound(c.job, first);
        expectSamePlan(solve(c.job), first);
        std::vector<std::unique_ptr<Optimiser>> workers;
        for (int k = 0; k < 3; ++k) {
            workers.push_back(std::make_unique<Optimiser>());
            workers.back()->start(c.job);
        }
        for (auto& worker : workers)
            expectSamePlan(worker->result(), first);
    }
}
