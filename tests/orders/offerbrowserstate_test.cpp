// The order browser's state: a wrong mode lists calculations among orders, a filter that drops or
// keeps the wrong rows, totals that lose the current order, wrong chart days or colours, or an action
// offered that cannot run would each mislead the user about his orders.
#include "orders/offerbrowserstate.h"
#include "ordersfixture.h"

using namespace orders;
using namespace orderstest;

namespace {

// Stands in for the production subsystem and only notes the action names passed to it, so a test
// can tell whether runDelegated got as far as the subsystem or refused earlier.
class FakeProduction : public ProductionTransfer {
public:
    QStringList ran;
    void run(const QString& action) override { ran << action; }
};

// Builds browsers over the data module, server and prompt of OffersTest. The browser filters
// dm->offers itself, so the tests read its effect through listedNumbers() and the dataset, not
// through a list of its own.
class BrowserTest : public OffersTest {
protected:
    // The fixed date must be in place before FormCreate: the period filter's month is already set
    // when this returns, and the tests expect March 2026. Subsystems left out stay null, which
    // disables the actions that need them.
    std::unique_ptr<OfferBrowserState> browser(int mode = ViewOrders, BrowserSubsystems subsystems = {}) {
        auto b = std::make_unique<OfferBrowserState>(*dm, *srv, prompt, options, mode, subsystems);
        b->today = [] { return QDate(2026, 3, 2); };
        b->FormCreate();
        return b;
    }
    // The browser writes its settings into this object and the tests read them back, so it has to
    // outlive the browser. As a fixture member it does: a browser local to a test body is
    // destroyed first.
    BrowserOptions options;
};

TEST_F(BrowserTest, ListsOrdersOrCalculationsByMode) {
    // The second argument is the order's kind. NULL and 0 both count as orders, so an order stored
    // without a kind must not vanish from the list; 1 is a calculation.
    order(1, QVariant());
    order(2, 0);
    order(3, 1);
    reread();
    {
        // The block ends this browser's life before the next one is made, because both set the
        // mode and filter of the same data module.
        auto b = browser(ViewOrders);
        EXPECT_EQ(listedNumbers(), (QList<long long>{1, 2}));
        // The caption names the list the order would go to, so it is the opposite of the list
        // being shown.
        EXPECT_EQ(b->action("MoveToOffersA")->caption, QStringLiteral("Перенести в просчеты"));
    }
    auto b = browser(ViewCalculations);
    EXPECT_EQ(listedNumbers(), (QList<long long>{3}));
    EXPECT_EQ(b->action("MoveToOffersA")->caption, QStringLiteral("Перенести в заказы"));
}

TEST_F(BrowserTest, ClosingTheBrowserRestoresTheOrderModeOfTheDataModule) {
    // A known mode is set first. No close handler is called in the block, so the value read after
    // it is what the browser's destruction left behind.
    dm->OffersZTypeFilter = 0;
    { auto b = browser(ViewCalculations); }
    EXPECT_EQ(dm->OffersZTypeFilter, 0);
}

TEST_F(BrowserTest, PeriodFilterKeepsTheDaysOfTheChosenMonthAndGoesBackAcrossTheYear) {
    // Orders 1 and 2 lie on the first and last day of March, orders 3 and 4 one day outside it, so
    // an off-by-one at either end of the period changes the list.
    order(1, 0, 0, QDate(2026, 3, 1));
    order(2, 0, 0, QDate(2026, 3, 31));
    order(3, 0, 0, QDate(2026, 2, 28));
    order(4, 0, 0, QDate(2026, 4, 1));
    reread();
    auto b = browser();
    EXPECT_EQ(b->dt1, QDate(2026, 3, 1));
    EXPECT_EQ(b->dt2, QDate(2026, 3, 31));
    // The period is worked out at creation but not yet applied: all four orders stay listed until
    // the filter is switched on.
    EXPECT_EQ(listedNumbers().size(), 4);
    // The same call switches the filter on and, when repeated further down, off again.
    b->ShowHideFilter(0);
    EXPECT_TRUE(b->periodShown());
    EXPECT_EQ(listedNumbers(), (QList<long long>{1, 2}));
    EXPECT_TRUE(b->panel5Caption.startsWith(QStringLiteral(" Фильтр по полю: ")));
    // One month back from March is 1 to 28 February, which leaves order 3 alone. The filter is
    // applied again at once, without another call.
    b->BitBtn21Click();
    EXPECT_EQ(listedNumbers(), (QList<long long>{3}));
    b->ShowHideFilter(0);
    EXPECT_EQ(listedNumbers().size(), 4);

    // January has to step back to December of the year before. The second case starts on the 31st,
    // a day February lacks, and must still give the whole month, up to the 29th in the leap year
    // 2024.
    EXPECT_EQ(monthBefore(QDate(2026, 1, 15)), std::make_pair(QDate(2025, 12, 1), QDate(2025, 12, 31)));
    EXPECT_EQ(monthBefore(QDate(2024, 3, 31)), std::make_pair(QDate(2024, 2, 1), QDate(2024, 2, 29)));
}

TEST_F(BrowserTest, SortFieldFilterAndItsCancel) {
    // The order's text number is N followed by its number, so these are N10, N11 and N20. That is
    // what the filter texts below are matched against.
    order(10);
    order(11);
    order(20);
    reread();
    auto b = browser();
    // The filter takes its field from the dataset's current sort, so the sort has to be set before
    // the filter is asked for.
    dm->offers->setIndexFieldNames("NoText");
    // Cancelling the question keeps both values.
    dm->OffersFilterField = "ZREM";
    dm->OffersFilterValue = "x";
    // No value at all means that the question was cancelled, and differs from an empty string,
    // which is an answer that removes the filter.
    b->MakeFiltOnSortA(std::nullopt);
    EXPECT_EQ(dm->OffersFilterField, QStringLiteral("ZREM"));
    EXPECT_EQ(dm->OffersFilterValue, QStringLiteral("x"));
    // The lower-case n1 matches N10 and N11 but not N20, and the field changes from ZREM to the
    // sort field.
    b->MakeFiltOnSortA(QStringLiteral("n1"));
    EXPECT_EQ(dm->OffersFilterField, QStringLiteral("NoText"));
    EXPECT_EQ(listedNumbers(), (QList<long long>{10, 11}));
    b->MakeFiltOnSortA(QString());
    // The sort-field panel with its text, case-insensitive.
    b->Edit2 = QStringLiteral("N2");
    b->N124Click();
    EXPECT_EQ(listedNumbers(), (QList<long long>{20}));
    // The second click takes the panel's filter off. Getting three orders back also shows that the
    // earlier n1 filter was really removed by the empty answer and did not come back.
    b->N124Click();
    EXPECT_EQ(listedNumbers().size(), 3);
}

// Before, a browser sorted by two fields got "NoText;NONAKL" as its filter field, which no
// order has: "Задать фильтр" listed every order.
TEST_F(BrowserTest, SortFieldFilterOfTwoSortFieldsGoesByTheFirst) {
    order(10);
    order(11);
    order(20);
    reread();
    auto b = browser();
    // Two sort fields are joined by a semicolon. A filter compares one field, so the part before
    // the semicolon is used: n2 then finds N20 and nothing else.
    dm->offers->setIndexFieldNames("NoText;NONAKL");
    b->MakeFiltOnSortA(QStringLiteral("n2"));
    EXPECT_EQ(dm->OffersFilterField, QStringLiteral("NoText"));
    EXPECT_EQ(listedNumbers(), (QList<long long>{20}));
}

TEST_F(BrowserTest, RefilteringKeepsTheCurrentOrder) {
    order(1);
    order(2);
    order(3);
    reread();
    auto b = browser();
    // The middle order is chosen on purpose: a filter that jumped to the first or the last row
    // would be noticed.
    ASSERT_TRUE(dm->offers->locate("NONAKL", 2));
    b->OffersFilterApply();
    EXPECT_EQ(dm->offers->value("NONAKL").toLongLong(), 2);
}

TEST_F(BrowserTest, TotalsCountEveryListedOrderAndKeepTheCurrentOne) {
    // The last three arguments are pieces, area and units, the figures that the totals add up.
    order(1, 0, 0, QDate(2026, 3, 2), 2, 1.25, 1.5);
    order(2, 0, 0, QDate(2026, 3, 2), 3, 2.5, 2);
    order(3, 1, 0, QDate(2026, 3, 2), 100, 100, 100); // a calculation, not listed
    reread();
    auto b = browser();
    b->CalcOfParams();
    EXPECT_TRUE(b->Label8.isEmpty()); // only with the planning panel
    b->planningVisible = true;
    ASSERT_TRUE(dm->offers->locate("NONAKL", 1));
    // One selected order does not narrow the totals: the expected line still adds both listed
    // orders.
    b->selection().SetCurrentRowSelected(true);
    b->CalcOfParams();
    // 2 + 3 pieces, 1.25 + 2.5 m², 1.5 + 2 units; the area with three decimals and a point, as
    // every other total prints it (before: "3,75", and six decimals where they were there).
    EXPECT_EQ(b->Label8, QStringLiteral("5 шт.  -  3.750 м.кв. 3.5 о.е."));
    // Adding up walks through the listed rows, so the position has to be put back on order 1
    // afterwards.
    EXPECT_EQ(dm->offers->value("NONAKL").toLongLong(), 1);
    EXPECT_EQ(totalsLine(0, 0, 0), QStringLiteral("0 шт.  -  0.000 м.кв. 0.0 о.е."));
    // An area just below zero rounds to zero and must lose its sign, or the line would read
    // -0.000.
    EXPECT_EQ(totalsLine(0, -0.0001, 0), QStringLiteral("0 шт.  -  0.000 м.кв. 0.0 о.е."));
    // 20.035487 m² rounds to 20.035.
    EXPECT_EQ(totalsLine(10, 20.035487, 1), QStringLiteral("10 шт.  -  20.035 м.кв. 1.0 о.е."));
    // Posting an order runs the totals through the data module.
    dm->offers->edit();
    dm->offers->setValue("ZREM", QStringLiteral("x"));
    // This changes order 2 directly in the database while order 1 is being edited, so the
    // dataset's own copy of the row is not what changes.
    exec("update OFFERS set ZQTY = 7 where NONAKL = 2");
    // The label is emptied first, so that any text in it after the post proves that the totals ran
    // again. The figures themselves are not compared here.
    b->Label8.clear();
    dm->offers->post();
    EXPECT_FALSE(b->Label8.isEmpty());
}

TEST_F(BrowserTest, DayFilterListsTheWorkshopsOrdersOfTheDay) {
    const long long a = order(1), b2 = order(2), c = order(3);
    // Orders 1 and 2 have the same manufacture day but different workshops, and order 3 has that
    // day as its ready day only. Each order therefore fails a different part of the filter.
    exec("update OFFERS set MANDATA = ?, MANID = 1 where ID = ?", {QDateTime(QDate(2026, 3, 5), QTime()), a});
    exec("update OFFERS set MANDATA = ?, MANID = 2 where ID = ?",
         {QDateTime(QDate(2026, 3, 5), QTime()), b2});
    exec("update OFFERS set ZREADYD = ?, MANID = 1 where ID = ?", {QDateTime(QDate(2026, 3, 5), QTime()), c});
    reread();
    auto b = browser();
    // The workshop is chosen by name while orders hold its ID, 1 for this one, so the test first
    // makes sure that the name is on offer.
    ASSERT_TRUE(b->workshops().contains(QStringLiteral("Автомат")));
    b->MonthCalendar1 = QDate(2026, 3, 5);
    b->workshop = QStringLiteral("Автомат");
    b->byManufacture = true;
    b->MonthCalendar1Click(); // panel hidden: nothing happens
    EXPECT_EQ(listedNumbers().size(), 3);
    b->planningVisible = true;
    b->MonthCalendar1Click();
    // Order 2 falls out by its workshop, order 3 because it has no manufacture day.
    EXPECT_EQ(listedNumbers(), (QList<long long>{1}));
    EXPECT_EQ(b->panel10Caption, QStringLiteral(" 05.03.2026 - Автомат"));
    // The choice between manufacture day and ready day is stored in the options by the click
    // itself, not first at destruction.
    EXPECT_EQ(options.ViewByReady, 0);
    b->byManufacture = false;
    b->MonthCalendar1Click();
    // With the ready day the same date and workshop now find order 3. Order 1 has no ready day and
    // drops out.
    EXPECT_EQ(listedNumbers(), (QList<long long>{3}));
}

// Before, an order no workshop was given (the shipped workshops list no profile system) never
// appeared in "Производство", although the load chart counted it: the filter asked for the
// workshop's ID or, with none chosen, for "MANID=NULL", which no order passes.
TEST_F(BrowserTest, DayFilterWithoutAWorkshopListsTheDaysOrdersOfEveryWorkshop) {
    // Orders 1 and 3 are left without a workshop and order 2 belongs to workshop 2. Order 3 is a
    // day later, so the date must still count when the workshop does not.
    const long long a = order(1), b2 = order(2), c = order(3);
    exec("update OFFERS set MANDATA = ? where ID = ?", {QDateTime(QDate(2026, 3, 5), QTime()), a});
    exec("update OFFERS set MANDATA = ?, MANID = 2 where ID = ?", {QDateTime(QDate(2026, 3, 5), QTime()), b2});
    exec("update OFFERS set MANDATA = ? where ID = ?", {QDateTime(QDate(2026, 3, 6), QTime()), c});
    reread();
    auto b = browser();
    b->planningVisible = true;
    b->MonthCalendar1 = QDate(2026, 3, 5);
    // An empty name means that no workshop is chosen: the day alone decides, and the caption then
    // ends after its dash.
    b->workshop = QString();
    b->byManufacture = true;
    b->MonthCalendar1Click();
    EXPECT_EQ(listedNumbers(), (QList<long long>{1, 2}));
    EXPECT_EQ(b->panel10Caption, QStringLiteral(" 05.03.2026 - "));
    // Under "Автомат" (ID 1): its own and the unassigned order of the day, not workshop 2's.
    b->workshop = QStringLiteral("Автомат");
    b->MonthCalendar1Click();
    EXPECT_EQ(listedNumbers(), (QList<long long>{1}));
    // Order 3 now joins workshop 1 on the same day. The list must hold the workshop's own order
    // together with the unassigned order 1, while order 2 of workshop 2 stays out.
    exec("update OFFERS set MANID = 1 where ID = ?", {c});
    exec("update OFFERS set MANDATA = ? where ID = ?", {QDateTime(QDate(2026, 3, 5), QTime()), c});
    reread();
    b->MonthCalendar1Click();
    EXPECT_EQ(listedNumbers(), (QList<long long>{1, 3}));
}

TEST_F(BrowserTest, LoadChartFromASaturdayColoursItsDaysAndCountsOnlyOrders) {
    // The area and units have one more decimal than the chart shows, so the rounding can be
    // checked as well as the sums.
    const long long a = order(1, 0, 0, QDate(2026, 3, 2), 4, 2.345, 1.26);
    const long long c = order(2, 1, 0, QDate(2026, 3, 2), 50); // calculation
    for (long long id : {a, c})
        exec("update OFFERS set ZREADYD = ? where ID = ?", {QDateTime(QDate(2026, 3, 9), QTime()), id});
    reread();
    auto b = browser();
    b->planningVisible = true;
    // The chart then starts at the calendar's day. Counted from today, 2 March, it would begin on
    // a Monday and the weekend colours would fall on other bars.
    b->chartFromToday = false;
    b->MonthCalendar1 = QDate(2026, 3, 7); // Saturday
    b->chartDays = 10;
    auto bars = b->loadChart();
    ASSERT_EQ(bars.size(), 10u);
    // Saturday is yellow, Sunday red and a working day green. Starting on a Saturday puts all
    // three into the first three bars.
    EXPECT_EQ(bars[0].colour, QColor(Qt::yellow));
    EXPECT_EQ(bars[1].colour, QColor(Qt::red));
    EXPECT_EQ(bars[2].colour, QColor(Qt::green));
    EXPECT_EQ(bars[0].label, QStringLiteral("сб  7.3"));
    // Bar 2 is 7 March plus two days, the ready day of both rows. With the calculation counted in,
    // it would show 4 + 50 = 54.
    EXPECT_EQ(bars[2].value, 4); // Monday 9.3, the calculation left out
    EXPECT_EQ(bars[3].value, 0);
    // Value 2 shows the area with two decimals, 2.345 as 2.35, and value 3 the units with one,
    // 1.26 as 1.3.
    b->chartValue = 2;
    EXPECT_DOUBLE_EQ(b->loadChart()[2].value, 2.35);
    b->chartValue = 3;
    EXPECT_DOUBLE_EQ(b->loadChart()[2].value, 1.3);
    // A click on the bar moves the calendar to its day.
    b->chartClick(3);
    // The click counts bars from 1, unlike the vector: bar 3 is the third day, 7 March plus 2, the
    // same bar as index 2 above.
    EXPECT_EQ(b->MonthCalendar1, QDate(2026, 3, 9));
}

TEST_F(BrowserTest, RowColoursComeFromTheManagersGroupThenTheOrdersColour) {
    const long long a = order(1), c = order(2);
    // Both orders have colour 5, so only the manager's name can make the difference: the first
    // name matches a colour group and wins over the order's colour, the second matches none and
    // leaves colour 5 in force.
    exec("update OFFERS set MENEGERNAME = 'красный', COLOR = 5 where ID = ?", {a});
    exec("update OFFERS set MENEGERNAME = 'Иванов', COLOR = 5 where ID = ?", {c});
    reread();
    auto b = browser();
    // Cells are asked for by row number counted from 0, so the sort must be fixed for row 0 to be
    // order 1 and row 1 order 2.
    dm->offers->setIndexFieldNames("NONAKL");
    auto cell = b->cellColours(0, 1);
    ASSERT_TRUE(cell.background);
    EXPECT_EQ(*cell.background, QColor(255, 0, 0)); // 'Красный' by name, case-insensitive
    cell = b->cellColours(1, 1);
    ASSERT_TRUE(cell.background);
    EXPECT_EQ(*cell.background, QColor(0, 255, 0)); // group 5 'Зеленый' by ID
    EXPECT_FALSE(cell.highlight);
    ASSERT_TRUE(dm->offers->locate("NONAKL", 2));
    b->selection().SetCurrentRowSelected(true);
    EXPECT_TRUE(b->cellColours(1, 1).highlight);
    // Column 0 is not highlighted even in a selected row, and it keeps the group's colour.
    EXPECT_FALSE(b->cellColours(1, 0).highlight);
    EXPECT_EQ(*b->cellColours(1, 0).background, QColor(0, 255, 0));
}

TEST_F(BrowserTest, SelectBeforeAndAfterTheCurrentOrder) {
    for (int n = 1; n <= 5; ++n)
        order(n);
    reread();
    auto b = browser();
    dm->offers->setIndexFieldNames("NONAKL");
    ASSERT_TRUE(dm->offers->locate("NONAKL", 3));
    // The current order is included: from order 3 upwards these are 1, 2 and 3.
    b->SelectOBeforeA();
    EXPECT_EQ(b->selection().GetCount(), 3);
    ASSERT_TRUE(dm->offers->locate("NONAKL", 4));
    // Orders 4 and 5. The earlier selection is replaced and not added to, otherwise the count
    // would be 5.
    b->SelectOAfterA();
    EXPECT_EQ(b->selection().GetCount(), 2);
    ASSERT_TRUE(dm->offers->locate("NONAKL", 4));
    // Cancelling the sort also drops the selection and goes back to sorting by ID, yet stays on
    // the same order.
    b->CancelSort();
    EXPECT_EQ(b->selection().GetCount(), 0);
    EXPECT_EQ(dm->offers->indexFieldNames(), QStringLiteral("ID"));
    EXPECT_EQ(dm->offers->value("NONAKL").toLongLong(), 4);
}

TEST_F(BrowserTest, ActionsOfMissingSubsystemsAreDisabledWithAReason) {
    order(1);
    reread();
    {
        auto b = browser();
        const BrowserAction* print = b->action("CalculA");
        ASSERT_NE(print, nullptr);
        // Without its subsystem the action is shown as disabled, tells why in its hint, and also
        // refuses when it is run past the button. Deletion needs no subsystem and stays enabled.
        EXPECT_FALSE(print->enabled);
        EXPECT_FALSE(print->hint.isEmpty());
        EXPECT_FALSE(b->runDelegated("CalculA"));
        EXPECT_TRUE(b->action("DeleteA")->enabled);
        EXPECT_FALSE(b->action("SReqA")->visible);
        EXPECT_FALSE(b->action("Of4A")->enabled);
    }
    FakeProduction production;
    // Only the production subsystem is supplied, so the actions that rest on the other three stay
    // disabled, as EditModelA shows below.
    auto b = browser(ViewOrders, BrowserSubsystems{nullptr, nullptr, &production, nullptr});
    EXPECT_TRUE(b->action("CalculA")->enabled);
    EXPECT_TRUE(b->runDelegated("CalculA"));
    EXPECT_EQ(production.ran, QStringList{"CalculA"});
    EXPECT_FALSE(b->action("EditModelA")->enabled);
    // With no order listed the action refuses with the usual message.
    dm->offers->setFilter("NONAKL=999");
    dm->offers->setFiltered(true);
    // The subsystem is there and the action is enabled, but the filter matches no order, so the
    // refusal comes from the check for a current order.
    EXPECT_FALSE(b->runDelegated("CalculA"));
    EXPECT_EQ(prompt.errors.last(), QStringLiteral("Заказ не выбран!"));
}

TEST_F(BrowserTest, MenusOfStatusesTypesColoursAndReserves) {
    auto b = browser();
    const auto s10 = b->statusMenu();
    // The expected sizes are counted from the reference tables, so the test holds when statuses or
    // types are added. The menu is the statuses, one separator, then the types, which puts the
    // separator at the index equal to the number of statuses.
    const int statuses = dm->status->recordCount();
    ASSERT_EQ(int(s10.size()), statuses + 1 + dm->offertype->recordCount());
    EXPECT_TRUE(s10[std::size_t(statuses)].separator);
    const auto s11 = b->colourMenu();
    ASSERT_EQ(int(s11.size()), dm->Colors->recordCount());
    const auto pr = b->reserveMenu(QStringLiteral("Пометить"));
    ASSERT_FALSE(pr.empty());
    // An entry is a pair whose second part is the caption, built from the verb passed in.
    EXPECT_TRUE(pr.front().second.startsWith(QStringLiteral("Пометить ")));
}

TEST_F(BrowserTest, OptionsAreWrittenBackAtDestruction) {
    auto b = browser();
    b->chartValue = 2;
    b->chartFromToday = false;
    b->chartDays = 30;
    // Called by hand so the options can be checked while the browser still exists. Until then the
    // chart settings live in the browser's own fields.
    b->FormDestroy();
    EXPECT_EQ(options.ViewQTY, 2);
    EXPECT_EQ(options.StartFromCurrent, 0);
    EXPECT_EQ(options.ShowPDays, 30);
}

TEST_F(BrowserTest, PickingAClientFillsTheOrdersClientTypePhoneAndAddress) {
    order(1);
    reread();
    auto b = browser();
    ASSERT_TRUE(dm->offers->locate("NONAKL", 1));
    // Asked of the class, without a browser: client and maker fields are filled from a dictionary,
    // the text number is typed in.
    EXPECT_TRUE(OfferBrowserState::hasPicker("_ClientName"));
    EXPECT_TRUE(OfferBrowserState::hasPicker("mname"));
    EXPECT_FALSE(OfferBrowserState::hasPicker("NoText"));
    // -1 stands for a cancelled choice and must leave the order as it is.
    EXPECT_FALSE(b->clientPicked(-1));
    ASSERT_TRUE(b->clientPicked(1));
    // The values are read back from the database and not from the dataset, which proves that the
    // choice was stored and not merely shown.
    fb::Transaction& tr = srv->transaction(data::DbOffers);
    EXPECT_EQ(fb::selectValue(tr, "select CUSTOMERADDR from OFFERS where NONAKL = 1", {})->toString(),
              QStringLiteral("Киев, ул. Садовая 5, кв. 12"));
    EXPECT_EQ(count("select CLIENTID from OFFERS where NONAKL = 1"), 1);
    ASSERT_GT(dm->makers->recordCount(), 0);
    const long long maker = dm->makers->value("ID").toLongLong();
    ASSERT_TRUE(b->makerPicked(maker));
    EXPECT_EQ(count("select MAKERID from OFFERS where NONAKL = 1"), maker);
    const auto header = b->LoadParFOf();
    // The header holds the current order's fields as text, so the number is compared as a string.
    EXPECT_EQ(header.NONAKL, QStringLiteral("1"));
    EXPECT_EQ(header.NoText, QStringLiteral("N1"));
    EXPECT_EQ(header.CUSTOMERADDR, QStringLiteral("Киев, ул. Садовая 5, кв. 12"));
    b->RadioButton2Click(4);
    EXPECT_EQ(options.ColCountInOffers, 4);
}

TEST_F(BrowserTest, FirstOfAprilEmptiesTheListOnceAtTheFirstActivationOnly) {
    order(1);
    order(2);
    reread();
    auto b = browser();
    // The date is changed after creation because it is asked for at activation. The browser keeps
    // its March period.
    b->today = [] { return QDate(2026, 4, 1); };
    bool first = true;
    // The flag is passed by reference and cleared here. The call only answers whether to start;
    // hiding and restoring the rows are separate steps for the caller, with the pause between
    // them.
    ASSERT_TRUE(b->FormActivate(first));
    EXPECT_FALSE(first);
    b->hideRowsForJoke();
    EXPECT_EQ(dm->offers->recordCount(), 0);
    b->restoreRowsAfterJoke();
    EXPECT_EQ(listedNumbers(), (QList<long long>{1, 2}));
    // Still the first of April, but no longer the first activation. The last case turns it round:
    // first activation, wrong day.
    EXPECT_FALSE(b->FormActivate(first));
    b->today = [] { return QDate(2026, 4, 2); };
    first = true;
    EXPECT_FALSE(b->FormActivate(first));
}

// Before, closing the browser during the pause left the orders' filter at "nothing" for the rest
// of the session.
TEST_F(BrowserTest, ClosingDuringTheFirstOfAprilPauseBringsTheOrdersBack) {
    order(1);
    order(2);
    reread();
    auto b = browser();
    b->hideRowsForJoke();
    ASSERT_EQ(dm->offers->recordCount(), 0);
    // restoreRowsAfterJoke is deliberately not called, so closing alone has to undo the filter.
    b->FormClose();
    EXPECT_EQ(listedNumbers(), (QList<long long>{1, 2}));
}

// Before, "Загрузить" refused with "Заказ не выбран!" when the list was empty, so an installation
// without orders could never read its first order file.
TEST_F(BrowserTest, LoadingOrderFilesWorksOnAnEmptyList) {
    // Records the actions that reach the order file subsystem, which is the last of the four in
    // BrowserSubsystems.
    struct Files : OrderFiles {
        QStringList ran;
        void run(const QString& a) override { ran << a; }
    } files;
    reread();
    ASSERT_TRUE(dm->offers->isEmpty());
    auto b = browser(ViewOrders, BrowserSubsystems{nullptr, nullptr, nullptr, &files});
    EXPECT_TRUE(b->runDelegated("LoadOfferA"));
    // Saving needs an order to save, so it is refused before the subsystem is reached. That gives
    // one entry in the record and one error.
    EXPECT_FALSE(b->runDelegated("SaveOffersA"));
    EXPECT_EQ(files.ran, QStringList{"LoadOfferA"});
    EXPECT_EQ(prompt.errors, QStringList{"Заказ не выбран!"});
}

TEST_F(BrowserTest, LeavingProductionDropsTheDayFilterAndReturnsToTheOrder) {
    const long long a = order(1);
    order(2);
    reread();
    ASSERT_TRUE(dm->offers->locate("ID", a));
    {
        auto b = browser();
        b->planningVisible = true;
        // A day on which no order falls, so the day filter empties the list and would go on hiding
        // the order if it stayed behind.
        b->MonthCalendar1 = QDate(2030, 1, 1);
        b->MonthCalendar1Click();
        EXPECT_EQ(dm->offers->recordCount(), 0);
    }
    // This takes the data module and the order's ID because the browser that set the filter is
    // already gone. The filter must go before the order can be found again.
    OfferBrowserState::leaveProduction(*dm, a);
    EXPECT_TRUE(dm->offers->filter().isEmpty());
    EXPECT_FALSE(dm->offers->filtered());
    EXPECT_EQ(dm->offers->value("ID").toLongLong(), a);
}

TEST_F(BrowserTest, RefreshReadsOrdersStoredByOthers) {
    order(1);
    reread();
    auto b = browser();
    order(2); // stored by another user
    // The dataset keeps the rows it has read, so a row inserted straight into the database stays
    // unseen until the refresh.
    EXPECT_EQ(listedNumbers(), (QList<long long>{1}));
    b->RefreshA();
    EXPECT_EQ(listedNumbers(), (QList<long long>{1, 2}));
    EXPECT_EQ(prompt.infos.last(), QStringLiteral("Данные успешно обновлены."));
}

} // namespace

// Before, "Справочник" of the buffer window's order header had nothing behind it.
TEST_F(BrowserTest, TheHeaderDictionaryGivesThePickedClientsPhoneAndAddress) {
    // Both failures give an empty result and not a client with empty fields, so the caller can
    // leave the header untouched.
    EXPECT_FALSE(chosenClient(*dm, -1)); // cancelled
    EXPECT_FALSE(chosenClient(*dm, 987654)); // not in the table
    const auto c = chosenClient(*dm, 1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, 1);
    EXPECT_EQ(c->address, QStringLiteral("Киев, ул. Садовая 5, кв. 12"));
    // The expected phone is taken from the current row of the clients table, so the table must
    // stand on client 1 at this point.
    EXPECT_EQ(c->tel, dm->Clients->value("TEL").toString());
}
