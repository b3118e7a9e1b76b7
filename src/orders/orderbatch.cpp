/*
 * Recalculates stored constructions of several orders in one run and tells which of them were
 * changed. constructionsOf turns order IDs into a flat list of items, and runConstructionBatch
 * takes each item's model from the store, hands it to the engine under that order's header and
 * commits order by order, rebuilding the order's sums when the run asks for it. The engine's
 * header and batch switches are shared state: the run changes them as it goes and puts the header
 * back at the end. Items of one order should stand next to each other, because the commits and the
 * result text both group neighbours. The header readers and position texts prepare what
 * constructions and reports show.
 */
#include "orderbatch.h"

#include "data/datarules.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "platform/fb/fb.h"

#include <QLocale>
#include <algorithm>
#include <map>
#include <optional>

namespace orders {

using catalogue::BatchSwitch;

namespace {

// Grouping looks only at neighbours: an order that comes up again after another one gets a second
// group. The start value -1 marks that nothing is collected yet, so the first flush adds nothing
// and an empty list gives empty text.
QString itemsText(const std::vector<BatchItem>& items) {
    // Grouped by order: "№ 12: 1, 2, 3"
    QStringList parts;
    QString current;
    QStringList positions;
    long long order = -1;
    const auto flush = [&] {
        if (order >= 0)
            parts << QStringLiteral("заказ № %1: %2").arg(current, positions.join(QStringLiteral(", ")));
        positions.clear();
    };
    for (const BatchItem& i : items) {
        if (i.orderId != order) {
            flush();
            order = i.orderId;
            current = i.orderNumber;
        }
        positions << QString::number(i.position);
    }
    flush();
    return parts.join(QStringLiteral("; "));
}

QString textOf(const std::optional<QVariant>& v) {
    return v && !v->isNull() ? v->toString() : QString();
}

void setAll(catalogue::BatchState& b, const std::vector<BatchSwitch>& switches, bool on = true) {
    for (BatchSwitch x : switches)
        catalogue::SetSwitch(b, x, on);
}

// Day number counted from 30 December 1899 as 0, so 1 January 1900 gives 2. The batch state keeps
// the ready date in this form.
double daysSince1899(const QDate& d) {
    return double(QDate(1899, 12, 30).daysTo(d));
}

} // namespace

// The first line depends on stopped alone; an outcome without it reads as interrupted, so this
// text suits runs that did not reach their end. The error and the unchanged list appear only when
// there is something to show.
QString batchOutcomeText(const BatchOutcome& o) {
    QString t = o.stopped ? QStringLiteral("Операция остановлена.") : QStringLiteral("Операция прервана.");
    if (!o.error.isEmpty())
        t += u'\n' + o.error;
    t += QStringLiteral("\nИзменены конструкции: ") +
         (o.done.empty() ? QStringLiteral("нет") : itemsText(o.done));
    if (!o.untouched.empty())
        t += QStringLiteral("\nНе изменены: ") + itemsText(o.untouched);
    return t;
}

// Positions are not read from the database: they count from 1 in the order in which the store
// returns the IDs, and start again for each order. An order without constructions adds no items,
// and one without a number gets empty text.
std::vector<BatchItem> constructionsOf(data::TRMSRV& srv, DbConstructionStore& store,
                                       const std::vector<long long>& orderIds) {
    std::vector<BatchItem> items;
    fb::Transaction& tr = srv.transaction(data::DbOffers);
    for (long long orderId : orderIds) {
        const QString number = textOf(fb::selectValue(tr, QStringLiteral("select NONAKL from OFFERS where ID = ?"),
                                                      {orderId}));
        int position = 0;
        for (long long id : store.constructionIds(orderId))
            items.push_back({orderId, id, number, ++position});
    }
    return items;
}

// Reads the header that a recalculation of this order's constructions works with. An order that is
// not found gives a default header, not an error.
panel::OrderHeaderVars orderHeaderOf(data::TRMSRV& srv, long long orderId) {
    panel::OrderHeaderVars h;
    fb::Transaction& tr = srv.transaction(data::DbOffers);
    fb::Statement q(tr, QStringLiteral("select ACTDATE, NONAKL, NOTEXT, CLIENTID, ZREADYD, MENEGERNAME, "
                                       "CONSTRUCTNAME, CUSTOMERADDR, CUSTOMERTEL, NOBILL from OFFERS where ID = ?"));
    q.bind(0, orderId);
    q.execute();
    if (!q.next())
        return h;
    const auto text = [&q](int i) { return q.value(i).isNull() ? QString() : q.value(i).toString(); };
    if (!q.value(0).isNull())
        h.ActDate = panel::shortDateText(q.value(0).toDate());
    // A null or zero number becomes empty text, so the header does not show "0" for an order
    // without a number. NOBILL follows the same rule.
    h.NONAKL = q.value(1).toLongLong() == 0 ? QString() : text(1);
    h.NoText = text(2);
    h.ClientID = q.value(3).toInt();
    if (!q.value(4).isNull())
        h.ReadyDate = q.value(4).toDate();
    h.MENEGERNAME = text(5);
    h.CONSTRUCTNAME = text(6);
    h.CUSTOMERADDR = text(7);
    h.CUSTOMERTEL = text(8);
    h.NOBILL = q.value(9).toLongLong() == 0 ? QString() : text(9);
    return h;
}

// Selects whole rows and looks columns up by name, so a database without some of the optional
// fields still gives a header. Without dm the client name stays empty.
reports::OrderReportHeader orderReportHeaderOf(data::TRMSRV& srv, const data::TDM* dm, long long orderId) {
    reports::OrderReportHeader h;
    fb::Statement q(srv.transaction(data::DbOffers), QStringLiteral("select * from OFFERS where ID = ?"));
    q.bind(0, orderId);
    q.execute();
    if (!q.next())
        return h;
    // Keeps two cases apart: nullopt means the table has no such column, empty text means the
    // column is there but null. CONSTRUCTNAME and ZREADYD pass this difference on to the report;
    // the other texts drop it.
    const auto field = [&q](const char* name) -> std::optional<QString> {
        const int i = q.columnIndex(QString::fromLatin1(name));
        if (i < 0)
            return std::nullopt;
        const QVariant v = q.value(i);
        if (v.isNull())
            return QString();
        if (v.typeId() == QMetaType::QDate)
            return panel::shortDateText(v.toDate());
        if (v.typeId() == QMetaType::QDateTime)
            return panel::shortDateText(v.toDateTime().date());
        // The C locale gives a decimal point whatever the user's settings are: 1234.5 becomes
        // "1234.5".
        if (v.typeId() == QMetaType::Double)
            return QLocale::c().toString(v.toDouble(), 'g', 15);
        return v.toString();
    };
    const auto text = [&field](const char* name) { return field(name).value_or(QString()); };
    h.NOACT = text("NOACT");
    h.ACTDATE = text("ACTDATE");
    h.NONAKL = text("NONAKL");
    h.CUSTOMERTEL = text("CUSTOMERTEL");
    h.CUSTOMERADDR = text("CUSTOMERADDR");
    if (dm) {
        const int client = q.columnIndex(QStringLiteral("CLIENTID"));
        if (client >= 0)
            h.ClientName = dm->GetClientName(q.value(client));
    }
    h.MENEGERNAME = text("MENEGERNAME");
    h.NOBILL = text("NOBILL");
    h.NoText = text("NOTEXT");
    h.CONSTRUCTNAME = field("CONSTRUCTNAME");
    h.ZREADYD = field("ZREADYD");
    // Stops at the first missing column, so an entry's index in Zres matches the digit in the
    // field name. A null field still adds an empty entry and keeps the later ones in place.
    for (const char* name : {"ZRES0", "ZRES1", "ZRES2"}) {
        const auto v = field(name);
        if (!v)
            break;
        h.Zres << *v;
    }
    return h;
}

// The sums come from the stored constructions, so these must be written before this is called.
void rebuildOrderTotals(data::TRMSRV& srv, DbConstructionStore& store, long long orderId) {
    const ConstructionTotals sums = store.orderTotals(orderId);
    OffersWrite w(srv);
    fb::execute(w.tr(), QStringLiteral("update OFFERS set ZSUM = ?, ZSQR = ?, ZQTY = ?, OE = ? where ID = ?"),
                {sums.sum, sums.area, sums.quantity, sums.oe, orderId});
    w.commit();
}

// Gives one text per item at the same index. The first pass counts each order's pieces and rows,
// because the "из" part needs the total before the first text is built.
QStringList positionTexts(PositionNumbering kind, const std::vector<BatchItem>& items, const std::vector<int>& quantities) {
    QStringList out;
    std::map<long long, int> pieces, rows;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A missing quantity or one below 1 counts as one piece; the second pass must use the same
        // rule, or the ranges would not end at the total.
        pieces[items[i].orderId] += i < quantities.size() ? std::max(1, quantities[i]) : 1;
        ++rows[items[i].orderId];
    }
    std::map<long long, int> counter;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const BatchItem& item = items[i];
        switch (kind) {
        // With quantities 3 and 1 in one order the total is 4: the first item covers 1 to 3 and
        // gives "1-3 из 4", the second starts at 4 and gives "4 из 4".
        case PositionNumbering::Pieces: {
            const int q = i < quantities.size() ? std::max(1, quantities[i]) : 1;
            const int from = counter[item.orderId] + 1;
            counter[item.orderId] += q;
            const QString range = q == 1 ? QString::number(from)
                                         : QStringLiteral("%1-%2").arg(from).arg(counter[item.orderId]);
            out << range + QStringLiteral(" из ") + QString::number(pieces[item.orderId]);
            break;
        }
        case PositionNumbering::Id:
            out << QString::number(item.constructionId);
            break;
        case PositionNumbering::Row:
            out << QString::number(item.position) + QStringLiteral(" из ") + QString::number(rows[item.orderId]);
            break;
        }
    }
    return out;
}

