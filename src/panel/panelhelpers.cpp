#include "panel/panelhelpers.h"

#include "base/errors.h"
#include "geometry/modelgeometry.h"
#include "pricing/currencysettings.h"

#include <algorithm>
#include <cmath>

namespace panel {

void CheckRate(const pricing::CurrencySettings& currency, base::Prompt& prompt) {
    if (currency.Kurs != 0)
        return;
    if (!currency.MultKurs)
        throw EMathError(QStringLiteral("Неверный курс!"));
    prompt.warning(QStringLiteral("Курс равен нулю!"));
}

OpeningSashes CalcSqrOtkr(const geometry::ModelGeometry& model) {
    constexpr int OpeningBits = 1 | 2 | 4 | 8;
    OpeningSashes r;
    const double scale = model.ModelScale;
    for (int cell = 1; cell <= model.ModelCellCount; ++cell) {
        if (!geometry::CellBytes::contains(cell) || (model.OpeningCode[cell] & OpeningBits) == 0)
            continue;
        ++r.OpeningSashCount;
        const QStringList& xs = model.ContourX[cell];
        const QStringList& ys = model.ContourY[cell];
        const qsizetype n = std::min(xs.size(), ys.size());
        std::vector<double> x, y;
        for (qsizetype i = 0; i < n; ++i) {
            const auto vx = geometry::ContourValue(xs[i]);
            const auto vy = geometry::ContourValue(ys[i]);
            if (!vx || !vy)
                return {};
            x.push_back(*vx);
            y.push_back(*vy);
        }
        for (qsizetype k = 2; k <= n - 2; ++k) {
            const auto side = [&](qsizetype i, qsizetype j) { return std::hypot(x[i] - x[j], y[i] - y[j]); };
            const double a = side(0, k - 1), b = side(k - 1, k), c = side(k, 0);
            const double s = (a + b + c) / 2;
            const double heron = std::sqrt(std::max(0.0, s * (s - a) * (s - b) * (s - c)));
            r.OpeningSashArea += scale * (heron * scale) / 1000 / 1000;
        }
    }
    return r;
}

void SortByMaterialId(MaterialList& list) {
    std::stable_sort(list.items().begin(), list.items().end(),
                     [](const matlist& a, const matlist& b) { return a.materialId < b.materialId; });
}

void SortSp(MaterialList& profiles, MaterialList& sashes) {
    SortByMaterialId(profiles);
    SortByMaterialId(sashes);
}

} // namespace panel
