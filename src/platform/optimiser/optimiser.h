#pragma once
// The cutting optimiser: cuts profile pieces out of stock bars of several lengths (new bars and
// stored leftovers) with the saw kerf, the end trim and optional double cut, and reports the
// cutting patterns. The solver is a column generation over cutting patterns (the LP solved by
// CLP, knapsack pricing) followed by residual rounding and a repair step; `Optimiser` runs it on
// a worker thread that the caller polls and may cancel. Nothing here touches a widget.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace optimiser {

// One line of the job: `quantity` pieces of `length` mm. `reference` is the caller's own number
// (the row of the job sheet); the optimiser hands it back in the patterns.
struct Piece {
    int length = 0;
    int quantity = 1;
    int reference = 0;
};

// Stock bars of one length. `available` < 0 means as many as needed (new bars); stored leftovers
// give their count. `mark` is the storage mark of a leftover, handed back with the pattern.
struct StockBar {
    StockBar(int length = 0, int available = -1, bool leftover = false, QString mark = {})
        : length(length), available(available), leftover(leftover), mark(std::move(mark)) {}
    int length;
    int available;
    bool leftover;
    QString mark;
};

struct Settings {
    int kerf = 4;           // mm the saw takes at every cut
    int trim = 0;           // mm squared off the start of every bar before the first piece
    // Two bars clamped together: a double-cut pattern gives every piece twice. Patterns are cut
    // double where that costs no bar; the rest of the job, odd pieces included, is cut single.
    bool doubleCut = false;
    // Remainders from `forbiddenFrom` up to below `forbiddenTo` are neither dust nor a usable
    // leftover; the repair step moves pieces to get rid of them where it can. 0/0 = no band.
    int forbiddenFrom = 0;
    int forbiddenTo = 0;
    // The work the whole job may take, every phase included, in the optimiser's own units
    // (steps of its knapsacks, LP iterations by the LP's size, repairs). Counted, not timed: the
    // same job gets the same plan every time. A current processor does 3e8 to 5e8 units a second.
    double workLimit = 8e8;
};

struct Job {
    std::vector<Piece> pieces;
    std::vector<StockBar> stock;
    Settings settings;
};

// `quantity` bars (pairs of bars with double cut) of stock `stock` cut alike.
struct Pattern {
    int stock = 0;               // index into Job::stock
    int quantity = 0;            // how many times the pattern is cut
    bool doubleCut = false;      // each cut takes two bars
    std::vector<int> pieces;     // indexes into Job::pieces, in cutting order, longest first
    int remainder = 0;           // mm left of the bar after the last cut (0: none)
    int barsUsed() const { return quantity * (doubleCut ? 2 : 1); }
};

struct Result {
    std::vector<Pattern> patterns;
    std::vector<int> notCut;  // indexes of pieces longer than every stock bar can give
    int bars = 0;             // bars used, each bar of a double cut counted
    double lpBound = 0;       // lower bound of the relaxation in bars (when one stock length);
                              // with double cut, that of the job cut single, which bounds both
    bool lpExact = false;     // the column generation reached the LP optimum
    long long pieceLength = 0; // total length of the cut pieces, mm
    long long stockLength = 0; // total length of the bars used, mm
    long long remainderLength = 0;
    bool cancelled = false;
    double work = 0; // the optimiser's own units of work the job took (see Settings::workLimit)
    // Waste of the used bars in percent: everything that is not a piece, and everything that is
    // neither a piece nor a remainder kept as a leftover of at least `minLeftover` mm.
    double wastePercent() const;
    double wastePercentKeeping(int minLeftover) const;
};

// Runs the whole job in the calling thread. `cancel` may be null; `progress` (0..100) may be empty.
Result solve(const Job& job, const std::atomic<bool>* cancel = nullptr,
             const std::function<void(int)>& progress = {});

// The job on a worker thread: start it, poll `running` and `progress`, take the `result`.
class Optimiser {
public:
    Optimiser() = default;
    ~Optimiser();
    Optimiser(const Optimiser&) = delete;
    Optimiser& operator=(const Optimiser&) = delete;

    void start(Job job);
    bool running() const { return running_.load(); }
    // Called once on the worker thread when the job ends, or at once when it has ended already,
    // so that a caller waiting for it need not poll. An empty function takes the call back: once
    // that returns, the call is neither running nor coming.
    void whenFinished(std::function<void()> finished);
    int progress() const { return progress_.load(); }
    void cancel() { cancel_.store(true); }
    // Waits for the worker to end and hands over its result (empty and cancelled when the
    // worker failed or was cancelled).
    Result result();
    QString error() const;

private:
    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<int> progress_{0};
    mutable std::mutex mutex_;
    std::mutex finishedMutex_;
    std::function<void()> finished_;
    bool ended_ = false; // under finishedMutex_
    Result result_;
    QString error_;
};

// The plain bin-packing instance text: number of items, bar length, one item length per line.
struct BinPackingInstance {
    int barLength = 0;
    std::vector<int> items;
};
std::optional<BinPackingInstance> parseBinPacking(const QByteArray& text);

} // namespace optimiser
