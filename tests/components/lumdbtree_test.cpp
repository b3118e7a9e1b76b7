// Without these, the folder tree could show the wrong level, lose a caller's filter, leave stale nodes
// after a dataset closes or write a rename to the wrong record.
#include "components/lumdbtree.h"
#include "testdata.h"

#include <gtest/gtest.h>

using namespace components;
using dataset::FieldType;

namespace {

// PID holds the ID of the parent folder, 0 at the top. Клиенты (1) holds Оптовые (3) and Розница
// (4), Оптовые holds Крупные (5), and Поставщики (2) has no subfolder, so both a folder with an
// expand button and one without are at hand. Nodes are expected in row order.
Table foldersTable() {
    return makeTable(QStringLiteral("CUSCAT"),
                     {{QStringLiteral("ID"), FieldType::Integer, 0, true, true},
                      {QStringLiteral("PID"), FieldType::Integer},
                      {QStringLiteral("NAME"), FieldType::String, 40}},
                     {{1, 0, QStringLiteral("Клиенты")},
                      {2, 0, QStringLiteral("Поставщики")},
                      {3, 1, QStringLiteral("Оптовые")},
                      {4, 1, QStringLiteral("Розница")},
                      {5, 3, QStringLiteral("Крупные")}});
}

// Folder 1 gets two items and folder 2 one. The IDs start at 10, so an item cannot be taken for a
// folder by its number.
Table itemsTable() {
    return makeTable(QStringLiteral("CUSTOMERS"),
                     {{QStringLiteral("ID"), FieldType::Integer, 0, true, true},
                      {QStringLiteral("PID"), FieldType::Integer},
                      {QStringLiteral("NAME"), FieldType::String, 40}},
                     {{10, 1, QStringLiteral("Иванов")},
                      {11, 1, QStringLiteral("Петров")},
                      {12, 2, QStringLiteral("Завод")}});
}

// Looks at one level only; the children of the listed nodes do not show in the result.
QStringList texts(const std::vector<std::unique_ptr<TLumDBTreeNode>>& list) {
    QStringList l;
    for (const auto& n : list)
        l << n->text;
    return l;
}

// The source goes in last, when the field names and the root value are already set: the tests
// expect the top nodes to be there as soon as this returns.
void setupMaster(TCustomLumDBTreeView& tv, dataset::DataSet* ds, const QVariant& root = QStringLiteral("0")) {
    tv.setMasterTreeKeyField(QStringLiteral("ID"));
    tv.setMasterChildField(QStringLiteral("PID"));
    tv.setMasterDisplayField(QStringLiteral("NAME"));
    tv.setRootValue(root);
    tv.setMasterSource(ds);
}

} // namespace

TEST(LumDBTree, RootValueZeroShowsTheTopFoldersWithExpandButtons) {
    Table f = foldersTable();
    TCustomLumDBTreeView tv;
    setupMaster(tv, f.ds.get());
    ASSERT_TRUE(tv.live(NodeKind::Master));
    EXPECT_EQ(texts(tv.items()), (QStringList{"Клиенты", "Поставщики"}));
    EXPECT_TRUE(tv.items()[0]->hasChildren);
    // No folder has PID 2, so there is nothing to expand.
    EXPECT_FALSE(tv.items()[1]->hasChildren);
    EXPECT_TRUE(tv.items()[0]->children.empty()); // read on expansion
    EXPECT_FALSE(f->filtered());                  // the dataset's own filter state is back
    EXPECT_EQ(f->recordCount(), 5);
}

TEST(LumDBTree, EmptyRootValueShowsTheSiblingsOfTheFirstRecord) {
    Table f = foldersTable();
    // Naming PID in the second argument too turns the order round, so PID 3 comes before 1 and 0.
    // With a null root the tree takes its level from the current record, and Крупные is alone in
    // folder 3.
    f->setIndex(QStringLiteral("PID"), QStringLiteral("PID")); // first: Крупные, in folder 3
    TCustomLumDBTreeView tv;
    setupMaster(tv, f.ds.get(), QVariant());
    EXPECT_EQ(texts(tv.items()), (QStringList{"Крупные"}));
}

