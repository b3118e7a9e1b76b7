/*
 * Converts loosely typed values to the type of a field, compares and formats them, and implements
 * the field accessors. A field does not hold its value: reads and writes go to the owning dataset,
 * which knows the row in question. The typed getters read that value, answer null with a zero,
 * false or empty result, and pass most of the rest through convertValue. A value that cannot be
 * converted ends in badValue, which throws EDatabaseError with a message for the user and the
 * field's name.
 */
#include "field.h"

#include "dataset.h"
#include "errors.h"
#include "platform/text/floatformat.h"
#include "platform/text/text.h"

#include <cmath>
#include <limits>

namespace dataset {

namespace {

// The words are in the instrumental case because they complete the sentence built in badValue; a
// new type needs the same form.
QString typeName(FieldType t) {
    switch (t) {
    case FieldType::Integer:
    case FieldType::BigInt:
        return QStringLiteral("целым числом");
    case FieldType::Double:
        return QStringLiteral("числом");
    case FieldType::Date:
        return QStringLiteral("датой");
    case FieldType::Time:
        return QStringLiteral("временем");
    case FieldType::DateTime:
        return QStringLiteral("датой и временем");
    case FieldType::Boolean:
        return QStringLiteral("логическим значением");
    default:
        return QStringLiteral("значением этого типа");
    }
}

// Being noreturn, it lets the cases of convertValue end with this call without falling into the
// next case. All three texts go into one arg call, so a "%2" inside the value is not taken for a
// placeholder.
[[noreturn]] void badValue(const QVariant& v, FieldType t, const QString& field) {
    throw EDatabaseError(
        QStringLiteral("Значение «%1» поля «%2» не является %3").arg(v.toString(), field, typeName(t)),
        field);
}

// Forms are tried in this order and the first valid one wins.
const char* const kDateForms[] = {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd", "dd.MM.yy"};
const char* const kDateTimeForms[] = {
    "dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm",    "d.M.yyyy h:mm:ss",        "d.M.yyyy h:mm",
    "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss.zzz", "yyyy-MM-dd hh:mm:ss.zzz"};

QDate parseDate(const QString& s) {
    for (const char* f : kDateForms) {
        QDate d = QDate::fromString(s, QLatin1String(f));
        if (d.isValid()) {
            // Qt reads a two-digit year as 19yy. Years 00 to 49 move to the 2000s, so "01.02.49"
            // is 2049 and "01.02.50" stays 1950. The form is checked as well, so that a year typed
            // in full as 1949 is left alone.
            if (d.year() < 1950 && QLatin1String(f) == QLatin1String("dd.MM.yy"))
                d = d.addYears(100);
            return d;
        }
    }
    return {};
}

QDateTime parseDateTime(const QString& s) {
    for (const char* f : kDateTimeForms) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    // Text with a date alone is accepted as midnight of that day.
    const QDate d = parseDate(s);
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

QTime parseTime(const QString& s) {
    // Seconds may be left out and count as zero: "9:05" gives 09:05:00. Text that also holds a
    // date matches none of these forms.
    for (const char* f : {"hh:mm:ss", "h:mm:ss", "hh:mm", "h:mm", "hh:mm:ss.zzz"}) {
        const QTime t = QTime::fromString(s, QLatin1String(f));
        if (t.isValid())
            return t;
    }
    return {};
}

// Returns nothing instead of throwing, because the callers know the field and the target type for
// the message.
std::optional<qlonglong> toWhole(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
        return v.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // A larger unsigned value would turn negative in the signed result.
        if (u > qulonglong(std::numeric_limits<qlonglong>::max()))
            return std::nullopt;
        return qlonglong(u);
    }
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // The limit lies just below 2^63, about 9.22e18, since converting a double outside the
        // range of qlonglong is undefined. NaN and infinities are refused too.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            return std::nullopt;
        return qlonglong(std::nearbyint(d)); // halves go to the even neighbour
    }
    case QMetaType::QString: {
        const QString s = v.toString();
        // Whole numbers are tried first because a double cannot hold every integer above 2^53;
        // going through parseNumber at once could change the last digits of a long key.
        if (auto i = text::parseInteger(s))
            return *i;
        // Fractional text is rounded like a double, so a parsed 2.5 gives 2 and 3.5 gives 4. A NaN
        // fails the comparison and is refused.
        if (auto d = text::parseNumber(s); d && std::fabs(*d) <= 9.2e18)
            return qlonglong(std::nearbyint(*d));
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Booleans become "1" and "0" instead of Qt's "true" and "false"; convertValue reads both back as
// Boolean.
QString numberText(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return text::formatFloatGeneral(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return v.toString();
    }
}

} // namespace

// Counts milliseconds from the date and clock time as written, ignoring the time zone. Midnight of
// the next day is therefore always 86400000 more, even where the clocks change in between.
qint64 wallClockMsecs(const QDateTime& dt) {
    return dt.date().toJulianDay() * 86400000LL + dt.time().msecsSinceStartOfDay();
}

bool isNullValue(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

bool isTextType(FieldType t) {
    return t == FieldType::String || t == FieldType::Memo;
}

bool isNumericType(FieldType t) {
    return t == FieldType::Integer || t == FieldType::BigInt || t == FieldType::Double;
}

// Returns an empty variant for null, a value of the type's own C++ kind, or throws. Code that
// stores or compares the result can rely on that.
QVariant convertValue(const QVariant& v, FieldType type, const QString& field) {
    if (isNullValue(v))
        return {};
    const bool isText = v.typeId() == QMetaType::QString;
    // Blank text clears a field that is not text, blobs included, while a text field keeps its
    // spaces as typed.
    if (isText && !isTextType(type) && v.toString().trimmed().isEmpty())
        return {};
    switch (type) {
    case FieldType::Integer: {
        const auto i = toWhole(v);
        // toWhole allows 64 bits, so the int range is checked here: 3000000000 is refused for
        // Integer but accepted for BigInt.
        if (!i || *i < std::numeric_limits<int>::min() || *i > std::numeric_limits<int>::max())
            badValue(v, type, field);
        return int(*i);
    }
    case FieldType::BigInt: {
        const auto i = toWhole(v);
        if (!i)
            badValue(v, type, field);
        return *i;
    }
    case FieldType::Double: {
        if (isText) {
            const auto d = text::parseNumber(v.toString());
            if (!d)
                badValue(v, type, field);
            return *d;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        // NaN has to be kept out: compareValues would find it equal to every number, which breaks
        // the ordering a sort needs.
        if (!ok || !std::isfinite(d))
            badValue(v, type, field);
        return d;
    }
    case FieldType::String:
    case FieldType::Memo:
        if (v.typeId() == QMetaType::QString)
            return v;
        if (v.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(v.toByteArray());
        // The display type is taken from the variant, not from the field, so a date put into a
        // text field reads as it does on screen; a time stamp at midnight gives the date alone.
        if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime ||
            v.typeId() == QMetaType::QTime)
            return displayValue(v, v.typeId() == QMetaType::QDate   ? FieldType::Date
                                   : v.typeId() == QMetaType::QTime ? FieldType::Time
                                                                    : FieldType::DateTime);
        return numberText(v);
    case FieldType::Date: {
        if (v.typeId() == QMetaType::QDate)
            return v;
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().date();
        const QDate d = isText ? parseDate(v.toString().trimmed()) : QDate();
        if (d.isValid())
            return d;
        // Text with a time part is accepted and the time dropped: "05.03.2024 14:30" gives
        // 05.03.2024.
        if (isText) {
            const QDateTime dt = parseDateTime(v.toString().trimmed());
            if (dt.isValid())
                return dt.date();
        }
        badValue(v, type, field);
    }
    case FieldType::DateTime: {
        if (v.typeId() == QMetaType::QDateTime)
            return v;
        if (v.typeId() == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        // Only text is parsed here. A number leaves dt invalid and is refused, not read as a count
        // of days.
        const QDateTime dt = isText ? parseDateTime(v.toString().trimmed()) : QDateTime();
        if (!dt.isValid())
            badValue(v, type, field);
        return dt;
    }
    case FieldType::Time: {
        if (v.typeId() == QMetaType::QTime)
            return v;
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().time();
        const QTime t = isText ? parseTime(v.toString().trimmed()) : QTime();
        if (!t.isValid())
            badValue(v, type, field);
        return t;
    }
    case FieldType::Boolean: {
        if (v.typeId() == QMetaType::Bool)
            return v;
        if (isText) {
            // Text must be one of these six words in any letter case. The text "2" is refused,
            // although the number 2 is taken as true below.
            const QString s = v.toString().trimmed().toLower();
            if (s == u"true" || s == u"да" || s == u"1")
                return true;
            if (s == u"false" || s == u"нет" || s == u"0")
                return false;
            badValue(v, type, field);
        }
        // The number is rounded before the test, so 0.4 becomes false and 0.6 true.
        const auto i = toWhole(v);
        if (!i)
            badValue(v, type, field);
        return *i != 0;
    }
    case FieldType::Blob:
        if (v.typeId() == QMetaType::QByteArray)
            return v;
        // Text is stored as UTF-8, the encoding asString uses to read a blob back.
        if (v.typeId() == QMetaType::QString)
            return v.toString().toUtf8();
        badValue(v, type, field);
    }
    return {};
}

// The separator affects Double only. The result is meant for the screen: a blob shows a fixed
// mark, and booleans show in Russian, unlike in asString.
QString displayValue(const QVariant& v, FieldType type, QChar decimalSeparator) {
    if (isNullValue(v))
        return {};
    switch (type) {
    case FieldType::Double:
        return text::formatFloatGeneral(v.toDouble(), decimalSeparator);
    case FieldType::Date:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case FieldType::Time:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        // A midnight time stamp is a plain date to the user.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
    case FieldType::Blob:
        return QStringLiteral("(BLOB)");
    default:
        return v.toString();
    }
}

// Gives -1, 0 or 1. Nulls equal each other and come before any value, so an ascending order starts
// with them. Both values are expected to fit the type already, as nothing is reported when they do
// not.
int compareValues(const QVariant& a, const QVariant& b, FieldType type) {
    const bool na = isNullValue(a), nb = isNullValue(b);
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (type) {
    case FieldType::Integer:
    case FieldType::BigInt:
        return sign(a.toLongLong(), b.toLongLong());
    case FieldType::Double:
        return sign(a.toDouble(), b.toDouble());
    case FieldType::Boolean:
        return sign(int(a.toBool()), int(b.toBool()));
    case FieldType::Date:
        return sign(a.toDate().toJulianDay(), b.toDate().toJulianDay());
    case FieldType::Time:
        return sign(a.toTime().msecsSinceStartOfDay(), b.toTime().msecsSinceStartOfDay());
    case FieldType::DateTime:
        // Time stamps are ordered by the date and time they show, even if their time zones differ.
        return sign(wallClockMsecs(a.toDateTime()), wallClockMsecs(b.toDateTime()));
    case FieldType::Blob:
        return sign(a.toByteArray(), b.toByteArray());
    case FieldType::String:
    case FieldType::Memo: {
        const QString sa = a.toString(), sb = b.toString();
        // Letter case is ignored first and only breaks ties: "abc" precedes "ABD", while "abc" and
        // "ABC" differ through the second comparison. Zero thus means identical text, and rows
        // differing only in case keep a definite order.
        const int c = sa.toCaseFolded().compare(sb.toCaseFolded());
        if (c != 0)
            return c < 0 ? -1 : 1;
        const int d = sa.compare(sb);
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    }
    }
    return 0;
}

Field::Field(DataSet& owner, FieldDef def, FieldKind kind)
    : owner_(&owner), def_(std::move(def)), kind_(kind) {}

void Field::setDisplayLabel(const QString& label) {
    // Setting the same label again must not announce a change of fields to the dataset.
    if (label_ == label)
        return;
    label_ = label;
    owner_->fieldsChanged();
}

void Field::setVisible(bool v) {
    if (visible_ == v)
        return;
    visible_ = v;
    owner_->fieldsChanged();
}

DataSet* Field::lookupDataSet() const {
    // The cast is not checked at run time, so only a DataSet may ever be stored in this pointer.
    return static_cast<DataSet*>(lookupDataSet_.data());
}

int Field::index() const {
    return owner_->fieldIndex(*this);
}

void Field::setIndex(int index) {
    owner_->moveField(*this, index);
}

QVariant Field::value() const {
    return owner_->fieldValue(*this);
}

void Field::setValue(const QVariant& v) {
    owner_->setFieldValue(*this, v);
}

QVariant Field::oldValue() const {
    return owner_->fieldOldValue(*this);
}

// Gives text for code rather than for the screen: booleans are "True" or "False" whatever the
// display language, blobs are decoded as UTF-8, and reals use the default separator.
QString Field::asString() const {
    const QVariant v = value();
    if (isNullValue(v))
        return {};
    switch (def_.type) {
    case FieldType::Double:
        return text::formatFloatGeneral(v.toDouble());
    case FieldType::Blob:
        return QString::fromUtf8(v.toByteArray());
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return displayValue(v, def_.type);
    default:
        return v.toString();
    }
}

// Null reads as 0, so a caller that must tell the two apart has to look at value(). Other types
// are converted: a real 2.5 gives 2, and text that is no number throws EDatabaseError.
int Field::asInteger() const {
    const QVariant v = value();
    if (isNullValue(v))
        return 0;
    return convertValue(v, FieldType::Integer, def_.name).toInt();
}

// Unlike asInteger this has no 32-bit limit, so it suits keys that may exceed the int range.
qlonglong Field::asLargeInt() const {
    const QVariant v = value();
    if (isNullValue(v))
        return 0;
    return convertValue(v, FieldType::BigInt, def_.name).toLongLong();
}

double Field::asFloat() const {
    const QVariant v = value();
    if (isNullValue(v))
        return 0.0;
    return convertValue(v, FieldType::Double, def_.name).toDouble();
}

bool Field::asBoolean() const {
    const QVariant v = value();
    if (isNullValue(v))
        return false;
    return convertValue(v, FieldType::Boolean, def_.name).toBool();
}

// Null and blank text both give an invalid QDate, so callers check isValid(); text that is not a
// date throws. A time stamp loses its time.
QDate Field::asDate() const {
    const QVariant v = value();
    if (isNullValue(v))
        return {};
    return convertValue(v, FieldType::Date, def_.name).toDate();
}

QDateTime Field::asDateTime() const {
    const QVariant v = value();
    if (isNullValue(v))
        return {};
    return convertValue(v, FieldType::DateTime, def_.name).toDateTime();
}

QByteArray Field::asBytes() const {
    const QVariant v = value();
    if (isNullValue(v))
        return {};
    // Skips convertValue, so an unsuitable type does not throw here; QVariant's own conversion
    // decides the bytes.
    return v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
}

} // namespace dataset
