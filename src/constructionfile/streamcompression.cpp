/*
 * Turns byte arrays into zlib streams and back, in memory or from file to file. The stream forms
 * collect their result in a local buffer and append it to the destination at the very end, so a
 * throw leaves the destination alone. The file forms read the whole source, run a stream form and
 * then write. The tolerant reader tests the two header bytes first, inflates if they fit, and
 * falls back to the input itself if that fails on plain text.
 */
#include "streamcompression.h"
#include "platform/text/savefile.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <zlib.h>

namespace catalogue {

namespace {

QByteArray readWholeFile(const QString& name) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        throw ECompressionError(QStringLiteral("Не удалось открыть файл %1: %2").arg(name, f.errorString()));
    QByteArray data = f.readAll();
    // readAll reports no failure itself; without this test a broken read would pass for a short or
    // empty file.
    if (f.error() != QFileDevice::NoError)
        throw ECompressionError(
            QStringLiteral("Не удалось прочитать файл %1: %2").arg(name, f.errorString()));
    return data;
}

void writeWholeFile(const QString& name, const QByteArray& data) {
    if (const auto reason = text::saveWholeFile(name, data))
        throw ECompressionError(QStringLiteral("Не удалось записать файл %1: %2").arg(name, *reason));
}

ECompressionError damaged() {
    return ECompressionError(QStringLiteral("Сжатые данные повреждены!"));
}

// Text of our formats: cp1251 letters, digits, signs, blanks, tabs and line ends only.
bool looksLikePlainText(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        // Where char is signed, cp1251 letters are negative; without the cast they would count as
        // control characters.
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 || b == '\r' || b == '\n' || b == '\t';
    });
}

} // namespace

int ZlibLevel(int levelIndex) {
    switch (levelIndex) {
    case 0:
        return Z_NO_COMPRESSION;
    case 1:
        return Z_BEST_SPEED;
    case 2:
        return Z_DEFAULT_COMPRESSION;
    // Negative indexes land here too: zlib's own -1 (default level) gives best compression, not
    // the default.
    default:
        return Z_BEST_COMPRESSION;
    }
}

void CompressStream(const QByteArray& source, QByteArray& destination, int levelIndex, qsizetype from) {
    from = std::clamp<qsizetype>(from, 0, source.size());
    z_stream zs{};
    if (deflateInit(&zs, ZlibLevel(levelIndex)) != Z_OK)
        throw ECompressionError(QStringLiteral("Ошибка сжатия данных!"));
    QByteArray out;
    // deflateBound is the upper limit for one Z_FINISH call, so a single deflate must reach
    // Z_STREAM_END; any other result is an error. An empty input still gives a complete stream.
    out.resize(qsizetype(deflateBound(&zs, uLong(source.size() - from))));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.constData() + from));
    zs.avail_in = uInt(source.size() - from);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const auto produced = qsizetype(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw ECompressionError(QStringLiteral("Ошибка сжатия данных!"));
    out.truncate(produced);
    destination.append(out);
}

void DecompressStream(const QByteArray& source, QByteArray& destination, qsizetype from, qsizetype maxSize) {
    from = std::clamp<qsizetype>(from, 0, source.size());
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw ECompressionError(QStringLiteral("Ошибка распаковки данных!"));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.constData() + from));
    zs.avail_in = uInt(source.size() - from);
    QByteArray out;
    char chunk[4096];
    int rc = Z_OK;
    // Stops at the stream's own end mark, so bytes after it are ignored. An empty source never
    // gets there: inflate reports Z_BUF_ERROR.
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype got = qsizetype(sizeof chunk - zs.avail_out);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw damaged(); // not zlib, bad checksum, or cut short (Z_BUF_ERROR)
        }
        // Tested before the append, so out never outgrows maxSize; exactly maxSize is accepted.
        // With a limit of 5000 the first full chunk (4096) passes and a second one (8192) throws.
        if (out.size() + got > maxSize) {
            inflateEnd(&zs);
            throw ECompressionError(QStringLiteral("Распакованные данные слишком велики!"));
        }
        out.append(chunk, got);
        // Input used up with nothing produced, as when the stream stops right after its two header
        // bytes.
        if (rc == Z_OK && got == 0 && zs.avail_in == 0) {
            inflateEnd(&zs);
            throw damaged();
        }
    }
    inflateEnd(&zs);
    destination.append(out);
}

void CompressFile(const QString& sourceName, const QString& destinationName, int levelIndex) {
    // The source is read and closed before the destination is opened, which is what lets both
    // names be the same.
    const QByteArray plain = readWholeFile(sourceName);
    QByteArray packed;
    CompressStream(plain, packed, levelIndex);
    writeWholeFile(destinationName, packed);
}

void DecompressFile(const QString& sourceName, const QString& destinationName) {
    const QByteArray packed = readWholeFile(sourceName);
    QByteArray plain;
    DecompressStream(packed, plain);
    writeWholeFile(destinationName, plain);
}

bool HasZlibHeader(const QByteArray& bytes) {
    if (bytes.size() < 2)
        return false;
    const auto cmf = static_cast<unsigned char>(bytes[0]);
    const auto flg = static_cast<unsigned char>(bytes[1]);
    // Low four bits 8 mean deflate, high four bits up to 7 a window of at most 32K, and the pair
    // read as a big-endian number must divide by 31. Bytes 78 9C give 30876 = 31 * 996; the text
    // "80" (38 30) gives 14384 = 31 * 464 and passes as well.
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
}

QByteArray InflateOrPlain(const QByteArray& bytes, qsizetype maxSize) {
    // Empty and one-byte data also return here unchanged; maxSize applies to inflated data only.
    if (!HasZlibHeader(bytes))
        return bytes;
    try {
        QByteArray plain;
        DecompressStream(bytes, plain, 0, maxSize);
        return plain;
    } catch (const ECompressionError&) {
        // "80..." is a valid zlib header too; an old plain file may start with it.
        if (looksLikePlainText(bytes))
            return bytes;
        throw;
    }
}

} // namespace catalogue
