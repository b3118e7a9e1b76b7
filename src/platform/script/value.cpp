/*
 * Converts script values to and from Qt types and keeps the entries of table values sorted in one
 * vector. Reads do not fail: a value of the wrong kind gives zero, an empty text, nil or an empty
 * table. Writes go through tableForEdit, which turns any other value into a table first. Lookups
 * are binary searches, so each insertion has to keep the order of the keys.
 */
#include "value.h"

#include "platform/text/text.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace script {

Value Value::fromVariant(const QVariant& v) {
    // An invalid or null variant becomes nil, before its type is looked at.
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return static_cast<long long>(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::QVariantList: {
        Table t;
        long long i = 0;
        // Keys rise from 0, so each entry goes to the end without a search; nested lists become
        // nested tables.
        for (const QVariant& x : v.toList())
            t.set(i++, fromVariant(x));
        return t;
    }
    default:
        return v.toString();
    }
}

// Only nil, false and zero are false. A text is true whatever it says, so "0" is true while the
// number 0 is not.
bool Value::toBool() const {
    if (isBool())
        return std::get<bool>(v_);
    if (isNil())
        return false;
    if (isNumber())
        return toDouble() != 0;
    return true;
}

long long Value::toInteger() const {
    // Integers skip the way through double, which would round values beyond 2^53.
    if (isInteger())
        return std::get<long long>(v_);
    const double d = toDouble();
    // The bound lies just below 2^63, about 9.22e18; casting a larger or non-finite double to long
    // long is undefined, so those give 0. Otherwise -2.9 gives -2.
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
        return 0;
    return static_cast<long long>(d);
}

double Value::toDouble() const {
    if (isInteger())
        return double(std::get<long long>(v_));
    if (const auto* d = std::get_if<double>(&v_))
        return *d;
    if (isBool())
        return std::get<bool>(v_) ? 1 : 0;
    // A text that does not parse as a number counts as 0, as nil and tables do.
    if (isString())
        return text::parseNumber(std::get<QString>(v_)).value_or(0);
    return 0;
}

QString Value::toString() const {
    if (isString())
        return std::get<QString>(v_);
    if (isInteger())
        return QString::number(std::get<long long>(v_));
    if (const auto* d = std::get_if<double>(&v_))
        return text::formatNumber(*d);
    if (isBool())
        return std::get<bool>(v_) ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

QVariant Value::toVariant() const {
    if (isString())
        return std::get<QString>(v_);
    if (isInteger())
        return std::get<long long>(v_);
    if (const auto* d = std::get_if<double>(&v_))
        return *d;
    if (isBool())
        return std::get<bool>(v_);
    return {};
}

const Table& Value::table() const {
    // One shared empty table, so that a reference can be returned for values that hold none.
    static const Table empty;
    if (const auto* t = std::get_if<std::shared_ptr<Table>>(&v_))
        return **t;
    return empty;
}

// Copies of a Value share their table through the shared_ptr, so an edit here shows in all of
// them. A value that was no table is lost.
Table& Value::tableForEdit() {
    if (!isTable())
        v_ = std::make_shared<Table>();
    return *std::get<std::shared_ptr<Table>>(v_);
}

void Value::reserve(std::size_t entries) {
    tableForEdit().reserve(entries);
}

Value Value::at(long long i) const {
    const Value* found = table().find(Key{i});
    return found ? *found : Value();
}

Value Value::at(long long i, long long j) const {
    // A missing or plain row reads as an empty table, so the result is nil.
    return at(i).at(j);
}

Value Value::field(const QString& name) const {
    const Value* found = table().find(Key{name});
    return found ? *found : Value();
}

void Value::set(long long i, Value v) {
    tableForEdit().set(i, std::move(v));
}

void Value::set(long long i, long long j, Value v) {
    // The row is taken out and put back: setting into it may put an entry into this very table
    // (a table that holds itself), which moves the entries.
    Table& t = tableForEdit();
    // A missing row comes out as nil, and the next call turns it into a table. A plain value in
    // that place is replaced the same way.
    Value row = std::move(t[Key{i}]);
    row.set(j, std::move(v));
    t[Key{i}] = std::move(row);
}

void Value::set(const QString& name, Value v) {
    tableForEdit()[Key{name}] = std::move(v);
}

// A variant compares by the index of its alternative first, so integer keys stand before all texts
// and the border can be found by halving.
std::size_t Table::integerCount() const {
    const auto firstText = std::partition_point(entries_.begin(), entries_.end(), [](const Entry& e) {
        return std::holds_alternative<long long>(e.first);
    });
    return static_cast<std::size_t>(firstText - entries_.begin());
}

namespace {

// A template, so that it serves both the const and the changing lookup. The result is also the
// place where a missing key belongs.
template <typename Entries> auto lowerBound(Entries& entries, const Key& key) {
    return std::lower_bound(entries.begin(), entries.end(), key,
                            [](const Table::Entry& e, const Key& k) { return e.first < k; });
}

} // namespace

const Value* Table::find(const Key& key) const {
    const auto it = lowerBound(entries_, key);
    return it != entries_.end() && it->first == key ? &it->second : nullptr;
}

Value& Table::operator[](const Key& key) {
    auto it = lowerBound(entries_, key);
    if (it == entries_.end() || it->first != key)
        it = entries_.insert(it, Entry{key, Value()});
    // Inserting moves the entries behind the key and may move the whole vector, so references
    // obtained earlier no longer hold.
    return it->second;
}

// Setting nil does not remove an entry: the key stays and is counted in size.
void Table::set(long long key, Value v) {
    // A key past the last integer one, with no text keys after it, goes to the end without a search.
    if (entries_.empty()) {
        entries_.emplace_back(Key{key}, std::move(v));
        return;
    }
    // With last key 2, key 3 is appended, while key 1 goes through the search below. A text key at
    // the end also leads there, since the new integer has to stand before it.
    if (const long long* last = std::get_if<long long>(&entries_.back().first); last && *last < key) {
        entries_.emplace_back(Key{key}, std::move(v));
        return;
    }
    (*this)[Key{key}] = std::move(v);
}

} // namespace script
