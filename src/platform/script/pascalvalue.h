#pragma once
// Values of the installations' Pascal scripts: variants that hold nothing (Unassigned), Null,
// booleans, integers, reals (dates are reals: days since 30.12.1899), texts, arrays of any number
// of dimensions with their own bounds (copied on assignment, shared until one copy is written),
// and objects of the program whose properties and methods are looked up by name at run time.

#include <QString>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <variant>
#include <vector>

namespace script::pascal {

struct Position {
    int line = 0;
    int column = 0;
};

// A fault of a run with the place in the script where it arose; the innermost place found sticks.
class ERunFault : public std::runtime_error {
public:
    const QString& message() const { return message_; }
    Position where() const { return where_; }
    void place(Position p) {
        if (where_.line == 0)
            where_ = p;
    }

protected:
    ERunFault(const QString& message, Position where)
        : std::runtime_error(message.toStdString()), message_(message), where_(where) {}

private:
    QString message_;
    Position where_;
};

// An error the script can catch with try..except: a run-time fault or a raise of its own.
class ERunError : public ERunFault {
public:
    explicit ERunError(const QString& message, Position where = {},
                       QString className = QStringLiteral("Exception"))
        : ERunFault(message, where), className_(std::move(className)) {}
    const QString& className() const { return className_; }

private:
    QString className_;
};

// A bound of the run was passed (steps, time, memory, depth) or the user stopped it: the script
// cannot catch it, and no script code runs after it.
class EStop : public ERunFault {
public:
    explicit EStop(const QString& message, Position where = {}) : ERunFault(message, where) {}
};

// Memory a run holds in texts, arrays and lists. Charged before anything is allocated, so a
// script asking for too much is refused instead of taking the machine's memory.
class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t limit) : limit_(limit) {}
    // Throws EStop when the charge would pass the limit.
    void charge(std::size_t bytes);
    void release(std::size_t bytes) { used_ = bytes > used_ ? 0 : used_ - bytes; }
    // Throws EStop when a single value of this size could not fit beside what is held.
    void checkFits(std::size_t bytes) const;
    std::size_t used() const { return used_; }
    std::size_t limit() const { return limit_; }

private:
    std::size_t limit_;
    std::size_t used_ = 0;
};

class ArrayData;
class HostObject;
struct CallContext;
struct NullTag {
    bool operator==(const NullTag&) const = default;
};

class Variant {
public:
    enum class Kind { Empty, Null, Boolean, Integer, Real, String, Array, Object };

    Variant() noexcept {}
    Variant(NullTag) noexcept : kind_(Kind::Null) {}
    Variant(bool b) noexcept : kind_(Kind::Boolean) { u_.b = b; }
    Variant(int i) noexcept : kind_(Kind::Integer) { u_.i = i; }
    Variant(long long i) noexcept : kind_(Kind::Integer) { u_.i = i; }
    Variant(double d) noexcept : kind_(Kind::Real) { u_.d = d; }
    Variant(const QString& s) : kind_(Kind::String) { new (&u_.s) QString(s); }
    Variant(QString&& s) noexcept : kind_(Kind::String) { new (&u_.s) QString(std::move(s)); }
    Variant(const char* s) : kind_(Kind::String) { new (&u_.s) QString(QString::fromUtf8(s)); }
    Variant(std::shared_ptr<ArrayData> a) noexcept : kind_(Kind::Array) {
        new (&u_.a) std::shared_ptr<ArrayData>(std::move(a));
    }
    Variant(std::shared_ptr<HostObject> o) noexcept : kind_(Kind::Object) {
        new (&u_.o) std::shared_ptr<HostObject>(std::move(o));
    }
    static Variant null() { return Variant(NullTag{}); }

