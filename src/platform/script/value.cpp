#include "value.h"

#include "platform/text/text.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace script {

Value Value::fromVariant(const QVariant& v) {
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
        for (const QVariant& x : v.toList())
            t[Key{i++}] = fromVariant(x);
        return t;
    }
    default:
        return v.toString();
    }
}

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
    if (isInteger())
        return std::get<long long>(v_);
    const double d = toDouble();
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
    static const Table empty;
    if (const auto* t = std::get_if<std::shared_ptr<Table>>(&v_))
        return **t;
    return empty;
}

Table& Value::tableForEdit() {
    if (!isTable())
        v_ = std::make_shared<Table>();
    return *std::get<std::shared_ptr<Table>>(v_);
}

Value Value::at(long long i) const {
    const Table& t = table();
    const auto it = t.find(Key{i});
    return it == t.end() ? Value() : it->second;
}

Value Value::at(long long i, long long j) const {
    return at(i).at(j);
}

Value Value::field(const QString& name) const {
    const Table& t = table();
    const auto it = t.find(Key{name});
    return it == t.end() ? Value() : it->second;
}

void Value::set(long long i, Value v) {
    Table& t = tableForEdit();
    // Rows are mostly filled in the order of their keys: a key past the last one goes to the end
    // without a search.
    if (!t.empty()) {
        const Key& last = std::prev(t.end())->first;
        if (const long long* l = std::get_if<long long>(&last); l && *l < i) {
            t.emplace_hint(t.end(), Key{i}, std::move(v));
            return;
        }
    }
    t[Key{i}] = std::move(v);
}

void Value::set(long long i, long long j, Value v) {
    Value& row = tableForEdit()[Key{i}];
    row.set(j, std::move(v));
}

} // namespace script
