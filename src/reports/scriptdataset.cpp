/*
 * Lets scripts walk, search and edit a dataset by turning member names into calls on it. A
 * script's access reaches get, call or set of the dataset object, and get hands over to call, so
 * properties and methods share one dispatcher. FieldByName and FindField hand out field objects
 * that keep the same dataset pointer. Untyped values pass fromField on the way out and toField on
 * the way in, which keeps dates as day numbers on the script side. Database failures pass through
 * guarded, which turns them into errors of the dialect.
 */
#include "scriptdataset.h"

#include "platform/dataset/dataset.h"
#include "platform/dataset/errors.h"
#include "platform/dataset/field.h"
#include "platform/script/pascallibrary.h"

#include <QDateTime>

namespace reports {

namespace {

namespace pas = script::pascal;

// Short names for the member tests every host object here makes.
constexpr auto is = &pas::isMember;
constexpr auto oneOf = &pas::isOneOfMembers;

bool isDateField(const dataset::Field& f) {
    return f.type() == dataset::FieldType::Date || f.type() == dataset::FieldType::DateTime;
}

// Field values as the dialect sees them: dates and time stamps as day numbers, null as Null.
pas::Variant fromField(const QVariant& v) {
    // Tested before the type switch, so a null of a typed column reaches the script as Null and
    // not as 0 or an empty string.
    if (dataset::isNullValue(v))
        return pas::Variant::null();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QDate:
        return pas::toDateTime(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        return pas::toDateTime(t.date(), t.time());
    }
    // Types without a case of their own, strings among them, reach the script as text.
    default:
        return v.toString();
    }
}

// The way back from fromField, steered by the field's type as well as the value's kind. A null or
// empty variant becomes an invalid QVariant whatever the field is, since that test comes first.
QVariant toField(const dataset::Field& f, const pas::Variant& v) {
    if (v.isNull() || v.isEmpty())
        return {};
    // Only numbers are converted here: text given to a date field falls through to the switch and
    // is handed to the field as text.
    if (isDateField(f) && v.isNumber()) {
        const double days = v.toReal();
        const QDate d = pas::dateOf(days);
        // A date field drops the time part of the day number; a time stamp field takes date and
        // time from the same number.
        if (f.type() == dataset::FieldType::Date)
            return d;
        return QDateTime(d, pas::timeOf(days));
    }
    switch (v.kind()) {
    case pas::Variant::Kind::Boolean:
        return v.toBool();
    case pas::Variant::Kind::Integer:
        return v.toInteger();
    case pas::Variant::Kind::Real:
        return v.toReal();
    case pas::Variant::Kind::String:
        return v.string();
    default:
        throw pas::ERunError(QStringLiteral("Полю %1 нельзя присвоить массив или объект").arg(f.name()));
    }
}

// Runs f and passes its result on; the return type follows f, so the same wrapper serves getters
// that give a Variant and setters that give nothing. The class name put into the new error is the
// one a script's exception handler sees.
template <typename F>
auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const dataset::EDatabaseError& e) {
        throw pas::ERunError(e.message(), {}, QStringLiteral("EDatabaseError"));
    }
}

// One field of a dataset, held by name and looked up anew at each access, so it reads whichever
// record is current at that moment and keeps no pointer to the field itself.
class FieldHostObject : public pas::HostObject {
public:
    FieldHostObject(dataset::DataSet* ds, QString name) : ds_(ds), name_(std::move(name)) {}
    QString className() const override { return QStringLiteral("TField"); }
    bool hasMember(const QString& n) const override {
        return oneOf(n, {"Value", "AsString", "AsInteger", "AsFloat", "AsDateTime", "IsNull", "FieldName"});
    }
    pas::Variant get(const QString& n, const pas::Variants&) override {
        // The return type is spelled out because the branches return different types, which a
        // lambda cannot deduce.
        return guarded([&]() -> pas::Variant {
            dataset::Field& f = ds_->fieldByName(name_);
            if (is(n, "Value") || is(n, "AsDateTime"))
                return fromField(f.value());
            // The typed members replace null by a plain value: '' here, 0 for AsInteger, 0.0 for
            // AsFloat. Value and AsDateTime give Null instead, so a script that must tell null
            // from zero reads Value or IsNull.
            if (is(n, "AsString"))
                return f.isNull() ? QString() : f.asString();
            if (is(n, "AsInteger"))
                return f.isNull() ? 0LL : static_cast<long long>(f.asLargeInt());
            if (is(n, "AsFloat"))
                return f.isNull() ? 0.0 : f.asFloat();
            if (is(n, "IsNull"))
                return f.isNull();
            if (is(n, "FieldName"))
                return f.name();
            pas::unknownMember(*this, n);
        });
    }
    // IsNull and FieldName can be read but not assigned: they end in unknownMember here although
    // hasMember reports them.
    void set(const QString& n, const pas::Variants&, const pas::Variant& v) override {
        guarded([&] {
            dataset::Field& f = ds_->fieldByName(name_);
            if (is(n, "Value") || is(n, "AsDateTime"))
                f.setValue(toField(f, v));
            else if (is(n, "AsString"))
                f.setValue(v.toString());
            else if (is(n, "AsInteger"))
                f.setValue(v.toInteger());
            else if (is(n, "AsFloat"))
                f.setValue(v.toReal());
            else
                pas::unknownMember(*this, n);
        });
    }

private:
    // Not owned. A script may keep a field object in a variable, so the dataset has to outlive
    // that too.
    dataset::DataSet* ds_;
    QString name_;
};

