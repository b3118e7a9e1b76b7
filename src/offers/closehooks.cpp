/*
 * Keeps a batch run's totals, merges material lists and words position labels.
 * countClosedConstruction must run before positionText, which takes its piece range from the
 * ProductCounter and AddedPieces left there.
 */
#include "closehooks.h"

#include <algorithm>

namespace offers {

void countClosedConstruction(BatchCounters& c, const ClosedConstruction& k) {
    c.LastConstructionKind = k.kind;
    const int before = c.ProductCounter;
    c.ProductCounter += k.quantity;
    c.AreaCounter += k.quantity * k.pieceArea;
    c.ConstructionOE = k.oe;
    c.OECounter += k.oe;
    // Each window counts as further pieces: quantity 2 with both windows adds 2 + 2 + 2 = 6.
    if (k.modelType == 3) {
        if (k.leftWindow)
            c.ProductCounter += k.quantity;
        if (k.rightWindow)
            c.ProductCounter += k.quantity;
    }
    c.LastQuantity = k.quantity;
    c.AddedPieces = c.ProductCounter - before;
    // Model type 0 got no window pieces above, so taking back one quantity restores
    // ProductCounter.
    if (k.modelType == 0 && k.height == 1 && k.width % 2 != 0 && !k.productionFlag) {
        c.ProductCounter -= k.quantity;
        c.OECounter -= k.oe;
        c.LastQuantity = 0;
        c.AddedPieces = 0;
        c.ConstructionOE = 0;
    }
    c.MullionCounter = k.mullions;
    c.ShtulpCounter = k.shtulps;
}

void collectMaterials(std::vector<matlist>& table, const std::vector<matlist>& items) {
    for (const matlist& item : items) {
        if (item.divisor == 0)
            continue;
        // Quantity 6, amount 5 and divisor 10 give 3.
        const double n = item.quantity * item.amount / item.divisor;
        // Written as a negation so that NaN is dropped too, which n <= 0 would let through.
        if (!(n > 0))
            continue;
        auto row = std::find_if(table.begin(), table.end(), [&](const matlist& m) { return m.name == item.name; });
        if (row != table.end()) {
            row->amount += n;
        } else {
            matlist copy = item;
            copy.amount = n;
            copy.divisor = 1;
            table.push_back(copy);
        }
    }
    // The stable sort keeps rows with equal IDs in their present order.
    std::stable_sort(table.begin(), table.end(),
                     [](const matlist& a, const matlist& b) { return a.materialId < b.materialId; });
}

QString positionText(PositionLabel kind, const BatchCounters& c, int total, long long constructionId, int recNo,
                     int rowCount) {
    switch (kind) {
    case PositionLabel::Range:
        if (c.AddedPieces == 1)
            return QStringLiteral("%1 из %2").arg(c.ProductCounter).arg(total);
        // The first piece is computed back from the last: counter 5 with 2 added gives 5 - 2 + 1 =
        // 4, so "4-5".
        return QStringLiteral("%1-%2 из %3").arg(c.ProductCounter - c.AddedPieces + 1).arg(c.ProductCounter).arg(total);
    case PositionLabel::Id:
        return QString::number(constructionId);
    case PositionLabel::RecNo:
        return QStringLiteral("%1 из %2").arg(recNo).arg(rowCount);
    }
    return {};
}

} // namespace offers
