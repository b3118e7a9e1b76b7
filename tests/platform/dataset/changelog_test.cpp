// Edits reach the database only through applyUpdates; a lost, doubled or silently dropped change is
// an order that differs from what the user saved.
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace dataset;
using fixtures::ids;

namespace {

// Each test starts with the sample orders opened in ds. The hook set in SetUp notes each change
// offered to the provider in sent, so a test can check what would reach the database as well as
// what the rows show.
struct Changes : ::testing::Test {
    std::shared_ptr<InMemoryProvider> provider = fixtures::orders();
    DataSet ds{"offers"};
    std::vector<Change> sent;
    void SetUp() override {
        ds.setProvider(provider);
        ds.open();
        // The hook decides the fate of a change: nullopt lets it through, a text refuses it with
        // that message. Tests that need refusals replace it, and sent then stays empty.
        provider->rejectChange = [this](const Change& c) -> std::optional<QString> {
            sent.push_back(c);
            return std::nullopt;
        };
    }
    // Posting only adds to the change log; nothing is sent until applyUpdates. A failed ASSERT
    // here leaves this helper, not the test that called it.
    void editRow(int id, const char* field, const QVariant& v) {
        ASSERT_TRUE(ds.locate("ID", id));
        ds.edit();
        ds.setValue(field, v);
        ds.post();
    }
};

// A missing column gives a marker text rather than an empty QVariant, so a column that was not
// sent can be told from one sent as NULL.
QVariant valueOf(const std::vector<FieldValue>& values, const QString& field) {
    for (const FieldValue& v : values)
        if (v.field == field)
            return v.value;
    return QStringLiteral("<absent>");
}

} // namespace

TEST_F(Changes, ApplySendsEachKindInOrderWithOldKeysAndChangedValues) {
    editRow(2, "ID", 22); // the key itself changes: the row is found by its old key
    // The row already answers to 22 locally, yet this edit joins the first one: the log holds a
    // single update whose key is still 2.
    editRow(22, "NAME", "Окно ПВХ");
    ds.append();
    ds.setValue("ID", 6);
    ds.setValue("NAME", "Новая");
    ds.post();
    ds.locate("ID", 4);
    ds.deleteRecord();
    // Four operations make three changes, because both edits of the first order merge into one
    // update.
    EXPECT_EQ(ds.changeCount(), 3);

    // The return value is the number of changes that failed, so 0 means that all of them went
    // through.
    EXPECT_EQ(ds.applyUpdates(), 0);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].kind, ChangeKind::Update);
    EXPECT_EQ(valueOf(sent[0].key, "ID").toInt(), 2);
    EXPECT_EQ(sent[0].values.size(), 2u) << "only ID and NAME changed";
    EXPECT_EQ(valueOf(sent[0].values, "NAME").toString(), "Окно ПВХ");
    EXPECT_EQ(sent[1].kind, ChangeKind::Insert);
    EXPECT_EQ(valueOf(sent[1].values, "NAME").toString(), "Новая");
    EXPECT_EQ(valueOf(sent[1].values, "ZSUM").toString(), "<absent>") << "nulls are not sent";
    EXPECT_EQ(sent[2].kind, ChangeKind::Delete);
    EXPECT_EQ(valueOf(sent[2].key, "ID").toInt(), 4);

    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_EQ(provider->valueOf(22, "NAME")->toString(), "Окно ПВХ");
    EXPECT_EQ(provider->valueOf(6, "NAME")->toString(), "Новая");
    EXPECT_FALSE(provider->valueOf(4, "NAME"));
    // Emptied so that anything found after the second apply must have been sent by it.
    sent.clear();
    EXPECT_EQ(ds.applyUpdates(), 0);
    EXPECT_TRUE(sent.empty()) << "nothing is sent twice";
}

