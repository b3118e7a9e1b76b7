#pragma once
// zlib streams around stored constructions, order files and templates. Writers always pass level
// index 3 (best); readers inflate and fall back to the plain bytes only when the data is not zlib.

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace catalogue {

// A stream or file that cannot be compressed, inflated, read or written. what() is UTF-8.
class ECompressionError : public std::runtime_error {
public:
    explicit ECompressionError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Nothing legitimate we store inflates anywhere near this; a bomb must not eat the machine.
inline constexpr qsizetype kMaxInflatedSize = qsizetype(256) * 1024 * 1024;

// Level index 0..3 -> zlib level 0, 1, default, 9. Anything else is treated as 3.
int ZlibLevel(int levelIndex);

// Appends to destination a complete zlib stream (RFC 1950) of source[from..end].
void CompressStream(const QByteArray& source, QByteArray& destination, int levelIndex = 3,
                    qsizetype from = 0);

// Appends the inflated bytes of the zlib stream at source[from..] to destination. A stream that is
// not zlib, is cut short, fails its checksum or grows beyond maxSize raises ECompressionError;
// destination is left as it was then.
void DecompressStream(const QByteArray& source, QByteArray& destination, qsizetype from = 0,
                      qsizetype maxSize = kMaxInflatedSize);

// Whole-file forms; source and destination may name the same file. Writes go through QSaveFile,
// so a failure never leaves a half-written destination.
void CompressFile(const QString& sourceName, const QString& destinationName, int levelIndex = 3);
void DecompressFile(const QString& sourceName, const QString& destinationName);

// True when the bytes start with a valid zlib header (deflate, window <= 32K, header checksum).
bool HasZlibHeader(const QByteArray& bytes);

// What every reader of stored constructions does: inflates compressed data and takes anything else
// as plain text. Data that starts like zlib but does not inflate is damaged (ECompressionError),
// unless it is plain text that merely happens to begin with a zlib-like pair of characters.
QByteArray InflateOrPlain(const QByteArray& bytes, qsizetype maxSize = kMaxInflatedSize);

} // namespace catalogue
