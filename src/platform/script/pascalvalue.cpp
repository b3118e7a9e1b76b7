/*
 * Converts script values between their kinds, stores arrays of several dimensions in one flat list
 * and counts the memory they take. Conversions first ask an object for its plain value, then go by
 * kind; numeric() is the shared path to a number and turns to textToNumber for texts. An array
 * turns its indices into one offset, and before it takes room it asks its MemoryBudget, which
 * refuses with EStop. Arrays are shared until written: arrayForWrite makes the copy, and the copy
 * is charged like a new array. The end of the code matches member names without regard to case and
 * provides the exception object scripts see.
 */
#include "pascalvalue.h"

#include "platform/text/floatformat.h"
#include "platform/text/text.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace script::pascal {

namespace {

// Quotes at most 100 characters of the text, so that a huge string does not end up whole in the
// message.
QString notANumber(const QString& s) {
    return QStringLiteral("Невозможно преобразовать '%1' в число").arg(s.left(100));
}

} // namespace

void MemoryBudget::charge(std::size_t bytes) {
    // Throws before used_ changes, so a refused charge leaves nothing to release.
    checkFits(bytes);
    used_ += bytes;
}

void MemoryBudget::checkFits(std::size_t bytes) const {
    // Written as a subtraction because used_ + bytes could wrap; the first test keeps limit_ -
    // bytes from wrapping in turn. With a limit of 100 and 70 used, 30 more passes (70 > 70 is
    // false) and 31 is refused (70 > 69).
    if (bytes > limit_ || used_ > limit_ - bytes)
        throw EStop(QStringLiteral("Сценарию не хватает допустимой памяти (%1 МБ)").arg(limit_ / (1024 * 1024)));
}

long long roundHalfEven(double value) {
    // Casting a double outside the range of long long is undefined, so NaN, infinities and
    // anything near 2^63 (about 9.22e18) are refused first.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        throw ERunError(QStringLiteral("Число вне допустимого диапазона"));
    // 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(value); // the default rounding mode rounds halves to even
    return static_cast<long long>(r);
}

QString realToText(double value, QChar decimalSeparator) {
    return text::formatFloatGeneral(value, decimalSeparator);
}

bool textToNumber(const QString& s, Variant& out) {
    const QString t = s.trimmed();
    if (t.isEmpty())
        return false;
    // A leading $ marks a hexadecimal number: $1F gives 31. A $ with no valid digits after it
    // fails here and is not tried as a decimal number.
    if (t.startsWith(u'$')) {
        bool ok = false;
        const long long v = t.mid(1).toLongLong(&ok, 16);
        if (ok)
            out = v;
        return ok;
    }
    // Integers are tried before reals, so that "12" stays an integer and keeps all its digits.
    // When nothing matches, out is left as it was.
    if (const auto i = text::parseInteger(t)) {
        out = *i;
        return true;
    }
    if (const auto d = text::parseNumber(t)) {
        out = *d;
        return true;
    }
    return false;
}

bool Variant::otherToBool() const {
    if (isObject())
        if (const auto v = object()->valueOf())
            return v->toBool();
    switch (kind()) {
    case Kind::Empty:
    case Kind::Null:
        return false;
    case Kind::Boolean:
        return u_.b;
    case Kind::Integer:
        return u_.i != 0;
    case Kind::Real:
        return u_.d != 0;
    // The two words are tried first, then a number: "0" is false, "2" is true. An empty text is
    // neither and throws.
    case Kind::String: {
        const QString& s = string();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        Variant n;
        if (textToNumber(s, n))
            return n.toReal() != 0;
        throw ERunError(QStringLiteral("Невозможно преобразовать '%1' в логическое значение").arg(s.left(100)));
    }
    case Kind::Array:
    case Kind::Object:
        break;
    }
    throw ERunError(QStringLiteral("Значение нельзя преобразовать в логическое"));
}

