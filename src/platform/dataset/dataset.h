#pragma once
// The client dataset: an in-memory table read through a provider, edited locally and written back
// with applyUpdates.
//
// Rows are kept in the order the provider gave them (new rows where they were inserted); the index
// order, the filter and a master link decide which rows are visible and in which order. Local changes
// are kept in a change log until they are applied; a change the database refuses stays in the log and
// is reported through onReconcileError.
//
// Events are plain callbacks set by the owner. A before-event handler stops the operation by throwing
// EAbort (silently) or EDatabaseError (with a message); both reach the caller.
//
// A dataset without a provider but with fields of its own is local (createDataSet): it keeps no change
// log. Closing drops rows and unapplied changes alike, so owners apply before they close. Master and
// lookup datasets are not owned; a lookup field forgets a dataset that is destroyed, and a detail whose
// master is destroyed keeps its rows until it is filtered or opened again.

#include "errors.h"
#include "field.h"
#include "provider.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dataset {

class FilterExpression;

using Bookmark = int;

enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields, Filter };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };
// Skip keeps the failed change in the change log for a later apply; Cancel drops it and restores
// the row as it was read.
enum class ReconcileAction { Skip, Cancel };

struct ReconcileError {
    ChangeKind kind = ChangeKind::Update;
    QString message;
    std::vector<FieldValue> key;      // as sent to the provider
    std::vector<FieldValue> values;   // as sent to the provider
    std::optional<Bookmark> bookmark; // the row, while it is visible
    // The failure says nothing about the row (the connection was lost): the change is best kept
    // pending as it is for a later apply.
    bool connectionLost = false;
    // The row was changed or deleted by another user since it was read: the change was refused.
    bool changedByOthers = false;
};

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false; // texts match by prefix
};

class DataSet : public QObject {
    Q_OBJECT
public:
    explicit DataSet(QString name = {}, QObject* parent = nullptr);
    ~DataSet() override;
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    const QString& name() const { return name_; }
    void setName(const QString& n) { name_ = n; }
    // Free for the owner (the data module keeps a database number here).
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    // ---- Binding to the database side
    void setProvider(std::shared_ptr<Provider> provider) { provider_ = std::move(provider); }
    Provider* provider() const { return provider_.get(); }
    // The name of the provider the owner binds this dataset to ("dsp_...").
    const QString& providerName() const { return providerName_; }
    void setProviderName(const QString& n) { providerName_ = n; }
    const QString& commandText() const { return commandText_; }
    void setCommandText(const QString& sql) { commandText_ = sql; }
    void setParam(const QString& name, const QVariant& value);
    void clearParams() { params_.clear(); }
    const std::vector<Param>& params() const { return params_; }
    // Runs the command text through the provider; returns the rows touched.
    int execute();

    // ---- Fields
    // Fields added before opening are persistent: opening keeps only them (and fails naming the first
    // one the provider lacks); without any, opening makes one field per provider column.
    Field& addField(const FieldDef& def);
    Field& addCalculatedField(const QString& name, FieldType type, int size = 0);
    Field& addLookupField(const QString& name, FieldType type, int size, DataSet* lookupDataSet,
                          const QString& keyFields, const QString& lookupKeyFields,
                          const QString& resultField);
    // Removes a persistent field; only while closed.
    void removeField(const QString& name);
    int fieldCount() const { return int(fields_.size()); }
    Field& field(int index) const { return *fields_.at(std::size_t(index)); }
    Field* findField(const QString& name) const;
    Field& fieldByName(const QString& name) const; // throws EDatabaseError
    int fieldIndex(const Field& f) const;
    void moveField(Field& f, int newIndex);
    // Fields that form the row key for updates and deletes (";"-separated). Empty: the provider's key
    // columns, else a field named ID, else every data field but blobs.
    void setKeyFields(const QString& names) { keyFields_ = names; }
    QStringList keyFieldNames() const;

    QVariant value(const QString& fieldName) const { return fieldByName(fieldName).value(); }
    void setValue(const QString& fieldName, const QVariant& v) { fieldByName(fieldName).setValue(v); }

