#include "platform/optimiser/optimiser.h"

#include <ClpSimplex.hpp>
#include <QList>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <numeric>
#include <random>

namespace optimiser {

namespace {

constexpr double kEps = 1e-9;
constexpr double kArtificialCost = 1e4;
// Patterns in the relaxation from which the rounding closes those it can no longer use.
constexpr int kClosingColumns = 500;
// Steps of the coarse knapsack over a long bar.
constexpr int kCoarseSteps = 2000;
// No dive is started with less work left than a large LP solve may take.
constexpr double kLeastDiveWork = 5e7;
// Steps the exact fill of a few bars may take before the refill falls back to its greedy fill.
constexpr double kCompletionNodes = 5e4;

// One length of piece units to cut (a unit is one piece, or a pair of pieces with double cut).
struct Type {
    int length = 0;
    int weight = 0; // length + kerf: what the unit takes of a bar
    int demand = 0;
    std::vector<int> units; // piece index of every unit
};

struct Stock {
    int index = 0; // into Job::stock
    int length = 0;
    int capacity = 0;   // length - trim + kerf: the last piece needs no cut behind it
    int available = -1; // < 0: unlimited
    double cost = 1;
};

// One bar of a solution: how many units of each type it holds.
struct Bar {
    int stock = 0;                            // index into the subproblem's stocks
    std::vector<std::pair<int, int>> content; // (type, count), types ascending
    int load = 0;                             // sum of weights
};

// The optimiser's own measure of work: the steps its phases take, counted where they are taken
// (cells of the knapsacks, words of the subset sums, simplex iterations by the size of the LP,
// units tried by the repairs). Limits count this work, not time, so that the same job gets the
// same plan on every machine, under any load and however many jobs are cut beside it.
class WorkMeter {
public:
    void spend(double units) { spent_ += units; }
    double spent() const { return spent_; }

private:
    double spent_ = 0;
};

class Deadline {
public:
    Deadline(WorkMeter& meter, double units) : meter_(&meter), end_(meter.spent() + units) {}
    // A share of the work `outer` has left: a phase never runs past the job's own limit.
    Deadline(const Deadline& outer, double share)
        : meter_(outer.meter_), end_(outer.meter_->spent() + share * outer.left()) {}
    bool passed() const { return meter_->spent() >= end_; }
    double left() const { return std::max(0.0, end_ - meter_->spent()); }
    // Counts work done under this limit (and so under every limit of the job).
    void spend(double units) const { meter_->spend(units); }

private:
    WorkMeter* meter_;
    double end_;
};

// Bounded knapsack over weights: maximise value, every type at most `bound` times, by dynamic
// programming over the capacity with the bounds split into binary chunks.
class Knapsack {
public:
    // The cells of every solve are counted as work under `until`.
    explicit Knapsack(const Deadline& until) : until_(until) {}
    // Returns the best value and fills `counts` (per type).
    double solve(const std::vector<int>& weights, const std::vector<double>& values,
                 const std::vector<int>& bounds, int capacity, std::vector<int>& counts) {
        chunks_.clear();
        for (size_t i = 0; i < weights.size(); ++i) {
            if (values[i] <= kEps || weights[i] > capacity || bounds[i] <= 0)
                continue;
            int left = std::min(bounds[i], capacity / weights[i]);
            for (int part = 1; left > 0; part *= 2) {
                const int take = std::min(part, left);
                chunks_.push_back({static_cast<int>(i), take, weights[i] * take, values[i] * take});
                left -= take;
            }
        }
        counts.assign(weights.size(), 0);
        until_.spend(double(weights.size()));
        if (chunks_.empty())
            return 0;
        const size_t width = static_cast<size_t>(capacity) + 1;
        until_.spend(double(chunks_.size() + 1) * double(width));
        best_.assign(width, 0.0);
        taken_.assign(chunks_.size() * width, 0);
        for (size_t c = 0; c < chunks_.size(); ++c) {
            const Chunk& ch = chunks_[c];
            uint8_t* row = taken_.data() + c * width;
            for (int cap = capacity; cap >= ch.weight; --cap) {
                const double v = best_[static_cast<size_t>(cap - ch.weight)] + ch.value;
                if (v > best_[static_cast<size_t>(cap)] + kEps) {
                    best_[static_cast<size_t>(cap)] = v;
                    row[cap] = 1;
                }
            }
        }
        types_ = weights.size();
        capacity_ = capacity;
        patternAt(capacity, counts);
        return best_[static_cast<size_t>(capacity)];
    }

    // The best pattern that fits `room` (at most the capacity of the last solve) and its value.
    double patternAt(int room, std::vector<int>& counts) const {
        counts.assign(types_, 0);
        if (chunks_.empty())
            return 0;
        const size_t width = static_cast<size_t>(capacity_) + 1;
        int cap = room;
        for (size_t c = chunks_.size(); c-- > 0;) {
            if (taken_[c * width + static_cast<size_t>(cap)]) {
                counts[static_cast<size_t>(chunks_[c].type)] += chunks_[c].count;
                cap -= chunks_[c].weight;
            }
        }
        return best_[static_cast<size_t>(room)];
    }

private:
    struct Chunk {
        int type;
        int count;
        int weight;
        double value;
    };
    const Deadline& until_;
    std::vector<Chunk> chunks_;
    size_t types_ = 0;
    int capacity_ = 0;
    std::vector<double> best_;
    std::vector<uint8_t> taken_;
};

// Subset sum over weights, every type at most `bound` times: the fullest load that fits. A bitset
// of reachable loads, shifted once per binary chunk of a type, with the chunk that first reached
// each load kept to read the choice back. It stops as soon as the capacity itself is reached,
// which with many lengths is early, so it costs a small part of the valued knapsack above.
class SubsetSum {
public:
    // Returns the load and fills `counts` (per type); `work` grows by the words shifted.
    int solve(const std::vector<int>& weights, const std::vector<int>& bounds, int capacity,
              std::vector<int>& counts, double& work) {
        counts.assign(weights.size(), 0);
        if (capacity <= 0)
            return 0;
        // The weights stay the same from bar to bar: sorted once.
        if (order_.size() != weights.size()) {
            order_.resize(weights.size());
            std::iota(order_.begin(), order_.end(), 0);
            std::sort(order_.begin(), order_.end(), [&](int a, int b) {
                return weights[static_cast<size_t>(a)] > weights[static_cast<size_t>(b)];
            });
        }
        // Types nearest to half the room first, then outwards: two of them about the half often
        // fill the room exactly, and the search stops there after a few shifts instead of
        // working down from the longest.
        const int half = capacity / 2;
        size_t heavier = static_cast<size_t>(
            std::partition_point(order_.begin(), order_.end(),
                                 [&](int t) { return weights[static_cast<size_t>(t)] > half; }) -
            order_.begin());
        size_t lighter = heavier;
        auto next = [&]() {
            const bool up = heavier > 0 && weights[static_cast<size_t>(order_[heavier - 1])] <= capacity;
            const bool down = lighter < order_.size();
            if (!up && !down)
                return -1;
            if (up && (!down || weights[static_cast<size_t>(order_[heavier - 1])] - half <=
                                    half - weights[static_cast<size_t>(order_[lighter])]))
                return order_[--heavier];
            return order_[lighter++];
        };
        const size_t words = static_cast<size_t>(capacity) / 64 + 1;
        reach_.assign(words, 0);
        reach_[0] = 1;
        // The first chunk is read only for loads reached in this solve, each written when it was
        // first reached: the table is never cleared (clearing it was most of the work of a solve).
        if (first_.size() < static_cast<size_t>(capacity) + 1)
            first_.resize(static_cast<size_t>(capacity) + 1);
        const auto reached = [this](int load) {
            return (reach_[static_cast<size_t>(load) / 64] >> (static_cast<size_t>(load) % 64)) & 1;
        };
        chunks_.clear();
        for (int t = next(); t >= 0; t = next()) {
            const int w = weights[static_cast<size_t>(t)];
            if (w <= 0 || w > capacity || bounds[static_cast<size_t>(t)] <= 0)
                continue;
            int left = std::min(bounds[static_cast<size_t>(t)], capacity / w);
            for (int part = 1; left > 0; part *= 2) {
                const int take = std::min(part, left);
                left -= take;
                const int shift = w * take;
                if (shift > capacity)
                    break;
                const int chunk = static_cast<int>(chunks_.size());
                chunks_.push_back({t, take, shift});
                // New loads: old loads moved up by the chunk, taken from the top down so that a
                // word is read before it is written.
                const size_t ws = static_cast<size_t>(shift) / 64, bs = static_cast<size_t>(shift) % 64;
                for (size_t i = words; i-- > ws;) {
                    uint64_t moved = reach_[i - ws] << bs;
                    if (bs && i > ws)
                        moved |= reach_[i - ws - 1] >> (64 - bs);
                    uint64_t fresh = moved & ~reach_[i];
                    if (i == words - 1) {
                        const size_t top = static_cast<size_t>(capacity) % 64;
                        if (top < 63)
                            fresh &= (uint64_t{1} << (top + 1)) - 1;
                    }
                    while (fresh) {
                        const int bit = __builtin_ctzll(fresh);
                        first_[i * 64 + static_cast<size_t>(bit)] = chunk;
                        fresh &= fresh - 1;
                    }
                    reach_[i] |= moved;
                }
                work += double(words - ws);
                if (reached(capacity))
                    break;
            }
            if (reached(capacity))
                break;
        }
        int best = capacity;
        while (best > 0 && !reached(best))
            --best;
        for (int load = best; load > 0;) {
            const Chunk& c = chunks_[static_cast<size_t>(first_[static_cast<size_t>(load)])];
            counts[static_cast<size_t>(c.type)] += c.count;
            load -= c.weight;
        }
        return best;
    }

private:
    struct Chunk {
        int type;
        int count;
        int weight;
    };
    std::vector<int> order_;
    std::vector<uint64_t> reach_;
    std::vector<int> first_;
    std::vector<Chunk> chunks_;
};

// Packs units into a given number of bars of one capacity, if they fit: a depth-first search
// over whole bars, each bar the longest unit left and a completion of it, the fullest first.
// Only completions that leave no room for another unit are tried (a unit that still fits can
// always be moved there), and the room all the bars may leave is shared out as they are filled.
// Where a greedy fill leaves one bar over, the exact fill is usually a few choices away; the
// search gives up after `nodes` steps, counted as work.
class BinCompletion {
public:
    BinCompletion(const std::vector<int>& weights, int capacity, const Deadline& until)
        : weights_(weights), capacity_(capacity), until_(until) {
        order_.resize(weights.size());
        std::iota(order_.begin(), order_.end(), 0);
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            return weights[static_cast<size_t>(a)] > weights[static_cast<size_t>(b)];
        });
    }

