/*
 * Deletes orders, single constructions and saved report data, working between the browser's
 * datasets and the offers database. A deletion follows a fixed course: the status check, then
 * pending grid edits, then the audit and row changes in one OffersWrite, and only after its commit
 * a reread of the datasets. A failure inside the unit rolls it back, is shown to the user and
 * becomes a false result. The batch deletion repeats the single one for each selected key, so
 * every order there is a commit of its own.
 */
#include "orderdeletion.h"

#include "base/accesscheck.h"
#include "base/prompt.h"
#include "data/datarules.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "platform/fb/fb.h"

#include <stdexcept>

using dataset::DataSet;
using dataset::Field;

namespace orders {

namespace {

// A missing column reads the same as a NULL one, so a log name can be built from whatever the
// dataset offers.
QString text(const DataSet& ds, const char* name) {
    const Field* f = ds.findField(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asString() : QString();
}

QString failureText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

OrderDeletion::OrderDeletion(data::TDM& dm, data::TRMSRV& srv, base::Prompt& prompt, base::AccessCheck& access,
                             ConstructionStore& store, const components::TBookmarkList& selection,
                             PanelSwitch panels)
    : dm_(dm), srv_(srv), prompt_(prompt), access_(access), store_(store), selection_(selection),
      panels_(std::move(panels)) {}

// Reads the current row of the orders dataset, so it must be called while the cursor is still on
// the order concerned, before any reread.
QString OrderDeletion::auditName() const {
    const DataSet& o = *dm_.offers;
    return data::deletedOrderLogName(text(o, "NONAKL"), text(o, "NoText"), text(o, "_ClientName"),
                                     srv_.ComputerName);
}

// True means refused, with the reason already shown, so callers simply return. Only EDatabaseError
// counts as a refusal; other exceptions pass through.
bool OrderDeletion::statusRefuses(DataSet& ds) {
    try {
        dm_.CheckStatus(ds, data::CheckDelete);
        return false;
    } catch (const dataset::EDatabaseError& e) {
        prompt_.error(QString::fromUtf8(e.what()));
        return true;
    }
}

// An orderId of 0 leaves the cursor wherever the refresh puts it, as after deleting an order;
// otherwise the cursor is brought back to that order.
void OrderDeletion::reread(long long orderId) {
    DataSet& o = *dm_.offers;
    DataSet& cs = *dm_.constructions;
    if (o.active()) {
        if (o.changeCount() > 0)
            dm_.offersApplyUpdates();
        o.refresh();
        if (orderId && currentOrderId(o) != orderId)
            o.locate(QStringLiteral("ID"), orderId);
    }
    // Constructions with pending changes are left unrefreshed, whereas those of the orders were
    // applied above.
    if (cs.active() && cs.changeCount() == 0)
        cs.refresh();
    dm_.ds_offersDataChange();
}

// With asAction false the opening question and the closing message are dropped, but errors are
// still shown; DeleSelctOA calls it this way after asking once for all.
bool OrderDeletion::DeleteA(bool asAction) {
    DataSet& o = *dm_.offers;
    DataSet& cs = *dm_.constructions;
    if (!o.active() || o.isEmpty()) {
        prompt_.error(kNoOrder);
        return false;
    }
    if (asAction && !prompt_.question(QStringLiteral("Заказ будет удален. Продолжить?")))
        return false;
    // The constructions shown must be this order's.
    dm_.ds_offersDataChange();
    // The order is checked first, and its refusal ends the test, so the user sees one reason and
    // not two.
    if (statusRefuses(o) || (cs.active() && !cs.isEmpty() && statusRefuses(cs)))
        return false;
    const long long orderId = currentOrderId(o);
    // Pending edits of the grid go first, so that the deletion below is all that is left to commit.
    if (cs.active() && cs.changeCount() > 0)
        cs.applyUpdates();
    try {
        // The keys come from the database rather than the grid, after the grid's edits have been
        // applied.
        const std::vector<long long> ids = store_.constructionIds(orderId);
        // One unit: a failure anywhere (a lock on the order row, a lost connection) leaves the
        // order, its constructions, their side rows and the audit rows as they were.
        OffersWrite w(srv_);
        // The second argument holds the number of constructions here, 0 in the later row, and the
        // construction's ID in DeleteConstrA.
        srv_.LogOfferChange(int(orderId), int(ids.size()), data::AuditDeleteOrder, {}, {}, {}, {}, auditName(), 0.0,
                            false);
        // Dependent rows go before the rows they refer to: side rows, then the construction, and
        // the order last of all.
        for (long long id : ids) {
            store_.DeleteConstructionData(w, id);
            fb::execute(w.tr(), QStringLiteral("delete from CONSTRUCTIONS where ID = ?"), {id});
        }
        // The history may stay behind: a failure here is logged and undone alone, and the order is
        // still deleted.
        w.tolerate("waybill history kept:", [&] {
            fb::execute(w.tr(), QStringLiteral("delete from TNHISTORY where PID = ?"), {orderId});
        });
        // The audit row the order's own delete rule writes.
        srv_.LogOfferChange(int(orderId), 0, data::AuditDeleteOrder, {}, {}, {}, {},
                            data::deletedOrderLogName(text(o, "NONAKL"), text(o, "NoText"),
                                                      dm_.GetClientName(o.value(QStringLiteral("ClientID"))),
                                                      srv_.ComputerName),
                            0.0, false);
        fb::Statement del(w.tr(), QStringLiteral("delete from OFFERS where ID = ?"));
        del.bind(0, orderId);
        del.execute();
        // Another count means the row is gone since the grid read it. The throw destroys `w`
        // first, so the rollback is done before the catch block shows its message and waits for
        // the user.
        if (del.rowsAffected() != 1)
            throw std::runtime_error("Запись изменена или удалена другим пользователем");
        w.commit();
    } catch (const std::exception& e) {
        prompt_.error(QStringLiteral("Заказ не удален: ") + failureText(e));
        return false;
    }
    reread(0);
    if (asAction)
        prompt_.info(QStringLiteral("Заказ удален."));
    return true;
}

bool OrderDeletion::DeleSelctOA() {
    if (!prompt_.question(QStringLiteral("Удалить выделенные заказы?")))
        return false;
    try {
        // Checked once for the whole batch, before any deletion. A plain false ends it without a
        // message here, an exception with its text.
        if (!access_.CheckAccess(5))
            return false;
    } catch (const std::exception& e) {
        prompt_.error(QString::fromUtf8(e.what()));
        return false;
    }
    // The keys first: each deletion reads the orders again, after which the grid's bookmarks of the
    // remaining rows no longer find them and those orders were skipped without a word.
    std::vector<long long> orders;
    forEachSelected(*dm_.offers, selection_, [&] { orders.push_back(currentOrderId(*dm_.offers)); });
    const int selected = int(orders.size());
    int deleted = 0;
    {
        // The block ends before the messages below, so the panel switch is over by the time the
        // user reads them.
        const PanelsOff off(panels_);
        for (long long id : orders)
            if (dm_.offers->locate(QStringLiteral("ID"), id) && DeleteA(false))
                ++deleted;
    }
    // Each refusal has told its reason; the end must not claim that every order went.
    if (deleted < selected) {
        // With five selected and three deleted this reports 3 of 5 and returns false, although
        // those three are gone for good: each was committed separately.
        prompt_.warning(QStringLiteral("Удалено заказов: %1 из %2.").arg(deleted).arg(selected));
        return false;
    }
    prompt_.confirmation(QStringLiteral("Заказ(ы) удалены!"));
    return true;
}

bool OrderDeletion::DeleteConstrA() {
    DataSet& o = *dm_.offers;
    DataSet& cs = *dm_.constructions;
    if (!cs.active() || cs.isEmpty() || !o.active() || o.isEmpty()) {
        prompt_.error(kNoConstruction);
        return false;
    }
    if (!prompt_.question(QStringLiteral("Конструкция будет удалена из заказа! Продолжить?")))
        return false;
    if (statusRefuses(cs))
        return false;
    const long long orderId = currentOrderId(o);
    const long long constructionId = cs.value(QStringLiteral("ID")).toLongLong();
    try {
        // Pending edits are applied before the unit opens, so the totals and the subtraction below
        // work on stored values.
        if (cs.changeCount() > 0)
            cs.applyUpdates();
        if (o.changeCount() > 0)
            dm_.offersApplyUpdates();
        // Must be read before the deletion, as the totals come from the very lists it removes.
        // They are subtracted inside the database, not written from the grid: a stored sum of 1000
        // less a construction of 300 leaves 700, and a NULL total counts as 0.
        const ConstructionTotals t = constructionTotals(store_.LoadConstructionLists(constructionId));
        OffersWrite w(srv_);
        srv_.LogOfferChange(int(orderId), int(constructionId), data::AuditDeleteOrder, {}, {}, {}, {}, auditName(),
                            0.0, false);
        // The construction's totals, units included, leave the order with it.
        fb::execute(w.tr(),
                    QStringLiteral("update OFFERS set ZSUM = coalesce(ZSUM, 0) - ?, ZSQR = coalesce(ZSQR, 0) - ?, "
                                   "ZQTY = coalesce(ZQTY, 0) - ?, OE = coalesce(OE, 0) - ? where ID = ?"),
                    {t.sum, t.area, t.quantity, t.oe, orderId});
        store_.DeleteConstructionData(w, constructionId);
        fb::Statement del(w.tr(), QStringLiteral("delete from CONSTRUCTIONS where ID = ?"));
        del.bind(0, constructionId);
        del.execute();
        // If the construction is already gone, the throw also takes back the subtraction above, so
        // the order's totals are not reduced twice.
        if (del.rowsAffected() != 1)
            throw std::runtime_error("Запись изменена или удалена другим пользователем");
        w.commit();
    } catch (const std::exception& e) {
        prompt_.error(QStringLiteral("Конструкция не удалена: ") + failureText(e));
        return false;
    }
    reread(orderId);
    prompt_.info(QStringLiteral("Конструкция удалена."));
    return true;
}

bool OrderDeletion::ClearRepDataA() {
    if (!prompt_.question(QStringLiteral("Очистить сохраненные данные для отчета?")))
        return false;
    try {
        // Declared inside the try, so it ends before either message below is shown.
        const PanelsOff off(panels_);
        std::vector<long long> orders;
        forEachSelected(*dm_.offers, selection_, [&] { orders.push_back(currentOrderId(*dm_.offers)); });
        // One unit: a failure leaves every order's report data as it was, not half of it.
        OffersWrite w(srv_);
        for (long long orderId : orders)
            for (long long c : store_.constructionIds(orderId)) {
                // Only the saved report values go; the construction, its lists and its CALCREP
                // rows stay. SaveOffersRep fills OFFERSREP again when the construction is next
                // written back.
                fb::execute(w.tr(), QStringLiteral("delete from OFFERSREP where PID = ?"), {c});
                fb::execute(w.tr(), QStringLiteral("delete from OFFERSREPD where PID = ?"), {c});
            }
        w.commit();
    } catch (const std::exception& e) {
        prompt_.error(QStringLiteral("Данные отчета не очищены: ") + failureText(e));
        return false;
    }
    prompt_.info(QStringLiteral("Операция выполена успешно"));
    return true;
}

} // namespace orders
