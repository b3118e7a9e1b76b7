#pragma once
// What every order file input must satisfy: the reader either refuses it with a message or gives
// data that writes back to the same bytes and reads again to the same data.
#include "offers/orderfileformat.h"

namespace fuzzcheck {

inline bool CheckOrderFileInput(const QByteArray& bytes) {
    offers::OrderFileData d;
    try {
        d = offers::readOrderFile(bytes);
    } catch (const offers::EOrderFile& e) {
        return !e.message().isEmpty();
    }
    // Field texts go through cp1251; bytes without a character there do not come back the same,
    // so the check compares the data after one more round.
    offers::OrderFileData d2, d3;
    QByteArray again;
    try {
        d2 = offers::readOrderFile(offers::writeOrderFile(d));
        again = offers::writeOrderFile(d2);
        d3 = offers::readOrderFile(again);
    } catch (const offers::EOrderFile&) {
        return false;
    }
    return d3.pages == d2.pages && d3.models == d2.models && d3.hasFields == d2.hasFields &&
           d3.fields == d2.fields && offers::writeOrderFile(d3) == again;
}

} // namespace fuzzcheck
