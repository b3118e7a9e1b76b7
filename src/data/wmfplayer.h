#pragma once
// Placeable Windows metafiles drawn without the system that made them: lines, polygons,
// rectangles, ellipses, text and stretched bitmaps with their pens, brushes and fonts. A metafile
// that needs anything else is not drawn half-way; it gives a message that says so.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace data {

// Draws a placeable metafile at 96 dots per inch onto a white image (a large one smaller). On failure
// returns a null image and, in *error, a message for the user. *work gets the drawing work it took:
// the pixels of the image, the pixels each figure covered on it and the points of the figures.
QImage playPlaceableMetafile(const QByteArray& bytes, QString* error = nullptr, qint64* work = nullptr);

// The most drawing work a picture may take before it is refused: sixteen times its largest image,
// 1024 x 1024 pixels.
constexpr qint64 MetafileWorkLimit = 16LL * 1024 * 1024;

} // namespace data
