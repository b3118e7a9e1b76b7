#pragma once
// Outlines of new constructions built from the sizes the user entered: rectangle, balcony block,
// polygon, arch and circle. Each replaces the editor's nodes and segments, sets ModelScale so that
// the longest side is 160 model units, finds the cells and turns them into the frame contours
// (CurveLow..0). Sizes are millimetres with y downwards, except the polygon's points (y upwards).
//
// Every builder throws EGeometryInput with a message for the user when the sizes describe no
// construction (a zero size, an arch without height, coincident points, an outline that does not
// close); the model is then left exactly as it was.

#include "geometry/geometryerror.h"
#include "geometry/geometrykernel.h"
#include "geometry/modelgeometry.h"

#include <QSize>
#include <vector>

namespace geometry {

struct RectangleSizes {
    double Width = 0;  // "Ширина"
    double Height = 0; // "Высота"
};

// The balcony block's window choice: "Левое окно", "Правое окно", "Оба окна".
enum class BalconyWindows { None, Left, Right, Both };

struct BalconySizes {
    BalconyWindows Windows = BalconyWindows::Both;
    double LeftWidth = 0, LeftHeight = 0;
    double DoorWidth = 0, DoorHeight = 0;
    double RightWidth = 0, RightHeight = 0;

    bool hasLeft() const { return Windows == BalconyWindows::Left || Windows == BalconyWindows::Both; }
    bool hasRight() const { return Windows == BalconyWindows::Right || Windows == BalconyWindows::Both; }
};

// An intermediate point of the polygon's top edge with the radius of the edge that leaves it
// towards the top-right corner.
struct PolygonPoint {
    double X = 0, Y = 0, R = 0;
};

// Corners in millimetres with y upwards: P1 top-left, P2 bottom-left, P3 bottom-right, P4 top-right.
// The radii are those of the form's side edits (MSpinEdit10..13); a positive top radius bulges up.
struct PolygonSizes {
    Point P1, P2, P3, P4;
    double LeftRadius = 0;                  // P1-P2
    double BottomRadius = 0;                // P2-P3
    double RightRadius = 0;                 // P3-P4
    double TopRadius = 0;                   // P4-P1, or P1-I1 with intermediate points
    std::vector<PolygonPoint> Intermediate; // I1..In from left to right
};

// Extents of the polygon including its arcs, millimetres with y upwards.
struct PolygonExtents {
    double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
};

struct ArchSizes {
    double Width = 0;      // "Габаритная ширина"
    double Height = 0;     // "Габаритная высота"
    double RectHeight = 0; // "Высота окна без арки"; 1 means an arch without a rectangular part
    bool SeamMullion = false;
};

// What the arch builder leaves for the sizes form and the calculation.
struct ArchOutline {
    QSize Picture;
    double ArchSideExtension = 0;  // straight side pieces under a half circle, mm
    double ArchSeamMullionY = -10; // mm; -10 without a seam mullion
    double ArchHeight = 0;         // mm
    double RectHeight = 0;         // as used: 0 for "1"
    bool SeamMullion = false;      // cleared for an arch without a rectangular part
};

// Each returns the new size of the editor's picture; `picture` is the current one, which some
// shapes keep when their extents are equal.
QSize CreateRWM(ModelGeometry& m, const RectangleSizes& sizes);
QSize CreateBWM(ModelGeometry& m, const BalconySizes& sizes, QSize picture);
QSize CreateMWM(ModelGeometry& m, const PolygonSizes& sizes, QSize picture);
ArchOutline CreateAWM(ModelGeometry& m, const ArchSizes& sizes, QSize picture);
// The arch's own values from its sizes alone, as CreateAWM leaves them (no picture); throws
// EGeometryInput for sizes that make no arch.
ArchOutline ArchOutlineOf(const ArchSizes& sizes);
QSize CreateKWM(ModelGeometry& m, double radius);

PolygonExtents GetGabars(const PolygonSizes& sizes);

} // namespace geometry
