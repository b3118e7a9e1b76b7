#include "strreplace.h"

#include <algorithm>

namespace {

template <class Text> Text replaceAll(const Text& Old, const Text& New, Text S) {
    if (Old.isEmpty() || Old == New)
        return S;
    if (New.contains(Old)) {
        S.replace(Old, New);
        return S;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = S.indexOf(Old, from);
        if (at < 0)
            return S;
        S.replace(at, Old.size(), New);
        // Text before this point held no occurrence; only a match overlapping the new text can appear.
        from = std::max<qsizetype>(0, at - Old.size() + 1);
    }
}

} // namespace

QString StrReplaceAll(const QString& Old, const QString& New, QString S) {
    return replaceAll(Old, New, std::move(S));
}

QByteArray StrReplaceAll(const QByteArray& Old, const QByteArray& New, QByteArray S) {
    return replaceAll(Old, New, std::move(S));
}