// Before, an update named only the row's key: a row another user had saved since it was read was
// overwritten without a word.
TEST_F(Changes, AnUpdateCarriesTheReadValuesAndIsRefusedWhenTheRowChangedSince) {
    editRow(3, "NAME", "Дверь входная");
    // A second edit of the same row adds its column to the pending update, which keeps the value
    // read for each changed column.
    editRow(3, "ZSUM", 40.0);
    ASSERT_EQ(ds.applyUpdates(), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(valueOf(sent[0].previous, "NAME").toString(), "Дверь");
    EXPECT_TRUE(valueOf(sent[0].previous, "ZSUM").isNull()) << "read as NULL";
    EXPECT_EQ(valueOf(sent[0].previous, "ID").toString(), "<absent>") << "unchanged columns are not compared";

    // Another user saves the name of order 1 after this dataset read it.
    provider->rows()[0][2] = QStringLiteral("FROM_A");
    std::vector<ReconcileError> refused;
    ds.onReconcileError = [&](DataSet&, const ReconcileError& e) {
        refused.push_back(e);
        return ReconcileAction::Cancel;
    };
    // The dataset read "Окно" but the provider now holds FROM_A, so the previous value no longer
    // matches. The hook accepts everything here; the refusal comes from that comparison.
    editRow(1, "NAME", "FROM_B");
    EXPECT_EQ(ds.applyUpdates(), 1);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(provider->valueOf(1, "NAME")->toString(), "FROM_A") << "the other user's save stays";
}

TEST_F(Changes, EditBackToTheReadValueSendsNothing) {
    editRow(1, "NAME", "Другое");
    editRow(1, "NAME", "Окно");
    // The status does not compare values: the row still counts as modified. Only applyUpdates
    // finds that nothing differs, sends nothing and clears the log.
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Modified);
    EXPECT_EQ(ds.applyUpdates(), 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(ds.changeCount(), 0);
}

TEST_F(Changes, InsertedThenDeletedRowNeverReachesTheDatabase) {
    ds.append();
    ds.setValue("ID", 7);
    ds.post();
    // The appended row is still current after post, so this deletes it and the insert and delete
    // cancel out.
    ds.deleteRecord();
    EXPECT_EQ(ds.changeCount(), 0);
    ds.applyUpdates();
    EXPECT_TRUE(sent.empty());
}

TEST_F(Changes, FailedChangeIsRetriedOnceThenReportedAndKept) {
    struct Case {
        const char* name;
        // A change gets two attempts per apply. One refusal is used up by the first and the retry
        // succeeds, so the owner is not asked; five refusals outlast both and the owner is asked
        // once.
        int failures;           // how many times the database refuses the change
        ReconcileAction action; // what the owner answers
        int handlerCalls;
        int pendingAfter;
        QString nameAfter;
    } cases[] = {
        {"transient failure is retried", 1, ReconcileAction::Skip, 0, 0, "Исправлено"},
        {"lasting failure is kept", 5, ReconcileAction::Skip, 1, 1, "Исправлено"},
        {"owner cancels the change", 5, ReconcileAction::Cancel, 1, 0, "Окно"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own provider and dataset, so a change kept or applied in one case
        // cannot affect the next.
        auto p = fixtures::orders();
        DataSet d("offers");
        d.setProvider(p);
        d.open();
        int refusals = c.failures;
        p->rejectChange = [&](const Change&) -> std::optional<QString> {
            if (refusals-- > 0)
                return QStringLiteral("lock conflict on no wait transaction");
            return std::nullopt;
        };
        std::vector<ReconcileError> reported;
        d.onReconcileError = [&](DataSet&, const ReconcileError& e) {
            reported.push_back(e);
            return c.action;
        };
        // No locate is needed: after open the first row is current, which is order 1, as the
        // reported key confirms.
        d.edit();
        d.setValue("NAME", "Исправлено");
        d.post();
        const int failed = d.applyUpdates();
        EXPECT_EQ(int(reported.size()), c.handlerCalls);
        // A cancelled change still counts as failed, although it no longer waits in the log.
        EXPECT_EQ(failed, c.handlerCalls);
        EXPECT_EQ(d.changeCount(), c.pendingAfter);
        EXPECT_EQ(d.value("NAME").toString(), c.nameAfter);
        if (!reported.empty()) {
            EXPECT_EQ(reported[0].message, "lock conflict on no wait transaction");
            EXPECT_EQ(reported[0].kind, ChangeKind::Update);
            EXPECT_EQ(valueOf(reported[0].key, "ID").toInt(), 1);
            EXPECT_EQ(valueOf(reported[0].values, "NAME").toString(), "Исправлено");
        }
        if (c.pendingAfter > 0) {
            // Two of the five refusals were used by the first apply. The three left would defeat
            // both attempts of the next one, so they are cleared.
            refusals = 0;
            EXPECT_EQ(d.applyUpdates(), 0) << "a kept change goes through on the next apply";
            EXPECT_EQ(p->valueOf(1, "NAME")->toString(), "Исправлено");
        }
    }
}

TEST_F(Changes, CancelledFailuresRestoreEachKindOfChange) {
    provider->rejectChange = [](const Change&) -> std::optional<QString> { return QStringLiteral("отказ"); };
    ds.onReconcileError = [](DataSet&, const ReconcileError&) { return ReconcileAction::Cancel; };
    editRow(1, "ZSUM", 1.0);
    ds.append();
    ds.setValue("ID", 6);
    ds.post();
    ds.locate("ID", 3);
    ds.deleteRecord();
    // Cancel undoes each kind in its own way: the update gets its read values back, the inserted
    // row 6 disappears and the deleted row 3 returns to its old place.
    EXPECT_EQ(ds.applyUpdates(), 3);
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 2, 3, 4, 5}));
    ds.first();
    EXPECT_DOUBLE_EQ(ds.fieldByName("ZSUM").asFloat(), 100.5);
}

