#pragma once
// JPEG pictures of blob fields, decoded and encoded with libjpeg.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace data {

// Decodes a JPEG stream into an RGB32 image. A damaged stream gives a null image and, in *error,
// the decoder's message.
QImage decodeJpeg(const QByteArray& bytes, QString* error = nullptr);

// Encodes an image as baseline JPEG; quality 1..100. An empty result means the image was null.
QByteArray encodeJpeg(const QImage& image, int quality = 90);

} // namespace data
