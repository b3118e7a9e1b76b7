// Readiness planning: a wrong weekend, holiday or limit rule would promise customers days the
// workshop is closed or full, and one bad holiday row would otherwise stop every order.
#include "data/readinessplanner.h"
#include "data/shippeddatabases.h"
#include "data/trmsrv.h"
#include "platform/fb/fb.h"
#include "support/tempdb.h"

#include <gtest/gtest.h>

using namespace data;

namespace {

// QDate accepts an impossible date and is then invalid instead of raising an error, so a typo in a
// case shows up only as a failed comparison.
QDate d(int y, int m, int day) {
    return QDate(y, m, day);
}

// One row of the table, filled by position, so a new field has to go at the end or every row
// changes meaning. The expected day is later than today in each row, because the search starts
// with tomorrow.
struct PlanCase {
    const char* name;
    QDate today;
    // Empty braces mean the default settings: Saturday is closed and no limit applies. The planner
    // still gives a day although CfgReadyAuto is then off, since only needsPlanning() looks at
    // that switch.
    ReadinessSettings settings;
    std::vector<HolidayRow> holidays;
    // The same day may occur more than once. Two bookings of 4 on 19 August count as 8, so an
    // order of 3 makes 11, breaks the limit of 10 and moves to 20 August.
    std::vector<BookedDay> booked;
    // The three numbers are count, area and OE, in that order. They are added to the day's
    // bookings and the sum may equal the limit: 7 + 3 = 10 fits, 8 + 3 = 11 does not.
    ReadinessLoad order;
    QDate expected;
};

// A limit and its switch are separate. With a limit of 10 and byCount off, a day holding 50 still
// takes the order. When several switches are on, one exceeded limit is enough to refuse the day:
// area 19 + 2 passes 20 although count and OE have room.
ReadinessSettings limits(int count, int area, int oe, bool byCount, bool byArea, bool byOE) {
    ReadinessSettings s;
    s.CfgReadyAuto = true;
    s.CfgReadyCountLimit = count;
    s.CfgReadyAreaLimit = area;
    s.CfgReadyOELimit = oe;
    s.CfgReadyByCount = byCount;
    s.CfgReadyByArea = byArea;
    s.CfgReadyByOE = byOE;
    return s;
}

// Opens Saturday only. From Friday 15 August the answer becomes Saturday the 16th, but from that
// Saturday it is still Monday the 18th.
ReadinessSettings saturdayWorks() {
    ReadinessSettings s;
    s.CfgReadySaturday = true;
    return s;
}

// Year 0 repeats the holiday every year, and day 0 stands for today's day of the month. q adds
// closed days after the first: 19 August with q = 2 closes the 19th, 20th and 21st, so the 22nd is
// the first free day.
HolidayRow holiday(int day, int month, int year = 0, int q = 0) {
    HolidayRow h;
    h.ID = 1;
    h.NAME = QStringLiteral("праздник");
    h.D = day;
    h.M = month;
    h.Y = year;
    h.Q = q;
    return h;
}

// 2025: 15 August is a Friday, 24 August a Sunday, 31 December a Wednesday.
const PlanCase kPlanCases[] = {
    {"FridayGivesMonday", d(2025, 8, 15), {}, {}, {}, {1, 1, 1}, d(2025, 8, 18)},
    {"WorkingSaturdayIsTaken", d(2025, 8, 15), saturdayWorks(), {}, {}, {1, 1, 1}, d(2025, 8, 16)},
    {"SundayNeverWorks", d(2025, 8, 16), saturdayWorks(), {}, {}, {1, 1, 1}, d(2025, 8, 18)},
    {"CountLimitSkipsAFullDay",
     d(2025, 8, 18),
     limits(10, 0, 0, true, false, false),
     {},
     {{d(2025, 8, 19), {8, 0, 0}}},
     {3, 0, 0},
     d(2025, 8, 20)},
    {"LimitReachedExactlyStillFits",
     d(2025, 8, 18),
     limits(10, 0, 0, true, false, false),
     {},
     {{d(2025, 8, 19), {7, 0, 0}}},
     {3, 0, 0},
     d(2025, 8, 19)},
    {"FullDaysInARowAreAllSkipped",
     d(2025, 8, 18),
     limits(10, 0, 0, true, false, false),
     {},
     {{d(2025, 8, 19), {9, 0, 0}}, {d(2025, 8, 20), {10, 0, 0}}, {d(2025, 8, 21), {2, 0, 0}}},
     {3, 0, 0},
     d(2025, 8, 21)},
    {"DisabledLimitIgnoresBookings",
     d(2025, 8, 18),
     limits(10, 0, 0, false, false, false),
     {},
     {{d(2025, 8, 19), {50, 0, 0}}},
     {3, 0, 0},
     d(2025, 8, 19)},
    {"AreaLimit",
     d(2025, 8, 18),
     limits(0, 20, 0, false, true, false),
     {},
     {{d(2025, 8, 19), {0, 18.5, 0}}},
     {0, 2.0, 0},
     d(2025, 8, 20)},
    {"OELimit",
     d(2025, 8, 18),
     limits(0, 0, 5, false, false, true),
     {},
     {{d(2025, 8, 19), {0, 0, 4}}},
     {0, 0, 1.5},
     d(2025, 8, 20)},
    {"EveryEnabledLimitMustHold",
     d(2025, 8, 18),
     limits(100, 20, 100, true, true, true),
     {},
     {{d(2025, 8, 19), {1, 19, 1}}},
     {1, 2, 1},
     d(2025, 8, 20)},
    {"EmptyDayTakesAnOrderOverTheLimit",
     d(2025, 8, 18),
     limits(10, 0, 0, true, false, false),
     {},
     {{d(2025, 8, 19), {1, 0, 0}}},
     {25, 0, 0},
     d(2025, 8, 20)},
    {"BookingsOfOneDayAddUp",
     d(2025, 8, 18),
     limits(10, 0, 0, true, false, false),
     {},
     {{d(2025, 8, 19), {4, 0, 0}}, {d(2025, 8, 19), {4, 0, 0}}},
     {3, 0, 0},
     d(2025, 8, 20)},
    {"SundayHolidayBlocksMonday", d(2025, 8, 22), {}, {holiday(24, 8)}, {}, {1, 1, 1}, d(2025, 8, 26)},
    {"SaturdayHolidayBlocksMonday", d(2025, 8, 22), {}, {holiday(23, 8)}, {}, {1, 1, 1}, d(2025, 8, 26)},
    {"WeekdayHolidayBlocksOnlyItsDay", d(2025, 8, 18), {}, {holiday(19, 8)}, {}, {1, 1, 1}, d(2025, 8, 20)},
    {"HolidayWithQ2BlocksTwoMoreDays",
     d(2025, 8, 18),
     {},
     {holiday(19, 8, 0, 2)},
     {},
     {1, 1, 1},
     d(2025, 8, 22)},
    {"HolidayOfAnotherYearDoesNotBlock",
     d(2025, 8, 18),
     {},
     {holiday(19, 8, 2024)},
     {},
     {1, 1, 1},
     d(2025, 8, 19)},
    {"HolidayOfThisYear", d(2025, 8, 18), {}, {holiday(19, 8, 2025)}, {}, {1, 1, 1}, d(2025, 8, 20)},
    {"DayZeroMeansTodaysDay", d(2025, 8, 18), {}, {holiday(0, 8, 0, 3)}, {}, {1, 1, 1}, d(2025, 8, 22)},
    {"RecurringHolidayInTheNextYear", d(2025, 12, 31), {}, {holiday(1, 1)}, {}, {1, 1, 1}, d(2026, 1, 2)},
    {"RecurringHolidayReachingIntoTheNextYear",
     d(2025, 12, 30),
     {},
     {holiday(31, 12, 0, 2)},
     {},
     {1, 1, 1},
     d(2026, 1, 5)},
    {"InvalidHolidayIsSkipped",
     d(2025, 8, 18),
     {},
     {holiday(30, 2), holiday(19, 8)},
     {},
     {1, 1, 1},
     d(2025, 8, 20)},
};

// Holds no state, so each case builds its own planner and the order of the rows does not matter.
class ReadinessPlan : public ::testing::TestWithParam<PlanCase> {};

} // namespace

