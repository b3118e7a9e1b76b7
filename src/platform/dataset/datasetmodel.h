#pragma once
// A table model over a client dataset for grids: one column per visible field, in field order, one row
// per visible record in index order, plus the new row while the dataset inserts one. Edits go through
// the dataset (edit, set, post), so its events and rules run; an edit of the new row only sets the
// value, and the row is posted when another row is edited or the dataset posts it. A sort request
// becomes the dataset's index order.

#include "dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace dataset {

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(DataSet& dataSet, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    DataSet* dataSet() const { return dataSet_; }
    Field* fieldAt(int column) const;
    int columnOf(const QString& fieldName) const;
    // The field a column sorts by: a lookup field "_X" sorts by the field X when the dataset has it,
    // any other lookup field by its key fields.
    QString sortKey(const Field& f) const;
    // The message of the last edit the dataset refused, for the view to show.
    const QString& lastError() const { return lastError_; }
    // Reals show with this decimal separator.
    void setDecimalSeparator(QChar separator);
    QChar decimalSeparator() const { return separator_; }

private:
    // The dataset row shown at a model row; -1 for the row being inserted.
    int dataSetRow(int row) const;

    QPointer<DataSet> dataSet_;
    QString lastError_;
    QChar separator_ = u'.';
};

} // namespace dataset
