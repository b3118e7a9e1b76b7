#pragma once
// What the picture fuzz targets and their replay test ask of a blob from a picture field: it is
// shown or refused with a message, never a crash, a blank frame or a poster-sized image.
#include "data/enhblobfield.h"
#include "data/wmfplayer.h"

#include <QByteArray>
#include <QGuiApplication>
#include <cstdlib>

namespace fuzzcheck {

// Metafiles draw text only inside a GUI application; one offscreen application for the process.
inline void EnsurePictureApplication() {
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "picture_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

inline bool CheckMetafileInput(const QByteArray& bytes) {
    QString why;
    const QImage img = data::playPlaceableMetafile(bytes, &why);
    if (img.isNull())
        return !why.isEmpty();
    return img.width() <= 4096 && img.height() <= 4096;
}

inline bool CheckPictureInput(const QByteArray& bytes) {
    const data::PictureDisplay shown = data::pictureDisplay(bytes);
    if (!bytes.isEmpty() && shown.image.isNull() && shown.message.isEmpty() &&
        data::GraphicClass(bytes) != data::PictureKind::None)
        return false;
    const data::TEnhBlobField field(bytes);
    data::Picture picture;
    try {
        field.LoadPicture(picture);
    } catch (const data::EPictureError& e) {
        if (e.message().isEmpty())
            return false;
    }
    QImage bitmap(16, 16, QImage::Format_RGB32);
    try {
        field.AssignTo(bitmap);
    } catch (const data::EPictureError& e) {
        if (e.message().isEmpty())
            return false;
    }
    QStringList lines;
    field.AssignTo(lines);
    return true;
}

} // namespace fuzzcheck
