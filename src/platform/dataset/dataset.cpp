/*
 * Keeps a table in memory as records with stable ids and shows a filtered, sorted list of those
 * ids with a cursor, an edit buffer and a log of unsent changes. Opening takes rows from a
 * provider or starts empty; fill lays columns out in slots, and rebuildView picks and orders the
 * visible ids. A field read goes to the calculation target, the tested row, the buffer or the
 * current row. Posting moves the buffer into a record, and applyUpdates sends the log. Changes to
 * rows must advance version_, because calculated values and lookup indexes are cached against it.
 */
#include "dataset.h"

#include "filterexpression.h"

#include <QLoggingCategory>
#include <algorithm>
#include <numeric>
#include <string_view>

Q_LOGGING_CATEGORY(lcDataSet, "ramoset.dataset")

namespace dataset {

// Brackets a change of the visible rows or fields so that views rebuild once after it.
class ResetGuard {
public:
    // The begin and end calls nest through a depth counter, so a guard opened inside another one
    // sends no signals of its own. Releasing in the destructor keeps the counter balanced when the
    // guarded code throws.
    explicit ResetGuard(DataSet& ds) : ds_(ds) { ds_.beginReset(); }
    ~ResetGuard() { ds_.endReset(); }
    // A copy would call endReset a second time for one beginReset and drive the depth counter
    // below zero.
    ResetGuard(const ResetGuard&) = delete;
    ResetGuard& operator=(const ResetGuard&) = delete;

private:
    DataSet& ds_;
};

namespace {

// Parts are trimmed and blank ones dropped, so " ID ; ;Name" gives "ID" and "Name", and an empty
// string gives an empty list.
QStringList splitNames(const QString& s) {
    QStringList out;
    for (const QString& part : s.split(u';', Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// Gives the QVariant type in which a column of this field type is kept in the records. fill
// converts just the values whose type differs from it.
int storageTypeId(FieldType t) {
    switch (t) {
    case FieldType::Integer:
        return QMetaType::Int;
    case FieldType::BigInt:
        return QMetaType::LongLong;
    case FieldType::Double:
        return QMetaType::Double;
    case FieldType::String:
    case FieldType::Memo:
        return QMetaType::QString;
    case FieldType::Date:
        return QMetaType::QDate;
    case FieldType::Time:
        return QMetaType::QTime;
    case FieldType::DateTime:
        return QMetaType::QDateTime;
    case FieldType::Blob:
        return QMetaType::QByteArray;
    case FieldType::Boolean:
        return QMetaType::Bool;
    }
    return QMetaType::UnknownType;
}

// Brings a search argument to one value per key field. For one field a bare value is wrapped and a
// one-element list is taken as it is; for several fields the argument has to be a list. The result
// may have the wrong length, so both callers compare its size with the number of names.
QVariantList valueList(const QVariant& values, qsizetype count) {
    if (count == 1) {
        if (values.typeId() == QMetaType::QVariantList && values.toList().size() == 1)
            return values.toList();
        return {values};
    }
    return values.toList();
}

// Cuts a text to the declared length of a String field: with size 3, "abcd" becomes "abc". Size 0
// means no limit, and Memo texts are not cut.
QVariant fitToSize(QVariant v, const Field& f) {
    if (f.size() > 0 && f.type() == FieldType::String && v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s.size() > f.size())
            return s.left(f.size());
    }
    return v;
}

// Case folding of a text of ASCII and the basic Cyrillic block (U+0400..U+045F: Russian letters,
// "Ё" and the other letters of the block), appended to out without a string of its own: capitals
// A-Z take +0x20, U+0410..U+042F +0x20, U+0400..U+040F +0x50, as QString::toCaseFolded folds them.
// Returns false, leaving out as it was, when the text has any other character.
bool foldPlainText(QStringView text, std::vector<char16_t>& out, bool& changed) {
    // The text is checked in full before anything is appended. That is how a text rejected at its
    // last character still leaves out untouched.
    const std::u16string_view s(text.utf16(), std::size_t(text.size()));
    changed = false;
    for (const char16_t u : s) {
        if (u < 0x80) {
            changed = changed || (u >= u'A' && u <= u'Z');
        } else if (u >= 0x400 && u < 0x460) {
            // Inside U+0400..U+045F the capitals are exactly the codes below U+0430, so one
            // comparison finds them.
            changed = changed || u < 0x430;
        } else {
            return false;
        }
    }
    // Nothing is appended for a text that is already folded. The caller then uses the text itself
    // as its folded form and spends no arena space.
    if (!changed)
        return true;
    for (const char16_t u : s) {
        // For example U+0416 becomes U+0436 by adding 0x20, and U+0401 becomes U+0451 by adding
        // 0x50. One character in gives one character out, and foldTexts relies on the equal
        // length.
        if ((u >= u'A' && u <= u'Z') || (u >= 0x410 && u < 0x430))
            out.push_back(char16_t(u + 0x20));
        else if (u >= 0x400 && u < 0x410)
            out.push_back(char16_t(u + 0x50));
        else
            out.push_back(u);
    }
    return true;
}

} // namespace

DataSet::DataSet(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

// Unhooks the dataset from both ends of the master/detail links, which are plain pointers. Details
// left without a master are not rebuilt here; the next rebuild shows their rows without the master
// condition.
DataSet::~DataSet() {
    if (master_)
        std::erase(master_->details_, this);
    for (DataSet* d : details_)
        d->master_ = nullptr;
}

// ---------------------------------------------------------------- binding

void DataSet::setParam(const QString& name, const QVariant& value) {
    // Names match without regard to case and a repeated name overwrites its value. An empty name
    // matches nothing, so each unnamed parameter is appended as one more entry, in call order.
    for (Param& p : params_)
        if (!name.isEmpty() && p.name.compare(name, Qt::CaseInsensitive) == 0) {
            p.value = value;
            return;
        }
    params_.push_back({name, value});
}

// The handler runs before the command text and parameters are read, so parameters it sets here go
// out with this call.
int DataSet::execute() {
    if (beforeExecute)
        beforeExecute(*this);
    if (!provider_)
        throw EDatabaseError(QStringLiteral("Набор данных «%1» не связан с провайдером").arg(name_));
    return provider_->execute({commandText_, params_});
}

// ---------------------------------------------------------------- fields

Field& DataSet::addField(const FieldDef& def) {
    // Slots are handed out and records sized when the dataset opens. A field added later would
    // have no place in the rows already loaded.
    if (active())
        throw EDatabaseError(
            QStringLiteral("Поля набора данных «%1» меняются только в закрытом наборе").arg(name_));
    if (findField(def.name))
        throw EDatabaseError(QStringLiteral("Поле «%1» уже есть в наборе «%2»").arg(def.name, name_),
                             def.name);
    fields_.push_back(std::make_unique<Field>(*this, def, FieldKind::Data));
    // The map is keyed by the upper-cased name, which is what makes findField ignore case. It
    // holds plain pointers to objects owned by fields_, so the two must change together.
    fieldsByName_.insert(def.name.toUpper(), fields_.back().get());
    return *fields_.back();
}

// Goes through addField for its checks and then changes the kind. The field matches no column of a
// result; fill gives it a slot behind the columns.
Field& DataSet::addCalculatedField(const QString& name, FieldType type, int size) {
    Field& f = addField(FieldDef{name, type, size, false, false});
    f.kind_ = FieldKind::Calculated;
    return f;
}

// keyFields names fields of this dataset, while lookupKeyFields and resultField name fields of the
// other one. The value is not stored in the records: valueIn looks it up on each read, through the
// plain pointer kept here.
Field& DataSet::addLookupField(const QString& name, FieldType type, int size, DataSet* lookupDataSet,
                               const QString& keyFields, const QString& lookupKeyFields,
                               const QString& resultField) {
    Field& f = addField(FieldDef{name, type, size, false, false});
    f.kind_ = FieldKind::Lookup;
    f.lookupDataSet_ = lookupDataSet;
    f.keyFields_ = keyFields;
    f.lookupKeyFields_ = lookupKeyFields;
    f.lookupResultField_ = resultField;
    return f;
}

// Removing a name that does not exist does nothing. The rule that fields change in a closed
// dataset is the same as in addField.
void DataSet::removeField(const QString& name) {
    if (active())
        throw EDatabaseError(
            QStringLiteral("Поля набора данных «%1» меняются только в закрытом наборе").arg(name_));
    Field* f = findField(name);
    if (!f)
        return;
    // The map entry goes first because its key is read from the field, and the next line destroys
    // that field.
    fieldsByName_.remove(f->name().toUpper());
    std::erase_if(fields_, [f](const auto& p) { return p.get() == f; });
}

// Returns null for an unknown name; fieldByName is the variant that throws and passes the name
// along in the error.
Field* DataSet::findField(const QString& name) const {
    return fieldsByName_.value(name.toUpper(), nullptr);
}

Field& DataSet::fieldByName(const QString& name) const {
    Field* f = findField(name);
    if (!f)
        throw EDatabaseError(QStringLiteral("Поле «%1» не найдено в наборе «%2»").arg(name, name_), name);
    return *f;
}

// Compares addresses, not names, so a field of another dataset gives -1 even when the names are
// equal.
int DataSet::fieldIndex(const Field& f) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].get() == &f)
            return int(i);
    return -1;
}

// newIndex is the position after the move: with fields A, B, C, D, moving A to 2 gives B, C, A, D.
// Unlike adding a field, this works in an open dataset, because each field carries its slot and
// the stored values stay where they are.
void DataSet::moveField(Field& f, int newIndex) {
    const int from = fieldIndex(f);
    if (from < 0)
        return;
    // The field was found, so there is at least one and the upper bound of the clamp is not below
    // the lower one.
    const int to = std::clamp(newIndex, 0, fieldCount() - 1);
    if (from == to)
        return;
    ResetGuard guard(*this);
    auto item = std::move(fields_[std::size_t(from)]);
    fields_.erase(fields_.begin() + from);
    fields_.insert(fields_.begin() + to, std::move(item));
}

void DataSet::fieldsChanged() {
    if (!active())
        return;
    // The guard has nothing to enclose: its constructor and destructor send the pair of signals
    // that makes views read the fields again.
    ResetGuard guard(*this);
}

// Tries four sources in turn: the key list set on the dataset, data fields marked as key, a data
// field called ID, and at last the updatable fields. The result names the row in changes sent to
// the provider and finds the current row again after a refresh.
QStringList DataSet::keyFieldNames() const {
    if (!keyFields_.isEmpty())
        return splitNames(keyFields_);
    QStringList keys;
    for (const auto& f : fields_)
        if (f->kind() == FieldKind::Data && f->isKey())
            keys << f->name();
    if (!keys.isEmpty())
        return keys;
    if (Field* id = findField(QStringLiteral("ID")); id && id->kind() == FieldKind::Data)
        return {id->name()};
    // With no key known the row is identified by its updatable values; Blob and Memo fields are
    // left out of that comparison.
    for (const auto& f : fields_)
        if (f->inUpdate() && f->type() != FieldType::Blob && f->type() != FieldType::Memo)
            keys << f->name();
    return keys;
}

// ---------------------------------------------------------------- values

void DataSet::checkActive() const {
    if (!active())
        throw EDatabaseError(QStringLiteral("Набор данных «%1» закрыт").arg(name_));
}

void DataSet::checkWritable() const {
    if (readOnly_)
        throw EDatabaseError(QStringLiteral("Набор данных «%1» только для чтения").arg(name_));
}

// The one place where a field's value is worked out, for a stored record, the edit buffer or a
// saved original alike. recordId is -1 when values does not belong to a stored record; lazy
// calculation is then skipped.
QVariant DataSet::valueIn(const std::vector<QVariant>& values, int recordId, const Field& f) const {
    switch (f.kind()) {
    case FieldKind::Data:
        // A slot outside the vector reads as an empty value. A negative slot is covered too, since
        // the cast turns it into a very large number.
        return std::size_t(f.slot_) < values.size() ? values[std::size_t(f.slot_)] : QVariant();
    case FieldKind::Calculated:
        if (f.onRead_) {
            // The callback reads other fields from the same values, so the result follows the edit
            // buffer while a row is edited. A field that asks for itself gets an empty value,
            // which stops it from recursing.
            const QVariant v = f.onRead_([&](const QString& name) {
                const Field& other = fieldByName(name);
                return &other == &f ? QVariant() : valueIn(values, recordId, other);
            });
            // A result that does not fit the field's type shows as empty. The handler was called
            // outside the try, so its own exceptions still reach the caller.
            try {
                return convertValue(v, f.type(), f.name());
            } catch (const EDatabaseError&) {
                return {};
            }
        }
        // Calculation on demand applies when values is the record's own vector, which the address
        // comparison tells. The edit buffer is calculated by calcBuffer instead. The state check
        // keeps a handler that reads a calculated field from starting a second calculation inside
        // the first.
        if (state_ != DataSetState::CalcFields && recordId >= 0 && std::size_t(recordId) < records_.size() &&
            &values == &records_[std::size_t(recordId)].values)
            ensureCalc(recordId);
        return std::size_t(f.slot_) < values.size() ? values[std::size_t(f.slot_)] : QVariant();
    case FieldKind::Lookup: {
        const DataSet* other = f.lookupDataSet();
        if (!other || !other->active())
            return {};
        const QStringList keys = splitNames(f.keyFields_);
        QVariantList keyValues;
        // Keys are read from the same values as the field itself, so changing a key in the edit
        // buffer changes the looked-up value at once.
        for (const QString& k : keys)
            keyValues << valueIn(values, recordId, fieldByName(k));
        // A single key is passed bare and several as a list, the two forms that valueList accepts.
        const QVariant v =
            other->lookup(f.lookupKeyFields_, keys.size() == 1 ? keyValues.front() : QVariant(keyValues),
                          f.lookupResultField_);
        try {
            return convertValue(v, f.type(), f.name());
        } catch (const EDatabaseError&) {
            return {};
        }
    }
    }
    return {};
}

// There is no range check: recordId must be an index into records_, such as an entry of view_.
QVariant DataSet::recordValue(int recordId, const Field& f) const {
    return valueIn(records_[std::size_t(recordId)].values, recordId, f);
}

// Picks the row that "the current value" means at this moment. The order of the tests matters,
// because a calculation can start while a filter is testing a row, and then the row being
// calculated has to win.
QVariant DataSet::fieldValue(const Field& f) const {
    if (calcTarget_)
        return valueIn(*calcTarget_, probeRecord_, f);
    if (probe_)
        return valueIn(*probe_, probeRecord_, f);
    // The buffer is passed with record id -1. Its calculated slots were already filled by
    // calcBuffer.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return valueIn(buffer_, -1, f);
    if (state_ == DataSetState::Inactive || cursor_ < 0)
        return {};
    return recordValue(view_[std::size_t(cursor_)], f);
}

// Gives the value as last read from the provider when the record has unsent changes, and the
// stored value otherwise. During an edit this is the value before typing; during an insert it is
// empty.
QVariant DataSet::fieldOldValue(const Field& f) const {
    int id = -1;
    if (state_ == DataSetState::Edit)
        id = editRecord_;
    else if (state_ == DataSetState::Browse && cursor_ >= 0)
        id = view_[std::size_t(cursor_)];
    if (id < 0)
        return {};
    const Record& r = records_[std::size_t(id)];
    return valueIn(r.original.empty() ? r.values : r.original, -1, f);
}

// Has two separate paths: a calculation handler writes calculated fields straight into the row
// being calculated, and everyone else writes data fields into the edit buffer. Records themselves
// change in post.
void DataSet::setFieldValue(Field& f, const QVariant& v) {
    if (state_ == DataSetState::CalcFields) {
        if (f.kind() != FieldKind::Calculated)
            throw EDatabaseError(
                QStringLiteral("При расчёте полей можно менять только вычисляемые поля (поле «%1»)")
                    .arg(f.name()),
                f.name());
        (*calcTarget_)[std::size_t(f.slot_)] = fitToSize(convertValue(v, f.type(), f.name()), f);
        return;
    }
    // Reached outside a calculation, where calculated and lookup fields are refused along with
    // read-only ones: their values follow from other fields.
    if (f.kind() != FieldKind::Data || f.readOnly_)
        throw EDatabaseError(QStringLiteral("Поле «%1» нельзя изменить").arg(f.displayLabel()), f.name());
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw EDatabaseError(QStringLiteral("Набор данных «%1» не в режиме редактирования").arg(name_));
    // Conversion comes first, so a value of the wrong kind throws and leaves the buffer as it was.
    buffer_[std::size_t(f.slot_)] = fitToSize(convertValue(v, f.type(), f.name()), f);
    // Calculated fields depend on what was just typed, so they are worked out again before views
    // and handlers are told.
    calcBuffer();
    // Inside a reset the single-row signal is held back because views read everything again when
    // it ends. That is the case for values set by onNewRecord.
    if (disabled_ == 0 && resetDepth_ == 0)
        emit rowChanged(state_ == DataSetState::Insert ? insertRow() : cursor_);
    if (onDataChange)
        onDataChange(*this, &f);
}

// Runs the calculation handler on one row. While it runs, calcTarget_ sends field reads and writes
// to values, and recordId lets recNo answer for that row. The old target, record and state are
// kept because a calculation may begin in the middle of a filter test or an edit.
void DataSet::runCalc(std::vector<QVariant>& values, int recordId) const {
    auto* self = const_cast<DataSet*>(this);
    const DataSetState oldState = state_;
    auto* oldTarget = calcTarget_;
    const int oldRecord = probeRecord_;
    // Cleared beforehand, so a handler that skips a field leaves it empty instead of showing the
    // result of an earlier run.
    for (const auto& f : fields_)
        if (f->kind() == FieldKind::Calculated)
            values[std::size_t(f->slot_)] = QVariant();
    calcTarget_ = &values;
    probeRecord_ = recordId;
    self->state_ = DataSetState::CalcFields;
    try {
        onCalcFields(*self);
    } catch (...) {
        // Without this the dataset would stay in the CalcFields state after a failing handler and
        // keep writing to a row that may be gone.
        self->state_ = oldState;
        calcTarget_ = oldTarget;
        probeRecord_ = oldRecord;
        throw;
    }
    self->state_ = oldState;
    calcTarget_ = oldTarget;
    probeRecord_ = oldRecord;
}

// Calculates a record at most once per version_. Sorting, filtering and painting can therefore ask
// for the same row many times while nothing changes.
void DataSet::ensureCalc(int recordId) const {
    if (!hasCalc_ || !onCalcFields)
        return;
    Record& r = records_[std::size_t(recordId)];
    if (r.calcStamp == version_)
        return;
    // Stamped before the handler runs, so a handler that throws is not called again for this
    // record until version_ moves on.
    r.calcStamp = version_;
    runCalc(r.values, recordId);
}

void DataSet::calcBuffer() {
    // A row being edited passes its record id, so recNo inside the handler gives its row number; a
    // new row has no id yet and passes -1.
    if (hasCalc_ && onCalcFields)
        runCalc(buffer_, state_ == DataSetState::Edit ? editRecord_ : -1);
}

// Lets a view read a row without moving the cursor. The row under edit shows the buffer; a row
// being inserted is not counted here, since it has no entry in view_ before post.
QVariant DataSet::valueAt(int row, const Field& f) const {
    if (row < 0 || row >= recordCount())
        return {};
    if (state_ == DataSetState::Edit && row == cursor_)
        return valueIn(buffer_, -1, f);
    return recordValue(view_[std::size_t(row)], f);
}

// ---------------------------------------------------------------- notifications

void DataSet::beginReset() {
    // The outermost call announces the reset. While controls are disabled it is noted instead, and
    // enableControls sends a single pair of signals however many resets happened in between.
    if (resetDepth_++ == 0) {
        if (disabled_ > 0)
            pendingReset_ = true;
        else
            emit aboutToReset();
    }
}

void DataSet::endReset() {
    // Counts down first, so the signal goes out when the last nested guard has closed and the
    // dataset is consistent.
    if (--resetDepth_ == 0 && disabled_ == 0)
        emit resetDone();
}

// Calls are counted, and the last enabling call does the work. An extra call with nothing disabled
// is ignored.
void DataSet::enableControls() {
    if (disabled_ == 0)
        return;
    if (--disabled_ == 0) {
        if (pendingReset_) {
            pendingReset_ = false;
            // The two signals come together because the change itself is already over; views
            // simply rebuild from the present rows.
            emit aboutToReset();
            emit resetDone();
        }
        emit currentRowChanged(cursor_);
    }
}

// Details are brought in line first, so the handlers that follow already see the detail rows of
// the new current row. The null field passed to onDataChange means the whole row rather than one
// field.
void DataSet::scrolled() {
    notifyDetails();
    if (afterScroll)
        afterScroll(*this);
    if (onDataChange)
        onDataChange(*this, nullptr);
    if (disabled_ == 0)
        emit currentRowChanged(cursor_);
}

// ---------------------------------------------------------------- opening

void DataSet::open() {
    if (active())
        return;
    if (beforeOpen)
        beforeOpen(*this);
    // The provider test comes after beforeOpen, so that handler can still set parameters for the
    // fetch.
    if (provider_) {
        local_ = false;
        openWith(provider_->fetch({commandText_, params_}));
        return;
    }
    bool hasData = false;
    // Without a provider the dataset can open when it has at least one data field to describe its
    // columns; calculated and lookup fields alone are not enough.
    for (const auto& f : fields_)
        hasData = hasData || f->kind() == FieldKind::Data;
    if (!hasData)
        throw EDatabaseError(QStringLiteral("Набор данных «%1» не связан с провайдером").arg(name_));
    // In a local dataset edits are kept without a change log: posted rows stay Unmodified and
    // deleted ones are dropped at once.
    local_ = true;
    openWith(std::nullopt);
}

// Starts an empty local dataset even when a provider is set, and closes an open one first. Its
// previous rows and unsent changes are lost.
void DataSet::createDataSet() {
    if (active())
        close();
    if (beforeOpen)
        beforeOpen(*this);
    local_ = true;
    openWith(std::nullopt);
}

void DataSet::openWith(std::optional<FetchResult> result) {
    // An empty result is made up from the dataset's own data fields, so that fill handles a local
    // start like any other fetch.
    if (!result) {
        FetchResult empty;
        for (const auto& f : fields_)
            if (f->kind() == FieldKind::Data)
                empty.fields.push_back(f->def());
        result = std::move(empty);
    }
    {
        // The guard ends before the handlers below run, so views have already rebuilt when
        // afterOpen is called.
        ResetGuard guard(*this);
        try {
            fill(std::move(*result), false);
            state_ = DataSetState::Browse;
            // Follows fill because the filter and the index refer to Field objects, and fields
            // made from the result columns do not exist before it. Both must be ready when
            // rebuildView runs.
            compileFilter();
            index_ = resolveIndex(indexText_, descText_);
            rebuildView();
        } catch (...) {
            // A failed open is undone: rows are dropped, fields made from the columns are removed
            // and the name map is rebuilt from those that stay, so no entry points at a destroyed
            // field.
            resetStorage();
            std::erase_if(fields_, [](const auto& f) { return !f->persistent_; });
            fieldsByName_.clear();
            for (const auto& f : fields_)
                fieldsByName_.insert(f->name().toUpper(), f.get());
            state_ = DataSetState::Inactive;
            throw;
        }
        // Opens on the first row with bof_ set. With no rows the cursor is -1 and both flags are
        // true, so a loop running until the end does not start.
        cursor_ = view_.empty() ? -1 : 0;
        bof_ = true;
        eof_ = view_.empty();
    }
    if (afterOpen)
        afterOpen(*this);
    scrolled();
}

// Replaces the stored rows with a fetched result and gives slots to the fields. With keepFields,
// as in a refresh, the cursor is left for the caller to set; otherwise the whole storage is reset.
// The view is left empty, and the caller has to rebuild it.
void DataSet::fill(FetchResult&& result, bool keepFields) {
    const auto& cols = result.fields;
    auto columnOf = [&](const QString& name) {
        for (std::size_t c = 0; c < cols.size(); ++c)
            if (cols[c].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(c);
        return -1;
    };
    bool hasData = false;
    for (const auto& f : fields_)
        hasData = hasData || f->kind() == FieldKind::Data;
    // Check every field first, so that a table lacking a column leaves the dataset as it was.
    std::vector<int> columnSlots;
    // The column numbers are collected in the order of the data fields, and the later pass walks
    // the fields in the same order with the counter k.
    if (hasData) {
        for (const auto& f : fields_) {
            if (f->kind() != FieldKind::Data)
                continue;
            const int c = columnOf(f->name());
            if (c < 0)
                throw EDatabaseError(
                    QStringLiteral("Поле «%1» не найдено в наборе «%2»").arg(f->name(), name_), f->name());
            columnSlots.push_back(c);
        }
    }
    if (!keepFields) {
        resetStorage();
    } else {
        records_.clear();
        natural_.clear();
        naturalPos_.clear();
        view_.clear();
        viewPos_.clear();
        // Record ids from before now mean other rows or none; applyUpdates compares this number to
        // notice it.
        ++storageGeneration_;
    }
    std::vector<int> expected(cols.size(), QMetaType::UnknownType);
    std::vector<const Field*> columnField(cols.size(), nullptr);
    if (hasData) {
        std::size_t k = 0;
        for (const auto& f : fields_) {
            if (f->kind() != FieldKind::Data)
                continue;
            const int c = columnSlots[k++];
            f->slot_ = c;
            const FieldDef& col = cols[std::size_t(c)];
            // The result decides type, size, required and key, overriding what was declared for
            // the field.
            f->def_.type = col.type;
            f->def_.size = col.size;
            f->def_.required = col.required;
            f->def_.key = col.key;
        }
    } else {
        // No fields of its own: one field per column, ahead of calculated and lookup fields.
        std::vector<std::unique_ptr<Field>> made;
        // Starts with the names of calculated and lookup fields, so a column with the same name is
        // renamed rather than hiding one of them.
        QHash<QString, int> taken;
        for (const auto& f : fields_)
            taken.insert(f->name().toUpper(), 1);
        for (std::size_t c = 0; c < cols.size(); ++c) {
            FieldDef def = cols[c];
            // A query may give two columns one name ("select a.ID, b.ID"): the second becomes ID_1.
            const QString base = def.name;
            // The number is added to the original name each time, so three columns called ID
            // become ID, ID_1 and ID_2, not ID_1_1.
            for (int k = 1; taken.contains(def.name.toUpper()); ++k)
                def.name = base + QStringLiteral("_%1").arg(k);
            taken.insert(def.name.toUpper(), 1);
            auto f = std::make_unique<Field>(*this, def, FieldKind::Data);
            // Marks the field as belonging to this result; closing the dataset removes it, so the
            // next open may bring other columns.
            f->persistent_ = false;
            f->slot_ = int(c);
            made.push_back(std::move(f));
        }
        fields_.insert(fields_.begin(), std::make_move_iterator(made.begin()),
                       std::make_move_iterator(made.end()));
        fieldsByName_.clear();
        for (const auto& f : fields_)
            fieldsByName_.insert(f->name().toUpper(), f.get());
    }
    // A column without a field keeps the null entry, and its values are stored without conversion.
    for (const auto& f : fields_)
        if (f->kind() == FieldKind::Data) {
            expected[std::size_t(f->slot_)] = storageTypeId(f->type());
            columnField[std::size_t(f->slot_)] = f.get();
        }
    // Calculated values live behind the columns: three columns and two calculated fields give
    // slots 3 and 4 and slotCount_ 5. Lookup fields take no slot.
    int slot = int(cols.size());
    hasCalc_ = false;
    for (const auto& f : fields_)
        if (f->kind() == FieldKind::Calculated) {
            f->slot_ = slot++;
            hasCalc_ = true;
        }
    slotCount_ = slot;

    const std::size_t n = result.rows.size();
    records_.resize(n);
    natural_.resize(n);
    naturalPos_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        Record& rec = records_[i];
        rec.values = std::move(result.rows[i]);
        // Makes room for the calculated values and pads a row that came with too few columns, so
        // slots up to slotCount_ can be indexed without a check.
        rec.values.resize(std::size_t(slotCount_));
        for (std::size_t c = 0; c < cols.size(); ++c) {
            QVariant& v = rec.values[c];
            // Most providers' values may already have the expected type, so conversion is limited
            // to those that differ. A value that cannot be converted throws out of fill.
            if (v.isValid() && v.typeId() != expected[c] && columnField[c])
                v = convertValue(v, columnField[c]->type(), columnField[c]->name());
        }
        // At first a record's id equals its stored position. They part once a row is inserted
        // before another one.
        natural_[i] = int(i);
        naturalPos_[i] = int(i);
    }
    ++version_;
}

// Forgets the rows and everything that refers to them by id or position. Fields, filter text,
// index text and state_ are the caller's business.
void DataSet::resetStorage() {
    records_.clear();
    natural_.clear();
    naturalPos_.clear();
    view_.clear();
    viewPos_.clear();
    cursor_ = -1;
    bof_ = eof_ = true;
    buffer_.clear();
    editRecord_ = -1;
    insertBefore_ = -1;
    lookupIndex_.clear();
    ++version_;
    ++storageGeneration_;
}

// An edit in progress and changes not yet applied are discarded without a question; beforeClose is
// the last moment at which a handler can still read or post them.
void DataSet::close() {
    if (!active())
        return;
    if (beforeClose)
        beforeClose(*this);
    {
        ResetGuard guard(*this);
        resetStorage();
        std::erase_if(fields_, [](const auto& f) { return !f->persistent_; });
        fieldsByName_.clear();
        for (const auto& f : fields_)
            fieldsByName_.insert(f->name().toUpper(), f.get());
        state_ = DataSetState::Inactive;
        // index_ holds pointers to fields, and some of those were just destroyed. The filter and
        // index texts stay, and the next open works both out again from them.
        filterExpr_.reset();
        index_.clear();
    }
    if (afterClose)
        afterClose(*this);
    // Details find their master closed, so they end up with no rows.
    notifyDetails();
    if (disabled_ == 0)
        emit currentRowChanged(-1);
}

// Reads the rows again and tries to stay on the same one. It refuses while changes are unsent,
// since replacing the records would drop them.
void DataSet::refresh() {
    checkActive();
    // Posts an open edit first, so that the edit is counted by the check below as well.
    checkBrowseMode();
    if (changeCount() > 0)
        throw EDatabaseError(
            QStringLiteral("Перед обновлением набора «%1» нужно сохранить или отменить изменения")
                .arg(name_));
    if (local_ || !provider_)
        return;
    if (beforeRefresh)
        beforeRefresh(*this);
    // Come back to the same row by its key.
    QVariantList keyValues;
    const QStringList keys = keyFieldNames();
    const bool hadRow = cursor_ >= 0;
    // Key values have to be copied before the fetch is stored, because fill throws the old records
    // away.
    if (hadRow)
        for (const QString& k : keys)
            keyValues << fieldByName(k).value();
    const int oldCursor = cursor_;
    // Fetched before anything is cleared, so a failing provider leaves the present rows in place.
    FetchResult result = provider_->fetch({commandText_, params_});
    {
        ResetGuard guard(*this);
        fill(std::move(result), true);
        try {
            rebuildView();
        } catch (...) {
            // A filter handler failed: show nothing rather than rows that are gone.
            view_.clear();
            updateViewPositions();
            cursor_ = -1;
            bof_ = eof_ = true;
            throw;
        }
        // The old row number serves as a fallback: after a shrink from 10 rows to 4, a cursor at 7
        // lands on 3. The key search below replaces it when the row is still there.
        cursor_ = view_.empty() ? -1 : std::clamp(oldCursor, 0, recordCount() - 1);
        bof_ = cursor_ <= 0;
        eof_ = view_.empty();
    }
    if (hadRow && !keys.isEmpty()) {
        // Walks the visible rows from the top and stops at the first whose key fields all compare
        // equal.
        for (int row = 0; row < recordCount(); ++row) {
            bool match = true;
            for (qsizetype i = 0; i < keys.size() && match; ++i) {
                const Field& f = fieldByName(keys[i]);
                match = compareValues(valueAt(row, f), keyValues[i], f.type()) == 0;
            }
            if (match) {
                cursor_ = row;
                break;
            }
        }
    }
    if (afterRefresh)
        afterRefresh(*this);
    scrolled();
}

// Throws the records away without marking them deleted, so unsent changes go with them and the
// provider is told nothing. The dataset stays open with its fields.
void DataSet::emptyDataSet() {
    checkActive();
    cancel();
    {
        ResetGuard guard(*this);
        records_.clear();
        natural_.clear();
        naturalPos_.clear();
        view_.clear();
        viewPos_.clear();
        cursor_ = -1;
        bof_ = eof_ = true;
        ++version_;
        ++storageGeneration_;
    }
    scrolled();
}

// ---------------------------------------------------------------- view

void DataSet::compileFilter() {
    // A blank text leaves no expression, which isVisible takes as no condition. The old one is
    // dropped first, so after a failed compilation there is none until the caller restores it.
    filterExpr_.reset();
    if (!filterText_.trimmed().isEmpty())
        filterExpr_ =
            FilterExpression::compile(filterText_, [this](const QString& n) { return findField(n); });
}

// Takes a copy of the master's key values, converted to the types of the matching detail fields.
// Matching and the change check in masterChanged then compare like with like.
void DataSet::refreshMasterValues() {
    masterValues_.clear();
    masterHasRow_ = false;
    if (!master_ || !master_->active())
        return;
    const DataSetState ms = master_->state();
    // A master being edited or inserted counts as having a row even when its view is empty,
    // because its values come from the buffer.
    masterHasRow_ = ms == DataSetState::Edit || ms == DataSetState::Insert || !master_->isEmpty();
    if (!masterHasRow_)
        return;
    for (qsizetype i = 0; i < masterFields_.size(); ++i) {
        Field* mf = master_->findField(masterFields_[i]);
        QVariant v = mf ? mf->value() : QVariant();
        if (i < detailFields_.size())
            if (Field* df = findField(detailFields_[i]))
                try {
                    v = convertValue(v, df->type(), df->name());
                } catch (const EDatabaseError&) {
                    // A master value that the detail field cannot hold becomes empty, and an empty
                    // key matches no rows.
                    v = QVariant();
                }
        masterValues_ << v;
    }
}

bool DataSet::masterMatches(const std::vector<QVariant>& values, int recordId) const {
    // Without a link each row passes; with a link but no master row none does.
    if (!master_)
        return true;
    if (!masterHasRow_)
        return false;
    for (qsizetype i = 0; i < detailFields_.size() && i < masterValues_.size(); ++i) {
        const Field* df = findField(detailFields_[i]);
        // An empty master key matches nothing, not even detail rows whose own field is empty.
        if (!df || isNullValue(masterValues_[i]))
            return false;
        if (compareValues(valueIn(values, recordId, *df), masterValues_[i], df->type()) != 0)
            return false;
    }
    return true;
}

// Decides whether a row belongs in the view. The master link applies even when filtering is
// switched off. values may also be the edit buffer, with recordId -1, as post uses it.
bool DataSet::isVisible(const std::vector<QVariant>& values, int recordId) const {
    if (!masterMatches(values, recordId))
        return false;
    if (!filtered_ || (!filterExpr_ && !onFilterRecord))
        return true;
    auto* self = const_cast<DataSet*>(this);
    const auto* oldProbe = probe_;
    const int oldRecord = probeRecord_;
    const DataSetState oldState = state_;
    // While the tests run, field reads on this dataset go to the tested values instead of the
    // current row, so a handler can use the fields in the usual way.
    probe_ = &values;
    probeRecord_ = recordId;
    self->state_ = DataSetState::Filter;
    bool accept = true;
    try {
        if (filterExpr_)
            accept = filterExpr_->evaluate([&](const Field& f) { return valueIn(values, recordId, f); },
                                           filterCaseInsensitive_);
        // The handler receives the result of the expression and has the last word: it can reject
        // an accepted row or accept a rejected one.
        if (onFilterRecord)
            onFilterRecord(*self, accept);
    } catch (...) {
        // A throwing test must not leave reads redirected to the tested row or the state stuck at
        // Filter.
        probe_ = oldProbe;
        probeRecord_ = oldRecord;
        self->state_ = oldState;
        throw;
    }
    probe_ = oldProbe;
    probeRecord_ = oldRecord;
    self->state_ = oldState;
    return accept;
}

// Builds the view anew from the stored order: master values first, then the row tests, then the
// sort. Rows are gathered aside, so a filter that throws leaves view_ as it was.
void DataSet::rebuildView() {
    if (master_)
        refreshMasterValues();
    std::vector<int> rows;
    rows.reserve(natural_.size());
    for (int id : natural_) {
        const Record& r = records_[std::size_t(id)];
        if (r.dead || r.status == UpdateStatus::Deleted)
            continue;
        if (isVisible(r.values, id))
            rows.push_back(id);
    }
    if (!index_.empty())
        sortRows(rows);
    view_ = std::move(rows);
    // Lookup indexes cover visible rows, so a new view makes them stale even when no value has
    // changed.
    ++version_;
    updateViewPositions();
}

void DataSet::updateViewPositions() {
    // The inverse of view_, with -1 for hidden records: five records and the view {4, 0, 2} give
    // {1, -1, 2, -1, 0}.
    viewPos_.assign(records_.size(), -1);
    for (std::size_t i = 0; i < view_.size(); ++i)
        viewPos_[std::size_t(view_[i])] = int(i);
}

// Turns the two texts into key fields with directions: "Name;Date" with "date" as descending gives
// Name ascending and Date descending. It returns the list instead of storing it, so an unknown
// name throws before the index in use is touched.
std::vector<DataSet::IndexKey> DataSet::resolveIndex(const QString& names, const QString& desc) const {
    std::vector<IndexKey> keys;
    const QStringList descNames = splitNames(desc);
    for (const QString& n : splitNames(names)) {
        const Field* f = findField(n);
        if (!f)
            throw EDatabaseError(QStringLiteral("Поле «%1» не найдено в наборе «%2»").arg(n, name_), n);
        keys.push_back({f, descNames.contains(n, Qt::CaseInsensitive)});
    }
    return keys;
}

void DataSet::sortRows(std::vector<int>& rows) const {
    // Rows are sorted from the order they are shown in, which is often near the new one; equal keys
    // keep the stored order.
    std::vector<int> stored(rows.size());
    // std::sort does not keep equal rows in order, so the stored position is carried along as the
    // last key and makes the order complete.
    for (std::size_t i = 0; i < rows.size(); ++i)
        stored[i] = naturalPos_[std::size_t(rows[i])];
    // Keys are read once into typed columns; comparing QVariants inside the sort would be several
    // times slower on large tables. A text is folded once before the sort, not once per comparison.
    struct Column {
        // Decides which of the vectors below holds the column's values. Kinds exist to compare
        // plain numbers and texts; the field type still matters when values are read in.
        enum { Whole, Real, Text, Other } kind;
        FieldType type;
        bool descending;
        std::vector<char> null;
        std::vector<qint64> whole;
        std::vector<double> real;
        // Views into the rows, or into owned for values made on reading; folded into the arena,
        // into foldedOwned, or into the text itself when folding changes nothing.
        std::vector<QStringView> text, folded;
        std::vector<QString> owned, foldedOwned;
        std::vector<char16_t> arena;
        std::vector<QVariant> other;
    };
    const std::size_t m = rows.size();
    // Folds the texts of the rows given, once each.
    auto foldTexts = [m](Column& c, const std::vector<std::size_t>& which) {
        std::vector<std::pair<std::size_t, std::size_t>> inArena; // row, start: viewed once it stops growing
        for (const std::size_t i : which) {
            // The arena may move while it grows, so the start is remembered as an offset and
            // turned into a view after the loop.
            const std::size_t at = c.arena.size();
            bool changed = false;
            if (!foldPlainText(c.text[i], c.arena, changed)) {
                // Sized in one go on first use; columns made of plain texts skip this memory
                // entirely.
                if (c.foldedOwned.empty())
                    c.foldedOwned.resize(m);
                c.foldedOwned[i] = c.text[i].toString().toCaseFolded();
                c.folded[i] = c.foldedOwned[i];
            } else if (changed) {
                inArena.push_back({i, at});
            } else {
                c.folded[i] = c.text[i];
            }
        }
        // The length of the original text is right here because arena folding keeps the number of
        // characters.
        for (const auto& [i, at] : inArena)
            c.folded[i] = QStringView(c.arena.data() + at, c.text[i].size());
    };
    // Whether a sample of the rows shows at most half as many texts as rows (a manager, a status).
    auto fewDistinctTexts = [m](const std::vector<QStringView>& text, const std::vector<char>& null) {
        constexpr std::size_t kSample = 512;
        // For 100000 rows the step is 195, so about 512 rows spread over the table are looked at;
        // below 1024 rows the step is 1 and each row is.
        const std::size_t step = std::max<std::size_t>(1, m / kSample);
        QHash<QStringView, char> seen;
        std::size_t sampled = 0;
        for (std::size_t i = 0; i < m; i += step) {
            if (null[i])
                continue;
            seen.insert(text[i], 0);
            ++sampled;
        }
        // With 512 texts sampled, up to 256 different ones count as few. A sample without any
        // value answers no.
        return sampled > 0 && std::size_t(seen.size()) * 2 <= sampled;
    };
    // Such a column is ranked: each distinct text is compared once, and the rows by its rank.
    auto rankTexts = [m, &foldTexts](Column& c) {
        // Keyed by the exact text, so spellings that differ in case get ranks of their own, next
        // to each other in the order.
        QHash<QStringView, int> index;
        std::vector<std::size_t> rowOf; // a row holding each distinct text
        std::vector<int> textOf(m, -1);
        for (std::size_t i = 0; i < m; ++i) {
            if (c.null[i])
                continue;
            auto it = index.constFind(c.text[i]);
            if (it == index.constEnd()) {
                it = index.insert(c.text[i], int(rowOf.size()));
                rowOf.push_back(i);
            }
            textOf[i] = *it;
        }
        foldTexts(c, rowOf);
        std::vector<int> order(rowOf.size());
        std::iota(order.begin(), order.end(), 0);
        // Orders by the folded text and, for equal folding, by the exact text, the same rule as
        // for unranked columns. Texts "b", "A", "b", "a" give the order A, a, b and the row ranks
        // 2, 0, 2, 1.
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const std::size_t ra = rowOf[std::size_t(a)], rb = rowOf[std::size_t(b)];
            const int r = c.folded[ra].compare(c.folded[rb]);
            return r != 0 ? r < 0 : c.text[ra].compare(c.text[rb]) < 0;
        });
        std::vector<qint64> rank(order.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            rank[std::size_t(order[k])] = qint64(k);
        // From here on the column is compared as whole numbers, and the fast path for a leading
        // text column no longer applies to it.
        c.kind = Column::Whole;
        c.whole.resize(m);
        for (std::size_t i = 0; i < m; ++i)
            if (textOf[i] >= 0)
                c.whole[i] = rank[std::size_t(textOf[i])];
    };
    std::vector<Column> columns;
    for (const IndexKey& key : index_) {
        Column c;
        c.type = key.field->type();
        c.descending = key.descending;
        switch (c.type) {
        case FieldType::Integer:
        case FieldType::BigInt:
        case FieldType::Boolean:
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime:
            c.kind = Column::Whole;
            c.whole.resize(m);
            break;
        case FieldType::Double:
            c.kind = Column::Real;
            c.real.resize(m);
            break;
        case FieldType::String:
        case FieldType::Memo:
            c.kind = Column::Text;
            c.text.resize(m);
            c.folded.resize(m);
            break;
        default:
            c.kind = Column::Other;
            c.other.resize(m);
        }
        c.null.resize(m);
        // stored: v lives in the row and outlives the sort.
        auto take = [&c, m](std::size_t i, const QVariant& v, bool stored) {
            // An empty value sets the flag and leaves the typed entry at its default, so
            // comparisons must look at the flag first.
            if (isNullValue(v)) {
                c.null[i] = 1;
                return;
            }
            switch (c.kind) {
            case Column::Whole:
                switch (c.type) {
                case FieldType::Date:
                    // Dates and times become integers that sort in the same order as the values
                    // themselves.
                    c.whole[i] = v.toDate().toJulianDay();
                    break;
                case FieldType::Time:
                    c.whole[i] = v.toTime().msecsSinceStartOfDay();
                    break;
                case FieldType::DateTime:
                    c.whole[i] = wallClockMsecs(v.toDateTime());
                    break;
                case FieldType::Boolean:
                    c.whole[i] = v.toBool() ? 1 : 0;
                    break;
                default:
                    c.whole[i] = v.toLongLong();
                }
                break;
            case Column::Real:
                c.real[i] = v.toDouble();
                break;
            case Column::Text: {
                // A text stored in the row is used in place without a copy. A value made on
                // reading would vanish after this call, so it is kept in owned.
                const QString* t = stored && v.typeId() == QMetaType::QString
                                       ? static_cast<const QString*>(v.constData())
                                       : nullptr;
                if (!t) {
                    if (c.owned.empty())
                        c.owned.resize(m);
                    c.owned[i] = v.toString();
                    t = &c.owned[i];
                }
                c.text[i] = *t;
                break;
            }
            case Column::Other:
                c.other[i] = v;
                break;
            }
        };
        // Data values are taken straight from their slot by reference. Other kinds go through
        // recordValue, which may run a calculation handler and returns a temporary, hence stored
        // is false.
        if (key.field->kind() == FieldKind::Data) {
            const std::size_t slot = std::size_t(key.field->slot_);
            for (std::size_t i = 0; i < m; ++i)
                take(i, records_[std::size_t(rows[i])].values[slot], true);
        } else {
            for (std::size_t i = 0; i < m; ++i)
                take(i, recordValue(rows[i], *key.field), false);
        }
        if (c.kind == Column::Text) {
            if (fewDistinctTexts(c.text, c.null)) {
                rankTexts(c);
            } else {
                // Empty rows are left out of the folding, as their text is not looked at.
                std::vector<std::size_t> all;
                all.reserve(m);
                for (std::size_t i = 0; i < m; ++i)
                    if (!c.null[i])
                        all.push_back(i);
                foldTexts(c, all);
            }
        }
        // Moving hands over the vectors' buffers, so the views into arena, owned and foldedOwned
        // remain valid; a copy would still point into the original.
        columns.push_back(std::move(c));
    }
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    // The same comparison as compareValues, on the columns.
    auto less = [&](std::size_t firstColumn, std::size_t a, std::size_t b) {
        // firstColumn lets a caller that has already compared the first key go on from the second.
        for (std::size_t k = firstColumn; k < columns.size(); ++k) {
            const Column& c = columns[k];
            int r;
            const bool na = c.null[a], nb = c.null[b];
            // Empty values count as smaller than others: they come first in ascending order and
            // last in descending order.
            if (na || nb)
                r = na == nb ? 0 : (na ? -1 : 1);
            else
                switch (c.kind) {
                case Column::Whole:
                    r = sign(c.whole[a], c.whole[b]);
                    break;
                case Column::Real:
                    r = sign(c.real[a], c.real[b]);
                    break;
                case Column::Text:
                    r = c.folded[a].compare(c.folded[b]);
                    if (r == 0)
                        r = c.text[a].compare(c.text[b]);
                    break;
                default:
                    r = compareValues(c.other[a], c.other[b], c.type);
                }
            if (r != 0)
                return c.descending ? r > 0 : r < 0;
        }
        // Equal keys fall back to stored order, and a descending key does not reverse that.
        return stored[a] < stored[b];
    };
    std::vector<int> sorted(m);
    if (!columns.empty() && columns.front().kind == Column::Text) {
        // The first key's folded text travels with its row, so that most comparisons read the
        // characters and nothing else.
        const Column& c = columns.front();
        struct Entry {
            QStringView folded;
            int i;
            bool null;
        };
        // Entries are sorted instead of the rows, and the field i leads back to the row
        // afterwards. The comparison of the first key repeats the rule in less and must stay in
        // step with it.
        std::vector<Entry> entries(m);
        for (std::size_t i = 0; i < m; ++i)
            entries[i] = {c.folded[i], int(i), c.null[i] != 0};
        std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
            int r;
            if (a.null || b.null) {
                r = a.null == b.null ? 0 : (a.null ? -1 : 1);
            } else {
                r = a.folded.compare(b.folded);
                if (r == 0)
                    r = c.text[std::size_t(a.i)].compare(c.text[std::size_t(b.i)]);
            }
            if (r != 0)
                return c.descending ? r > 0 : r < 0;
            return less(1, std::size_t(a.i), std::size_t(b.i));
        });
        for (std::size_t i = 0; i < m; ++i)
            sorted[i] = rows[std::size_t(entries[i].i)];
    } else {
        std::vector<int> perm(m);
        // Sorts positions rather than record ids, because the columns are indexed by position in
        // rows.
        std::iota(perm.begin(), perm.end(), 0);
        std::sort(perm.begin(), perm.end(),
                  [&](int a, int b) { return less(0, std::size_t(a), std::size_t(b)); });
        for (std::size_t i = 0; i < m; ++i)
            sorted[i] = rows[std::size_t(perm[i])];
    }
    rows = std::move(sorted);
}