    // The bars ((type, count), types ascending) holding every unit of `demand`, or nothing.
    std::optional<std::vector<std::vector<std::pair<int, int>>>> solve(const std::vector<int>& demand,
                                                                       int bars, double nodes) {
        // Only the lengths of these units take part: the search steps over them again and again.
        active_.clear();
        count_.clear();
        long long total = 0;
        for (const int t : order_) {
            const int n = demand[static_cast<size_t>(t)];
            if (n <= 0)
                continue;
            if (weights_[static_cast<size_t>(t)] > capacity_)
                return std::nullopt;
            active_.push_back(t);
            count_.push_back(n);
            total += static_cast<long long>(n) * weights_[static_cast<size_t>(t)];
        }
        until_.spend(double(order_.size()));
        const long long slack = static_cast<long long>(bars) * capacity_ - total;
        if (bars < 0 || slack < 0)
            return std::nullopt;
        nodesLeft_ = nodes;
        spent_ = 0;
        chosen_.clear();
        packed_.clear();
        const bool found = pack(bars, static_cast<int>(std::min<long long>(slack, INT_MAX)));
        until_.spend(spent_);
        if (!found)
            return std::nullopt;
        return packed_;
    }

private:
    int weight(size_t k) const { return weights_[static_cast<size_t>(active_[k])]; }

    // Fills the next bar and the rest behind it; `slack` is the room all the bars left may leave.
    bool pack(int bars, int slack) {
        size_t first = 0;
        while (first < count_.size() && count_[first] == 0)
            ++first;
        if (first == count_.size())
            return true;
        if (bars == 0 || nodesLeft_ <= 0)
            return false;
        // What the lighter units weigh together, to see early that a bar cannot be filled enough.
        std::vector<long long> suffix(count_.size() + 1, 0);
        for (size_t k = count_.size(); k-- > first;)
            suffix[k] = suffix[k + 1] + static_cast<long long>(count_[k]) * weight(k);
        spent_ += 2.0 * double(count_.size() - first) + 8;
        --count_[first];
        chosen_.push_back({static_cast<int>(first), 1});
        const size_t mark = chosen_.size();
        const bool found = complete(first, capacity_ - weight(first), capacity_, bars, slack, suffix, mark);
        chosen_.pop_back();
        ++count_[first];
        return found;
    }

    // Chooses how many units of position `k` onwards go into the bar being filled; `skipped` is
    // the lightest weight left out so far (a completion with room for it is not tried).
    bool complete(size_t k, int room, int skipped, int bars, int slack, const std::vector<long long>& suffix,
                  size_t mark) {
        if (--nodesLeft_ < 0)
            return false;
        spent_ += 4;
        while (k < count_.size() && (count_[k] == 0 || weight(k) > room)) {
            ++k;
            ++spent_;
        }
        if (k == count_.size()) {
            if (skipped <= room || room > slack)
                return false;
            if (!pack(bars - 1, slack - room))
                return false;
            // The bars behind this one put back what they took: its choices are on top again.
            std::map<int, int> content;
            for (size_t c = mark - 1; c < chosen_.size(); ++c)
                content[active_[static_cast<size_t>(chosen_[c].first)]] += chosen_[c].second;
            spent_ += double(chosen_.size() - mark + 1) * 4;
            packed_.emplace_back(content.begin(), content.end());
            return true;
        }
        // Even every lighter unit would leave more room than the bars may leave: no completion.
        if (room - suffix[k] > slack)
            return false;
        const int w = weight(k);
        for (int n = std::min(count_[k], room / w); n >= 0; --n) {
            if (n > 0) {
                count_[k] -= n;
                chosen_.push_back({static_cast<int>(k), n});
            }
            // Units of this length left out (the lengths fall, so it is the lightest left out).
            const bool found =
                complete(k + 1, room - n * w, count_[k] > 0 ? w : skipped, bars, slack, suffix, mark);
            if (n > 0) {
                chosen_.pop_back();
                count_[k] += n;
            }
            if (found)
                return true;
            if (nodesLeft_ < 0)
                return false;
        }
        return false;
    }

    const std::vector<int>& weights_;
    int capacity_;
    const Deadline& until_;
    std::vector<int> order_;                  // type indexes, heaviest first
    std::vector<int> active_;                 // those of the units to pack, heaviest first
    std::vector<int> count_;                  // units left, by position in `active_`
    std::vector<std::pair<int, int>> chosen_; // (position, count) of the bars being filled
    std::vector<std::vector<std::pair<int, int>>> packed_;
    double nodesLeft_ = 0;
    double spent_ = 0;
};

// Packs the units of `demand` into bars first-fit decreasing, opening the cheapest stock per
// length that holds the next unit. Units that fit no available stock are left in `demand`.
std::vector<Bar> firstFitDecreasing(const std::vector<Type>& types, std::vector<int>& demand,
                                    const std::vector<Stock>& stocks, std::vector<int>& stockLeft) {
    std::vector<int> order(types.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return types[static_cast<size_t>(a)].weight > types[static_cast<size_t>(b)].weight;
    });
    std::vector<Bar> bars;
    std::vector<std::map<int, int>> contents;
    // The room of every bar in a tree of maxima, so that the first bar with room for a unit is
    // found in a logarithmic walk: a linear scan costs seconds on jobs of tens of thousands.
    size_t leaves = 1;
    std::vector<int> room(2, -1);
    auto setRoom = [&](size_t bar, int value) {
        size_t i = leaves + bar;
        room[i] = value;
        for (i /= 2; i >= 1; i /= 2)
            room[i] = std::max(room[2 * i], room[2 * i + 1]);
    };
    auto grow = [&]() {
        std::vector<int> old(room.begin() + static_cast<long>(leaves), room.end());
        leaves *= 2;
        room.assign(2 * leaves, -1);
        for (size_t b = 0; b < old.size(); ++b)
            room[leaves + b] = old[b];
        for (size_t i = leaves - 1; i >= 1; --i)
            room[i] = std::max(room[2 * i], room[2 * i + 1]);
    };
    auto firstWithRoom = [&](int weight) {
        if (room[1] < weight)
            return -1;
        size_t i = 1;
        while (i < leaves)
            i = room[2 * i] >= weight ? 2 * i : 2 * i + 1;
        return static_cast<int>(i - leaves);
    };
    for (const int t : order) {
        const Type& type = types[static_cast<size_t>(t)];
        int& left = demand[static_cast<size_t>(t)];
        while (left > 0) {
            int chosen = firstWithRoom(type.weight);
            if (chosen < 0) {
                // A new bar: prefer the longest unlimited stock (fewest bars), then any stock
                // with bars left; the bars are shortened to the cheapest fitting stock later.
                int best = -1;
                for (size_t s = 0; s < stocks.size(); ++s) {
                    if (stocks[s].capacity < type.weight || stockLeft[s] == 0)
                        continue;
                    if (best < 0 || stocks[s].capacity > stocks[static_cast<size_t>(best)].capacity)
                        best = static_cast<int>(s);
                }
                if (best < 0)
                    break;
                if (stockLeft[static_cast<size_t>(best)] > 0)
                    --stockLeft[static_cast<size_t>(best)];
                bars.push_back({best, {}, 0});
                contents.emplace_back();
                chosen = static_cast<int>(bars.size()) - 1;
                if (bars.size() > leaves)
                    grow();
            }
            Bar& bar = bars[static_cast<size_t>(chosen)];
            bar.load += type.weight;
            ++contents[static_cast<size_t>(chosen)][t];
            setRoom(static_cast<size_t>(chosen), stocks[static_cast<size_t>(bar.stock)].capacity - bar.load);
            --left;
        }
    }
    for (size_t b = 0; b < bars.size(); ++b)
        bars[b].content.assign(contents[b].begin(), contents[b].end());
    return bars;
}

// Fills one bar after the other: the longest unit left goes in, then the bar is topped up
// greedily, each step taking the single unit or the pair of units that fills the gap best. Cheap
// enough for jobs of thousands of pieces, and close to exact fills where lengths are many.
std::vector<Bar> fillGreedyPairs(const std::vector<Type>& types, std::vector<int>& demand,
                                 const std::vector<Stock>& stocks, std::vector<int>& stockLeft) {
    std::map<int, std::vector<int>> byWeight; // weight -> types with units left
    for (size_t t = 0; t < types.size(); ++t)
        if (demand[t] > 0)
            byWeight[types[t].weight].push_back(static_cast<int>(t));
    auto takeUnit = [&](int weight) {
        auto it = byWeight.find(weight);
        const int t = it->second.back();
        if (--demand[static_cast<size_t>(t)] == 0) {
            it->second.pop_back();
            if (it->second.empty())
                byWeight.erase(it);
        }
        return t;
    };
    // The largest weight at most `room` (0: none), `skip` units of weight `except` held back.
    auto largestUpTo = [&](int room, int except, int skip) {
        auto it = byWeight.upper_bound(room);
        while (it != byWeight.begin()) {
            --it;
            if (it->first != except)
                return it->first;
            int units = 0;
            for (int t : it->second)
                units += demand[static_cast<size_t>(t)];
            if (units > skip)
                return it->first;
        }
        return 0;
    };
    int unlimited = -1;
    for (size_t s = 0; s < stocks.size(); ++s)
        if (stocks[s].available < 0 &&
            (unlimited < 0 || stocks[s].capacity > stocks[static_cast<size_t>(unlimited)].capacity))
            unlimited = static_cast<int>(s);
    std::vector<Bar> bars;
    while (!byWeight.empty()) {
        const int first = byWeight.rbegin()->first;
        int stock = -1;
        if (unlimited >= 0 && stocks[static_cast<size_t>(unlimited)].capacity >= first) {
            stock = unlimited;
        } else {
            for (size_t s = 0; s < stocks.size(); ++s)
                if (stockLeft[s] != 0 && stocks[s].capacity >= first &&
                    (stock < 0 || stocks[s].capacity > stocks[static_cast<size_t>(stock)].capacity))
                    stock = static_cast<int>(s);
        }
        if (stock < 0)
            break; // the longest unit fits no stock left: first-fit decreasing reports the rest
        if (stockLeft[static_cast<size_t>(stock)] > 0)
            --stockLeft[static_cast<size_t>(stock)];
        std::map<int, int> content;
        int room = stocks[static_cast<size_t>(stock)].capacity - first;
        ++content[takeUnit(first)];
        while (!byWeight.empty()) {
            const int single = largestUpTo(room, 0, 0);
            if (single == 0)
                break;
            // The best pair: a few candidates for the first unit, the best partner for each.
            int pairA = 0, pairB = 0;
            int tries = 0;
            for (auto it = byWeight.upper_bound(room); it != byWeight.begin() && tries < 40; ++tries) {
                --it;
                const int a = it->first;
                const int b = largestUpTo(room - a, a, 1);
                if (b > 0 && a + b > pairA + pairB) {
                    pairA = a;
                    pairB = b;
                }
                if (pairA + pairB == room)
                    break;
            }
            if (pairA + pairB > single && pairA + pairB <= room) {
                ++content[takeUnit(pairA)];
                ++content[takeUnit(pairB)];
                room -= pairA + pairB;
            } else {
                ++content[takeUnit(single)];
                room -= single;
            }
        }
        Bar bar{stock, {content.begin(), content.end()}, stocks[static_cast<size_t>(stock)].capacity - room};
        bars.push_back(std::move(bar));
    }
    for (Bar& bar : firstFitDecreasing(types, demand, stocks, stockLeft))
        bars.push_back(std::move(bar));
    return bars;
}