TEST_F(Changes, WithoutAHandlerFailuresAreKeptAndListed) {
    provider->rejectChange = [](const Change& c) -> std::optional<QString> {
        if (c.kind == ChangeKind::Delete)
            return QStringLiteral("FOREIGN KEY constraint");
        return std::nullopt;
    };
    editRow(1, "NAME", "А");
    ds.locate("ID", 5);
    ds.deleteRecord();
    // Changes succeed or fail one by one: the update is accepted and leaves the log while the
    // refused delete stays.
    EXPECT_EQ(ds.applyUpdates(), 1);
    ASSERT_EQ(ds.lastApplyErrors().size(), 1u);
    EXPECT_EQ(ds.lastApplyErrors()[0].message, "FOREIGN KEY constraint");
    EXPECT_EQ(ds.changeCount(), 1) << "the delete waits in the log";
    EXPECT_EQ(provider->applyCalls, 2) << "one apply and one retry";
    EXPECT_EQ(provider->valueOf(1, "NAME")->toString(), "А") << "the other change went through";
}

TEST_F(Changes, ProviderThatThrowsLosesNothing) {
    // Reading works as usual and only apply fails, as when the connection drops between opening
    // and saving. The exception hits the whole call, so no result comes back for any single
    // change.
    struct Down : InMemoryProvider {
        using InMemoryProvider::InMemoryProvider;
        std::vector<ApplyResult> apply(const std::vector<Change>&) override {
            throw EDatabaseError("Unable to complete network request to host");
        }
    };
    auto down = std::make_shared<Down>("dsp_offers", provider->fields(), provider->rows());
    DataSet d("offers");
    d.setProvider(down);
    d.open();
    d.edit();
    d.setValue("NAME", "Б");
    d.post();
    // The exception does not leave applyUpdates. It is turned into a failed change with the
    // exception's text, and the edit stays in the log for another try.
    EXPECT_EQ(d.applyUpdates(), 1);
    EXPECT_EQ(d.changeCount(), 1);
    EXPECT_EQ(d.lastApplyErrors()[0].message, "Unable to complete network request to host");
}

