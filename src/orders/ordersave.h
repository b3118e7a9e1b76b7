#pragma once
// Pieces that every writer of new orders shares: the number a new order gets, the totals that
// stored constructions add to their order, and the order row's fields and the client lookup.

#include "orderconstructionstore.h"

#include <QString>
#include <chrono>
#include <optional>

namespace data {
class TDM;
class TRMSRV;
} // namespace data

namespace orders {

class OffersWrite;

// The number of a new order: 1 + the largest (among the orders whose filter field contains the
// filter value, when both are set) with automatic numbering, the "offersno" generator when
// numbering from a generator is on (it wins); nullopt when neither is on. The filter value is
// bound, the field name is used only when it is a column of OFFERS.
// The number is read under the lock of lockOrderNumbers, held until w commits the new order.
std::optional<long long> nextOrderNumber(data::TDM& dm, data::TRMSRV& srv, OffersWrite& w);

// Two programs saving new orders at the same moment would both read the same largest number. This
// locks the order that holds it until w commits or rolls back, so the second one reads the number
// only after the first has stored its new order. A book without a numbered order has no such row:
// then the user with the smallest ID stands for the book, so that the first two orders of a new
// database do not both get number 1. Transactions do not wait for locks: a lock held
// by another program is tried again `attempts` times, `pause` apart, and then refused in Russian.
void lockOrderNumbers(OffersWrite& w, int attempts = 50, std::chrono::milliseconds pause = std::chrono::milliseconds(100));

// Adds constructions' totals to the order row (empty fields count 0).
void addOrderTotals(OffersWrite& w, long long orderId, const ConstructionTotals& t);

// Whether OFFERS has a column of that name (names compared in capitals).
bool offersHasColumn(data::TRMSRV& srv, const QString& name);

// The audit name of an order: number, text number, client and computer.
QString orderAuditName(data::TDM& dm, data::TRMSRV& srv, long long orderId);

} // namespace orders