// Compares two records by the index and then by stored position. It must give the same order as
// sortRows, since placeRecord does a binary search in a view which sortRows has ordered. Without
// an index, the stored order alone decides.
int DataSet::compareRecords(int a, int b) const {
    for (const IndexKey& key : index_) {
        const int r =
            compareValues(recordValue(a, *key.field), recordValue(b, *key.field), key.field->type());
        if (r != 0)
            return key.descending ? -r : r;
    }
    const int pa = naturalPos_[std::size_t(a)], pb = naturalPos_[std::size_t(b)];
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

// Puts one record where it belongs after a post or a revert, or takes it out when it is dead,
// deleted or filtered away. The rest of the view must already be in order.
void DataSet::placeRecord(int recordId) {
    // A record just added by post has no entry here yet.
    if (viewPos_.size() < records_.size())
        viewPos_.resize(records_.size(), -1);
    const Record& r = records_[std::size_t(recordId)];
    bool visible = !r.dead && r.status != UpdateStatus::Deleted;
    if (visible) {
        if (master_)
            refreshMasterValues();
        visible = isVisible(r.values, recordId);
    }
    // Only the rows between where the record was and where it goes move: renumbering the whole
    // view on every post made filling a table quadratic.
    const int was = viewPos_[std::size_t(recordId)];
    std::size_t from = view_.size(), to = 0; // rows to renumber, [from, to)
    // The record leaves its old place first: its keys may have changed, and left in the list it
    // could mislead the binary search.
    if (was >= 0) {
        view_.erase(view_.begin() + was);
        viewPos_[std::size_t(recordId)] = -1;
        from = std::size_t(was);
        to = view_.size();
    }
    if (visible) {
        // Finds the first row that does not sort before the record. The stored position makes ties
        // impossible between different records.
        std::size_t lo = 0, hi = view_.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (compareRecords(view_[mid], recordId) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        view_.insert(view_.begin() + std::ptrdiff_t(lo), recordId);
        // Moving from row 7 to row 2 shifts rows 2 to 7 and nothing else, so the range is [2, 8).
        // A record that was hidden before shifts the rows from its place down to the end.
        if (was >= 0) {
            from = std::min(std::size_t(was), lo);
            to = std::max(std::size_t(was), lo) + 1;
        } else {
            from = lo;
            to = view_.size();
        }
    }
    for (std::size_t i = from; i < to; ++i)
        viewPos_[std::size_t(view_[i])] = int(i);
    ++version_;
}

// ---------------------------------------------------------------- navigation

int DataSet::recNo() const {
    // Within a calculation or filter handler this answers for the row being handled, counted from
    // 1, with 0 for a row not in the view.
    if ((state_ == DataSetState::CalcFields || state_ == DataSetState::Filter) && probeRecord_ >= 0)
        return std::size_t(probeRecord_) < viewPos_.size() ? viewPos_[std::size_t(probeRecord_)] + 1 : 0;
    return cursor_ + 1;
}

// Moves to a row of the view, clamped to the valid range. force sends the scroll notifications
// even when the cursor stays where it is.
void DataSet::moveTo(int row, bool force) {
    checkActive();
    // An open edit is posted before leaving the row. If that throws, the cursor has not moved.
    checkBrowseMode();
    if (view_.empty()) {
        cursor_ = -1;
        bof_ = eof_ = true;
        if (force)
            scrolled();
        return;
    }
    row = std::clamp(row, 0, recordCount() - 1);
    if (row == cursor_ && !force)
        return;
    // Runs before the cursor changes, so a handler that throws keeps the dataset on its row.
    if (beforeScroll)
        beforeScroll(*this);
    cursor_ = row;
    // Any real move clears both flags; the callers that reach an end set theirs afterwards.
    bof_ = eof_ = false;
    scrolled();
}

void DataSet::setRecNo(int recNo) {
    // Record numbers count from 1 and rows from 0.
    moveTo(recNo - 1, false);
}

void DataSet::first() {
    moveTo(0, true);
    // Set after moveTo, which clears the flags. On an empty view both end up true.
    bof_ = true;
    eof_ = view_.empty();
}

void DataSet::last() {
    moveTo(recordCount() - 1, true);
    eof_ = true;
    bof_ = view_.empty();
}

void DataSet::next() {
    moveBy(1);
}

void DataSet::prior() {
    moveBy(-1);
}

// Stops at the ends and raises the matching flag: with 5 rows and the cursor at 3, a distance of 4
// lands on row 4 with eof_ set. Calling next on the last row leaves the cursor alone but sets
// eof_, which is what ends a loop over the rows.
void DataSet::moveBy(int distance) {
    checkActive();
    checkBrowseMode();
    if (distance == 0)
        return;
    const int target = cursor_ + distance;
    if (target >= recordCount()) {
        moveTo(recordCount() - 1, false);
        eof_ = true;
        bof_ = view_.empty();
    } else if (target < 0) {
        moveTo(0, false);
        bof_ = true;
        eof_ = view_.empty();
    } else {
        moveTo(target, false);
    }
}

// A bookmark is the record's id, not its row number, so it stays with the record through sorting
// and filtering. It loses its meaning when the storage is emptied or read again.
std::optional<Bookmark> DataSet::bookmark() const {
    if (!active() || cursor_ < 0)
        return std::nullopt;
    return view_[std::size_t(cursor_)];
}

std::optional<Bookmark> DataSet::bookmarkAt(int row) const {
    if (!active() || row < 0 || row >= recordCount())
        return std::nullopt;
    return view_[std::size_t(row)];
}

// Tells where a view should show the row being inserted: before the row that was current, or after
// the last row when appending or when that record is not visible.
int DataSet::insertRow() const {
    if (state_ != DataSetState::Insert)
        return -1;
    if (insertBefore_ < 0 || std::size_t(insertBefore_) >= viewPos_.size() ||
        viewPos_[std::size_t(insertBefore_)] < 0)
        return recordCount();
    return viewPos_[std::size_t(insertBefore_)];
}

bool DataSet::bookmarkValid(Bookmark b) const {
    // A record hidden by the filter has position -1 and counts as invalid, although it still
    // exists.
    return active() && b >= 0 && std::size_t(b) < viewPos_.size() && viewPos_[std::size_t(b)] >= 0;
}

bool DataSet::gotoBookmark(Bookmark b) {
    if (!bookmarkValid(b))
        return false;
    moveTo(viewPos_[std::size_t(b)], true);
    return true;
}

// ---------------------------------------------------------------- editing

void DataSet::edit() {
    checkActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return;
    // With no row to edit, editing turns into inserting one.
    if (view_.empty()) {
        insert();
        return;
    }
    checkWritable();
    if (beforeEdit)
        beforeEdit(*this);
    editRecord_ = view_[std::size_t(cursor_)];
    // Calculated values are brought up to date before the copy, because reading the buffer does
    // not trigger a calculation.
    ensureCalc(editRecord_);
    buffer_ = records_[std::size_t(editRecord_)].values;
    state_ = DataSetState::Edit;
    if (afterEdit)
        afterEdit(*this);
}

void DataSet::insert() {
    startInsert(false);
}

void DataSet::append() {
    startInsert(true);
}

// Opens an empty buffer for a new row; nothing is added to records_ until post. An earlier edit is
// posted first.
void DataSet::startInsert(bool append) {
    checkActive();
    checkBrowseMode();
    checkWritable();
    if (beforeInsert)
        beforeInsert(*this);
    {
        // Views show the new row while it is being filled.
        ResetGuard guard(*this);
        buffer_.assign(std::size_t(slotCount_), QVariant());
        editRecord_ = -1;
        // Remembered as a record id rather than a row number, so it stays right if the view
        // changes before post. -1 means at the end.
        insertBefore_ = append || cursor_ < 0 ? -1 : view_[std::size_t(cursor_)];
        // The new row takes over the master's key values; otherwise it would not match the master
        // and would disappear from the view on post.
        if (master_) {
            refreshMasterValues();
            for (qsizetype i = 0; i < detailFields_.size() && i < masterValues_.size(); ++i)
                if (Field* df = findField(detailFields_[i]); df && df->kind() == FieldKind::Data)
                    buffer_[std::size_t(df->slot_)] = masterValues_[i];
        }
        // Set before the handler runs, since assigning field values is refused outside Edit and
        // Insert.
        state_ = DataSetState::Insert;
        try {
            if (onNewRecord)
                onNewRecord(*this);
            calcBuffer();
        } catch (...) {
            // If a handler fails, the insert is withdrawn and the dataset is back in Browse on its
            // old row.
            state_ = DataSetState::Browse;
            buffer_.clear();
            insertBefore_ = -1;
            throw;
        }
    }
    if (afterInsert)
        afterInsert(*this);
    if (onDataChange)
        onDataChange(*this, nullptr);
}

// Checks the buffer and moves it into its record, or into a new one. Until the checks are passed
// an exception leaves the buffer and the editing state intact, so the values can be corrected and
// posted again.
void DataSet::post() {
    checkActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    if (beforePost)
        beforePost(*this);
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return; // the handler cancelled
    for (const auto& f : fields_)
        if (f->kind() == FieldKind::Data && f->required() && isNullValue(buffer_[std::size_t(f->slot_)]))
            throw EDatabaseError(QStringLiteral("Поле «%1» должно иметь значение").arg(f->displayLabel()),
                                 f->name());

    // An edit that keeps its row's place repaints one row; anything else rebuilds the views.
    bool inPlace = false;
    // Three things allow the short way: no master link, index values equal to the stored ones, and
    // a row that still passes the filter. Then neither the order nor the set of rows changes.
    if (state_ == DataSetState::Edit && master_ == nullptr) {
        bool keysSame = true;
        for (const IndexKey& k : index_)
            keysSame = keysSame && compareValues(valueIn(buffer_, -1, *k.field),
                                                 recordValue(editRecord_, *k.field), k.field->type()) == 0;
        inPlace = keysSame && isVisible(buffer_, -1);
    }

    int id;
    auto commit = [&] {
        if (state_ == DataSetState::Edit) {
            id = editRecord_;
            Record& r = records_[std::size_t(id)];
            // The original is saved at the first change after reading. Later edits keep it, so the
            // provider is sent the difference from what was read and not from the last post.
            if (!local_ && r.status == UpdateStatus::Unmodified) {
                r.original = r.values;
                r.status = UpdateStatus::Modified;
                r.changeSeq = ++changeSeq_;
            }
            r.values = std::move(buffer_);
        } else {
            id = int(records_.size());
            Record rec;
            rec.values = std::move(buffer_);
            // A local dataset has nobody to send to, so its new rows count as unchanged from the
            // start.
            rec.status = local_ ? UpdateStatus::Unmodified : UpdateStatus::Inserted;
            rec.changeSeq = ++changeSeq_;
            records_.push_back(std::move(rec));
            // With no usable neighbour the row goes to the end of the stored order, which needs no
            // renumbering.
            if (insertBefore_ < 0 || records_[std::size_t(insertBefore_)].dead) {
                natural_.push_back(id);
                naturalPos_.push_back(int(natural_.size()) - 1);
            } else {
                // Inserting in the middle shifts all later positions. Record 3 put before record 1
                // turns {0, 1, 2} into {0, 3, 1, 2} and the positions into {0, 2, 3, 1}.
                natural_.insert(natural_.begin() + naturalPos_[std::size_t(insertBefore_)], id);
                naturalPos_.resize(records_.size());
                for (std::size_t i = 0; i < natural_.size(); ++i)
                    naturalPos_[std::size_t(natural_[i])] = int(i);
            }
        }
        buffer_.clear();
        editRecord_ = -1;
        insertBefore_ = -1;
        state_ = DataSetState::Browse;
        // The stored values have changed, so calculated fields and lookup indexes made from them
        // are out of date.
        ++version_;
    };

    if (inPlace) {
        commit();
        if (disabled_ == 0)
            emit rowChanged(cursor_);
    } else {
        ResetGuard guard(*this);
        commit();
        placeRecord(id);
        const int row = viewPos_[std::size_t(id)];
        // The cursor follows the posted record to its new row. If the filter or the master link
        // now hides it, the cursor stays near its old row number.
        if (row >= 0)
            cursor_ = row;
        else
            cursor_ = view_.empty() ? -1 : std::clamp(cursor_, 0, recordCount() - 1);
        bof_ = eof_ = view_.empty();
    }
    if (afterPost)
        afterPost(*this);
    // Details are linked to values of this row, which the post may have changed.
    notifyDetails();
    if (onDataChange)
        onDataChange(*this, nullptr);
    if (disabled_ == 0)
        emit currentRowChanged(cursor_);
}

void DataSet::cancel() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    if (beforeCancel)
        beforeCancel(*this);
    // An abandoned insert removes a row from the views and needs a reset, while an abandoned edit
    // repaints one row.
    if (state_ == DataSetState::Insert) {
        ResetGuard guard(*this);
        buffer_.clear();
        insertBefore_ = -1;
        state_ = DataSetState::Browse;
    } else {
        buffer_.clear();
        editRecord_ = -1;
        state_ = DataSetState::Browse;
        if (disabled_ == 0 && cursor_ >= 0)
            emit rowChanged(cursor_);
    }
    if (afterCancel)
        afterCancel(*this);
    if (onDataChange)
        onDataChange(*this, nullptr);
}

void DataSet::checkBrowseMode() {
    // Called before actions that leave the current row: an open edit is saved, not refused. post
    // may throw here, and the action is then not carried out.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        post();
}

void DataSet::deleteRecord() {
    checkActive();
    // A row still being inserted is not stored yet, so cancelling it is all there is to delete.
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    if (state_ == DataSetState::Edit)
        cancel();
    if (view_.empty())
        throw EDatabaseError(QStringLiteral("В наборе данных «%1» нет записи для удаления").arg(name_));
    checkWritable();
    if (beforeDelete)
        beforeDelete(*this);
    {
        ResetGuard guard(*this);
        const int id = view_[std::size_t(cursor_)];
        Record& r = records_[std::size_t(id)];
        // A row the provider has not seen, or a row of a local dataset, leaves nothing to report.
        // It stays in records_ marked dead, because ids are indexes and must not shift.
        if (local_ || r.status == UpdateStatus::Inserted) {
            r.dead = true;
        } else {
            // A modified record already has its original, and overwriting it would lose the key
            // and values known to the provider.
            if (r.status == UpdateStatus::Unmodified)
                r.original = r.values;
            r.status = UpdateStatus::Deleted;
            r.changeSeq = ++changeSeq_;
        }
        view_.erase(view_.begin() + cursor_);
        ++version_;
        updateViewPositions();
        // The cursor keeps its number and so shows the following row. Deleting the last of three
        // rows moves it from 2 to 1; deleting the sole row gives -1.
        if (cursor_ >= recordCount())
            cursor_ = recordCount() - 1;
        bof_ = eof_ = view_.empty();
    }
    if (afterDelete)
        afterDelete(*this);
    scrolled();
}

// Values go by field position. Those meant for calculated or lookup fields are skipped, and
// surplus ones are ignored.
void DataSet::appendRecord(const QVariantList& values) {
    append();
    try {
        for (qsizetype i = 0; i < values.size() && i < fieldCount(); ++i)
            if (field(int(i)).kind() == FieldKind::Data)
                field(int(i)).setValue(values[i]);
        post();
    } catch (...) {
        // Takes back the half-filled row, so the caller is not left in Insert mode after an error.
        cancel();
        throw;
    }
}

// ---------------------------------------------------------------- change log

int DataSet::changeCount() const {
    // Counts changes waiting to be sent, deleted rows included. Dead records are left out, as they
    // have nothing to send.
    int n = 0;
    for (const Record& r : records_)
        if (!r.dead && r.status != UpdateStatus::Unmodified)
            ++n;
    return n;
}

UpdateStatus DataSet::updateStatus() const {
    if (state_ == DataSetState::Insert)
        return UpdateStatus::Inserted;
    if (cursor_ < 0)
        return UpdateStatus::Unmodified;
    return records_[std::size_t(view_[std::size_t(cursor_)])].status;
}

// Uses the original values when there are any, since the provider's row still carries the old key:
// after changing ID from 5 to 7, the change is addressed to ID 5.
std::vector<FieldValue> DataSet::keyOf(const Record& r) const {
    std::vector<FieldValue> key;
    const std::vector<QVariant>& source = r.original.empty() ? r.values : r.original;
    for (const QString& k : keyFieldNames()) {
        const Field& f = fieldByName(k);
        key.push_back({f.name(), valueIn(source, -1, f)});
    }
    return key;
}

// Describes a record's state as a change for the provider. An insert leaves out empty values; an
// update carries just the fields that differ, with the values they had before.
Change DataSet::changeOf(int recordId) const {
    const Record& r = records_[std::size_t(recordId)];
    Change c;
    switch (r.status) {
    case UpdateStatus::Inserted:
        c.kind = ChangeKind::Insert;
        for (const auto& f : fields_)
            if (f->inUpdate() && !isNullValue(r.values[std::size_t(f->slot_)]))
                c.values.push_back({f->name(), r.values[std::size_t(f->slot_)]});
        break;
    case UpdateStatus::Modified:
        c.kind = ChangeKind::Update;
        c.key = keyOf(r);
        for (const auto& f : fields_) {
            if (!f->inUpdate())
                continue;
            const QVariant& now = r.values[std::size_t(f->slot_)];
            const QVariant& before = r.original[std::size_t(f->slot_)];
            if (compareValues(now, before, f->type()) != 0) {
                c.values.push_back({f->name(), now});
                c.previous.push_back({f->name(), before});
            }
        }
        break;
    default:
        c.kind = ChangeKind::Delete;
        c.key = keyOf(r);
    }
    return c;
}

// Sends pending changes in one batch, repeats the failed ones once, marks the written records as
// unchanged and reports the rest. Returns the number of changes that failed, without those held
// back.
int DataSet::applyUpdates() {
    checkActive();
    checkBrowseMode();
    if (!provider_ || local_)
        throw EDatabaseError(QStringLiteral("Набор данных «%1» не связан с провайдером").arg(name_));
    if (beforeApplyUpdates)
        beforeApplyUpdates(*this);
    lastErrors_.clear();

    std::vector<int> pending;
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (!records_[i].dead && records_[i].status != UpdateStatus::Unmodified)
            pending.push_back(int(i));
    // Record ids do not show the order of work, the sequence numbers do. A modified record keeps
    // the number of its first change, while a deletion takes a new one.
    std::sort(pending.begin(), pending.end(), [&](int a, int b) {
        return records_[std::size_t(a)].changeSeq < records_[std::size_t(b)].changeSeq;
    });

    std::vector<Change> changes;
    // Runs parallel to changes: owners[i] is the record that changes[i] came from. Skipped records
    // would otherwise put the two out of step.
    std::vector<int> owners;
    for (int id : pending) {
        Change c = changeOf(id);
        if (c.kind == ChangeKind::Update && c.values.empty()) {
            // Edited back to what was read: nothing to send.
            records_[std::size_t(id)].status = UpdateStatus::Unmodified;
            records_[std::size_t(id)].original.clear();
            continue;
        }
        changes.push_back(std::move(c));
        owners.push_back(id);
    }

    // Makes sure there is one result per change. An error thrown by the provider is recorded
    // against the whole batch, and results missing at the end count as failures.
    auto send = [this](const std::vector<Change>& batch) {
        std::vector<ApplyResult> results;
        try {
            results = provider_->apply(batch);
        } catch (const EDatabaseError& e) {
            results.assign(batch.size(), ApplyResult{false, e.message()});
        }
        results.resize(batch.size(),
                       ApplyResult{false, QStringLiteral("Провайдер не сообщил результат изменения")});
        return results;
    };

    std::vector<ApplyResult> results;
    if (!changes.empty())
        results = send(changes);
    std::vector<std::size_t> notWritten;
    for (std::size_t i = 0; i < results.size(); ++i)
        if (!results[i].ok)
            notWritten.push_back(i);
    if (!notWritten.empty()) {
        // A lock held by another user or a dropped connection often clears at once: try once more,
        // with the changes held back by the failure too.
        std::vector<Change> again;
        for (std::size_t i : notWritten)
            again.push_back(changes[i]);
        const std::vector<ApplyResult> second = send(again);
        // Entry k of the second answer belongs to change notWritten[k], so the first result is
        // replaced in its own place.
        for (std::size_t k = 0; k < notWritten.size(); ++k)
            results[notWritten[k]] = second[k];
    }
    // Held-back changes are neither written nor failed: they stay pending as they are.
    std::vector<std::size_t> failed;
    for (std::size_t i = 0; i < results.size(); ++i)
        if (!results[i].ok && !results[i].heldBack)
            failed.push_back(i);

    {
        ResetGuard guard(*this);
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (!results[i].ok)
                continue;
            Record& r = records_[std::size_t(owners[i])];
            // A deletion is now final, and the record is dead for good. It left the view when it
            // was deleted, so the view need not be rebuilt.
            if (r.status == UpdateStatus::Deleted)
                r.dead = true;
            r.status = UpdateStatus::Unmodified;
            r.original.clear();
        }
        for (std::size_t i : failed) {
            const int id = owners[i];
            ReconcileError e;
            e.kind = changes[i].kind;
            e.message = results[i].error;
            e.connectionLost = results[i].connectionLost;
            e.changedByOthers = results[i].changedByOthers;
            e.key = changes[i].key;
            e.values = changes[i].values;
            // A bookmark is given for visible rows. A failed deletion has none, because its row is
            // no longer in the view.
            if (std::size_t(id) < viewPos_.size() && viewPos_[std::size_t(id)] >= 0)
                e.bookmark = id;
            lastErrors_.push_back(std::move(e));
        }
        ++version_;
    }

    // The owner decides about each failure after the dataset is consistent again.
    const quint64 generation = storageGeneration_;
    // A copy, because a handler may call back into the dataset and a nested applyUpdates clears
    // lastErrors_.
    const std::vector<ReconcileError> errors = lastErrors_;
    for (std::size_t k = 0; k < failed.size(); ++k) {
        const ReconcileError& e = errors[k];
        // Without a handler the failure is logged and the change stays pending for the next
        // attempt.
        ReconcileAction action = ReconcileAction::Skip;
        if (onReconcileError)
            action = onReconcileError(*this, e);
        else
            qCWarning(lcDataSet) << "change of" << name_ << "not applied:" << e.message;
        // A handler that read the rows again has already dropped the local changes.
        if (action == ReconcileAction::Cancel && generation == storageGeneration_ && active()) {
            const int id = owners[failed[k]];
            // Reverting may bring back, move or remove rows above the current one, so the cursor
            // is held by record id and translated back afterwards.
            const int keep = cursor_ >= 0 ? view_[std::size_t(cursor_)] : -1;
            ResetGuard guard(*this);
            revert(id);
            placeRecord(id);
            cursor_ = keep >= 0 && viewPos_[std::size_t(keep)] >= 0 ? viewPos_[std::size_t(keep)]
                      : view_.empty()                               ? -1
                                      : std::clamp(cursor_, 0, recordCount() - 1);
        }
    }
    if (afterApplyUpdates)
        afterApplyUpdates(*this);
    notifyDetails();
    return int(failed.size());
}

