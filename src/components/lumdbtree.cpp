/*
 * Builds a tree from a master dataset whose records refer to their parents, and hangs the rows of
 * an optional detail dataset under the master nodes. One level is read at a time: UpdateNode()
 * filters the master to the children of one key, copies them into nodes and puts filter and
 * position back. Control runs both ways: selecting a node moves the datasets, and dataset signals
 * update texts, levels and the selection. A busy counter keeps the tree's own dataset moves from
 * coming back as events. Remembered bookmarks and record counts tell a mere scroll from added or
 * removed records.
 */
#include "lumdbtree.h"

#include <algorithm>

namespace components {

using dataset::DataSet;
using dataset::DataSetState;
using dataset::Field;
using dataset::FieldType;

// Marks the view busy with its own changes: the dataset events they cause are not answered.
class TCustomLumDBTreeView::Lock {
public:
    // A counter rather than a flag, because locked methods call each other: expand() holds one
    // lock while UpdateNode() takes another, and the inner release must not end the outer one.
    explicit Lock(TCustomLumDBTreeView& v) : v_(v) { ++v_.busy_; }
    ~Lock() { --v_.busy_; }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    TCustomLumDBTreeView& v_;
};

namespace {

bool keysEqual(const QVariant& a, const QVariant& b) {
    // A null key equals nothing, not even another null, so looking up an empty key finds no node.
    // Other keys are compared as text: the integer 5 equals the string "5".
    if (dataset::isNullValue(a) || dataset::isNullValue(b))
        return false;
    return a.toString() == b.toString();
}

// An integer field fits each role. The other listed types cannot serve as icon, and text can only
// be displayed, not used as key or parent reference.
bool typeAllowed(int index, FieldType t) {
    switch (t) {
    case FieldType::Integer:
        return true;
    case FieldType::BigInt:
    case FieldType::Double:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
    case FieldType::Boolean:
        return index != TCustomLumDBTreeView::IconField;
    case FieldType::String:
        return index == TCustomLumDBTreeView::DisplayField;
    default:
        return false;
    }
}

// A text literal of the filter language: quotes inside are doubled so the value stays one literal.
QString quoted(const QString& s) {
    // The value it's becomes 'it''s'.
    QString q = s;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

// Looks at descendants only: the root itself does not count, and a null n gives false, so callers
// can pass an empty selection.
bool contains(const TLumDBTreeNode& root, const TLumDBTreeNode* n) {
    for (const auto& c : root.children)
        if (c.get() == n || contains(*c, n))
            return true;
    return false;
}

// Depth first, first match wins. The kind is compared too, because a master and a detail record
// may have the same key.
TLumDBTreeNode* findIn(const std::vector<std::unique_ptr<TLumDBTreeNode>>& list, NodeKind kind,
                       const QVariant& key) {
    for (const auto& n : list) {
        if (n->kind == kind && keysEqual(n->key, key))
            return n.get();
        if (TLumDBTreeNode* c = findIn(n->children, kind, key))
            return c;
    }
    return nullptr;
}

} // namespace

TCustomLumDBTreeView::TCustomLumDBTreeView(QObject* parent) : QObject(parent) {}

TCustomLumDBTreeView::~TCustomLumDBTreeView() {
    locked_ = 1; // nothing rebuilds while the view goes away
    for (auto* l : {&detail_, &master_})
        for (const auto& c : l->connections)
            disconnect(c);
}

void TCustomLumDBTreeView::setMasterSource(DataSet* ds) {
    attach(NodeKind::Master, ds);
}

void TCustomLumDBTreeView::setDetailSource(DataSet* ds) {
    attach(NodeKind::Detail, ds);
}

void TCustomLumDBTreeView::attach(NodeKind k, DataSet* ds) {
    Link& l = link(k);
    for (const auto& c : l.connections)
        disconnect(c);
    l.connections.clear();
    l.ds = ds;
    if (ds) {
        l.connections.push_back(connect(ds, &DataSet::resetDone, this, [this, k] { onReset(k); }));
        l.connections.push_back(connect(ds, &DataSet::currentRowChanged, this, [this, k] { onScroll(k); }));
        l.connections.push_back(connect(ds, &DataSet::rowChanged, this, [this, k] { onRowChanged(k); }));
        // The dataset is gone, so its connections are dropped without a disconnect. linkActive()
        // then finds the link not ready and removes the nodes that came from it.
        l.connections.push_back(connect(ds, &QObject::destroyed, this, [this, k] {
            Link& gone = link(k);
            gone.ds = nullptr;
            gone.connections.clear();
            linkActive(k);
        }));
    }
    linkActive(k);
}

void TCustomLumDBTreeView::setMasterField(int index, const QString& name) {
    setField(NodeKind::Master, index, name);
}

void TCustomLumDBTreeView::setDetailField(int index, const QString& name) {
    setField(NodeKind::Detail, index, name);
}

void TCustomLumDBTreeView::setField(NodeKind k, int index, const QString& name) {
    if (index < 0 || index > IconField)
        return;
    Link& l = link(k);
    l.names[std::size_t(index)] = name;
    // The resolved field is dropped with the old name. With an open dataset the new name is
    // resolved at once, so an unknown field or an unsupported type is reported to the caller who
    // set it.
    l.fields[std::size_t(index)] = nullptr;
    if (l.ds && l.ds->active() && !name.isEmpty())
        resolve(k, index);
    // The icon field is optional and does not decide whether a link is ready, so changing it
    // rebuilds nothing.
    if (index != IconField)
        linkActive(k);
}

Field* TCustomLumDBTreeView::resolve(NodeKind k, int index) {
    Link& l = link(k);
    Field& f = l.ds->fieldByName(l.names[std::size_t(index)]);
    if (!typeAllowed(index, f.type()))
        throw ELumDBTreeViewError(QStringLiteral("Field '%1' is of an unsupported type").arg(f.name()));
    l.fields[std::size_t(index)] = &f;
    return &f;
}

void TCustomLumDBTreeView::setRootValue(const QVariant& v) {
    if (v == rootValue_)
        return;
    rootValue_ = v;
    if (master_.live && !ignoring()) {
        Lock lock(*this);
        UpdateNode(nullptr);
        selectCurrent(NodeKind::Master);
    }
}

void TCustomLumDBTreeView::SetUpdateLocked(bool on) {
    // A switch, not a counter: one call with false ends the lock however many calls with true came
    // before. Unlocking rebuilds nothing by itself.
    locked_ = on ? 1 : 0;
}

QVariant TCustomLumDBTreeView::currentKey(NodeKind k) const {
    // Without a bookmark there is no current record, and the result is an empty key, which
    // findNode() matches to nothing.
    const Link& l = link(k);
    if (!l.ds || !l.ds->active() || !l.fields[KeyField] || !l.ds->bookmark())
        return {};
    return l.fields[KeyField]->value();
}

TLumDBTreeNode* TCustomLumDBTreeView::findNode(NodeKind kind, const QVariant& key) const {
    return findIn(top_, kind, key);
}

void TCustomLumDBTreeView::setSelected(TLumDBTreeNode* n) {
    if (n == selected_)
        return;
    selected_ = n;
    emit selectionChanged();
}

void TCustomLumDBTreeView::clearNodes() {
    top_.clear();
    // Nodes are owned by their parent's list and selected_ is a plain pointer, so it has to be
    // reset whenever its node is freed.
    selected_ = nullptr;
}

void TCustomLumDBTreeView::deleteDetailNodes(std::vector<std::unique_ptr<TLumDBTreeNode>>& list) {
    std::erase_if(list, [this](const std::unique_ptr<TLumDBTreeNode>& n) {
        if (n->kind != NodeKind::Detail)
            return false;
        // The selection moves up before the node is freed, also when it lies deeper inside it. For
        // a node at the top level the parent is null and nothing stays selected.
        if (selected_ == n.get() || contains(*n, selected_))
            selected_ = n->parent;
        return true;
    });
    for (auto& n : list)
        deleteDetailNodes(n->children);
}

void TCustomLumDBTreeView::rememberBookmarks() {
    const auto old = master_.bookmark;
    master_.bookmark = master_.ds && master_.ds->active() ? master_.ds->bookmark() : std::nullopt;
    // The detail bookmark is renewed only when the master has moved or none was kept yet.
    // recordChanged() compares the master bookmark kept here with the present one.
    if ((old != master_.bookmark || !detail_.bookmark) && detail_.live && detail_.ds)
        detail_.bookmark = detail_.ds->bookmark();
}

void TCustomLumDBTreeView::linkActive(NodeKind k) {
    if (ignoring())
        return;
    Lock lock(*this);
    Link& l = link(k);
    const bool ready = l.ds && l.ds->active() && !l.names[KeyField].isEmpty() &&
                       !l.names[ChildField].isEmpty() && !l.names[DisplayField].isEmpty();
    // A ready detail link builds nothing until the master is live. Once it is, the whole tree is
    // read again, because the detail rows also decide which nodes can be expanded; expanded
    // branches close in the process.
    if (ready) {
        l.live = true;
        try {
            for (int i = KeyField; i <= IconField; ++i)
                if (i != IconField || !l.names[std::size_t(i)].isEmpty())
                    resolve(k, i);
        } catch (...) {
            // A field that does not resolve leaves the link fully off, with no half-filled field
            // list, and the caller gets the exception.
            l.live = false;
            l.fields = {};
            throw;
        }
        l.state = l.ds->state();
        if (master_.live) {
            rememberBookmarks();
            UpdateNode(nullptr);
            selectCurrent(k);
            l.recordCount = l.ds->recordCount();
        }
    } else if (l.live) {
        l.live = false;
        l.fields = {};
        // Without the master no node can stay. Without the detail only its own nodes go and the
        // master levels remain.
        if (k == NodeKind::Master)
            clearNodes();
        else
            deleteDetailNodes(top_);
        emit nodesChanged();
    }
}

// Reads the children of a node again, or the top level for null. Existing child nodes are
// destroyed, so pointers to them must not be kept across a call.
void TCustomLumDBTreeView::UpdateNode(TLumDBTreeNode* node) {
    Lock lock(*this);
    QVariant parentValue;
    if (node) {
        // Has to come before the children are cleared, while the selected node can still be found.
        if (contains(*node, selected_))
            selected_ = node;
        node->children.clear();
        parentValue = node->key;
    } else {
        clearNodes();
        parentValue = rootValue_;
    }
    DataSet* m = master_.ds.data();
    if (!m || !master_.live || !m->active()) {
        emit nodesChanged();
        return;
    }
    DataSet* d = detail_.live && detail_.ds && detail_.ds->active() ? detail_.ds.data() : nullptr;
    const Field* keyF = master_.fields[KeyField];
    const Field* childF = master_.fields[ChildField];
    const Field* shownF = master_.fields[DisplayField];
    const QString savedFilter = m->filter();
    const bool savedFiltered = m->filtered();
    const auto masterMark = m->bookmark();
    const auto detailMark = d ? d->bookmark() : std::nullopt;

    auto& list = node ? node->children : top_;
    std::vector<TLumDBTreeNode*> added;
    // Each disableControls() needs its enableControls() on both ways out: the rethrow after a
    // failed read and the normal end.
    m->disableControls();
    if (d)
        d->disableControls();
    // Swallows its own errors, so that in the failure path the original exception is the one that
    // reaches the caller.
    auto restore = [&] {
        try {
            m->setFilter(savedFilter);
            m->setFiltered(savedFiltered);
        } catch (const std::exception&) {
        }
    };
    try {
        QString filter = childF->name();
        bool haveLevel = true;
        // Without a parent value the first record decides what the top level is. If its child
        // field holds 0, the records with 0 form the level; if it is null, the filter becomes IS
        // NULL. An empty dataset gives no level.
        if (dataset::isNullValue(parentValue) || parentValue.toString().isEmpty()) {
            m->first();
            if (m->isEmpty())
                haveLevel = false;
            else if (childF->isNull())
                filter += QStringLiteral(" IS NULL");
            else
                filter += u'=' + quoted(childF->asString());
        } else {
            filter += u'=' + quoted(parentValue.toString());
        }
        // The filter that was already set still applies, for example parent='5' AND (a=1 OR b=2).
        // The brackets keep an OR inside it from letting in records of other levels.
        if (savedFiltered && !savedFilter.trimmed().isEmpty())
            filter += QStringLiteral(" AND (") + savedFilter + u')';
        if (haveLevel) {
            m->setFilter(filter);
            m->setFiltered(true);
            for (m->first(); !m->eof(); m->next()) {
                auto n = std::make_unique<TLumDBTreeNode>();
                n->kind = NodeKind::Master;
                n->key = keyF->value();
                n->text = shownF->asString();
                n->parent = node;
                // The first guess is whether the detail has rows while the master stands on this
                // record. A handler may change it, and its answer is then final: the child lookup
                // further down is skipped.
                bool has = d && !d->isEmpty();
                if (OnHasChildren)
                    OnHasChildren(*n, has);
                n->hasChildren = has;
                added.push_back(n.get());
                list.push_back(std::move(n));
            }
        }
        // The level filter must be gone before the lookups below: they search for records of the
        // next level, which it would hide.
        restore();
    } catch (...) {
        restore();
        m->enableControls();
        if (d)
            d->enableControls();
        emit nodesChanged();
        throw;
    }
    try {
        if (!OnHasChildren)
            for (TLumDBTreeNode* n : added)
                if (!n->hasChildren)
                    n->hasChildren = !m->lookup(childF->name(), n->key, childF->name()).isNull();
        // The master is put on the node's record before the detail is read, since the detail rows
        // belong to the current master record. If the record is not found, the node gets no detail
        // children. Detail nodes come after the master children in the same list.
        if (node && d && node->kind == NodeKind::Master && m->locate(keyF->name(), node->key)) {
            const Field* dKey = detail_.fields[KeyField];
            const Field* dShown = detail_.fields[DisplayField];
            for (d->first(); !d->eof(); d->next()) {
                auto n = std::make_unique<TLumDBTreeNode>();
                n->kind = NodeKind::Detail;
                n->key = dKey->value();
                n->text = dShown->asString();
                n->parent = node;
                node->children.push_back(std::move(n));
            }
        }
        if (masterMark)
            m->gotoBookmark(*masterMark);
        if (d && detailMark)
            d->gotoBookmark(*detailMark);
    } catch (const std::exception&) {
    }
    m->enableControls();
    if (d)
        d->enableControls();
    if (node && !node->children.empty())
        node->hasChildren = true;
    emit nodesChanged();
}

bool TCustomLumDBTreeView::expand(TLumDBTreeNode* node) {
    if (!node)
        return false;
    // While events are ignored the node is only marked as expanded; no records are read.
    if (ignoring()) {
        node->expanded = true;
        return true;
    }
    {
        Lock lock(*this);
        UpdateNode(node);
        node->expanded = true;
        node->hasChildren = !node->children.empty();
    }
    // A second signal is needed: the one from UpdateNode() was sent before expanded and
    // hasChildren had their final values.
    emit nodesChanged();
    return true;
}

bool TCustomLumDBTreeView::collapse(TLumDBTreeNode* node) {
    if (!node || locked_ > 0)
        return false;
    Lock lock(*this);
    if (contains(*node, selected_))
        selected_ = node;
    node->children.clear();
    node->expanded = false;
    // The children are freed, not hidden. The mark lets the node be opened again, and expand()
    // then finds out whether it really has any.
    node->hasChildren = true;
    emit nodesChanged();
    const QVariant key = currentKey(node->kind);
    TLumDBTreeNode* current = findNode(node->kind, key);
    setSelected(current ? current : node);
    return true;
}

void TCustomLumDBTreeView::select(TLumDBTreeNode* node) {
    if (!node)
        return;
    if (ignoring()) {
        selected_ = node;
        return;
    }
    selected_ = node;
    Link& l = link(node->kind);
    if (!l.ds || !l.ds->active() || !l.live)
        return;
    const DataSetState s = l.ds->state();
    if (s != DataSetState::Browse && s != DataSetState::Edit && s != DataSetState::Insert)
        return;
    Lock lock(*this);
    try {
        // A pending edit or insert has to be finished before locate() leaves the record.
        l.ds->checkBrowseMode();
        l.state = DataSetState::Browse;
        if (node->kind == NodeKind::Master) {
            l.ds->locate(master_.fields[KeyField]->name(), node->key);
        } else {
            // The master goes first, because the detail record is looked for among the rows of the
            // current master.
            if (node->parent && master_.ds && master_.live)
                master_.ds->locate(master_.fields[KeyField]->name(), node->parent->key);
            l.ds->locate(detail_.fields[KeyField]->name(), node->key);
        }
    } catch (const std::exception&) {
    }
    // Bookmarks and count are taken over at once, so that later events do not mistake this move
    // for a change made elsewhere.
    rememberBookmarks();
    l.recordCount = l.ds->recordCount();
}

bool TCustomLumDBTreeView::canEdit(const TLumDBTreeNode* node) const {
    if (!node)
        return false;
    const Link& l = link(node->kind);
    return l.live && l.ds && !l.ds->readOnly() && l.fields[DisplayField] &&
           !l.fields[DisplayField]->readOnly();
}

void TCustomLumDBTreeView::editLabel(TLumDBTreeNode* node, const QString& text) {
    if (!node || !canEdit(node))
        return;
    Lock lock(*this);
    Link& l = link(node->kind);
    Field* shown = l.fields[DisplayField];
    try {
        // The dataset is searched only if it does not already stand on the selected node. For a
        // detail node the master is placed first, as in select().
        if (node != selected_ || !keysEqual(currentKey(node->kind), node->key)) {
            if (node->kind == NodeKind::Detail && node->parent)
                master_.ds->locate(master_.fields[KeyField]->name(), node->parent->key);
            l.ds->locate(l.fields[KeyField]->name(), node->key);
        }
        l.ds->edit();
        shown->setValue(text);
        l.ds->post();
    } catch (...) {
        l.ds->cancel();
        // After the cancel the field holds the stored value again, so the label returns to it
        // before the exception goes on to the caller.
        node->text = shown->asString();
        emit nodeTextChanged(node);
        throw;
    }
    node->text = text;
    emit nodeTextChanged(node);
}

void TCustomLumDBTreeView::selectCurrent(NodeKind k) {
    const QVariant key = currentKey(k);
    if (selected_ && selected_->kind == k && keysEqual(selected_->key, key))
        return;
    // If the current record has no node, for example because its branch was never opened, the
    // selection stays where it is.
    if (TLumDBTreeNode* n = findNode(k, key))
        setSelected(n);
}

void TCustomLumDBTreeView::onReset(NodeKind k) {
    if (ignoring())
        return;
    Link& l = link(k);
    const bool ready = l.ds && l.ds->active() && !l.names[KeyField].isEmpty() &&
                       !l.names[ChildField].isEmpty() && !l.names[DisplayField].isEmpty();
    try {
        // A dataset that was opened or closed changes the link's readiness and goes through
        // linkActive(). A reset without such a change is treated as a possible change of records.
        if (ready != l.live)
            linkActive(k);
        else if (l.live)
            recordChanged(k);
    } catch (const std::exception&) {
    }
}

void TCustomLumDBTreeView::onScroll(NodeKind k) {
    if (ignoring())
        return;
    Link& l = link(k);
    if (!l.live || !l.ds || l.ds->state() != DataSetState::Browse)
        return;
    try {
        // A different count means that records came or went, which needs a level to be read again;
        // with an equal count only the selection follows.
        if (l.recordCount != l.ds->recordCount()) {
            recordChanged(k);
            return;
        }
        Lock lock(*this);
        selectCurrent(k);
        rememberBookmarks();
    } catch (const std::exception&) {
    }
}

void TCustomLumDBTreeView::onRowChanged(NodeKind k) {
    if (ignoring())
        return;
    Link& l = link(k);
    if (!l.live || !l.ds || !l.fields[DisplayField])
        return;
    // The label is updated straight from the field, even in the middle of an edit. recordChanged()
    // afterwards does its work only in browse state.
    if (TLumDBTreeNode* n = findNode(k, currentKey(k))) {
        const QString t = l.fields[DisplayField]->asString();
        if (n->text != t) {
            n->text = t;
            emit nodeTextChanged(n);
        }
    }
    try {
        recordChanged(k);
    } catch (const std::exception&) {
    }
}

void TCustomLumDBTreeView::recordChanged(NodeKind k) {
    Link& l = link(k);
    if (ignoring() || !master_.live || !l.live || !l.ds || l.ds->state() != DataSetState::Browse)
        return;
    Lock lock(*this);
    // A master that has moved since the last rememberBookmarks() brings other detail rows with it.
    // That is no change of detail records, so it is left to the master's own scroll event.
    if (k == NodeKind::Detail && master_.ds && master_.ds->bookmark() != master_.bookmark)
        return;
    TLumDBTreeNode* mn = findNode(NodeKind::Master, currentKey(NodeKind::Master));
    const int count = l.ds->recordCount();
    if (count != l.recordCount) {
        if (k == NodeKind::Master) {
            // The node of the current master record is read again. If that record has no node, the
            // parent of the selected node is taken, or the selected node itself at the top level;
            // with nothing selected the whole tree is rebuilt.
            TLumDBTreeNode* target = mn;
            if (!target && selected_)
                target = selected_->parent ? selected_->parent : selected_;
            UpdateNode(target);
        } else if (mn && (mn->children.empty() || mn->expanded)) {
            UpdateNode(mn);
        }
        // Stored even if no level was read, so the same difference is not handled again at the
        // next event.
        l.recordCount = count;
    }
    selectCurrent(k);
    rememberBookmarks();
}

} // namespace components
