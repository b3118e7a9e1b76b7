#pragma once
// Placeable Windows metafiles drawn without the system that made them: lines, polygons,
// rectangles, ellipses, text and stretched bitmaps with their pens, brushes and fonts. A metafile
// that needs anything else is not drawn half-way; it gives a message that says so.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace data {

// Draws a placeable metafile at 96 dots per inch onto a white image. On failure returns a null
// image and, in *error, a message for the user.
QImage playPlaceableMetafile(const QByteArray& bytes, QString* error = nullptr);

} // namespace data