// Takes back the unsent change of one record: a new row becomes dead, a changed or deleted one
// gets its original values. The view is not touched, so callers follow up with placeRecord or
// rebuildView.
void DataSet::revert(int recordId) {
    Record& r = records_[std::size_t(recordId)];
    switch (r.status) {
    case UpdateStatus::Inserted:
        r.dead = true;
        break;
    case UpdateStatus::Modified:
    case UpdateStatus::Deleted:
        if (!r.original.empty())
            r.values = std::move(r.original);
        r.original.clear();
        break;
    case UpdateStatus::Unmodified:
        break;
    }
    r.status = UpdateStatus::Unmodified;
    ++version_;
}

// Drops an open edit and then takes back every pending change. The view is rebuilt once at the end
// instead of placing the records one by one.
void DataSet::cancelUpdates() {
    checkActive();
    cancel();
    {
        ResetGuard guard(*this);
        const int keep = cursor_ >= 0 ? view_[std::size_t(cursor_)] : -1;
        for (std::size_t i = 0; i < records_.size(); ++i)
            if (!records_[i].dead && records_[i].status != UpdateStatus::Unmodified)
                revert(int(i));
        rebuildView();
        // Stays on the same record where it is still visible. A row that had been inserted is dead
        // by now, and the cursor then keeps to its old number within the new count.
        cursor_ = keep >= 0 && !records_[std::size_t(keep)].dead && viewPos_[std::size_t(keep)] >= 0
                      ? viewPos_[std::size_t(keep)]
                  : view_.empty() ? -1
                                  : std::clamp(cursor_, 0, recordCount() - 1);
        bof_ = eof_ = view_.empty();
    }
    scrolled();
}

