// Without these, the picker could return a key after Cancel, drop a caller's filter, add records
// without a real key, or move records into the wrong folder.
#include "components/dictionary.h"
#include "testdata.h"

#include <deque>
#include <gtest/gtest.h>

using namespace components;
using dataset::FieldType;

namespace {

// Takes the place of the message boxes. Errors and questions are kept in the order they came, so a
// test can compare whole lists, while info and warning texts are dropped.
class FakePrompt : public base::Prompt {
public:
    QStringList errors, questions;
    // Replies to question() are used up from the front. An empty queue means yes, so a test has to
    // queue false to see an action declined.
    std::deque<bool> answers;
    void info(const QString&) override {}
    void warning(const QString&) override {}
    void error(const QString& m) override { errors << m; }
    bool question(const QString& m) override {
        questions << m;
        if (answers.empty())
            return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    bool password(const base::PasswordRequest&) override { return false; }
};

// PID holds the parent's ID and 0 marks a top folder. Folder 3 sits under folder 1, so the top
// level of the tree has two nodes: items()[0] is folder 1 and items()[1] is folder 2.
Table folders() {
    return makeTable(QStringLiteral("CUSCAT"),
                     {{QStringLiteral("ID"), FieldType::Integer, 0, true, true},
                      {QStringLiteral("PID"), FieldType::Integer},
                      {QStringLiteral("NAME"), FieldType::String, 40}},
                     {{1, 0, QStringLiteral("Клиенты")},
                      {2, 0, QStringLiteral("Поставщики")},
                      {3, 1, QStringLiteral("Оптовые")}});
}

// PID names the folder in folders() that holds the item: 1 and 10 lie in folder 1, 11 in folder 2,
// 12 in subfolder 3.
Table customers() {
    Table t = makeTable(QStringLiteral("CUSTOMERS"),
                        {{QStringLiteral("ID"), FieldType::Integer, 0, true, true},
                         {QStringLiteral("PID"), FieldType::Integer},
                         {QStringLiteral("NAME"), FieldType::String, 40},
                         {QStringLiteral("ZType"), FieldType::Integer},
                         {QStringLiteral("INQ"), FieldType::Double},
                         {QStringLiteral("OUTQ"), FieldType::Double}},
                        {{1, 1, QStringLiteral("Основной склад"), 0, 0.0, 0.0},
                         {10, 1, QStringLiteral("Иванов"), 2, 5.0, 0.0},
                         {11, 2, QStringLiteral("Завод Окна"), 2, 0.0, 0.0},
                         {12, 3, QStringLiteral("Петров"), 1, 0.0, 3.0}});
    // dictionaryGeneratorForTag maps 5 to CUSTOMERS. Without the tag, adding is refused unless the
    // context names a generator.
    t->setTag(5);
    return t;
}

// Supplies a scripted user and scripted key sources. A test sets names, prompt.answers and the
// fail flags before an action, then reads asked, storeCalls and prompt.errors.
class DictionaryTest : public ::testing::Test {
protected:
    FakePrompt prompt;
    DictionaryContext context;
    std::deque<NameRequest> names; // what the user types, in turn; none left: Cancel
    // Requests are copied as the dictionary sent them, before the typed name goes in, so the
    // presets can be checked.
    std::vector<NameRequest> asked;
    QStringList storeCalls;
    bool storeFails = false, offersFail = false;
    // Starts above the IDs in the test tables and is easy to tell from 500, the offers key.
    long long nextKey = 100;

