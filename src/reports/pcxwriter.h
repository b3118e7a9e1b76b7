#pragma once
// ZSoft PCX pictures (version 5, run-length encoded, 24 bits in three colour planes), the form that
// labelling and cutting equipment reads the cut images in.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace reports {

QByteArray encodePcx(const QImage& image);
// False when the picture is empty or the file cannot be written.
bool savePcx(const QImage& image, const QString& path);

} // namespace reports
