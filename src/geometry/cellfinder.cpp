/*
 * Builds closed cells from a planar set of nodes and segments. FindUgols first snaps nearly equal
 * coordinates together, because later steps compare them exactly, then copies the segments into
 * the 1-based SegmentRecords and loads the cells already stored. From every node it calls walk
 * along each segment that ends there, so one face can be found from several of its corners and
 * removeDuplicate drops the copies. Collinear edges and split arcs are merged in the in-memory
 * Cell list until nothing changes, and writeCell puts the result back as text lists.
 * MoveCellsToFrame works on those stored lists and renumbers them as frame contours.
 */
#include "geometry/cellfinder.h"

#include "geometry/geometrykernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

namespace geometry {

namespace {

constexpr double Pi = std::numbers::pi;

// Each coordinate is held twice: the numbers serve the geometry, the texts are what writeCell
// stores and what walk compares to spot a repeated vertex. A loaded vertex keeps its stored text,
// so it is written back letter for letter.
struct Vertex {
    QString xs, ys;
    double x = 0, y = 0;
    Point point() const { return {x, y}; }
};

Vertex vertexAt(double x, double y) {
    return {ContourText(x), ContourText(y), x, y};
}

struct Edge {
    QString text;
    double r = 0;
};

Edge edgeOf(double r) {
    return {ContourText(r), r};
}

// A cell while the search works on it: distinct vertices, edge k from v[k] to v[k+1] (cyclic),
// aux[k] the inner angle at v[k] (none for the first vertex).
struct Cell {
    std::vector<Vertex> v;
    std::vector<Edge> arcs;
    std::vector<QString> aux;
    // An existing cell whose lists cannot be read is kept exactly as it stands.
    bool parsed = true;
    // Set for a walked cell and by removeVertex. While it is false, writeCell copies the orig
    // lists instead of rebuilding them.
    bool touched = false;
    QStringList origX, origY, origArcs, origAux;