    // The context and prompt go in as pointers and the callbacks capture this, so the fixture must
    // outlive the state. A later change to context, names or a fail flag is seen by a state that
    // already exists.
    TDictState::Services services() {
        TDictState::Services s;
        s.context = &context;
        s.prompt = &prompt;
        s.keys.store = [this](const QString& table) -> long long {
            storeCalls << table;
            if (storeFails)
                throw dataset::EDatabaseError(QStringLiteral("нет генератора"));
            return nextKey++;
        };
        s.keys.offers = [this](const QString&) -> long long {
            if (offersFail)
                throw dataset::EDatabaseError(QStringLiteral("нет генератора заказов"));
            return 500;
        };
        // Plays the name dialog. Only the name and kind of the queued entry are copied back, and
        // an empty name gives false, the same answer as Cancel.
        s.queryName = [this](NameRequest& r) {
            asked.push_back(r);
            if (names.empty())
                return false;
            const NameRequest typed = names.front();
            names.pop_front();
            r.name = typed.name;
            r.kind = typed.kind;
            return !r.name.isEmpty();
        };
        return s;
    }
};

QStringList namesOf(dataset::DataSet& ds) {
    QStringList l;
    for (int i = 0; i < ds.recordCount(); ++i)
        l << ds.displayTextAt(i, ds.fieldByName(QStringLiteral("NAME")));
    return l;
}

} // namespace

TEST(DictionaryGenerators, TagsOneToSevenHaveTables) {
    EXPECT_EQ(dictionaryGeneratorForTag(1), QStringLiteral("GOODS"));
    EXPECT_EQ(dictionaryGeneratorForTag(5), QStringLiteral("CUSTOMERS"));
    EXPECT_EQ(dictionaryGeneratorForTag(7), QStringLiteral("CLIENTS"));
    EXPECT_EQ(dictionaryGeneratorForTag(0), QString());
    EXPECT_EQ(dictionaryGeneratorForTag(8), QString());
}

TEST_F(DictionaryTest, FlatDictionaryHidesFoldersAndReturnsTheItemOnlyAfterOk) {
    Table items = customers();
    // The braces hold the folder set, the item set and the editing switch. A null folder set makes
    // the dictionary flat.
    TDictState s({nullptr, items.ds.get(), true}, services());
    s.activate();
    EXPECT_FALSE(s.folderPanelVisible());
    EXPECT_TRUE(s.detailPanelVisible());
    EXPECT_FALSE(s.moveAvailable());
    EXPECT_FALSE(s.hideFoldersAvailable());
    items->locate(QStringLiteral("ID"), 11);
    EXPECT_EQ(s.result(true), 11);
    EXPECT_EQ(s.result(false), -1);
}

TEST_F(DictionaryTest, FolderPickerReturnsTheFolder) {
    Table f = folders();
    TDictState s({f.ds.get(), nullptr, true}, services());
    s.activate();
    EXPECT_TRUE(s.folderPanelVisible());
    EXPECT_FALSE(s.detailPanelVisible());
    ASSERT_FALSE(s.tree().items().empty());
    s.folderClicked(s.tree().items()[1].get());
    EXPECT_EQ(s.result(true), 2);
}

TEST_F(DictionaryTest, ClickedFolderFiltersItemsAndTheCallersFilterStays) {
    Table f = folders();
    Table items = customers();
    // Lets through ZType 2 and 0, so 1, 10 and 11 pass, and 12, with ZType 1, is out whatever
    // folder is chosen.
    items->setFilter(QStringLiteral("ZType=2 OR ZType=0"));
    items->setFiltered(true);
    {
        // The inner block ends the state's life before the last checks, since the caller's filter
        // must be back in place once the state is destroyed.
        TDictState s({f.ds.get(), items.ds.get(), true}, services());
        s.activate();
        // Until a folder is clicked every folder's items are listed.
        EXPECT_EQ(namesOf(*items), (QStringList{"Основной склад", "Иванов", "Завод Окна"}));
        s.folderClicked(s.tree().items()[0].get()); // Клиенты
        EXPECT_EQ(namesOf(*items), (QStringList{"Основной склад", "Иванов"}));
        // HideFolders is a toggle. With the panel hidden the folder condition is lifted and the
        // caller's three rows return; shown again, the earlier click still counts and two rows
        // remain.
        s.HideFolders();
        EXPECT_FALSE(s.folderPanelVisible());
        EXPECT_EQ(s.hideFoldersCaption(), QStringLiteral("Показать папки"));
        EXPECT_EQ(namesOf(*items).size(), 3);
        s.HideFolders();
        EXPECT_EQ(s.hideFoldersCaption(), QStringLiteral("Скрыть папки"));
        EXPECT_EQ(namesOf(*items).size(), 2);
    }
    EXPECT_EQ(items->filter(), QStringLiteral("ZType=2 OR ZType=0"));
    EXPECT_TRUE(items->filtered());
    EXPECT_EQ(namesOf(*items).size(), 3);
    EXPECT_FALSE(f->filtered());
    EXPECT_FALSE(items->onFilterRecord);
}

TEST_F(DictionaryTest, SearchFromStartHidesNamesThatOnlyContainTheText) {
    Table items = customers();
    TDictState s({nullptr, items.ds.get(), true}, services());
    s.activate();
    // The text is matched in any case and anywhere in the name, so ОКНА finds the second word of
    // Завод Окна.
    s.setSearchText(QStringLiteral("ОКНА"));
    EXPECT_EQ(namesOf(*items), (QStringList{"Завод Окна"}));
    s.setSearchFromStart(true);
    EXPECT_TRUE(namesOf(*items).isEmpty());
    s.setSearchText(QStringLiteral("зав"));
    EXPECT_EQ(namesOf(*items), (QStringList{"Завод Окна"}));
}

// A row stays if either column is non-zero: 10 has INQ 5 and 12 has OUTQ 3, while 1 and 11 have
// zero in both and go.
TEST_F(DictionaryTest, HideZeroMovementLooksAtReceiptAndIssueColumns) {
    Table items = customers();
    items->fieldByName(QStringLiteral("INQ")).setDisplayLabel(QStringLiteral("Приход"));
    items->fieldByName(QStringLiteral("OUTQ")).setDisplayLabel(QStringLiteral("Расход"));
    TDictState s({nullptr, items.ds.get(), true}, services());
    s.activate();
    items->locate(QStringLiteral("ID"), 12);
    s.setHideZeroMovement(true);
    EXPECT_EQ(namesOf(*items), (QStringList{"Иванов", "Петров"}));
    EXPECT_EQ(currentName(*items), QStringLiteral("Петров")); // still passes: stays current
}

TEST_F(DictionaryTest, AddTakesAStoreKeyAndTheClickedFolder) {
    Table f = folders();
    Table items = customers();
    TDictState s({f.ds.get(), items.ds.get(), true}, services());
    s.activate();
    s.folderClicked(s.tree().items()[1].get()); // Поставщики
    names.push_back({{}, {}, QStringLiteral("Стекольный завод"), false, PkOffice});
    ASSERT_TRUE(s.AddCustomer());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, QStringLiteral("Создание"));
    EXPECT_EQ(asked[0].name, QStringLiteral("? Без Имени"));
    EXPECT_TRUE(asked[0].showKinds); // the customers dictionary
    EXPECT_EQ(storeCalls, QStringList{"CUSTOMERS"});
    EXPECT_EQ(items->fieldByName(QStringLiteral("ID")).asInteger(), 100);
    EXPECT_EQ(items->fieldByName(QStringLiteral("PID")).asInteger(), 2);
    EXPECT_EQ(items->fieldByName(QStringLiteral("ZType")).asInteger(), PkOffice);
    EXPECT_EQ(currentName(*items), QStringLiteral("Стекольный завод"));
}

