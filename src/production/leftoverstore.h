#pragma once
// The stored profile leftovers (ostprofiles) and their saved states. Every value goes to the
// database as a bound parameter: a colour or side name is data, never filter text. Each change
// of one batch, and each restore of a saved state, is one transaction: it is stored whole or not
// at all.

#include "profilecutting.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <utility>
#include <vector>

namespace fb {
class Database;
}

namespace orders {

// Only a leftover of positive length and bar count is stored: anything else is a typing mistake
// or a remainder already used up.
inline bool LeftoverStorable(long long length, long long bars) {
    return length > 0 && bars > 0;
}

class LeftoverStore {
public:
    explicit LeftoverStore(fb::Database& offers) : db_(offers) {}

    // The rows of one profile, colour and side, in their stored order.
    std::vector<StoredLeftover> load(long long profileId, const QString& colour, const QString& side) const;

    // One batch's changes: stored bars taken (rows that reach 0 are deleted) and leftovers
    // booked (added to the row of the same profile, length, colour and side, or a new row).
    // Bookings that are not storable are ignored.
    struct BatchChange {
        long long profileId = 0;
        QString colour, side;
        std::vector<LeftoverTake> takes;
        std::vector<LeftoverBooking> bookings;
    };
    // The orders a batch was cut for, kept with its bookings: cutting them again would book the
    // same leftovers a second time.
    struct CutRecord {
        long long historyId = 0; // the saved state from before that cutting
        QDateTime when;
        std::vector<std::pair<long long, int>> orders; // ID and NONAKL
    };
    // With a record, the orders are stored with the changes when at least one leftover is booked.
    void apply(const std::vector<BatchChange>& changes, const CutRecord& record);
    void apply(const std::vector<BatchChange>& changes);

    // The last cutting with leftovers booked of each of the orders that had one, in the given order.
    struct CutOrder {
        long long orderId = 0;
        int nonakl = 0;
        QDateTime when;
        QString historyName; // empty when that saved state is gone
    };
    std::vector<CutOrder> cutOrders(const std::vector<long long>& orderIds) const;

    // Saves the whole table as a history entry; returns its ID.
    long long saveHistory(const QString& name, const QDate& date);
    // Replaces the table by a saved entry; saved rows that are not storable are left out, and the
    // orders of the cuttings made since that entry are no longer on record. Returns the number of
    // rows restored.
    int restoreHistory(long long historyId);

    struct HistoryEntry {
        long long id = 0;
        QString name;
        QDate date;
    };
    std::vector<HistoryEntry> history() const;

private:
    fb::Database& db_;
};

} // namespace orders
