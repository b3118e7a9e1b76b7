// Bulk changes and deletions of orders: a status left without its password, a password asked per
// order, a deletion that leaves side rows or audit rows behind, or order totals that keep a deleted
// construction would each corrupt the firm's order book.
#include "constructionfile/streamcompression.h"
#include "orders/orderdeletion.h"
#include "orders/ordermarks.h"
#include "ordersfixture.h"
#include "platform/text/text.h"

using namespace orders;
using namespace orderstest;

namespace {

// Shared ground for the bulk changes and deletions: a selection over the orders and a record of
// how the panels were switched.
class ActionsTest : public OffersTest {
protected:
    // The base set-up goes first because the lines after it use dm. The selection has to be tied
    // to the orders before select() can mark any rows in it.
    void SetUp() override {
        OffersTest::SetUp();
        selection.setDataSet(dm->offers);
        dm->offers->setFiltered(true);
    }
    // Reads the stored status, so a change that is visible in the dataset but was never posted
    // does not pass.
    long long statusOf(long long no) { return count("select STATUSID from OFFERS where NONAKL = ?", {no}); }
    components::TBookmarkList selection;
    // One entry per switch, in order. False then true means that the panels were turned off once
    // and back on once; an empty list means they were never touched.
    std::vector<bool> panelStates;
    PanelSwitch panels = [this](bool on) { panelStates.push_back(on); };
};

// Status 1 "В работе" has the password "1", status 2 "Закрыт" the password "2".
struct PasswordCase {
    // Becomes part of the test's name through the generator below, so it may hold only letters,
    // digits and underscores.
    const char* name;
    // The answer the prompt gives to a password question.
    QString typed;
    bool changed;
};

class StatusPasswordTest : public ActionsTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(StatusPasswordTest, ThreeOrdersInAProtectedStatusAskOnce) {
    // The third argument is the status. All three orders start in the same protected one, so a
    // question asked per order would show up as three.
    for (int n = 1; n <= 3; ++n)
        order(n, 0, 1);
    reread();
    // The selection is not in the order of the numbers, so the result must not depend on that.
    select(selection, {3, 1, 2});
    prompt.typed = GetParam().typed;
    OrderMarks marks(*dm, prompt, *access, selection, panels);
    // The call succeeds in both cases: a wrong password leaves the protected orders as they are,
    // and the action still runs to its end and says so.
    ASSERT_TRUE(marks.ChStatusAClick(0));
    // The question names the status being left, not the one chosen. Its password is what guards
    // the change.
    EXPECT_EQ(prompt.passwords, QStringList{QStringLiteral("Смена статуса В работе")});
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(statusOf(n), GetParam().changed ? 0 : 1) << n;
    EXPECT_EQ(prompt.questions, QStringList{QStringLiteral("Изменить статус?")});
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("Завершено.")});
    EXPECT_EQ(panelStates, (std::vector<bool>{false, true}));
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusPasswordTest,
                         ::testing::Values(PasswordCase{"right", QStringLiteral("1"), true},
                                           PasswordCase{"wrong", QStringLiteral("7"), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The answer for one status must not be reused for another: five orders in two protected statuses
// and an unprotected one need exactly two questions.
TEST_F(ActionsTest, OneQuestionPerProtectedStatusAndNoneForTheSameStatus) {
    order(1, 0, 1);
    order(2, 0, 2);
    order(3, 0, 1);
    order(4, 0, 0);
    order(5, 0, 2);
    reread();
    select(selection, {1, 2, 3, 4, 5});
    prompt.typed = QStringLiteral("2"); // right for "Закрыт" only
    OrderMarks marks(*dm, prompt, *access, selection);
    ASSERT_TRUE(marks.ChStatusAClick(0));
    // Orders 1 and 3 share one question and orders 2 and 5 the other. The typed 2 fails the first
    // and passes the second, and the refusal does not stop the orders after it.
    EXPECT_EQ(prompt.passwords.size(), 2);
    EXPECT_EQ(statusOf(1), 1);
    EXPECT_EQ(statusOf(3), 1);
    EXPECT_EQ(statusOf(2), 0);
    EXPECT_EQ(statusOf(5), 0);
    EXPECT_EQ(statusOf(4), 0);
    // Orders already in the chosen status ask nothing.
    prompt.passwords.clear();
    selection.Clear();
    select(selection, {1, 3});
    // Status 1 is protected, but these orders are in it already, so there is nothing to leave and
    // no password to ask for.
    ASSERT_TRUE(marks.ChStatusAClick(1));
    EXPECT_TRUE(prompt.passwords.isEmpty());
}

TEST_F(ActionsTest, DeclinedQuestionChangesNothing) {
    order(1);
    reread();
    select(selection, {1});
    // The prompt now says no to the confirmation. As the panels are switched only after it, their
    // record must stay empty.
    prompt.answer = false;
    OrderMarks marks(*dm, prompt, *access, selection, panels);
    EXPECT_FALSE(marks.ChTypeClick(2));
    // The -1 stands for NULL, the type of an order that never got one.
    EXPECT_EQ(count("select coalesce(OFFERTYPEID, -1) from OFFERS where NONAKL = 1"), -1);
    EXPECT_TRUE(panelStates.empty());
    EXPECT_TRUE(prompt.infos.isEmpty());
}

// Before, a change with no order selected changed nothing and still said "Завершено.".
TEST_F(ActionsTest, NothingSelectedIsSaidAndNothingAsked) {
    order(1, 0, 1);
    reread();
    OrderMarks marks(*dm, prompt, *access, selection, panels);
    // The four bulk changes share one rule, checked before anything else: without a selection
    // there is an error, and neither a question nor a switch of the panels.
    const std::vector<std::function<bool()>> actions{[&] { return marks.ChStatusAClick(0); },
                                                     [&] { return marks.ChColorsClick(4); },
                                                     [&] { return marks.ChTypeClick(2); },
                                                     [&] { return marks.PR0Click(1); }};
    for (std::size_t i = 0; i < actions.size(); ++i) {
        // Adds the position in the list to a failure message, since the four checks share the same
        // lines.
        SCOPED_TRACE(i);
        // Emptied in each round, so every action must report the error itself and cannot pass on
        // the message of the one before.
        prompt.errors.clear();
        EXPECT_FALSE(actions[i]());
        EXPECT_EQ(prompt.errors, QStringList{kNothingSelected});
    }
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_TRUE(prompt.infos.isEmpty());
    EXPECT_TRUE(panelStates.empty());
    EXPECT_EQ(statusOf(1), 1);
}

TEST_F(ActionsTest, AFailurePartWayLeavesEarlierOrdersChangedAndThePanelsEnabled) {
    order(1);
    order(2, 0, 2); // "Закрыт": no change of the order at all
    order(3);
    reread();
    select(selection, {1, 2, 3});
    OrderMarks marks(*dm, prompt, *access, selection, panels);
    // Orders are changed and stored one after another, with no common rollback: order 1 keeps its
    // new type, order 2 raises the error, and order 3 is never reached.
    EXPECT_THROW(marks.ChTypeClick(3), dataset::EDatabaseError);
    // The panels come back on although the exception leaves the action. Otherwise the window would
    // stay disabled.
    EXPECT_EQ(panelStates, (std::vector<bool>{false, true}));
    EXPECT_EQ(count("select OFFERTYPEID from OFFERS where NONAKL = 1"), 3);
    EXPECT_EQ(count("select coalesce(OFFERTYPEID, -1) from OFFERS where NONAKL = 2"), -1);
    EXPECT_EQ(count("select coalesce(OFFERTYPEID, -1) from OFFERS where NONAKL = 3"), -1);
}

TEST_F(ActionsTest, TypeColourAndReserveMarks) {
    order(1);
    order(2);
    reread();
    select(selection, {1, 2});
    OrderMarks marks(*dm, prompt, *access, selection, panels);
    ASSERT_TRUE(marks.ChTypeClick(2));
    ASSERT_TRUE(marks.ChColorsClick(4));
    // A reserve mark is added to the text already there, so two calls leave two stars in ZRES1.
    ASSERT_TRUE(marks.PR0Click(1));
    ASSERT_TRUE(marks.PR0Click(1));
    // 3 and 4 are refused before the confirmation: the list of questions below holds just the two
    // from the accepted calls.
    EXPECT_FALSE(marks.PR0Click(3));
    EXPECT_FALSE(marks.PR0Click(4));
    for (int n : {1, 2}) {
        EXPECT_EQ(count("select OFFERTYPEID from OFFERS where NONAKL = ?", {n}), 2);
        EXPECT_EQ(count("select COLOR from OFFERS where NONAKL = ?", {n}), 4);
        fb::Transaction& tr = srv->transaction(data::DbOffers);
        EXPECT_EQ(fb::selectValue(tr, "select ZRES1 from OFFERS where NONAKL = ?", {n})->toString(),
                  QStringLiteral("**"));
    }
    EXPECT_EQ(prompt.questions,
              (QStringList{"Изменить тип?", "Изменить цвет заказов?", "Продолжить?", "Продолжить?"}));
    // Marks do not switch the panels.
    EXPECT_EQ(panelStates.size(), 4u);
}

// A side row of each table for a construction.
class DeletionTest : public ActionsTest {
protected:
    // Five of the tables point to the construction through PID, while the history row points to
    // the order. A deletion therefore has to go by both keys. The IDs are derived from the
    // construction's, so several constructions do not collide.
    void sideRows(long long c, long long orderId) {
        exec("insert into TABLES (ID, PID, CN, ZVALUE) values (?, ?, 0, 'a;')", {c * 10, c});
        exec("insert into TABLESC (PID, C_ID) values (?, 1)", {c});
        exec("insert into OFFERSREP (PID, RID, CID, ZVALUE) values (?, 1, 1, 1)", {c});
        exec("insert into OFFERSREPD (PID, RID, CID, ZVALUE) values (?, 1, 1, 1)", {c});
        exec("insert into CALCREP (PID, GID, ZVALUE) values (?, 1, 1)", {c});
        exec("insert into TNHISTORY (ID, PID, RID) values (?, ?, 101)", {c, orderId});
    }
    // Adds up the five tables keyed by construction: 5 means untouched and 0 fully removed. The
    // history is keyed by order and has to be checked separately.
    long long sideCount(long long c) {
        long long n = 0;
        for (const char* t : {"TABLES", "TABLESC", "OFFERSREP", "OFFERSREPD", "CALCREP"})
            n += count(QStringLiteral("select count(*) from %1 where PID = ?").arg(t), {c});
        return n;
    }
    // Counts the audit rows with one action code. A missing table means that nothing was recorded,
    // and asking it directly would raise an error, so the system catalogue is asked first.
    long long audit(int code) {
        // The audit table is made by the first audit row.
        if (count("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'OFFERSSTAT'") == 0)
            return 0;
        return count("select count(*) from OFFERSSTAT where ZMAKE = ?", {code});
    }
};

TEST_F(DeletionTest, DeletingAnOrderTakesItsConstructionsSideRowsAndHistory) {
    const long long o = order(1);
    std::vector<long long> cs;
    for (int i = 0; i < 3; ++i) {
        cs.push_back(construction(o));
        sideRows(cs.back(), o);
    }
    // A second order with the same kinds of rows, to catch a deletion that reaches beyond the
    // chosen order.
    const long long other = order(2);
    const long long keep = construction(other);
    sideRows(keep, other);
    reread();
    ASSERT_TRUE(dm->offers->locate("NONAKL", 1));
    dm->ds_offersDataChange();
    DbConstructionStore store(*srv);
    OrderDeletion del(*dm, *srv, prompt, *access, store, selection, panels);
    ASSERT_TRUE(del.DeleteA());
    EXPECT_EQ(count("select count(*) from OFFERS where ID = ?", {o}), 0);
    EXPECT_EQ(count("select count(*) from CONSTRUCTIONS where PID = ?", {o}), 0);
    for (long long c : cs)
        EXPECT_EQ(sideCount(c), 0) << c;
    EXPECT_EQ(count("select count(*) from TNHISTORY where PID = ?", {o}), 0);
    EXPECT_EQ(sideCount(keep), 5);
    // One audit row with the count of constructions, one from the data module's rule.
    EXPECT_EQ(audit(4), 2);
    // Sorting by ID picks the row written first, the deletion's own. For a whole order ZCONSTRID
    // holds the number of constructions, here 3.
    EXPECT_EQ(count("select ZCONSTRID from OFFERSSTAT where ZMAKE = 4 order by ID rows 1"), 3);
    fb::Transaction& tr = srv->transaction(data::DbOffers);
    EXPECT_EQ(
        fb::selectValue(tr, "select ZNAME from OFFERSSTAT where ZMAKE = 4 order by ID rows 1")->toString(),
        QStringLiteral("1 N1 Петренко Иван :PC1"));
    EXPECT_EQ(prompt.questions, QStringList{"Заказ будет удален. Продолжить?"});
    EXPECT_EQ(prompt.infos, QStringList{"Заказ удален."});
}

TEST_F(DeletionTest, AStatusThatForbidsDeletionKeepsEverything) {
    const long long o = order(1, 0, 1); // "В работе": no deletion
    const long long c = construction(o);
    sideRows(c, o);
    reread();
    ASSERT_TRUE(dm->offers->locate("NONAKL", 1));
    DbConstructionStore store(*srv);
    OrderDeletion del(*dm, *srv, prompt, *access, store, selection);
    // The status is checked before anything is touched, so no side row is lost and no audit row is
    // written.
    EXPECT_FALSE(del.DeleteA());
    EXPECT_EQ(count("select count(*) from OFFERS where ID = ?", {o}), 1);
    EXPECT_EQ(sideCount(c), 5);
    EXPECT_EQ(audit(4), 0);
    EXPECT_EQ(prompt.errors.last(), QStringLiteral("Стутус заказа не позволяет производить изменения!"));
    // The construction cannot be deleted either.
    dm->ds_offersDataChange();
    // A construction is guarded by the status of its order, so it is refused as well.
    EXPECT_FALSE(del.DeleteConstrA());
    EXPECT_EQ(count("select count(*) from CONSTRUCTIONS where ID = ?", {c}), 1);
}

TEST_F(DeletionTest, BulkDeletionAsksOnceAndReportsOnce) {
    const long long a = order(1), b = order(2);
    order(3);
    construction(a);
    construction(b);
    reread();
    // Order 3 is left out of the selection and is the one order that must remain.
    select(selection, {2, 1});
    DbConstructionStore store(*srv);
    OrderDeletion del(*dm, *srv, prompt, *access, store, selection, panels);
    ASSERT_TRUE(del.DeleSelctOA());
    EXPECT_EQ(count("select count(*) from OFFERS"), 1);
    EXPECT_EQ(count("select count(*) from CONSTRUCTIONS"), 0);
    EXPECT_EQ(prompt.questions, QStringList{"Удалить выделенные заказы?"});
    // Said with the confirmation icon, not as a plain information.
    EXPECT_EQ(prompt.confirmations, QStringList{"Заказ(ы) удалены!"});
    EXPECT_TRUE(prompt.infos.isEmpty());
    // Access is asked for once for the whole lot, not once per order.
    EXPECT_EQ(prompt.passwords.size(), 1); // access slot 5
    EXPECT_EQ(panelStates, (std::vector<bool>{false, true}));
}

// Before, "Заказ(ы) удалены!" ended a bulk deletion in which an order was refused.
TEST_F(DeletionTest, BulkDeletionWithARefusedOrderSaysHowManyWent) {
    const long long a = order(1), b = order(2, 0, 1); // 2 is "В работе": no deletion
    construction(a);
    construction(b);
    reread();
    select(selection, {1, 2});
    DbConstructionStore store(*srv);
    OrderDeletion del(*dm, *srv, prompt, *access, store, selection, panels);
    // False as soon as one order is refused, although order 1 is gone: the refusal neither stops
    // nor undoes the rest.
    EXPECT_FALSE(del.DeleSelctOA());
    EXPECT_EQ(count("select count(*) from OFFERS where ID = ?", {a}), 0);
    EXPECT_EQ(count("select count(*) from OFFERS where ID = ?", {b}), 1);
    EXPECT_EQ(prompt.errors, QStringList{"Стутус заказа не позволяет производить изменения!"});
    EXPECT_TRUE(prompt.infos.isEmpty());
    // The count replaces the plain success message, so the user learns that one of the two
    // selected orders is still there.
    EXPECT_EQ(prompt.warnings, QStringList{"Удалено заказов: 1 из 2."});
    EXPECT_EQ(panelStates, (std::vector<bool>{false, true}));
}

TEST_F(DeletionTest, BulkDeletionRefusedByAccessDeletesNothing) {
    order(1);
    reread();
    select(selection, {1});
    // The access password is asked for before the first deletion, so a wrong one leaves even the
    // first order alone.
    prompt.typed = QStringLiteral("wrong");
    DbConstructionStore store(*srv);
    OrderDeletion del(*dm, *srv, prompt, *access, store, selection);
    EXPECT_FALSE(del.DeleSelctOA());
    EXPECT_EQ(count("select count(*) from OFFERS"), 1);
}

// Builds a list the way the database column holds it: lines ended by CR LF, in code page 1251,
// then compressed. decodeStoredList is its inverse.
QByteArray storedList(const QStringList& lines) {
    QByteArray out;
    catalogue::CompressStream(text::toCp1251(lines.join("\r\n") + "\r\n"), out);
    return out;
}

TEST_F(DeletionTest, DeletingTheOnlyConstructionTakesItsTotalsOutOfTheOrder) {
    // The order's totals, 2 pieces, 3 m² and the sum of 1000 set next, equal those of its one
    // construction, so they must come down to exactly zero.
    const long long o = order(1, 0, 0, QDate(2026, 3, 2), 2, 3, 1);
    exec("update OFFERS set ZSUM = 1000 where ID = ?", {o});
    const long long c = construction(o);
    sideRows(c, o);
    // One table row; behind it the area of a piece (1,5), pieces (2) and quantity (2); the amount last.
    exec("update CONSTRUCTIONS set C1 = ?, C7 = ?, C8 = ? where ID = ?",
         {storedList({"row"}), storedList({"r", "1,5", "", "", "2", "2"}), storedList({"x", "1000"}), c});
    reread();
    ASSERT_TRUE(dm->offers->locate("NONAKL", 1));
    dm->ds_offersDataChange();
    // Taken before the deletion, which has to change a total that may be read-only, and compared
    // with the state afterwards.
    const bool wasReadOnly = dm->offers->fieldByName("ZSUM").readOnly();
    DbConstructionStore store(*srv);
    // The one line in list 1 shifts the places in list 7: the piece's area stands at index 1, the
    // two counts at 4 and 5. The area is 1,5 × 2 = 3, read with a decimal comma, and the sum is
    // the last line of list 8.
    const ConstructionTotals t = constructionTotals(store.LoadConstructionLists(c));
    EXPECT_DOUBLE_EQ(t.sum, 1000);
    EXPECT_DOUBLE_EQ(t.area, 3);
    EXPECT_EQ(t.quantity, 2);
    OrderDeletion del(*dm, *srv, prompt, *access, store, selection);
    ASSERT_TRUE(del.DeleteConstrA());
    EXPECT_EQ(count("select ZQTY from OFFERS where ID = ?", {o}), 0);
    EXPECT_EQ(count("select cast(ZSUM as integer) from OFFERS where ID = ?", {o}), 0);
    // Scaled and cast to an integer, so the comparison does not depend on how the database returns
    // a fraction.
    EXPECT_EQ(count("select cast(ZSQR * 1000 as integer) from OFFERS where ID = ?", {o}), 0);
    EXPECT_EQ(count("select count(*) from CONSTRUCTIONS where ID = ?", {c}), 0);
    EXPECT_EQ(sideCount(c), 0);
    // When a single construction is deleted, the audit row holds its ID here, not a count.
    EXPECT_EQ(count("select ZCONSTRID from OFFERSSTAT where ZMAKE = 4"), c);
    // The totals are as writable as before.
    EXPECT_EQ(dm->offers->fieldByName("ZSUM").readOnly(), wasReadOnly);
    EXPECT_EQ(prompt.infos.last(), QStringLiteral("Конструкция удалена."));
}

TEST_F(DeletionTest, ListsThatCannotBeReadCountAsZero) {
    ConstructionLists lists;
    // Two lines in list 1 move the area to index 2 of list 7, where there is no number, and the
    // counts to places beyond its end. Neither a bad number nor a short list may raise an error,
    // or such a construction could not be deleted.
    lists[1] = QStringList{"a", "b"};
    lists[7] = QStringList{"", "", "x"};
    lists[8] = QStringList{"?"};
    const ConstructionTotals t = constructionTotals(lists);
    EXPECT_EQ(t.sum, 0);
    EXPECT_EQ(t.area, 0);
    EXPECT_EQ(t.quantity, 0);
    // The round trip keeps Cyrillic text, and the line end after the last line adds no empty
    // entry.
    EXPECT_EQ(decodeStoredList(storedList({"a", "б"})), (QStringList{"a", "б"}));
    EXPECT_TRUE(decodeStoredList({}).isEmpty());
}

TEST_F(DeletionTest, NothingToDeleteShowsTheUsualMessages) {
    reread();
    DbConstructionStore store(*srv);
    OrderDeletion del(*dm, *srv, prompt, *access, store, selection);
    // With no orders there is no current row, so both actions stop at their first check and never
    // come to the confirmation.
    EXPECT_FALSE(del.DeleteA());
    EXPECT_FALSE(del.DeleteConstrA());
    EXPECT_EQ(prompt.errors, (QStringList{"Заказ не выбран!", "Конструкция не выбрана!"}));
    EXPECT_TRUE(prompt.questions.isEmpty());
}

TEST_F(DeletionTest, ClearingReportDataKeepsTablesAndMaterials) {
    const long long o = order(1), p = order(2);
    const long long c1 = construction(o), c2 = construction(o), c3 = construction(p);
    for (long long c : {c1, c2})
        sideRows(c, o);
    sideRows(c3, p);
    reread();
    // Order 2 stays unselected, so its construction shows whether the clearing keeps to the
    // selection.
    select(selection, {1});
    DbConstructionStore store(*srv);
    OrderDeletion del(*dm, *srv, prompt, *access, store, selection, panels);
    ASSERT_TRUE(del.ClearRepDataA());
    for (long long c : {c1, c2}) {
        EXPECT_EQ(count("select count(*) from OFFERSREP where PID = ?", {c}), 0);
        EXPECT_EQ(count("select count(*) from OFFERSREPD where PID = ?", {c}), 0);
        // Of the five rows the two report tables lose theirs; TABLES, TABLESC and CALCREP keep one
        // each.
        EXPECT_EQ(sideCount(c), 3);
    }
    EXPECT_EQ(sideCount(c3), 5);
    EXPECT_EQ(prompt.infos, QStringList{"Операция выполена успешно"});
    EXPECT_EQ(panelStates, (std::vector<bool>{false, true}));
}

// Before, a failed statement escaped the action and the panels stayed off; or, caught higher
// up, the first order's data was gone while the message said nothing of the rest.
TEST_F(DeletionTest, ClearingReportDataThatFailsSaysSoAndKeepsEveryRow) {
    const long long o = order(1);
    const long long c1 = construction(o), c2 = construction(o);
    sideRows(c1, o);
    sideRows(c2, o);
    reread();
    select(selection, {1});
    // Another user holds the second construction's report rows.
    fb::Database other;
    // A separate connection to the same database, because a lock has to come from another
    // transaction than the one the action works in.
    other.attach(srv->connectParams(data::DbOffers));
    {
        // The update is not committed, so the second construction's row stays held while the
        // action runs. The block ends the transaction before the connection is detached.
        fb::Transaction holder(other);
        fb::execute(holder, "update OFFERSREPD set ZVALUE = 2 where PID = ?", {c2});
        DbConstructionStore store(*srv);
        OrderDeletion del(*dm, *srv, prompt, *access, store, selection, panels);
        // The failure is caught inside and reported as false, so the caller sees no exception.
        EXPECT_FALSE(del.ClearRepDataA());
        holder.rollback();
    }
    other.detach();
    // The first construction was free to be cleared, yet its rows are back as well: the clearing
    // is one unit that is stored or undone as a whole.
    for (long long c : {c1, c2})
        EXPECT_EQ(sideCount(c), 5) << c;
    EXPECT_TRUE(prompt.infos.isEmpty());
    ASSERT_EQ(prompt.errors.size(), 1);
    // Only the beginning is fixed; the reason from the database follows it.
    EXPECT_TRUE(prompt.errors[0].startsWith("Данные отчета не очищены: ")) << prompt.errors[0].toStdString();
    EXPECT_EQ(panelStates, (std::vector<bool>{false, true}));
}

// Before, a lock on the order row let the constructions and side rows go while the order stayed:
// the order was left empty and its totals wrong.
TEST_F(DeletionTest, AnOrderWhoseRowCannotBeDeletedStaysWhole) {
    const long long o = order(1);
    std::vector<long long> cs;
    for (int i = 0; i < 2; ++i) {
        cs.push_back(construction(o));
        sideRows(cs.back(), o);
    }
    reread();
    ASSERT_TRUE(dm->offers->locate("NONAKL", 1));
    dm->ds_offersDataChange();
    // Another user holds the order row.
    fb::Database other;
    other.attach(srv->connectParams(data::DbOffers));
    {
        // Holding just the order row lets the deletions of constructions and side rows succeed, so
        // the failure comes at the order itself and the rest has to be undone.
        fb::Transaction holder(other);
        fb::execute(holder, "update OFFERS set ZREM = 'busy' where ID = ?", {o});
        DbConstructionStore store(*srv);
        OrderDeletion del(*dm, *srv, prompt, *access, store, selection, panels);
        EXPECT_FALSE(del.DeleteA());
        holder.rollback();
    }
    other.detach();
    EXPECT_EQ(count("select count(*) from OFFERS where ID = ?", {o}), 1);
    EXPECT_EQ(count("select count(*) from CONSTRUCTIONS where PID = ?", {o}), 2);
    for (long long c : cs)
        EXPECT_EQ(sideCount(c), 5) << c;
    // One history row per construction, so two.
    EXPECT_EQ(count("select count(*) from TNHISTORY where PID = ?", {o}), 2);
    // The audit row goes back together with the deletion; a deletion that did not happen must
    // leave no trace.
    EXPECT_EQ(audit(4), 0);
    EXPECT_TRUE(prompt.infos.isEmpty()); // never "Заказ удален."
    ASSERT_EQ(prompt.errors.size(), 1);
    EXPECT_TRUE(prompt.errors[0].startsWith("Заказ не удален"));
    // Once the row is free the same deletion goes through.
    prompt.errors.clear();
    DbConstructionStore store(*srv);
    OrderDeletion del(*dm, *srv, prompt, *access, store, selection, panels);
    // The order is located again, since the deletion acts on the current row and the failed
    // attempt may have moved it.
    ASSERT_TRUE(dm->offers->locate("NONAKL", 1));
    EXPECT_TRUE(del.DeleteA());
    EXPECT_EQ(count("select count(*) from OFFERS where ID = ?", {o}), 0);
    EXPECT_EQ(count("select count(*) from CONSTRUCTIONS where PID = ?", {o}), 0);
    // The list holds a single message, so the failed attempt added none of its own.
    EXPECT_EQ(prompt.infos, QStringList{"Заказ удален."});
}

// Before, a deleted construction left its units (OE) counted in the order.
TEST_F(DeletionTest, DeletingAConstructionAlsoTakesItsUnitsOut) {
    // The order has 5.5 units, more than its construction, so a remainder is expected and not
    // zero.
    const long long o = order(1, 0, 0, QDate(2026, 3, 2), 2, 3, 5.5);
    const long long c = construction(o);
    QStringList l7{"r", "1,5", "", "", "2", "2"};
    // With one line in list 1 the units belong at index 1 + 18 = 19. Filling the list up to 19
    // entries makes the next one land there.
    while (l7.size() < 19)
        l7 << "";
    l7 << "2,5"; // line r + 18: the units
    exec("update CONSTRUCTIONS set C1 = ?, C7 = ?, C8 = ? where ID = ?",
         {storedList({"row"}), storedList(l7), storedList({"x", "1000"}), c});
    reread();
    ASSERT_TRUE(dm->offers->locate("NONAKL", 1));
    dm->ds_offersDataChange();
    DbConstructionStore store(*srv);
    OrderDeletion del(*dm, *srv, prompt, *access, store, selection);
    ASSERT_TRUE(del.DeleteConstrA());
    // 5.5 - 2.5 = 3.0, compared as 30 after multiplying by ten.
    EXPECT_EQ(count("select cast(OE * 10 as integer) from OFFERS where ID = ?", {o}), 30);
    // The browser shows the order's new totals at once.
    EXPECT_DOUBLE_EQ(dm->offers->fieldByName("OE").asFloat(), 3.0);
}

// Before, a construction row refused by the database still took the order's totals with it.
TEST_F(DeletionTest, AConstructionThatCannotBeDeletedKeepsTheOrderTotals) {
    const long long o = order(1, 0, 0, QDate(2026, 3, 2), 2, 3, 1);
    exec("update OFFERS set ZSUM = 1000 where ID = ?", {o});
    const long long c = construction(o);
    sideRows(c, o);
    exec("update CONSTRUCTIONS set C1 = ?, C7 = ?, C8 = ? where ID = ?",
         {storedList({"row"}), storedList({"r", "1,5", "", "", "2", "2"}), storedList({"x", "1000"}), c});
    reread();
    ASSERT_TRUE(dm->offers->locate("NONAKL", 1));
    dm->ds_offersDataChange();
    fb::Database other;
    other.attach(srv->connectParams(data::DbOffers));
    {
        fb::Transaction holder(other);
        // The construction's own row is held, while its side rows and the order row are free.
        // Those changes could go through by themselves and must be undone with it.
        fb::execute(holder, "update CONSTRUCTIONS set PROFSYSNAME = 'busy' where ID = ?", {c});
        DbConstructionStore store(*srv);
        OrderDeletion del(*dm, *srv, prompt, *access, store, selection);
        EXPECT_FALSE(del.DeleteConstrA());
        holder.rollback();
    }
    other.detach();
    // Sum and pieces keep the values from the start, and the five side rows are still there:
    // totals and rows change together or not at all.
    EXPECT_EQ(count("select cast(ZSUM as integer) from OFFERS where ID = ?", {o}), 1000);
    EXPECT_EQ(count("select ZQTY from OFFERS where ID = ?", {o}), 2);
    EXPECT_EQ(sideCount(c), 5);
    EXPECT_TRUE(prompt.infos.isEmpty());
}

} // namespace
