/*
 * Turns the stored bytes of a construction into what an order keeps: the injected loader prices
 * them into the offer buffer, and the entry is taken out again by the count noted beforehand.
 */
#include "bufferrecalculator.h"

#include "batchengine.h"

#include <stdexcept>

namespace orders {

StoredConstruction storedFromEntry(const panel::Buf& e, long long orderId) {
    StoredConstruction c;
    c.orderId = orderId;
    // Lists 0 to 8 are carried over; index 9 of the entry's lists is not.
    for (int k = 0; k <= 8; ++k)
        c.lists[std::size_t(k)] = e.offerLists[std::size_t(k)];
    c.picture = e.picture;
    c.materials = e.materials;
    c.lastMaterial = e.lastMaterial;
    c.reportValues = e.reportValues;
    c.model = e.model;
    c.profSysName = e.profSysName;
    return c;
}

StoredConstruction BufferRecalculator::recalculate(const QByteArray& model, long long orderId) {
    // Must be read before load_ runs, since it marks where the new entry begins.
    const int before = buffer_.count();
    if (before >= panel::kOfferBufferCapacity)
        throw std::runtime_error(panel::OfferBuffer::fullMessage().toStdString());
    load_(model);
    std::optional<StoredConstruction> c = takeBufferEntry(buffer_, before, orderId);
    if (!c)
        throw std::runtime_error("Конструкция заказа не пересчитана.");
    return std::move(*c);
}

} // namespace orders