// The result keeps integer and real apart, so that otherToInteger need not take a large integer
// through a double, which is exact only up to 2^53. Unassigned counts as 0, while Null throws.
std::variant<long long, double> Variant::numeric() const {
    if (isObject())
        if (const auto v = object()->valueOf())
            return v->numeric();
    switch (kind()) {
    case Kind::Empty:
        return 0LL;
    case Kind::Null:
        throw ERunError(QStringLiteral("Значение Null нельзя преобразовать в число"));
    case Kind::Boolean:
        // True is -1 as a number, not 1.
        return u_.b ? -1LL : 0LL;
    case Kind::Integer:
        return u_.i;
    case Kind::Real:
        return u_.d;
    case Kind::String: {
        Variant n;
        if (!textToNumber(string(), n))
            throw ERunError(notANumber(string()), {}, QStringLiteral("EConvertError"));
        // Goes one level deep at most, since textToNumber stores only an integer or a real.
        return n.numeric();
    }
    case Kind::Array:
    case Kind::Object:
        break;
    }
    throw ERunError(QStringLiteral("Массив или объект нельзя преобразовать в число"));
}

long long Variant::otherToInteger() const {
    if (isInteger()) // the common case, without the general conversion
        return u_.i;
    const auto n = numeric();
    if (const double* real = std::get_if<double>(&n))
        return roundHalfEven(*real);
    return std::get<long long>(n);
}

double Variant::otherToReal() const {
    if (isReal())
        return u_.d;
    if (isInteger())
        return static_cast<double>(u_.i);
    const auto n = numeric();
    if (const double* real = std::get_if<double>(&n))
        return *real;
    return static_cast<double>(std::get<long long>(n));
}

// Unassigned and Null both give an empty text here, although numeric() refuses Null. The separator
// matters only for reals.
QString Variant::toString(QChar decimalSeparator) const {
    if (isObject())
        if (const auto v = object()->valueOf())
            return v->toString(decimalSeparator);
    switch (kind()) {
    case Kind::Empty:
    case Kind::Null:
        return {};
    case Kind::Boolean:
        return u_.b ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Integer:
        return QString::number(u_.i);
    case Kind::Real:
        return realToText(u_.d, decimalSeparator);
    case Kind::String:
        return string();
    case Kind::Array:
    case Kind::Object:
        break;
    }
    throw ERunError(QStringLiteral("Массив или объект нельзя преобразовать в строку"));
}

ArrayData& Variant::arrayForWrite() {
    expect(Kind::Array);
    auto& a = u_.a;
    // The copy is charged in ArrayData's copy constructor, so a write to a shared array can throw
    // EStop; this value then still holds the old array. Arrays inside the copy stay shared and are
    // split in the same way when they are written themselves.
    if (a.use_count() > 1)
        a = std::make_shared<ArrayData>(*a);
    return *a;
}

std::size_t Variant::heldBytes() const {
    // Arrays give 0 because each one charges its own budget. A text of three characters gives 6.
    return isString() ? static_cast<std::size_t>(string().size()) * sizeof(QChar) : 0;
}

ArrayData::ArrayData(std::vector<Bound> bounds, std::shared_ptr<MemoryBudget> budget, const Variant& fill)
    : bounds_(std::move(bounds)), budget_(std::move(budget)) {
    if (bounds_.empty())
        throw ERunError(QStringLiteral("У массива должно быть хотя бы одно измерение"));
    // Multiplied as doubles, since a product of large counts would wrap in an integer and look
    // small.
    double total = 1;
    for (const Bound& b : bounds_)
        total *= static_cast<double>(b.count());
    if (total > static_cast<double>(std::numeric_limits<std::size_t>::max() / 64)) {
        // With a budget below half the address range this throws EStop, which the script cannot
        // catch; the ERunError after it is for arrays without such a limit.
        if (budget_)
            budget_->checkFits(std::numeric_limits<std::size_t>::max() / 2);
        throw ERunError(QStringLiteral("Слишком большой массив"));
    }
    const auto n = static_cast<std::size_t>(total);
    // The fill's text is counted once per element: ten elements of a three-character text add 60
    // bytes. An EStop here leaves nothing charged.
    recharge(0, chargeFor(n) + n * fill.heldBytes());
    elements_.assign(n, fill);
}

ArrayData::ArrayData(const ArrayData& other) : bounds_(other.bounds_), budget_(other.budget_) {
    // Charged before the elements are copied; charged_ already includes the texts they hold.
    recharge(0, other.charged_);
    elements_ = other.elements_;
}

