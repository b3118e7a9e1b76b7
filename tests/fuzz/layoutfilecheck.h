#pragma once
// What every grid layout file must satisfy: applied to a grid it may reorder and resize the columns,
// but every field is still shown exactly once.
#include "components/gridcolumns.h"
#include "components/gridlayout.h"
#include "platform/dataset/dataset.h"

#include <QSet>

namespace fuzzcheck {

inline bool CheckLayoutFileInput(const QByteArray& bytes) {
    dataset::DataSet ds(QStringLiteral("offers"));
    for (const char* name : {"ID", "NONAKL", "NoText", "ZSUM", "ZREM"})
        ds.addField({QString::fromLatin1(name), dataset::FieldType::String, 20});
    ds.createDataSet();
    components::TDBGridColumns columns;
    columns.setDataSet(&ds);
    components::GridLayout::applyOverrideText(bytes, columns);
    if (columns.count() != ds.fieldCount())
        return false;
    QSet<QString> shown;
    for (int i = 0; i < columns.count(); ++i) {
        const components::TKColumn* c = columns.GetColumn(i);
        if (!c)
            return false;
        shown.insert(c->FieldName().toUpper());
    }
    return shown.size() == ds.fieldCount();
}

} // namespace fuzzcheck