// Takes back the changes of the current record alone. Deleted rows are not in the view and cannot
// be reached this way; cancelUpdates brings them back.
void DataSet::revertRecord() {
    checkActive();
    cancel();
    if (cursor_ < 0)
        return;
    const int id = view_[std::size_t(cursor_)];
    if (records_[std::size_t(id)].status == UpdateStatus::Unmodified)
        return;
    {
        ResetGuard guard(*this);
        revert(id);
        placeRecord(id);
        cursor_ = viewPos_[std::size_t(id)] >= 0 ? viewPos_[std::size_t(id)]
                  : view_.empty()                ? -1
                                                 : std::clamp(cursor_, 0, recordCount() - 1);
    }
    scrolled();
}

// Accepts the pending changes as the new starting point without sending them. Deleted rows are
// already out of the view, so no rebuild is needed.
void DataSet::mergeChangeLog() {
    for (Record& r : records_) {
        if (r.status == UpdateStatus::Deleted)
            r.dead = true;
        r.status = UpdateStatus::Unmodified;
        r.original.clear();
    }
}

// ---------------------------------------------------------------- filter and index

void DataSet::reapplyFilter() {
    // A closed dataset needs no work here, as the filter is applied on opening. In an open one the
    // view is rebuilt and the cursor goes to the first row.
    if (!active())
        return;
    checkBrowseMode();
    {
        ResetGuard guard(*this);
        rebuildView();
        cursor_ = view_.empty() ? -1 : 0;
        bof_ = true;
        eof_ = view_.empty();
    }
    scrolled();
}

