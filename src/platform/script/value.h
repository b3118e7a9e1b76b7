#pragma once
// Values that cross between the program and a stored script: nil, booleans, integers, reals,
// texts, tables (keyed by integers or texts, so arrays may start at -1 or 0 as the callers need)
// and objects of the program that the script calls methods on.

#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

namespace script {

class Value;
class Object;

// Raised by a host function to fail the script with a message; the runner reports it.
class EScriptError : public std::runtime_error {
public:
    explicit EScriptError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

using Key = std::variant<long long, QString>;
using Table = std::map<Key, Value>;
using Values = std::vector<Value>;

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<long long>(i)) {}
    Value(long long i) : v_(i) {}
    Value(double d) : v_(d) {}
    Value(const QString& s) : v_(s) {}
    Value(const char* s) : v_(QString::fromUtf8(s)) {}
    Value(Table t) : v_(std::make_shared<Table>(std::move(t))) {}
    Value(std::shared_ptr<Object> o) : v_(std::move(o)) {}
    // Plain QVariant values: numbers, texts, booleans, dates (as dd.MM.yyyy text), lists (from 0).
    static Value fromVariant(const QVariant& v);

    bool isNil() const { return std::holds_alternative<std::monostate>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isInteger() const { return std::holds_alternative<long long>(v_); }
    bool isNumber() const { return isInteger() || std::holds_alternative<double>(v_); }
    bool isString() const { return std::holds_alternative<QString>(v_); }
    bool isTable() const { return std::holds_alternative<std::shared_ptr<Table>>(v_); }
    bool isObject() const { return std::holds_alternative<std::shared_ptr<Object>>(v_); }

    // Lenient reads as a script's caller expects them: numbers from numeric texts, texts from numbers.
    bool toBool() const;
    long long toInteger() const; // reals are truncated
    double toDouble() const;
    QString toString() const;   // nil gives an empty text; reals without the locale
    QVariant toVariant() const; // tables and objects give an invalid QVariant

    const Table& table() const; // an empty table for non-tables
    Table& tableForEdit();      // turns the value into a table when it is none
    std::shared_ptr<Object> object() const;

    // t[i] and t[i][j] of a table value; nil when absent.
    Value at(long long i) const;
    Value at(long long i, long long j) const;
    Value field(const QString& name) const;
    void set(long long i, Value v) { tableForEdit()[Key{i}] = std::move(v); }
    void set(long long i, long long j, Value v);
    void set(const QString& name, Value v) { tableForEdit()[Key{name}] = std::move(v); }

    const auto& raw() const { return v_; }

private:
    std::variant<std::monostate, bool, long long, double, QString, std::shared_ptr<Table>,
                 std::shared_ptr<Object>>
        v_;
};

// A program object a script can hold and call: obj:Method(args).
class Object {
public:
    virtual ~Object() = default;
    virtual QString typeName() const = 0;
    // Throws EScriptError for an unknown method or wrong arguments.
    virtual Values call(const QString& method, const Values& args) = 0;
};

// Argument helpers for host functions: the n-th argument (from 0) or a clear error.
const Value& argument(const Values& args, std::size_t n, const char* function);

} // namespace script
