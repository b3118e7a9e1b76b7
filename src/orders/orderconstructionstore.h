#pragma once
// The stored constructions of orders: the construction rows with their model, picture and offer
// value lists, and the side rows that reports, production and the browser read without
// recalculating (offersrep, calcrep; the legacy tables and tablesc are only read and deleted).
// Every writer here works inside an OffersWrite, so that a save, a write-back or a deletion is
// one commit on the offers database: all of it or nothing.

#include "calculation/matlist.h"
#include "panel/offertable.h"
#include "storedlists.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <vector>

namespace data {
class TDM;
class TRMSRV;
} // namespace data
namespace fb {
class Statement;
class Transaction;
} // namespace fb

namespace orders {

// The ten offer value lists of a construction (list 9 is never stored).
using ConstructionLists = std::array<QStringList, 10>;

// One unit of work on the offers database: a savepoint in the session transaction, committed
// once by commit(); anything not committed is rolled back when it goes out of scope. A unit opened
// while another is open is part of it: its commit only keeps its work for the outer unit's commit,
// and the outer unit's rollback takes it back too (a batch run makes an order's constructions
// and its totals one unit this way).
class OffersWrite {
public:
    explicit OffersWrite(data::TRMSRV& srv);
    ~OffersWrite();
    OffersWrite(const OffersWrite&) = delete;
    OffersWrite& operator=(const OffersWrite&) = delete;

    fb::Transaction& tr() { return tr_; }
    void commit();

    // The statements every construction writes, prepared once on the attachment and kept.
    fb::Statement& prepared(const QString& sql);
    void run(const QString& sql, const std::vector<QVariant>& values);

    // Runs fn; a failure inside it is undone and swallowed (for steps whose failure is allowed).
    void tolerate(const char* what, const std::function<void()>& fn);

private:
    data::TRMSRV& srv_;
    fb::Transaction& tr_;
    QString savepoint_;
    bool outer_ = false;
    bool done_ = false;
    int nested_ = 0;
};

// What the construction totals of an order are made of, read from a construction's lists.
struct ConstructionTotals {
    double sum = 0;
    double area = 0;
    long long quantity = 0; // products
    long long parts = 0;    // frame outlines of all pieces: a label each
    double oe = 0;
};
// Unreadable or missing values count 0 (r = lines of list 1: line r of list 7 the area of a piece,
// r + 3 the frame outlines, r + 4 the quantity, r + 18 the units; the amount is the last line of
// list 8). The quantity is the products: r + 4, or 0 for a placeholder (r + 3 "0").
ConstructionTotals constructionTotals(const ConstructionLists& lists);


// A construction row as the buffer save and the order file reader write it.
struct StoredConstruction {
    long long orderId = 0;
    QByteArray model;   // the compressed construction file, as the buffer file holds it
    QImage picture;     // stored as JPEG; a null picture leaves the column empty
    ConstructionLists lists;
    QString profSysName;
    std::vector<matlist> materials;
    int lastMaterial = -1;
    panel::RepTable reportValues{};
    bool withSideRows = true; // false: only the row (a construction still to be recalculated)
};

// What deletion, printing and the browser need of the store.
class ConstructionStore {
public:
    virtual ~ConstructionStore() = default;
    // Deletes the construction's rows of tables, tablesc, offersrep, offersrepd and calcrep.
    virtual void DeleteConstructionData(OffersWrite& w, long long constructionId) = 0;
    // tables, then tablesc, then c0..c8 win, list by list.
    virtual ConstructionLists LoadConstructionLists(long long constructionId) = 0;
    // IDs of an order's constructions in their stored order.
    virtual std::vector<long long> constructionIds(long long orderId) = 0;
};

class DbConstructionStore : public ConstructionStore {
public:
    explicit DbConstructionStore(data::TRMSRV& srv) : srv_(srv) {}

    void DeleteConstructionData(OffersWrite& w, long long constructionId) override;
    ConstructionLists LoadConstructionLists(long long constructionId) override;

    // The offer report table: one row per non-zero cell, rid 1..10, cid 1..20.
    void SaveOffersRep(OffersWrite& w, long long constructionId, const panel::RepTable& values);
    // The material rows of items 0..last; a failure raises (the caller reports it).
    void SaveCalcRep(OffersWrite& w, long long constructionId, int last, const std::vector<matlist>& items);
    void DeleteConstructionTables(OffersWrite& w, long long constructionId);
    void DeleteConstructionTablesC(OffersWrite& w, long long constructionId);
    // c0..c8 of the construction row.
    void SaveConstructionLists(OffersWrite& w, long long constructionId, const ConstructionLists& lists);

    // A new construction row with a key from the generator, lists and (unless told otherwise)
    // side rows; returns its ID.
    long long insertConstruction(OffersWrite& w, const StoredConstruction& c);
    // The write-back of a recalculated construction: picture, lists, side rows and, unless
    // keepModel, its model and profile system name.
    void rewriteConstruction(OffersWrite& w, long long constructionId, const StoredConstruction& c,
                             bool keepModel);

    std::vector<long long> constructionIds(long long orderId) override;
    // The totals of a stored construction, and those of all an order's constructions summed: the
    // same as constructionTotals over LoadConstructionLists, read from the row's own lists where
    // it has them.
    ConstructionTotals storedTotals(long long constructionId);
    ConstructionTotals orderTotals(long long orderId);
    QByteArray model(long long constructionId);
    QImage picture(long long constructionId);
    // The side rows as stored, ready to be stored again: each material row comes back as an item
    // of amount ZVALUE (quantity 1, by material), and the offer report's cells by position.
    std::vector<matlist> LoadCalcRep(long long constructionId);
    panel::RepTable LoadOffersRep(long long constructionId);

private:
    data::TRMSRV& srv_;
};

} // namespace orders