    // Copies and moves: numbers and flags are taken as they are, only texts, arrays and objects
    // are shared or handed over. Every value is copied and moved often in a run.
    Variant(const Variant& other) : kind_(Kind::Empty) { copyFrom(other); }
    Variant(Variant&& other) noexcept : kind_(Kind::Empty) { moveFrom(other); }
    Variant& operator=(const Variant& other) {
        if (this != &other) {
            if (!other.holdsResource() && !holdsResource()) {
                kind_ = other.kind_;
                u_.raw = other.u_.raw;
            } else {
                Variant copy(other); // the old value goes after the new one is made
                reset();
                moveFrom(copy);
            }
        }
        return *this;
    }
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            reset();
            moveFrom(other);
        }
        return *this;
    }
    ~Variant() { reset(); }

    Kind kind() const { return kind_; }
    bool isEmpty() const { return kind() == Kind::Empty; }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Boolean; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isObject() const { return kind() == Kind::Object; }

    // Conversions as the dialect makes them; a text that is not a number throws ERunError.
    bool toBool() const { return kind_ == Kind::Boolean ? u_.b : otherToBool(); }
    // Reals round half to even, as variant conversions do.
    long long toInteger() const { return kind_ == Kind::Integer ? u_.i : otherToInteger(); }
    double toReal() const {
        return kind_ == Kind::Real      ? u_.d
               : kind_ == Kind::Integer ? static_cast<double>(u_.i)
                                        : otherToReal();
    }
    QString toString(QChar decimalSeparator = u',') const;

    // The held text, array or object; asking a value for what it does not hold throws
    // std::bad_variant_access.
    const QString& string() const {
        expect(Kind::String);
        return u_.s;
    }
    // Appends to the text this value holds, in place when no other value shares it.
    void appendText(const QString& tail) {
        expect(Kind::String);
        u_.s.append(tail);
    }
    const std::shared_ptr<ArrayData>& array() const {
        expect(Kind::Array);
        return u_.a;
    }
    const std::shared_ptr<HostObject>& object() const {
        expect(Kind::Object);
        return u_.o;
    }
    // The array of this value, copied first when another value still shares it.
    ArrayData& arrayForWrite();
    // Bytes this value holds outside itself (text characters), for the memory charge.
    std::size_t heldBytes() const;

private:
    // The conversions of the kinds that need more than taking the value.
    bool otherToBool() const;
    long long otherToInteger() const;
    double otherToReal() const;
    // The number this value converts to, kept as an integer or a real; throws as toReal does.
    std::variant<long long, double> numeric() const;

    bool holdsResource() const { return kind_ >= Kind::String; }
    void expect(Kind k) const {
        if (kind_ != k)
            throw std::bad_variant_access();
    }
    void reset() noexcept {
        if (holdsResource())
            release();
        kind_ = Kind::Empty;
    }
    void release() noexcept {
        if (kind_ == Kind::String)
            u_.s.~QString();
        else if (kind_ == Kind::Array)
            u_.a.~shared_ptr();
        else
            u_.o.~shared_ptr();
    }
    // Into an empty value.
    void copyFrom(const Variant& other) {
        if (!other.holdsResource())
            u_.raw = other.u_.raw;
        else if (other.kind_ == Kind::String)
            new (&u_.s) QString(other.u_.s);
        else if (other.kind_ == Kind::Array)
            new (&u_.a) std::shared_ptr<ArrayData>(other.u_.a);
        else
            new (&u_.o) std::shared_ptr<HostObject>(other.u_.o);
        kind_ = other.kind_;
    }
    // Into an empty value; other is left empty. A text is taken over as its bytes: the library
    // declares its texts relocatable.
    void moveFrom(Variant& other) noexcept {
        if (other.kind_ <= Kind::String)
            u_.raw = other.u_.raw;
        else if (other.kind_ == Kind::Array) {
            new (&u_.a) std::shared_ptr<ArrayData>(std::move(other.u_.a));
            other.u_.a.~shared_ptr();
        } else {
            new (&u_.o) std::shared_ptr<HostObject>(std::move(other.u_.o));
            other.u_.o.~shared_ptr();
        }
        kind_ = other.kind_;
        other.kind_ = Kind::Empty;
    }
    static_assert(QTypeInfo<QString>::isRelocatable);

    struct Raw {
        unsigned char bytes[sizeof(QString)];
    };
    union Storage {
        Storage() noexcept : raw{} {}
        ~Storage() {}
        Raw raw; // the plain kinds, copied as bytes
        bool b;
        long long i;
        double d;
        QString s;
        std::shared_ptr<ArrayData> a;
        std::shared_ptr<HostObject> o;
    };
    static_assert(sizeof(QString) >= sizeof(std::shared_ptr<ArrayData>));
    Kind kind_ = Kind::Empty;
    Storage u_;
};

using Variants = std::vector<Variant>;

// Round half to even, as the dialect's Round and variant conversions do.
long long roundHalfEven(double value);
// A real in the dialect's FloatToStr form: fifteen significant digits, the given separator.
QString realToText(double value, QChar decimalSeparator);
// A text read as a number (either separator); nullopt when it is not one.
bool textToNumber(const QString& s, Variant& out);

