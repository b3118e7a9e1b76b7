/*
 * Gathers the lines of a waybill, loads and stores its issue history in TNHISTORY, and prepares
 * the printed report. Lines come either from a stored construction's materials or from an engine
 * run that fills a panel collection, which waybillListsOf turns into the form used by the history
 * and the report. Changes to the history go through an OffersWrite and need its commit as the last
 * step.
 */
#include "waybillrun.h"

#include "batchengine.h"
#include "catalogue/batchswitches.h"

#include "data/trmsrv.h"
#include "panel/offertable.h"
#include "platform/fb/fb.h"
#include "platform/text/text.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"

#include <cmath>

namespace orders {

void addWaybillLine(WaybillLists& lists, int group, const QString& key, const QString& value, double count) {
    auto& l = lists[std::size_t(group)].lists;
    // Key and value together identify a line, so the same key with another value starts a new one.
    // Counts are kept as text: "2" plus 3 is parsed, added and written back as "5", and an
    // unreadable count starts from 0.
    for (qsizetype i = 0; i < l[0].size(); ++i)
        if (l[0][i] == key && l[1].value(i) == value) {
            l[2][i] = text::formatNumber(text::parseNumber(l[2][i]).value_or(0) + count);
            return;
        }
    l[0] << key;
    l[1] << value;
    l[2] << text::formatNumber(count);
}

void addWaybillConstruction(WaybillLists& lists, const StoredConstruction& c, int position, int quantity) {
    addWaybillLine(lists, 0, QStringLiteral("Изделие %1").arg(position), c.profSysName, quantity);
    for (const matlist& m : c.materials) {
        // A zero or negative divisor counts as 1. Quantity 2, amount 3 and divisor 4 give 1.5 per
        // construction.
        const double divisor = m.divisor > 0 ? m.divisor : 1;
        const double amount = m.quantity * m.amount / divisor;
        if (amount <= 0 || m.name.isEmpty())
            continue;
        // Pieces are rounded up once, over all constructions: 1.5 each for 3 gives 4.5, so 5. The
        // small deduction keeps a product lying a hair above 4 from becoming 5. Other units are
        // rounded to three decimals.
        if (m.unit == QStringLiteral("шт"))
            addWaybillLine(lists, m.group == QStringLiteral("Фурнитура") ? 1 : 2, m.name, m.unit,
                           std::ceil(amount * quantity - 1e-9));
        else
            addWaybillLine(lists, 4, m.name, m.unit, std::round(amount * quantity * 1000) / 1000);
    }
}

void addWaybillLines(panel::WaybillLists& family, const panel::WaybillLists& construction) {
    for (int g = 0; g < int(construction.groups.size()); ++g) {
        const auto& l = construction.groups[std::size_t(g)];
        for (qsizetype i = 0; i < l[0].size(); ++i)
            family.add(g, l[0][i], l[1].value(i), text::parseNumber(l[2].value(i)).value_or(0));
    }
}

WaybillRead readWaybillLines(BatchEngine& engine, const QByteArray& model, const ClosingOrder& order) {
    // The switches have to be set before recalculate, which does the run they govern.
    catalogue::SetSwitches(engine.batch(),
                           {catalogue::BatchSwitch::EditingOrderConstruction, catalogue::BatchSwitch::BatchHeadless,
                            catalogue::BatchSwitch::BatchWaybill, catalogue::BatchSwitch::BatchNoWriteBack});
    WaybillRead r;
    // The engine holds a pointer to a local collection, so the destructor detaches it on every way
    // out, an exception from recalculate included.
    struct StopCollecting {
        BatchEngine& e;
        ~StopCollecting() { e.collectWaybill(nullptr); }
    } stop{engine};
    engine.collectWaybill(&r.lines);
    r.construction = engine.recalculate(model, order);
    return r;
}

WaybillLists waybillListsOf(const panel::WaybillLists& lines) {
    WaybillLists out;
    for (std::size_t g = 0; g < out.size(); ++g)
        out[g].lists = lines.groups[g];
    return out;
}

std::vector<WaybillHistoryRow> loadWaybillHistory(data::TRMSRV& srv, long long orderId) {
    std::vector<WaybillHistoryRow> rows;
    fb::Statement q(srv.transaction(data::DbOffers),
                    QStringLiteral("select ID, PID, RID, ZQTY, CS, I1, I2, I3, I4, I5, I6, I7, I8, I9, I10 "
                                   "from TNHISTORY where PID = ? order by RID"));
    q.bind(0, orderId);
    q.execute();
    while (q.next()) {
        WaybillHistoryRow r;
        r.ID = q.value(0).toLongLong();
        r.PID = q.value(1).toLongLong();
        r.RID = q.value(2).toLongLong();
        r.zqty = q.value(3).toDouble();
        r.CS = q.value(4).toInt();
        // Columns 5 to 14 are I1 to I10; the select list and these indexes must change together.
        // isNew stays false, which later makes storeWaybillHistory update the row.
        for (int i = 0; i < kMaxWaybillIssues; ++i)
            r.i[std::size_t(i)] = q.value(5 + i).toDouble();
        rows.push_back(r);
    }
    return rows;
}

void storeWaybillHistory(data::TRMSRV& srv, const WaybillHistory& history) {
    OffersWrite w(srv);
    for (const WaybillHistoryRow& r : history.rows) {
        // One value list serves both statements, so their parameters must stay in the same order,
        // with ID last.
        std::vector<QVariant> v{r.PID, r.RID, r.zqty, r.CS};
        for (double x : r.i)
            v.push_back(x);
        v.push_back(r.ID);
        if (r.isNew)
            fb::execute(w.tr(),
                        QStringLiteral("insert into TNHISTORY (PID, RID, ZQTY, CS, I1, I2, I3, I4, I5, I6, I7, I8, I9, "
                                       "I10, ID) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        v);
        else
            fb::execute(w.tr(),
                        QStringLiteral("update TNHISTORY set PID = ?, RID = ?, ZQTY = ?, CS = ?, I1 = ?, I2 = ?, I3 = ?, "
                                       "I4 = ?, I5 = ?, I6 = ?, I7 = ?, I8 = ?, I9 = ?, I10 = ? where ID = ?"),
                        v);
    }
    w.commit();
}

void clearWaybillHistory(data::TRMSRV& srv, long long orderId) {
    OffersWrite w(srv);
    fb::execute(w.tr(), QStringLiteral("delete from TNHISTORY where PID = ?"), {orderId});
    w.commit();
}

report::PreparedReport prepareWaybill(reports::TReportsF& centre, reports::ReportVariables& vars,
                                      const WaybillLists& lists, const QString& family,
                                      const reports::OrderReportHeader& header) {
    // List l of group g lands at g * 5 + l; the counts of group 1, for example, are at index 7.
    std::vector<QStringList> flat;
    for (const WaybillGroup& g : lists)
        for (const QStringList& l : g.lists)
            flat.push_back(l);
    reports::OrderHeaderForPrint orderHeader(vars, header);
    vars.set(QStringLiteral("ProfSysN"), family);
    reports::HandlerDataSource source;
    // Indexed by the dataset's number, 1 to 5, so slot 0 is not set here.
    std::array<int, 6> rows{};
    // Dataset numbers start at 1 and groups at 0: totnakl_u1 shows the products of group 0.
    for (int t = 1; t <= 5; ++t)
        source.setRowCount(QStringLiteral("totnakl_u%1").arg(t), int(lists[std::size_t(t - 1)].lists[0].size()));
    // The handler reads the rows kept here: a group's footer goes back to its group's last row.
    const auto atRow = [&rows](const QString& dataset, int row) {
        const QString ds = dataset.toLower();
        if (ds.startsWith(QStringLiteral("totnakl_u")))
            if (const int t = ds.mid(9).toInt(); t >= 1 && t <= 5)
                rows[std::size_t(t)] = row;
    };
    source.onRow = atRow;
    source.onReturn = atRow;
    // The handler refers to flat and rows in this function, so it may be called only while Prepare
    // runs.
    source.setHandler([&](const QString& name) { return reports::totnaklGetValue(vars, flat, rows, name); });
    return centre.Prepare(QStringLiteral("totnakl"), source);
}

} // namespace orders