    // ---- Opening
    void open();
    void close();
    bool active() const { return state_ != DataSetState::Inactive; }
    // Opens a local dataset (no provider) empty, with its persistent fields.
    void createDataSet();
    // Reads the rows again and returns to the same row by its key. Refused while changes are pending.
    void refresh();
    // Removes every row and the change log, without touching the database.
    void emptyDataSet();
    DataSetState state() const { return state_; }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool r) { readOnly_ = r; }

    // ---- Navigation (over the visible rows, in index order)
    int recordCount() const { return int(view_.size()); }
    bool isEmpty() const { return view_.empty(); }
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    // 1-based position of the current row; 0 when there is none.
    int recNo() const;
    void setRecNo(int recNo);
    void first();
    void last();
    void next();
    void prior();
    void moveBy(int distance);
    std::optional<Bookmark> bookmark() const;
    bool gotoBookmark(Bookmark b);
    bool bookmarkValid(Bookmark b) const;

    // ---- Editing
    void edit();
    void insert(); // before the current row
    void append(); // after the last row
    void post();
    void cancel();
    void deleteRecord();
    // Posts a pending edit or insert.
    void checkBrowseMode();
    // Appends a row with the given values for the first fields in field order, and posts it.
    void appendRecord(const QVariantList& values);

    // Changes with every change of the rows, of the rows shown and of their order: two equal
    // versions of one dataset show the same rows with the same values.
    quint64 version() const { return version_; }

    // ---- Change log
    int changeCount() const;
    UpdateStatus updateStatus() const;
    // Sends the pending changes to the provider. A change the database refuses is retried once; when it
    // fails again it stays in the log and onReconcileError is asked what to do. Returns the number of
    // changes that failed; their messages are in lastApplyErrors().
    int applyUpdates();
    const std::vector<ReconcileError>& lastApplyErrors() const { return lastErrors_; }
    void cancelUpdates();
    void revertRecord();
    void mergeChangeLog();

    // ---- Filter
    void setFilter(const QString& text);
    const QString& filter() const { return filterText_; }
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }
    void setFilterCaseInsensitive(bool on);
    // Runs the filter again (after the onFilterRecord handler's inputs changed).
    void refilter();

    // ---- Index order
    // Field names separated by ";"; descFields names those of them sorted in descending order.
    void setIndexFieldNames(const QString& names) { setIndex(names, {}); }
    void setIndex(const QString& names, const QString& descFields);
    const QString& indexFieldNames() const { return indexText_; }
    const QString& descendingFields() const { return descText_; }

    // ---- Search
    // Moves to the first visible row (in index order) whose fields equal the values; fields separated
    // by ";", values one QVariant per field (a QVariantList for several). A value that does not fit the
    // field's type matches nothing.
    bool locate(const QString& fields, const QVariant& values, LocateOptions options = {});
    // The result field(s) of the first visible row whose key fields equal the values, without moving;
    // null when there is none. Several result fields give a QVariantList.
    QVariant lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) const;

    // ---- Master/detail
    // Shows only the rows whose detailFields equal the master's masterFields in its current row; new
    // rows take those values. The master must outlive the link or clear it (setMaster(nullptr)).
    void setMaster(DataSet* master, const QString& masterFields, const QString& detailFields);
    DataSet* master() const { return master_; }

    // ---- Reading rows without moving (for views)
    QVariant valueAt(int row, const Field& f) const;
    QString displayTextAt(int row, const Field& f, QChar decimalSeparator = u'.') const {
        return displayValue(valueAt(row, f), f.type(), decimalSeparator);
    }
    // The record id of a visible row, usable as a bookmark.
    std::optional<Bookmark> bookmarkAt(int row) const;
    // While a new row is being inserted: the row it will show at (before the row that was current,
    // or after the last when appending); -1 otherwise.
    int insertRow() const;

    void disableControls() { ++disabled_; }
    void enableControls();
    bool controlsDisabled() const { return disabled_ > 0; }

    // ---- Events
    using Handler = std::function<void(DataSet&)>;
    Handler beforeOpen, afterOpen, beforeClose, afterClose;
    // Before the command text runs (execute), as beforeOpen is before a fetch.
    Handler beforeExecute;
    Handler beforeInsert, afterInsert, beforeEdit, afterEdit, beforePost, afterPost;
    Handler beforeCancel, afterCancel, beforeDelete, afterDelete;
    Handler beforeScroll, afterScroll, beforeRefresh, afterRefresh;
    Handler beforeApplyUpdates, afterApplyUpdates;
    Handler onNewRecord;
    // Sets the calculated fields of the row being calculated (read with field values as usual).
    Handler onCalcFields;
    // Decides whether a row is visible while filtered; accept arrives as the text filter decided.
    std::function<void(DataSet&, bool& accept)> onFilterRecord;
    std::function<ReconcileAction(DataSet&, const ReconcileError&)> onReconcileError;
    // After the current row changed (field null) or a field of it was set.
    std::function<void(DataSet&, const Field* field)> onDataChange;