TEST_F(DictionaryTest, AddingWithAnEmptyNameOrCancelAddsNothing) {
    Table items = customers();
    TDictState s({nullptr, items.ds.get(), true}, services());
    s.activate();
    EXPECT_FALSE(s.AddCustomer()); // Cancel
    names.push_back({{}, {}, QString(), false, PkClient});
    EXPECT_FALSE(s.AddCustomer()); // empty name
    EXPECT_EQ(items->recordCount(), 4);
    // The name is asked for before the key, so backing out doesn't use up a generator value.
    EXPECT_TRUE(storeCalls.isEmpty());
}

TEST_F(DictionaryTest, KeyFallsBackToOffersAndIsRefusedWhenBothFail) {
    Table items = customers();
    TDictState s({nullptr, items.ds.get(), true}, services());
    s.activate();
    // The store source now throws, and the exception has to stay inside AddCustomer, which goes on
    // to the offers key, 500.
    storeFails = true;
    names.push_back({{}, {}, QStringLiteral("А"), false, PkClient});
    ASSERT_TRUE(s.AddCustomer());
    EXPECT_EQ(items->fieldByName(QStringLiteral("ID")).asInteger(), 500);
    EXPECT_EQ(items->fieldByName(QStringLiteral("PID")).asInteger(), 1); // no folders
    offersFail = true;
    names.push_back({{}, {}, QStringLiteral("Б"), false, PkClient});
    EXPECT_FALSE(s.AddCustomer());
    EXPECT_EQ(items->recordCount(), 5);
    // There is a single error for both attempts: falling back to offers is silent, and the user is
    // told when neither source gives a key.
    ASSERT_EQ(prompt.errors.size(), 1);
    EXPECT_TRUE(prompt.errors[0].startsWith(QStringLiteral("Не удалось получить новый ключ")));
}