// Fills one bar after the other as full as a subset of the remaining units can: the longest
// unit left always goes in, the rest of the bar is a knapsack of the units by their weights.
// Better than first-fit decreasing where exact fills exist; used where the work is affordable
// (`budget` words of the subset sum), otherwise the units are left to first-fit decreasing.
std::vector<Bar> fillSequential(const std::vector<Type>& types, std::vector<int>& demand,
                                const std::vector<Stock>& stocks, std::vector<int>& stockLeft, double budget,
                                const std::atomic<bool>* cancel, const Deadline& until) {
    std::vector<Bar> bars;
    SubsetSum fill;
    std::vector<int> weights(types.size()), counts;
    for (size_t t = 0; t < types.size(); ++t)
        weights[t] = types[t].weight;
    double spent = 0;
    while (!(cancel && cancel->load())) {
        int longest = -1;
        for (size_t t = 0; t < types.size(); ++t)
            if (demand[t] > 0 && (longest < 0 || weights[t] > weights[static_cast<size_t>(longest)]))
                longest = static_cast<int>(t);
        if (longest < 0)
            break;
        double bestScore = -1;
        Bar best;
        for (size_t s = 0; s < stocks.size(); ++s) {
            const int room = stocks[s].capacity - weights[static_cast<size_t>(longest)];
            if (room < 0 || stockLeft[s] == 0)
                continue;
            --demand[static_cast<size_t>(longest)];
            const double before = spent;
            const double filled = fill.solve(weights, demand, room, counts, spent);
            // The words shifted, and those cleared and scanned for the fullest load.
            until.spend(spent - before + 2.0 * (room / 64 + 1) + double(types.size()));
            ++demand[static_cast<size_t>(longest)];
            ++counts[static_cast<size_t>(longest)];
            const double score = (filled + weights[static_cast<size_t>(longest)]) / stocks[s].cost;
            if (score > bestScore) {
                bestScore = score;
                best = Bar{static_cast<int>(s), {}, 0};
                for (size_t t = 0; t < counts.size(); ++t)
                    if (counts[t] > 0) {
                        best.content.emplace_back(static_cast<int>(t), counts[t]);
                        best.load += counts[t] * weights[t];
                    }
            }
        }
        if (bestScore < 0)
            break;
        if (cancel && cancel->load())
            return bars;
        if (spent > budget || until.passed()) {
            for (Bar& bar : fillGreedyPairs(types, demand, stocks, stockLeft))
                bars.push_back(std::move(bar));
            return bars;
        }
        for (const auto& [t, n] : best.content)
            demand[static_cast<size_t>(t)] -= n;
        if (stockLeft[static_cast<size_t>(best.stock)] > 0)
            --stockLeft[static_cast<size_t>(best.stock)];
        bars.push_back(std::move(best));
    }
    for (Bar& bar : firstFitDecreasing(types, demand, stocks, stockLeft))
        bars.push_back(std::move(bar));
    return bars;
}

// Column generation, residual rounding and repair for one set of units.
class Subproblem {
public:
    // `deadline` ends the whole subproblem; its phases take shares of what is left.
    Subproblem(std::vector<Type> types, std::vector<Stock> stocks, const Deadline& deadline,
               const std::atomic<bool>* cancel, std::function<void(int)> progress)
        : types_(std::move(types)), stocks_(std::move(stocks)), deadline_(deadline), cancel_(cancel),
          progress_(std::move(progress)) {}

    std::vector<Bar> run();
    double lpBound() const { return lpBound_; }
    bool lpExact() const { return lpExact_; }
    std::vector<int> uncut; // units per type that could not be placed

private:
    bool cancelled() const { return cancel_ && cancel_->load(); }
    void buildMaster();
    void addColumn(int stock, const std::vector<int>& counts);
    void flushColumns();
    // The work of one simplex iteration: a pass over the matrix and the rows.
    double lpIterationWork() const {
        return 8.0 * lp_.getNumRows() + 2.0 * lp_.getNumCols() + lp_.getNumElements();
    }
    // Prices new patterns until the LP is optimal. With `residual`, the LP's demand rows hold
    // what the rounding has left: no bound is taken from it and at most `rounds` LP solves run.
    void generateColumns(const std::vector<int>& bounds, bool residual, int rounds, const Deadline& until);
    // Rounds the LP's patterns down and solves what is left again. A dive (`dive` > 0) fixes only
    // the strongest pattern in each round before the LP is solved again (slower, but it keeps the
    // LP's view of the whole rest at every step); dive k starts with the k-th strongest pattern,
    // so that repeated dives go different ways.
    std::vector<Bar> roundResidual(const Deadline& own, int dive = 0);
    void repair(std::vector<Bar>& bars, const Deadline& until);
    void shortenBars(std::vector<Bar>& bars);
    void refill(std::vector<Bar>& bars, const Deadline& until);
    void avoidBand(std::vector<Bar>& bars);

public:
    int kerf = 0;
    int bandFrom = 0, bandTo = 0; // remainders to avoid

private:
    int load(const std::vector<std::pair<int, int>>& content) const;
    // The whole demand per type and the bars of every stock (< 0: unlimited).
    std::vector<int> fullDemand() const {
        std::vector<int> d(types_.size());
        for (size_t t = 0; t < types_.size(); ++t)
            d[t] = types_[t].demand;
        return d;
    }
    std::vector<int> fullStock() const {
        std::vector<int> left(stocks_.size());
        for (size_t s = 0; s < stocks_.size(); ++s)
            left[s] = stocks_[s].available;
        return left;
    }

    std::vector<Type> types_;
    std::vector<Stock> stocks_;
    const Deadline& deadline_;
    const std::atomic<bool>* cancel_;
    std::function<void(int)> progress_;

    ClpSimplex lp_;
    std::vector<int> stockRow_; // LP row of each limited stock, -1 when unlimited
    struct Column {
        int stock; // -1: artificial column of one type
        std::vector<std::pair<int, int>> content;
    };
    std::vector<Column> columns_;
    std::vector<CoinBigIndex> pendingStarts_{0};
    std::vector<int> pendingRows_;
    std::vector<double> pendingElements_, pendingCosts_;
    std::vector<Bar> heuristic_; // the filling heuristic's solution, made before the LP
    bool heuristicComplete_ = false;
    std::vector<Bar> firstFit_; // first-fit decreasing, for its columns and as a fallback
    bool firstFitComplete_ = false;
    double lpBound_ = 0;
    bool lpExact_ = false;
};

int Subproblem::load(const std::vector<std::pair<int, int>>& content) const {
    int sum = 0;
    for (const auto& [t, n] : content)
        sum += types_[static_cast<size_t>(t)].weight * n;
    return sum;
}

void Subproblem::addColumn(int stock, const std::vector<int>& counts) {
    std::vector<int> rows;
    std::vector<double> elements;
    Column column{stock, {}};
    for (size_t t = 0; t < counts.size(); ++t) {
        if (counts[t] > 0) {
            rows.push_back(static_cast<int>(t));
            elements.push_back(counts[t]);
            column.content.emplace_back(static_cast<int>(t), counts[t]);
        }
    }
    if (rows.empty())
        return;
    double cost = kArtificialCost;
    if (stock >= 0) {
        cost = stocks_[static_cast<size_t>(stock)].cost;
        if (stockRow_[static_cast<size_t>(stock)] >= 0) {
            rows.push_back(stockRow_[static_cast<size_t>(stock)]);
            elements.push_back(1);
        }
    }
    pendingRows_.insert(pendingRows_.end(), rows.begin(), rows.end());
    pendingElements_.insert(pendingElements_.end(), elements.begin(), elements.end());
    pendingStarts_.push_back(static_cast<CoinBigIndex>(pendingRows_.size()));
    pendingCosts_.push_back(cost);
    columns_.push_back(std::move(column));
}

// Columns go to the LP in one batch: added one by one, each copies the whole matrix.
void Subproblem::flushColumns() {
    const int n = static_cast<int>(pendingCosts_.size());
    if (n == 0)
        return;
    const std::vector<double> lower(static_cast<size_t>(n), 0.0), upper(static_cast<size_t>(n), COIN_DBL_MAX);
    lp_.addColumns(n, lower.data(), upper.data(), pendingCosts_.data(), pendingStarts_.data(),
                   pendingRows_.data(), pendingElements_.data());
    pendingStarts_.assign(1, 0);
    pendingRows_.clear();
    pendingElements_.clear();
    pendingCosts_.clear();
}

