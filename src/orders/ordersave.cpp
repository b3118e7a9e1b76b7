/*
 * Gives new orders their numbers, adds construction totals to the order row and builds an order's
 * name for the audit. Numbering takes a row lock in the writer's own transaction and then reads
 * the largest number there, so the lock lasts until that transaction ends. The column check and
 * the audit name read through the server's offers transaction instead.
 */
#include "ordersave.h"

#include "data/datarules.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "platform/fb/fb.h"

#include <thread>

namespace orders {

// Looks the name up in the database's own catalogue, where unquoted names are stored in capitals.
// nextOrderNumber needs this check because a column name can't be bound as a parameter and goes
// into the statement as text.
bool offersHasColumn(data::TRMSRV& srv, const QString& name) {
    if (!fb::isPlainIdentifier(name))
        return false;
    return fb::selectValue(srv.transaction(data::DbOffers),
                           QStringLiteral("select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'OFFERS' "
                                          "and RDB$FIELD_NAME = ?"),
                           {name.toUpper()})
        .has_value();
}

void lockOrderNumbers(OffersWrite& w, int attempts, std::chrono::milliseconds pause) {
    // With the defaults, 50 attempts have 49 pauses of 100 ms between them, so the refusal comes
    // after about 4.9 seconds plus the time of the queries. Errors other than a lock conflict are
    // passed on at once.
    for (int attempt = 1;; ++attempt) {
        try {
            const auto lockLargest = [&] {
                return fb::selectValue(w.tr(), QStringLiteral("select first 1 ID from OFFERS where NONAKL is not null "
                                                              "order by NONAKL desc with lock"))
                    .has_value();
            };
            if (lockLargest())
                return;
            // No numbered order to hold. Every program saving the first order holds the same user
            // row instead; once it has it, an order the holder before it committed is locked too.
            fb::selectValue(w.tr(), QStringLiteral("select first 1 ID from USERS order by ID with lock"));
            // The result doesn't matter here: if there is still no numbered order, the user row
            // alone holds off other writers.
            lockLargest();
            return;
        } catch (const fb::EDatabaseError& e) {
            if (!fb::isLockConflict(e.gdsCode()))
                throw;
            if (attempt >= attempts)
                throw std::runtime_error(
                    "Номер заказа не выдан: другой пользователь сейчас сохраняет заказ. Повторите сохранение.");
        }
        std::this_thread::sleep_for(pause);
    }
}

std::optional<long long> nextOrderNumber(data::TDM& dm, data::TRMSRV& srv, OffersWrite& w) {
    const auto& cfg = dm.settings();
    std::optional<long long> number;
    if (cfg.CfgAutoNumberOrders) {
        lockOrderNumbers(w);
        std::optional<QVariant> largest;
        const QString field = dm.OffersFilterField.trimmed();
        const QString value = dm.OffersFilterValue;
        // Both the field and the value must be set and the column must exist; otherwise the
        // largest number of the whole table is used.
        if (!field.isEmpty() && !value.isEmpty() && offersHasColumn(srv, field)) {
            // A plain substring match: the user's % and _ are no wildcards here.
            QString pattern = value;
            // The backslash has to be replaced first, or the ones added for % and _ would be
            // doubled. A value of 5%_ becomes 5\%\_ in the pattern.
            pattern.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
            largest = fb::selectValue(
                w.tr(),
                QStringLiteral("select max(NONAKL) from OFFERS where cast(%1 as varchar(255)) like ? escape '\\'")
                    .arg(field.toUpper()),
                {QStringLiteral("%") + pattern + QStringLiteral("%")});
        } else {
            largest = fb::selectValue(w.tr(), QStringLiteral("select max(NONAKL) from OFFERS"));
        }
        // No matching order gives a null maximum and so number 1; a largest number of 41 gives 42.
        number = 1 + (largest && !largest->isNull() ? largest->toLongLong() : 0);
    }
    // Replaces a number worked out above when both settings are on.
    if (cfg.CfgAutoNumberFrom)
        number = srv.GenIdOffers(QStringLiteral("offersno"));
    return number;
}

// Adds to what the row holds, so calling it twice for the same constructions counts them twice.
void addOrderTotals(OffersWrite& w, long long orderId, const ConstructionTotals& t) {
    fb::execute(w.tr(),
                QStringLiteral("update OFFERS set ZSUM = coalesce(ZSUM, 0) + ?, ZSQR = coalesce(ZSQR, 0) + ?, "
                               "ZQTY = coalesce(ZQTY, 0) + ?, OE = coalesce(OE, 0) + ? where ID = ?"),
                {t.sum, t.area, t.quantity, t.oe, orderId});
}

QString orderAuditName(data::TDM& dm, data::TRMSRV& srv, long long orderId) {
    fb::Statement s(srv.transaction(data::DbOffers),
                    QStringLiteral("select NONAKL, NOTEXT, CLIENTID from OFFERS where ID = ?"));
    s.bind(0, orderId);
    s.execute();
    // An order that isn't found still gets a name, made of the computer alone.
    if (!s.next())
        return QStringLiteral("  :") + srv.ComputerName;
    return data::deletedOrderLogName(s.isNull(0) ? QString() : s.value(0).toString(), s.value(1).toString(),
                                     dm.GetClientName(s.value(2)), srv.ComputerName);
}

} // namespace orders