TEST(LumDBTree, ExpandReadsChildrenAndCollapseKeepsTheButton) {
    Table f = foldersTable();
    TCustomLumDBTreeView tv;
    setupMaster(tv, f.ds.get());
    TLumDBTreeNode* clients = tv.items()[0].get();
    ASSERT_TRUE(tv.expand(clients));
    EXPECT_EQ(texts(clients->children), (QStringList{"Оптовые", "Розница"}));
    EXPECT_TRUE(clients->children[0]->hasChildren);
    EXPECT_EQ(clients->children[0]->parent, clients);
    // Collapsing destroys the child nodes, so pointers to them end here. The hasChildren flag must
    // stay, or the folder could not be opened again.
    ASSERT_TRUE(tv.collapse(clients));
    EXPECT_TRUE(clients->children.empty());
    EXPECT_TRUE(clients->hasChildren);
    // Rows added meanwhile are read on the next expansion.
    f->appendRecord({6, 1, QStringLiteral("Новые")});
    tv.expand(clients);
    EXPECT_EQ(texts(clients->children), (QStringList{"Оптовые", "Розница", "Новые"}));
}

TEST(LumDBTree, CallersFilterStaysAndLimitsTheChildren) {
    Table f = foldersTable();
    f->setFilter(QStringLiteral("NAME<>'Розница'"));
    f->setFiltered(true);
    TCustomLumDBTreeView tv;
    setupMaster(tv, f.ds.get());
    // Folder 1 holds records 3 and 4, and the caller's filter hides 4. The tree has to combine its
    // own condition on PID with that filter instead of replacing it.
    tv.expand(tv.items()[0].get());
    EXPECT_EQ(texts(tv.items()[0]->children), (QStringList{"Оптовые"}));
    EXPECT_EQ(f->filter(), QStringLiteral("NAME<>'Розница'"));
    EXPECT_TRUE(f->filtered());
    // Five records less Розница. Fewer would mean that the condition for the children was left in
    // the filter.
    EXPECT_EQ(f->recordCount(), 4);
}

TEST(LumDBTree, SelectingANodeMovesTheDatasetAndScrollingSelectsTheNode) {
    Table f = foldersTable();
    TCustomLumDBTreeView tv;
    setupMaster(tv, f.ds.get());
    EXPECT_EQ(tv.selected(), tv.items()[0].get()); // the current record's node
    tv.select(tv.items()[1].get());
    EXPECT_EQ(currentName(*f), QStringLiteral("Поставщики"));
    // Record 4 has a node only while folder 1 is expanded, so this must come before the locate
    // that is to select it.
    tv.expand(tv.items()[0].get());
    f->locate(QStringLiteral("ID"), 4);
    ASSERT_NE(tv.selected(), nullptr);
    EXPECT_EQ(tv.selected()->text, QStringLiteral("Розница"));
}

TEST(LumDBTree, RenamingWritesTheDisplayFieldAndFailureRestoresTheLabel) {
    Table f = foldersTable();
    TCustomLumDBTreeView tv;
    setupMaster(tv, f.ds.get());
    TLumDBTreeNode* suppliers = tv.items()[1].get();
    ASSERT_TRUE(tv.canEdit(suppliers));
    tv.editLabel(suppliers, QStringLiteral("Производители"));
    EXPECT_EQ(suppliers->text, QStringLiteral("Производители"));
    EXPECT_EQ(f->lookup(QStringLiteral("ID"), 2, QStringLiteral("NAME")).toString(),
              QStringLiteral("Производители"));

    // The exception comes from inside post, when the dataset is already in the edit state. The
    // tree must therefore put the old label back, cancel the edit and still let the caller see the
    // error.
    f->beforePost = [](dataset::DataSet&) { throw dataset::EDatabaseError(QStringLiteral("нельзя")); };
    EXPECT_THROW(tv.editLabel(suppliers, QStringLiteral("Другое")), dataset::EDatabaseError);
    EXPECT_EQ(suppliers->text, QStringLiteral("Производители"));
    EXPECT_EQ(f->state(), dataset::DataSetState::Browse);
    f->setReadOnly(true);
    EXPECT_FALSE(tv.canEdit(suppliers));
}

TEST(LumDBTree, RenameFromTheDatasetUpdatesTheNode) {
    Table f = foldersTable();
    TCustomLumDBTreeView tv;
    setupMaster(tv, f.ds.get());
    f->locate(QStringLiteral("ID"), 2);
    // The edit goes past the tree, so the new label can only come from the dataset's notice of the
    // change.
    f->edit();
    f->setValue(QStringLiteral("NAME"), QStringLiteral("Поставщики ООО"));
    f->post();
    EXPECT_EQ(tv.items()[1]->text, QStringLiteral("Поставщики ООО"));
}

