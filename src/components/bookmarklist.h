#pragma once
// The selected rows of a grid, in selection order. Each entry keeps the row's bookmark, which the
// callers go to, and the row's key values, by which a view recognises the row again after the
// dataset was re-sorted or re-filtered.

#include "platform/dataset/dataset.h"

#include <QPointer>
#include <QSet>
#include <vector>

namespace components {

class TBookmarkList {
public:
    void setDataSet(dataset::DataSet* ds);
    dataset::DataSet* dataSet() const { return dataSet_.data(); }

    int GetCount() const { return int(items_.size()); }
    // Bookmark of the index-th selected row (0 .. count - 1), in selection order.
    dataset::Bookmark GetItem(int index) const { return items_.at(std::size_t(index)).bookmark; }
    void Clear();
    bool CurrentRowSelected() const;
    // Selects or deselects the dataset's current row.
    void SetCurrentRowSelected(bool selected);
    // Whether the visible row `row` (0-based, index order) is selected; reads without moving.
    bool rowSelected(int row) const;
    // Walks the dataset and selects every row, then returns to the row that was current.
    void selectAll();

private:
    struct Item {
        dataset::Bookmark bookmark;
        QString key;
    };
    QString currentKey() const;
    QString rowKey(int row) const;

    QPointer<dataset::DataSet> dataSet_;
    std::vector<Item> items_;
    QSet<QString> keys_;
};

} // namespace components
