// Readiness settings and marking by numbers: settings that never reach their rows, a typed list
// cut wrongly, or a missing order that stops the selection would each leave the user working on
// other orders than he meant.
#include "orders/autoready.h"
#include "orders/ordermarking.h"
#include "ordersfixture.h"

using namespace orders;
using namespace orderstest;

namespace {

TEST(OrderMarkingList, TypedNumbersAreCutAtCommasWithoutBlanksOrEmptyPieces) {
    RecordingPrompt prompt;
    TMrkState state(prompt);
    struct Case {
        QString input;
        QStringList lines;
    };
    // Blanks go before the cutting, so "1 2" becomes the single number 12. A run of commas inside
    // counts as one cut, but a leading comma still leaves an empty first line, and empty input
    // gives one empty line.
    for (const Case& c : {Case{"12, 15,,17", {"12", "15", "17"}}, Case{",12", {"", "12"}}, Case{"", {""}},
                          Case{"1 2", {"12"}}, Case{"5,,,,6", {"5", "6"}}}) {
        SCOPED_TRACE(c.input.toStdString());
        state.lines.clear();
        state.BitBtn3Click(c.input);
        EXPECT_EQ(state.lines, c.lines);
    }
    // New numbers are added behind the lines already there; nothing is replaced.
    state.lines = {"1"};
    state.BitBtn3Click("2");
    EXPECT_EQ(state.lines, (QStringList{"1", "2"}));
    // Clearing depends on the answer to the question: a no must leave both lines in place.
    prompt.answer = false;
    state.BitBtn2Click();
    EXPECT_EQ(state.lines.size(), 2);
    prompt.answer = true;
    state.BitBtn2Click();
    EXPECT_TRUE(state.lines.isEmpty());
    EXPECT_EQ(prompt.questions.last(), QStringLiteral("Очистить список заказов?"));
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class MarkingTest : public OffersTest {};

TEST_F(MarkingTest, SelectsListedOrdersWarnsAboutMissingOnesAndCanExtend) {
    for (int n : {12, 15, 17, 20})
        order(n);
    reread();
    components::TBookmarkList selection;
    selection.setDataSet(dm->offers);
    // Order 20 is selected beforehand and is not in the list, so a count of 2 below shows that a
    // run with false drops the earlier selection.
    ASSERT_TRUE(dm->offers->locate("NONAKL", 20));
    selection.SetCurrentRowSelected(true);
    TMrkState state(prompt);
    // Cut to 12, 99, 15; with the empty line put in at index 1 the list is 12, empty, 99, 15. Only
    // 99 has no order, hence exactly one warning.
    state.BitBtn3Click("12,99,,15");
    state.lines.insert(1, QString()); // empty lines are skipped
    int handlerRuns = 0;
    auto saved = dm->offers->onDataChange;
    dm->offers->onDataChange = [&](dataset::DataSet& d, const dataset::Field* f) {
        ++handlerRuns;
        saved(d, f);
    };
    state.BitBtn4Click(*dm, selection, false);
    EXPECT_EQ(selection.GetCount(), 2);
    EXPECT_EQ(prompt.warnings, QStringList{"Заказ №99 не найден!"});
    // Detached while moving; runs again once the selection is done.
    EXPECT_EQ(handlerRuns, 0);
    // With true the selection is extended: 12 and 15 stay and 17 joins them, which makes 3.
    state.lines = {"17"};
    state.BitBtn4Click(*dm, selection, true);
    EXPECT_EQ(selection.GetCount(), 3);
    ASSERT_TRUE(dm->offers->locate("NONAKL", 12));
    EXPECT_TRUE(selection.CurrentRowSelected());
    ASSERT_TRUE(dm->offers->locate("NONAKL", 20));
    EXPECT_FALSE(selection.CurrentRowSelected());
}

class AutoReadyTest : public OffersTest {};

TEST_F(AutoReadyTest, OkWritesAllEightRowsAndTheNextOrderIsPlannedWithThem) {
    TAutoReadyState form(*dm, *srv);
    EXPECT_FALSE(form.autoPlan);
    form.autoPlan = true;
    form.byCount = true;
    form.countLimit = 5;
    form.BitBtn1Click();
    fb::Transaction& tr = srv->transaction(data::DbGlobal);
    tr.commitRetaining();
    for (int id = 1500; id <= 1507; ++id) {
        SCOPED_TRACE(id);
        const auto group = fb::selectValue(tr, "select GROUPNAME from USERCONFIG where ID = ?", {id});
        // Stops the test at a missing row, before the value is dereferenced.
        ASSERT_TRUE(group);
        EXPECT_EQ(group->toString(), QStringLiteral("Планирование готовности"));
    }
    EXPECT_EQ(fb::selectValue(tr, "select I1 from USERCONFIG where ID = 1500", {})->toInt(), 1);
    EXPECT_EQ(fb::selectValue(tr, "select I1 from USERCONFIG where ID = 1506", {})->toInt(), 5);
    EXPECT_EQ(fb::selectValue(tr, "select NAME from USERCONFIG where ID = 1504", {})->toString(),
              QStringLiteral(" Субота"));
    EXPECT_EQ(dm->settings().CfgReadyCountLimit, 5);
    // The next order saved gets a readiness date.
    dataset::DataSet& o = *dm->offers;
    // Saved through the dataset, because order() inserts by plain SQL and would bypass whatever
    // the dataset does on posting.
    o.append();
    o.setValue("ZQTY", 1);
    o.post();
    EXPECT_FALSE(o.fieldByName("ZREADYD").isNull());
}

TEST_F(AutoReadyTest, CancelKeepsTheEarlierValues) {
    {
        // The edits live in the form's own fields and reach the settings only through
        // BitBtn1Click.
        TAutoReadyState form(*dm, *srv);
        form.autoPlan = true;
        form.oeLimit = 9;
    } // closed without OK
    EXPECT_EQ(dm->settings().CfgReadyAuto, 0);
    fb::Transaction& tr = srv->transaction(data::DbGlobal);
    const auto v = fb::selectValue(tr, "select coalesce(I1, 0) from USERCONFIG where ID = 1507", {});
    // A missing row and a null I1, read as 0, both count as not written.
    EXPECT_TRUE(!v || v->toInt() == 0);
    TAutoReadyState again(*dm, *srv);
    EXPECT_FALSE(again.autoPlan);
    EXPECT_EQ(again.oeLimit, 0);
}

} // namespace