// Walks the whole table. The longest skip starts from 30 December 2025 with a holiday on the 31st
// and q = 2: the 31st, 1 and 2 January are closed, then comes a weekend, which leaves Monday 5
// January.
TEST_P(ReadinessPlan, GivesTheFirstWorkingDayWithRoom) {
    const PlanCase& c = GetParam();
    // Holidays and today are fixed at construction, while the order and the bookings are passed to
    // plan().
    const ReadinessPlanner planner(c.settings, c.holidays, c.today);
    const auto day = planner.plan(c.order, c.booked);
    // Must stop the test here, because reading an empty optional on the next line would be
    // undefined behaviour.
    ASSERT_TRUE(day.has_value());
    EXPECT_EQ(*day, c.expected) << day->toString(Qt::ISODate).toStdString();
}

// The row's name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReadinessPlan, ::testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Three of the four rows name a day that does not exist: 30 February, month 13 and 29 February
// 2025. The valid one, 8 March, must still work among them.
TEST(ReadinessPlanner, InvalidHolidayRowsGiveOneWarningEach) {
    std::vector<HolidayRow> rows{holiday(30, 2), holiday(8, 3), holiday(5, 13, 2025), holiday(29, 2, 2025)};
    rows[0].NAME = QStringLiteral("тридцатое февраля");
    const ReadinessPlanner planner({}, rows, d(2025, 3, 3));
    ASSERT_EQ(planner.warnings().size(), 3);
    EXPECT_TRUE(planner.warnings()[0].contains(QStringLiteral("тридцатое февраля")));
    EXPECT_FALSE(planner.DayIsWork(d(2025, 3, 10))); // 8 March, a Saturday, moves to Monday
    // The weekend holiday closes one replacement day only, so Tuesday is open again.
    EXPECT_TRUE(planner.DayIsWork(d(2025, 3, 11)));
}

