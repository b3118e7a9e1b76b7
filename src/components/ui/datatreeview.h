#pragma once
// The master/detail tree on screen: shows the nodes of its state object and passes the user's expand,
// collapse, select and rename requests to it. Near the top or bottom edge the pointer scrolls the tree.

#include "components/lumdbtree.h"

#include <QTreeWidget>
#include <functional>

namespace components {

class DataTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit DataTreeView(QWidget* parent = nullptr);
    // Shows a state object owned elsewhere (for example by a dictionary picker).
    DataTreeView(TCustomLumDBTreeView& state, QWidget* parent = nullptr);

    TCustomLumDBTreeView& state() { return *state_; }
    void setMasterSource(dataset::DataSet* ds) { state_->setMasterSource(ds); }
    void UpdateNode(TLumDBTreeNode* node) { state_->UpdateNode(node); }

    QTreeWidgetItem* itemOf(const TLumDBTreeNode* node) const;
    TLumDBTreeNode* nodeOf(const QTreeWidgetItem* item) const;

    // A rename the dataset refused; the label is already back.
    std::function<void(const QString& message)> OnEditError;

signals:
    // A node clicked with the mouse (moving with the keyboard does not emit it).
    void nodeClicked(TLumDBTreeNode* node);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void init();
    void rebuild();
    void fill(QTreeWidgetItem* parent, const std::vector<std::unique_ptr<TLumDBTreeNode>>& nodes);
    void showSelection();
    void refreshChildren(QTreeWidgetItem* it, TLumDBTreeNode* n);

    std::unique_ptr<TCustomLumDBTreeView> own_;
    TCustomLumDBTreeView* state_;
    bool syncing_ = false;
    bool localUpdate_ = false;
};

} // namespace components