TEST_F(DictionaryTest, DatasetWithoutAGeneratorRefusesToAdd) {
    Table items = customers();
    items->setTag(0);
    TDictState s({nullptr, items.ds.get(), true}, services());
    names.push_back({{}, {}, QStringLiteral("А"), false, PkClient});
    EXPECT_FALSE(s.AddCustomer());
    EXPECT_EQ(prompt.errors.size(), 1);
    EXPECT_TRUE(storeCalls.isEmpty());
    // A name given by the caller is used instead.
    context.generatorName = QStringLiteral("GOODS");
    // The same name is queued again, so the result doesn't depend on whether the refused call took
    // the first one. The state reads the generator name when it adds, which is why setting it
    // after construction works.
    names.push_back({{}, {}, QStringLiteral("А"), false, PkClient});
    EXPECT_TRUE(s.AddCustomer());
    EXPECT_EQ(storeCalls, QStringList{"GOODS"});
}

TEST_F(DictionaryTest, RenameAndDeleteFollowTheRules) {
    Table items = customers();
    TDictState s({nullptr, items.ds.get(), true}, services());
    s.activate();
    items->locate(QStringLiteral("ID"), 12);
    // Renaming covers the kind too: the dialog opens with PkManager, the ZType 1 of record 12, and
    // PkOffice is what gets stored.
    names.push_back({{}, {}, QStringLiteral("Петров А."), false, PkOffice});
    ASSERT_TRUE(s.RenCust());
    EXPECT_EQ(asked.back().name, QStringLiteral("Петров"));
    EXPECT_EQ(asked.back().kind, PkManager); // preset from the record
    EXPECT_TRUE(asked.back().showKinds);
    EXPECT_EQ(currentName(*items), QStringLiteral("Петров А."));
    EXPECT_EQ(items->fieldByName(QStringLiteral("ZType")).asInteger(), PkOffice);

    items->locate(QStringLiteral("ID"), 1);
    EXPECT_FALSE(s.DelCustomer());
    EXPECT_EQ(prompt.errors, QStringList{"Это лицо не возможно удалить!"});
    items->locate(QStringLiteral("ID"), 10);
    prompt.answers = {false};
    EXPECT_FALSE(s.DelCustomer());
    EXPECT_EQ(prompt.questions.back(), QStringLiteral("Удалить Иванов ?"));
    // The single false has been used up, so the question is now answered yes. The declined call
    // left the cursor on record 10, so that record is deleted.
    EXPECT_TRUE(s.DelCustomer());
    EXPECT_FALSE(items->locate(QStringLiteral("ID"), 10));
    // The last record can be deleted too.
    items->last();
    EXPECT_TRUE(s.DelCustomer());
    EXPECT_EQ(items->recordCount(), 2);
}

