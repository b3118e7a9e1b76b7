/*
 * Compares selected orders with the store database and turns the results into messages or script
 * variables. For the material check, the ids ticked in a StoreChoice select the stock to load,
 * which is summed over the stores and set against the needs; the compared records can then be
 * tested for a shortage or packed for a script. The write-off and payment checks work on
 * OrderCheckRow records read beforehand from the browser's data set, so they no longer depend on
 * its current row.
 */
#include "orders/storechecks.h"

#include "base/accesscheck.h"
#include "base/prompt.h"
#include "data/trmsrv.h"
#include "orders/browsercommon.h"
#include "platform/fb/fb.h"

#include <map>

namespace orders {

std::vector<StoreEntry> DbStoreDatabase::stores() {
    std::vector<StoreEntry> out;
    fb::Statement s(srv_.transaction(data::DbStore),
                    QStringLiteral("select id,name from customers where ztype=0"));
    s.execute();
    while (s.next())
        out.push_back({s.value(0).toLongLong(), s.value(1).toString(), true});
    return out;
}

std::vector<StockRow> DbStoreDatabase::stockBefore(const QDate& date, long long storeId) {
    std::vector<StockRow> out;
    // The two parameters are positional: the date is bound first, then the store. Joining goods
    // drops stock rows whose material has no goods record.
    fb::Statement s(srv_.transaction(data::DbStore),
                    QStringLiteral("select goods.id,ZB.Q from ZBEFORE(?,?) ZB,goods where zb.g_id=goods.id"));
    s.bind(0, date);
    s.bind(1, storeId);
    s.execute();
    while (s.next())
        out.push_back({s.value(0).toLongLong(), s.value(1).toDouble()});
    return out;
}

// The customer is matched by name through a subquery, so invoices of several customers sharing
// that name are counted together.
long long DbStoreDatabase::invoiceCount(const QString& orderNumber, const QString& clientName) {
    fb::Statement s(srv_.transaction(data::DbStore),
                    QStringLiteral("select count(*) from invoices where ZNO=? and TOI in "
                                   "(select id from customers where name=?)"));
    s.bind(0, orderNumber);
    s.bind(1, clientName);
    s.execute();
    return s.next() ? s.value(0).toLongLong() : 0;
}

// Ticks every entry whatever its flag was on arrival, so filling again discards earlier choices.
void StoreChoice::fill(std::vector<StoreEntry> stores) {
    stores_ = std::move(stores);
    for (StoreEntry& e : stores_)
        e.checked = true;
}

std::vector<long long> StoreChoice::checkedIds() const {
    std::vector<long long> ids;
    for (const StoreEntry& e : stores_)
        if (e.checked)
            ids.push_back(e.id);
    return ids;
}

std::vector<matlist> CompareWithStock(std::vector<matlist> needs,
                                      const std::vector<std::vector<StockRow>>& stores) {
    // Only positive quantities are added, so a negative balance in one store does not reduce what
    // another holds: 5 and -3 give 5 on hand, not 2.
    std::map<long long, double> onHand;
    for (const auto& rows : stores)
        for (const StockRow& r : rows)
            if (r.quantity > 0)
                onHand[r.materialId] += r.quantity;
    // The minimum remainder stays in the store whatever the number of stores, so it is added once.
    for (matlist& m : needs) {
        // A material without stock counts as zero on hand. With a need of 10, stocks of 4 and 3
        // and a minimum remainder of 2, the amount becomes 10 - 7 + 2 = 5, still to be found.
        const auto it = onHand.find(m.materialId);
        m.amount = m.amount - (it == onHand.end() ? 0.0 : it->second) + m.minimumRemainder;
    }
    return needs;
}

// An amount of exactly zero counts as covered, and an empty table has no shortage.
bool HasShortage(const std::vector<matlist>& compared) {
    for (const matlist& m : compared)
        if (m.amount > 0)
            return true;
    return false;
}

namespace {

// A script array whose places are numbered from 1.
script::Value placesFrom1(std::initializer_list<script::Value> values) {
    script::Value t{script::Table{}};
    long long k = 0;
    for (const script::Value& v : values)
        t.set(++k, v);
    return t;
}

} // namespace

std::vector<std::pair<QString, script::Value>> CompareStoreVariables(const std::vector<matlist>& compared) {
    script::Value c{script::Table{}};
    long long k = 0;
    // The position of each value is its index in the script, so reordering this list changes what
    // the script reads. After the loop k equals the number of records and is returned as QC; it is
    // 0 for an empty table.
    for (const matlist& m : compared)
        c.set(++k, placesFrom1({m.materialId, m.name, m.costPrice, m.salePrice, m.unit, m.amount, m.group}));
    return {{QStringLiteral("C"), std::move(c)}, {QStringLiteral("QC"), script::Value(k)}};
}

std::vector<matlist> CheckMaterialAvailability(const std::vector<matlist>& needs, const StoreChoice& choice,
                                               StoreDatabase& store, const QDate& today) {
    std::vector<std::vector<StockRow>> stock;
    // Asking for stock before tomorrow takes in today's movements. With no store checked the stock
    // stays empty and each need is raised by its minimum remainder.
    for (long long id : choice.checkedIds())
        stock.push_back(store.stockBefore(today.addDays(1), id));
    return CompareWithStock(needs, stock);
}

std::vector<OrderCheckRow> ReadSelectedOrders(dataset::DataSet& offers,
                                              const components::TBookmarkList& selection, data::TRMSRV& srv) {
    std::vector<OrderCheckRow> rows;
    // A column absent from the data set reads as empty text here, and as 0 in the numeric
    // counterpart below.
    const auto text = [&](const char* name) {
        const dataset::Field* f = offers.findField(QString::fromLatin1(name));
        return f ? f->value().toString() : QString();
    };
    const auto number = [&](const char* name) {
        const dataset::Field* f = offers.findField(QString::fromLatin1(name));
        return f ? f->value().toDouble() : 0.0;
    };
    forEachSelected(offers, selection, [&] {
        OrderCheckRow r;
        r.id = currentOrderId(offers);
        r.NONAKL = text("NONAKL");
        // A null date leaves the text empty instead of formatting an invalid date.
        if (const dataset::Field* f = offers.findField(QStringLiteral("ACTDATE")); f && !f->isNull())
            r.ACTDATE = f->value().toDate().toString(QStringLiteral("dd.MM.yyyy"));
        r.clientName = text("_ClientName");
        r.CUSTOMERADDR = text("CUSTOMERADDR");
        r.CUSTOMERTEL = text("CUSTOMERTEL");
        r.ZSUM = number("ZSUM");
        r.PAY1 = number("PAY1");
        r.PAY2 = number("PAY2");
        r.PAY3 = number("PAY3");
        // Counted in the offers database with one query per selected order; this is the figure the
        // write-off check later compares with the invoices.
        const auto count =
            fb::selectValue(srv.transaction(data::DbOffers),
                            QStringLiteral("select count(*) from CONSTRUCTIONS where PID = ?"), {r.id});
        r.constructionCount = count ? count->toInt() : 0;
        rows.push_back(r);
    });
    return rows;
}

QString WriteOffMismatchMessage(const QString& orderNumber, int constructions, long long invoices) {
    return QStringLiteral("Заказ №") + orderNumber +
           QStringLiteral(" не соответствует по списанию в складе: ") + QString::number(constructions) +
           u':' + QString::number(invoices) + QStringLiteral(" !");
}

bool CheckStoreA(base::AccessCheck& access, base::Prompt& prompt, StoreDatabase& store,
                 const std::vector<OrderCheckRow>& orders) {
    // The store password is asked at every run, not once per program run.
    access.AccessGrantedFlags()[kStoreAccessSlot] = 0;
    const bool granted = access.CheckAccess(kStoreAccessSlot);
    // Cleared before the result is examined, so neither a grant nor a refusal leaves the slot set
    // for later callers.
    access.AccessGrantedFlags()[kStoreAccessSlot] = 0;
    if (!granted)
        return false;
    for (const OrderCheckRow& o : orders) {
        if (o.NONAKL.isEmpty())
            continue;
        // One invoice per construction is expected, so a surplus is reported just like a deficit:
        // 3 constructions with 2 or 4 invoices both give a message, which ends in "3:2 !" or "3:4
        // !".
        const long long invoices = store.invoiceCount(o.NONAKL, o.clientName);
        if (invoices != o.constructionCount)
            prompt.info(WriteOffMismatchMessage(o.NONAKL, o.constructionCount, invoices));
    }
    // True means the check was carried out, even if mismatches were reported.
    return true;
}

std::vector<std::pair<QString, script::Value>>
ComparePaysVariables(const std::vector<OrderCheckRow>& orders) {
    script::Value o{script::Table{}};
    long long k = 0;
    for (const OrderCheckRow& r : orders)
        o.set(++k, placesFrom1({r.id, r.NONAKL, r.ACTDATE, r.clientName, r.CUSTOMERADDR, r.CUSTOMERTEL,
                                r.ZSUM, r.PAY1, r.PAY2, r.PAY3}));
    return {{QStringLiteral("O"), std::move(o)}, {QStringLiteral("CO"), script::Value(k)}};
}

bool ChPaysA(base::Prompt& prompt, const std::vector<OrderCheckRow>& orders,
             const std::function<void(const std::vector<std::pair<QString, script::Value>>&)>& run) {
    // The empty test comes first so that no question is asked when nothing is selected. The
    // callback must be set, since calling an empty std::function throws.
    if (orders.empty() || !prompt.question(kPrepareReport))
        return false;
    run(ComparePaysVariables(orders));
    return true;
}

} // namespace orders
