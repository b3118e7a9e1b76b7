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
    const QByteArray again = offers::writeOrderFile(d);
    offers::OrderFileData d2;
    try {
        d2 = offers::readOrderFile(again);
    } catch (const offers::EOrderFile&) {
        return false;
    }
    return d2.pages == d.pages && d2.models == d.models && d2.hasFields == d.hasFields && d2.fields == d.fields &&
           offers::writeOrderFile(d2) == again;
}

} // namespace fuzzcheck