// Without a year, 29 February is a valid row that has no day in most years, hence no warning; with
// the year 2025 it is an error.
TEST(ReadinessPlanner, RecurringLeapDayCountsOnlyInLeapYears) {
    const ReadinessPlanner planner({}, {holiday(29, 2)}, d(2025, 1, 10));
    EXPECT_TRUE(planner.warnings().isEmpty());
    EXPECT_FALSE(planner.DayIsWork(d(2028, 2, 29)));
    EXPECT_TRUE(planner.DayIsWork(d(2025, 2, 28)));
    // 1 March 2025 is a Saturday. Had the leap day slid to it, the weekend rule would have closed
    // this Monday.
    EXPECT_TRUE(planner.DayIsWork(d(2025, 3, 3)));
}

// The holiday runs for 100000 days, over 270 years, so the search has to end with an empty result
// instead of looping on.
TEST(ReadinessPlanner, GivesUpOnlyWhenHolidaysCoverEverything) {
    const ReadinessPlanner planner({}, {holiday(1, 1, 2025, 100000)}, d(2025, 6, 2));
    EXPECT_FALSE(planner.plan({1, 1, 1}, {}).has_value());
}

// Type 0 and a missing type both count as an order, type 1 is a calculation. A date that is
// already set is left alone.
TEST(ReadinessPlanner, PlansOnlyNewOrdersWhenSwitchedOn) {
    ReadinessSettings on;
    on.CfgReadyAuto = true;
    const struct {
        const char* name;
        ReadinessSettings settings;
        std::optional<int> zType;
        QDate ready;
        bool planned;
    } cases[] = {
        {"order", on, 0, {}, true},
        {"order without a type", on, std::nullopt, {}, true},
        {"calculation", on, 1, {}, false},
        {"date already set", on, 0, d(2025, 9, 1), false},
        {"planning off", ReadinessSettings{}, 0, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadinessPlanner::needsPlanning(c.settings, c.zType, c.ready), c.planned);
    }
}

namespace {

// Deletes first so that an ID has one row however often it is set. The value is read from I1. The
// caller commits.
void setSetting(fb::Transaction& tr, int id, int value) {
    fb::execute(tr, "delete from USERCONFIG where ID = ?", {id});
    fb::execute(tr, "insert into USERCONFIG (ID, GROUPNAME, NAME, I1) values (?, ?, ?, ?)",
                {id, QStringLiteral("Планирование готовности"), QString::number(id), value});
}

// The date and the type are variants so that a test can store null in them. OE is fixed at 1.0,
// and the caller commits.
void addOrder(fb::Transaction& tr, int id, const QVariant& ready, int qty, double area,
              const QVariant& type) {
    fb::execute(tr, "insert into OFFERS (ID, ZREADYD, ZQTY, ZSQR, OE, ZTYPE) values (?, ?, ?, ?, ?, ?)",
                {id, ready, qty, area, 1.0, type});
}

} // namespace

