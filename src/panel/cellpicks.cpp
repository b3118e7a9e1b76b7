/*
 * Draws one cell with its opening marks, finds the cell under a click, and decides whether the
 * picked cells form a row or a column. Drawing, hit test and box all start from contourOf, which
 * turns the model's text coordinates into numbers. A click is answered with a cell number; the row
 * or column check takes the picks as flags indexed by that number, reduces each picked cell to a
 * box and compares the boxes. No state is kept between calls, and the model is only read.
 */
#include "panel/cellpicks.h"

#include "base/errors.h"
#include "geometry/arcdrawing.h"
#include "geometry/polygonregion.h"
#include "geometry/tolerance.h"

#include <algorithm>
#include <vector>

namespace panel {

using geometry::cmp;
using geometry::ModelGeometry;
using geometry::RoundToInt;

namespace {

struct Vertex {
    double x = 0, y = 0, r = 0;
};

// The closed contour of a cell (the last vertex repeats the first); a text that is not a number
// leaves the vertex at 0 rather than losing the cell's shape altogether.
std::vector<Vertex> contourOf(const ModelGeometry& m, int cell) {
    std::vector<Vertex> out;
    // The contour arrays are indexed from -MaxContour to MaxContour, so any other number yields an
    // empty contour, which the callers handle as a cell without a shape.
    if (cell < -geometry::MaxContour || cell > geometry::MaxContour)
        return out;
    const QStringList& xs = m.ContourX[cell];
    const QStringList& ys = m.ContourY[cell];
    const QStringList& rs = m.ContourArcs[cell];
    // Only vertices with both coordinates count; a missing arc entry becomes 0, which means a
    // straight edge.
    const int n = int(std::min(xs.size(), ys.size()));
    for (int i = 0; i < n; ++i)
        out.push_back({geometry::ContourValue(xs[i]).value_or(0), geometry::ContourValue(ys[i]).value_or(0),
                       i < rs.size() ? geometry::ContourValue(rs[i]).value_or(0) : 0});
    return out;
}

QPoint pixel(double x, double y) {
    return {RoundToInt(x) + kCellPictureMargin, RoundToInt(y) + kCellPictureMargin};
}

} // namespace

OpeningButtons openingButtonsOf(const ModelGeometry& m, int cell) {
    OpeningButtons b;
    const int code = m.OpeningCode[cell];
    // Bit i of the code belongs to button i: code 5 (1 + 4) presses buttons 0 and 2.
    for (int i = 0; i < 6; ++i)
        b.down[std::size_t(i)] = (code & (1 << i)) != 0;
    b.directionsEnabled = m.CellIsOrthogonal[cell] != 0;
    return b;
}

QPoint RisovSost(geometry::Canvas& canvas, const ModelGeometry& m, int cell, const OpeningButtons& buttons,
                 const QColor& colour) {
    const std::vector<Vertex> v = contourOf(m, cell);
    // Without at least one edge nothing is drawn and a null point is returned.
    if (v.size() < 2)
        return {};
    // Counting the closing repeat would weigh the first vertex twice and pull the mean towards it.
    const std::size_t n = v.size() - 1; // without the closing repeat
    double cx = 0, cy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        cx += v[i].x;
        cy += v[i].y;
    }
    cx /= double(n);
    cy /= double(n);
    // One straight edge and one arc: the mean lies on the chord, so the marks move into the bulge.
    if (v.size() == 3) {
        for (std::size_t i = 0; i + 1 < v.size(); ++i) {
            if (v[i].r == 0)
                continue;
            // The shift is 20/3, about 6.7 pixels, and its sign follows the edge's direction in x
            // and the sign of the arc. An edge from x = 0 to x = 100 with a positive arc gives d =
            // -1 and s = 1, so cy grows by 6.7. Two arcs of the same sign between different x
            // values cancel each other.
            const double d = v[i + 1].x >= v[i].x ? -1 : 1;
            const double s = v[i].r >= 0 ? 1 : -1;
            cy -= d * s * 20.0 / 3.0;
        }
    }
    const QPoint p = pixel(cx, cy);
    const auto markPen = [&](bool down) {
        canvas.setPen({down ? colour : QColor(Qt::white), 1, Qt::DotLine});
    };

