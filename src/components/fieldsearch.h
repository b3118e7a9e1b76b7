#pragma once
// The field search: each change of the typed text moves the dataset to the first record (in its
// current order) whose field begins with the text, ignoring case. A text that does not suit the
// field leaves the dataset where it is; the record found last stays current when the search ends.

#include "platform/dataset/dataset.h"

#include <QPointer>

namespace components {

class FieldSearch {
public:
    FieldSearch(dataset::DataSet* ds, QString fieldName, QString fieldLabel)
        : dataSet_(ds), fieldName_(std::move(fieldName)), fieldLabel_(std::move(fieldLabel)) {}

    QString caption() const { return QStringLiteral("Поиск по полю ") + fieldLabel_; }
    const QString& fieldName() const { return fieldName_; }
    const QString& fieldLabel() const { return fieldLabel_; }
    dataset::DataSet* dataSet() const { return dataSet_.data(); }

    // True when a record was found.
    bool textChanged(const QString& text);

private:
    QPointer<dataset::DataSet> dataSet_;
    QString fieldName_;
    QString fieldLabel_;
};

} // namespace components
