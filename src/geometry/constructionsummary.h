#pragma once
// The construction's area, perimeter, overall sizes, size text and description, as the sizes form
// fills them after an outline is built or a stored construction is loaded. The calculation, the
// panel, the offer and the reports read them.

#include "geometry/modelgeometry.h"
#include "geometry/outline.h"

#include <QString>

namespace geometry {

struct ConstructionSummary {
    double Area = 0;      // m²
    double Perimeter = 0; // m, arcs along the arc
    double Width = 0;     // mm
    double Height = 0;    // mm
    QString SizeText;     // "1000x1400", or "непр." for shapes that are not boxes
    QString Description;  // lines separated by carriage returns; empty for such shapes
};

// Tags of the sizes form's tabs, equal to the model types they build.
enum SizesTab { TabRectangle = 0, TabPolygon = 2, TabBalcony = 3, TabArch = 4, TabCircle = 6 };

// The values of every tab of the sizes form; only the active one is read.
struct SizesFormValues {
    RectangleSizes Rectangle;
    PolygonSizes Polygon;
    BalconySizes Balcony;
    ArchSizes Arch;
    double CircleRadius = 0; // "Радиус"
};

// Area of the frame contours CurveLow..0 in m²: signed polygon area (shoelace) plus the circular
// segment of every arc edge, added where the arc bulges outwards and taken off where it bulges in.
double CalcContourArea(const ModelGeometry& m);
// Length of the frame contours in m, arc edges along the arc.
double CalcContourPerimeter(const ModelGeometry& m);

// The summary for the active tab. A tab tag outside the table leaves the sizes at 0.
ConstructionSummary RefreshModelParams(const ModelGeometry& m, int activeTab, const SizesFormValues& form);

} // namespace geometry
