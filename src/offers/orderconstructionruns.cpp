/*
 * Opens a stored construction for editing, or recalculates all constructions of the selected
 * orders in a loop. Both ways fill the shared panel header from the current order, set the
 * loader's switches and then call loadCurrent, which works on the current construction row. The
 * loads run inside reported, which turns an exception into a message and a false result.
 * KeepHeader puts the user's header values back on every way out.
 */
#include "orderconstructionruns.h"

#include "app/prompt.h"
#include "browsercommon.h"
#include "catalogue/batchswitches.h"
#include "catalogue/constructionfile.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "orderconstructionstore.h"
#include "panel/orderheader.h"
#include "platform/dataset/dataset.h"
#include "platform/fb/fb.h"

namespace offers {

namespace {

// A field the dataset lacks and a NULL one both read as empty text, so callers need no check of
// their own.
QString text(const dataset::DataSet& ds, const char* name) {
    const dataset::Field* f = ds.findField(QString::fromLatin1(name));
    return f && !f->isNull() ? f->value().toString() : QString();
}

// The user's order header comes back however the run ends.
struct KeepHeader {
    panel::OrderHeaderVars* header;
    panel::OrderHeaderVars saved;
    // A null header is allowed; the guard then saves a default value and restores nothing.
    explicit KeepHeader(panel::OrderHeaderVars* h) : header(h), saved(h ? *h : panel::OrderHeaderVars{}) {}
    ~KeepHeader() {
        if (header)
            *header = saved;
    }
};

} // namespace

bool OrderConstructionRuns::handles(const QString& action) const {
    return action == QStringLiteral("EditModelA") || action == QStringLiteral("FixCPriceA") ||
           action == QStringLiteral("RecalcOfA");
}

// Must know the same names as handles; an action it does not know is ignored.
void OrderConstructionRuns::openStoredConstruction(const QString& action) {
    if (action == QStringLiteral("EditModelA"))
        EditModelA(false);
    else if (action == QStringLiteral("FixCPriceA"))
        EditModelA(true);
    else if (action == QStringLiteral("RecalcOfA"))
        RecalcOfA();
}

void OrderConstructionRuns::LoadParFOf() {
    if (!s_.header)
        return;
    const dataset::DataSet& o = *s_.dm.offers;
    panel::OrderHeaderVars& h = *s_.header;
    // The field is looked up first, so a dataset without it gives a null value, and that becomes
    // empty text instead of a formatted date.
    const QVariant act = o.findField(QStringLiteral("ACTDATE")) ? o.value(QStringLiteral("ACTDATE")) : QVariant();
    h.ActDate = act.isNull() ? QString() : panel::shortDateText(act.toDate());
    h.NONAKL = text(o, "NONAKL");
    h.NoText = text(o, "NoText");
    h.NOBILL = text(o, "NOBILL");
    h.CUSTOMERTEL = text(o, "CUSTOMERTEL");
    h.CUSTOMERADDR = text(o, "CUSTOMERADDR");
    // Empty or non-numeric text becomes client 0.
    h.ClientID = text(o, "ClientID").toInt();
    h.MENEGERNAME = text(o, "MENEGERNAME");
    // A dataset without this field leaves the header's present value, while a NULL field clears
    // it.
    if (o.findField(QStringLiteral("CONSTRUCTNAME")))
        h.CONSTRUCTNAME = text(o, "CONSTRUCTNAME");
    const QVariant ready = o.findField(QStringLiteral("ZREADYD")) ? o.value(QStringLiteral("ZREADYD")) : QVariant();
    h.ReadyDate = ready.isNull() ? QDate() : ready.toDate();
}

bool OrderConstructionRuns::EditModelA(bool fixedPrice) {
    dataset::DataSet& c = *s_.dm.constructions;
    if (s_.dm.offers->isEmpty()) {
        s_.prompt.error(kNoOrder);
        return false;
    }
    if (c.isEmpty()) {
        s_.prompt.error(kNoConstruction);
        return false;
    }
    // Saved before LoadParFOf overwrites the header; the other way round the order's values would
    // be kept as the user's.
    KeepHeader keep(s_.header);
    LoadParFOf();
    catalogue::BatchState& b = s_.batch;
    // The fixed price holds for this one edit only.
    struct ClearFixed {
        catalogue::BatchState& b;
        ~ClearFixed() { b.FixedPriceEdit = false; }
    } clearFixed{b};
    b.FixedPriceEdit = fixedPrice;
    // The switches have to be set before loadCurrent, which takes no arguments and gets no other
    // word of the kind of run.
    catalogue::SetSwitch(b, catalogue::BatchSwitch::EditingOrderConstruction);
    return reported([this] { s_.loadCurrent(); });
}

bool OrderConstructionRuns::RecalcOfA() {
    if (!s_.prompt.question(QStringLiteral("Пересчитать выделенные заказы?")))
        return false;
    // The IDs are copied once up front, so moving the offers cursor in the loop cannot change
    // which orders are visited.
    const std::vector<long long> orders = s_.selectedOrders ? s_.selectedOrders() : std::vector<long long>{};
    dataset::DataSet& o = *s_.dm.offers;
    dataset::DataSet& c = *s_.dm.constructions;
    catalogue::BatchState& b = s_.batch;
    KeepHeader keep(s_.header);
    // A failing construction ends both loops: the remaining orders are not touched, and what was
    // already committed stays.
    const bool done = reported([&] {
        for (long long orderId : orders) {
            if (!o.locate(QStringLiteral("ID"), orderId))
                continue;
            {
                // The sums are zeroed and committed before any construction loads, because
                // BatchRebuildTotals builds them up again from the constructions. Left as they
                // were, the old sums would be counted in.
                OffersWrite w(s_.srv);
                fb::execute(w.tr(), QStringLiteral("update OFFERS set ZSUM = 0, ZQTY = 0, ZSQR = 0, OE = 0 where ID = ?"),
                            {orderId});
                w.commit();
            }
            // The constructions must be those of the order just located before their rows are
            // counted.
            s_.dm.ds_offersDataChange();
            LoadParFOf();
            const int rows = c.recordCount();
            for (int row = 1; row <= rows; ++row) {
                // Row numbers start at 1; loadCurrent then works on the row made current here.
                c.setRecNo(row);
                // Set anew for each row, so that a load which clears the switches does not affect
                // the next one.
                catalogue::SetSwitches(b, {catalogue::BatchSwitch::EditingOrderConstruction,
                                           catalogue::BatchSwitch::BatchHeadless,
                                           catalogue::BatchSwitch::BatchRebuildTotals});
                catalogue::SetSwitch(b, catalogue::BatchSwitch::ShowCalcWarnings, false);
                s_.loadCurrent();
            }
        }
    });
    if (done)
        s_.prompt.info(QStringLiteral("Операция выполена успешно"));
    return done;
}

bool OrderConstructionRuns::reported(const std::function<void()>& run) {
    try {
        run();
        return true;
    } catch (const catalogue::EConstructionFile& e) {
        // Otherwise the switches set for the failed load would still hold for the next one.
        s_.batch.clearAfterLoad();
        s_.prompt.error(e.message());
    } catch (const std::exception& e) {
        s_.batch.clearAfterLoad();
        s_.prompt.error(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace offers
