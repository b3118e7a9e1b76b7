#pragma once
// Storing a recalculated construction of an order again: its row, lists and side rows, the order's
// sums corrected by the difference to what was stored, the audit row. One commit: a failure leaves
// the construction and the order as they were. A construction whose stored file is no longer the
// one that was read is not written at all: another user changed it meanwhile.

#include "orderconstructionstore.h"

namespace data {
class TDM;
class TRMSRV;
} // namespace data

namespace orders {

struct WriteBackInput {
    long long orderId = 0;
    long long constructionId = 0;
    StoredConstruction construction; // as the offer run left it: picture, lists, materials, report values, model
    int addedPieces = 0;             // the pieces this construction adds (the panel's counters)
    bool rebuildTotals = false;      // the run reset the order's sums: nothing stored is taken off
    bool keepStoredModel = false;    // the stored model stays byte for byte
    bool keepCalculation = false;    // only the model is saved again (position texts, ready dates)
    bool firstRow = false;           // the order's first construction names its system and colour
    QString profName, furnName, colorName;
    QString oldDiscounts, oldMarkups, newDiscounts, newMarkups;
    QString auditName;
    QByteArray readModel; // the stored file as read for this edit; empty: not compared
};

// Told when a write-back finds that another user changed the construction since it was read.
extern const char* const kChangedByOthers;

void writeBackConstruction(data::TRMSRV& srv, DbConstructionStore& store, const WriteBackInput& in);

} // namespace orders