void DataSet::setFilter(const QString& text) {
    if (text == filterText_)
        return;
    const QString old = filterText_;
    filterText_ = text;
    if (!active())
        return;
    // A new text is compiled even while filtering is off, so a mistake shows at once. The old text
    // is then put back and compiled again, and the error goes on to the caller.
    try {
        compileFilter();
    } catch (...) {
        filterText_ = old;
        compileFilter();
        throw;
    }
    if (filtered_)
        reapplyFilter();
}

void DataSet::setFiltered(bool on) {
    if (on == filtered_)
        return;
    filtered_ = on;
    reapplyFilter();
}

void DataSet::setFilterCaseInsensitive(bool on) {
    if (on == filterCaseInsensitive_)
        return;
    filterCaseInsensitive_ = on;
    if (filtered_)
        reapplyFilter();
}

// Tests the rows again with unchanged settings. The dataset cannot notice when something outside
// it that an onFilterRecord handler depends on has changed.
void DataSet::refilter() {
    if (filtered_)
        reapplyFilter();
}

void DataSet::setIndex(const QString& names, const QString& descFields) {
    // Field names are not checked while closed, since fields may come from the result; openWith
    // resolves these texts.
    if (!active()) {
        indexText_ = names;
        descText_ = descFields;
        return;
    }
    // Resolved before anything changes, so an unknown field leaves the old order in force.
    std::vector<IndexKey> keys = resolveIndex(names, descFields);
    checkBrowseMode();
    const int keep = cursor_ >= 0 ? view_[std::size_t(cursor_)] : -1;
    {
        ResetGuard guard(*this);
        indexText_ = names;
        descText_ = descFields;
        index_ = std::move(keys);
        // Without an index the rows go back to stored order. In both branches the set of visible
        // rows stays the same, so the filter is not run again.
        if (index_.empty()) {
            std::sort(view_.begin(), view_.end(), [&](int a, int b) {
                return naturalPos_[std::size_t(a)] < naturalPos_[std::size_t(b)];
            });
        } else {
            sortRows(view_);
        }
        ++version_;
        updateViewPositions();
        // The current record is still in the view, just at another row, and the cursor follows it.
        if (keep >= 0)
            cursor_ = viewPos_[std::size_t(keep)];
    }
    if (disabled_ == 0)
        emit currentRowChanged(cursor_);
}