TEST_F(Changes, CancelUpdatesAndRevertRecordRestoreWhatWasRead) {
    editRow(1, "NAME", "X");
    editRow(2, "NAME", "Y");
    ds.append();
    ds.setValue("ID", 9);
    ds.post();
    ds.locate("ID", 1);
    // oldValue gives what was read from the provider, while the row itself shows "X".
    EXPECT_EQ(ds.fieldByName("NAME").oldValue().toString(), "Окно");
    // Only the current row's change is dropped, taking the count from 3 to 2; cancelUpdates below
    // then drops the edit of order 2 and the inserted row.
    ds.revertRecord();
    EXPECT_EQ(ds.value("NAME").toString(), "Окно");
    EXPECT_EQ(ds.changeCount(), 2);
    ds.cancelUpdates();
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 2, 3, 4, 5}));
    ds.locate("ID", 2);
    EXPECT_EQ(ds.value("NAME").toString(), "окно балконное");
}

TEST_F(Changes, RefreshWaitsForPendingChangesAndReturnsToTheSameRow) {
    editRow(3, "NAME", "Z");
    // Reading again would discard unsent edits, so refresh refuses until the log is empty.
    EXPECT_THROW(ds.refresh(), EDatabaseError);
    ds.applyUpdates();
    // The new row at the front moves order 3 from index 2 to index 3. Returning to the same row
    // therefore has to go by key; going by position would land on order 2.
    provider->rows().insert(provider->rows().begin(), {0, 1, "Первый", 1.0, QVariant()});
    provider->rows()[3][2] = QStringLiteral("Изменено другим");
    ds.locate("ID", 3);
    ds.refresh();
    EXPECT_EQ(ds.recordCount(), 6);
    EXPECT_EQ(ds.value("ID").toInt(), 3);
    EXPECT_EQ(ds.value("NAME").toString(), "Изменено другим");
}

TEST_F(Changes, LocalDataSetKeepsNoLogAndCannotApply) {
    // This dataset has no provider: its fields are declared by hand and createDataSet opens it
    // empty. With nowhere to send changes, applyUpdates is an error rather than a call that does
    // nothing.
    DataSet local("GMGS");
    local.addField({"ID", FieldType::Integer});
    local.addField({"NAME", FieldType::String});
    local.createDataSet();
    local.appendRecord({1, "a"});
    local.appendRecord({2, "b"});
    // The last appended row is current, so "b" goes and one row remains.
    local.deleteRecord();
    EXPECT_EQ(local.changeCount(), 0);
    EXPECT_EQ(local.recordCount(), 1);
    EXPECT_THROW(local.applyUpdates(), EDatabaseError);
    local.emptyDataSet();
    EXPECT_TRUE(local.isEmpty());
}

TEST_F(Changes, HandlerThatRereadsTheRowsIsNotUndoneByItsOwnAnswer) {
    provider->rejectChange = [](const Change& c) -> std::optional<QString> {
        if (c.kind == ChangeKind::Update)
            return QStringLiteral("update conflicts with concurrent update");
        return std::nullopt;
    };
    // As the orders window does: drop the local change, read the rows again, and answer Cancel.
    ds.onReconcileError = [](DataSet& d, const ReconcileError&) {
        // The order matters, because refresh throws while changes are pending.
        d.cancelUpdates();
        d.refresh();
        return ReconcileAction::Cancel;
    };
    editRow(1, "NAME", "A");
    editRow(2, "NAME", "B");
    // Both refusals are counted although the handler empties the log at once. The Cancel it
    // returns refers to rows that refresh has since replaced, so it must not remove or alter the
    // freshly read ones.
    EXPECT_EQ(ds.applyUpdates(), 2);
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 2, 3, 4, 5}));
}
