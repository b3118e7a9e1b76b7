/*
 * Presents a dataset as a Qt table and translates between grid rows and dataset rows. While a
 * record is being inserted the grid has one row more than the dataset, and the rows from there on
 * are shifted by one; insertRow() and dataSetRow() hold that rule for painting, editing and change
 * signals. Dataset signals are turned into model resets and row updates, and the column collection
 * and the selection are pointed at the same dataset. An edit moves the dataset to the row and
 * posts at once, except on the inserted row, where the value only goes into the field.
 */
#include "gridmodel.h"

namespace components {

using dataset::DataSet;

KDBGridModel::KDBGridModel(TDBGridColumns& columns, TBookmarkList& selection, QObject* parent)
    : QAbstractTableModel(parent), columns_(&columns), selection_(&selection) {}

void KDBGridModel::setDataSet(DataSet* ds) {
    beginResetModel();
    // The old connections go first; otherwise a dataset no longer shown would still reset this
    // model.
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    dataSet_ = ds;
    columns_->setDataSet(ds);
    selection_->setDataSet(ds);
    if (ds) {
        // This begin is closed by the resetDone handler below, so the dataset must send the two
        // signals as a pair.
        connections_.push_back(connect(ds, &DataSet::aboutToReset, this, [this] { beginResetModel(); }));
        connections_.push_back(connect(ds, &DataSet::resetDone, this, [this] {
            if (!dataSet_->active())
                selection_->Clear(); // bookmarks of a closed dataset mean nothing after it reopens
            // The columns are brought up to date before endResetModel(), because views read the
            // column count and data again as soon as the reset ends.
            columns_->fieldsChanged();
            endResetModel();
        }));
        connections_.push_back(connect(ds, &DataSet::rowChanged, this, [this](int dataSetRow) {
            const int inserting = insertRow();
            // Dataset row to grid row: with an insert at grid row 2, dataset row 1 stays 1 and
            // dataset row 2 becomes 3.
            const int row = inserting >= 0 && dataSetRow >= inserting ? dataSetRow + 1 : dataSetRow;
            if (row >= 0 && row < rowCount())
                emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
        }));
        connections_.push_back(
            connect(ds, &DataSet::currentRowChanged, this, [this](int row) {
                emit currentRowChanged(insertRow() >= 0 ? insertRow() : row);
            }));
        // Qt clears QPointers before it emits destroyed, so dataSet_ is already null here and the
        // model reports no rows. The columns hold their own reference and have to be told.
        connections_.push_back(connect(ds, &QObject::destroyed, this, [this] {
            beginResetModel();
            columns_->setDataSet(nullptr);
            endResetModel();
        }));
    }
    endResetModel();
}

void KDBGridModel::columnsChanged() {
    beginResetModel();
    endResetModel();
}

int KDBGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !dataSet_ || !dataSet_->active())
        return 0;
    return dataSet_->recordCount() + (insertRow() >= 0 ? 1 : 0);
}

int KDBGridModel::insertRow() const {
    return dataSet_ && dataSet_->active() ? dataSet_->insertRow() : -1;
}

// The reverse of the shift in the rowChanged handler: with an insert at grid row 2, row 1 gives 1,
// row 2 gives -1 and row 3 gives 2.
int KDBGridModel::dataSetRow(int row) const {
    const int inserting = insertRow();
    if (inserting < 0 || row < inserting)
        return row;
    return row == inserting ? -1 : row - 1;
}

int KDBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_->count();
}

QVariant KDBGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The record being inserted shows its own (empty) values, never those of a stored row.
    const int row = dataSetRow(index.row());
    // Answered before the column is looked up, so selection also shows in columns without a field.
    // The row being inserted has no dataset row and counts as not selected.
    if (role == RowSelectedRole)
        return row >= 0 && selection_->rowSelected(row);
    const TKColumn* c = columns_->GetColumn(index.column());
    const dataset::Field* f = c ? c->GetField() : nullptr;
    if (!f)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return row < 0 ? QVariant(f->isNull() ? QString() : f->asString()) : dataSet_->displayTextAt(row, *f);
    case Qt::EditRole:
        return row < 0 ? f->value() : dataSet_->valueAt(row, *f);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue((dataset::isNumericType(f->type()) ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant KDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical) {
        // The indicator column: the current row, and a star while a record is inserted.
        if (section == insertRow())
            return QStringLiteral("*");
        // recNo() counts from 1 and sections from 0. During an insert the arrow is left out, so
        // that only the star marks the current row.
        if (dataSet_ && dataSet_->active() && insertRow() < 0 && section == dataSet_->recNo() - 1)
            return QStringLiteral("▶");
        return QString();
    }
    const TKColumn* c = columns_->GetColumn(section);
    return c ? QVariant(c->Title().GetCaption()) : QVariant();
}

Qt::ItemFlags KDBGridModel::flags(const QModelIndex& index) const {
    const TKColumn* c = columns_->GetColumn(index.column());
    const dataset::Field* f = c ? c->GetField() : nullptr;
    if (!f)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Grid, column, field and dataset can each forbid editing; one of them is enough.
    if (!readOnly_ && !c->ReadOnly() && !f->readOnly() && !dataSet_->readOnly())
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool KDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const TKColumn* c = columns_->GetColumn(index.column());
    dataset::Field* f = c ? c->GetField() : nullptr;
    if (role != Qt::EditRole || !f || index.row() >= rowCount())
        return false;
    // Cleared first, because the end of this method takes an empty text to mean that there is
    // nothing to report.
    lastError_.clear();
    DataSet& ds = *dataSet_;
    const int row = dataSetRow(index.row());
    if (row < 0) {
        // The new record takes the value and stays new until it is posted.
        try {
            f->setValue(value);
            return true;
        } catch (const dataset::EDatabaseError& e) {
            lastError_ = e.message();
        } catch (const std::exception& e) {
            lastError_ = QString::fromUtf8(e.what());
        }
        emit editFailed(lastError_);
        return false;
    }
    try {
        // Dataset row 4 is record number 5. When the dataset already stands there, the move and
        // the checkBrowseMode() before it are skipped, so an edit in progress on that row
        // continues.
        if (ds.recNo() != row + 1) {
            ds.checkBrowseMode();
            ds.setRecNo(row + 1);
        }
        ds.edit();
        f->setValue(value);
        ds.post();
        return true;
    } catch (const dataset::EDatabaseError& e) {
        lastError_ = e.message();
    } catch (const dataset::EAbort&) {
    } catch (const std::exception& e) {
        // A rule before the post could not read the database (the server is gone): the typed value
        // stays in the row, not posted, and goes with the next post once the connection is back.
        // Nothing may leave here: this runs inside Qt's event handling.
        lastError_ = QString::fromUtf8(e.what());
        emit editFailed(lastError_);
        return false;
    }
    // Reached after EDatabaseError and EAbort only. An abort leaves lastError_ empty, so the edit
    // is undone without a message.
    ds.cancel();
    if (!lastError_.isEmpty())
        emit editFailed(lastError_);
    return false;
}

} // namespace components
