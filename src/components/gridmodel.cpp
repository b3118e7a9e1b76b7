#include "gridmodel.h"

namespace components {

using dataset::DataSet;

KDBGridModel::KDBGridModel(TDBGridColumns& columns, TBookmarkList& selection, QObject* parent)
    : QAbstractTableModel(parent), columns_(&columns), selection_(&selection) {}

void KDBGridModel::setDataSet(DataSet* ds) {
    beginResetModel();
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    dataSet_ = ds;
    columns_->setDataSet(ds);
    selection_->setDataSet(ds);
    if (ds) {
        connections_.push_back(connect(ds, &DataSet::aboutToReset, this, [this] { beginResetModel(); }));
        connections_.push_back(connect(ds, &DataSet::resetDone, this, [this] {
            if (!dataSet_->active())
                selection_->Clear(); // bookmarks of a closed dataset mean nothing after it reopens
            columns_->fieldsChanged();
            endResetModel();
        }));
        connections_.push_back(connect(ds, &DataSet::rowChanged, this, [this](int row) {
            if (row >= 0 && row < rowCount())
                emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
        }));
        connections_.push_back(
            connect(ds, &DataSet::currentRowChanged, this, [this](int row) { emit currentRowChanged(row); }));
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
    return dataSet_->recordCount();
}

int KDBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_->count();
}

QVariant KDBGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == RowSelectedRole)
        return selection_->rowSelected(index.row());
    const TKColumn* c = columns_->GetColumn(index.column());
    const dataset::Field* f = c ? c->GetField() : nullptr;
    if (!f)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return dataSet_->displayTextAt(index.row(), *f);
    case Qt::EditRole:
        return dataSet_->valueAt(index.row(), *f);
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
        if (dataSet_ && dataSet_->active() && section == dataSet_->recNo() - 1)
            return dataSet_->state() == dataset::DataSetState::Insert ? QStringLiteral("*")
                                                                      : QStringLiteral("▶");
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
    if (!readOnly_ && !c->ReadOnly() && !f->readOnly() && !dataSet_->readOnly())
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool KDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const TKColumn* c = columns_->GetColumn(index.column());
    dataset::Field* f = c ? c->GetField() : nullptr;
    if (role != Qt::EditRole || !f || index.row() >= rowCount())
        return false;
    lastError_.clear();
    DataSet& ds = *dataSet_;
    try {
        if (ds.recNo() != index.row() + 1) {
            ds.checkBrowseMode();
            ds.setRecNo(index.row() + 1);
        }
        ds.edit();
        f->setValue(value);
        ds.post();
        return true;
    } catch (const dataset::EDatabaseError& e) {
        lastError_ = e.message();
    } catch (const dataset::EAbort&) {
    }
    ds.cancel();
    if (!lastError_.isEmpty())
        emit editFailed(lastError_);
    return false;
}

} // namespace components
