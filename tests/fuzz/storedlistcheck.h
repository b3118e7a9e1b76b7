#pragma once
// What every stored value list (the c0..c8 columns of a construction row) must satisfy: any bytes
// read as lines that store and read back as the same lines.
#include "orders/storedlists.h"

namespace fuzzcheck {

inline bool CheckStoredListInput(const QByteArray& bytes) {
    const QStringList lines = orders::decodeStoredList(bytes);
    for (const QString& l : lines)
        if (l.contains(u'\n'))
            return false;
    // Texts go through cp1251; characters it lacks do not come back the same, so the check
    // compares after one more round.
    const QStringList once = orders::decodeStoredList(orders::encodeStoredList(lines));
    const QByteArray stored = orders::encodeStoredList(once);
    return orders::decodeStoredList(stored) == once && orders::encodeStoredList(once) == stored;
}

} // namespace fuzzcheck
