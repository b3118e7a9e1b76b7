#pragma once
// Values that cross between the program and a stored script: nil, booleans, integers, reals,
// texts and tables (keyed by integers or texts, so arrays may start at -1 or 0 as the callers need).

#include <QString>
#include <QVariant>
#include <memory>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace script {

class Value;
class Table;

// Raised by a program function to fail the script with a message; the runner reports it.
class EScriptError : public std::runtime_error {
public:
    explicit EScriptError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

using Key = std::variant<long long, QString>;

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
    Value(Table t);
    // Plain QVariant values: numbers, texts, booleans, dates (as dd.MM.yyyy text), lists (from 0).
    static Value fromVariant(const QVariant& v);

    bool isNil() const { return std::holds_alternative<std::monostate>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isInteger() const { return std::holds_alternative<long long>(v_); }
    bool isNumber() const { return isInteger() || std::holds_alternative<double>(v_); }
    bool isString() const { return std::holds_alternative<QString>(v_); }
    bool isTable() const { return std::holds_alternative<std::shared_ptr<Table>>(v_); }

    // Lenient reads as a script's caller expects them: numbers from numeric texts, texts from numbers.
    bool toBool() const;
    long long toInteger() const; // reals are truncated
    double toDouble() const;
    QString toString() const;   // nil gives an empty text; reals without the locale
    QVariant toVariant() const; // tables give an invalid QVariant

    const Table& table() const; // an empty table for non-tables
    Table& tableForEdit();      // turns the value into a table when it is none
    // Room for this many entries, so that a row filled with them is made in one piece; turns
    // the value into a table when it is none.
    void reserve(std::size_t entries);

    // t[i] and t[i][j] of a table value; nil when absent.
    Value at(long long i) const;
    Value at(long long i, long long j) const;
    Value field(const QString& name) const;
    void set(long long i, Value v);
    void set(long long i, long long j, Value v);
    void set(const QString& name, Value v);

    const auto& raw() const { return v_; }

private:
    std::variant<std::monostate, bool, long long, double, QString, std::shared_ptr<Table>> v_;
};

// The entries of a table value in the order of their keys: integers first, from the lowest, then
// texts. Held side by side rather than one node each: the program fills its tables in the order of
// their keys, so an entry mostly goes at the end, and a run's variables are thousands of small rows
// that are made, read once in order and let go.
class Table {
public:
    using Entry = std::pair<Key, Value>;
    Table() = default;

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.cbegin(); }
    auto end() const { return entries_.cend(); }
    // The entries with integer keys: the first ones, in the order of their keys.
    std::size_t integerCount() const;

    // Null when the key is absent.
    const Value* find(const Key& key) const;
    // The value of the key, a nil one put in first when the key is absent. The reference holds
    // until the next entry is put in.
    Value& operator[](const Key& key);
    void set(long long key, Value v);
    void reserve(std::size_t entries) { entries_.reserve(entries); }

private:
    std::vector<Entry> entries_;
};

inline Value::Value(Table t) : v_(std::make_shared<Table>(std::move(t))) {}

} // namespace script