class DataSetHostObject : public pas::HostObject {
public:
    explicit DataSetHostObject(dataset::DataSet* ds) : ds_(ds) {}
    QString className() const override { return ds_->name(); }
    bool hasMember(const QString& n) const override {
        return oneOf(n, {"First", "Next", "Prior", "Last", "Eof", "Bof", "RecordCount", "IsEmpty", "RecNo",
                         "FieldByName", "FindField", "Locate", "Edit", "Append", "Insert", "Post", "Cancel",
                         "Delete", "Tag", "Active", "Name", "FieldValues"});
    }
    pas::Variant get(const QString& n, const pas::Variants& a) override {
        // call takes its arguments by mutable reference while get receives them const, hence the
        // copy.
        pas::Variants args = a;
        return call(n, args);
    }
    pas::Variant call(const QString& n, pas::Variants& a) override {
        return guarded([&]() -> pas::Variant {
            // Must run before a[k - 1] is read, since a holds just what the script passed. Extra
            // arguments are ignored.
            auto need = [&](std::size_t k) {
                if (a.size() < k)
                    throw pas::ERunError(QStringLiteral("%1.%2: не хватает параметров").arg(ds_->name(), n));
            };
            if (is(n, "First"))
                ds_->first();
            else if (is(n, "Next"))
                ds_->next();
            else if (is(n, "Prior"))
                ds_->prior();
            else if (is(n, "Last"))
                ds_->last();
            else if (is(n, "Eof"))
                return ds_->eof();
            else if (is(n, "Bof"))
                return ds_->bof();
            else if (is(n, "RecordCount"))
                return static_cast<long long>(ds_->active() ? ds_->recordCount() : 0);
            else if (is(n, "IsEmpty"))
                return ds_->isEmpty();
            else if (is(n, "RecNo"))
                return static_cast<long long>(ds_->recNo());
            else if (is(n, "Active"))
                return ds_->active();
            else if (is(n, "Name"))
                return ds_->name();
            else if (is(n, "Tag"))
                return static_cast<long long>(ds_->tag());
            else if (is(n, "FieldByName")) {
                need(1);
                const QString name = a[0].toString();
                ds_->fieldByName(name); // an unknown field fails here, with its name
                return pas::Variant(std::make_shared<FieldHostObject>(ds_, name));
            } else if (is(n, "FindField")) {
                // Unlike FieldByName, an unknown name is no error: the script gets an empty value
                // it can test.
                need(1);
                const QString name = a[0].toString();
                if (!ds_->findField(name))
                    return {};
                // Reached by an empty member name too, so indexing the dataset itself reads a
                // field in the same way as FieldValues.
                return pas::Variant(std::make_shared<FieldHostObject>(ds_, name));
            } else if (is(n, "FieldValues") || n.isEmpty()) {
                need(1);
                return fromField(ds_->fieldByName(a[0].toString()).value());
            } else if (is(n, "Locate")) {
                need(2);
                QVariant keys;
                // Several key values arrive as an array and become a list in the same order. A
                // nested array becomes an invalid QVariant and is not skipped, so later values
                // keep their positions against the key fields.
                if (a[1].isArray()) {
                    QVariantList list;
                    const pas::ArrayData& arr = *a[1].array();
                    for (std::size_t i = 0; i < arr.size(); ++i)
                        list << (arr.element(i).isArray() ? QVariant() : QVariant(arr.element(i).toString()));
                    keys = list;
                } else {
                    // A single key is passed as text: Locate('NONAKL', 25) searches for "25".
                    keys = a[1].isString() ? QVariant(a[1].string()) : QVariant(a[1].toString());
                }
                dataset::LocateOptions options;
                if (a.size() > 2 && a[2].isArray()) {
                    const pas::ArrayData& o = *a[2].array();
                    // The options come as an array of ordinals: 0 turns on caseInsensitive, 1
                    // turns on partialKey. The flags are or-ed, so [0, 1] and [1, 0] both set the
                    // two, and a missing third argument leaves the defaults.
                    for (std::size_t i = 0; i < o.size(); ++i) {
                        options.caseInsensitive = options.caseInsensitive || o.element(i).toInteger() == 0;
                        options.partialKey = options.partialKey || o.element(i).toInteger() == 1;
                    }
                }
                return ds_->locate(a[0].toString(), keys, options);
            } else if (is(n, "Edit"))
                ds_->edit();
            else if (is(n, "Append"))
                ds_->append();
            else if (is(n, "Insert"))
                ds_->insert();
            else if (is(n, "Post"))
                ds_->post();
            else if (is(n, "Cancel"))
                ds_->cancel();
            else if (is(n, "Delete"))
                ds_->deleteRecord();
            else
                pas::unknownMember(*this, n);
            // Moves and edits have no result of their own and end here with an empty value.
            return {};
        });
    }
    void set(const QString& n, const pas::Variants& a, const pas::Variant& v) override {
        guarded([&] {
            if (is(n, "Tag"))
                ds_->setTag(static_cast<int>(v.toInteger()));
            else if ((is(n, "FieldValues") || n.isEmpty()) && !a.empty()) {
                // The field is needed before the value is converted, because toField chooses by
                // its type.
                dataset::Field& f = ds_->fieldByName(a[0].toString());
                f.setValue(toField(f, v));
            } else
                pas::unknownMember(*this, n);
        });
    }

private:
    // Not owned; field objects made by call receive this same pointer.
    dataset::DataSet* ds_;
};

} // namespace

std::shared_ptr<script::pascal::HostObject> makeDataSetHostObject(dataset::DataSet* ds) {
    return std::make_shared<DataSetHostObject>(ds);
}

} // namespace reports
