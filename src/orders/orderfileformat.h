#pragma once
// The order file (.rmo) that carries orders between installations: the prepared pages of the
// order's offer, the stored construction file of each construction and the text of every field of
// the order row. 32-bit little-endian lengths, cp1251 texts, no signature. The reader trusts no
// length: each is checked against the bytes that are left before anything is allocated, so a
// damaged or hostile file is refused with a message and nothing of it is stored.

#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <utility>
#include <vector>

namespace orders {

// A file that cannot be read as an order file; what() and message() are the Russian text shown.
class EOrderFile : public std::runtime_error {
public:
    explicit EOrderFile(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// No order of a real firm comes near this; a larger file is refused before it is read.
inline constexpr qint64 kMaxOrderFileSize = qint64(64) * 1024 * 1024;

struct OrderFileData {
    QByteArray pages;                // the page block as stored (zlib over the prepared pages)
    std::vector<QByteArray> models;  // each construction's stored MODEL, byte for byte
    bool hasFields = false;          // older or cut-down files end after the constructions
    std::vector<std::pair<QString, QString>> fields; // name, value as text
};

QByteArray writeOrderFile(const OrderFileData& data);
// Throws EOrderFile for a truncated, oversized or inconsistent file.
OrderFileData readOrderFile(const QByteArray& bytes);

// "x.rmo" for one order; "x-0001.rmo", "x-0002.rmo", ... when several are written at once.
QString orderFileName(const QString& chosen, int index, int count);

} // namespace orders
