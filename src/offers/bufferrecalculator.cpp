/*
 * Recalculates a construction by running the load_ callback and taking out the single buffer entry
 * it added. A full buffer or a missing entry throws, so the caller never gets an empty result.
 */
#include "bufferrecalculator.h"

#include "batchengine.h"

#include <stdexcept>

namespace offers {

StoredConstruction BufferRecalculator::recalculate(const QByteArray& model, long long orderId) {
    const int before = buffer_.count();
    if (before >= panel::kOfferBufferCapacity)
        throw std::runtime_error(panel::OfferBuffer::fullMessage().toStdString());
    load_(model);
    std::optional<StoredConstruction> c = takeBufferEntry(buffer_, before, orderId);
    if (!c)
        throw std::runtime_error("Конструкция заказа не пересчитана.");
    return std::move(*c);
}

} // namespace offers
