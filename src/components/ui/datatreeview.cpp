/*
 * Mirrors the node tree of a TCustomLumDBTreeView into widget items and sends the user's expand,
 * collapse, select and rename actions back to that state object. The state's signals lead to
 * rebuild, showSelection or a single label update, while the widget's signals lead to calls on the
 * state. Two flags keep these directions from feeding each other: syncing_ marks widget changes
 * made by the code itself, and localUpdate_ holds back a full rebuild while one branch is
 * expanding or collapsing. Each item carries the address of its node, so items have to be replaced
 * when the nodes are.
 */
#include "components/ui/datatreeview.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

namespace components {

namespace {
constexpr int kNodeRole = Qt::UserRole + 1;
}

// own_ is declared before state_ in the class, so it is already constructed when state_ takes its
// pointer.
DataTreeView::DataTreeView(QWidget* parent)
    : QTreeWidget(parent), own_(std::make_unique<TCustomLumDBTreeView>()), state_(own_.get()) {
    init();
}

DataTreeView::DataTreeView(TCustomLumDBTreeView& state, QWidget* parent)
    : QTreeWidget(parent), state_(&state) {
    init();
}

void DataTreeView::init() {
    setHeaderHidden(true);
    setColumnCount(1);
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    connect(state_, &TCustomLumDBTreeView::nodesChanged, this, &DataTreeView::rebuild);
    connect(state_, &TCustomLumDBTreeView::selectionChanged, this, &DataTreeView::showSelection);
    // Setting the text fires itemChanged, which would otherwise be taken for a rename by the user;
    // syncing_ makes that handler return.
    connect(state_, &TCustomLumDBTreeView::nodeTextChanged, this, [this](TLumDBTreeNode* n) {
        if (QTreeWidgetItem* it = itemOf(n)) {
            syncing_ = true;
            it->setText(0, n->text);
            syncing_ = false;
        }
    });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* it) {
        if (syncing_)
            return;
        if (TLumDBTreeNode* n = nodeOf(it)) {
            // The item stays alive while its own signal runs: only its children are replaced.
            localUpdate_ = true;
            state_->expand(n);
            localUpdate_ = false;
            refreshChildren(it, n);
        }
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* it) {
        if (syncing_)
            return;
        TLumDBTreeNode* n = nodeOf(it);
        if (!n)
            return;
        localUpdate_ = true;
        // The state can refuse to collapse. The widget has already closed the item by then, so it
        // is opened again under syncing_, which stops the reopening from being passed on as an
        // expand request.
        const bool done = state_->collapse(n);
        localUpdate_ = false;
        if (!done) {
            syncing_ = true;
            it->setExpanded(true);
            syncing_ = false;
            return;
        }
        refreshChildren(it, n);
    });
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* it) {
        if (syncing_)
            return;
        if (TLumDBTreeNode* n = nodeOf(it))
            state_->select(n);
    });
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) {
        if (TLumDBTreeNode* n = nodeOf(it))
            emit nodeClicked(n);
    });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it, int) {
        if (syncing_)
            return;
        // itemChanged also fires for changes other than the label, so an unchanged text ends here
        // and only a real rename reaches the dataset.
        TLumDBTreeNode* n = nodeOf(it);
        if (!n || it->text(0) == n->text)
            return;
        try {
            state_->editLabel(n, it->text(0));
        } catch (const std::exception& e) {
            // The refused text is still in the item, so the label goes back to the node's text
            // before the error is reported.
            syncing_ = true;
            it->setText(0, n->text);
            syncing_ = false;
            if (OnEditError) {
                const auto* db = dynamic_cast<const dataset::EDatabaseError*>(&e);
                OnEditError(db ? db->message() : QString::fromUtf8(e.what()));
            }
        }
    });
    rebuild();
}

// The pointer is stored as an integer and owns nothing: it is usable only as long as the state
// keeps the node. A null item gives a null node.
TLumDBTreeNode* DataTreeView::nodeOf(const QTreeWidgetItem* item) const {
    return item ? reinterpret_cast<TLumDBTreeNode*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

// Walks the items of the whole tree, so the cost grows with its size. Returns null when the node
// has no item at present.
QTreeWidgetItem* DataTreeView::itemOf(const TLumDBTreeNode* node) const {
    if (!node)
        return nullptr;
    for (QTreeWidgetItemIterator it(const_cast<DataTreeView*>(this)); *it; ++it)
        if (nodeOf(*it) == node)
            return *it;
    return nullptr;
}

// Recursive; a null parent creates top-level items. Callers set syncing_ first, because the text,
// flag and expansion changes made here emit the same signals as user actions.
void DataTreeView::fill(QTreeWidgetItem* parent,
                          const std::vector<std::unique_ptr<TLumDBTreeNode>>& nodes) {
    for (const auto& n : nodes) {
        auto* it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        it->setText(0, n->text);
        it->setData(0, kNodeRole, QVariant::fromValue(quintptr(n.get())));
        // A node can have children that are not in its list yet. The forced indicator still gives
        // it an arrow to open, and opening it runs the expand handler.
        it->setChildIndicatorPolicy(n->hasChildren ? QTreeWidgetItem::ShowIndicator
                                                   : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        Qt::ItemFlags fl = it->flags();
        if (state_->canEdit(n.get()))
            fl |= Qt::ItemIsEditable;
        it->setFlags(fl);
        fill(it, n->children);
        if (n->expanded && !n->children.empty())
            it->setExpanded(true);
    }
}

// Replaces only the items below one node, leaving the item itself in place. The current item may
// be among those deleted, so the selection is set again from the state at the end.
void DataTreeView::refreshChildren(QTreeWidgetItem* it, TLumDBTreeNode* n) {
    syncing_ = true;
    qDeleteAll(it->takeChildren());
    fill(it, n->children);
    it->setChildIndicatorPolicy(n->hasChildren ? QTreeWidgetItem::ShowIndicator
                                               : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    it->setExpanded(n->expanded);
    syncing_ = false;
    showSelection();
}

void DataTreeView::rebuild() {
    // Skipped during an expand or collapse started from the widget: clear() would delete the item
    // whose signal is still being handled. Those handlers call refreshChildren instead.
    if (localUpdate_)
        return;
    syncing_ = true;
    const int scroll = verticalScrollBar()->value();
    clear();
    fill(nullptr, state_->items());
    verticalScrollBar()->setValue(scroll);
    syncing_ = false;
    showSelection();
}

// With no selected node, or one that has no item, the current item is cleared. syncing_ keeps the
// change from returning to the state as a new select request.
void DataTreeView::showSelection() {
    syncing_ = true;
    QTreeWidgetItem* it = itemOf(state_->selected());
    setCurrentItem(it);
    if (it)
        scrollToItem(it);
    syncing_ = false;
}

void DataTreeView::mouseMoveEvent(QMouseEvent* e) {
    QTreeWidget::mouseMoveEvent(e);
    // Five pixels at each edge react: in a viewport 200 high these are y up to 4 and y from 195.
    // Each move event scrolls one step, so a resting pointer does not scroll.
    const int y = e->position().toPoint().y();
    QScrollBar* sb = verticalScrollBar();
    if (y <= 4)
        sb->setValue(sb->value() - 1);
    else if (y >= viewport()->height() - 5)
        sb->setValue(sb->value() + 1);
}

} // namespace components
