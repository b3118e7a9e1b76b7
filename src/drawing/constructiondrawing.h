#pragma once
// What the calculation asks of the construction drawing: the preview, the final pictures and the
// line preparation the mullion pass reads. The base class draws nothing; it only prepares the line
// copies, which every drawing does before it draws the mullions.

#include "geometry/modelgeometry.h"

namespace drawing {

// The calculation form's off-screen canvases.
enum class Image { Image1, Image3, Image4, Image5 };

struct DrawConstructionOptions {
    int width = 0, height = 0;
    int leftMargin = 30, rightMargin = 30, topMargin = 30, bottomMargin = 30;
    int fontSize = 8;
    int secondFontSize = 8;
    int flags[5] = {1, 1, 0, 0, 0};
    int barPenColour = 0;
    int fillColour = 8421504;
    double lineFactor = 1;
};

class ConstructionDrawing {
public:
    virtual ~ConstructionDrawing() = default;

    // Draws the model into the image and leaves the prepared line copies in the model.
    virtual void DrawConstruction(geometry::ModelGeometry& m, Image image,
                                  const DrawConstructionOptions& options);
    // The calculated construction with profiles, sashes and dimension chains.
    virtual void DrawWindow(const geometry::ModelGeometry&, Image) {}
    virtual void DrawPanes(const geometry::ModelGeometry&, Image, int /*mode*/) {}

    double DrawScale = 2.0; // pixels per model unit
    int DrawOffsetX = 35;
    int DrawOffsetY = 35;
};

// Line preparation: joint flags, the drawing copy (the end points), the angle copies, and the
// calculation copy: each end moved along the line onto the straight edge or line it stands on.
void PrepareLineCopies(geometry::ModelGeometry& m);

} // namespace drawing