    markPen(buttons.down[5]); // "Материал"
    canvas.drawArc({p.x() - 10, p.y() - 10, p.x() + 10, p.y() + 10}, {p.x() + 10, p.y()},
                   {p.x() + 10, p.y()});
    markPen(buttons.down[4]); // "Глухое"
    canvas.drawLine({p.x() - 10, p.y() - 10}, {p.x() + 10, p.y() + 10});
    canvas.drawLine({p.x() + 10, p.y() - 10}, {p.x() - 10, p.y() + 10});

    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    // The first vertex sets all four limits; otherwise the initial zeros would win as minimum for
    // a cell lying away from the picture's corner.
    for (std::size_t i = 0; i < n; ++i) {
        const QPoint q = pixel(v[i].x, v[i].y);
        if (i == 0 || q.x() < minX)
            minX = q.x();
        if (i == 0 || q.y() < minY)
            minY = q.y();
        if (i == 0 || q.x() > maxX)
            maxX = q.x();
        if (i == 0 || q.y() > maxY)
            maxY = q.y();
    }
    const int midX = (minX + maxX) / 2, midY = (minY + maxY) / 2;
    // With directions disabled the chevrons are neither drawn nor wiped.
    if (buttons.directionsEnabled) {
        const auto chevron = [&](QPoint a, QPoint b, QPoint c) {
            canvas.drawLine(a, b);
            canvas.drawLine(b, c);
        };
        markPen(buttons.down[0]); // "Влево"
        // The legs start at the two left corners of the cell's box and meet in the middle of its
        // right edge; the other three follow the same pattern towards their own edge.
        chevron({minX, minY}, {maxX, midY}, {minX, maxY});
        markPen(buttons.down[1]); // "Вправо"
        chevron({maxX, minY}, {minX, midY}, {maxX, maxY});
        markPen(buttons.down[2]); // "Вниз"
        chevron({minX, minY}, {midX, maxY}, {maxX, minY});
        markPen(buttons.down[3]); // "Вверх"
        chevron({minX, maxY}, {midX, minY}, {maxX, maxY});
    }

    // The outline comes last because the chevrons end on the box of the cell, and white ones would
    // cut into lines drawn earlier.
    canvas.setPen({colour, 2, Qt::SolidLine});
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        const double x1 = v[i].x + kCellPictureMargin, y1 = v[i].y + kCellPictureMargin;
        const double x2 = v[i + 1].x + kCellPictureMargin, y2 = v[i + 1].y + kCellPictureMargin;
        // The arc value at vertex i describes the edge from i to i + 1, so the closing vertex's
        // own value is not used.
        if (v[i].r == 0)
            canvas.drawLine(pixel(v[i].x, v[i].y), pixel(v[i + 1].x, v[i + 1].y));
        else
            geometry::DrawElipse(canvas, x1, y1, x2, y2, v[i].r);
    }
    return {p.x() - 3, p.y() - 6};
}

int pickableCellAt(const ModelGeometry& m, int x, int y) {
    const int px = x - kCellPictureMargin, py = y - kCellPictureMargin;
    // Cells are tried in ascending order, so the lowest number wins where contours overlap. The
    // cap keeps the result a valid index into CellPicks.
    for (int cell = 1; cell <= std::min(m.ContourCount, kMaxCells); ++cell) {
        if (m.FixedAllowed[cell] == 0)
            continue;
        const std::vector<Vertex> v = contourOf(m, cell);
        std::vector<QPoint> poly;
        // The region is built from the vertices alone, so an arc edge counts as its chord in the
        // hit test.
        for (const Vertex& q : v)
            poly.emplace_back(RoundToInt(q.x), RoundToInt(q.y));
        if (poly.size() < 3)
            continue;
        if (geometry::PolygonRegion(poly, geometry::FillMode::Winding).contains(px, py) &&
            m.CellIsOrthogonal[cell] != 0)
            return cell;
    }
    return 0;
}

std::optional<CellBox> cellBoxOf(const ModelGeometry& m, int cell) {
    const std::vector<Vertex> v = contourOf(m, cell);
    if (v.size() < 3)
        return std::nullopt;
    CellBox b;
    b.x1 = v[0].x;
    // Neighbouring vertices of an upright rectangle share one coordinate, so the third supplies
    // the value the second lacks. For (0,0), (0,50), (80,50) the second x equals the first, so x2
    // is 80 from the third, while y2 is already 50.
    b.x2 = cmp(v[1].x, v[0].x) ? v[2].x : v[1].x;
    b.y1 = v[0].y;
    b.y2 = cmp(v[1].y, v[0].y) ? v[2].y : v[1].y;
    if (b.x1 > b.x2)
        std::swap(b.x1, b.x2);
    if (b.y1 > b.y2)
        std::swap(b.y1, b.y2);
    return b;
}

