#include "panel/barsplit.h"

#include "base/prompt.h"
#include "geometry/lineplacer.h"
#include "geometry/tolerance.h"

#include <algorithm>

namespace panel {

void BarSplitDialogState::FormShow() {
    cancelled = false;
    if (material < 0 && !materials.empty())
        material = 0;
}

bool BarSplitDialogState::BitBtn1Click(base::Prompt& prompt) {
    if (horizontal == 0 && vertical == 0) {
        prompt.error(QStringLiteral("Не заданы параметры для автоматической разбивки!"));
        return false;
    }
    return true;
}

const BarMaterial* BarSplitDialogState::chosen() const {
    if (material < 0 || material >= int(materials.size()))
        return nullptr;
    return &materials[std::size_t(material)];
}

std::optional<QString> SplitCellsWithBars(geometry::ModelGeometry& m, const CellPicks& picks,
                                          const std::vector<GlazingUnitBox>& units, const RowOrColumn& layout,
                                          const BarSplitRequest& request) {
    const int h = request.horizontal, q = request.vertical;
    if (h < 0 || q < 0 || h > kMaxBarCount || q > kMaxBarCount)
        return QStringLiteral("Число шпроссов должно быть от 0 до %1.").arg(kMaxBarCount);
    const int limit = std::min({m.ContourCount, kMaxCells, int(units.size()) - 1});
    std::vector<int> cells;
    for (int c = 1; c <= limit; ++c)
        if (picks[std::size_t(c)] != 0)
            cells.push_back(c);
    if (cells.empty())
        return std::nullopt;

    // Reference range over the picked units: x for a column, y otherwise.
    const bool column = layout.isColumn && !layout.isRow;
    std::vector<double> starts, ends;
    for (int c : cells) {
        const GlazingUnitBox& u = units[std::size_t(c)];
        starts.push_back(column ? u.x1 : u.y1);
        ends.push_back(column ? u.x2 : u.y2);
    }
    double a = 0, b = 0;
    switch (request.reference) {
    case BarReference::Mean:
        for (std::size_t i = 0; i < starts.size(); ++i) {
            a += starts[i];
            b += ends[i];
        }
        a /= double(starts.size());
        b /= double(ends.size());
        break;
    case BarReference::Largest:
        a = *std::min_element(starts.begin(), starts.end());
        b = *std::max_element(ends.begin(), ends.end());
        break;
    case BarReference::Smallest:
        a = *std::max_element(starts.begin(), starts.end());
        b = *std::min_element(ends.begin(), ends.end());
        break;
    }

    std::vector<int> toSplit;
    for (int c : cells)
        if (m.CellHasBars[c] == 0 && !units[std::size_t(c)].hasBars)
            toSplit.push_back(c);
    // Every bar is one row of the model's bar table: refuse before placing any of them.
    const long long wanted = (long long)toSplit.size() * (h + (long long)(h + 1) * q);
    if (m.ShprossCount + wanted > geometry::MaxRecords)
        return QStringLiteral("Слишком много шпроссов: в изделии может быть не более %1 шпроссов.")
            .arg(geometry::MaxRecords);

    const double scale = m.ModelScale > 0 ? m.ModelScale : 1.0;
    const auto mm = [scale](double v) { return v / scale; };
    const double W = request.material.W, T = request.material.TORC;
    const int width = geometry::RoundToInt(W);
    geometry::LinePlacer placer(m);
    const int savedTool = m.DrawTool;
    const auto place = [&](int tool, double x, double y) {
        m.DrawTool = tool;
        placer.Movef(x * 3, y * 3);
        if (!placer.hasCandidate())
            return;
        const geometry::CandidateLineRecord c = m.CandidateLine;
        geometry::ShprossLine bar{c.X1, c.Y1, c.X2, c.Y2, 0, width, request.material.NAME};
        m.AppendShprossLine(bar);
        geometry::SegmentRow row;
        row.ID = m.NewLocalId(QStringLiteral("POINTS"));
        row.X1 = c.X1;
        row.Y1 = c.Y1;
        row.X2 = c.X2;
        row.Y2 = c.Y2;
        row.AI = -1;
        m.t1.append(row);
    };
    for (int c : toSplit) {
        const GlazingUnitBox& u = units[std::size_t(c)];
        double x1 = u.x1, y1 = u.y1, x2 = u.x2, y2 = u.y2;
        if (column) {
            x1 = a;
            x2 = b;
        } else {
            y1 = a;
            y2 = b;
        }
        x1 += mm(T) - mm(W) / 2;
        x2 -= mm(T) - mm(W) / 2;
        y1 += mm(T) - mm(W) / 2;
        y2 -= mm(T) - mm(W) / 2;
        m.CellHasBars[c] = 1;
        for (int k = 1; k <= h; ++k)
            place(1, (x1 + x2) / 2, y1 + (y2 - y1) * k / (h + 1));
        for (int k1 = 1; k1 <= h + 1; ++k1) {
            const double top = y1 + (y2 - y1) * (k1 - 1) / (h + 1);
            const double bottom = y1 + (y2 - y1) * k1 / (h + 1);
            for (int k2 = 1; k2 <= q; ++k2)
                place(2, x1 + (x2 - x1) * k2 / (q + 1), (top + bottom) / 2);
        }
    }
    m.DrawTool = savedTool;
    m.BarDrawMode = 0;
    m.CandidateLine = {};
    m.CandidateHitIds = {-1, -1};
    return std::nullopt;
}

void RemoveAllBars(geometry::ModelGeometry& m) {
    m.ShprossCount = 0;
    for (int c = 1; c <= std::min(m.ContourCount, geometry::MaxContour); ++c)
        m.CellHasBars[c] = 0;
    auto& rows = m.t1.rows;
    rows.erase(
        std::remove_if(rows.begin(), rows.end(), [](const geometry::SegmentRow& r) { return r.AI < 0; }),
        rows.end());
}

} // namespace panel