void Subproblem::buildMaster() {
    lp_.setLogLevel(0);
    int rows = static_cast<int>(types_.size());
    stockRow_.assign(stocks_.size(), -1);
    for (size_t s = 0; s < stocks_.size(); ++s)
        if (stocks_[s].available >= 0)
            stockRow_[s] = rows++;
    lp_.resize(rows, 0);
    for (size_t t = 0; t < types_.size(); ++t) {
        lp_.setRowLower(static_cast<int>(t), types_[t].demand);
        lp_.setRowUpper(static_cast<int>(t), COIN_DBL_MAX);
    }
    for (size_t s = 0; s < stocks_.size(); ++s) {
        if (stockRow_[s] >= 0) {
            lp_.setRowLower(stockRow_[s], -COIN_DBL_MAX);
            lp_.setRowUpper(stockRow_[s], stocks_[s].available);
        }
    }
    // An artificial column per type keeps the master feasible whatever the stock limits.
    for (size_t t = 0; t < types_.size(); ++t) {
        std::vector<int> counts(types_.size(), 0);
        counts[t] = 1;
        addColumn(-1, counts);
    }
    // The bars of the filling heuristic and one homogeneous pattern per type and stock: a good
    // start spares the generation most of its rounds.
    std::map<std::pair<int, std::vector<std::pair<int, int>>>, bool> seen;
    std::vector<Bar> start = heuristic_;
    start.insert(start.end(), firstFit_.begin(), firstFit_.end());
    for (const Bar& bar : start) {
        if (seen.emplace(std::make_pair(bar.stock, bar.content), true).second) {
            std::vector<int> counts(types_.size(), 0);
            for (const auto& [t, n] : bar.content)
                counts[static_cast<size_t>(t)] = n;
            addColumn(bar.stock, counts);
        }
    }
    for (size_t s = 0; s < stocks_.size(); ++s) {
        for (size_t t = 0; t < types_.size(); ++t) {
            const int n = std::min(types_[t].demand, stocks_[s].capacity / types_[t].weight);
            if (n <= 0)
                continue;
            std::vector<int> counts(types_.size(), 0);
            counts[t] = n;
            addColumn(static_cast<int>(s), counts);
        }
    }
}

void Subproblem::generateColumns(const std::vector<int>& bounds, bool residual, int rounds,
                                 const Deadline& until) {
    Knapsack knapsack(until);
    std::vector<int> weights(types_.size());
    for (size_t t = 0; t < types_.size(); ++t)
        weights[t] = types_[t].weight;
    long long totalWeight = 0;
    for (const Type& t : types_)
        totalWeight += static_cast<long long>(t.weight) * t.demand;
    int maxCapacity = 0;
    bool limited = false;
    for (const Stock& s : stocks_) {
        maxCapacity = std::max(maxCapacity, s.capacity);
        limited = limited || s.available >= 0;
    }
    // The continuous bound: every bar filled to the brim with the cheapest material.
    double cheapest = 1e300;
    for (const Stock& s : stocks_)
        cheapest = std::min(cheapest, s.cost / s.capacity);
    if (!residual)
        lpBound_ = totalWeight * cheapest;

    // Jobs of tens of thousands of units need many LP rounds within their time: fewer extra
    // patterns per round keep each round cheap. Small jobs take all they can get.
    long long units = 0;
    for (const int b : bounds)
        units += b;
    const double extraWork = units > 10000 ? 1.5e6 : 4e7;
    // The coarse lengths of long bars (every stock, or none): a step of a two-thousandth of the
    // bar, where every piece is many steps long, so that rounding costs a few per cent at most.
    struct Coarse {
        std::vector<int> up, down; // lengths in steps, rounded up and down
        int capacity = 0;          // the bar in whole steps
    };
    std::vector<Coarse> coarse;
    {
        int lightest = 0;
        for (size_t t = 0; t < types_.size(); ++t)
            if (bounds[t] > 0 && (lightest == 0 || weights[t] < lightest))
                lightest = weights[t];
        bool worth = lightest > 0;
        for (const Stock& s : stocks_)
            worth = worth && s.capacity >= kCoarseSteps * 10 && lightest >= 25 * (s.capacity / kCoarseSteps);
        for (size_t s = 0; s < stocks_.size() && worth; ++s) {
            const int step = stocks_[s].capacity / kCoarseSteps;
            Coarse c;
            for (const int w : weights) {
                c.up.push_back((w + step - 1) / step);
                c.down.push_back(w / step);
            }
            c.capacity = stocks_[s].capacity / step;
            coarse.push_back(std::move(c));
        }
    }
    std::vector<double> values(types_.size());
    std::vector<int> counts;
    std::vector<double> history;
    const bool wholeBars = std::all_of(stocks_.begin(), stocks_.end(),
                                       [](const Stock& s) { return std::abs(s.cost - 1.0) < kEps; });
    for (int iteration = 0;; ++iteration) {
        // After the rounding changed the demand the old basis stays dual feasible.
        // A large LP must not run past the phase either: its iterations are counted, each a pass
        // over the rows and the columns, and the solver stops at what the phase has left.
        flushColumns();
        const double perIteration = lpIterationWork();
        lp_.setMaximumIterations(static_cast<int>(std::min(1e9, std::max(1.0, until.left() / perIteration))));
        if (residual && iteration == 0)
            lp_.dual(0);
        else
            lp_.primal();
        until.spend(perIteration * (lp_.numberIterations() + 1));
        if (cancelled() || (residual && (iteration >= rounds || until.passed())))
            return;
        // Stopped at the limit: the duals are not optimal, so they price nothing and bound nothing.
        if (lp_.status() != 0)
            return;
        const double* duals = lp_.dualRowSolution();
        for (size_t t = 0; t < types_.size(); ++t)
            values[t] = std::max(0.0, duals[t]);
        bool added = false;
        // Cheap pricing first: greedy fills by value per mm, each started from another type.
        // Only when they find no improving pattern is the exact knapsack run; its value also
        // gives the bound below, so the bound is only updated on rounds that run it.
        std::vector<int> byRatio;
        for (size_t t = 0; t < types_.size(); ++t)
            if (values[t] > kEps && bounds[t] > 0)
                byRatio.push_back(static_cast<int>(t));
        std::sort(byRatio.begin(), byRatio.end(), [&](int a, int b) {
            return values[static_cast<size_t>(a)] / weights[static_cast<size_t>(a)] >
                   values[static_cast<size_t>(b)] / weights[static_cast<size_t>(b)];
        });
        std::vector<int> greedy(types_.size());
        until.spend(double(types_.size()) * 4);
        for (size_t s = 0; s < stocks_.size() && !byRatio.empty(); ++s) {
            const double stockDual = stockRow_[s] >= 0 ? duals[stockRow_[s]] : 0.0;
            const size_t starts = std::min<size_t>(byRatio.size(), 40);
            until.spend(double(starts) * double(byRatio.size() + types_.size()));
            for (size_t k = 0; k < starts; ++k) {
                std::fill(greedy.begin(), greedy.end(), 0);
                int room = stocks_[s].capacity;
                double value = 0;
                auto put = [&](int t) {
                    const size_t i = static_cast<size_t>(t);
                    const int n = std::min(bounds[i] - greedy[i], room / weights[i]);
                    if (n > 0) {
                        greedy[i] += n;
                        room -= n * weights[i];
                        value += n * values[i];
                    }
                };
                put(byRatio[k]);
                for (const int t : byRatio)
                    put(t);
                if (stocks_[s].cost - value - stockDual < -1e-7) {
                    addColumn(static_cast<int>(s), greedy);
                    added = true;
                }
            }
        }
        // Long bars: the knapsack over the bar's length in coarse steps, every round beside the
        // greedy fills (its best pattern makes the generation converge in far fewer rounds than
        // theirs). Lengths rounded down give a value no pattern exceeds, so that the bound below
        // holds without the exact knapsack (which there costs a hundred times more); where that
        // best pattern fits the bar with the true lengths, it is the exact answer. Otherwise
        // lengths rounded up give patterns that surely fit, and the exact knapsack runs only
        // when they price nothing.
        std::vector<double> best(stocks_.size());
        bool bounded = false, proven = false;
        if (!coarse.empty()) {
            bounded = proven = true;
            for (size_t s = 0; s < stocks_.size(); ++s) {
                const Coarse& c = coarse[s];
                const double stockDual = stockRow_[s] >= 0 ? duals[stockRow_[s]] : 0.0;
                best[s] = knapsack.solve(c.down, values, bounds, c.capacity, counts);
                long long length = 0;
                for (size_t t = 0; t < counts.size(); ++t)
                    length += static_cast<long long>(counts[t]) * weights[t];
                double value = best[s];
                if (length > stocks_[s].capacity) {
                    proven = false;
                    value = knapsack.solve(c.up, values, bounds, c.capacity, counts);
                }
                if (stocks_[s].cost - value - stockDual < -1e-7) {
                    addColumn(static_cast<int>(s), counts);
                    added = true;
                    std::vector<int> left = bounds;
                    for (int extra = 0; extra < 12; ++extra) {
                        for (size_t t = 0; t < counts.size(); ++t)
                            left[t] -= counts[t];
                        const double more = knapsack.solve(c.up, values, left, c.capacity, counts);
                        if (stocks_[s].cost - more - stockDual >= -1e-7)
                            break;
                        addColumn(static_cast<int>(s), counts);
                    }
                }
            }
        }
        // The rounding's rest needs good patterns, not a proof: there the coarse ones do.
        const bool exactPricing = !added && !proven && !(residual && !coarse.empty());
        bounded = bounded || exactPricing;
        for (size_t s = 0; s < stocks_.size() && exactPricing; ++s) {
            const double value = knapsack.solve(weights, values, bounds, stocks_[s].capacity, counts);
            best[s] = value;
            const double stockDual = stockRow_[s] >= 0 ? duals[stockRow_[s]] : 0.0;
            if (stocks_[s].cost - value - stockDual < -1e-7) {
                addColumn(static_cast<int>(s), counts);
                added = true;
                // More patterns from the units the found ones leave: several columns per LP
                // solve make the generation converge in far fewer rounds.
                std::vector<int> left = bounds;
                double work = double(types_.size()) * stocks_[s].capacity;
                for (int extra = 0; extra < 12 && work < extraWork; ++extra) {
                    for (size_t t = 0; t < counts.size(); ++t)
                        left[t] -= counts[t];
                    const double more = knapsack.solve(weights, values, left, stocks_[s].capacity, counts);
                    work += double(types_.size()) * stocks_[s].capacity;
                    if (stocks_[s].cost - more - stockDual >= -1e-7)
                        break;
                    addColumn(static_cast<int>(s), counts);
                }
            }
        }
        const double z = lp_.objectiveValue();
        if (residual) {
            if (!added)
                return;
            continue;
        }
        if (!added) {
            lpExact_ = true;
            lpBound_ = std::max(lpBound_, z);
            return;
        }
        // Lagrangian bound: the duals scaled down until no pattern of an unlimited stock prices
        // out (Farley's bound), the limited stocks counted with all their bars.
        double theta = bounded ? 1 : 0;
        for (size_t s = 0; s < stocks_.size() && bounded; ++s)
            if (stocks_[s].available < 0 && best[s] > kEps)
                theta = std::min(theta, stocks_[s].cost / best[s]);
        double bound = 0;
        for (size_t t = 0; t < types_.size(); ++t)
            bound += theta * values[t] * types_[t].demand;
        for (size_t s = 0; s < stocks_.size(); ++s)
            if (stocks_[s].available >= 0)
                bound += stocks_[s].available * std::min(0.0, stocks_[s].cost - theta * best[s]);
        if (bounded)
            lpBound_ = std::max(lpBound_, bound);
        // With whole bars as the cost, no integer solution gains from the last fractions of the
        // LP: stop once the bound and the LP round up alike. Otherwise stop when the gap is tiny.
        if (wholeBars ? std::ceil(lpBound_ - 1e-6) >= std::ceil(z - 1e-6) : z - lpBound_ <= 1e-3 * z)
            return;
        // Tail-off: the LP hardly moves any more.
        history.push_back(z);
        if (history.size() > 25 && history[history.size() - 26] - z < 1e-4 * std::max(1.0, z))
            return;
        if (progress_)
            progress_(std::min(70, 5 + iteration));
        if (until.passed())
            return;
    }
}