// ---------------------------------------------------------------- search

bool DataSet::locate(const QString& fieldNames, const QVariant& values, LocateOptions options) {
    // Searches the visible rows from the top and moves to the first one where all fields match.
    // When nothing is found the cursor stays; an open edit has been posted either way.
    checkActive();
    checkBrowseMode();
    const QStringList names = splitNames(fieldNames);
    if (names.isEmpty())
        return false;
    const QVariantList wanted = valueList(values, names.size());
    if (wanted.size() != names.size())
        return false;
    struct Target {
        const Field* field;
        QVariant value;
        QString text;
        bool null;
    };
    std::vector<Target> targets;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const Field& f = fieldByName(names[i]);
        Target t{&f, {}, {}, isNullValue(wanted[i])};
        if (isTextType(f.type())) {
            if (!t.null)
                t.text = convertValue(wanted[i], FieldType::String, f.name()).toString();
            // In text fields an empty search text means the same as no value. With partialKey it
            // stays a prefix, and an empty prefix matches any text.
            t.null = t.null || (t.text.isEmpty() && !options.partialKey);
        } else if (!t.null) {
            try {
                t.value = convertValue(wanted[i], f.type(), f.name());
            } catch (const EDatabaseError&) {
                // A value that cannot be converted to the field's type cannot be equal to any
                // stored one, so the answer is simply not found.
                return false;
            }
            t.null = isNullValue(t.value);
        }
        targets.push_back(std::move(t));
    }
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int row = 0; row < recordCount(); ++row) {
        const int id = view_[std::size_t(row)];
        bool match = true;
        for (const Target& t : targets) {
            const QVariant v = recordValue(id, *t.field);
            if (isTextType(t.field->type())) {
                // An empty value and an empty string are treated alike, in line with the way the
                // target was prepared.
                const QString s = isNullValue(v) ? QString() : v.toString();
                if (t.null)
                    match = s.isEmpty();
                else
                    match = options.partialKey ? s.startsWith(t.text, cs) : s.compare(t.text, cs) == 0;
            } else {
                match = t.null ? isNullValue(v) : compareValues(v, t.value, t.field->type()) == 0;
            }
            if (!match)
                break;
        }
        if (match) {
            // Forced, so the scroll notifications go out even if the match is the row already
            // current.
            moveTo(row, true);
            return true;
        }
    }
    return false;
}

