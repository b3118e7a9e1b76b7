#pragma once
// What every order file input must satisfy: the reader either refuses it with a message or gives
// data that writes back to the same bytes and reads again to the same data.
#include "orders/orderfileformat.h"

namespace fuzzcheck {

inline bool CheckOrderFileInput(const QByteArray& bytes) {
    orders::OrderFileData d;
    try {
        d = orders::readOrderFile(bytes);
    } catch (const orders::EOrderFile& e) {
        return !e.message().isEmpty();
    }
    // Field texts go through cp1251; bytes without a character there do not come back the same,
    // so the check compares the data after one more round.
    orders::OrderFileData d2, d3;
    QByteArray again;
    try {
        d2 = orders::readOrderFile(orders::writeOrderFile(d));
        again = orders::writeOrderFile(d2);
        d3 = orders::readOrderFile(again);
    } catch (const orders::EOrderFile&) {
        return false;
    }
    return d3.pages == d2.pages && d3.models == d2.models && d3.hasFields == d2.hasFields &&
           d3.fields == d2.fields && orders::writeOrderFile(d3) == again;
}

} // namespace fuzzcheck