TEST_F(DictionaryTest, EditingActionsNeedTheEditingSwitch) {
    Table items = customers();
    TDictState s({nullptr, items.ds.get(), false}, services());
    // A name is ready and the prompt says yes by default, so neither Cancel nor a declined
    // question can explain the refusals.
    names.push_back({{}, {}, QStringLiteral("А"), false, PkClient});
    EXPECT_FALSE(s.AddCustomer());
    EXPECT_FALSE(s.DelCustomer());
    EXPECT_TRUE(asked.empty());
}

TEST_F(DictionaryTest, MoveSetsTheFolderOfEverySelectedItemAndApplies) {
    Table f = folders();
    Table items = customers();
    // Move has to write to a set its owner keeps read-only, so the flag must be lifted for the
    // move and put back afterwards.
    items->setReadOnly(true);
    TDictState s({f.ds.get(), items.ds.get(), true}, services());
    s.activate();
    items->locate(QStringLiteral("ID"), 10);
    s.selection().SetCurrentRowSelected(true);
    items->locate(QStringLiteral("ID"), 11);
    s.selection().SetCurrentRowSelected(true);
    // The callback supplies the target folder's ID, and 0 stands for no choice. The selection
    // survives this refusal, so the next call still moves both rows.
    EXPECT_FALSE(s.Move([] { return 0LL; })); // no folder chosen
    ASSERT_TRUE(s.Move([] { return 3LL; }));
    EXPECT_EQ(s.selection().GetCount(), 0);
    EXPECT_TRUE(items->readOnly());
    EXPECT_TRUE(items->filtered());
    // valueOf reads the provider, not the data set, so these checks prove the change was applied
    // and not merely posted. Record 12 was in folder 3 from the start; record 1 was not selected.
    EXPECT_EQ(items.provider->valueOf(10, QStringLiteral("PID")), QVariant(3));
    EXPECT_EQ(items.provider->valueOf(11, QStringLiteral("PID")), QVariant(3));
    EXPECT_EQ(items.provider->valueOf(12, QStringLiteral("PID")), QVariant(3));
    EXPECT_EQ(items.provider->valueOf(1, QStringLiteral("PID")), QVariant(1));
}

TEST_F(DictionaryTest, MoveFailureKeepsWhatWasMovedAndReports) {
    Table f = folders();
    Table items = customers();
    TDictState s({f.ds.get(), items.ds.get(), true}, services());
    s.activate();
    items->locate(QStringLiteral("ID"), 10);
    s.selection().SetCurrentRowSelected(true);
    items->locate(QStringLiteral("ID"), 11);
    s.selection().SetCurrentRowSelected(true);
    // Makes one post of the move fail: record 10 goes through, 11 throws. Move still returns true,
    // and the failure reaches the user through the prompt.
    items->beforePost = [](dataset::DataSet& ds) {
        if (ds.fieldByName(QStringLiteral("ID")).asInteger() == 11)
            throw dataset::EDatabaseError(QStringLiteral("запись занята"));
    };
    EXPECT_TRUE(s.Move([] { return 3LL; }));
    EXPECT_EQ(prompt.errors, QStringList{"запись занята"});
    EXPECT_EQ(items.provider->valueOf(10, QStringLiteral("PID")), QVariant(3));
    EXPECT_EQ(items.provider->valueOf(11, QStringLiteral("PID")), QVariant(2));
    // The edit of record 11 must not stay behind as a pending change, or a later apply could send
    // it.
    EXPECT_EQ(items->changeCount(), 0);
    EXPECT_EQ(s.selection().GetCount(), 2); // kept so the user can try again
}

