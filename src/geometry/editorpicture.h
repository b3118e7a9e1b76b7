#pragma once
// A picture of the model for the geometry editor's drawing area, drawn by whoever knows the
// profiles (the construction panel): the image, its pixels per model unit and the pixel where the
// model's origin lies, so that the editor maps its pointer onto what the user sees.

#include <QImage>
#include <QPoint>

namespace geometry {

struct EditorPicture {
    QImage image;
    double scale = 3; // pixels per model unit
    QPoint origin;    // pixel of the model point (0, 0)
};

} // namespace geometry
