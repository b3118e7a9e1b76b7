/*
 * Converts string lists to and from compressed cp1251 bytes; decoding also accepts uncompressed
 * text and bare LF line ends.
 */
#include "storedlists.h"

#include "constructionfile/streamcompression.h"
#include "platform/text/text.h"

namespace orders {

QStringList decodeStoredList(const QByteArray& stored) {
    if (stored.isEmpty())
        return {};
    QByteArray plain;
    try {
        catalogue::DecompressStream(stored, plain);
    } catch (const catalogue::ECompressionError&) {
        plain = stored; // older rows keep the list uncompressed
    }
    QString all = text::fromCp1251(plain);
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Only the final line end is dropped, since it would otherwise add an empty entry; empty lines
    // before it survive, so "a\n\n" gives "a" and "".
    if (all.endsWith(u'\n'))
        all.chop(1);
    if (all.isEmpty())
        return {};
    return all.split(u'\n');
}

QByteArray encodeStoredList(const QStringList& lines) {
    QString all;
    for (const QString& l : lines)
        all += l + QStringLiteral("\r\n");
    QByteArray out;
    catalogue::CompressStream(text::toCp1251(all), out, 3);
    return out;
}

} // namespace orders