    int size() const { return static_cast<int>(v.size()); }
};

bool endAt(double x, double y, Point p) {
    return cmp(x, p.X) && cmp(y, p.Y);
}

bool hasEndAt(const SegmentRecord& s, Point p) {
    return endAt(s.X1, s.Y1, p) || endAt(s.X2, s.Y2, p);
}

// Makes the segment start at p, which must be one of its ends. The sign of R tells on which side
// of the direction of travel the arc bulges, so swapping the ends without negating R would mirror
// the arc.
void orientFrom(SegmentRecord& s, Point p) {
    if (!endAt(s.X1, s.Y1, p)) {
        std::swap(s.X1, s.X2);
        std::swap(s.Y1, s.Y2);
        s.R = -s.R;
    }
}

Cell loadCell(const ModelGeometry& m, int c) {
    Cell cell;
    cell.origX = m.ContourX[c];
    cell.origY = m.ContourY[c];
    cell.origArcs = m.ContourArcs[c];
    cell.origAux = m.ContourAux[c];
    // The stored lists repeat the first vertex at the end: 5 texts mean n = 4 vertices. Such a
    // cell needs 4 radii and 3 angles, as the first vertex has none; longer lists are accepted.
    const qsizetype n = cell.origX.size() - 1;
    if (n < 1 || cell.origY.size() != cell.origX.size() || cell.origArcs.size() < n ||
        cell.origAux.size() < n - 1) {
        cell.parsed = false;
        return cell;
    }
    for (qsizetype k = 0; k < n; ++k) {
        const auto x = ContourValue(cell.origX[k]);
        const auto y = ContourValue(cell.origY[k]);
        const auto r = ContourValue(cell.origArcs[k]);
        if (!x || !y || !r) {
            cell.parsed = false;
            return cell;
        }
        cell.v.push_back({cell.origX[k], cell.origY[k], *x, *y});
        cell.arcs.push_back({cell.origArcs[k], *r});
        // Stored angles start at the second vertex, so origAux[0] belongs to v[1]. The empty entry
        // for v[0] keeps all three vectors on the same index.
        cell.aux.push_back(k == 0 ? QString() : cell.origAux[k - 1]);
    }
    return cell;
}

void writeCell(ModelGeometry& m, int c, const Cell& cell) {
    QStringList xs, ys, arcs, aux;
    if (!cell.touched) {
        xs = cell.origX;
        ys = cell.origY;
        arcs = cell.origArcs;
        aux = cell.origAux;
    } else {
        for (const Vertex& v : cell.v) {
            xs << v.xs;
            ys << v.ys;
        }
        if (!cell.v.empty()) {
            xs << cell.v.front().xs;
            ys << cell.v.front().ys;
        }
        for (const Edge& e : cell.arcs) {
            arcs << e.text;
        }
        for (std::size_t k = 1; k < cell.aux.size(); ++k) {
            aux << cell.aux[k];
        }
    }
    // Repeats the first radius so that the radius list gets as long as the closed vertex lists: 5
    // vertex texts with 4 radii get a fifth radius. It also pads the lists of an untouched cell
    // that are too short.
    if (arcs.size() < xs.size() && !arcs.isEmpty()) {
        arcs << arcs.front();
    }
    m.ContourX[c] = xs;
    m.ContourY[c] = ys;
    m.ContourArcs[c] = arcs;
    m.ContourAux[c] = aux;

    // Angles 90, 90, 90 with all radii 0 leave the flag at 1. An inner angle of 270, as in an L
    // shape, an arc edge or a text that cannot be read clears it.
    byte orthogonal = 1;
    for (const QString& a : aux) {
        const auto angle = ContourValue(a);
        if (!angle || (*angle != 0 && *angle != 90 && *angle != 180)) {
            orthogonal = 0;
        }
    }
    for (const QString& r : arcs) {
        const auto radius = ContourValue(r);
        if (!radius || *radius != 0) {
            orthogonal = 0;
        }
    }
    m.CellIsOrthogonal[c] = orthogonal;
}

// Walks one face starting along segment s from node n; empty when the walk does not close or
// goes round the outside of the faces.
std::optional<Cell> walk(ModelGeometry& m, Point n, int s) {
    // Segment s must already run from n, which FindUgols ensures with orientFrom: its second end
    // is taken as the next vertex without a check.
    const int count = m.SegmentCount;
    std::vector<Vertex> xs;
    std::vector<Edge> arcs;
    std::vector<QString> aux;

    const SegmentRecord& first = m.SegmentRecords[s];
    xs.push_back(vertexAt(n.X, n.Y));
    xs.push_back(vertexAt(first.X2, first.Y2));
    arcs.push_back(edgeOf(first.R));
    Point p = n;
    Point c{first.X2, first.Y2};
    double radius = first.R;
    bool closed = false;
    std::vector<char> marked(static_cast<std::size_t>(count) + 1, 0);

    for (;;) {
        for (int i = 1; i <= count; ++i) {
            const SegmentRecord& r = m.SegmentRecords[i];
            bool mark = hasEndAt(r, c);
            // The edge just walked, in either orientation.
            if (mark &&
                ((endAt(r.X1, r.Y1, p) && r.R == radius) || (endAt(r.X2, r.Y2, p) && r.R == -radius))) {
                mark = false;
            }
            marked[static_cast<std::size_t>(i)] = mark;
        }
        const auto in = Direction(p, c);
        if (!in) {
            break;
        }
        // Turns lie in -180..180, so 181 lets the first candidate win.
        double bestTurn = 181;
        double bestRadius = -1000000;
        Point bestEnd;
        bool found = false;
        for (int i = 1; i <= count; ++i) {
            if (!marked[static_cast<std::size_t>(i)]) {
                continue;
            }
            SegmentRecord r = m.SegmentRecords[i]; // oriented on a copy: the array keeps its own
            orientFrom(r, c);
            const auto out = Direction(c, {r.X2, r.Y2});
            if (!out) {
                continue;
            }
            // Folds the change of direction into -180 up to but not including 180; negative is
            // clockwise on the screen. Walking right (0) and leaving downwards (270) gives 270,
            // folded to -90. A straight continuation gives 0, then 360, then 0 again.
            double turn = *out - *in;
            if (turn <= 0) {
                turn += 360;
            }
            if (turn >= 180) {
                turn -= 360;
            }
            // The smallest turn is the sharpest clockwise one, which keeps the walk on the border
            // of the face to its right. Edges leaving in the same direction, such as an arc and
            // its chord, are told apart by signed radius: a positive one bulges to the right, into
            // the face, so it is met before the straight edge with radius 0, and that before a
            // negative one.
            if (turn < bestTurn || (cmp(turn, bestTurn) && r.R > bestRadius)) {
                bestTurn = turn;
                bestRadius = r.R;
                bestEnd = {r.X2, r.Y2};
                found = true;
            }
        }
        if (!found) {
            break;
        }
        xs.push_back(vertexAt(bestEnd.X, bestEnd.Y));
        // Turns the change of direction into the inner angle at c: -90 gives 90, straight on gives
        // 180, and a left turn of 90 gives 270.
        aux.push_back(QString::number(static_cast<long long>(std::nearbyint(bestTurn + 180))));
        arcs.push_back(edgeOf(bestRadius));
        p = c;
        c = bestEnd;
        radius = bestRadius;
        // Exact equality is enough because FindUgols has snapped the segment ends to the node
        // values.
        if (c.X == n.X && c.Y == n.Y) {
            closed = true;
            break;
        }
        const Vertex& last = xs.back();
        // Reaching a vertex other than the start for the second time means the walk has entered a
        // loop that does not contain its start, and it would circle there without end.
        const bool revisited = std::any_of(xs.begin(), xs.end() - 1, [&last](const Vertex& v) {
            return v.xs == last.xs && v.ys == last.ys;
        });
        if (revisited) {
            break;
        }
    }
    if (!closed) {
        return std::nullopt;
    }
    // Sums the turns at all vertices but the first. A clockwise rectangle gives 3 * -90 = -270 and
    // is kept; the walk round its outside gives +270 and is rejected.
    long long turning = 0;
    for (const QString& a : aux) {
        turning += a.toLongLong() - 180;
    }
    if (turning > 0) {
        return std::nullopt;
    }
    Cell cell;
    cell.touched = true;
    // The last vertex repeats the start, and Cell holds distinct vertices only; writeCell adds the
    // closing one again.
    cell.v.assign(xs.begin(), xs.end() - 1);
    cell.arcs = std::move(arcs);
    cell.aux.push_back(QString());
    cell.aux.insert(cell.aux.end(), aux.begin(), aux.end());
    return cell;
}

// Removes vertex k, joining its two edges into the incoming one. Removing the first vertex makes
// the last one the new first.
void removeVertex(Cell& cell, int k) {
    const int n = cell.size();
    // With vertices 0 1 2 3 and edges e0..e3 the result is vertices 3 1 2 with edges e3 e1 e2: e3,
    // which ran from 3 to 0, now runs from 3 to 1. The angle of vertex 3 is dropped because a
    // first vertex carries none.
    if (k == 0) {
        std::vector<Vertex> v{cell.v[static_cast<std::size_t>(n - 1)]};
        v.insert(v.end(), cell.v.begin() + 1, cell.v.end() - 1);
        std::vector<Edge> arcs{cell.arcs[static_cast<std::size_t>(n - 1)]};
        arcs.insert(arcs.end(), cell.arcs.begin() + 1, cell.arcs.end() - 1);
        std::vector<QString> aux{QString()};
        aux.insert(aux.end(), cell.aux.begin() + 1, cell.aux.end() - 1);
        cell.v = std::move(v);
        cell.arcs = std::move(arcs);
        cell.aux = std::move(aux);
    } else {
        // Edge k-1 stays and now ends at the old vertex k+1, so its radius must be right for the
        // joined edge before this is called.
        cell.v.erase(cell.v.begin() + k);
        cell.arcs.erase(cell.arcs.begin() + k);
        cell.aux.erase(cell.aux.begin() + k);
    }
    cell.touched = true;
}

// Takes the index cyclically, also below zero: with 4 vertices, -1 gives vertex 3 and 4 gives
// vertex 0. The cell must not be empty.
const Vertex& at(const Cell& cell, int k) {
    const int n = cell.size();
    return cell.v[static_cast<std::size_t>(((k % n) + n) % n)];
}

const Edge& edgeAt(const Cell& cell, int k) {
    const int n = cell.size();
    return cell.arcs[static_cast<std::size_t>(((k % n) + n) % n)];
}

// Each step below makes at most one change and tells which cell it changed.
std::optional<std::size_t> removeCollinear(std::vector<Cell>& cells, std::size_t from) {
    for (std::size_t i = from; i < cells.size(); ++i) {
        Cell& cell = cells[i];
        const int n = cell.size();
        if (!cell.parsed || n < 3) {
            continue;
        }
        const auto collinear = [&cell](int k) {
            const Vertex& a = at(cell, k - 1);
            const Vertex& b = at(cell, k);
            const Vertex& c = at(cell, k + 1);
            if (edgeAt(cell, k - 1).r != 0 || edgeAt(cell, k).r != 0) {
                return false;
            }
            // Cross product of the two edges, compared exactly: (0,0), (2,0), (5,0) gives 0 * 2 ==
            // 0 * 3. Nearly straight corners stay.
            return (c.y - b.y) * (b.x - a.x) == (b.y - a.y) * (c.x - b.x);
        };
        // Vertex 0 comes last because removing it moves the start of the cell, and with it the
        // order of the stored lists.
        for (int k = 1; k < n; ++k) {
            if (collinear(k)) {
                removeVertex(cell, k);
                return i;
            }
        }
        if (collinear(0)) {
            removeVertex(cell, 0);
            return i;
        }
    }
    return std::nullopt;
}

bool sameEdge(Point a, Point b, double r, Point a2, Point b2, double r2) {
    return (samePoint(a, a2) && samePoint(b, b2) && cmp(r, r2)) ||
           (samePoint(a, b2) && samePoint(b, a2) && cmp(r, -r2));
}

// Looks for each edge of l anywhere in q and in either direction, so cells that start at different
// corners or run the opposite way still match. The caller has already made sure that both have the
// same number of vertices.
bool isDuplicate(const Cell& l, const Cell& q) {
    for (int k = 0; k < l.size(); ++k) {
        const Point a = at(l, k).point(), b = at(l, k + 1).point();
        const double r = edgeAt(l, k).r;
        bool found = false;
        for (int j = 0; j < q.size() && !found; ++j) {
            found = sameEdge(a, b, r, at(q, j).point(), at(q, j + 1).point(), edgeAt(q, j).r);
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

// Continues from the pair (l, q): pairs before it were compared already and their cells have
// not changed since. Stops at a removal with (l, q) on the removed position.
bool removeDuplicate(std::vector<Cell>& cells, std::size_t& l, std::size_t& q) {
    for (; l < cells.size(); ++l, q = l + 1) {
        if (!cells[l].parsed) {
            continue;
        }
        for (q = std::max(q, l + 1); q < cells.size(); ++q) {
            if (cells[q].parsed && cells[q].size() == cells[l].size() && isDuplicate(cells[l], cells[q])) {
                // Of two equal cells the one with the lower number stays, so stored cells win over
                // walked ones. The next cell slides into position q, which is why q is not
                // advanced.
                cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(q));
                return true;
            }
        }
    }
    return false;
}

std::optional<std::size_t> mergeTwoArcs(std::vector<Cell>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Cell& cell = cells[i];
        const int n = cell.size();
        if (!cell.parsed || n < 3) {
            continue;
        }
        // Includes the pair that meets at the first vertex: an arched top split at its highest
        // node starts its walk there.
        for (int k = 0; k < n; ++k) {
            const double r = edgeAt(cell, k).r;
            if (r == 0 || edgeAt(cell, k + 1).r != r) {
                continue;
            }
            const Point a = at(cell, k).point(), b = at(cell, k + 1).point(), c = at(cell, k + 2).point();
            const Point whole = GetArcCenter(a, c, r);
            // Equal radii are not enough: both pieces and the joined arc must share one centre,
            // otherwise the joined edge would follow a different circle.
            if (!samePoint(GetArcCenter(a, b, r), whole) || !samePoint(GetArcCenter(b, c, r), whole)) {
                continue;
            }
            // A chord with a radius describes an arc of at most half a circle. Two quarter arcs
            // add up to Pi and are joined; two arcs of 100 degrees are not.
            if (ArcA(a, b, r) + ArcA(b, c, r) <= Pi) {
                removeVertex(cell, (k + 1) % n);
                return i;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> mergeThreeArcs(std::vector<Cell>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Cell& cell = cells[i];
        const int n = cell.size();
        // Three arcs closing a whole circle have no span to halve.
        if (!cell.parsed || n < 4) {
            continue;
        }
        for (int k = 0; k < n; ++k) {
            const double r = edgeAt(cell, k).r;
            if (r == 0 || edgeAt(cell, k + 1).r != r || edgeAt(cell, k + 2).r != r) {
                continue;
            }
            const Point p0 = at(cell, k).point(), p1 = at(cell, k + 1).point(), p2 = at(cell, k + 2).point(),
                        p3 = at(cell, k + 3).point();
            const Point centre = GetArcCenter(p0, p1, r);
            if (!samePoint(GetArcCenter(p1, p2, r), centre) || !samePoint(GetArcCenter(p2, p3, r), centre)) {
                continue;
            }
            // Runs when no pair can be joined, for example with three arcs of 100 degrees: the
            // span of 300 degrees becomes two arcs of 150, each still short enough for a chord and
            // radius.
            const double start = PolarAngle(centre, p0).value_or(0);
            double end = PolarAngle(centre, p3).value_or(0);
            if (end < start) {
                end += 2 * Pi;
            }
            const double mid = (start + end) / 2;
            // The middle of the span, on the circle; screen Y runs against the polar angle.
            const int moved = (k + 2) % n;
            // The signed r also covers arcs that run clockwise. From 180 to 0 degrees over the
            // top, end becomes 360 and mid 270, the bottom; the negative r flips that to the top,
            // where the arc really passes. The vertex is moved before the removal, which shifts
            // the indices.
            cell.v[static_cast<std::size_t>(moved)] =
                vertexAt(centre.X + r * std::cos(mid), centre.Y - r * std::sin(mid));
            removeVertex(cell, (k + 1) % n);
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

void FindUgols(ModelGeometry& m) {
    // 1. Nodes snap to each other; later nodes take the values of earlier ones.
    std::vector<std::size_t> order(m.t.rows.size());
    const auto sortNodes = [&m, &order] {
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&m](std::size_t a, std::size_t b) {
            const NodeRow& na = m.t.rows[a];
            const NodeRow& nb = m.t.rows[b];
            return na.Y != nb.Y ? na.Y < nb.Y : na.X < nb.X;
        });
    };
    sortNodes();
    // X and Y snap independently, so nodes far apart in one direction still get exactly the same
    // value in the other. The closing test in walk and the collinear test rely on that.
    for (const std::size_t i : order) {
        const NodeRow n = m.t.rows[i];
        for (NodeRow& other : m.t.rows) {
            if (cmp(other.X, n.X)) {
                other.X = n.X;
            }
            if (cmp(other.Y, n.Y)) {
                other.Y = n.Y;
            }
        }
    }
    // Snapping can change which node comes first in a row, and the order of the walks decides the
    // cell numbers.
    sortNodes();

    // 2, 3. Segments snap to the nodes; pieces left without length go.
    for (const std::size_t i : order) {
        const NodeRow& n = m.t.rows[i];
        for (SegmentRow& s : m.t1.rows) {
            for (double* x : {&s.X1, &s.X2}) {
                if (cmp(*x, n.X)) {
                    *x = n.X;
                }
            }
            for (double* y : {&s.Y1, &s.Y2}) {
                if (cmp(*y, n.Y)) {
                    *y = n.Y;
                }
            }
        }
    }
    std::erase_if(m.t1.rows, [](const SegmentRow& s) { return s.X1 == s.X2 && s.Y1 == s.Y2; });

    // 4. Working copy.
    if (m.t1.count() > MaxRecords) {
        throw EGeometryRange("В чертеже больше " + std::to_string(MaxRecords) +
                             " отрезков: ячейки не найдены");
    }
    m.SegmentCount = m.t1.count();
    for (int i = 1; i <= m.SegmentCount; ++i) {
        const SegmentRow& s = m.t1.rows[static_cast<std::size_t>(i - 1)];
        m.SegmentRecords[i] = {s.X1, s.Y1, s.X2, s.Y2, s.R, m.LL(s), static_cast<byte>(s.RASM)};
    }

    std::vector<Cell> cells;
    const int existing = std::clamp(m.ModelCellCount, 0, MaxContour);
    for (int c = 1; c <= existing; ++c) {
        cells.push_back(loadCell(m, c));
    }

    // 5. Faces from every node, along its segments in order of their far end's Y.
    const int count = m.SegmentCount;
    for (const std::size_t i : order) {
        const Point n{m.t.rows[i].X, m.t.rows[i].Y};
        std::vector<int> positions;
        for (int s = 1; s <= count; ++s) {
            if (hasEndAt(m.SegmentRecords[s], n)) {
                // Turns the stored record itself, not a copy, because walk reads the first edge
                // straight from SegmentRecords[s].
                orientFrom(m.SegmentRecords[s], n);
                positions.push_back(s);
            }
        }
        std::vector<SegmentRecord> marked;
        for (const int s : positions) {
            marked.push_back(m.SegmentRecords[s]);
        }
        std::stable_sort(marked.begin(), marked.end(),
                         [](const SegmentRecord& a, const SegmentRecord& b) { return a.Y2 < b.Y2; });
        // The sorted records go back into the same slots, so only the segments of this node change
        // places. The new order stays for later nodes.
        for (std::size_t k = 0; k < positions.size(); ++k) {
            m.SegmentRecords[positions[k]] = marked[k];
        }
        for (const int s : positions) {
            if (auto cell = walk(m, n, s)) {
                cells.push_back(std::move(*cell));
            }
        }
    }

    // 6. Simplify until nothing changes.
    // Every change restarts the steps from the beginning; the scans skip only what a restart
    // would find unchanged.
    std::size_t collinearFrom = 0;
    std::size_t dupL = 0, dupQ = 1;
    for (;;) {
        std::optional<std::size_t> changed = removeCollinear(cells, collinearFrom);
        if (!changed) {
            // Marks all cells as checked for collinear vertices; removing a duplicate does not
            // change the ones that remain.
            collinearFrom = cells.size();
            if (removeDuplicate(cells, dupL, dupQ)) {
                continue;
            }
            changed = mergeTwoArcs(cells);
            if (!changed) {
                changed = mergeThreeArcs(cells);
            }
            if (!changed) {
                break;
            }
        }
        // Cells before the changed one have no collinear vertices left, but the changed cell may
        // now equal any other, so the duplicate search starts over. Each change removes a vertex
        // or a cell, so the loop ends.
        collinearFrom = *changed;
        dupL = 0;
        dupQ = 1;
    }

    // 7. Write the cells back.
    if (static_cast<int>(cells.size()) > MaxContour) {
        // Thrown before any contour list is written, so the stored cells are still as they were;
        // nodes and segments are already snapped.
        throw EGeometryRange("В чертеже больше " + std::to_string(MaxContour) + " ячеек");
    }
    m.ModelCellCount = static_cast<int>(cells.size());
    for (int c = 1; c <= m.ModelCellCount; ++c) {
        writeCell(m, c, cells[static_cast<std::size_t>(c - 1)]);
    }
    m.CurrentCell = 1;
}

void MoveCellsToFrame(ModelGeometry& m) {
    const int count = std::clamp(m.ModelCellCount, 0, MaxContour + 1);
    for (int c = 1; c <= count; ++c) {
        // Cell 1 goes to contour 0, cell 2 to -1, cell 3 to -2, which makes CurveLow -2.
        const int frame = 1 - c;
        m.ContourX[frame] = m.ContourX[c];
        m.ContourY[frame] = m.ContourY[c];
        m.ContourArcs[frame] = m.ContourArcs[c];
        m.ContourAux[frame] = m.ContourAux[c];
        m.CellIsOrthogonal[frame] = m.CellIsOrthogonal[c];
    }
    // With no cells the value 1 makes every loop from CurveLow to 0 run zero times.
    m.CurveLow = count > 0 ? 1 - count : 1;
    m.ModelCellCount = 0;
}

} // namespace geometry