std::vector<Bar> Subproblem::roundResidual(const Deadline& own, int dive) {
    std::vector<int> demand = fullDemand();
    std::vector<int> stockLeft = fullStock();
    std::vector<Bar> bars;

    auto take = [&](const Column& column, int times) {
        int taken = 0;
        for (; taken < times; ++taken) {
            int& left = stockLeft[static_cast<size_t>(column.stock)];
            if (left == 0)
                break;
            Bar bar{column.stock, {}, 0};
            for (const auto& [t, n] : column.content) {
                const int k = std::min(n, demand[static_cast<size_t>(t)]);
                if (k > 0)
                    bar.content.emplace_back(t, k);
            }
            if (bar.content.empty())
                break;
            for (const auto& [t, n] : bar.content)
                demand[static_cast<size_t>(t)] -= n;
            bar.load = load(bar.content);
            bars.push_back(std::move(bar));
            if (left > 0)
                --left;
        }
        return taken;
    };

    for (int round = 0; round < (dive ? 2000 : 200); ++round) {
        if (cancelled())
            return {};
        const bool anyLeft = std::any_of(demand.begin(), demand.end(), [](int d) { return d > 0; });
        if (!anyLeft)
            break;
        // A dive starts from the whole job again: an earlier rounding left its rest in the LP.
        if (round > 0 || dive) {
            for (size_t t = 0; t < types_.size(); ++t)
                lp_.setRowLower(static_cast<int>(t), demand[t]);
            // Patterns holding a length that is cut to the full already are closed for the
            // rest of the rounding: on a large relaxation they only slow down every solve
            // (hundreds of them per dive). A small one solves faster as it is.
            const int columns = lp_.getNumCols();
            own.spend(double(columns) + double(types_.size()));
            for (int c = 0; c < columns && columns >= kClosingColumns; ++c) {
                const Column& column = columns_[static_cast<size_t>(c)];
                bool open = true;
                for (const auto& [t, n] : column.content)
                    open = open && demand[static_cast<size_t>(t)] > 0;
                lp_.setColumnUpper(c, open || column.stock < 0 ? COIN_DBL_MAX : 0.0);
            }
            for (size_t s = 0; s < stocks_.size(); ++s)
                if (stockRow_[s] >= 0)
                    lp_.setRowUpper(stockRow_[s], std::max(0, stockLeft[s]));
            // The patterns of the whole job rarely suit what is left: price new ones for the
            // residual demand (a few LP rounds, warm-started), so that the rest is again cut by
            // the LP's patterns rather than by a greedy finish.
            generateColumns(demand, true, dive ? 10 : 40, own);
        }
        const double* x = lp_.primalColumnSolution();
        std::vector<int> order;
        // Columns priced after the last solve have no value yet.
        const size_t solved = static_cast<size_t>(lp_.getNumCols());
        own.spend(double(solved) * 4);
        for (size_t c = 0; c < solved; ++c)
            if (columns_[c].stock >= 0 && x[c] > 1e-6)
                order.push_back(static_cast<int>(c));
        std::sort(order.begin(), order.end(), [&](int a, int b) { return x[a] > x[b]; });
        int taken = 0;
        if (dive) {
            // The strongest pattern is fixed, rounded up, and the LP solved again.
            const size_t first =
                round == 0 && !order.empty() ? static_cast<size_t>(dive - 1) % order.size() : 0;
            for (size_t k = first; k < order.size() && taken == 0; ++k) {
                const int c = order[k];
                taken = take(columns_[static_cast<size_t>(c)], static_cast<int>(std::ceil(x[c] - 1e-6)));
            }
        } else {
            for (const int c : order)
                taken += take(columns_[static_cast<size_t>(c)], static_cast<int>(std::floor(x[c] + 1e-6)));
        }
        if (taken == 0) {
            // Nothing whole: round the strongest pattern up once and solve the rest again.
            for (const int c : order)
                if ((taken = take(columns_[static_cast<size_t>(c)], 1)) > 0)
                    break;
        }
        if (taken == 0 || own.passed())
            break;
        if (progress_)
            progress_(std::min(90, 70 + round));
    }
    // What the LP leaves (or could not place in time) goes first-fit decreasing.
    for (Bar& bar : fillSequential(types_, demand, stocks_, stockLeft, 5e7, cancel_, deadline_))
        bars.push_back(std::move(bar));
    uncut = demand;
    return bars;
}

// Tries to empty the least filled bars: their units go into a pool, the other bars swap their
// units for larger ones from the pool (one for one, one for two, two for one) so that the pool
// shrinks, and whatever of the pool fits a gap is put there. A bar is given up when its units
// cannot all be placed within a few passes.
void Subproblem::repair(std::vector<Bar>& bars, const Deadline& own) {
    if (bars.size() < 2)
        return;
    auto cap = [&](const Bar& b) { return stocks_[static_cast<size_t>(b.stock)].capacity; };
    auto expand = [&](const Bar& b) {
        std::vector<int> units;
        for (const auto& [t, n] : b.content)
            for (int i = 0; i < n; ++i)
                units.push_back(t);
        return units;
    };
    auto weight = [&](int t) { return types_[static_cast<size_t>(t)].weight; };

    std::vector<size_t> tried; // bars (by their place) that could not be emptied since the last gain
    for (int attempt = 0; attempt < 200 && !own.passed() && !cancelled(); ++attempt) {
        // The bar to empty: the one with the most free room relative to its capacity that has
        // not failed yet.
        size_t victim = bars.size();
        double worst = -1;
        for (size_t b = 0; b < bars.size(); ++b) {
            const double free = 1.0 - double(bars[b].load) / cap(bars[b]);
            if (free > worst && std::find(tried.begin(), tried.end(), b) == tried.end()) {
                worst = free;
                victim = b;
            }
        }
        if (victim == bars.size())
            return;
        std::vector<std::vector<int>> units;
        std::vector<int> caps;
        for (size_t b = 0; b < bars.size(); ++b) {
            if (b == victim)
                continue;
            units.push_back(expand(bars[b]));
            caps.push_back(cap(bars[b]));
        }
        std::vector<int> pool = expand(bars[victim]);
        auto loadOf = [&](const std::vector<int>& u) {
            int s = 0;
            for (int t : u)
                s += weight(t);
            return s;
        };
        std::vector<int> loads;
        for (const auto& u : units)
            loads.push_back(loadOf(u));

        // Swaps that make the bar fuller and the pool lighter (each gain is strictly positive,
        // so the passes end).
        double steps = double(bars.size()) * 4;
        for (const auto& u : units)
            steps += double(u.size());
        auto swapWithPool = [&](std::vector<int>& u, int& load, int capacity, std::vector<int>& pool) {
            const int room = capacity - load;
            steps += double(u.size() + 1) * double(pool.size() + 1);
            for (size_t i = 0; i < u.size(); ++i)
                for (size_t p = 0; p < pool.size(); ++p) {
                    const int gain = weight(pool[p]) - weight(u[i]);
                    if (gain > 0 && gain <= room) {
                        std::swap(u[i], pool[p]);
                        load += gain;
                        return true;
                    }
                }
            steps += double(u.size()) * double(u.size()) * double(pool.size() + 1) / 2;
            for (size_t i = 0; i < u.size(); ++i)
                for (size_t j = i + 1; j < u.size(); ++j)
                    for (size_t p = 0; p < pool.size(); ++p) {
                        const int gain = weight(pool[p]) - weight(u[i]) - weight(u[j]);
                        if (gain > 0 && gain <= room) {
                            const int a = u[i], c = u[j];
                            u[i] = pool[p];
                            u.erase(u.begin() + static_cast<long>(j));
                            pool[p] = a;
                            pool.push_back(c);
                            load += gain;
                            return true;
                        }
                    }
            steps += double(u.size()) * double(pool.size()) * double(pool.size()) / 2;
            for (size_t i = 0; i < u.size(); ++i)
                for (size_t p = 0; p < pool.size(); ++p)
                    for (size_t q = p + 1; q < pool.size(); ++q) {
                        const int gain = weight(pool[p]) + weight(pool[q]) - weight(u[i]);
                        if (gain > 0 && gain <= room) {
                            const int a = u[i];
                            u[i] = pool[p];
                            u.push_back(pool[q]);
                            pool.erase(pool.begin() + static_cast<long>(q));
                            pool[p] = a;
                            load += gain;
                            return true;
                        }
                    }
            return false;
        };
        for (int pass = 0; pass < 30 && !pool.empty(); ++pass) {
            std::sort(pool.begin(), pool.end(), [&](int a, int b) { return weight(a) > weight(b); });
            // Fill gaps, best fit.
            steps += double(pool.size()) * double(units.size() + 4);
            for (size_t p = 0; p < pool.size();) {
                int best = -1;
                for (size_t b = 0; b < units.size(); ++b) {
                    const int room = caps[b] - loads[b];
                    if (room >= weight(pool[p]) && (best < 0 || room < caps[static_cast<size_t>(best)] -
                                                                           loads[static_cast<size_t>(best)]))
                        best = static_cast<int>(b);
                }
                if (best >= 0) {
                    units[static_cast<size_t>(best)].push_back(pool[p]);
                    loads[static_cast<size_t>(best)] += weight(pool[p]);
                    pool.erase(pool.begin() + static_cast<long>(p));
                } else {
                    ++p;
                }
            }
            if (pool.empty())
                break;
            bool improved = false;
            for (size_t b = 0; b < units.size() && !pool.empty(); ++b)
                improved = swapWithPool(units[b], loads[b], caps[b], pool) || improved;
            if (!improved)
                break;
        }
        own.spend(steps);
        if (!pool.empty()) {
            tried.push_back(victim); // this bar stays; try the next one
            continue;
        }
        tried.clear();
        std::vector<Bar> rebuilt;
        size_t k = 0;
        for (size_t b = 0; b < bars.size(); ++b) {
            if (b == victim)
                continue;
            std::map<int, int> content;
            for (int t : units[k])
                ++content[t];
            Bar bar{bars[b].stock, {content.begin(), content.end()}, loads[k]};
            rebuilt.push_back(std::move(bar));
            ++k;
        }
        bars = std::move(rebuilt);
    }
}

