/*
 * Presents the dataset's visible fields and rows to Qt views. Dataset signals become model resets
 * and data changes, and cell reads go through fieldAt for the column and dataSetRow for the row.
 * While a row is being inserted the model has one row more than the dataset counts, so model rows
 * and dataset rows differ from that place on. An edit moves the dataset's own cursor to the row,
 * edits, sets and posts, and a refusal is kept as text instead of leaving as an exception.
 */
#include "datasetmodel.h"

namespace dataset {

DataSetModel::DataSetModel(DataSet& dataSet, QObject* parent)
    : QAbstractTableModel(parent), dataSet_(&dataSet) {
    // Qt needs the begin and end calls strictly paired, so this relies on the dataset emitting
    // aboutToReset and resetDone in pairs.
    connect(&dataSet, &DataSet::aboutToReset, this, [this] { beginResetModel(); });
    connect(&dataSet, &DataSet::resetDone, this, [this] { endResetModel(); });
    connect(&dataSet, &DataSet::rowChanged, this, [this](int dataSetRow) {
        const int inserting = dataSet_->insertRow();
        const int row = inserting >= 0 && dataSetRow > inserting ? dataSetRow + 1 : dataSetRow;
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
    });
    // QPointer is already null when destroyed is emitted, so the reset makes views read zero rows
    // and columns and drop their old indexes.
    connect(&dataSet, &QObject::destroyed, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !dataSet_ || !dataSet_->active())
        return 0;
    return dataSet_->recordCount() + (dataSet_->insertRow() >= 0 ? 1 : 0);
}

// With the new row at 2, model rows 0 and 1 map to themselves, 2 gives -1 and 3 gives dataset row
// 2. The dataset must still exist: callers check that first.
int DataSetModel::dataSetRow(int row) const {
    const int inserting = dataSet_->insertRow();
    if (inserting < 0 || row < inserting)
        return row;
    return row == inserting ? -1 : row - 1;
}

void DataSetModel::setDecimalSeparator(QChar separator) {
    separator_ = separator;
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !dataSet_ || !dataSet_->active())
        return 0;
    int n = 0;
    for (int i = 0; i < dataSet_->fieldCount(); ++i)
        n += dataSet_->field(i).visible() ? 1 : 0;
    return n;
}

// The column is counted down only on visible fields, because && skips the decrement for hidden
// ones. With A hidden and B, C visible, column 1 gives C.
Field* DataSetModel::fieldAt(int column) const {
    if (!dataSet_ || column < 0)
        return nullptr;
    for (int i = 0; i < dataSet_->fieldCount(); ++i) {
        Field& f = dataSet_->field(i);
        if (f.visible() && column-- == 0)
            return &f;
    }
    return nullptr;
}

int DataSetModel::columnOf(const QString& fieldName) const {
    if (!dataSet_)
        return -1;
    int column = 0;
    for (int i = 0; i < dataSet_->fieldCount(); ++i) {
        const Field& f = dataSet_->field(i);
        if (!f.visible())
            continue;
        if (f.name().compare(fieldName, Qt::CaseInsensitive) == 0)
            return column;
        ++column;
    }
    return -1;
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    // A null field also covers a destroyed dataset, so dataSet_ may be used below.
    const Field* f = fieldAt(index.column());
    if (!f || index.row() < 0 || index.row() >= rowCount())
        return {};
    const int row = dataSetRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // The new row has no dataset row number yet, so its value is read through the field, which
        // follows the dataset's current row.
        return row < 0 ? displayValue(f->value(), f->type(), separator_)
                       : dataSet_->displayTextAt(row, *f, separator_);
    case Qt::EditRole:
        return row < 0 ? f->value() : dataSet_->valueAt(row, *f);
    case Qt::TextAlignmentRole:
        if (isNumericType(f->type()))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical) {
        if (!dataSet_)
            return {};
        // Numbers follow dataset rows and do not count the new one: inserting at row 2 shows 1, 2,
        // *, 3.
        const int row = dataSetRow(section);
        return row < 0 ? QVariant(QStringLiteral("*")) : QVariant(row + 1);
    }
    const Field* f = fieldAt(section);
    return f ? QVariant(f->displayLabel()) : QVariant();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    const Field* f = fieldAt(index.column());
    if (!f)
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!f->readOnly() && !dataSet_->readOnly())
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    Field* f = fieldAt(index.column());
    if (role != Qt::EditRole || !f || index.row() < 0 || index.row() >= rowCount())
        return false;
    lastError_.clear();
    DataSet& ds = *dataSet_;
    const int row = dataSetRow(index.row());
    try {
        if (row < 0) {
            f->setValue(value);
            return true;
        }
        // Posting a pending new row may move the rows: find this one again by its bookmark.
        const std::optional<Bookmark> target = ds.bookmarkAt(row);
        ds.checkBrowseMode();
        // The bookmark may no longer be visible, for example when the post moved the row out of
        // the filter; then nothing is edited.
        if (!target || !ds.gotoBookmark(*target))
            return false;
        ds.edit();
        f->setValue(value);
        ds.post();
        return true;
    } catch (const EDatabaseError& e) {
        lastError_ = e.message();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        // A rule before the post could not read the database (the server is gone): the typed value
        // stays in the row, not posted, for the next post. Nothing may leave Qt's event handling.
        lastError_ = QString::fromUtf8(e.what());
        return false;
    }
    // Reached only after EDatabaseError or EAbort. An aborted edit leaves lastError_ empty, and a
    // new row is not cancelled, so its typed values remain.
    if (row >= 0 && ds.state() == DataSetState::Edit)
        ds.cancel();
    return false;
}

QString DataSetModel::sortKey(const Field& f) const {
    if (f.kind() != FieldKind::Lookup)
        return f.name();
    if (f.name().startsWith(u'_') && dataSet_->findField(f.name().mid(1)))
        return dataSet_->findField(f.name().mid(1))->name();
    return f.keyFields();
}

void DataSetModel::sort(int column, Qt::SortOrder order) {
    const Field* f = fieldAt(column);
    if (!f)
        return;
    const QString key = sortKey(*f);
    try {
        // Naming the whole key as descending reverses each of its fields, also when a lookup sorts
        // by several.
        dataSet_->setIndex(key, order == Qt::DescendingOrder ? key : QString());
    } catch (const EDatabaseError& e) {
        lastError_ = e.message();
    }
}

} // namespace dataset