RowOrColumn CheckSTVForNormalize(const ModelGeometry& m, const CellPicks& picks, double tolerance) {
    std::vector<CellBox> boxes;
    for (int cell = 1; cell <= std::min(m.ContourCount, kMaxCells); ++cell)
        if (picks[std::size_t(cell)] != 0)
            if (const auto b = cellBoxOf(m, cell))
                boxes.push_back(*b);
    RowOrColumn out;
    bool rowMismatch = false, columnMismatch = false;
    // The tolerance is in millimetres and the boxes are in model units: 10 mm at a scale of 20
    // allows 0.5 units. A scale that is not positive leaves it unconverted.
    const double limit = m.ModelScale > 0 ? tolerance / m.ModelScale : tolerance;
    for (const CellBox& q : boxes)
        for (const CellBox& r : boxes) {
            // Same x range and a shared horizontal edge make the two cells neighbours in a column;
            // their heights must then agree within the limit. The test below does the same for
            // rows with the axes swapped.
            if (cmp(q.x1, r.x1) && cmp(q.x2, r.x2) && (cmp(r.y1, q.y2) || cmp(r.y2, q.y1))) {
                if (std::abs((q.y2 - q.y1) - (r.y2 - r.y1)) <= limit)
                    out.isColumn = true;
                else
                    columnMismatch = true;
            }
            if (cmp(q.y1, r.y1) && cmp(q.y2, r.y2) && (cmp(r.x1, q.x2) || cmp(r.x2, q.x1))) {
                if (std::abs((q.x2 - q.x1) - (r.x2 - r.x1)) <= limit)
                    out.isRow = true;
                else
                    rowMismatch = true;
            }
        }
    if (!boxes.empty()) {
        // The picked cells must join into one block without gaps.
        CellBox region = boxes.front();
        // Cell numbers need not follow positions, so one pass may meet a box before the one
        // linking it to the region. Each pass that still changes something takes in at least one
        // more box, so as many passes as boxes are enough.
        for (std::size_t round = 0; round < boxes.size(); ++round)
            for (const CellBox& b : boxes) {
                const bool inBand = cmp(b.y1, region.y1) && cmp(b.y2, region.y2) &&
                                    (cmp(b.x2, region.x1) || cmp(b.x1, region.x2));
                const bool inColumn = cmp(b.x1, region.x1) && cmp(b.x2, region.x2) &&
                                      (cmp(b.y2, region.y1) || cmp(b.y1, region.y2));
                if (inBand || inColumn) {
                    region.x1 = std::min(region.x1, b.x1);
                    region.x2 = std::max(region.x2, b.x2);
                    region.y1 = std::min(region.y1, b.y1);
                    region.y2 = std::max(region.y2, b.y2);
                }
            }
        CellBox all = boxes.front();
        for (const CellBox& b : boxes) {
            all.x1 = std::min(all.x1, b.x1);
            all.x2 = std::max(all.x2, b.x2);
            all.y1 = std::min(all.y1, b.y1);
            all.y2 = std::max(all.y2, b.y2);
        }
        // A box the region never reached makes the overall extent larger. Boxes spanning x 0-50,
        // 50-100 and 150-200 give a region up to 100 but an extent up to 200, so the picks are
        // refused.
        if (!cmp(all.x1, region.x1) || !cmp(all.x2, region.x2) || !cmp(all.y1, region.y1) ||
            !cmp(all.y2, region.y2))
            out.isRow = out.isColumn = false;
    }
    // One pair of neighbours with unequal sizes spoils the whole selection, even if other pairs
    // matched.
    if (rowMismatch || columnMismatch)
        out.isRow = out.isColumn = false;
    // A single cell has no neighbour to set either flag, so it counts as a row.
    if (boxes.size() == 1)
        out.isRow = true;
    // An empty selection also ends here, since both flags are still false.
    if (out.isRow == out.isColumn)
        throw EMathError(QStringLiteral("Невозможно произвести операцию!"));
    return out;
}

} // namespace panel
