#pragma once
// The geometry editor's picture of the model as the construction drawing makes it with the chosen
// system's profile widths: frame and mullions as bands of their profile width, glazing bars, cell
// numbers and dimensions, in black with grey secondary lines. The picture has the size of the
// editor's sketch; its scale and origin go with it, so that the pointer and the drawing agree.

#include "calculation/profileparams.h"
#include "drawing/drawcanvas.h"
#include "geometry/editorpicture.h"

#include <QSize>
#include <optional>

namespace drawing {
class ConstructionDrawing;
}
namespace geometry {
class ModelGeometry;
}

namespace panel {

// Free pixels on each side of the model, as the editor's construction drawing leaves them.
inline constexpr int kEditorPictureMargin = 30;

// The picture's size for the model, that of the editor's sketch: three pixels a unit of the
// frame's extent and 15 more; empty while the model has no frame.
QSize editorPictureSize(const geometry::ModelGeometry& m);

// Draws the model onto the canvas of that size with the profile widths; none when there is no
// frame or no frame width to draw. The drawing state (scale, offsets) is left in `drawing`.
std::optional<geometry::EditorPicture> DrawEditorPicture(geometry::ModelGeometry& m, const calc::ProfileParams& profile,
                                                         drawing::ConstructionDrawing& drawing,
                                                         drawing::DrawCanvas& canvas, QSize size);
// The same onto an image of its own.
std::optional<geometry::EditorPicture> DrawEditorPicture(geometry::ModelGeometry& m, const calc::ProfileParams& profile,
                                                         drawing::ConstructionDrawing& drawing);

} // namespace panel
