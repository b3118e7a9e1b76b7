#pragma once
// The small cell pictures of the panel's "Уравнять" and "Шпроссы" tabs: the cells with their
// opening marks, picking cells with a double click, and the check that the picked cells form one
// row or one column. The pictures are 170 x 170 pixels, one pixel per model unit, 5 pixels margin.

#include "geometry/canvas.h"
#include "geometry/modelgeometry.h"

#include <QColor>
#include <QPoint>
#include <array>
#include <cstdint>
#include <optional>

namespace panel {

inline constexpr int kCellPictureSize = 170;
inline constexpr int kCellPictureMargin = 5;
inline constexpr int kMaxCells = 1000;

using CellPicks = std::array<std::uint8_t, kMaxCells + 1>;

// The six opening buttons of the equalise tab: "Влево", "Вправо", "Вниз", "Вверх", "Глухое",
// "Материал" (opening bits 1, 2, 4, 8, 16, 32). Their states carry a cell's code into its marks.
struct OpeningButtons {
    std::array<bool, 6> down{};
    bool directionsEnabled = false; // the four direction buttons
};
OpeningButtons openingButtonsOf(const geometry::ModelGeometry& m, int cell);

// The cell's marks and outline on the picture; a mark whose button is up is drawn white (erased).
// Returns where the cell's number is written (the canvas has no text).
QPoint RisovSost(geometry::Canvas& canvas, const geometry::ModelGeometry& m, int cell,
                 const OpeningButtons& buttons, const QColor& colour);

// The cell under picture pixel (x, y) that may be picked: a cell not crossed by a shtulp whose
// shape can carry a sash. 0 when there is none.
int pickableCellAt(const geometry::ModelGeometry& m, int x, int y);

// The box of a cell: the first two different X and Y values of its contour, each pair ordered.
struct CellBox {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
std::optional<CellBox> cellBoxOf(const geometry::ModelGeometry& m, int cell);

struct RowOrColumn {
    bool isRow = false;
    bool isColumn = false;
};
// Whether the picked cells lie side by side in one row or above each other in one column, their
// sizes within `tolerance` mm. Raises EMathError "Невозможно произвести операцию!" for neither or
// both.
RowOrColumn CheckSTVForNormalize(const geometry::ModelGeometry& m, const CellPicks& picks, double tolerance);

} // namespace panel
