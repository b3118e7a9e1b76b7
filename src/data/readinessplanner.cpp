/*
 * Turns settings, holidays and the load already booked into a readiness date for an order.
 * planReadinessDate() drives it: it loads the settings, stops there when the order needs no
 * planning, builds a ReadinessPlanner from the holidays, passes its warnings on and then asks
 * plan() for a day. The planner fixes its settings, resolved holidays and today in the
 * constructor; after that plan() only walks forward day by day, asking DayIsWork() and roomFor(),
 * and changes nothing. The loaders turn null columns into zeros, so the planner never meets a
 * null.
 */
#include "data/readinessplanner.h"

#include "data/trmsrv.h"
#include "platform/fb/fb.h"

namespace data {

namespace {

// Planning looks this far ahead before it gives up on a calendar that holidays fill completely.
constexpr int kPlanningHorizonDays = 3660;

// Qt counts Monday as 1 and Sunday as 7. CfgReadySaturday plays no part here, so a holiday on a
// Saturday is extended to the Monday even in a firm that works Saturdays.
bool isWeekend(QDate day) {
    return day.dayOfWeek() >= Qt::Saturday;
}

int intOrZero(const QVariant& v) {
    return v.isNull() ? 0 : v.toInt();
}
double doubleOrZero(const QVariant& v) {
    return v.isNull() ? 0.0 : v.toDouble();
}

// The column may arrive as a date or as a time stamp; the time of day is cut off. Null gives an
// invalid date, which plan() skips.
QDate dateOf(const QVariant& v) {
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return v.toDateTime().date();
}

} // namespace

ReadinessPlanner::ReadinessPlanner(const ReadinessSettings& settings, const std::vector<HolidayRow>& holidays,
                                   QDate today)
    : settings_(settings), today_(today) {
    for (const HolidayRow& row : holidays) {
        Holiday h;
        // An empty day or month is taken from today, but an empty year means that the holiday
        // recurs: with today at 15 May, a row holding only D = 20 becomes 20 May of every year.
        h.d = row.D > 0 ? row.D : today.day();
        h.m = row.M > 0 ? row.M : today.month();
        h.everyYear = row.Y <= 0;
        h.y = h.everyYear ? 0 : row.Y;
        h.q = row.Q;
        // A recurring 29 February exists in leap years only; any other impossible date is an error
        // of the row, which must not stop every order from being planned.
        const bool valid = h.everyYear ? QDate(2000, h.m, h.d).isValid() : QDate(h.y, h.m, h.d).isValid();
        if (!valid) {
            warnings_ << QStringLiteral(
                             "Праздник \"%1\" (код %2) пропущен: день %3, месяц %4, год %5 не образуют дату.")
                             .arg(row.NAME)
                             .arg(row.ID)
                             .arg(row.D)
                             .arg(row.M)
                             .arg(row.Y);
            continue;
        }
        holidays_.push_back(h);
    }
}

// A recurring holiday is tried from two starting years. One on 31 December 2022, a Saturday, runs
// to Monday 2 January 2023, and that January day is found only by starting from the year before.
bool ReadinessPlanner::coveredBy(const Holiday& h, QDate day) const {
    auto covers = [&](int year) {
        // A recurring 29 February makes no date in a common year and then covers nothing.
        const QDate start(year, h.m, h.d);
        if (!start.isValid())
            return false;
        // Without a length the holiday lasts one day, stretched over a weekend: Saturday 8 March
        // 2025 ends on Monday 10 March, so the Monday is not worked either.
        QDate end = start;
        if (h.q > 0) {
            end = start.addDays(h.q);
        } else {
            // A holiday on a weekend moves its day off to the Monday.
            while (isWeekend(end))
                end = end.addDays(1);
        }
        return start <= day && day <= end;
    };
    if (!h.everyYear)
        return covers(h.y);
    // A recurring holiday falls in every year, also in the years after today's; one late in
    // December may reach into the next year.
    return covers(day.year()) || covers(day.year() - 1);
}

// Sunday is never worked, whatever the settings say; Saturday depends on CfgReadySaturday.
// Holidays are asked last and can only take a day away.
bool ReadinessPlanner::DayIsWork(QDate day) const {
    if (!day.isValid())
        return false;
    const int dow = day.dayOfWeek();
    if (dow == Qt::Sunday || (dow == Qt::Saturday && !settings_.CfgReadySaturday))
        return false;
    for (const Holiday& h : holidays_)
        if (coveredBy(h, day))
            return false;
    return true;
}

// A limit counts only while its switch is on, and the limits switched on must all hold. Reaching a
// limit exactly is allowed: with a count limit of 10 and 7 items booked, an order of 3 fits and
// one of 4 does not.
bool ReadinessPlanner::roomFor(const ReadinessLoad& order, const ReadinessLoad& dayLoad) const {
    if (settings_.CfgReadyByCount && settings_.CfgReadyCountLimit < order.count + dayLoad.count)
        return false;
    if (settings_.CfgReadyByArea && settings_.CfgReadyAreaLimit < order.area + dayLoad.area)
        return false;
    if (settings_.CfgReadyByOE && settings_.CfgReadyOELimit < order.oe + dayLoad.oe)
        return false;
    return true;
}

std::optional<QDate> ReadinessPlanner::plan(const ReadinessLoad& order,
                                            const std::vector<BookedDay>& booked) const {
    std::map<QDate, ReadinessLoad> byDay;
    for (const BookedDay& b : booked) {
        if (!b.day.isValid())
            continue;
        // loadBookedDays() groups by the full time stamp, so one day can come as several entries.
        // They have to be added up before the comparison, or each part alone might seem to leave
        // room.
        ReadinessLoad& sum = byDay[b.day];
        sum.count += b.load.count;
        sum.area += b.load.area;
        sum.oe += b.load.oe;
    }
    QDate day = today_;
    for (int i = 0; i < kPlanningHorizonDays; ++i) {
        day = day.addDays(1);
        if (!DayIsWork(day))
            continue;
        // Limits are compared only on days that have bookings. Otherwise an order larger than a
        // limit would be refused day after day until the horizon ends.
        const auto it = byDay.find(day);
        if (it == byDay.end() || roomFor(order, it->second))
            return day;
    }
    return std::nullopt;
}

bool ReadinessPlanner::needsPlanning(const ReadinessSettings& settings, std::optional<int> zType,
                                     const QDate& zReadyD) {
    return settings.CfgReadyAuto && !zReadyD.isValid() && zType.value_or(0) == 0;
}

ReadinessSettings loadReadinessSettings(TRMSRV& srv) {
    ReadinessSettings s;
    // The range relies on CfgReadyAutoId being the lowest and CfgReadyOELimitId the highest
    // setting number; a setting added outside it would not be read.
    fb::Statement st(srv.transaction(DbGlobal), "select ID, I1 from USERCONFIG where ID between ? and ?");
    st.bind(0, int(CfgReadyAutoId));
    st.bind(1, int(CfgReadyOELimitId));
    st.execute();
    while (st.next()) {
        const int value = intOrZero(st.value(1));
        switch (st.value(0).toInt()) {
        case CfgReadyAutoId:
            s.CfgReadyAuto = value != 0;
            break;
        case CfgReadyByAreaId:
            s.CfgReadyByArea = value != 0;
            break;
        case CfgReadyByCountId:
            s.CfgReadyByCount = value != 0;
            break;
        case CfgReadyByOEId:
            s.CfgReadyByOE = value != 0;
            break;
        case CfgReadySaturdayId:
            s.CfgReadySaturday = value != 0;
            break;
        case CfgReadyAreaLimitId:
            s.CfgReadyAreaLimit = value;
            break;
        case CfgReadyCountLimitId:
            s.CfgReadyCountLimit = value;
            break;
        case CfgReadyOELimitId:
            s.CfgReadyOELimit = value;
            break;
        default:
            break;
        }
    }
    return s;
}

std::vector<HolidayRow> loadHolidays(TRMSRV& srv) {
    std::vector<HolidayRow> rows;
    fb::Statement st(srv.transaction(DbOffers), "select ID, NAME, D, M, Y, Q from HOLIDAYS order by ID");
    st.execute();
    while (st.next()) {
        HolidayRow r;
        r.ID = st.value(0).toLongLong();
        r.NAME = st.value(1).toString();
        r.D = intOrZero(st.value(2));
        r.M = intOrZero(st.value(3));
        r.Y = intOrZero(st.value(4));
        r.Q = intOrZero(st.value(5));
        rows.push_back(r);
    }
    return rows;
}

std::vector<BookedDay> loadBookedDays(TRMSRV& srv, QDate after, std::optional<long long> exceptOrderId) {
    std::vector<BookedDay> days;
    // The placeholder for the order's ID is in the text only when exceptOrderId is set, so the
    // second bind below must stay under the same condition.
    const QString sql = QStringLiteral("select ZREADYD, sum(ZQTY), sum(ZSQR), sum(OE) from OFFERS"
                                       " where (ZTYPE = 0 or ZTYPE is null) and ZREADYD >= ?%1"
                                       " group by ZREADYD order by ZREADYD")
                            .arg(exceptOrderId ? QStringLiteral(" and ID <> ?") : QString());
    fb::Statement st(srv.transaction(DbOffers), sql);
    // The first moment of the next day: orders ready later today do not count.
    st.bind(0, QDateTime(after.addDays(1), QTime(0, 0)));
    if (exceptOrderId)
        st.bind(1, *exceptOrderId);
    st.execute();
    while (st.next()) {
        BookedDay b;
        b.day = dateOf(st.value(0));
        b.load.count = doubleOrZero(st.value(1));
        b.load.area = doubleOrZero(st.value(2));
        b.load.oe = doubleOrZero(st.value(3));
        days.push_back(b);
    }
    return days;
}

std::optional<QDate> planReadinessDate(TRMSRV& srv, const PostedOrder& order, QDate today,
                                       QStringList* warnings) {
    // Settings come first because needsPlanning() can end the work here, before holidays and
    // bookings are read.
    const ReadinessSettings settings = loadReadinessSettings(srv);
    if (!ReadinessPlanner::needsPlanning(settings, order.ZType, order.ZREADYD))
        return std::nullopt;
    const ReadinessPlanner planner(settings, loadHolidays(srv), today);
    for (const QString& w : planner.warnings())
        qCWarning(lcData).noquote() << w;
    if (warnings)
        *warnings << planner.warnings();
    // A new order has no ID, so nothing is excluded from the bookings.
    const std::optional<QDate> day = planner.plan(order.load, loadBookedDays(srv, today, order.ID));
    if (!day) {
        const QString w =
            QStringLiteral("Дата готовности не назначена: праздники закрывают все дни на десять лет вперед.");
        qCWarning(lcData).noquote() << w;
        if (warnings)
            *warnings << w;
    }
    return day;
}

} // namespace data
