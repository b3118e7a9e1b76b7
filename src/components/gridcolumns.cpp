/*
 * Manages a grid's columns in two modes. While customized_ is false, setDataSet and fieldsChanged
 * rebuild the columns from the dataset's visible fields; the first add switches to a hand-made
 * list, which lasts until clear or rebuildDefault. Columns find their field by name at each call,
 * so they hold no field pointer that could go stale.
 */
#include "gridcolumns.h"

#include <algorithm>
#include <map>

namespace components {

QString TKColumnTitle::GetCaption() const {
    if (captionStored_)
        return caption_;
    if (const dataset::Field* f = column_->GetField())
        return f->displayLabel();
    return column_->FieldName();
}

void TKColumnTitle::SetCaption(const QString& caption) {
    caption_ = caption;
    captionStored_ = true;
}

TKColumn::TKColumn(dataset::DataSet* dataSet, QString fieldName)
    : dataSet_(dataSet), fieldName_(std::move(fieldName)) {}

dataset::Field* TKColumn::GetField() const {
    if (!dataSet_ || !dataSet_->active() || fieldName_.isEmpty())
        return nullptr;
    return dataSet_->findField(fieldName_);
}

void TDBGridColumns::setDataSet(dataset::DataSet* ds) {
    dataSet_ = ds;
    // Columns hold a plain pointer of their own, so each must be redirected along with the
    // collection, hand-made ones included.
    for (auto& c : columns_)
        c->dataSet_ = ds;
    if (!customized_)
        rebuildDefault();
}

TKColumn* TDBGridColumns::GetColumn(int index) const {
    if (index < 0 || index >= count())
        return nullptr;
    return columns_[std::size_t(index)].get();
}

int TDBGridColumns::indexOf(const TKColumn& c) const {
    for (int i = 0; i < count(); ++i)
        if (columns_[std::size_t(i)].get() == &c)
            return i;
    return -1;
}

int TDBGridColumns::indexOfField(const QString& fieldName) const {
    for (int i = 0; i < count(); ++i)
        if (columns_[std::size_t(i)]->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TKColumn& TDBGridColumns::add(const QString& fieldName) {
    if (!customized_)
        columns_.clear(); // the first column added by hand replaces the default ones
    customized_ = true;
    // Held by unique_ptr because each title points back to its column, whose address must stay the
    // same when the vector grows or is reordered.
    columns_.push_back(std::make_unique<TKColumn>(dataSet_.data(), fieldName));
    return *columns_.back();
}

void TDBGridColumns::clear() {
    columns_.clear();
    customized_ = false;
}

void TDBGridColumns::move(int from, int to) {
    if (from < 0 || from >= count() || count() == 0)
        return;
    to = std::clamp(to, 0, count() - 1);
    if (from == to)
        return;
    auto item = std::move(columns_[std::size_t(from)]);
    columns_.erase(columns_.begin() + from);
    // The target is the final index: moving 0 to 2 in A B C D leaves B C D after the erase and
    // gives B C A D.
    columns_.insert(columns_.begin() + to, std::move(item));
}

void TDBGridColumns::rebuildDefault() {
    std::map<QString, std::unique_ptr<TKColumn>> old;
    // Old columns are kept by upper-case name, so a field finds its column, with width and
    // caption, whatever the case.
    for (auto& c : columns_)
        old.emplace(c->FieldName().toUpper(), std::move(c));
    columns_.clear();
    customized_ = false;
    dataset::DataSet* ds = dataSet_.data();
    if (!ds || !ds->active())
        return;
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const dataset::Field& f = ds->field(i);
        if (!f.visible())
            continue;
        auto it = old.find(f.name().toUpper());
        // The pointer is null once a column has been reused, so a second field of that name gets a
        // new one.
        if (it != old.end() && it->second) {
            columns_.push_back(std::move(it->second));
            columns_.back()->SetFieldName(f.name());
        } else {
            columns_.push_back(std::make_unique<TKColumn>(ds, f.name()));
        }
    }
}

void TDBGridColumns::fieldsChanged() {
    if (!customized_)
        rebuildDefault();
}

} // namespace components
