#pragma once
// Writing orders to order files and reading order files into new orders of the browser's mode:
// the preview of each file's offer, the Yes / No / to-all question, new keys and numbers, the
// recalculation of every construction, the client found by name or created, the audit row. Each
// file read is one commit: a damaged file, a failed recalculation or a database error leaves
// nothing of that file behind.

#include "orderconstructionstore.h"
#include "orderfileformat.h"

#include <QDate>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace base {
class Prompt;
}
namespace data {
class TDM;
class TRMSRV;
} // namespace data

namespace orders {

// Recalculates a stored construction without showing it: what the write-back stores for it.
class ConstructionRecalculator {
public:
    virtual ~ConstructionRecalculator() = default;
    // model: the stored MODEL bytes; orderId: the order it is recalculated for (its header values).
    virtual StoredConstruction recalculate(const QByteArray& model, long long orderId) = 0;
};

class OrderFileExchange {
public:
    struct Services {
        data::TDM& dm;
        data::TRMSRV& srv;
        base::Prompt& prompt;
        DbConstructionStore& store;
        // The grouped offer's prepared pages of an order (packed); empty when it cannot be printed.
        std::function<QByteArray(long long orderId)> offerPages;
        // Shows a file's pages; false when they cannot be shown.
        std::function<bool(const QByteArray& pages)> showPages;
        ConstructionRecalculator* recalc = nullptr;
        std::function<int()> viewMode; // 0 orders, 1 calculations
        std::function<QDate()> today;
        // Ctrl held while loading: the stored model is kept byte for byte.
        std::function<bool()> keepStoredModel;
    };
    explicit OrderFileExchange(Services s) : s_(std::move(s)) {}

    // The orders by ID, in selection order, into files named after `chosen`. The files written.
    QStringList SaveOffersA(const QString& chosen, const std::vector<long long>& orderIds);
    // The files in byte order of their names; the IDs of the new orders.
    std::vector<long long> LoadOfferA(QStringList files);

    // One file's order, written as it would go to disk.
    QByteArray orderFileBytes(long long orderId);

private:
    // nullopt: the run stops here.
    std::optional<long long> loadOne(const OrderFileData& d, bool todayDate, bool newNumbers);

    Services s_;
};

} // namespace orders
