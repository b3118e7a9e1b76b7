#include "bufferrecalculator.h"

#include <QFile>
#include <stdexcept>

namespace offers {

StoredConstruction storedFromEntry(const panel::Buf& e, long long orderId) {
    StoredConstruction c;
    c.orderId = orderId;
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
    const int before = buffer_.count();
    if (before >= panel::kOfferBufferCapacity)
        throw std::runtime_error(panel::OfferBuffer::fullMessage().toStdString());
    load_(model);
    if (buffer_.count() != before + 1)
        throw std::runtime_error("Конструкция заказа не пересчитана.");
    panel::Buf& e = buffer_.slot(before + 1);
    StoredConstruction c = storedFromEntry(e, orderId);
    // The entry was only the vehicle of the recalculation: the user's buffer is as before.
    if (!e.fileName.isEmpty())
        QFile::remove(e.fileName);
    e = panel::Buf{};
    buffer_.setCount(before);
    return c;
}

} // namespace offers