// Takes the least filled bars with a few random others apart and fills their units again bar
// by bar with the knapsack (whole bars of one length: the exact fill of one bar fewer first, which
// the greedy fill misses where every bar must be full); keeps the new bars when they cost less. The waste of
// a good solution sits in a few bars, so small sets are enough, and small sets keep the knapsack cheap.
void Subproblem::refill(std::vector<Bar>& bars, const Deadline& until) {
    std::mt19937 random(12345);
    const int floorBars = static_cast<int>(std::ceil(lpBound_ - 1e-6));
    const bool wholeBars = std::all_of(stocks_.begin(), stocks_.end(), [](const Stock& s) {
        return s.available < 0 && std::abs(s.cost - 1.0) < kEps;
    });
    std::vector<int> weights(types_.size());
    for (size_t t = 0; t < types_.size(); ++t)
        weights[t] = types_[t].weight;
    BinCompletion exact(weights, stocks_.front().capacity, until);
    for (int round = 0; round < 400 && !until.passed() && !cancelled() && bars.size() > 1; ++round) {
        if (wholeBars && static_cast<int>(bars.size()) <= floorBars)
            return; // already at the bound
        until.spend(double(bars.size()) * 16 + double(types_.size() + stocks_.size()));
        std::vector<size_t> order(bars.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return double(bars[a].load) / stocks_[static_cast<size_t>(bars[a].stock)].capacity <
                   double(bars[b].load) / stocks_[static_cast<size_t>(bars[b].stock)].capacity;
        });
        const size_t worst = std::min<size_t>(bars.size(), 4 + static_cast<size_t>(round % 16));
        std::vector<char> chosen(bars.size(), 0);
        for (size_t i = 0; i < worst; ++i)
            chosen[order[i]] = 1;
        std::uniform_int_distribution<size_t> pick(0, bars.size() - 1);
        for (int extra = 0; extra < 10; ++extra)
            chosen[pick(random)] = 1;
        std::vector<int> demand(types_.size(), 0);
        std::vector<int> stockLeft(stocks_.size());
        for (size_t st = 0; st < stocks_.size(); ++st)
            stockLeft[st] = stocks_[st].available;
        double before = 0;
        for (size_t b = 0; b < bars.size(); ++b) {
            const size_t st = static_cast<size_t>(bars[b].stock);
            if (chosen[b]) {
                for (const auto& [t, n] : bars[b].content)
                    demand[static_cast<size_t>(t)] += n;
                before += stocks_[st].cost;
            } else if (stockLeft[st] > 0) {
                --stockLeft[st];
            }
        }
        std::vector<Bar> again;
        // Whole bars of one length: first look for the units' exact fill of one bar fewer.
        if (wholeBars && before > 1.5) {
            if (auto packed =
                    exact.solve(demand, static_cast<int>(std::lround(before)) - 1, kCompletionNodes)) {
                for (auto& content : *packed) {
                    const int l = load(content);
                    again.push_back({0, std::move(content), l});
                }
                std::fill(demand.begin(), demand.end(), 0);
            }
        }
        if (again.empty())
            again = fillSequential(types_, demand, stocks_, stockLeft, 2e8, cancel_, until);
        if (std::any_of(demand.begin(), demand.end(), [](int d) { return d > 0; }))
            continue;
        double after = 0;
        for (const Bar& b : again)
            after += stocks_[static_cast<size_t>(b.stock)].cost;
        if (after < before - kEps) {
            std::vector<Bar> kept;
            for (size_t b = 0; b < bars.size(); ++b)
                if (!chosen[b])
                    kept.push_back(std::move(bars[b]));
            for (Bar& b : again)
                kept.push_back(std::move(b));
            bars = std::move(kept);
        }
    }
}

// Remainders in the forbidden band are neither dust nor a leftover worth keeping: swap one unit
// between two bars where that moves a remainder out of the band without moving another into it.
void Subproblem::avoidBand(std::vector<Bar>& bars) {
    if (bandFrom >= bandTo || bars.size() > 600)
        return;
    auto rest = [&](const Bar& b, int load) {
        return std::max(0, stocks_[static_cast<size_t>(b.stock)].capacity - kerf - load);
    };
    auto inBand = [&](int r) { return r >= bandFrom && r < bandTo; };
    auto weightOf = [&](int t) { return types_[static_cast<size_t>(t)].weight; };
    auto move = [&](Bar& bar, int from, int to) {
        for (auto& [t, n] : bar.content)
            if (t == from)
                --n;
        bool found = false;
        for (auto& [t, n] : bar.content)
            if (t == to) {
                ++n;
                found = true;
            }
        if (!found)
            bar.content.emplace_back(to, 1);
        bar.content.erase(std::remove_if(bar.content.begin(), bar.content.end(),
                                         [](const std::pair<int, int>& c) { return c.second <= 0; }),
                          bar.content.end());
        std::sort(bar.content.begin(), bar.content.end());
        bar.load += weightOf(to) - weightOf(from);
    };
    for (size_t a = 0; a < bars.size(); ++a) {
        if (!inBand(rest(bars[a], bars[a].load)))
            continue;
        bool done = false;
        for (size_t b = 0; b < bars.size() && !done; ++b) {
            if (b == a)
                continue;
            const bool bWasIn = inBand(rest(bars[b], bars[b].load));
            for (const auto& [ti, ni] : bars[a].content) {
                for (const auto& [tj, nj] : bars[b].content) {
                    const int delta = weightOf(tj) - weightOf(ti);
                    if (delta == 0)
                        continue;
                    const int la = bars[a].load + delta, lb = bars[b].load - delta;
                    if (la > stocks_[static_cast<size_t>(bars[a].stock)].capacity ||
                        lb > stocks_[static_cast<size_t>(bars[b].stock)].capacity)
                        continue;
                    if (inBand(rest(bars[a], la)) || (inBand(rest(bars[b], lb)) && !bWasIn))
                        continue;
                    const int from = ti, to = tj;
                    move(bars[a], from, to);
                    move(bars[b], to, from);
                    done = true;
                    break;
                }
                if (done)
                    break;
            }
        }
    }
}

// Each bar is moved to the cheapest stock that holds its load and still has bars.
void Subproblem::shortenBars(std::vector<Bar>& bars) {
    std::vector<int> used(stocks_.size(), 0);
    for (const Bar& b : bars)
        ++used[static_cast<size_t>(b.stock)];
    std::sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.load < b.load; });
    for (Bar& bar : bars) {
        int best = bar.stock;
        for (size_t s = 0; s < stocks_.size(); ++s) {
            const Stock& st = stocks_[s];
            if (st.capacity < bar.load || (st.available >= 0 && used[s] >= st.available))
                continue;
            if (st.cost < stocks_[static_cast<size_t>(best)].cost - kEps)
                best = static_cast<int>(s);
        }
        if (best != bar.stock) {
            --used[static_cast<size_t>(bar.stock)];
            ++used[static_cast<size_t>(best)];
            bar.stock = best;
        }
    }
}

std::vector<Bar> Subproblem::run() {
    uncut.assign(types_.size(), 0);
    if (types_.empty())
        return {};
    {
        std::vector<int> demand = fullDemand();
        std::vector<int> stockLeft = fullStock();
        const Deadline heuristicTime(deadline_, 0.6);
        heuristic_ = fillSequential(types_, demand, stocks_, stockLeft, 5e8, cancel_, heuristicTime);
        heuristicComplete_ = std::all_of(demand.begin(), demand.end(), [](int d) { return d == 0; });
        if (cancelled())
            return {};
        demand = fullDemand();
        stockLeft = fullStock();
        firstFit_ = firstFitDecreasing(types_, demand, stocks_, stockLeft);
        firstFitComplete_ = std::all_of(demand.begin(), demand.end(), [](int d) { return d == 0; });
    }
    // Whole new bars only: a fill that already reaches the continuous bound (every bar filled to
    // the brim) cannot be beaten, and the LP would only prove it at length.
    const bool wholeBars = std::all_of(stocks_.begin(), stocks_.end(), [](const Stock& s) {
        return s.available < 0 && std::abs(s.cost - 1.0) < kEps;
    });
    if (wholeBars && heuristicComplete_) {
        long long totalWeight = 0;
        int widest = 0;
        for (const Type& t : types_)
            totalWeight += static_cast<long long>(t.weight) * t.demand;
        for (const Stock& s : stocks_)
            widest = std::max(widest, s.capacity);
        lpBound_ = double(totalWeight) / widest;
        if (static_cast<double>(heuristic_.size()) <= std::ceil(lpBound_ - 1e-6)) {
            std::vector<Bar> bars = heuristic_;
            shortenBars(bars);
            avoidBand(bars);
            if (progress_)
                progress_(95);
            return bars;
        }
        // One bar over the bound with thousands of lengths: the LP would not even converge in
        // the time, and its rounding would land further off. Only the local repairs may save
        // that last bar.
        if (types_.size() > 1000 &&
            static_cast<double>(heuristic_.size()) <= std::ceil(lpBound_ - 1e-6) + 1) {
            std::vector<Bar> bars = heuristic_;
            repair(bars, Deadline(deadline_, 0.4));
            refill(bars, Deadline(deadline_, 0.9));
            shortenBars(bars);
            avoidBand(bars);
            if (progress_)
                progress_(95);
            return bars;
        }
    }
    buildMaster();
    if (progress_)
        progress_(5);
    generateColumns(fullDemand(), false, 0, Deadline(deadline_, 0.6));
    if (cancelled())
        return {};
    std::vector<Bar> bars = roundResidual(Deadline(deadline_, 0.6));
    if (cancelled())
        return {};
    // The filling heuristic on its own sometimes beats a rounding cut short by the deadline.
    std::vector<Bar> ffd = heuristic_;
    auto cost = [&](const std::vector<Bar>& bs) {
        double c = 0;
        for (const Bar& b : bs)
            c += stocks_[static_cast<size_t>(b.stock)].cost;
        return c;
    };
    // The repair gets its own short time after the column generation, shared by the candidates.
    const Deadline repairTime(deadline_, 0.4);
    repair(bars, repairTime);
    shortenBars(bars);
    for (auto [candidate, complete] :
         {std::pair{&ffd, heuristicComplete_}, std::pair{&firstFit_, firstFitComplete_}}) {
        if (!complete)
            continue;
        repair(*candidate, repairTime);
        shortenBars(*candidate);
        if (cost(*candidate) < cost(bars) - kEps)
            bars = *candidate;
    }
    const Deadline refillTime(deadline_, 0.9);
    refill(bars, refillTime);
    shortenBars(bars);
    // Still above the bound with time to spare: dive through the LP, a few times from other
    // first patterns, and keep a dive that costs less. The bound is often not reachable at all
    // (pieces that do not add up to a bar), so the dives are few rather than until the limit;
    // none is started in the last moments, where a single LP solve could overrun it.
    for (int dive = 1;
         dive <= 8 && wholeBars && static_cast<double>(bars.size()) > std::ceil(lpBound_ - 1e-6) &&
         deadline_.left() > kLeastDiveWork && !cancelled();
         ++dive) {
        const std::vector<int> rounded = uncut;
        std::vector<Bar> dived = roundResidual(Deadline(deadline_, 0.7), dive);
        if (!cancelled() && std::all_of(uncut.begin(), uncut.end(), [](int d) { return d == 0; })) {
            repair(dived, Deadline(deadline_, 0.3));
            refill(dived, Deadline(deadline_, 0.3));
            shortenBars(dived);
            if (cost(dived) < cost(bars) - kEps)
                bars = std::move(dived);
            else
                uncut = rounded;
        } else {
            uncut = rounded;
        }
    }
    avoidBand(bars);
    if (progress_)
        progress_(95);
    return bars;
}

} // namespace

