#pragma once
// The offer value lists a construction row keeps in its columns c0..c8. On their own, so that their
// fuzz target needs nothing else of the offers.

#include <QByteArray>
#include <QStringList>

namespace orders {

// A stored list: zlib over cp1251 lines ended by CR LF, and back. Rows of older installations may
// hold the text uncompressed.
QStringList decodeStoredList(const QByteArray& stored);
QByteArray encodeStoredList(const QStringList& lines);

} // namespace orders