// The demo databases with the settings rows switched on: each posted order takes the next day
// that still has room, and the demo holidays and a broken holiday row are handled on the way.
TEST(ReadinessPlanning, PostingOrdersOnTheDemoDatabases) {
    testsupport::TempFolder dir;
    createShippedDatabases(dir.path());
    // Declared after the folder and so destroyed before it, which closes the databases before
    // their files are removed. Both folders must be set before SetupConnections().
    TRMSRV srv;
    srv.DbFolderGlobal = dir.path();
    srv.DbFolderOffers = dir.path();
    srv.SetupConnections();

    const QDate today = d(2025, 8, 21); // Thursday; 24 August (Sunday) is a demo holiday
    QStringList warnings;
    // Switched off by default: nothing is planned.
    EXPECT_FALSE(planReadinessDate(srv, {{}, 0, {}, {5, 1, 1}}, today, &warnings).has_value());

    fb::Transaction& global = srv.transaction(DbGlobal);
    setSetting(global, CfgReadyAutoId, 1);
    setSetting(global, CfgReadyByCountId, 1);
    setSetting(global, CfgReadyCountLimitId, 10);
    global.commitRetaining();

    fb::Transaction& offers = srv.transaction(DbOffers);
    // Friday is full; a calculation, an order ready today and one ready later today do not count.
    addOrder(offers, 1, QDateTime(d(2025, 8, 22), QTime(0, 0)), 6, 3.0, 0);
    // A null type counts as an order and the time of day is ignored, so Friday holds 6 + 3 = 9.
    addOrder(offers, 2, QDateTime(d(2025, 8, 22), QTime(14, 30)), 3, 3.0, QVariant());
    // If this calculation counted, its 50 would fill Tuesday the 26th and the second plan below
    // would miss it.
    addOrder(offers, 3, QDateTime(d(2025, 8, 26), QTime(0, 0)), 50, 3.0, 1);
    addOrder(offers, 4, QDateTime(today, QTime(0, 0)), 50, 3.0, 0);
    addOrder(offers, 5, QDateTime(today, QTime(16, 0)), 50, 3.0, 0);
    // 31 April does not exist, so this row must end as a warning and not stop the planning.
    fb::execute(offers, "insert into HOLIDAYS (ID, NAME, D, M, Y, Q) values (?, ?, ?, ?, ?, ?)",
                {1001, QStringLiteral("ошибка ввода"), 31, 4, 2025, 0});
    offers.commitRetaining();

    // Friday holds 9: an order of 1 fits, an order of 2 goes past the weekend and the
    // holiday's Monday to Tuesday.
    EXPECT_EQ(planReadinessDate(srv, {{}, 0, {}, {1, 1, 1}}, today, &warnings), d(2025, 8, 22));
    // The previous call has already reported the broken row; without clearing, the count below
    // would mix two calls.
    warnings.clear();
    const auto day = planReadinessDate(srv, {{}, 0, {}, {2, 1, 1}}, today, &warnings);
    ASSERT_TRUE(day.has_value());
    EXPECT_EQ(*day, d(2025, 8, 26));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("ошибка ввода")));

    // Posting fills Tuesday; the next big order goes to Wednesday.
    addOrder(offers, 6, QDateTime(*day, QTime(0, 0)), 9, 1.0, 0);
    offers.commitRetaining();
    // Tuesday now holds 9, and 9 + 2 passes the limit of 10.
    EXPECT_EQ(planReadinessDate(srv, {{}, 0, {}, {2, 1, 1}}, today), d(2025, 8, 27));
    // The stored order 6 posted again without its date does not keep itself off Tuesday.
    EXPECT_EQ(planReadinessDate(srv, {6, 0, {}, {9, 1, 1}}, today), d(2025, 8, 26));
    EXPECT_FALSE(planReadinessDate(srv, {{}, 1, {}, {2, 1, 1}}, today).has_value());
    EXPECT_FALSE(planReadinessDate(srv, {{}, 0, d(2025, 9, 1), {2, 1, 1}}, today).has_value());
}
