/*
 * Turns a configuration text into a drawn model and then into catalogue rows. The parser yields a
 * layout of rows, cells and opening codes; GenerateModel draws the frame from it, places the
 * mullions through LinePlacer, lets FindUgols number the cells and gives them the parsed codes.
 * Codes and cells are matched by number alone, so the order in which lines are placed and cells
 * are found is part of the contract. StoredRows reads the result back out of the geometry and also
 * serves models drawn by hand.
 */
#include "catalogue/modelgenerator.h"

#include "geometry/cellfinder.h"
#include "geometry/geometrykernel.h"
#include "geometry/lineplacer.h"

#include <algorithm>
#include <cmath>

namespace catalogue {

using namespace geometry;

std::optional<ModelConfiguration> ParseModelConfiguration(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    ModelConfiguration c;
    // Index 0 is a placeholder, so rows and cells count from 1. "1POLF2FF" ends with CellsInRow
    // {0, 2, 2}, CellsBefore {0, 0, 2} and Codes {0, 9, 16, 16, 16}.
    c.CellsInRow.assign(1, 0);
    c.CellsBefore.assign(1, 0);
    c.Codes.assign(1, 0);
    c.Doors.assign(1, false);
    int row = 0;
    bool doorNext = false;
    const auto addCell = [&](int code) {
        c.Codes.push_back(code);
        // A "D" waits here for the next cell, even across a row number, and is used up by it; a
        // "D" at the end of the text marks nothing.
        c.Doors.push_back(doorNext);
        doorNext = false;
        ++c.CellsInRow[static_cast<std::size_t>(row)];
    };
    for (int i = 0; i < text.size();) {
        const QChar ch = text[i];
        const QStringView rest = QStringView(text).mid(i);
        if (ch.isDigit()) {
            const int next = ch.digitValue();
            // Rows run 1, 2, 3 ... from the top; a repeated or skipped number has no layout.
            if (next != row + 1) {
                return std::nullopt;
            }
            row = next;
            c.CellsInRow.push_back(0);
            c.CellsBefore.push_back(c.cellCount());
            ++i;
        } else if (rest.startsWith(u"POL") || rest.startsWith(u"POP")) {
            // The third letter picks the code. All three letters are consumed together, so the "O"
            // inside is not read as a tilt cell of its own.
            addCell(rest[2] == u'L' ? 9 : 10);
            i += 3;
        } else if (rest.startsWith(u"PL") || rest.startsWith(u"PP")) {
            addCell(rest[1] == u'L' ? 1 : 2);
            i += 2;
        } else if (ch == u'F') {
            addCell(16);
            ++i;
        } else if (ch == u'O') {
            addCell(8);
            ++i;
        } else if (ch == u'V') {
            addCell(4);
            ++i;
        } else if (ch == u'D') {
            doorNext = true;
            ++i;
        } else if (ch == u'I') {
            c.Continuous = true;
            ++i;
        } else {
            return std::nullopt;
        }
    }
    c.Rows = row;
    // Cells met before the first row number were counted into row 0, which is how they are
    // detected. The row limit also keeps later lookups inside GeneratorRowHeights.
    if (c.Rows < 1 || c.Rows > GeneratorMaxRows || c.CellsInRow[0] != 0 ||
        c.cellCount() > GeneratorMaxCells) {
        return std::nullopt;
    }
    for (int r = 1; r <= c.Rows; ++r) {
        const int n = c.CellsInRow[static_cast<std::size_t>(r)];
        // GenerateModel divides the width by this count, so an empty row cannot be let through.
        if (n == 0) {
            return std::nullopt;
        }
        c.LargestRow = std::max(c.LargestRow, n);
    }
    if (c.Continuous) {
        for (int r = 2; r <= c.Rows; ++r) {
            // Unequal rows drop the request without rejecting the text: "I1FF2F" has rows of 2 and
            // 1 cells and is built with ordinary mullions.
            if (c.CellsInRow[static_cast<std::size_t>(r)] != c.CellsInRow[1]) {
                c.Continuous = false;
            }
        }
    }
    return c;
}

namespace {

// Heights of geometric rows counted from the bottom, k = 1..R.
int rowHeight(int k) {
    return GeneratorRowHeights[k - 1];
}

// Height of the lower edge of row k: 0 for k = 1, 1500 for k = 2, 2200 for k = 3. Called with R +
// 1 it gives the height of the whole model.
int heightsBelow(int k) {
    int sum = 0;
    for (int i = 1; i < k; ++i) {
        sum += rowHeight(i);
    }
    return sum;
}

} // namespace

std::optional<GeneratedModel> GenerateModel(ModelGeometry& m, const QString& text) {
    auto parsed = ParseModelConfiguration(text);
    if (!parsed) {
        return std::nullopt;
    }
    ModelConfiguration& c = *parsed;
    const int R = c.Rows;
    const double W = c.LargestRow * GeneratorCellWidth;
    const double H = heightsBelow(R + 1);

    m.LineCount = 0;
    m.ModelCellCount = 0;
    m.ContourCount = 0;
    m.ClearEditorTables();
    // Millimetres per model unit, chosen so that the longer side is 160 units. "1FO" is 1400 by
    // 1500 mm: the scale is 9.375, y1 is 160 and x1 about 149.33.
    m.ModelScale = std::max(W, H) / 160;
    const double s = m.ModelScale;
    const double x0 = 0, y0 = 0;
    const double x1 = W >= H ? 160 : W * 160 / H;
    const double y1 = H >= W ? 160 : H * 160 / W;
    // Nodes and segments are kept in millimetres, hence the factor s; the contour texts below are
    // in model units.
    m.AddNode(x0 * s, y0 * s);
    m.AddNode(x0 * s, y1 * s);
    m.AddNode(x1 * s, y0 * s);
    m.AddNode(x1 * s, y1 * s);
    m.AddSegment(x0 * s, y0 * s, x1 * s, y0 * s, 0);
    m.AddSegment(x1 * s, y0 * s, x1 * s, y1 * s, 0);
    m.AddSegment(x1 * s, y1 * s, x0 * s, y1 * s, 0);
    m.AddSegment(x0 * s, y1 * s, x0 * s, y0 * s, 0);
    // The fifth point repeats the first and closes the contour; StoredRows relies on this to get
    // four edges from five points.
    m.ContourX[0] = {ContourText(x0), ContourText(x1), ContourText(x1), ContourText(x0), ContourText(x0)};
    m.ContourY[0] = {ContourText(y0), ContourText(y0), ContourText(y1), ContourText(y1), ContourText(y0)};
    // The frame's edges are straight, with right angles, as readers of frame contours expect.
    m.ContourArcs[0] = QStringList(5, QStringLiteral("0"));
    m.ContourAux[0] = QStringList(4, QStringLiteral("90"));
    m.CellIsOrthogonal[0] = 1;
    m.CurveLow = 0;

    LinePlacer placer(m);
    // X from the left frame edge, Y up from the bottom frame edge, both in mm.
    const auto mullion = [&](int tool, double X, double Y) {
        m.DrawTool = tool;
        // Model units have Y growing downwards, so the height is taken from the bottom edge. At
        // scale 13.75 a height of 1500 mm lands at 160 - 109.09 = 50.91.
        placer.MoveTo({x0 + X / s, y1 - Y / s});
        placer.AddImpExecute();
    };
    const auto cellsInGeometricRow = [&c, R](int k) {
        // Text rows run from the top and geometric rows from the bottom: with R = 2, the bottom
        // row k = 1 is text row 2.
        return c.CellsInRow[static_cast<std::size_t>(R - k + 1)];
    };

    m.NextLineOnSash = 0;
    if (!c.Continuous) {
        // Horizontal lines across the full width come first. The vertical ones are then pointed at
        // the middle of their row, so that they run between the horizontals already there.
        for (int k = 1; k < R; ++k) {
            mullion(1, W / 2, heightsBelow(k + 1));
        }
        for (int k = 1; k <= R; ++k) {
            const int Y = heightsBelow(k) + rowHeight(k) / 2;
            const int n = cellsInGeometricRow(k);
            double X = 0;
            for (int j = 1; j < n; ++j) {
                X += RoundToInt(W / n);
                mullion(2, X, Y);
            }
        }
    } else {
        // The reverse order: verticals over the full height first, then each column gets its own
        // horizontals, aimed at the column's centre. The pointer here is already in model units
        // and bypasses `mullion`.
        for (int j = 1; j < c.LargestRow; ++j) {
            m.DrawTool = 2;
            placer.MoveTo({(x1 - x0) / c.LargestRow * j, (y0 + y1) / 2});
            placer.AddImpExecute();
        }
        for (int col = c.LargestRow; col >= 1; --col) {
            const double X = col * GeneratorCellWidth - GeneratorCellWidth / 2;
            for (int k = 1; k < R; ++k) {
                mullion(1, X, heightsBelow(k + 1));
            }
        }
    }

    // Door panels at a third of the row's height; `fixedDoors` selects the pass.
    const auto doorPanels = [&](bool fixedDoors) {
        for (int k = 1; k <= R; ++k) {
            const int row = R - k + 1;
            const int n = cellsInGeometricRow(k);
            const int Y = heightsBelow(k) + rowHeight(k) / 3;
            // Starts beyond the right edge because the loop steps left before using X. The pointer
            // then falls about 350 mm right of each cell's left edge: for W = 2100 and three cells
            // it takes 1750, 1050 and 350.
            double X = W + GeneratorCellWidth / 2;
            int added = 0;
            for (int j = n; j >= 1; --j) {
                X -= RoundToInt(W / n);
                const auto cell = static_cast<std::size_t>(c.CellsBefore[static_cast<std::size_t>(row)] + j);
                // A panel in a fixed door is an ordinary line that splits the cell, so it must be
                // placed before the cells are found. Panels of opening doors are sash lines and
                // wait for the second pass.
                if (c.Doors[cell] && (c.Codes[cell] == OpeningFixed) == fixedDoors) {
                    mullion(1, X, Y);
                    ++added;
                }
            }
            if (fixedDoors && added > 0) {
                // The panels are numbered right after the row's cells; later cells move on.
                const auto after =
                    static_cast<std::ptrdiff_t>(c.CellsBefore[static_cast<std::size_t>(row)] + n + 1);
                // Each split adds a fixed cell. "1DF2F" starts with codes {0, 16, 16}; the panel
                // in row 1 inserts another 16 at index 2, and row 2 now begins after 2 cells
                // instead of 1.
                c.Codes.insert(c.Codes.begin() + after, static_cast<std::size_t>(added), OpeningFixed);
                c.Doors.insert(c.Doors.begin() + after, static_cast<std::size_t>(added), false);
                // The outer loop goes from the last text row to the first, so this shift touches
                // rows already handled; the second pass needs the corrected numbers.
                for (int r = row + 1; r <= R; ++r) {
                    c.CellsBefore[static_cast<std::size_t>(r)] += added;
                }
            }
        }
    };
    doorPanels(true);
    // Cells are found between the two door passes: with the panels of fixed doors present, and
    // before the sash panels could divide a cell of their own.
    m.ModelCellCount = 0;
    FindUgols(m);
    m.NextLineOnSash = 1;
    doorPanels(false);
    // Lines the user places later are not sash lines unless the editor says so.
    m.NextLineOnSash = 0;
    m.DrawTool = 0;

    for (int cell = 1; cell <= m.ModelCellCount; ++cell) {
        // Cells numbered beyond the parsed codes become fixed glazing, which also keeps the index
        // inside Codes.
        m.OpeningCode[cell] = static_cast<byte>(
            cell < static_cast<int>(c.Codes.size()) ? c.Codes[static_cast<std::size_t>(cell)] : OpeningFixed);
    }
    m.ContourCount = m.ModelCellCount;
    m.ModelName = text;
    return StoredRows(m, text);
}

GeneratedModel StoredRows(const ModelGeometry& m, const QString& name) {
    GeneratedModel g;
    g.Name = name;
    g.COLSTV = m.ModelCellCount;
    g.TIP = 0;
    for (int i = 1; i <= m.LineCount; ++i) {
        const LineRecord& l = m.LineRecords[i];
        g.Lines.push_back({l.X1, l.Y1, l.X2, l.Y2, l.R, l.ID1, l.ID2, l.NASTVOR, l.TYP});
    }
    // Frame edges follow the mullions, contour by contour and point by point. DrawnModelRows walks
    // the same sequence to fill in the radii, so a change of order or of the skipping rule has to
    // be made in both.
    for (int c = m.CurveLow; c <= 0; ++c) {
        const int n = ContourVertexCount(m, c);
        for (int p = 0; p + 1 < n; ++p) {
            const auto a = ContourVertex(m, c, p), b = ContourVertex(m, c, p + 1);
            if (a && b) {
                StoredLine edge;
                edge.X1 = a->X;
                edge.Y1 = a->Y;
                edge.X2 = b->X;
                edge.Y2 = b->Y;
                edge.TYP = -1;
                g.Lines.push_back(edge);
            }
        }
    }
    for (int cell = 1; cell <= m.ModelCellCount; ++cell) {
        StoredCell row;
        row.NOUG = cell;
        row.TIP = m.OpeningCode[cell];
        row.U90 = m.CellIsOrthogonal[cell];
        std::vector<Point> v;
        for (int k = 0; k < ContourVertexCount(m, cell); ++k) {
            if (const auto p = ContourVertex(m, cell, k)) {
                v.push_back(*p);
            }
        }
        if (v.size() < 2) {
            // A cell without a usable contour still gets a row, with an empty mark box, so the
            // rows stay in step with COLSTV.
            g.Cells.push_back(row);
            continue;
        }
        if (row.U90 == 1) {
            // Three consecutive corners of a rectangle include two opposite ones, which is enough
            // for its bounding box.
            const std::size_t first = std::min<std::size_t>(3, v.size());
            double minX = v[0].X, minY = v[0].Y, maxX = v[0].X, maxY = v[0].Y;
            for (std::size_t k = 1; k < first; ++k) {
                minX = std::min(minX, v[k].X);
                minY = std::min(minY, v[k].Y);
                maxX = std::max(maxX, v[k].X);
                maxY = std::max(maxY, v[k].Y);
            }
            row.XL = RoundToInt(minX);
            row.YL = RoundToInt(minY);
            row.XR = RoundToInt(maxX);
            row.YR = RoundToInt(maxY);
        } else {
            // The closing vertex repeats the first and would pull the average towards it, so it is
            // left out.
            const std::size_t corners = v.size() - 1;
            double sx = 0, sy = 0;
            for (std::size_t k = 0; k < corners; ++k) {
                sx += v[k].X;
                sy += v[k].Y;
            }
            if (v.size() == 3) {
                // Two corners joined by arcs: the mark moves into the bulge.
                const QStringList& arcs = m.ContourArcs[cell];
                for (std::size_t p = 0; p < corners; ++p) {
                    const double r = static_cast<int>(p) < arcs.size()
                                         ? ContourValue(arcs[static_cast<int>(p)]).value_or(0)
                                         : 0;
                    const double sign = r > 0 ? 1 : r < 0 ? -1 : 0;
                    // Each arc shifts the sum by 20/3 units, with a sign taken from its radius and
                    // the edge's direction. When both arcs push the same way, the mark moves 13.33
                    // / 2 = 6.67 units.
                    sy += (v[p + 1].X >= v[p].X ? 1 : -1) * sign * 20.0 / 3;
                }
            }
            row.XL = row.XR = RoundToInt(sx / static_cast<double>(corners));
            row.YL = row.YR = RoundToInt(sy / static_cast<double>(corners));
        }
        g.Cells.push_back(row);
    }
    return g;
}

std::optional<ConfigurationSize> StandardModelSize(const QString& text) {
    const auto c = ParseModelConfiguration(text);
    if (!c)
        return std::nullopt;
    ConfigurationSize size;
    // Uses the same layout and height table as GenerateModel without drawing anything: "1FO2F"
    // gives 1400 by 2200 mm.
    size.Width = c->LargestRow * GeneratorCellWidth;
    for (int r = 0; r < c->Rows; ++r)
        size.Height += GeneratorRowHeights[r];
    return size;
}

bool GenerateAndStoreModel(ModelGeometry& m, const QString& text, GeneratedModelStore& store) {
    const auto generated = GenerateModel(m, text);
    return generated && store.store(*generated);
}

} // namespace catalogue