class ArrayData {
public:
    struct Bound {
        long long low = 0;
        long long high = -1;
        long long count() const { return high >= low ? high - low + 1 : 0; }
    };
    // Charged to the budget before the elements exist; throws EStop when it does not fit.
    ArrayData(std::vector<Bound> bounds, std::shared_ptr<MemoryBudget> budget, const Variant& fill = {});
    ArrayData(const ArrayData& other); // charged like a new array
    ~ArrayData();
    ArrayData& operator=(const ArrayData&) = delete;

    int dimensions() const { return static_cast<int>(bounds_.size()); }
    const Bound& bound(int dimension) const { return bounds_[dimension]; }
    std::size_t size() const { return elements_.size(); }
    // The element at these indices (one per dimension); throws ERunError when out of bounds.
    const Variant& at(std::span<const Variant> indices) const;
    Variant& atForWrite(std::span<const Variant> indices);
    const Variant& at(const Variants& indices) const { return at(std::span<const Variant>(indices)); }
    Variant& atForWrite(const Variants& indices) { return atForWrite(std::span<const Variant>(indices)); }
    const Variant& element(std::size_t i) const { return elements_[i]; }
    // Writes an element; the array's memory charge follows the text it holds, and comes back
    // with the array.
    void setElement(std::size_t i, Variant v);
    void setAt(std::span<const Variant> indices, Variant v) { setElement(offset(indices), std::move(v)); }
    // Changes the last dimension's upper bound, keeping the elements that stay.
    void resize(long long newHigh, const Variant& fill = {});
    // Charges this array and every array in it to `budget` from now on, released from the budget
    // they were charged to: arrays made once and handed to several runs are held by each run in
    // turn. Throws EStop when an array does not fit; the arrays moved before stay moved.
    void chargeTo(const std::shared_ptr<MemoryBudget>& budget);

private:
    std::size_t offset(std::span<const Variant> indices) const;
    std::size_t chargeFor(std::size_t elements) const;
    // Moves the charge for something held from oldBytes to newBytes; throws EStop when it grows
    // past the budget, with nothing changed.
    void recharge(std::size_t oldBytes, std::size_t newBytes);

    std::vector<Bound> bounds_;
    std::vector<Variant> elements_;
    std::shared_ptr<MemoryBudget> budget_;
    std::size_t charged_ = 0;
};

// A program object: properties and methods found by name at run time (case-insensitive names).
// Get with arguments is an indexed property (Cells[1, 2]); an empty name is the default one.
class HostObject : public std::enable_shared_from_this<HostObject> {
public:
    virtual ~HostObject() = default;
    virtual QString className() const = 0;
    // Whether a bare name inside "with this do" means this object's member.
    virtual bool hasMember(const QString& name) const = 0;
    virtual Variant get(const QString& name, const Variants& args) = 0;
    virtual void set(const QString& name, const Variants& args, const Variant& value) = 0;
    // A method call; var arguments may be written back through args. By default the same as get.
    virtual Variant call(const QString& name, Variants& args) { return get(name, args); }
    // Whether the method's argument at this position is a var one, written back to the caller's
    // variable after the call (TStringList.Find(s, Index)).
    virtual bool writesBack(const QString& /*method*/, std::size_t /*position*/) const { return false; }
    // The same call for objects that need the run making it (Exception.CreateFmt formats with the
    // run's decimal separator and memory).
    virtual Variant callIn(CallContext& /*run*/, const QString& name, Variants& args) { return call(name, args); }
    // Whether hasMember knows every member, so that a name it refuses is a compile error.
    virtual bool knowsAllMembers() const { return false; }
    // The parameters of a method in their order, for calls that name their arguments
    // (SaveAs(FileName := …)); empty when the method takes none by name.
    virtual std::vector<QString> parameterNames(const QString& /*method*/) const { return {}; }
    // The value the object stands for where a plain value is needed (a cell range gives its
    // value); nullopt for objects that have none.
    virtual std::optional<Variant> valueOf() { return std::nullopt; }
};

// v itself, or the plain value of the object it holds.
Variant plainValue(const Variant& v);

// A member the object does not have.
[[noreturn]] void unknownMember(const HostObject& o, const QString& name);

// Whether the name a script wrote is this member's: the dialect's names ignore case.
bool isMember(const QString& name, const char* member);
bool isOneOfMembers(const QString& name, std::initializer_list<const char*> members);

// The object a script's exception handler or Exception.Create gives: its class name and a
// message the script may change.
std::shared_ptr<HostObject> makeExceptionObject(QString className, QString message);

} // namespace script::pascal
