/*
 * Prepares the panes of orders for a list: decides which names belong in it, merges equal panes
 * and sorts them within their order, and reads leftover panes from a workbook. Merging and sorting
 * change the caller's vector in place without changing its length.
 */
#include "panelists.h"

#include "platform/workbook/workbook.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace orders {

// Neither flag set takes names with neither letter. With panels set, only names with a "p" are
// taken, whatever noGlass says. With noGlass alone, names with the Cyrillic letter but no "p" are
// taken.
bool PaneCellTaken(const QString& name, bool panels, bool noGlass) {
    const bool panel = name.contains(u'p');
    const bool notGlass = name.contains(QChar(0x043D)); // Cyrillic "н"
    if (!panel && !notGlass && !panels && !noGlass)
        return true;
    if (panel && panels)
        return true;
    return notGlass && !panel && !panels && noGlass;
}

namespace {

long long rounded(double v) {
    return std::llround(v);
}

// Sizes are compared in whole units and in either orientation: 600.4 x 800 equals 800 x 599.6.
// Panes that aren't rectangular never match, since equal width and height don't prove equal
// shapes.
bool samePane(const OrderPane& a, const OrderPane& b, const PaneGrouping& g) {
    if (a.orderText != b.orderText || a.name != b.name || a.barMark != b.barMark)
        return false;
    if (g.byPosition && a.position != b.position)
        return false;
    if (!a.rectangular || !b.rectangular)
        return false;
    const long long aw = rounded(a.width), ah = rounded(a.height);
    const long long bw = rounded(b.width), bh = rounded(b.height);
    return (aw == bw && ah == bh) || (aw == bh && ah == bw);
}

} // namespace

// Merged panes stay in the vector with quantity 0, so callers have to expect such entries.
void GroupEqualPanes(std::vector<OrderPane>& panes, const PaneGrouping& grouping) {
    const size_t n = panes.size();
    if (!grouping.neverGroup) {
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) {
                if (i == j)
                    continue;
                if (samePane(panes[i], panes[j], grouping)) {
                    // The total moves along as i advances and ends in the last of the equal panes.
                    // Quantities 2 and 3 become 5 and 0 at i = 0, then 0 and 5 at i = 1.
                    panes[i].quantity += panes[j].quantity;
                    panes[j].quantity = 0;
                }
            }
    }
    if (!grouping.noSort) {
        // Stable within each order: the order's places keep holding that order's entries.
        std::vector<std::vector<size_t>> places;
        std::vector<QString> orders;
        for (size_t i = 0; i < n; ++i) {
            const auto it = std::find(orders.begin(), orders.end(), panes[i].orderText);
            if (it == orders.end()) {
                orders.push_back(panes[i].orderText);
                places.push_back({i});
            } else {
                places[size_t(it - orders.begin())].push_back(i);
            }
        }
        // Only the places an order already holds are refilled. For orders A, B, A with names x, y,
        // z the result is z, y, x, and B keeps its place.
        for (const auto& at : places) {
            std::vector<OrderPane> entries;
            for (size_t i : at)
                entries.push_back(panes[i]);
            // Names run in descending order of their UTF-8 bytes; equal names keep their order.
            std::stable_sort(entries.begin(), entries.end(), [](const OrderPane& a, const OrderPane& b) {
                return a.name.toUtf8() > b.name.toUtf8();
            });
            for (size_t k = 0; k < at.size(); ++k)
                panes[at[k]] = entries[k];
        }
    }
}

// Prefers the xlsx file. The xls path is returned even if that file doesn't exist either, which
// ReadLeftoverPanes reports through found.
QString LeftoverPanesFile(const QString& extrepFolder) {
    const QDir dir(extrepFolder);
    const QString xlsx = dir.filePath(QStringLiteral("ostpanes.xlsx"));
    return QFileInfo::exists(xlsx) ? xlsx : dir.filePath(QStringLiteral("ostpanes.xls"));
}

// A missing file gives an empty result, as does a sheet without rows; found, which may be null,
// tells the two apart.
std::vector<OrderPane> ReadLeftoverPanes(const QString& fileName, bool* found) {
    std::vector<OrderPane> out;
    if (found)
        *found = QFileInfo::exists(fileName);
    if (!QFileInfo::exists(fileName))
        return out;
    const workbook::Workbook book = workbook::Workbook::load(fileName);
    if (book.sheetCount() < 1)
        return out;
    const workbook::Sheet& s = book.sheet(1);
    // Data starts in row 5 and ends at the first row with an empty first column, so rows below a
    // gap aren't read. Column 3 is skipped.
    for (int row = 5;; ++row) {
        const QString name = s.text(row, 1);
        if (name.isEmpty())
            break;
        OrderPane p;
        p.name = name;
        p.width = s.value(row, 2).toDouble();
        p.height = s.value(row, 4).toDouble();
        p.quantity = s.value(row, 5).toInt();
        out.push_back(p);
    }
    return out;
}

} // namespace orders