double Result::wastePercent() const {
    return stockLength > 0 ? 100.0 * double(stockLength - pieceLength) / double(stockLength) : 0.0;
}

double Result::wastePercentKeeping(int minLeftover) const {
    if (stockLength <= 0)
        return 0;
    long long kept = 0;
    for (const Pattern& p : patterns)
        if (p.remainder >= minLeftover && p.remainder > 0)
            kept += static_cast<long long>(p.remainder) * p.barsUsed();
    return 100.0 * double(stockLength - pieceLength - kept) / double(stockLength);
}

namespace {

// A bar of a plan: the job's stock it is cut from and how many units of each piece length it
// holds (a unit is one piece, or a pair of equal pieces of one row on a double-cut bar).
struct PlannedBar {
    int stock = 0;                            // index into Job::stock
    std::vector<std::pair<int, int>> content; // (piece length, units)
    double cost = 0;
    double fill = 0; // load over capacity
};

// One way of cutting the whole job.
struct Plan {
    std::vector<PlannedBar> doubles; // each cut from two clamped bars
    std::vector<PlannedBar> singles;
    double bound = 0;
    bool exact = true;
    long long uncut = 0; // pieces that found no bar (stock limits)
    bool cancelled = false;
    double cost() const {
        double c = 0;
        for (const PlannedBar& b : doubles)
            c += 2 * b.cost;
        for (const PlannedBar& b : singles)
            c += b.cost;
        return c;
    }
    int bars() const { return static_cast<int>(2 * doubles.size() + singles.size()); }
    // Fewer pieces left uncut, then less stock (leftovers counted a little cheaper), then fewer
    // bars, then more bars cut in pairs: the saw's time comes after the material.
    bool betterThan(const Plan& other) const {
        if (uncut != other.uncut)
            return uncut < other.uncut;
        const double a = cost(), b = other.cost();
        if (std::abs(a - b) > 1e-6)
            return a < b;
        if (bars() != other.bars())
            return bars() < other.bars();
        return doubles.size() > other.doubles.size();
    }
};

class Planner {
public:
    Planner(const Job& job, std::vector<Stock> stocks, const std::atomic<bool>* cancel,
            std::function<void(int)> progress)
        : job_(job), stocks_(std::move(stocks)), cancel_(cancel), progress_(std::move(progress)) {}

    bool cancelled() const { return cancel_ && cancel_->load(); }

    // Cuts `pairs` units cut double and then `singles` units cut single (per piece length) from
    // the stocks `allowed` (indexes into the planner's stocks), the double-cut bars of `kept`
    // being already fixed.
    Plan plan(const std::map<int, int>& pairs, const std::map<int, int>& singles,
              const std::vector<int>& allowed, const Deadline& until,
              const std::vector<PlannedBar>& kept = {}) {
        Plan out;
        out.doubles = kept;
        std::vector<int> used(stocks_.size(), 0);
        auto useOf = [&](const std::vector<PlannedBar>& bars, int copies) {
            for (const PlannedBar& b : bars)
                for (size_t s = 0; s < stocks_.size(); ++s)
                    if (stocks_[s].index == b.stock)
                        used[s] += copies;
        };
        useOf(kept, 2);
        const bool both = !pairs.empty() && !singles.empty();
        for (auto [demand, copies] : {std::pair{&pairs, 2}, std::pair{&singles, 1}}) {
            if (demand->empty())
                continue;
            const Deadline share(until, copies == 2 && both ? 0.5 : 1.0);
            std::vector<Stock> sub;
            for (const int s : allowed) {
                Stock st = stocks_[static_cast<size_t>(s)];
                if (st.available >= 0)
                    st.available = std::max(0, st.available - used[static_cast<size_t>(s)]) / copies;
                if (st.available != 0)
                    sub.push_back(st);
            }
            std::vector<PlannedBar> bars;
            if (!cutUnits(*demand, sub, share, bars, out, copies))
                return Plan{{}, {}, 0, false, 0, true};
            useOf(bars, copies);
            auto& into = copies == 2 ? out.doubles : out.singles;
            into.insert(into.end(), bars.begin(), bars.end());
        }
        return out;
    }

private:
    bool cutUnits(const std::map<int, int>& demand, const std::vector<Stock>& sub, const Deadline& until,
                  std::vector<PlannedBar>& bars, Plan& out, int copies) {
        std::vector<Type> types;
        for (const auto& [length, count] : demand)
            if (count > 0)
                types.push_back({length, length + job_.settings.kerf, count, {}});
        long long units = 0;
        for (const Type& t : types)
            units += t.demand;
        if (types.empty())
            return true;
        if (sub.empty()) {
            out.uncut += units * copies;
            return true;
        }
        Subproblem problem(types, sub, until, cancel_, progress_);
        problem.kerf = job_.settings.kerf;
        problem.bandFrom = job_.settings.forbiddenFrom;
        problem.bandTo = job_.settings.forbiddenTo;
        const std::vector<Bar> cut = problem.run();
        if (cancelled())
            return false;
        for (const Bar& b : cut) {
            const Stock& st = sub[static_cast<size_t>(b.stock)];
            PlannedBar planned{st.index, {}, st.cost, double(b.load) / st.capacity};
            for (const auto& [t, n] : b.content) {
                planned.content.emplace_back(types[static_cast<size_t>(t)].length, n);
                units -= n;
            }
            bars.push_back(std::move(planned));
        }
        out.uncut += units * copies;
        out.bound += problem.lpBound() * copies;
        out.exact = out.exact && problem.lpExact();
        return true;
    }

    const Job& job_;
    std::vector<Stock> stocks_;
    const std::atomic<bool>* cancel_;
    std::function<void(int)> progress_;
};

// Bars of a single-cut plan that come in identical twos are cut as one double-cut bar, as far
// as the rows hold pairs of each length (`pairable`): the same bars, half the sawing.
Plan pairIdentical(Plan plan, std::map<int, int> pairable) {
    std::map<std::pair<int, std::vector<std::pair<int, int>>>, std::vector<size_t>> alike;
    for (size_t b = 0; b < plan.singles.size(); ++b)
        alike[{plan.singles[b].stock, plan.singles[b].content}].push_back(b);
    std::vector<char> paired(plan.singles.size(), 0);
    for (const auto& [key, bars] : alike) {
        for (size_t k = 0; k + 1 < bars.size(); k += 2) {
            bool fits = true;
            for (const auto& [length, n] : key.second)
                fits = fits && pairable[length] >= n;
            if (!fits)
                break;
            for (const auto& [length, n] : key.second)
                pairable[length] -= n;
            plan.doubles.push_back(plan.singles[bars[k]]);
            paired[bars[k]] = paired[bars[k + 1]] = 1;
        }
    }
    std::vector<PlannedBar> rest;
    for (size_t b = 0; b < plan.singles.size(); ++b)
        if (!paired[b])
            rest.push_back(std::move(plan.singles[b]));
    plan.singles = std::move(rest);
    return plan;
}

} // namespace

