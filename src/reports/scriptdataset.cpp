#include "scriptdataset.h"

#include "platform/dataset/dataset.h"
#include "platform/dataset/errors.h"
#include "platform/dataset/field.h"

#include <QDate>

namespace reports {

using script::argument;
using script::EScriptError;
using script::Value;
using script::Values;

namespace {

// A workbook keeps dates as day numbers from 30.12.1899; a date field given one takes that day.
QVariant forField(const dataset::Field& f, const Value& v) {
    const bool dateField = f.type() == dataset::FieldType::Date || f.type() == dataset::FieldType::DateTime;
    if (dateField && v.isNumber())
        return QDate(1899, 12, 30).addDays(v.toInteger());
    if (v.isNil())
        return {};
    return v.toVariant();
}

class DataSetObject : public script::Object {
public:
    explicit DataSetObject(dataset::DataSet* ds) : ds_(ds) {}
    QString typeName() const override { return ds_->name(); }

    Values call(const QString& m, const Values& a) override {
        try {
            if (m == u"First")
                ds_->first();
            else if (m == u"Next")
                ds_->next();
            else if (m == u"Prior")
                ds_->prior();
            else if (m == u"Last")
                ds_->last();
            else if (m == u"Eof")
                return {ds_->eof()};
            else if (m == u"Bof")
                return {ds_->bof()};
            else if (m == u"RecordCount")
                return {ds_->recordCount()};
            else if (m == u"IsEmpty")
                return {ds_->isEmpty()};
            else if (m == u"RecNo")
                return {ds_->recNo()};
            else if (m == u"FieldByName" || m == u"Field")
                return {Value::fromVariant(field(a).value())};
            else if (m == u"FieldText")
                return {field(a).displayText()};
            else if (m == u"HasField")
                return {ds_->findField(argument(a, 0, "HasField").toString()) != nullptr};
            else if (m == u"SetField") {
                dataset::Field& f = field(a);
                f.setValue(forField(f, argument(a, 1, "SetField")));
            } else if (m == u"Locate") {
                const QString fields = argument(a, 0, "Locate").toString();
                const Value& values = argument(a, 1, "Locate");
                QVariant keys;
                if (values.isTable()) {
                    QVariantList list;
                    for (long long i = 1; !values.at(i).isNil(); ++i)
                        list << values.at(i).toVariant();
                    keys = list;
                } else
                    keys = values.toVariant();
                dataset::LocateOptions options;
                options.caseInsensitive = a.size() > 2 && a[2].toBool();
                return {ds_->locate(fields, keys, options)};
            } else if (m == u"Edit")
                ds_->edit();
            else if (m == u"Append")
                ds_->append();
            else if (m == u"Post")
                ds_->post();
            else if (m == u"Cancel")
                ds_->cancel();
            else if (m == u"Tag")
                return {ds_->tag()};
            else if (m == u"SetTag")
                ds_->setTag(int(argument(a, 0, "SetTag").toInteger()));
            else
                throw EScriptError(QStringLiteral("У набора данных %1 нет метода %2").arg(ds_->name(), m));
        } catch (const dataset::EDatabaseError& e) {
            throw EScriptError(e.message());
        }
        return {};
    }

private:
    dataset::Field& field(const Values& a) {
        return ds_->fieldByName(argument(a, 0, "FieldByName").toString());
    }
    dataset::DataSet* ds_;
};

} // namespace

std::shared_ptr<script::Object> makeDataSetObject(dataset::DataSet* ds) {
    return std::make_shared<DataSetObject>(ds);
}

} // namespace reports