// Joins key values into one text for the hash. lookup uses it both to build the index and to
// search it, so equal values must come out as equal texts here.
QString DataSet::lookupKeyText(const std::vector<const Field*>& fields, const QVariantList& values) const {
    QString key;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const QVariant& v = values[qsizetype(i)];
        // The separator keeps fields apart: without it the pairs "1", "23" and "12", "3" would
        // both read "123".
        if (i > 0)
            key += QChar(0x1F);
        // Gives an empty value a mark of its own, so it does not meet the empty string.
        if (isNullValue(v))
            key += QChar(0x02);
        else if (fields[i]->type() == FieldType::Double)
            key += QString::number(v.toDouble(), 'g', 17);
        else if (fields[i]->type() == FieldType::DateTime)
            key += QString::number(wallClockMsecs(v.toDateTime()));
        else
            key += v.toString();
    }
    return key;
}

// Finds a visible row by exact key values and returns fields from it without moving the cursor.
// The first call for a set of key fields builds a hash over the view; later calls use it until
// version_ changes.
QVariant DataSet::lookup(const QString& keyFieldNames, const QVariant& keyValues,
                         const QString& resultFields) const {
    if (!active())
        return {};
    const QStringList names = splitNames(keyFieldNames);
    const QVariantList wanted = valueList(keyValues, names.size());
    if (names.isEmpty() || wanted.size() != names.size())
        return {};
    std::vector<const Field*> fields;
    QVariantList converted;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const Field& f = fieldByName(names[i]);
        fields.push_back(&f);
        try {
            // Converted to the field types first, so that the number 5 and the text "5" give the
            // same key text for an integer field.
            converted << convertValue(wanted[i], f.type(), f.name());
        } catch (const EDatabaseError&) {
            return {};
        }
    }
    // The check is done on use, so the many places that change rows just have to advance version_.
    if (lookupVersion_ != version_) {
        lookupIndex_.clear();
        lookupVersion_ = version_;
    }
    const QString indexName = names.join(u';').toUpper();
    auto it = lookupIndex_.find(indexName);
    if (it == lookupIndex_.end()) {
        QHash<QString, int> index;
        index.reserve(qsizetype(view_.size()));
        QVariantList rowValues;
        for (int id : view_) {
            rowValues.clear();
            for (const Field* f : fields)
                rowValues << recordValue(id, *f);
            const QString k = lookupKeyText(fields, rowValues);
            // For duplicate keys the row nearest the top of the view wins, so the answer depends
            // on the present sort order.
            if (!index.contains(k))
                index.insert(k, id);
        }
        it = lookupIndex_.insert(indexName, std::move(index));
    }
    const auto found = it->constFind(lookupKeyText(fields, converted));
    if (found == it->constEnd())
        return {};
    const QStringList results = splitNames(resultFields);
    // One result field gives its bare value, several give a list in the order named.
    if (results.size() == 1)
        return recordValue(*found, fieldByName(results.front()));
    QVariantList out;
    for (const QString& r : results)
        out << recordValue(*found, fieldByName(r));
    return out;
}