TEST_F(DictionaryTest, FoldersAreCreatedUnderTheRightParentAndGuardedOnDelete) {
    Table f = folders();
    TDictState s({f.ds.get(), nullptr, true}, services());
    s.activate();
    s.folderClicked(s.tree().items()[0].get()); // Клиенты
    names.push_back({{}, {}, QStringLiteral("Дилеры"), false, PkClient});
    // A subfolder gets the clicked folder as its parent, so its PID is 1. The key is asked for
    // under CUSCAT, the folder table's name.
    ASSERT_TRUE(s.CrtSubFolder());
    EXPECT_EQ(storeCalls, QStringList{"CUSCAT"});
    EXPECT_EQ(f->lookup(QStringLiteral("NAME"), QStringLiteral("Дилеры"), QStringLiteral("PID")),
              QVariant(1));

    s.folderClicked(s.tree().items()[1].get()); // Поставщики, a top folder
    names.push_back({{}, {}, QStringLiteral("Партнёры"), false, PkClient});
    ASSERT_TRUE(s.CrtFolder());
    EXPECT_EQ(f->lookup(QStringLiteral("NAME"), QStringLiteral("Партнёры"), QStringLiteral("PID")),
              QVariant(0));
    QStringList top;
    for (const auto& n : s.tree().items())
        top << n->text;
    EXPECT_EQ(top, (QStringList{"Клиенты", "Поставщики", "Партнёры"}));

    // Folder 1 now has two subfolders, Оптовые and Дилеры, which blocks deleting it. Folder 2 has
    // none, and no item set is attached, so it can go.
    s.folderClicked(s.tree().items()[0].get());
    EXPECT_FALSE(s.DelFolder());
    EXPECT_EQ(prompt.errors, QStringList{"Выбраную папку нельзя удалять!\nВ папке есть вложеные папки!"});
    s.folderClicked(s.tree().items()[1].get());
    EXPECT_TRUE(s.DelFolder());
    EXPECT_TRUE(f->lookup(QStringLiteral("ID"), 2, QStringLiteral("NAME")).isNull());
}

// Before, a folder holding items was deleted and its items were left pointing at a folder that no
// longer existed, missing from every folder view.
TEST_F(DictionaryTest, AFolderThatHoldsItemsIsNotDeleted) {
    Table f = folders();
    Table items = customers();
    // The user's filter hides the folder's only item; it still counts.
    items->setFilter(QStringLiteral("ZType=0"));
    items->setFiltered(true);
    TDictState s({f.ds.get(), items.ds.get(), true}, services());
    s.activate();
    s.folderClicked(s.tree().items()[1].get()); // Поставщики holds "Завод Окна"
    // Item 11 has ZType 2 and is hidden by ZType=0, so the check has to look past the filter, and
    // the filter must be on again afterwards.
    EXPECT_FALSE(s.DelFolder());
    EXPECT_EQ(prompt.errors, QStringList{"Выбраную папку нельзя удалять!\nВ папке есть записи!"});
    EXPECT_FALSE(f->lookup(QStringLiteral("ID"), 2, QStringLiteral("NAME")).isNull());
    EXPECT_TRUE(items->filtered());
    // Emptied, it goes.
    items->setFiltered(false);
    ASSERT_TRUE(items->locate(QStringLiteral("ID"), 11));
    items->deleteRecord();
    items->setFiltered(true);
    EXPECT_TRUE(s.DelFolder());
    EXPECT_TRUE(f->lookup(QStringLiteral("ID"), 2, QStringLiteral("NAME")).isNull());
}

// A dictionary whose folders each own their items (the leftovers of one profile, the rows of one
// saved state) listed every folder's items under the first folder until one was clicked, which
// showed one profile's leftovers as another's. Asked for, the current folder filters at once.
TEST_F(DictionaryTest, TheCurrentFolderFiltersAtOnceWhenAskedFor) {
    Table f = folders();
    Table items = customers();
    // Makes folder 1 the current record, which is what the fourth constructor flag filters by
    // before any click.
    f->first(); // Клиенты
    {
        TDictState s({f.ds.get(), items.ds.get(), true, true}, services());
        s.activate();
        EXPECT_EQ(namesOf(*items), (QStringList{"Основной склад", "Иванов"}));
        s.folderClicked(s.tree().items()[1].get()); // Поставщики
        EXPECT_EQ(namesOf(*items), (QStringList{"Завод Окна"}));
    }
    EXPECT_EQ(namesOf(*items).size(), 4);
}
