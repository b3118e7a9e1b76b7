/*
 * Gathers the removable entries of the calculation's lists and of the glazing grid into one item
 * list, lets the user delete from it page by page, and writes the remainder back on OK. Deleting
 * touches only the item list; the caller's lists change in BitBtn1Click alone. Each item remembers
 * its source and its index there as found at construction, so the lists must not change in
 * between, and the write-back is meant to run once per state.
 */
#include "panel/changeofset.h"

#include "base/prompt.h"
#include "platform/text/text.h"

#include <set>

namespace panel {

namespace {

// The glazing units' rows of the grid end where the sash rebate block starts.
int unitRowEnd(const std::vector<std::array<QString, 4>>& grid) {
    // Row 0 is the header. Without a "_" row the units run to the end of the grid.
    int r = 1;
    while (r < int(grid.size()) && grid[std::size_t(r)][0] != QStringLiteral("_"))
        ++r;
    return r;
}

} // namespace

ChangeOfSetState::ChangeOfSetState(ChangeOfSetLists lists) : lists_(lists) {
    // One counter runs through all sources, so an ID is unique across the pages.
    int id = 0;
    const auto addList = [&](MaterialList* list, ChangeOfSetSource source, int page) {
        if (!list)
            return;
        // count() serves here as the last valid index, not as the number of entries, hence the <=;
        // the rebuild uses the same bound.
        for (int i = 0; i <= list->count(); ++i) {
            const matlist& m = (*list)[i];
            items_.push_back({++id, source, i, page, m.name, m.amount, m.quantity});
        }
    };
    addList(lists_.ConstrMatList, ChangeOfSetSource::ConstrMatList, 1);
    addList(lists_.SashMatList, ChangeOfSetSource::SashMatList, 1);
    addList(lists_.PMatList, ChangeOfSetSource::PMatList, 1);
    addList(lists_.FurnMatList, ChangeOfSetSource::FurnMatList, 2);
    if (lists_.glazingGrid) {
        const auto& grid = *lists_.glazingGrid;
        for (int r = 1; r < unitRowEnd(grid); ++r) {
            const auto number = text::parseNumber(grid[std::size_t(r)][0]);
            if (!number)
                continue; // a row that is not a unit cannot be told apart: it stays
            items_.push_back(
                {++id, ChangeOfSetSource::GlazingGrid, r, 3, grid[std::size_t(r)][1], *number, 1});
        }
    }
}

void ChangeOfSetState::RadioButton1Click(int page) {
    if (page >= 1 && page <= 3)
        page_ = page;
}

// The pointers refer into items_ and become invalid with the next deletion. A row number counts
// within the current page only.
std::vector<const ChangeOfSetState::Item*> ChangeOfSetState::visible() const {
    std::vector<const Item*> out;
    for (const Item& it : items_)
        if (it.page == page_)
            out.push_back(&it);
    return out;
}

bool ChangeOfSetState::BitBtn3Click(int row, base::Prompt& prompt) {
    const auto rows = visible();
    if (row < 0 || row >= int(rows.size()))
        return false;
    const Item* item = rows[std::size_t(row)];
    if (confirmDeletion &&
        !prompt.question(QStringLiteral("Подтвердите удаление \"") + item->name + QLatin1Char('"')))
        return false;
    // The ID is copied first because item points into items_, whose elements move while erase_if
    // runs.
    const int id = item->ID;
    std::erase_if(items_, [id](const Item& it) { return it.ID == id; });
    return true;
}

void ChangeOfSetState::BitBtn1Click(const std::function<void()>& reprice) {
    const auto rebuild = [&](MaterialList* list, ChangeOfSetSource source) {
        if (!list)
            return;
        // The indexes refer to the list as it was, so the entries are read from a copy after
        // clearing. With entries 0, 1, 2 and entry 1 deleted, 0 and 2 are appended in that order
        // and become 0 and 1.
        const MaterialList before = *list;
        list->clear();
        for (const Item& it : items_)
            if (it.source == source && it.index <= before.count())
                list->append() = before[it.index];
    };
    rebuild(lists_.ConstrMatList, ChangeOfSetSource::ConstrMatList);
    rebuild(lists_.SashMatList, ChangeOfSetSource::SashMatList);
    rebuild(lists_.PMatList, ChangeOfSetSource::PMatList);
    rebuild(lists_.FurnMatList, ChangeOfSetSource::FurnMatList);

    if (lists_.glazingGrid) {
        auto& grid = *lists_.glazingGrid;
        const int end = unitRowEnd(grid);
        std::set<int> keptRows;
        for (const Item& it : items_)
            if (it.source == ChangeOfSetSource::GlazingGrid)
                keptRows.insert(it.index);
        std::set<QString> removedUnits;
        std::vector<std::array<QString, 4>> rebuilt;
        if (!grid.empty())
            rebuilt.push_back(grid.front());
        for (int r = 1; r < end; ++r) {
            const bool isUnit = text::parseNumber(grid[std::size_t(r)][0]).has_value();
            // A row without a number never became an item, so its absence from keptRows does not
            // mean it was deleted.
            if (!isUnit || keptRows.count(r))
                rebuilt.push_back(grid[std::size_t(r)]);
            else
                removedUnits.insert(grid[std::size_t(r)][0].trimmed());
        }
        // The sash rebate block is carried over unchanged.
        for (int r = end; r < int(grid.size()); ++r)
            rebuilt.push_back(grid[std::size_t(r)]);
        grid = std::move(rebuilt);
        if (lists_.PaneMatList && !removedUnits.empty()) {
            auto& panes = lists_.PaneMatList->items();
            // Unit and material are matched by trimmed text, so " 2" matches "2" but "02" does
            // not.
            std::erase_if(panes, [&](const matlist& m) { return removedUnits.count(m.mark.trimmed()) != 0; });
        }
    }
    // Runs last so that it sees the rebuilt lists and grid.
    if (reprice)
        reprice();
}

} // namespace panel