// Failures derived from std::exception do not leave this function: they end the run and come back
// as out.error. A user's stop sets out.stopped instead, and a full run sets neither.
BatchOutcome runConstructionBatch(const BatchServices& s, const ConstructionRun& run,
                                  const std::vector<BatchItem>& items) {
    BatchOutcome out;
    catalogue::BatchState& b = s.engine.batch();
    // The user's own order header comes back after the run, whatever happens.
    struct Restore {
        BatchEngine& engine;
        panel::OrderHeaderVars saved;
        catalogue::BatchState& b;
        // Being declared before the unit, this runs after the unit is destroyed, so an open write
        // is given up before the engine gets its old header back. The header is copied when the
        // object is built, before the first order replaces it.
        ~Restore() {
            engine.endRun();
            engine.setHeader(saved);
            catalogue::ClearRunSwitches(b);
            b.BatchReadyDate.reset();
        }
    } restore{s.engine, s.engine.header(), b};
    s.engine.beginRun();
    if (s.progress)
        s.progress->start(run.caption, int(items.size()));
    setAll(b, run.apply);
    if (run.readyDate)
        b.BatchReadyDate = daysSince1899(*run.readyDate);
    long long headerOf = 0;
    std::map<long long, int> left; // constructions of each order still to do
    for (const BatchItem& i : items)
        ++left[i.orderId];
    // Copied before the countdown starts: for an order of three constructions left goes 3, 2, 1, 0
    // while the row count handed to the engine stays 3.
    const std::map<long long, int> rowsOf = left;
    const auto rows = [&rowsOf](long long orderId) { return rowsOf.at(orderId); };
    // An order's constructions and its sums are one unit: committed together once the order's last
    // construction is done or the run stops between two of them, taken back whole when one fails.
    // A stopped run thus never leaves an order whose sums are not those of its stored constructions.
    std::optional<OffersWrite> unit;
    long long unitOrder = 0;
    std::vector<BatchItem> inUnit;
    // Sums are rebuilt before the commit so that they belong to the same unit, and constructions
    // count as done only after the commit has returned. Without an open unit it does nothing, so
    // extra calls are harmless.
    const auto commitUnit = [&] {
        if (!unit)
            return;
        if (run.rebuildOrderTotals)
            rebuildOrderTotals(s.srv, s.store, unitOrder);
        unit->commit();
        unit.reset();
        out.done.insert(out.done.end(), inUnit.begin(), inUnit.end());
        inUnit.clear();
    };
    std::size_t k = 0;
    try {
        for (; k < items.size(); ++k) {
            const BatchItem& item = items[k];
            // Reached when an order's items are not adjacent: the part done so far is committed
            // with its sums before the next order opens its own unit.
            if (unit && unitOrder != item.orderId)
                commitUnit();
            // Asked before the item is touched. A stop at k = 4 of 10 commits what the open unit
            // holds and reports items 4 to 9 as unchanged.
            if (s.progress && !s.progress->next(int(k), QStringLiteral("Заказ № %1, конструкция %2")
                                                            .arg(item.orderNumber)
                                                            .arg(item.position))) {
                commitUnit();
                out.stopped = true;
                out.untouched.assign(items.begin() + std::ptrdiff_t(k), items.end());
                break;
            }
            if (!unit) {
                unit.emplace(s.srv);
                unitOrder = item.orderId;
            }
            // The header is read once per stretch of items of the same order, not for each
            // construction.
            if (headerOf != item.orderId) {
                s.engine.setHeader(orderHeaderOf(s.srv, item.orderId));
                headerOf = item.orderId;
            }
            const QByteArray model = s.store.model(item.constructionId);
            if (model.isEmpty())
                throw std::runtime_error("Конструкция не сохранена в позиции заказа.");
            catalogue::SetSwitches(b, {BatchSwitch::EditingOrderConstruction, BatchSwitch::BatchHeadless});
            setAll(b, run.perLoad);
            if (k == 0)
                setAll(b, run.askFirst);
            if (run.readyDate)
                catalogue::SetSwitch(b, BatchSwitch::BatchSetReadyDate);
            // The callback gets the index in items, so texts prepared beforehand, such as those of
            // positionTexts, must follow the same order.
            if (run.positionText)
                b.BatchPositionText = run.positionText(k);
            if (!run.showCalcWarnings)
                catalogue::SetSwitch(b, BatchSwitch::ShowCalcWarnings, false);
            // The engine's close hooks write the construction back, inside the order's unit.
            ClosingOrder closing{item.orderId, item.constructionId, item.position, rows(item.orderId), {}};
            closing.readModel = model;
            // An empty result counts as a failure and, like an empty model above, takes back the
            // whole order.
            const std::optional<StoredConstruction> c = s.engine.recalculate(model, closing);
            // The ask switches hold for the first construction only.
            setAll(b, run.askFirst, false);
            if (!c)
                throw std::runtime_error("Конструкция заказа не пересчитана.");
            inUnit.push_back(item);
            if (--left[item.orderId] == 0)
                commitUnit();
        }
        if (!out.stopped)
            commitUnit();
    } catch (const std::exception& e) {
        // When the first construction throws, the reset after recalculate is not reached, so the
        // ask switches are turned off here.
        setAll(b, run.askFirst, false);
        out.error = QString::fromUtf8(e.what());
        // The order being worked on goes back whole: its constructions done in this unit too.
        unit.reset();
        // If the third construction of the first order fails, k is 2: the two already recalculated
        // are listed first as unchanged, then the failed one and the rest.
        out.untouched.assign(inUnit.begin(), inUnit.end());
        out.untouched.insert(out.untouched.end(), items.begin() + std::ptrdiff_t(std::min(k, items.size())),
                             items.end());
    }
    if (s.progress)
        s.progress->finish();
    return out;
}

} // namespace orders