Result solve(const Job& job, const std::atomic<bool>* cancel, const std::function<void(int)>& progress) {
    Result result;
    const Settings& set = job.settings;
    // The whole job, every candidate plan included, keeps to the limit.
    WorkMeter meter;
    const Deadline whole(meter, std::max(1e6, set.workLimit));
    // The plans leave a little for writing the chosen one out, which grows with the job.
    const Deadline deadline(whole, 0.95);
    auto report = [&](int value) {
        if (progress)
            progress(value);
    };
    report(0);

    std::vector<Stock> stocks;
    double longest = 1;
    for (const StockBar& s : job.stock)
        longest = std::max(longest, double(s.length));
    for (size_t i = 0; i < job.stock.size(); ++i) {
        const StockBar& s = job.stock[i];
        const int capacity = s.length - set.trim + set.kerf;
        if (s.length <= 0 || capacity <= set.kerf || s.available == 0)
            continue;
        // Cost in bars of the longest stock; a stored leftover a little cheaper, so that it is
        // used up before a new bar of the same length.
        const double cost = s.length / longest * (s.leftover ? 0.95 : 1.0);
        stocks.push_back({static_cast<int>(i), s.length, capacity, s.available, cost});
    }
    int widest = 0;
    for (const Stock& s : stocks)
        widest = std::max(widest, s.capacity);

    // Pieces per length, and how many pairs of equal pieces of one row each length can give.
    std::map<int, int> pieces, pairable;
    std::map<int, std::vector<int>> rowsOf;
    long long pieceCount = 0;
    for (size_t i = 0; i < job.pieces.size(); ++i) {
        const Piece& p = job.pieces[i];
        if (p.quantity <= 0)
            continue;
        if (p.length <= 0 || p.length + set.kerf > widest) {
            result.notCut.push_back(static_cast<int>(i));
            continue;
        }
        pieces[p.length] += p.quantity;
        pairable[p.length] += set.doubleCut ? p.quantity / 2 : 0;
        rowsOf[p.length].push_back(static_cast<int>(i));
        pieceCount += p.quantity;
    }
    auto minus = [](std::map<int, int> whole, const std::map<int, int>& part, int times) {
        for (const auto& [length, n] : part)
            whole[length] -= n * times;
        std::erase_if(whole, [](const auto& e) { return e.second <= 0; });
        return whole;
    };
    std::erase_if(pairable, [](const auto& e) { return e.second <= 0; });

    // The candidate plans. With several new bar lengths the plan over all of them can settle on
    // a longer bar where the shorter ones would do, so each new length is also tried alone (with
    // the leftovers). With double cut: every pair cut double, the odd pieces single; the same
    // with the emptiest double-cut bars given back to single cut; and the single-cut plan with
    // its identical bars paired.
    size_t tried = 0, tries = 1;
    int shown = 0;
    // Every plan reports 0..100 of its own; the bar moves on over the plans and never back.
    Planner planner(job, stocks, cancel, [&](int v) {
        shown =
            std::max(shown, std::min(99, static_cast<int>((tried * 100 + static_cast<size_t>(v)) / tries)));
        report(shown);
    });
    std::vector<std::vector<int>> stockSets(1);
    std::vector<int> newLengths, leftovers;
    for (size_t s = 0; s < stocks.size(); ++s) {
        stockSets[0].push_back(static_cast<int>(s));
        (job.stock[static_cast<size_t>(stocks[s].index)].leftover || stocks[s].available >= 0 ? leftovers
                                                                                              : newLengths)
            .push_back(static_cast<int>(s));
    }
    // Large jobs keep their time for the plan over every stock.
    const bool small = pieceCount <= 5000;
    if (newLengths.size() > 1 && small)
        for (const int n : newLengths) {
            stockSets.push_back(leftovers);
            stockSets.back().push_back(n);
        }
    tries = stockSets.size() * (set.doubleCut && !pairable.empty() ? 3 : 1);
    std::optional<Plan> best;
    std::optional<double> singleBound;
    bool singleExact = false;
    auto consider = [&](Plan plan) {
        if (plan.cancelled)
            return;
        if (!best || plan.betterThan(*best))
            best = std::move(plan);
    };
    // The first plan (the one over every stock) gets half the time, the others share the rest.
    auto share = [&]() {
        return tried == 0 && tries > 1 ? 0.5 : 1.0 / double(std::max<size_t>(1, tries - tried));
    };
    for (const std::vector<int>& allowed : stockSets) {
        if (planner.cancelled())
            break;
        if (set.doubleCut && !pairable.empty()) {
            Plan paired =
                planner.plan(pairable, minus(pieces, pairable, 2), allowed, Deadline(deadline, share()));
            ++tried;
            // The emptiest double-cut bars go back to single cut, a few more each time.
            std::vector<PlannedBar> doubles = paired.doubles;
            std::sort(doubles.begin(), doubles.end(),
                      [](const PlannedBar& a, const PlannedBar& b) { return a.fill < b.fill; });
            consider(paired);
            const Deadline demoting(deadline, share());
            ++tried;
            for (size_t k = 1; k <= doubles.size() && !demoting.passed() && small;
                 k = k < 4 ? k + 1 : k * 2) {
                const std::vector<PlannedBar> kept(doubles.begin() + static_cast<long>(k), doubles.end());
                std::map<int, int> keptPairs;
                for (const PlannedBar& b : kept)
                    for (const auto& [length, n] : b.content)
                        keptPairs[length] += n;
                Plan fewer =
                    planner.plan({}, minus(pieces, keptPairs, 2), allowed, Deadline(demoting, 1.0 / 3), kept);
                consider(std::move(fewer));
            }
        }
        Plan single = planner.plan({}, pieces, allowed, Deadline(deadline, share()));
        ++tried;
        if (single.cancelled)
            break;
        if (&allowed == &stockSets[0]) {
            singleBound = single.bound;
            singleExact = single.exact;
        }
        consider(set.doubleCut ? pairIdentical(std::move(single), pairable) : std::move(single));
    }
    if (planner.cancelled() || !best) {
        Result cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }

    // Pieces to bars: pairs come from one row each, the rows taken in the job's order.
    std::map<int, int> pairsUsed;
    for (const PlannedBar& b : best->doubles)
        for (const auto& [length, n] : b.content)
            pairsUsed[length] += n;
    std::map<int, std::vector<int>> pairUnits, singleUnits; // piece rows, consumed from the back
    for (const auto& [length, rows] : rowsOf) {
        int pairsLeft = pairsUsed[length];
        for (const int r : rows) {
            const int q = job.pieces[static_cast<size_t>(r)].quantity;
            const int pr = std::min(q / 2, pairsLeft);
            pairsLeft -= pr;
            pairUnits[length].insert(pairUnits[length].end(), static_cast<size_t>(pr), r);
            singleUnits[length].insert(singleUnits[length].end(), static_cast<size_t>(q - 2 * pr), r);
        }
        std::reverse(pairUnits[length].begin(), pairUnits[length].end());
        std::reverse(singleUnits[length].begin(), singleUnits[length].end());
    }
    std::map<std::pair<int, std::vector<int>>, size_t> patternIndex;
    for (auto [bars, doubleCut] : {std::pair{&best->doubles, true}, std::pair{&best->singles, false}}) {
        auto& units = doubleCut ? pairUnits : singleUnits;
        for (const PlannedBar& bar : *bars) {
            const StockBar& st = job.stock[static_cast<size_t>(bar.stock)];
            std::vector<int> cut;
            int length = 0;
            for (const auto& [l, n] : bar.content)
                for (int k = 0; k < n; ++k) {
                    cut.push_back(units[l].back());
                    units[l].pop_back();
                    length += l;
                }
            std::sort(cut.begin(), cut.end(), [&](int a, int b) {
                const int la = job.pieces[static_cast<size_t>(a)].length,
                          lb = job.pieces[static_cast<size_t>(b)].length;
                return la != lb ? la > lb : a < b;
            });
            const int copies = doubleCut ? 2 : 1;
            // A bar filled to the end (the last cut falling off the bar) leaves nothing, never a
            // negative length.
            const int rest =
                std::max(0, st.length - set.trim - length - static_cast<int>(cut.size()) * set.kerf);
            result.bars += copies;
            result.stockLength += static_cast<long long>(st.length) * copies;
            result.pieceLength += static_cast<long long>(length) * copies;
            result.remainderLength += static_cast<long long>(rest) * copies;
            const auto key = std::make_pair(bar.stock * 2 + (doubleCut ? 1 : 0), cut);
            const auto found = patternIndex.find(key);
            if (found != patternIndex.end()) {
                ++result.patterns[found->second].quantity;
            } else {
                patternIndex.emplace(key, result.patterns.size());
                result.patterns.push_back({bar.stock, 1, doubleCut, std::move(cut), rest});
            }
        }
    }
    // Pieces that found no bar (stock limits) are reported as not cut.
    for (const auto* units : {&pairUnits, &singleUnits})
        for (const auto& [length, rows] : *units)
            for (const int r : rows)
                if (std::find(result.notCut.begin(), result.notCut.end(), r) == result.notCut.end())
                    result.notCut.push_back(r);
    // The single-cut relaxation bounds every plan; a double-cut plan's own bound does not.
    result.lpBound = singleBound ? *singleBound : best->bound;
    result.lpExact = singleBound ? singleExact : best->exact;
    std::sort(result.notCut.begin(), result.notCut.end());
    result.work = meter.spent();
    report(100);
    return result;
}

Optimiser::~Optimiser() {
    cancel();
    if (worker_.joinable())
        worker_.join();
}

void Optimiser::start(Job job) {
    if (worker_.joinable()) {
        cancel();
        worker_.join();
    }
    cancel_.store(false);
    progress_.store(0);
    running_.store(true);
    {
        std::lock_guard lock(finishedMutex_);
        ended_ = false;
    }
    {
        std::lock_guard lock(mutex_);
        result_ = {};
        error_.clear();
    }
    worker_ = std::thread([this, job = std::move(job)] {
        Result r;
        QString error;
        try {
            r = solve(job, &cancel_, [this](int p) { progress_.store(p); });
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
            r.cancelled = true;
        } catch (...) {
            error = QStringLiteral("Ошибка оптимизатора раскроя");
            r.cancelled = true;
        }
        {
            std::lock_guard lock(mutex_);
            result_ = std::move(r);
            error_ = error;
        }
        running_.store(false);
        std::lock_guard lock(finishedMutex_);
        ended_ = true;
        if (finished_)
            finished_();
    });
}

void Optimiser::whenFinished(std::function<void()> finished) {
    std::lock_guard lock(finishedMutex_);
    finished_ = std::move(finished);
    if (ended_ && finished_)
        finished_();
}

Result Optimiser::result() {
    if (worker_.joinable())
        worker_.join();
    std::lock_guard lock(mutex_);
    return result_;
}

QString Optimiser::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::optional<BinPackingInstance> parseBinPacking(const QByteArray& text) {
    const QList<QByteArray> words = text.simplified().split(' ');
    std::vector<long long> numbers;
    for (const QByteArray& w : words) {
        if (w.isEmpty())
            continue;
        bool ok = false;
        const double v = w.toDouble(&ok);
        if (!ok || v < 0 || v > 1e9 || v != std::floor(v))
            return std::nullopt;
        numbers.push_back(static_cast<long long>(v));
    }
    if (numbers.size() < 2)
        return std::nullopt;
    const long long count = numbers[0];
    if (count < 0 || static_cast<size_t>(count) != numbers.size() - 2 || numbers[1] <= 0)
        return std::nullopt;
    BinPackingInstance instance;
    instance.barLength = static_cast<int>(numbers[1]);
    for (size_t i = 2; i < numbers.size(); ++i)
        instance.items.push_back(static_cast<int>(numbers[i]));
    return instance;
}

} // namespace optimiser
