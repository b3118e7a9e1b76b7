/*
 * Chooses the index a title click asks for and works out where the title buttons lie. A column is
 * first mapped to its sort key, and both the click and the button picture compare that key with
 * the dataset's index, so the two agree on whether a column is sorted. The geometry depends only
 * on the cell, the caption width and the position, and hit testing reuses the rectangles meant for
 * painting.
 */
#include "gridsort.h"

#include <algorithm>

namespace components {

using dataset::DataSet;
using dataset::Field;
using dataset::FieldKind;

namespace {

QString keyOfLookup(const DataSet& ds, const Field& f) {
    if (f.name().startsWith(u'_')) {
        // Names are at most 255 characters long in the stored layouts.
        if (const Field* base = ds.findField(f.name().mid(1, 254)))
            return base->name();
    }
    return f.keyFields();
}

} // namespace

QString columnSortKey(const DataSet& ds, const QString& fieldName) {
    const Field* f = ds.findField(fieldName);
    if (f && f->kind() == FieldKind::Lookup)
        return keyOfLookup(ds, *f);
    return fieldName;
}

bool indexContains(const QString& indexFieldNames, const QString& key) {
    // The added separators make whole names match: "id" is not found in "idx;name", because
    // ";idx;name;" has no ";id;". The comparison is case-sensitive.
    return (u';' + indexFieldNames + u';').contains(u';' + key + u';');
}

QString searchFieldOf(const DataSet& ds, const QString& fieldName) {
    const Field* f = ds.findField(fieldName);
    if (f && f->kind() == FieldKind::Lookup && fieldName.startsWith(u'_'))
        if (const Field* base = ds.findField(fieldName.mid(1, 254)))
            return base->name();
    return fieldName;
}

QString sortByColumn(DataSet& ds, const QString& fieldName, bool ctrlDown) {
    if (!ds.active())
        return ds.indexFieldNames();
    const Field* idField = ds.findField(QStringLiteral("id"));
    const QString idText = idField ? idField->asString() : QString();
    const QString oldIndex = ds.indexFieldNames();
    const QString key = columnSortKey(ds, fieldName);
    try {
        // From index "name", a click on city gives "city", a second click "id", and a third "city"
        // again. Ctrl on "city" with the column name gives "city;name"; a plain click on city then
        // drops back to "city".
        if (ctrlDown && !oldIndex.isEmpty()) {
            if (!indexContains(oldIndex, key))
                ds.setIndexFieldNames(oldIndex + u';' + key);
        } else if (oldIndex != key) {
            ds.setIndexFieldNames(key);
        } else {
            ds.setIndexFieldNames(QStringLiteral("id"));
        }
    } catch (const std::exception&) {
        try {
            ds.setIndexFieldNames(oldIndex);
        } catch (const std::exception&) {
        }
    }
    // A new order keeps the current row; only an order put back after a failure may have lost it.
    if (idField && idField->asString() != idText) {
        try {
            ds.locate(idField->name(), idText);
        } catch (const std::exception&) {
        }
    }
    return ds.indexFieldNames();
}

QRect TitleButtons::buttonRect(int pos) const {
    const QRect r = cell.adjusted(-1, -1, 1, 1);
    // "right" is one past the last pixel. A cell at x 0, 100 wide, grows to left -1 and right 101;
    // with a caption of 60 there are 41 pixels free, enough for position 2 (40) but not 3 (60).
    // Position 1 then covers x 81 to 99.
    const int left = r.x(), right = r.x() + r.width(), top = r.y();
    if (right - left - captionWidth - 1 < pos * 20)
        return {};
    const int bl = right - pos * 20;
    return QRect(QPoint(bl, top + 2), QPoint(bl + 18, top + 20)); // both edges belong to the button
}

int TitleButtons::hitTest(QPoint p, int shown) const {
    int hot = 0;
    for (int pos = 1; pos <= shown; ++pos) {
        const QRect b = buttonRect(pos);
        if (!b.isNull() && b.contains(p))
            hot = pos;
    }
    return hot;
}

std::array<int, 3> titleButtonKinds(const DataSet& ds, const QString& fieldName) {
    std::array<int, 3> kinds{TbSortNone, TbSearch, TbFix};
    if (ds.active() && indexContains(ds.indexFieldNames(), columnSortKey(ds, fieldName)))
        kinds[0] = TbSortDown;
    return kinds;
}

int titleRowHeight(const std::vector<int>& textHeights) {
    int h = 0;
    for (int t : textHeights)
        h = std::max(h, std::max(t, 18) + 4);
    // 22 is the 18-pixel minimum plus the margin of 4, and also the height without columns. A text
    // height of 30 gives 34.
    return std::max(h, 22);
}

} // namespace components