TEST(LumDBTree, DetailNodesAppearUnderTheirFolderAndGoWithTheDetailDataset) {
    Table f = foldersTable();
    Table d = itemsTable();
    // Links the items to the current folder: while master record 1 is current, d shows only the
    // rows with PID 1. The tree has to read the items of other folders in spite of this link.
    d->setMaster(f.ds.get(), QStringLiteral("ID"), QStringLiteral("PID"));
    TCustomLumDBTreeView tv;
    // The detail side is set up before the master side, so the detail fields are known when
    // setupMaster builds the top nodes.
    tv.setDetailKeyField(QStringLiteral("ID"));
    tv.setDetailChildField(QStringLiteral("PID"));
    tv.setDetailDisplayField(QStringLiteral("NAME"));
    tv.setDetailSource(d.ds.get());
    setupMaster(tv, f.ds.get());
    ASSERT_TRUE(tv.live(NodeKind::Detail));
    TLumDBTreeNode* clients = tv.items()[0].get();
    tv.expand(clients);
    // Subfolders come first and items after them, so index 2 is the first item.
    EXPECT_EQ(texts(clients->children), (QStringList{"Оптовые", "Розница", "Иванов", "Петров"}));
    EXPECT_EQ(clients->children[2]->kind, NodeKind::Detail);
    EXPECT_TRUE(tv.items()[1]->hasChildren); // Поставщики holds one item

    // An item can be current in d only while its folder is current in f, so selecting the node has
    // to move both datasets.
    tv.select(clients->children[3].get());
    EXPECT_EQ(currentName(*f), QStringLiteral("Клиенты"));
    EXPECT_EQ(currentName(*d), QStringLiteral("Петров"));

    // A new item of the expanded folder shows up.
    d->appendRecord({13, 1, QStringLiteral("Сидоров")});
    // Fetched again because the append may have rebuilt the nodes, which would leave the earlier
    // pointer dangling.
    clients = tv.items()[0].get();
    EXPECT_EQ(texts(clients->children).last(), QStringLiteral("Сидоров"));

    // The detail goes first to show that only its own nodes leave. Closing the master then empties
    // the whole tree, and the selection must not keep pointing at a destroyed node.
    d->close();
    EXPECT_FALSE(tv.live(NodeKind::Detail));
    EXPECT_EQ(texts(tv.items()[0]->children), (QStringList{"Оптовые", "Розница"}));
    f->close();
    EXPECT_TRUE(tv.items().empty());
    EXPECT_EQ(tv.selected(), nullptr);
}

TEST(LumDBTree, UnsupportedFieldTypeIsRefusedWithItsName) {
    Table f = foldersTable();
    TCustomLumDBTreeView tv;
    setupMaster(tv, f.ds.get());
    try {
        // The source is already attached, so the name is checked at once and the setter itself
        // throws.
        tv.setMasterChildField(QStringLiteral("NAME"));
        FAIL() << "a text child field was accepted";
    } catch (const ELumDBTreeViewError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Field 'NAME' is of an unsupported type"));
    }
    EXPECT_EQ(tv.masterField(TCustomLumDBTreeView::ChildField), QStringLiteral("NAME")); // the name is kept
    // Puts a usable child field back, so that the refusals below depend only on the display and
    // icon fields.
    tv.setMasterChildField(QStringLiteral("PID"));
    EXPECT_NO_THROW(tv.setMasterDisplayField(QStringLiteral("ID"))); // numbers may be shown
    EXPECT_THROW(tv.setMasterIconField(QStringLiteral("NAME")), ELumDBTreeViewError);
}

TEST(LumDBTree, OnHasChildrenDecidesTheExpandButton) {
    Table f = foldersTable();
    TCustomLumDBTreeView tv;
    // Set before the source, because the top nodes and their buttons are made in setupMaster. The
    // answers are the opposite of what the data gives, so they can only come from the handler.
    tv.OnHasChildren = [](TLumDBTreeNode& n, bool& has) { has = n.text == QStringLiteral("Поставщики"); };
    setupMaster(tv, f.ds.get());
    EXPECT_FALSE(tv.items()[0]->hasChildren);
    EXPECT_TRUE(tv.items()[1]->hasChildren);
}

TEST(LumDBTree, QuoteInAParentKeyStaysInsideTheFilterText) {
    Table f = makeTable(QStringLiteral("T"),
                        {{QStringLiteral("ID"), FieldType::Integer},
                         {QStringLiteral("PID"), FieldType::Integer},
                         {QStringLiteral("NAME"), FieldType::String}},
                        {{1, 0, QStringLiteral("a")}});
    TCustomLumDBTreeView tv;
    try {
        // Pasted unescaped between quotes, this value would close the text after 0 and add a
        // condition that is true for the row named a, which would then show as a top node.
        setupMaster(tv, f.ds.get(), QStringLiteral("0' OR NAME<>'"));
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(tv.items().empty());
    EXPECT_FALSE(f->filtered());
}
