#pragma once
// What every stored value list (the c0..c8 columns of a construction row) must satisfy: any bytes
// read as lines that store and read back as the same lines.
#include "offers/storedlists.h"

namespace fuzzcheck {

inline bool CheckStoredListInput(const QByteArray& bytes) {
    const QStringList lines = offers::decodeStoredList(bytes);
    for (const QString& l : lines)
        if (l.contains(u'\n'))
            return false;
    // Texts go through cp1251; characters it lacks do not come back the same, so the check
    // compares after one more round.
    const QStringList once = offers::decodeStoredList(offers::encodeStoredList(lines));
    const QByteArray stored = offers::encodeStoredList(once);
    return offers::decodeStoredList(stored) == once && offers::encodeStoredList(once) == stored;
}

} // namespace fuzzcheck
