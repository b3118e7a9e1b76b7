#pragma once
// The state of a master/detail tree: a self-referencing master dataset shown as a tree (each record
// names its parent in the child field) with, under each master node, the detail records that belong
// to it. Children are read when a node is expanded; selecting a node moves the datasets, moving the
// datasets selects the node, renaming a node writes the display field. The widget in ui/ shows the
// nodes and forwards the user's expand, collapse, select and rename requests.

#include "platform/dataset/dataset.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace components {

class ELumDBTreeViewError : public std::runtime_error {
public:
    explicit ELumDBTreeViewError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

enum class NodeKind { Master, Detail };

struct TLumDBTreeNode {
    NodeKind kind = NodeKind::Master;
    QVariant key;
    QString text;
    int imageIndex = 0;
    bool hasChildren = false; // shows an expand button
    bool expanded = false;
    TLumDBTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<TLumDBTreeNode>> children;
};

class TCustomLumDBTreeView : public QObject {
    Q_OBJECT
public:
    // Field property indexes.
    enum FieldIndex { KeyField = 0, ChildField = 1, DisplayField = 2, IconField = 3 };

    explicit TCustomLumDBTreeView(QObject* parent = nullptr);
    ~TCustomLumDBTreeView() override;

    void setMasterSource(dataset::DataSet* ds);
    void setDetailSource(dataset::DataSet* ds);
    dataset::DataSet* masterSource() const { return link(NodeKind::Master).ds.data(); }
    dataset::DataSet* detailSource() const { return link(NodeKind::Detail).ds.data(); }

    // Names of the fields (index as FieldIndex). Setting one checks the field's type while the link is
    // active (ELumDBTreeViewError) and, but for the icon field, activates the link again.
    void setMasterField(int index, const QString& name);
    void setDetailField(int index, const QString& name);
    QString masterField(int index) const { return link(NodeKind::Master).names[std::size_t(index)]; }
    QString detailField(int index) const { return link(NodeKind::Detail).names[std::size_t(index)]; }
    void setMasterTreeKeyField(const QString& n) { setMasterField(KeyField, n); }
    void setMasterChildField(const QString& n) { setMasterField(ChildField, n); }
    void setMasterDisplayField(const QString& n) { setMasterField(DisplayField, n); }
    void setMasterIconField(const QString& n) { setMasterField(IconField, n); }
    void setDetailKeyField(const QString& n) { setDetailField(KeyField, n); }
    void setDetailChildField(const QString& n) { setDetailField(ChildField, n); }
    void setDetailDisplayField(const QString& n) { setDetailField(DisplayField, n); }
    void setDetailIconField(const QString& n) { setDetailField(IconField, n); }

    // Child-field value of the top-level records; empty: that of the first master record.
    void setRootValue(const QVariant& v);
    const QVariant& rootValue() const { return rootValue_; }

    // While locked, dataset and node events are ignored.
    bool UpdateLocked() const { return locked_ > 0; }
    void SetUpdateLocked(bool on);

    // Decides whether a new master node shows an expand button.
    std::function<void(TLumDBTreeNode& node, bool& hasChildren)> OnHasChildren;

    // ---- Nodes
    const std::vector<std::unique_ptr<TLumDBTreeNode>>& items() const { return top_; }
    TLumDBTreeNode* selected() const { return selected_; }
    // First node in tree order of that kind and key.
    TLumDBTreeNode* findNode(NodeKind kind, const QVariant& key) const;
    bool live(NodeKind kind) const { return link(kind).live; }

    // Rebuilds the children of a node, or the top level for none.
    void UpdateNode(TLumDBTreeNode* node);
    // The user's requests; each returns whether it was allowed.
    bool expand(TLumDBTreeNode* node);
    bool collapse(TLumDBTreeNode* node);
    void select(TLumDBTreeNode* node);
    bool canEdit(const TLumDBTreeNode* node) const;
    // Writes the new label into the display field; a failed post restores the old label and rethrows.
    void editLabel(TLumDBTreeNode* node, const QString& text);

signals:
    // The nodes were rebuilt or removed; node pointers held by a view are stale.
    void nodesChanged();
    void selectionChanged();
    void nodeTextChanged(TLumDBTreeNode* node);

private:
    struct Link {
        QPointer<dataset::DataSet> ds;
        std::array<QString, 4> names;
        std::array<dataset::Field*, 4> fields{};
        bool live = false;
        std::optional<dataset::Bookmark> bookmark;
        int recordCount = -1;
        dataset::DataSetState state = dataset::DataSetState::Inactive;
        std::vector<QMetaObject::Connection> connections;
    };
    class Lock;

    Link& link(NodeKind k) { return k == NodeKind::Master ? master_ : detail_; }
    const Link& link(NodeKind k) const { return k == NodeKind::Master ? master_ : detail_; }
    void attach(NodeKind k, dataset::DataSet* ds);
    void setField(NodeKind k, int index, const QString& name);
    dataset::Field* resolve(NodeKind k, int index);
    void linkActive(NodeKind k);
    void onReset(NodeKind k);
    void onScroll(NodeKind k);
    void onRowChanged(NodeKind k);
    void recordChanged(NodeKind k);
    void selectCurrent(NodeKind k);
    void rememberBookmarks();
    void setSelected(TLumDBTreeNode* n);
    void clearNodes();
    void deleteDetailNodes(std::vector<std::unique_ptr<TLumDBTreeNode>>& list);
    bool ignoring() const { return locked_ > 0 || busy_ > 0; }
    QVariant currentKey(NodeKind k) const;

    Link master_;
    Link detail_;
    QVariant rootValue_;
    int locked_ = 0;
    int busy_ = 0;
    std::vector<std::unique_ptr<TLumDBTreeNode>> top_;
    TLumDBTreeNode* selected_ = nullptr;
};

} // namespace components