ArrayData::~ArrayData() {
    if (budget_)
        budget_->release(charged_);
    // Arrays held only here go in a loop, each emptied of the arrays it alone holds before it goes:
    // arrays nested a million deep would otherwise end in a million nested destructors.
    std::vector<std::shared_ptr<ArrayData>> pending;
    auto takeFrom = [&pending](std::vector<Variant>& elements) {
        for (Variant& e : elements)
            if (e.isArray() && e.array().use_count() == 1) {
                // Once the element is cleared, pending is the only owner. The array's own elements
                // are taken out before it goes, so its destructor finds no further array to
                // descend into.
                pending.push_back(e.array());
                e = Variant();
            }
    };
    takeFrom(elements_);
    while (!pending.empty()) {
        std::shared_ptr<ArrayData> a = std::move(pending.back());
        pending.pop_back();
        takeFrom(a->elements_);
    }
}

std::size_t ArrayData::chargeFor(std::size_t elements) const {
    // What an array takes besides its elements: the object, its shared count, and the blocks of
    // its bounds and elements (about 190 bytes measured for a million one-element arrays nested
    // in each other), so that many small arrays are charged what they hold.
    return 160 + elements * sizeof(Variant);
}

void ArrayData::chargeTo(const std::shared_ptr<MemoryBudget>& budget) {
    // A loop rather than recursion: arrays may nest deeply.
    std::vector<ArrayData*> pending{this};
    while (!pending.empty()) {
        ArrayData* a = pending.back();
        pending.pop_back();
        // Also ends the visit when an array is reached by a second path, so it is charged once.
        // Its elements are not walked again.
        if (a->budget_ == budget)
            continue;
        // The new budget is charged before the old one is released: if it refuses, this array
        // still belongs to the old one.
        if (budget)
            budget->charge(a->charged_);
        if (a->budget_)
            a->budget_->release(a->charged_);
        a->budget_ = budget;
        for (const Variant& e : a->elements_)
            if (e.isArray())
                pending.push_back(e.array().get());
    }
}

void ArrayData::recharge(std::size_t oldBytes, std::size_t newBytes) {
    if (budget_ && newBytes > oldBytes)
        budget_->charge(newBytes - oldBytes);
    else if (budget_)
        budget_->release(oldBytes - newBytes);
    // Kept up even without a budget, so that chargeTo can later charge the right amount. Not
    // reached when charge throws.
    charged_ = charged_ + newBytes - oldBytes;
}

std::size_t ArrayData::offset(std::span<const Variant> indices) const {
    if (indices.size() != bounds_.size())
        throw ERunError(QStringLiteral("Неверное число индексов массива: %1 вместо %2")
                            .arg(indices.size())
                            .arg(bounds_.size()));
    // The last index varies fastest. With bounds 1..2 and 0..3, the indices 2, 3 give 1, then 1 *
    // 4 + 3 = 7.
    std::size_t off = 0;
    for (std::size_t d = 0; d < bounds_.size(); ++d) {
        // Indices convert like other values: a real 1.5 means 2.
        const long long i = indices[d].toInteger();
        const Bound& b = bounds_[d];
        // Also guarantees that i - b.low is not negative before the cast. An empty dimension
        // refuses every index.
        if (i < b.low || i > b.high)
            throw ERunError(QStringLiteral("Индекс массива вне границ: %1 (границы %2..%3)")
                                .arg(i)
                                .arg(b.low)
                                .arg(b.high));
        off = off * static_cast<std::size_t>(b.count()) + static_cast<std::size_t>(i - b.low);
    }
    return off;
}

const Variant& ArrayData::at(std::span<const Variant> indices) const {
    return elements_[offset(indices)];
}

Variant& ArrayData::atForWrite(std::span<const Variant> indices) {
    // charged_ does not follow a text written through this reference; setElement keeps it in step.
    return elements_[offset(indices)];
}

void ArrayData::setElement(std::size_t i, Variant v) {
    // Must come before the move, which empties v, and before the write, so that a refused text
    // leaves the old element in place.
    recharge(elements_[i].heldBytes(), v.heldBytes());
    elements_[i] = std::move(v);
}