signals:
    // Around every change of the visible rows or of the fields; views rebuild between them.
    void aboutToReset();
    void resetDone();
    // A visible row changed in place.
    void rowChanged(int row);
    void currentRowChanged(int row);

private:
    friend class Field;
    friend class ResetGuard;

    struct Record {
        std::vector<QVariant> values;   // data slots, then calculated slots
        std::vector<QVariant> original; // as read, kept while the row is modified or deleted
        UpdateStatus status = UpdateStatus::Unmodified;
        bool dead = false; // removed for good
        quint64 changeSeq = 0;
        quint64 calcStamp = 0;
    };
    struct IndexKey {
        const Field* field;
        bool descending;
    };

    QVariant fieldValue(const Field& f) const;
    void setFieldValue(Field& f, const QVariant& v);
    QVariant fieldOldValue(const Field& f) const;
    void fieldsChanged();

    void checkActive() const;
    void checkWritable() const;
    const std::vector<QVariant>* activeValues() const;
    int activeRecord() const;
    QVariant valueIn(const std::vector<QVariant>& values, int recordId, const Field& f) const;
    QVariant recordValue(int recordId, const Field& f) const;
    void ensureCalc(int recordId) const;
    void calcBuffer();
    void runCalc(std::vector<QVariant>& values, int recordId) const;

    void openWith(std::optional<FetchResult> result);
    void fill(FetchResult&& result, bool keepFields);
    void resetStorage();
    void compileFilter();
    bool isVisible(const std::vector<QVariant>& values, int recordId) const;
    bool masterMatches(const std::vector<QVariant>& values, int recordId) const;
    void refreshMasterValues();
    void reapplyFilter();
    void startInsert(bool append);
    void rebuildView();
    void sortRows(std::vector<int>& rows) const;
    int compareRecords(int a, int b) const;
    void placeRecord(int recordId);
    void updateViewPositions();
    void moveTo(int row, bool force);
    void scrolled();
    void notifyDetails();
    void masterChanged();
    void beginReset();
    void endReset();
    void revert(int recordId);
    std::vector<IndexKey> resolveIndex(const QString& names, const QString& desc) const;
    std::vector<FieldValue> keyOf(const Record& r) const;
    Change changeOf(int recordId) const;
    QString lookupKeyText(const std::vector<const Field*>& fields, const QVariantList& values) const;

    QString name_;
    int tag_ = 0;
    std::shared_ptr<Provider> provider_;
    QString providerName_;
    QString commandText_;
    std::vector<Param> params_;
    QString keyFields_;

    std::vector<std::unique_ptr<Field>> fields_;
    QHash<QString, Field*> fieldsByName_; // upper-case names
    int slotCount_ = 0;
    bool hasCalc_ = false;

    DataSetState state_ = DataSetState::Inactive;
    bool readOnly_ = false;
    bool local_ = false; // no provider: changes are not logged

    mutable std::vector<Record> records_; // calculated slots are filled on demand
    std::vector<int> natural_;            // record ids in stored order
    std::vector<int> naturalPos_;         // record id -> position in natural_
    std::vector<int> view_;               // visible record ids in index order
    std::vector<int> viewPos_;            // record id -> row, -1 when hidden
    int cursor_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    quint64 changeSeq_ = 0;
    quint64 version_ = 1;
    quint64 storageGeneration_ = 0; // changes when the rows are read or emptied again

    std::vector<QVariant> buffer_;
    int editRecord_ = -1;
    int insertBefore_ = -1; // record id a new row goes before; -1 appends

    // A row read by a filter or calculation handler instead of the current one.
    mutable const std::vector<QVariant>* probe_ = nullptr;
    mutable std::vector<QVariant>* calcTarget_ = nullptr;
    mutable int probeRecord_ = -1;

    QString filterText_;
    bool filtered_ = false;
    bool filterCaseInsensitive_ = false;
    std::unique_ptr<FilterExpression> filterExpr_;

    QString indexText_;
    QString descText_;
    std::vector<IndexKey> index_;

    DataSet* master_ = nullptr;
    QStringList masterFields_;
    QStringList detailFields_;
    std::vector<DataSet*> details_;
    QVariantList masterValues_;
    bool masterHasRow_ = false;

    int disabled_ = 0;
    int resetDepth_ = 0;
    bool pendingReset_ = false;

    mutable quint64 lookupVersion_ = 0;
    mutable QHash<QString, QHash<QString, int>> lookupIndex_;

    std::vector<ReconcileError> lastErrors_;
};

} // namespace dataset
