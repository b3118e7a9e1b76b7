#pragma once
// Turns the editor's planar drawing (nodes `t`, segments `t1`) into closed cells: one contour per
// face, walked clockwise on the screen from its top-left node, appended after the cells that
// already exist. Cell numbers are stored data, so the discovery order and tie-breaks are fixed.

#include "geometry/modelgeometry.h"

namespace geometry {

// Snaps nodes and segments together (changing `t` and `t1` for good), finds the faces, merges
// collinear edges and split arcs, drops duplicates, and sets CellIsOrthogonal and CurrentCell.
// Throws EGeometryRange when the drawing has more segments or cells than the tables hold.
void FindUgols(ModelGeometry& m);

// For outline builders: the cells just found become the frame contours 0, -1, -2, ... (lists and
// orthogonal flag), CurveLow the lowest of them (1 when there were none), and ModelCellCount 0.
void MoveCellsToFrame(ModelGeometry& m);

} // namespace geometry
