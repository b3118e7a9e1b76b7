/*
 * Remembers selected rows as a bookmark plus a text key built from the key fields. items_ keeps
 * the selection order and keys_ answers membership quickly, so both must change together.
 * Selection goes through the current row, while painting code can test a row by number without
 * moving the dataset.
 */
#include "bookmarklist.h"

#include <algorithm>

namespace components {

namespace {

// The mark after each value keeps ("ab", "c") apart from ("a", "bc"), and null has its own mark so
// that it differs from empty text.
QString keyText(const QVariantList& values) {
    QString s;
    for (const QVariant& v : values) {
        s += dataset::isNullValue(v) ? QStringLiteral("\x01") : v.toString();
        s += QChar(0x1f);
    }
    return s;
}

} // namespace

// Keys belong to one dataset, so changing it empties the selection; setting the same one again
// keeps it.
void TBookmarkList::setDataSet(dataset::DataSet* ds) {
    if (ds != dataSet_.data())
        Clear();
    dataSet_ = ds;
}

void TBookmarkList::Clear() {
    items_.clear();
    keys_.clear();
}

// Needs a dataset; the callers check for it first.
QString TBookmarkList::currentKey() const {
    QVariantList values;
    for (const QString& n : dataSet_->keyFieldNames())
        if (const dataset::Field* f = dataSet_->findField(n))
            values << f->value();
    return keyText(values);
}

QString TBookmarkList::rowKey(int row) const {
    QVariantList values;
    for (const QString& n : dataSet_->keyFieldNames())
        if (const dataset::Field* f = dataSet_->findField(n))
            values << dataSet_->valueAt(row, *f);
    return keyText(values);
}

bool TBookmarkList::CurrentRowSelected() const {
    if (!dataSet_ || !dataSet_->active() || !dataSet_->bookmark())
        return false;
    return keys_.contains(currentKey());
}

void TBookmarkList::SetCurrentRowSelected(bool selected) {
    if (!dataSet_ || !dataSet_->active())
        return;
    const auto b = dataSet_->bookmark();
    if (!b)
        return;
    const QString key = currentKey();
    if (selected) {
        // Selecting a row twice keeps its first place in the order.
        if (keys_.contains(key))
            return;
        items_.push_back({*b, key});
        keys_.insert(key);
    } else if (keys_.remove(key)) {
        std::erase_if(items_, [&](const Item& i) { return i.key == key; });
    }
}

bool TBookmarkList::rowSelected(int row) const {
    if (keys_.isEmpty() || !dataSet_ || !dataSet_->active() || row < 0 || row >= dataSet_->recordCount())
        return false;
    return keys_.contains(rowKey(row));
}

void TBookmarkList::selectAll() {
    if (!dataSet_ || !dataSet_->active())
        return;
    dataset::DataSet& ds = *dataSet_;
    // Taken before the walk moves the current row; it is empty when there is no row to return to.
    const auto keep = ds.bookmark();
    ds.disableControls();
    try {
        ds.first();
        while (!ds.eof()) {
            SetCurrentRowSelected(true);
            ds.next();
        }
        if (keep)
            ds.gotoBookmark(*keep);
    } catch (...) {
        // Controls must be enabled again on failure too, as each disable needs its matching
        // enable.
        ds.enableControls();
        throw;
    }
    ds.enableControls();
}

} // namespace components