// ---------------------------------------------------------------- master/detail

void DataSet::setMaster(DataSet* master, const QString& masterFields, const QString& detailFields) {
    if (master == this)
        throw EDatabaseError(QStringLiteral("Набор данных «%1» не может быть главным сам себе").arg(name_));
    // Leaves the old master's list first, so a dataset is not notified by two masters or entered
    // twice for one.
    if (master_)
        std::erase(master_->details_, this);
    master_ = master;
    masterFields_ = splitNames(masterFields);
    detailFields_ = splitNames(detailFields);
    if (master_)
        master_->details_.push_back(this);
    masterValues_.clear();
    masterHasRow_ = false;
    // Reads the new master's values and filters the rows again. With a null master the link
    // condition falls away.
    if (active())
        reapplyFilter();
}

void DataSet::notifyDetails() {
    // A copy is walked because handlers run by a detail may call setMaster and change details_
    // during the loop.
    const std::vector<DataSet*> details = details_;
    for (DataSet* d : details)
        d->masterChanged();
}

// Called after the master scrolls, posts, closes or applies updates. A rebuilt detail scrolls in
// turn and notifies its own details, so a change travels down the chain.
void DataSet::masterChanged() {
    if (!active())
        return;
    const QVariantList oldValues = masterValues_;
    const bool hadRow = masterHasRow_;
    refreshMasterValues();
    // When the link values are the same, the detail keeps its rows and its cursor; a rebuild would
    // send it back to the first row.
    if (hadRow == masterHasRow_ && oldValues == masterValues_)
        return;
    reapplyFilter();
}

} // namespace dataset
