#include "panel/editorpicture.h"

#include "calculation/calculationrun.h"
#include "drawing/constructiondrawing.h"
#include "geometry/geometrykernel.h"
#include "geometry/modelgeometry.h"

#include <QSizeF>
#include <cmath>

namespace panel {

namespace {

// The frame contours' extent in model units; zero while there is no frame.
QSizeF frameExtent(const geometry::ModelGeometry& m) {
    double maxX = 0, maxY = 0;
    for (int c = m.CurveLow; c <= 0; ++c)
        for (int i = 0; i < geometry::ContourVertexCount(m, c); ++i)
            if (const auto p = geometry::ContourVertex(m, c, i)) {
                maxX = std::max(maxX, p->X);
                maxY = std::max(maxY, p->Y);
            }
    return {maxX, maxY};
}

} // namespace

QSize editorPictureSize(const geometry::ModelGeometry& m) {
    const QSizeF extent = frameExtent(m);
    if (extent.width() <= 0 || extent.height() <= 0)
        return {};
    // The editor's own sketch size; the drawing fits the model inside its margins.
    return {int(std::lround(extent.width())) * 3 + 15, int(std::lround(extent.height())) * 3 + 15};
}

std::optional<geometry::EditorPicture> DrawEditorPicture(geometry::ModelGeometry& m,
                                                         const calc::ProfileParams& profile,
                                                         drawing::ConstructionDrawing& d,
                                                         drawing::DrawCanvas& canvas, QSize size) {
    if (size.isEmpty() || !(m.ModelScale > 0))
        return std::nullopt;
    // Without the system's widths the bands would have no width at all: the editor keeps its sketch.
    d.profile = calc::DrawingProfileOf(profile);
    if (!(d.profile.FramePar5 > 0))
        return std::nullopt;
    d.OverallWidth = 0; // the frame's own extent
    d.OverallHeight = 0;
    drawing::DrawConstructionOptions o;
    o.width = size.width();
    o.height = size.height();
    o.leftMargin = o.rightMargin = o.topMargin = o.bottomMargin = kEditorPictureMargin;
    o.fontSize = 8;
    o.secondFontSize = 8;
    // Dimensions and cell numbers; no crossed cells, panels or leaf correction.
    o.flags[0] = 1;
    o.flags[1] = 1;
    o.flags[2] = 0;
    o.flags[3] = 0;
    o.flags[4] = 0;
    o.barPenColour = 0;
    o.fillColour = 0x808080;
    o.lineFactor = 1;
    d.DrawScale = 0;
    d.DrawConstruction(m, canvas, o);
    if (!(d.DrawScale > 0))
        return std::nullopt;
    geometry::EditorPicture picture;
    picture.scale = d.DrawScale;
    picture.origin = QPoint(d.DrawOffsetX, d.DrawOffsetY);
    return picture;
}

std::optional<geometry::EditorPicture> DrawEditorPicture(geometry::ModelGeometry& m,
                                                         const calc::ProfileParams& profile,
                                                         drawing::ConstructionDrawing& d) {
    const QSize size = editorPictureSize(m);
    if (size.isEmpty())
        return std::nullopt;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::optional<geometry::EditorPicture> picture;
    {
        drawing::ImageDrawCanvas canvas(image);
        picture = DrawEditorPicture(m, profile, d, canvas, size);
    }
    if (picture)
        picture->image = image;
    return picture;
}

} // namespace panel
