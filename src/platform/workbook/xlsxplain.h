#pragma once
// The .xlsx package of a plain book, written by the program itself.

#include "workbook.h"

#include <QByteArray>
#include <optional>

namespace workbook {

// The zip bytes of the book as libxlsxwriter would lay out its parts, or nullopt when the book
// holds something only the library writes (pictures, filters, texts it escapes, sizes it changes
// on the way); such a book goes through the library.
std::optional<QByteArray> plainPackage(const Workbook& book);

} // namespace workbook
