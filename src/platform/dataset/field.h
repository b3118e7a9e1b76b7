#pragma once
// Fields of a client dataset: typed columns with a label, visibility and order, plus calculated and
// lookup fields whose values are made on demand.

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QVariant>
#include <functional>

namespace dataset {

class DataSet;

// Storage form of each type inside a QVariant: Integer int, BigInt qlonglong, Double double,
// String and Memo QString, Date QDate, Time QTime, DateTime QDateTime, Blob QByteArray, Boolean bool.
// A null value is an invalid QVariant.
enum class FieldType { Integer, BigInt, Double, String, Date, Time, DateTime, Memo, Blob, Boolean };

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;          // characters of a string field; 0 = no limit
    bool required = false; // the column is NOT NULL
    bool key = false;      // part of the row's key: updates and deletes find the row by these columns
};

enum class FieldKind { Data, Calculated, Lookup };

// Converts a value to the storage form of a type. Texts are read without the locale ("," or "."
// as decimal separator, dates as dd.MM.yyyy or ISO); an empty text gives null for every type but
// String and Memo. Throws EDatabaseError with a message naming the field when the value does not fit.
QVariant convertValue(const QVariant& value, FieldType type, const QString& fieldName);
// The text a user sees for a stored value; reals with fifteen significant digits, so that sums
// computed in binary show as they were typed.
QString displayValue(const QVariant& value, FieldType type, QChar decimalSeparator = u'.');
// Order of an index: null first, numbers by value, texts ignoring case (then by case).
int compareValues(const QVariant& a, const QVariant& b, FieldType type);
bool isNullValue(const QVariant& v);
// Time stamps order by their wall-clock reading, as the database stores them.
qint64 wallClockMsecs(const QDateTime& dt);
bool isTextType(FieldType type);
bool isNumericType(FieldType type);

class Field {
public:
    Field(DataSet& owner, FieldDef def, FieldKind kind);

    const QString& name() const { return def_.name; }
    FieldType type() const { return def_.type; }
    int size() const { return def_.size; }
    bool required() const { return def_.required; }
    bool isKey() const { return def_.key; }
    FieldKind kind() const { return kind_; }
    const FieldDef& def() const { return def_; }
    DataSet& dataSet() const { return *owner_; }

    QString displayLabel() const { return label_.isEmpty() ? def_.name : label_; }
    void setDisplayLabel(const QString& label);
    bool visible() const { return visible_; }
    void setVisible(bool v);
    // Calculated and lookup fields are always read-only to the user.
    bool readOnly() const { return readOnly_ || kind_ != FieldKind::Data; }
    void setReadOnly(bool r) { readOnly_ = r; }
    // Whether applying sends this field to the database (false for columns a query computes).
    bool inUpdate() const { return inUpdate_ && kind_ == FieldKind::Data; }
    void setInUpdate(bool u) { inUpdate_ = u; }
    // Position among the dataset's fields; moving a field shifts the others.
    int index() const;
    void setIndex(int index);

    // Lookup fields: the value of resultField of the lookupDataSet row whose lookupKeyFields equal
    // this dataset's keyFields (lists separated by ";").
    DataSet* lookupDataSet() const;
    const QString& keyFields() const { return keyFields_; }
    const QString& lookupKeyFields() const { return lookupKeyFields_; }
    const QString& lookupResultField() const { return lookupResultField_; }

    // Calculated fields: instead of onCalcFields, the value may be made whenever the field is read,
    // from the row's other fields, and kept nowhere: for values too big to keep for every row, such
    // as a picture drawn when it is asked for. `row` reads another field of the same row.
    using RowReader = std::function<QVariant(const QString& field)>;
    void setOnRead(std::function<QVariant(const RowReader& row)> make) { onRead_ = std::move(make); }

    // Value in the current record (the edit buffer while editing).
    QVariant value() const;
    void setValue(const QVariant& v);
    void clear() { setValue(QVariant()); }
    bool isNull() const { return isNullValue(value()); }
    QString asString() const;
    int asInteger() const;
    qlonglong asLargeInt() const;
    double asFloat() const;
    bool asBoolean() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;
    QString displayText() const { return displayValue(value(), def_.type); }
    // The value as it was read from the database, before local changes.
    QVariant oldValue() const;

private:
    friend class DataSet;
    DataSet* owner_;
    FieldDef def_;
    FieldKind kind_;
    QString label_;
    bool visible_ = true;
    bool readOnly_ = false;
    bool inUpdate_ = true;
    int slot_ = -1;                   // column of the record storage (data and calculated fields)
    bool persistent_ = true;          // false for fields made from the provider's columns at open
    QPointer<QObject> lookupDataSet_; // cleared when that dataset goes
    QString keyFields_;
    QString lookupKeyFields_;
    QString lookupResultField_;
    std::function<QVariant(const RowReader&)> onRead_;
};

} // namespace dataset
