/*
 * Holds the state of a dictionary picker: a tree over the folder dataset, a narrowed item dataset
 * and the edits made to both. Two filters act on the items together: ChangeFilter writes a filter
 * string for the current folder, while the record callback set by the constructor applies the
 * search text and the zero-movement option. The constructor saves the item dataset's own filter
 * settings and the destructor puts them back; activate switches filtering on in between. Adding
 * and renaming ask for a name first, then post the record, and cancel it when that throws.
 */
#include "dictionary.h"

namespace components {

using dataset::DataSet;
using dataset::Field;

namespace {

// Tries the two error types that carry a QString message of their own; a pointer dynamic_cast
// gives null on a mismatch, so any other exception falls through to what(), read as UTF-8.
QString messageOf(const std::exception& e) {
    if (const auto* db = dynamic_cast<const dataset::EDatabaseError*>(&e))
        return db->message();
    if (const auto* tv = dynamic_cast<const ELumDBTreeViewError*>(&e))
        return tv->message();
    return QString::fromUtf8(e.what());
}

const Field* fieldOf(const DataSet& ds, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (const Field* f = ds.findField(QString::fromLatin1(n)))
            return f;
    return nullptr;
}

} // namespace

QString dictionaryGeneratorForTag(int tag) {
    static const char* const names[] = {"GOODS",     "GOODCAT", "INOUT",  "INVOICES",
                                        "CUSTOMERS", "CUSCAT",  "CLIENTS"};
    // Tag 1 maps to names[0], "GOODS", and tag 7 to names[6], "CLIENTS"; 0 or 8 would index
    // outside the array and gives an empty name instead.
    if (tag < 1 || tag > 7)
        return {};
    return QString::fromLatin1(names[tag - 1]);
}

TDictState::TDictState(Options options, Services services, QObject* parent)
    : QObject(parent), options_(options), services_(std::move(services)), folders_(options.folders),
      items_(options.items) {
    if (folders_) {
        tree_.setMasterTreeKeyField(QStringLiteral("ID"));
        tree_.setMasterChildField(QStringLiteral("PID"));
        tree_.setMasterDisplayField(QStringLiteral("NAME"));
        // Matches the PID of 0 that createFolder writes when there is no folder to take a parent
        // from.
        tree_.setRootValue(QStringLiteral("0"));
        tree_.setMasterSource(folders_);
    }
    if (items_) {
        selection_.setDataSet(items_);
        // Saved before anything is replaced: ChangeFilter builds on savedFilter_, and the
        // destructor restores all three values.
        savedFilter_ = items_->filter();
        savedFiltered_ = items_->filtered();
        savedFilterRecord_ = items_->onFilterRecord;
        // The dataset's earlier handler runs first and its refusal stands, since acceptsRecord can
        // only narrow the result. The lambda captures this, so it must be taken off the dataset
        // before this object is gone.
        items_->onFilterRecord = [this](DataSet& ds, bool& accept) {
            if (savedFilterRecord_)
                savedFilterRecord_(ds, accept);
            accept = accept && acceptsRecord(ds);
        };
    }
}

TDictState::~TDictState() {
    // The QPointer is null when the dataset was destroyed first. Exceptions are swallowed here
    // because one that leaves a destructor ends the program.
    if (items_) {
        try {
            items_->onFilterRecord = savedFilterRecord_;
            items_->setFilter(savedFilter_);
            items_->setFiltered(savedFiltered_);
            items_->refilter();
        } catch (const std::exception&) {
        }
    }
    if (folders_) {
        tree_.setMasterSource(nullptr);
        try {
            folders_->setFiltered(false);
            folders_->setFilter(QString());
        } catch (const std::exception&) {
        }
    }
}

void TDictState::activate() {
    if (activated_)
        return;
    activated_ = true;
    if (items_ && items_->active()) {
        const Field* id = items_->findField(QStringLiteral("ID"));
        // The id is read before filtering starts, because refiltering may leave another record
        // current; the record is then found again by its value.
        const QVariant current = id && items_->bookmark() ? id->value() : QVariant();
        items_->setFiltered(true);
        items_->refilter();
        if (id && !current.isNull())
            items_->locate(id->name(), current);
    }
    // Both flags must be set before the ChangeFilter call below, which returns at once while
    // detailPanel_ is false.
    folderPanel_ = bool(folders_);
    detailPanel_ = bool(items_);
    if (options_.filterAtOnce && folders_ && folders_->active() && !folders_->isEmpty())
        ChangeFilter();
}

QString TDictState::hideFoldersCaption() const {
    return folderPanel_ ? QStringLiteral("Скрыть папки") : QStringLiteral("Показать папки");
}

void TDictState::HideFolders() {
    if (!hideFoldersAvailable())
        return;
    folderPanel_ = !folderPanel_;
    // Rebuilds the filter for the new panel state: with the folders hidden the items of all
    // folders show, with them visible only those of the current one.
    ChangeFilter();
}

void TDictState::ChangeFilter() {
    // inChangeFilter_ stops a nested call, should setting the filter lead back here.
    if (!detailPanel_ || inChangeFilter_ || !items_)
        return;
    inChangeFilter_ = true;
    try {
        QString f;
        if (folderPanel_ && folders_) {
            // With folder 7 current and no filter of the caller's, the result is "PID=7"; with the
            // caller's "A=1 OR B=2" it is "(A=1 OR B=2) AND PID=7".
            const QString id = folders_->fieldByName(QStringLiteral("id")).asString();
            // The caller's own filter stays one condition, whatever operators it uses.
            f = savedFilter_.trimmed().isEmpty() ? QStringLiteral("PID=") + id
                                                 : u'(' + savedFilter_ + QStringLiteral(") AND PID=") + id;
        } else {
            f = savedFilter_;
        }
        items_->setFilter(f);
    } catch (const std::exception&) {
    }
    // Reached after an exception too, so a failed filter can't leave later calls locked out.
    inChangeFilter_ = false;
}

void TDictState::folderClicked(TLumDBTreeNode* node) {
    // Selecting comes first because ChangeFilter takes the id from the folder dataset's current
    // record, not from the node.
    tree_.select(node);
    ChangeFilter();
}

void TDictState::setSearchText(const QString& text) {
    if (text == searchText_)
        return;
    searchText_ = text;
    reapplySearch();
}

void TDictState::setSearchFromStart(bool fromStart) {
    if (fromStart == fromStart_)
        return;
    fromStart_ = fromStart;
    reapplySearch();
}

void TDictState::setHideZeroMovement(bool hide) {
    if (hide == hideZeros_)
        return;
    hideZeros_ = hide;
    reapplySearch();
}

// Runs the record filter again after a search setting changed, then tries to return to the record
// that was current. Exceptions are dropped, so the new setting stays in force either way.
void TDictState::reapplySearch() {
    if (!items_ || !items_->active())
        return;
    try {
        const auto keep = items_->bookmark();
        items_->refilter();
        if (keep)
            items_->gotoBookmark(*keep);
    } catch (const std::exception&) {
    }
}

// Decides for the record the dataset is testing; the search text and the zero-movement test must
// both let it through, and a test that is switched off lets everything through.
bool TDictState::acceptsRecord(const DataSet& ds) const {
    if (!searchText_.isEmpty()) {
        const Field* name = ds.findField(QStringLiteral("name"));
        // Without a "name" field the value is empty, so a search text that is not empty rejects
        // the record.
        const QString value = name ? name->asString().toUpper() : QString();
        const QString wanted = searchText_.toUpper();
        // For the name "Cable" and the text "ab", the search anywhere accepts the record and the
        // search from the start rejects it.
        if (fromStart_ ? !value.startsWith(wanted) : !value.contains(wanted))
            return false;
    }
    if (hideZeros_) {
        // The two columns are recognised by display label, not field name. A dataset with neither
        // label keeps its records, because any stays false; otherwise values of 0 and null hide
        // the record, while 0 and 3 keep it.
        bool any = false, nonZero = false;
        for (int i = 0; i < ds.fieldCount(); ++i) {
            const Field& f = ds.field(i);
            if (f.displayLabel() != QStringLiteral("Приход") && f.displayLabel() != QStringLiteral("Расход"))
                continue;
            any = true;
            try {
                // Null counts as zero, and a value that can't be read as a number leaves nonZero
                // as it was.
                nonZero = nonZero || (!f.isNull() && f.asFloat() != 0.0);
            } catch (const std::exception&) {
            }
        }
        if (any && !nonZero)
            return false;
    }
    return true;
}

QString TDictState::generatorName() const {
    // A generator name given through the context takes precedence over the one derived from the
    // dataset's tag.
    if (services_.context && !services_.context->generatorName.isEmpty())
        return services_.context->generatorName;
    return items_ ? dictionaryGeneratorForTag(items_->tag()) : QString();
}

// Gets the name and the key before touching the dataset, so a cancelled question or a missing key
// leaves no half-made record behind.
bool TDictState::AddCustomer() {
    if (!items_ || !options_.enableEditing)
        return false;
    // Person kinds are offered only for tag 5, which dictionaryGeneratorForTag maps to
    // "CUSTOMERS".
    NameRequest r{QStringLiteral("Создание"), QStringLiteral("Введите название"),
                  QStringLiteral("? Без Имени"), items_->tag() == 5, PkClient};
    // The callback is tested before the call because calling an empty std::function throws.
    if (!services_.queryName || !services_.queryName(r) || r.name.isEmpty())
        return false;
    const QString gen = generatorName();
    if (gen.isEmpty()) {
        prompt().error(
            QStringLiteral("Для этого справочника не задан генератор ключей: запись не добавлена."));
        return false;
    }
    long long key = 0;
    try {
        // The first source is store; offers is asked only when store throws, and the user sees an
        // error only when both fail.
        key = services_.keys.store(gen);
    } catch (const std::exception&) {
        try {
            key = services_.keys.offers(gen);
        } catch (const std::exception& e) {
            prompt().error(QStringLiteral("Не удалось получить новый ключ: запись не добавлена.\n") +
                           messageOf(e));
            return false;
        }
    }
    try {
        // The parent is 1 unless the folder dataset is open on a record, whose ID then replaces
        // it.
        QVariant pid = 1;
        if (folders_ && folders_->active() && folders_->bookmark())
            pid = folders_->fieldByName(QStringLiteral("ID")).value();
        items_->append();
        items_->fieldByName(QStringLiteral("ID")).setValue(key);
        items_->fieldByName(QStringLiteral("PID")).setValue(pid);
        // Looked up with findField because not every item dataset has this field; the chosen kind
        // is dropped when it is absent.
        if (Field* z = items_->findField(QStringLiteral("ZType")))
            z->setValue(r.kind);
        items_->fieldByName(QStringLiteral("NAME")).setValue(r.name);
        items_->post();
    } catch (const std::exception& e) {
        // Drops the unfinished record, so the dataset is not left in insert state.
        items_->cancel();
        prompt().error(messageOf(e));
        return false;
    }
    return true;
}

bool TDictState::RenCust() {
    if (!items_ || !options_.enableEditing || !items_->active() || !items_->bookmark())
        return false;
    Field* z = items_->findField(QStringLiteral("Ztype"));
    // Here the kinds are offered whenever the dataset has the field, whatever its tag; a null kind
    // is shown as PkClient.
    NameRequest r{QStringLiteral("Переименование"), QStringLiteral("Введите название"),
                  items_->fieldByName(QStringLiteral("Name")).asString(), z != nullptr,
                  z && !z->isNull() ? z->asInteger() : PkClient};
    if (!services_.queryName || !services_.queryName(r) || r.name.isEmpty())
        return false;
    try {
        items_->edit();
        items_->fieldByName(QStringLiteral("Name")).setValue(r.name);
        if (z)
            z->setValue(r.kind);
        items_->post();
    } catch (const std::exception& e) {
        items_->cancel();
        prompt().error(messageOf(e));
        return false;
    }
    return true;
}

bool TDictState::DelCustomer() {
    // Refused only when there is no record to delete.
    if (!items_ || !options_.enableEditing || !items_->active() || !items_->bookmark())
        return false;
    try {
        // The record with ID 1 is protected, and the check comes before the question so the user
        // isn't asked to confirm a refused deletion.
        if (items_->fieldByName(QStringLiteral("ID")).asString() == QStringLiteral("1")) {
            prompt().error(QStringLiteral("Это лицо не возможно удалить!"));
            return false;
        }
        // A dataset without NAME still gets its question, only with no name in it.
        const Field* name = fieldOf(*items_, {"NAME"});
        if (!prompt().question(QStringLiteral("Удалить ") + (name ? name->asString() : QString()) +
                               QStringLiteral(" ?")))
            return false;
        items_->deleteRecord();
    } catch (const std::exception& e) {
        prompt().error(messageOf(e));
        return false;
    }
    return true;
}

// Changes the PID of each selected item to the picked folder's key, then sends the changes to the
// database in one go.
bool TDictState::Move(const std::function<long long()>& pickFolder) {
    if (!folders_ || !items_ || !options_.enableEditing || selection_.GetCount() == 0 || !pickFolder)
        return false;
    const long long key = pickFolder();
    if (key <= 0)
        return false;
    const bool wasReadOnly = items_->readOnly();
    // The bookmarks are copied so that the loop runs over a fixed list while records are edited
    // and posted.
    std::vector<dataset::Bookmark> marks;
    for (int i = 0; i < selection_.GetCount(); ++i)
        marks.push_back(selection_.GetItem(i));
    QString failure;
    // With the folder filter on, a record would drop out as soon as its PID changed, and selected
    // records outside the current view couldn't be reached.
    items_->setFiltered(false);
    items_->setReadOnly(false);
    try {
        for (dataset::Bookmark b : marks) {
            // A bookmark that no longer leads to a record is skipped and does not stop the others.
            if (!items_->gotoBookmark(b))
                continue;
            items_->edit();
            items_->fieldByName(QStringLiteral("PID")).setValue(key);
            items_->post();
        }
    } catch (const std::exception& e) {
        items_->cancel();
        failure = messageOf(e);
    }
    items_->setReadOnly(wasReadOnly);
    // What was moved so far reaches the database even when a later record failed.
    try {
        // An error from the loop takes precedence: apply errors are reported only when no failure
        // was noted before.
        if (items_->applyUpdates() > 0 && failure.isEmpty() && !items_->lastApplyErrors().empty())
            failure = items_->lastApplyErrors().front().message;
    } catch (const std::exception& e) {
        if (failure.isEmpty())
            failure = messageOf(e);
    }
    // Brings the folder filter and the search back, so items moved elsewhere leave the current
    // folder's view.
    items_->setFiltered(true);
    if (!failure.isEmpty()) {
        prompt().error(failure);
        // Still true, because earlier records may already have moved; the selection is kept in
        // this case.
        return true;
    }
    selection_.Clear();
    return true;
}

void TDictState::toggleFirstField() {
    if (items_ && items_->fieldCount() > 0)
        items_->field(0).setVisible(!items_->field(0).visible());
}

bool TDictState::CrtFolder() {
    return createFolder(false);
}

bool TDictState::CrtSubFolder() {
    return createFolder(true);
}

// The current folder decides the parent. With ID 5 and PID 2 current, CrtFolder creates a sibling
// with PID 2, and CrtSubFolder a child with PID 5.
bool TDictState::createFolder(bool sub) {
    if (!folders_ || !options_.enableEditing || !folders_->active())
        return false;
    // A subfolder needs a current folder as its parent; a plain folder can do without and goes
    // under the root.
    if (sub && !folders_->bookmark())
        return false;
    NameRequest r{QStringLiteral("Создание"), QStringLiteral("Введите название"), QString(), false, PkClient};
    if (!services_.queryName || !services_.queryName(r) || r.name.isEmpty())
        return false;
    try {
        // The folder dataset's own name serves as the generator name here, and there is no second
        // key source as there is for items.
        const long long key = services_.keys.store(folders_->name());
        QVariant pid = 0;
        if (folders_->bookmark()) {
            const Field& f = folders_->fieldByName(sub ? QStringLiteral("ID") : QStringLiteral("PID"));
            if (!f.isNull())
                pid = f.value();
        }
        folders_->append();
        folders_->fieldByName(QStringLiteral("ID")).setValue(key);
        folders_->fieldByName(QStringLiteral("PID")).setValue(pid);
        folders_->fieldByName(QStringLiteral("NAME")).setValue(r.name);
        folders_->post();
    } catch (const std::exception& e) {
        folders_->cancel();
        prompt().error(messageOf(e));
        return false;
    }
    rebuildFolderLevel();
    return true;
}

namespace {

// Whether any item, shown or filtered out, lies in the folder.
bool folderHoldsItems(DataSet& items, const QVariant& folderId) {
    const bool wasFiltered = items.filtered();
    const auto at = items.bookmark();
    // Keeps attached controls from following the temporary filter change and the search for a
    // record.
    items.disableControls();
    // Items hidden by the folder filter or the search must count too, or a folder could look empty
    // when it isn't.
    if (wasFiltered)
        items.setFiltered(false);
    const bool found = !items.lookup(QStringLiteral("PID"), folderId, QStringLiteral("PID")).isNull();
    if (wasFiltered)
        items.setFiltered(true);
    // Returns to the earlier record only after filtering is back as it was.
    if (at)
        items.gotoBookmark(*at);
    items.enableControls();
    return found;
}

} // namespace

bool TDictState::DelFolder() {
    if (!folders_ || !options_.enableEditing || !folders_->active() || !folders_->bookmark())
        return false;
    try {
        const QVariant id = folders_->fieldByName(QStringLiteral("ID")).value();
        // Any folder whose PID is this id is a subfolder, and one is enough to refuse the
        // deletion.
        if (!folders_->lookup(QStringLiteral("PID"), id, QStringLiteral("ID")).isNull()) {
            prompt().error(QStringLiteral("Выбраную папку нельзя удалять!\nВ папке есть вложеные папки!"));
            return false;
        }
        // Items of a deleted folder would point at a folder that no longer exists and vanish
        // from every folder view.
        if (items_ && items_->active() && folderHoldsItems(*items_, id)) {
            prompt().error(QStringLiteral("Выбраную папку нельзя удалять!\nВ папке есть записи!"));
            return false;
        }
        folders_->deleteRecord();
    } catch (const std::exception&) {
        return false;
    }
    rebuildFolderLevel();
    return true;
}

void TDictState::rebuildFolderLevel() {
    // The earlier lock state is put back at the end instead of a plain false, so a caller that
    // already holds the lock keeps it.
    const bool was = tree_.UpdateLocked();
    tree_.SetUpdateLocked(true);
    try {
        TLumDBTreeNode* sel = tree_.selected();
        // The parent is updated rather than the selected node itself, because a created sibling or
        // a deleted folder changes the parent's list of children.
        tree_.UpdateNode(sel ? sel->parent : nullptr);
    } catch (const std::exception&) {
    }
    tree_.SetUpdateLocked(was);
}

long long TDictState::result(bool accepted) const {
    if (!accepted)
        return -1;
    // Items take precedence: the folder's id is returned only when the picker was given no item
    // dataset.
    const DataSet* ds = items_ ? items_.data() : folders_.data();
    if (!ds || !ds->active() || !ds->bookmark())
        return -1;
    const Field* id = ds->findField(QStringLiteral("id"));
    if (!id || id->isNull())
        return -1;
    return id->asLargeInt();
}

} // namespace components
