#include "profilecutting.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace orders {

int BatchQuantity(int R, int A, int B, int C, int D, int F, int S) {
    int best = std::min(C - A, C - B);
    int k = 0;
    for (int j = 1; j <= R; ++j) {
        const int used = std::max(A + j * F, B + j * S);
        if (std::abs(C - used) <= best && used <= C + D) {
            k = j;
            best = std::abs(C - used);
        }
    }
    return k;
}

bool PieceFitsEmptyBatch(int C, int D, int F, int S) {
    return BatchQuantity(1, 0, 0, C, D, F, S) == 1;
}

std::vector<int> StockLengths(const CutProfile& profile) {
    std::vector<int> lengths;
    const QStringList parts = profile.zLength.split(u'-');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        int length = parts[i].trimmed().toInt(&ok);
        if (!ok || length <= 0)
            continue;
        if (i == 1)
            length += profile.ur;
        lengths.push_back(length);
    }
    return lengths;
}

bool DoubleCutFor(const CutProfile& profile, bool setting) {
    const int units = std::abs(profile.unGroup) % 10;
    const int tens = std::abs(profile.unGroup) / 10 % 10;
    return (setting || tens == 1) && units != 1;
}

optimiser::Job MakeCuttingJob(const std::vector<CutPiece>& pieces, const CutProfile& profile,
                              const std::vector<StoredLeftover>& leftovers, const CuttingSettings& settings) {
    optimiser::Job job;
    for (const CutPiece& p : pieces)
        job.pieces.push_back({p.length, p.quantity, p.row});
    for (int length : StockLengths(profile))
        job.stock.push_back({length, -1, false, {}});
    for (const StoredLeftover& l : leftovers)
        if (l.length > 0 && l.quantity > 0)
            job.stock.push_back({l.length, l.quantity, true, l.mark});
    job.settings.kerf = std::max(0, settings.kerf);
    job.settings.trim = std::max(0, profile.ur);
    job.settings.doubleCut = DoubleCutFor(profile, settings.doubleCut);
    job.settings.forbiddenFrom = settings.forbiddenFrom;
    job.settings.forbiddenTo = settings.forbiddenTo;
    return job;
}

std::optional<int> LeftoverLength(int remainder, int ur, const CuttingSettings& settings) {
    const int step = std::max(1, settings.leftoverStep);
    const int usable = remainder - std::max(0, ur);
    if (usable <= 0)
        return std::nullopt;
    const int length = usable / step * step;
    if (length <= 0 || length < settings.effectiveMinLeftover())
        return std::nullopt;
    return length;
}

CuttingOutcome ReadCuttingResult(const optimiser::Job& job, const optimiser::Result& result, const CutProfile& profile,
                                 const std::vector<StoredLeftover>& leftovers, const CuttingSettings& settings,
                                 double pieceMetres) {
    CuttingOutcome out;
    out.figures.value[1] = pieceMetres;
    std::map<int, int> booked;
    // Bars still in each stored row, by its place among the job's leftover stock.
    std::map<long long, int> leftInRow;
    for (const StoredLeftover& l : leftovers)
        leftInRow[l.id] = l.quantity;
    for (const optimiser::Pattern& p : result.patterns) {
        const optimiser::StockBar& stock = job.stock[static_cast<size_t>(p.stock)];
        const int n = p.barsUsed();
        out.bars += n;
        if (!stock.leftover) {
            out.figures.value[2] += n;
            out.figures.value[3] += stock.length / 1000.0 * n;
        } else {
            out.figures.value[4] += n;
            out.figures.value[5] += stock.length / 1000.0 * n;
            // Take the bars from the stored rows of that length, first rows first.
            int need = n;
            for (const StoredLeftover& l : leftovers) {
                if (need == 0)
                    break;
                if (l.length != stock.length)
                    continue;
                const int take = std::min(need, leftInRow[l.id]);
                if (take <= 0)
                    continue;
                leftInRow[l.id] -= take;
                need -= take;
                out.takes.push_back({l.id, take});
            }
        }
        if (p.remainder - profile.ur > 0) {
            out.figures.value[6] += n;
            out.figures.value[7] += (p.remainder - profile.ur) / 1000.0 * n;
        }
        if (const auto length = LeftoverLength(p.remainder, profile.ur, settings))
            booked[*length] += n;
    }
    for (const auto& [length, bars] : booked)
        out.bookings.push_back({length, bars});
    // One take per stored row, in the rows' order.
    std::vector<LeftoverTake> merged;
    for (const StoredLeftover& l : leftovers) {
        int bars = 0;
        for (const LeftoverTake& t : out.takes)
            if (t.id == l.id)
                bars += t.bars;
        if (bars > 0)
            merged.push_back({l.id, bars});
    }
    out.takes = std::move(merged);
    out.wastePercent = result.wastePercent();
    out.wasteKeepingPercent = result.wastePercentKeeping(settings.effectiveMinLeftover() + std::max(0, profile.ur));
    return out;
}

} // namespace orders