void ArrayData::resize(long long newHigh, const Variant& fill) {
    Bound& last = bounds_.back();
    // Anything below low - 1 is raised to it, which gives an empty dimension with a count of 0.
    Bound wanted{last.low, std::max(newHigh, last.low - 1)};
    std::size_t inner = 1; // elements per step of the first dimensions
    for (std::size_t d = 0; d + 1 < bounds_.size(); ++d)
        inner *= static_cast<std::size_t>(bounds_[d].count());
    const auto oldCount = static_cast<std::size_t>(last.count());
    const auto newCount = static_cast<std::size_t>(wanted.count());
    // Checked by division so that inner * newCount cannot wrap; inner is 0 when an earlier
    // dimension is empty.
    if (inner != 0 && newCount > std::numeric_limits<std::size_t>::max() / 64 / inner)
        throw ERunError(QStringLiteral("Слишком большой массив"));
    const std::size_t newTotal = inner * newCount;
    recharge(chargeFor(elements_.size()), chargeFor(newTotal));
    if (bounds_.size() == 1) {
        elements_.resize(newTotal, fill);
    } else {
        // The last dimension varies fastest: rebuild with the kept elements in their places.
        std::vector<Variant> next(newTotal, fill);
        // Each row moves to its new start: going from 3 to 4 columns in two rows, old element 3
        // goes to 4, and places 3 and 7 keep the fill.
        for (std::size_t k = 0; k < inner; ++k)
            for (std::size_t j = 0; j < std::min(oldCount, newCount); ++j)
                next[k * newCount + j] = std::move(elements_[k * oldCount + j]);
        elements_ = std::move(next);
    }
    // Set only after the elements are in place, so a refused growth leaves bounds and elements
    // matching.
    last = wanted;
}

Variant plainValue(const Variant& v) {
    if (v.isObject())
        if (auto p = v.object()->valueOf())
            return *p;
    // Also the way out for an object that has no plain value: it is returned as it is.
    return v;
}

void unknownMember(const HostObject& o, const QString& name) {
    throw ERunError(QStringLiteral("У объекта %1 нет свойства или метода %2").arg(o.className(), name));
}

bool isMember(const QString& name, const char* member) {
    // Every member access runs down a list of these: names of another length, or differing in an
    // ASCII letter, are told apart without the full case folding.
    const qsizetype length = qsizetype(std::strlen(member));
    if (name.size() != length)
        return false;
    const char16_t* n = reinterpret_cast<const char16_t*>(name.constData());
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = n[i];
        const auto m = static_cast<unsigned char>(member[i]);
        if (c == m)
            continue;
        // Bytes of member from 0x80 up are read as Latin-1, and the full comparison decides for
        // the whole name.
        if (c >= 0x80 || m >= 0x80)
            return name.compare(QLatin1String(member, length), Qt::CaseInsensitive) == 0;
        const auto lower = [](char16_t x) { return x >= u'A' && x <= u'Z' ? char16_t(x + 32) : x; };
        if (lower(c) != lower(m))
            return false;
    }
    return true;
}

bool isOneOfMembers(const QString& name, std::initializer_list<const char*> members) {
    for (const char* m : members)
        if (isMember(name, m))
            return true;
    return false;
}

namespace {

class ExceptionObject : public HostObject {
public:
    ExceptionObject(QString cls, QString message) : cls_(std::move(cls)), message_(std::move(message)) {}
    QString className() const override { return cls_; }
    bool hasMember(const QString& name) const override {
        // Must list every name get answers to: since knowsAllMembers is true, a name missing here
        // is a compile error.
        return isOneOfMembers(name, {"Message", "ClassName"});
    }
    bool knowsAllMembers() const override { return true; }
    Variant get(const QString& name, const Variants&) override {
        if (isMember(name, "Message"))
            return message_;
        if (isMember(name, "ClassName"))
            return cls_;
        // Never returns, so no value is needed after it.
        unknownMember(*this, name);
    }
    void set(const QString& name, const Variants&, const Variant& value) override {
        // ClassName can be read but not set.
        if (!isMember(name, "Message"))
            unknownMember(*this, name);
        // Any value that converts to text will do; Null gives an empty message, while an array
        // throws.
        message_ = value.toString();
    }

private:
    QString cls_;
    QString message_;
};

} // namespace

std::shared_ptr<HostObject> makeExceptionObject(QString className, QString message) {
    return std::make_shared<ExceptionObject>(std::move(className), std::move(message));
}

} // namespace script::pascal
