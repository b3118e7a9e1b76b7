/*
 * Writes a recalculated construction back into the offers database. Either just its model is
 * replaced, or the order's totals, the audit entry, optional names and the construction itself are
 * written before one commit. On both paths refuseStale comes ahead of the changes, and its
 * exception ends the write before the commit.
 */
#include "writeback.h"

#include "bufferwindowstate.h"
#include "data/trmsrv.h"
#include "platform/fb/fb.h"

namespace orders {

const char* const kChangedByOthers = "Заказ изменен другим пользователем. Обновите данные и повторите.";

namespace {

// Locks the construction row for the unit and refuses when its stored file is not the one read.
void refuseStale(OffersWrite& w, const WriteBackInput& in) {
    // Without a model to compare there is neither a check nor a lock.
    if (in.readModel.isEmpty())
        return;
    fb::Statement& s = w.prepared(QStringLiteral("select MODEL from CONSTRUCTIONS where ID = ? with lock"));
    s.bind(0, in.constructionId);
    s.execute();
    // A construction row that no longer exists counts as changed too.
    const bool same = s.next() && s.value(0).toByteArray() == in.readModel;
    s.close();
    if (!same)
        throw std::runtime_error(kChangedByOthers);
}

} // namespace

void writeBackConstruction(data::TRMSRV& srv, DbConstructionStore& store, const WriteBackInput& in) {
    if (in.keepCalculation) {
        OffersWrite w(srv);
        refuseStale(w, in);
        w.run(QStringLiteral("update CONSTRUCTIONS set MODEL = ? where ID = ?"), {in.construction.model, in.constructionId});
        w.commit();
        return;
    }
    ConstructionTotals old;
    if (!in.rebuildTotals)
        old = store.storedTotals(in.constructionId);
    ConstructionTotals now = entryTotals([&] {
        std::array<QStringList, 10> l;
        // Lists 0 to 8 are copied and the tenth stays empty.
        for (int k = 0; k <= 8; ++k)
            l[std::size_t(k)] = in.construction.lists[std::size_t(k)];
        return l;
    }());
    OffersWrite w(srv);
    refuseStale(w, in);
    srv.LogOfferChange(int(in.orderId), int(in.constructionId), data::AuditConstructionBack, in.oldDiscounts,
                       in.newDiscounts, in.oldMarkups, in.newMarkups, in.auditName, now.sum, false);
    // The order's totals move by the difference: ZSUM 100 with an old sum of 30 and a new one of
    // 45 becomes 115. Null counts as 0, and pieces grow by addedPieces instead of a recalculated
    // total.
    w.run(QStringLiteral("update OFFERS set ZSUM = coalesce(ZSUM, 0) - ? + ?, ZQTY = coalesce(ZQTY, 0) - ? + ?, "
                         "ZSQR = coalesce(ZSQR, 0) - ? + ?, OE = coalesce(OE, 0) - ? + ? where ID = ?"),
          {old.sum, now.sum, old.quantity, in.addedPieces, old.area, now.area, old.oe, now.oe, in.orderId});
    // Only the first row gives the order its names, each cut to 100 characters.
    if (in.firstRow)
        w.run(QStringLiteral("update OFFERS set PROFNAME = ?, FURNNAME = ?, COLORNAME = ? where ID = ?"),
              {in.profName.left(100), in.furnName.left(100), in.colorName.left(100), in.orderId});
    store.rewriteConstruction(w, in.constructionId, in.construction, in.keepStoredModel);
    w.commit();
}

} // namespace orders
