/*
 * Deletes orders, single constructions and saved report rows, after a question and, for orders and
 * constructions, a status check. The methods work on the current rows of the offers and
 * constructions datasets, while rows in dependent tables are removed by SQL. Deleting one
 * construction first loads its stored lists, turns them into totals and subtracts these from the
 * order. Deleting selected orders runs DeleteA on each with its own question switched off.
 */
#include "orderdeletion.h"

#include "app/accesscheck.h"
#include "app/prompt.h"
#include "catalogue/streamcompression.h"
#include "data/datarules.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "platform/fb/fb.h"
#include "platform/text/text.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOffers)

using dataset::DataSet;
using dataset::Field;

namespace offers {

namespace {

QString text(const DataSet& ds, const char* name) {
    const Field* f = ds.findField(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asString() : QString();
}

// An index outside the list and text that is not a number both give 0, so a short list does not
// stop the calculation.
double numberAt(const QStringList& list, qsizetype index) {
    if (index < 0 || index >= list.size())
        return 0;
    return text::parseNumber(list[index]).value_or(0.0);
}

void runOffers(data::TRMSRV& srv, const QString& sql, const std::vector<QVariant>& values) {
    fb::Transaction& tr = srv.transaction(data::DbOffers);
    fb::execute(tr, sql, values);
    // Commits at once but keeps the transaction usable, so a later failure does not undo this
    // statement.
    tr.commitRetaining();
}

// Makes the order's total fields writable for its lifetime.
class TotalsWritable {
public:
    explicit TotalsWritable(DataSet& ds) {
        for (const char* name : {"ZSUM", "ZSQR", "ZQTY", "OE"})
            if (Field* f = ds.findField(QString::fromLatin1(name))) {
                // The earlier flag is remembered with the field, so one that was writable before
                // stays writable afterwards.
                fields_.emplace_back(f, f->readOnly());
                f->setReadOnly(false);
            }
    }
    ~TotalsWritable() {
        for (auto& [f, readOnly] : fields_)
            f->setReadOnly(readOnly);
    }
    // A copy would restore the flags a second time, perhaps while the original still needs the
    // fields writable.
    TotalsWritable(const TotalsWritable&) = delete;
    TotalsWritable& operator=(const TotalsWritable&) = delete;

private:
    std::vector<std::pair<Field*, bool>> fields_;
};

} // namespace

QStringList decodeStoredList(const QByteArray& stored) {
    if (stored.isEmpty())
        return {};
    QByteArray plain;
    try {
        catalogue::DecompressStream(stored, plain);
    } catch (const catalogue::ECompressionError&) {
        plain = stored; // older rows keep the list uncompressed
    }
    QString all = text::fromCp1251(plain);
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // One final line break ends the last line instead of starting another: "a\r\nb\r\n" gives "a"
    // and "b", while "a\r\n\r\n" gives "a" and an empty line.
    if (all.endsWith(u'\n'))
        all.chop(1);
    // Splitting an empty string would give a list with one empty line, not an empty list.
    if (all.isEmpty())
        return {};
    return all.split(u'\n');
}

ConstructionTotals constructionTotals(const ConstructionLists& lists) {
    ConstructionTotals t;
    // The places read from list 7 shift with the length of list 1. With 3 entries there, the area
    // is entry 3 times entry 7 and the quantity is entry 6, counted from 0.
    const qsizetype n = lists[1].size();
    // The sum is the last entry of list 8; when that list is empty, t.sum keeps its initial value.
    if (!lists[8].isEmpty())
        t.sum = numberAt(lists[8], lists[8].size() - 1);
    t.area = numberAt(lists[7], n) * numberAt(lists[7], n + 4);
    // The cast cuts off any fraction.
    t.quantity = static_cast<long long>(numberAt(lists[7], n + 3));
    return t;
}

// The four tables are cleared and committed together before CALCREP is tried. A failure there is
// only logged and cannot bring the other rows back.
void DbConstructionStore::DeleteConstructionData(long long constructionId) {
    fb::Transaction& tr = srv_.transaction(data::DbOffers);
    for (const char* table : {"TABLES", "TABLESC", "OFFERSREP", "OFFERSREPD"})
        fb::execute(tr, QStringLiteral("delete from %1 where PID = ?").arg(QString::fromLatin1(table)),
                    {constructionId});
    tr.commitRetaining();
    try {
        runOffers(srv_, QStringLiteral("delete from CALCREP where PID = ?"), {constructionId});
    } catch (const std::exception& e) {
        qCWarning(lcOffers) << "calcrep rows kept:" << e.what();
    }
}

// Gathers the lists from three sources, each overriding the one before: single lines from TABLES,
// whole lists from TABLESC, then columns c0 to c8 of the current construction row.
ConstructionLists DbConstructionStore::LoadConstructionLists(long long constructionId) {
    ConstructionLists lists;
    fb::Transaction& tr = srv_.transaction(data::DbOffers);
    {
        fb::Statement s(tr, QStringLiteral("select CN, ZVALUE from TABLES where PID = ? order by ID"));
        s.bind(0, constructionId);
        s.execute();
        while (s.next()) {
            const int cn = s.value(0).toInt();
            // Rows with a list number out of range are skipped. The last character of each value
            // is dropped; for an empty value the number to drop is 0, so it stays empty.
            if (cn >= 0 && cn < int(lists.size()))
                lists[std::size_t(cn)]
                    << s.value(1).toString().chopped(std::min<qsizetype>(1, s.value(1).toString().size()));
        }
    }
    {
        fb::Statement s(tr, QStringLiteral("select C_ID, ZVALUE from TABLESC where PID = ?"));
        s.bind(0, constructionId);
        s.execute();
        while (s.next()) {
            const int c = s.value(0).toInt();
            // Assigning replaces whatever lines the TABLES rows had put into this list.
            if (c >= 0 && c < int(lists.size()))
                lists[std::size_t(c)] = decodeStoredList(s.value(1).toByteArray());
        }
    }
    DataSet& cs = *dm_.constructions;
    // The columns count only when the dataset stands on this very construction; on another row
    // they would be another one's lists. A NULL column leaves the list read above.
    if (cs.active() && !cs.isEmpty() && cs.value(QStringLiteral("ID")).toLongLong() == constructionId)
        for (int k = 0; k <= 8; ++k)
            if (const Field* f = cs.findField(QStringLiteral("c%1").arg(k)); f && !f->isNull())
                lists[std::size_t(k)] = decodeStoredList(f->value().toByteArray());
    return lists;
}

OrderDeletion::OrderDeletion(data::TDM& dm, data::TRMSRV& srv, app::Prompt& prompt, app::AccessCheck& access,
                             ConstructionStore& store, const components::TBookmarkList& selection,
                             PanelSwitch panels)
    : dm_(dm), srv_(srv), prompt_(prompt), access_(access), store_(store), selection_(selection),
      panels_(std::move(panels)) {}

// Reads the current order row, so it has to be called before that row is deleted.
QString OrderDeletion::auditName() const {
    const DataSet& o = *dm_.offers;
    return data::deletedOrderLogName(text(o, "NONAKL"), text(o, "NoText"), text(o, "_ClientName"),
                                     srv_.ComputerName);
}

// True means refused, with the reason already shown. Only database errors are taken as a refusal;
// other exceptions go on to the caller.
bool OrderDeletion::statusRefuses(DataSet& ds) {
    try {
        dm_.CheckStatus(ds, data::CheckDelete);
        return false;
    } catch (const dataset::EDatabaseError& e) {
        prompt_.error(QString::fromUtf8(e.what()));
        return true;
    }
}

// With asAction false the question and the closing message are left out, as the caller has its
// own, but errors are still shown.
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
    if (statusRefuses(o) || (cs.active() && !cs.isEmpty() && statusRefuses(cs)))
        return false;
    // Kept in a variable because it is needed again after the constructions are gone.
    const long long orderId = currentOrderId(o);
    // Logged while the order and its constructions still exist, since the name and the record
    // count come from them.
    srv_.LogOfferChange(int(orderId), cs.active() ? cs.recordCount() : 0, data::AuditDeleteOrder, {}, {}, {},
                        {}, auditName(), 0.0);
    try {
        cs.first();
        // Deleting a record leaves another one current, so the loop runs until none is left. The
        // stored data goes first, because its key is read from the record about to be deleted.
        while (cs.active() && !cs.isEmpty()) {
            store_.DeleteConstructionData(cs.value(QStringLiteral("ID")).toLongLong());
            cs.deleteRecord();
        }
        try {
            // Failing to clear the waybill history is only logged and does not stop the deletion
            // of the order.
            runOffers(srv_, QStringLiteral("delete from TNHISTORY where PID = ?"), {orderId});
        } catch (const std::exception& e) {
            qCWarning(lcOffers) << "waybill history kept:" << e.what();
        }
        // The order's delete rule counts the stored constructions: they go first.
        cs.applyUpdates();
        o.deleteRecord();
        dm_.offersApplyUpdates();
    } catch (const dataset::EAbort&) {
        return false; // the rule has said why
    }
    if (asAction)
        prompt_.info(QStringLiteral("Заказ удален."));
    return true;
}

bool OrderDeletion::DeleSelctOA() {
    if (!prompt_.question(QStringLiteral("Удалить выделенные заказы?")))
        return false;
    try {
        // An exception from the check is shown and treated like a refusal, so nothing is deleted.
        if (!access_.CheckAccess(5))
            return false;
    } catch (const std::exception& e) {
        prompt_.error(QString::fromUtf8(e.what()));
        return false;
    }
    {
        // The inner block ends this guard's life before the closing message is shown.
        const PanelsOff off(panels_);
        // The result of DeleteA is dropped here, so a refused order does not stop the walk through
        // the others.
        forEachSelected(*dm_.offers, selection_, [this] { DeleteA(false); });
    }
    prompt_.info(QStringLiteral("Заказ(ы) удалены!"));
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
    // Remembered so that the row can be found again after the order is posted.
    const long long constructionId = cs.value(QStringLiteral("ID")).toLongLong();
    srv_.LogOfferChange(int(currentOrderId(o)), int(constructionId), data::AuditDeleteOrder, {}, {}, {}, {},
                        auditName(), 0.0);
    // Has to happen before DeleteConstructionData, which removes the TABLES and TABLESC rows these
    // totals are computed from.
    const ConstructionTotals t = constructionTotals(store_.LoadConstructionLists(constructionId));
    {
        // Must live until the order is posted; the end of the block puts the read-only flags back,
        // also after an exception.
        const TotalsWritable writable(o);
        auto number = [&](const char* name) {
            const Field* f = o.findField(QString::fromLatin1(name));
            return f && !f->isNull() ? f->asFloat() : 0.0;
        };
        o.edit();
        try {
            // Each total is changed only if the dataset has the field, and a NULL one counts as 0.
            // A ZSUM of 1000 less a construction sum of 250 leaves 750.
            if (o.findField(QStringLiteral("ZSUM")))
                o.setValue(QStringLiteral("ZSUM"), number("ZSUM") - t.sum);
            if (o.findField(QStringLiteral("ZSQR")))
                o.setValue(QStringLiteral("ZSQR"), number("ZSQR") - t.area);
            if (o.findField(QStringLiteral("ZQTY")))
                o.setValue(QStringLiteral("ZQTY"), static_cast<long long>(number("ZQTY")) - t.quantity);
            o.post();
        } catch (...) {
            // Ends the edit and drops half-changed totals before the exception goes on; the
            // construction has not been touched yet.
            o.cancel();
            throw;
        }
    }
    // Posting the order may have re-read the constructions: find this one again.
    if (cs.isEmpty() || cs.value(QStringLiteral("ID")).toLongLong() != constructionId)
        cs.locate(QStringLiteral("ID"), constructionId);
    // Reached only once the reduced totals are posted, so a failed post leaves the construction in
    // place.
    store_.DeleteConstructionData(constructionId);
    cs.deleteRecord();
    cs.applyUpdates();
    prompt_.info(QStringLiteral("Конструкция удалена."));
    return true;
}

bool OrderDeletion::ClearRepDataA() {
    if (!prompt_.question(QStringLiteral("Очистить сохраненные данные для отчета?")))
        return false;
    {
        const PanelsOff off(panels_);
        DataSet& cs = *dm_.constructions;
        forEachSelected(*dm_.offers, selection_, [&] {
            // The walk moves through the orders, so the constructions have to be brought to the
            // current one before their IDs are read.
            dm_.ds_offersDataChange();
            if (!cs.active())
                return;
            const Field& id = cs.fieldByName(QStringLiteral("ID"));
            // Here rows are addressed from 0 by valueAt, so the loop stops before recordCount.
            for (int row = 0; row < cs.recordCount(); ++row) {
                const long long c = cs.valueAt(row, id).toLongLong();
                fb::Transaction& tr = srv_.transaction(data::DbOffers);
                fb::execute(tr, QStringLiteral("delete from OFFERSREP where PID = ?"), {c});
                fb::execute(tr, QStringLiteral("delete from OFFERSREPD where PID = ?"), {c});
                // Committed for each construction, so a failure further on leaves the earlier ones
                // cleared.
                tr.commitRetaining();
            }
        });
    }
    prompt_.info(QStringLiteral("Операция выполена успешно"));
    return true;
}

} // namespace offers
