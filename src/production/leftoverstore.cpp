#include "leftoverstore.h"

#include "platform/fb/fb.h"

namespace orders {

namespace {

// Colour and side as stored texts: an absent value is the empty text.
QString plain(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

} // namespace

std::vector<StoredLeftover> LeftoverStore::load(long long profileId, const QString& colour, const QString& side) const {
    fb::Transaction tr(db_, fb::Transaction::Mode::ReadOnly);
    tr.start();
    // Empty colour and side are stored as NULL or as empty texts alike.
    fb::Statement st(tr, QStringLiteral(
        "select ID, ZVALUE, ZQTY, ZREM from OSTPROFILES where PID = ? "
        "and coalesce(COLORNAME, '') = ? and coalesce(SIDENAME, '') = ? order by ID"));
    st.bind(0, profileId);
    st.bind(1, plain(colour));
    st.bind(2, plain(side));
    st.execute();
    std::vector<StoredLeftover> rows;
    while (st.next())
        rows.push_back({st.value(0).toLongLong(), st.value(1).toInt(), st.value(2).toInt(), st.value(3).toString()});
    st.close();
    tr.commit();
    return rows;
}

void LeftoverStore::apply(const std::vector<BatchChange>& changes, const CutRecord& record) {
    fb::Transaction tr(db_);
    tr.start();
    try {
        bool booked = false;
        for (const BatchChange& change : changes) {
            for (const LeftoverTake& take : change.takes) {
                if (take.bars <= 0)
                    continue;
                fb::execute(tr, QStringLiteral("update OSTPROFILES set ZQTY = ZQTY - ? where ID = ?"),
                            {take.bars, take.id});
                fb::execute(tr, QStringLiteral("delete from OSTPROFILES where ID = ? and ZQTY <= 0"), {take.id});
            }
            for (const LeftoverBooking& b : change.bookings) {
                if (!LeftoverStorable(b.length, b.bars))
                    continue;
                booked = true;
                const auto id = fb::selectValue(tr, QStringLiteral(
                    "select first 1 ID from OSTPROFILES where PID = ? and ZVALUE = ? "
                    "and coalesce(COLORNAME, '') = ? and coalesce(SIDENAME, '') = ? order by ID"),
                    {change.profileId, b.length, plain(change.colour), plain(change.side)});
                if (id) {
                    fb::execute(tr, QStringLiteral("update OSTPROFILES set ZQTY = ZQTY + ? where ID = ?"),
                                {b.bars, id->toLongLong()});
                } else {
                    const long long newId = fb::generatorNext(tr, QStringLiteral("OSTPROFILES_ID"));
                    fb::execute(tr, QStringLiteral(
                        "insert into OSTPROFILES (ID, PID, ZVALUE, ZQTY, COLORNAME, SIDENAME, ZREM) "
                        "values (?, ?, ?, ?, ?, ?, '')"),
                        {newId, change.profileId, b.length, b.bars, plain(change.colour), plain(change.side)});
                }
            }
        }
        if (booked)
            for (const auto& [orderId, nonakl] : record.orders)
                fb::execute(tr, QStringLiteral(
                    "insert into OSTPROFILESORDERS (ID, PID, ORDERID, NONAKL, ZDATE) values (?, ?, ?, ?, ?)"),
                    {fb::generatorNext(tr, QStringLiteral("OSTPROFILESORDERS_ID")), record.historyId, orderId,
                     nonakl, record.when});
        tr.commit();
    } catch (...) {
        tr.rollback();
        throw;
    }
}

void LeftoverStore::apply(const std::vector<BatchChange>& changes) {
    apply(changes, CutRecord{});
}

std::vector<LeftoverStore::CutOrder> LeftoverStore::cutOrders(const std::vector<long long>& orderIds) const {
    fb::Transaction tr(db_, fb::Transaction::Mode::ReadOnly);
    tr.start();
    std::vector<CutOrder> out;
    for (const long long orderId : orderIds) {
        fb::Statement st(tr, QStringLiteral(
            "select first 1 c.NONAKL, c.ZDATE, h.NAME from OSTPROFILESORDERS c "
            "left join OSTPROFILESHISTORY h on h.ID = c.PID where c.ORDERID = ? order by c.ZDATE desc, c.ID desc"));
        st.bind(0, orderId);
        st.execute();
        if (st.next())
            out.push_back({orderId, st.value(0).toInt(), st.value(1).toDateTime(), st.value(2).toString()});
        st.close();
    }
    tr.commit();
    return out;
}

long long LeftoverStore::saveHistory(const QString& name, const QDate& date) {
    fb::Transaction tr(db_);
    tr.start();
    try {
        const long long id = fb::generatorNext(tr, QStringLiteral("OSTPROFILESHISTORY_ID"));
        fb::execute(tr, QStringLiteral("insert into OSTPROFILESHISTORY (ID, PID, NAME, ZDATE) values (?, 0, ?, ?)"),
                    {id, name, date});
        std::vector<std::vector<QVariant>> rows;
        {
            fb::Statement st(tr, QStringLiteral(
                "select PID, COLORNAME, SIDENAME, ZVALUE, ZQTY, ZREM from OSTPROFILES order by ID"));
            st.execute();
            while (st.next())
                rows.push_back({st.value(0), st.value(1), st.value(2), st.value(3), st.value(4), st.value(5)});
            st.close();
        }
        for (const auto& r : rows) {
            const long long rowId = fb::generatorNext(tr, QStringLiteral("OSTPROFILESPROFILES_ID"));
            fb::execute(tr, QStringLiteral(
                "insert into OSTPROFILESPROFILES (ID, PID, P_ID, COLORNAME, SIDENAME, ZVALUE, ZQTY, ZREM) "
                "values (?, ?, ?, ?, ?, ?, ?, ?)"),
                {rowId, id, r[0], r[1], r[2], r[3], r[4], r[5]});
        }
        tr.commit();
        return id;
    } catch (...) {
        tr.rollback();
        throw;
    }
}

int LeftoverStore::restoreHistory(long long historyId) {
    fb::Transaction tr(db_);
    tr.start();
    try {
        std::vector<std::vector<QVariant>> rows;
        {
            fb::Statement st(tr, QStringLiteral(
                "select P_ID, COLORNAME, SIDENAME, ZVALUE, ZQTY, ZREM from OSTPROFILESPROFILES "
                "where PID = ? order by ID"));
            st.bind(0, historyId);
            st.execute();
            while (st.next())
                if (LeftoverStorable(st.value(3).toLongLong(), st.value(4).toLongLong()))
                    rows.push_back(
                        {st.value(0), st.value(1), st.value(2), st.value(3), st.value(4), st.value(5)});
            st.close();
        }
        fb::execute(tr, QStringLiteral("delete from OSTPROFILES"));
        // The cuttings made since that state no longer stand in the table: their orders may be
        // cut again without a warning.
        fb::execute(tr, QStringLiteral("delete from OSTPROFILESORDERS where PID >= ?"), {historyId});
        for (const auto& r : rows) {
            const long long id = fb::generatorNext(tr, QStringLiteral("OSTPROFILES_ID"));
            fb::execute(tr, QStringLiteral(
                "insert into OSTPROFILES (ID, PID, COLORNAME, SIDENAME, ZVALUE, ZQTY, ZREM) values (?, ?, ?, ?, ?, ?, ?)"),
                {id, r[0], r[1], r[2], r[3], r[4], r[5]});
        }
        tr.commit();
        return static_cast<int>(rows.size());
    } catch (...) {
        tr.rollback();
        throw;
    }
}

std::vector<LeftoverStore::HistoryEntry> LeftoverStore::history() const {
    fb::Transaction tr(db_, fb::Transaction::Mode::ReadOnly);
    tr.start();
    fb::Statement st(tr, QStringLiteral("select ID, NAME, ZDATE from OSTPROFILESHISTORY order by ID"));
    st.execute();
    std::vector<HistoryEntry> out;
    while (st.next())
        out.push_back({st.value(0).toLongLong(), st.value(1).toString(), st.value(2).toDate()});
    st.close();
    tr.commit();
    return out;
}

} // namespace orders
