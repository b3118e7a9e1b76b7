#pragma once
// The table model a data grid shows: one column per grid column (not per field), one row per visible
// record of the dataset, the selected rows marked for painting. Edits go through the dataset (edit,
// set, post) so its events and rules run.

#include "bookmarklist.h"
#include "gridcolumns.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace components {

class KDBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Marks selected rows in data(); the view paints them.
    static constexpr int RowSelectedRole = Qt::UserRole + 1;

    KDBGridModel(TDBGridColumns& columns, TBookmarkList& selection, QObject* parent = nullptr);

    void setDataSet(dataset::DataSet* ds);
    dataset::DataSet* dataSet() const { return dataSet_.data(); }
    TDBGridColumns& columns() const { return *columns_; }
    // Grid-wide read-only switch.
    void setReadOnly(bool r) { readOnly_ = r; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The grid row of the record being inserted, -1 when none; it shows as a row of its own.
    int insertRow() const;
    // The dataset row shown in a grid row; -1 for the row being inserted.
    int dataSetRow(int row) const;

    // Call after the column collection was changed from outside.
    void columnsChanged();
    const QString& lastError() const { return lastError_; }

signals:
    void currentRowChanged(int row);
    // The dataset refused an edit; the row is back as it was.
    void editFailed(const QString& message);

private:
    QPointer<dataset::DataSet> dataSet_;
    TDBGridColumns* columns_;
    TBookmarkList* selection_;
    std::vector<QMetaObject::Connection> connections_;
    bool readOnly_ = false;
    QString lastError_;
};

} // namespace components
