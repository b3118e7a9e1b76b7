#pragma once
// Recalculates a stored construction without showing it: the construction is loaded into the
// per-model windows with the panel pricing it into the next buffer entry, and that entry is taken
// out of the buffer again as what the order stores for the construction.

#include "orderfileexchange.h"
#include "panel/offerbuffer.h"

#include <functional>

namespace orders {

// What an order stores for a construction priced into a buffer entry.
StoredConstruction storedFromEntry(const panel::Buf& entry, long long orderId);

class BufferRecalculator : public ConstructionRecalculator {
public:
    // load: runs the stored bytes through the panel in buffer mode (one new buffer entry).
    BufferRecalculator(panel::OfferBuffer& buffer, std::function<void(const QByteArray& model)> load)
        : buffer_(buffer), load_(std::move(load)) {}

    StoredConstruction recalculate(const QByteArray& model, long long orderId) override;

private:
    panel::OfferBuffer& buffer_;
    std::function<void(const QByteArray&)> load_;
};

} // namespace orders
