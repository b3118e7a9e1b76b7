#pragma once
// Arc primitives the drawings use on image canvases, and the catalogue thumbnail of a stored
// model. Coordinates of the primitives are reals in pixels, y downwards; radii are signed as in
// GetArcCenter: a positive radius runs the arc counter-clockwise on the screen from the first
// point to the second, a negative one from the second to the first.

#include "geometry/canvas.h"
#include "geometry/geometrykernel.h"

#include <vector>

namespace geometry {

struct PixelArc {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    double R = 0;
};

// The arc through both points. A radius shorter than half the chord gives a half circle of that
// radius about the chord's middle. A zero radius draws the chord; an arc whose ends fall on the
// same pixel draws nothing (it would come out as a whole circle).
void DrawElipse(Canvas& canvas, double x1, double y1, double x2, double y2, double r);

// Fills the band between two arcs in the canvas's pen colour: one polygon along the first arc from
// its first point to its second and back along the second arc, through every pixel of each.
void FillBetweenEllipses(Canvas& canvas, const PixelArc& first, const PixelArc& second);

// A row of the catalogue model's lines (model units).
struct CatalogueLine {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    double R = 0;
};

// A row of the catalogue model's cell marks: the mark box in model units and the opening bits.
struct CatalogueMark {
    int XL = 0, YL = 0, XR = 0, YR = 0;
    int TIP = 0;
};

// Draws the model into a canvas of (side + 10) x (side + 10) pixels: white ground, the lines with
// a 2-pixel pen, the opening marks dotted and the fixed-glazing cross solid.
void DrawThumbnail(Canvas& canvas, int side, const std::vector<CatalogueLine>& lines,
                   const std::vector<CatalogueMark>& marks);

// The thumbnail into an image: it becomes a square of its smaller side. When the catalogue's
// tables are closed the caller passes no rows, which leaves the white square.
void vivodris(QImage& image, const std::vector<CatalogueLine>& lines,
              const std::vector<CatalogueMark>& marks);

} // namespace geometry
