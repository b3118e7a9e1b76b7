/*
 * Keeps the stored constructions of orders on the offers database and supplies the units of work
 * their writers run in. An OffersWrite sets a savepoint when it is made and undoes it when it is
 * destroyed without commit(); a depth counter held by TRMSRV tells the outermost unit, which alone
 * commits the transaction. The readers use the same session transaction, so they also see what an
 * open unit has written so far. A construction's lists may lie in two older tables or in its own
 * row, and the loader layers them in that order. The order totals are then worked out from fixed
 * positions in those lists.
 */
#include "orderconstructionstore.h"

#include "data/enhblobfield.h"

#include "constructionfile/streamcompression.h"
#include "data/jpegcodec.h"
#include "data/trmsrv.h"
#include "platform/fb/fb.h"
#include "platform/text/text.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOffers)

namespace orders {

namespace {

// An index outside the list and a text that is no number both give 0, so short or empty lists
// yield zero totals instead of an error.
double numberAt(const QStringList& list, qsizetype index) {
    if (index < 0 || index >= list.size())
        return 0;
    return text::parseNumber(list[index]).value_or(0.0);
}

// An empty array becomes a null value, so the column stays NULL rather than holding an empty blob.
QVariant blobOrNull(const QByteArray& bytes) {
    return bytes.isEmpty() ? QVariant() : QVariant(bytes);
}

QVariant pictureBlob(const QImage& picture) {
    return picture.isNull() ? QVariant() : QVariant(data::encodeJpeg(picture));
}

} // namespace

// ---------------------------------------------------------------------------------------------

OffersWrite::OffersWrite(data::TRMSRV& srv) : srv_(srv), tr_(srv.transaction(data::DbOffers)) {
    // This is a reference to the shared counter, so the increment at the end is seen by every
    // later unit. It is 0 when no unit is open.
    int& open = srv.openWrites(data::DbOffers);
    // Made here, since making it inside the unit would commit half of it.
    if (open == 0)
        srv.EnsureOfferStatTable();
    // A savepoint can only be set in a running transaction.
    tr_.startIfNeeded();
    // Each level has a savepoint of its own: one of the same name would end the outer one.
    savepoint_ = QStringLiteral("RM_ORDER%1").arg(open + 1);
    // The counter is raised only after this has succeeded. If it throws, no destructor runs for
    // the half-made object, and the depth must still be right.
    fb::execute(tr_, QStringLiteral("SAVEPOINT ") + savepoint_);
    // Read before the increment: the first unit finds 0, is outermost and uses RM_ORDER1, while a
    // unit opened inside it finds 1 and uses RM_ORDER2.
    outer_ = open == 0;
    ++open;
}

// The depth is lowered whether or not the unit was committed. No standard exception may leave
// here, since the destructor also runs while another one is unwinding.
OffersWrite::~OffersWrite() {
    try {
        // Never below 0: connections set up anew (a new login) start their count again.
        if (int& open = srv_.openWrites(data::DbOffers); open > 0)
            --open;
    } catch (const std::exception&) {
    }
    if (done_)
        return;
    // Rolling back to a savepoint undoes the work after it but keeps the savepoint, so it is
    // released as well. The transaction stays open, and what an outer unit did before this one is
    // untouched.
    try {
        fb::execute(tr_, QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint_);
        fb::execute(tr_, QStringLiteral("RELEASE SAVEPOINT ") + savepoint_);
    } catch (const std::exception& e) {
        // The connection is gone: so is everything it had not committed.
        qCWarning(lcOffers) << "order change not undone:" << e.what();
    }
}

// Only the outermost unit makes anything permanent, and it keeps the transaction context for the
// session's further use. An inner unit merely gives up its savepoint, which hands its work to the
// unit around it.
void OffersWrite::commit() {
    if (outer_)
        tr_.commitRetaining();
    else
        fb::execute(tr_, QStringLiteral("RELEASE SAVEPOINT ") + savepoint_);
    // Set last, so that a commit or release that throws still leads to the rollback in the
    // destructor.
    done_ = true;
}

fb::Statement& OffersWrite::prepared(const QString& sql) { return srv_.prepared(data::DbOffers, sql); }

void OffersWrite::run(const QString& sql, const std::vector<QVariant>& values) {
    srv_.executePrepared(data::DbOffers, sql, values);
}

void OffersWrite::tolerate(const char* what, const std::function<void()>& fn) {
    // The counter never goes down, so a tolerate() called from within fn on the same unit gets a
    // name of its own: RM_STEP1 outside, RM_STEP2 inside.
    const QString name = QStringLiteral("RM_STEP%1").arg(++nested_);
    // This stands outside the try on purpose of the rule that only fn may fail quietly: if the
    // savepoint cannot be set, or cannot be rolled back below, the exception reaches the caller
    // and the whole unit fails.
    fb::execute(tr_, QStringLiteral("SAVEPOINT ") + name);
    try {
        fn();
        fb::execute(tr_, QStringLiteral("RELEASE SAVEPOINT ") + name);
    } catch (const std::exception& e) {
        qCWarning(lcOffers) << what << e.what();
        fb::execute(tr_, QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
        fb::execute(tr_, QStringLiteral("RELEASE SAVEPOINT ") + name);
    }
}

// ---------------------------------------------------------------------------------------------

ConstructionTotals constructionTotals(const ConstructionLists& lists) {
    // With two lines in list 1, list 7 is read at index 2 (area), 5 (outlines), 6 (quantity) and
    // 20 (units). An area of 1.5, outlines "2" and quantity "3" give area 4.5, parts 2 and
    // quantity 3.
    ConstructionTotals t;
    const qsizetype n = lists[1].size();
    if (!lists[8].isEmpty())
        t.sum = numberAt(lists[8], lists[8].size() - 1);
    t.area = numberAt(lists[7], n) * numberAt(lists[7], n + 4);
    // The products are the construction's quantity (r + 4); r + 3 counts its frame outlines, two
    // for each balcony block, and is "0" only for a placeholder position, which counts nothing.
    t.parts = static_cast<long long>(numberAt(lists[7], n + 3));
    t.quantity = t.parts > 0 ? static_cast<long long>(numberAt(lists[7], n + 4)) : 0;
    t.oe = numberAt(lists[7], n + 18);
    return t;
}

// ---------------------------------------------------------------------------------------------

void DbConstructionStore::DeleteConstructionData(OffersWrite& w, long long constructionId) {
    // A table name cannot be a bound parameter, so it is put into the text from this fixed list.
    // The CONSTRUCTIONS row itself is left for the caller to delete.
    for (const char* table : {"TABLES", "TABLESC", "OFFERSREP", "OFFERSREPD"})
        fb::execute(w.tr(), QStringLiteral("delete from %1 where PID = ?").arg(QString::fromLatin1(table)),
                    {constructionId});
    // A failure here is logged and undone on its own; the deletions above remain and the caller's
    // unit goes on.
    w.tolerate("calcrep rows kept:", [&] {
        fb::execute(w.tr(), QStringLiteral("delete from CALCREP where PID = ?"), {constructionId});
    });
}

// Three passes, each overriding the one before: TABLES has a row per line, TABLESC a row per list,
// and C0 to C8 a column per list. A NULL column overrides nothing, so a list found only in TABLES
// survives. An unknown construction gives ten empty lists.
ConstructionLists DbConstructionStore::LoadConstructionLists(long long constructionId) {
    ConstructionLists lists;
    fb::Transaction& tr = srv_.transaction(data::DbOffers);
    {
        // The order matters, because the lines are appended as they come and the totals later
        // address them by position.
        fb::Statement s(tr, QStringLiteral("select CN, ZVALUE from TABLES where PID = ? order by ID"));
        s.bind(0, constructionId);
        s.execute();
        while (s.next()) {
            const int cn = s.value(0).toInt();
            QString v = s.value(1).toString();
            v.chop(1); // each value carries one extra character
            if (cn >= 0 && cn < int(lists.size()))
                lists[std::size_t(cn)] << v;
        }
    }
    {
        fb::Statement s(tr, QStringLiteral("select C_ID, ZVALUE from TABLESC where PID = ?"));
        s.bind(0, constructionId);
        s.execute();
        while (s.next()) {
            const int c = s.value(0).toInt();
            // An assignment, not an append: the stored list replaces whatever lines TABLES gave
            // for the same number.
            if (c >= 0 && c < int(lists.size()) && !s.isNull(1))
                lists[std::size_t(c)] = decodeStoredList(s.value(1).toByteArray());
        }
    }
    fb::Statement s(tr, QStringLiteral("select C0, C1, C2, C3, C4, C5, C6, C7, C8 from CONSTRUCTIONS where ID = ?"));
    s.bind(0, constructionId);
    s.execute();
    if (s.next())
        for (int k = 0; k <= 8; ++k)
            if (!s.isNull(k))
                lists[std::size_t(k)] = decodeStoredList(s.value(k).toByteArray());
    return lists;
}

// Replaces the whole table of the construction. Positions are stored counting from 1, so
// values[0][4] becomes RID 1, CID 5, and LoadOffersRep takes the 1 off again.
void DbConstructionStore::SaveOffersRep(OffersWrite& w, long long constructionId, const panel::RepTable& values) {
    w.run(QStringLiteral("delete from OFFERSREP where PID = ?"), {constructionId});
    fb::Statement& s =
        w.prepared(QStringLiteral("insert into OFFERSREP (PID, RID, CID, ZVALUE) values (?, ?, ?, ?)"));
    for (std::size_t r = 0; r < values.size(); ++r)
        for (std::size_t c = 0; c < values[r].size(); ++c) {
            // Zero cells get no row; LoadOffersRep starts from a zeroed table, so they come back
            // as 0.
            if (values[r][c] == 0)
                continue;
            s.bind(0, constructionId);
            s.bind(1, int(r + 1));
            s.bind(2, int(c + 1));
            s.bind(3, values[r][c]);
            s.execute();
        }
}

void DbConstructionStore::SaveCalcRep(OffersWrite& w, long long constructionId, int last,
                                      const std::vector<matlist>& items) {
    // The old rows go even when `last` is negative, so a construction without materials ends up
    // with none.
    w.run(QStringLiteral("delete from CALCREP where PID = ?"), {constructionId});
    if (last < 0)
        return;
    fb::Statement& s =
        w.prepared(QStringLiteral("insert into CALCREP (PID, GID, ZVALUE, PRICE) values (?, ?, ?, 0)"));
    // `last` is an inclusive index and may exceed the items: last 5 with three items gives 2, and
    // an empty vector gives -1, so the loop does not run.
    const int n = std::min<int>(last, int(items.size()) - 1);
    for (int i = 0; i <= n; ++i) {
        const matlist& m = items[std::size_t(i)];
        s.bind(0, constructionId);
        s.bind(1, m.materialId);
        // The waste is folded into the stored amount: quantity 2, amount 1.5 and 100 percent waste
        // are stored as 6.
        s.bind(2, m.quantity * m.amount * (1 + m.wastePercentage / 100));
        s.execute();
    }
}

void DbConstructionStore::DeleteConstructionTables(OffersWrite& w, long long constructionId) {
    w.run(QStringLiteral("delete from TABLES where PID = ?"), {constructionId});
}

void DbConstructionStore::DeleteConstructionTablesC(OffersWrite& w, long long constructionId) {
    w.run(QStringLiteral("delete from TABLESC where PID = ?"), {constructionId});
}

void DbConstructionStore::SaveConstructionLists(OffersWrite& w, long long constructionId,
                                                const ConstructionLists& lists) {
    fb::Statement& s = w.prepared(QStringLiteral("update CONSTRUCTIONS set C0 = ?, C1 = ?, C2 = ?, "
                                                                    "C3 = ?, C4 = ?, C5 = ?, C6 = ?, C7 = ?, C8 = ? "
                                                                    "where ID = ?"));
    // Parameters 0 to 8 are the lists in column order and 9 is the key, so the SET list above and
    // this loop must change together.
    for (int k = 0; k <= 8; ++k)
        s.bind(k, encodeStoredList(lists[std::size_t(k)]));
    s.bind(9, constructionId);
    s.execute();
}

long long DbConstructionStore::insertConstruction(OffersWrite& w, const StoredConstruction& c) {
    // The key is fetched before the insert, because the side rows need it as their PID and the
    // caller gets it back.
    const long long id = srv_.GenIdOffers(QStringLiteral("constructions"));
    fb::execute(w.tr(),
                QStringLiteral("insert into CONSTRUCTIONS (ID, PID, MODEL, CONSTR, PROFSYSNAME) values (?, ?, ?, ?, ?)"),
                {id, c.orderId, blobOrNull(c.model), pictureBlob(c.picture), c.profSysName.left(100)});
    // The row just inserted already has its model and profile system name, hence keepModel.
    // Without side rows the lists in `c` are not written either, since rewriteConstruction is what
    // stores them.
    if (c.withSideRows)
        rewriteConstruction(w, id, c, true);
    return id;
}

void DbConstructionStore::rewriteConstruction(OffersWrite& w, long long constructionId, const StoredConstruction& c,
                                              bool keepModel) {
    if (keepModel)
        w.run(QStringLiteral("update CONSTRUCTIONS set CONSTR = ? where ID = ?"),
                             {pictureBlob(c.picture), constructionId});
    else
        w.run(
            QStringLiteral("update CONSTRUCTIONS set CONSTR = ?, MODEL = ?, PROFSYSNAME = ? where ID = ?"),
            {pictureBlob(c.picture), blobOrNull(c.model), c.profSysName.left(100), constructionId});
    SaveConstructionLists(w, constructionId, c.lists);
    // The lists now stand in C0 to C8, so rows left in the two older tables would only be outdated
    // copies.
    DeleteConstructionTables(w, constructionId);
    DeleteConstructionTablesC(w, constructionId);
    SaveCalcRep(w, constructionId, c.lastMaterial, c.materials);
    SaveOffersRep(w, constructionId, c.reportValues);
}

namespace {

// Lists 1, 7 and 8 are all the totals read. A row holding all three in its own columns needs
// nothing else, as those columns win over the older tables.
ConstructionTotals totalsOfRows(DbConstructionStore& store, fb::Statement& s) {
    // The statement must come bound but not executed, with its columns in the order ID, C1, C7,
    // C8. No rows give zero totals.
    ConstructionTotals sums;
    s.execute();
    while (s.next()) {
        ConstructionTotals t;
        // One NULL among the three is enough to load the lists in full, since that list may still
        // exist in the older tables.
        if (s.isNull(1) || s.isNull(2) || s.isNull(3)) {
            t = constructionTotals(store.LoadConstructionLists(s.value(0).toLongLong()));
        } else {
            ConstructionLists lists;
            lists[1] = decodeStoredList(s.value(1).toByteArray());
            lists[7] = decodeStoredList(s.value(2).toByteArray());
            lists[8] = decodeStoredList(s.value(3).toByteArray());
            t = constructionTotals(lists);
        }
        sums.sum += t.sum;
        sums.area += t.area;
        sums.quantity += t.quantity;
        sums.oe += t.oe;
    }
    return sums;
}

} // namespace

ConstructionTotals DbConstructionStore::storedTotals(long long constructionId) {
    fb::Statement s(srv_.transaction(data::DbOffers),
                    QStringLiteral("select ID, C1, C7, C8 from CONSTRUCTIONS where ID = ?"));
    s.bind(0, constructionId);
    return totalsOfRows(*this, s);
}

ConstructionTotals DbConstructionStore::orderTotals(long long orderId) {
    fb::Statement s(srv_.transaction(data::DbOffers),
                    QStringLiteral("select ID, C1, C7, C8 from CONSTRUCTIONS where PID = ? order by ID"));
    s.bind(0, orderId);
    return totalsOfRows(*this, s);
}

std::vector<long long> DbConstructionStore::constructionIds(long long orderId) {
    std::vector<long long> ids;
    fb::Statement s(srv_.transaction(data::DbOffers),
                    QStringLiteral("select ID from CONSTRUCTIONS where PID = ? order by ID"));
    s.bind(0, orderId);
    s.execute();
    while (s.next())
        ids.push_back(s.value(0).toLongLong());
    return ids;
}

std::vector<matlist> DbConstructionStore::LoadCalcRep(long long constructionId) {
    std::vector<matlist> items;
    fb::Statement q(srv_.transaction(data::DbOffers),
                    QStringLiteral("select GID, ZVALUE from CALCREP where PID = ? order by GID"));
    q.bind(0, constructionId);
    q.execute();
    while (q.next()) {
        matlist m;
        m.materialId = q.value(0).toInt();
        m.quantity = 1;
        // ZVALUE already contains the waste, so no waste percentage is set here; setting one would
        // count it twice when the item is saved again.
        m.amount = q.value(1).toDouble();
        items.push_back(m);
    }
    return items;
}

panel::RepTable DbConstructionStore::LoadOffersRep(long long constructionId) {
    panel::RepTable values{};
    fb::Statement q(srv_.transaction(data::DbOffers),
                    QStringLiteral("select RID, CID, ZVALUE from OFFERSREP where PID = ?"));
    q.bind(0, constructionId);
    q.execute();
    while (q.next()) {
        // Back to positions counting from 0; a row that lies outside the table is ignored.
        const int r = q.value(0).toInt() - 1, c = q.value(1).toInt() - 1;
        if (r >= 0 && r < int(values.size()) && c >= 0 && c < int(values[0].size()))
            values[std::size_t(r)][std::size_t(c)] = q.value(2).toDouble();
    }
    return values;
}

// An unknown construction and a NULL model both give an empty array, so a caller cannot tell them
// apart.
QByteArray DbConstructionStore::model(long long constructionId) {
    const auto v = fb::selectValue(srv_.transaction(data::DbOffers),
                                   QStringLiteral("select MODEL from CONSTRUCTIONS where ID = ?"), {constructionId});
    return v ? v->toByteArray() : QByteArray();
}

QImage DbConstructionStore::picture(long long constructionId) {
    const auto v = fb::selectValue(srv_.transaction(data::DbOffers),
                                   QStringLiteral("select CONSTR from CONSTRUCTIONS where ID = ?"), {constructionId});
    if (!v || v->isNull())
        return {};
    // JPEG as the program stores it; older rows hold a bitmap, some behind a length header.
    return data::pictureDisplay(v->toByteArray()).image;
}

} // namespace orders
