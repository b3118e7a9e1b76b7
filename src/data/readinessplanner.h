#pragma once
// Planned readiness date of an order: the first working day after today on which the workshop
// still has room for the order, measured by items, area and OE count against daily limits.
//
// ReadinessPlanner works on plain data and takes "today" from its caller, so that it can be
// tested on any calendar; the loaders below read its inputs through the server data module.

#include <QDate>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace data {

class TRMSRV;

// Settings rows 1500-1507 of USERCONFIG.
struct ReadinessSettings {
    bool CfgReadyAuto = false;     // 1500: plan automatically
    bool CfgReadyByArea = false;   // 1501
    bool CfgReadyByCount = false;  // 1502
    bool CfgReadyByOE = false;     // 1503
    bool CfgReadySaturday = false; // 1504: Saturday is a working day
    int CfgReadyAreaLimit = 0;     // 1505
    int CfgReadyCountLimit = 0;    // 1506
    int CfgReadyOELimit = 0;       // 1507
};

enum ReadinessSettingId : int {
    CfgReadyAutoId = 1500,
    CfgReadyByAreaId = 1501,
    CfgReadyByCountId = 1502,
    CfgReadyByOEId = 1503,
    CfgReadySaturdayId = 1504,
    CfgReadyAreaLimitId = 1505,
    CfgReadyCountLimitId = 1506,
    CfgReadyOELimitId = 1507
};

// One row of HOLIDAYS as stored; a value of 0 or less in D, M or Y (also an empty one) stands for
// today's day, month or year, Q is the length in days.
struct HolidayRow {
    long long ID = 0;
    QString NAME;
    int D = 0;
    int M = 0;
    int Y = 0;
    int Q = 0;
};

// Items, area (m²) and OE count: of one order, or booked on one day.
struct ReadinessLoad {
    double count = 0;
    double area = 0;
    double oe = 0;
};

struct BookedDay {
    QDate day;
    ReadinessLoad load;
};

class ReadinessPlanner {
public:
    // Holiday rows whose numbers make no date are left out, each with a warning in warnings().
    ReadinessPlanner(const ReadinessSettings& settings, const std::vector<HolidayRow>& holidays, QDate today);

    bool DayIsWork(QDate day) const;

    // The first working day after today that has room for the order; a working day without
    // bookings always has room, even when the order alone is over a limit. booked may hold
    // several entries for one day (they are added up). nullopt only when no working day exists
    // in the next ten years (holidays covering everything).
    std::optional<QDate> plan(const ReadinessLoad& order, const std::vector<BookedDay>& booked) const;

    // True when an order posted with this type and readiness date is to be planned: automatic
    // planning on, no date yet and an order (type 0 or empty), not a calculation.
    static bool needsPlanning(const ReadinessSettings& settings, std::optional<int> zType,
                              const QDate& zReadyD);

    const QStringList& warnings() const { return warnings_; }
    QDate today() const { return today_; }

private:
    struct Holiday {
        int d = 0, m = 0, y = 0; // 0: recurs; month and day already resolved
        int q = 0;
        bool everyYear = false;
    };
    bool coveredBy(const Holiday& h, QDate day) const;
    bool roomFor(const ReadinessLoad& order, const ReadinessLoad& dayLoad) const;

    ReadinessSettings settings_;
    std::vector<Holiday> holidays_;
    QDate today_;
    QStringList warnings_;
};

// Loaders: settings from USERCONFIG (global database; a missing row reads as 0), holidays from
// HOLIDAYS and the load booked on the days after `after` from OFFERS (offers database). Dates are
// bound as dates; a readiness date with a time of day counts for its day.
ReadinessSettings loadReadinessSettings(TRMSRV& srv);
std::vector<HolidayRow> loadHolidays(TRMSRV& srv);
// A stored order that is posted again is left out of the bookings: its old date is what changes.
std::vector<BookedDay> loadBookedDays(TRMSRV& srv, QDate after, std::optional<long long> exceptOrderId = {});

// The order being posted.
struct PostedOrder {
    std::optional<long long> ID; // empty for a new order
    std::optional<int> ZType;
    QDate ZREADYD;
    ReadinessLoad load; // ZQTY, ZSQR, OE
};

// The planning step of posting an order: the readiness date the order gets, or nullopt when it is
// not planned (see needsPlanning) or no day was found. Warnings about skipped holiday rows are
// logged and appended to *warnings when given.
std::optional<QDate> planReadinessDate(TRMSRV& srv, const PostedOrder& order, QDate today,
                                       QStringList* warnings = nullptr);

} // namespace data
