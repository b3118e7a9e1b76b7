/*
 * Holds the editor's node and segment tables, gives out their IDs and appends to the counted
 * record tables. Segments are kept sorted by ID for binary search, while nodes stay in the order
 * added and are searched one by one. AddSegment and AddNode divide incoming sizes by ModelScale to
 * get model units, and LL multiplies by it to get a length back.
 */
#include "geometry/modelgeometry.h"

#include "platform/text/text.h"

#include <algorithm>
#include <cmath>

namespace geometry {

QString ContourText(double value) {
    // Negative zero would read "-0" and no longer pass for a straight edge.
    return text::formatNumber(value == 0 ? 0.0 : value);
}

std::optional<double> ContourValue(const QString& s) {
    return text::parseNumber(s);
}

// The reference holds only until the table next changes, since a growing vector moves its rows.
NodeRow& NodeTable::append(const NodeRow& row) {
    rows.push_back(row);
    return rows.back();
}

// Returns a sorted copy, by Y and then X, and leaves rows as they are. Nodes at the same point
// keep the order they were added in.
std::vector<NodeRow> NodeTable::inIndexOrder() const {
    std::vector<NodeRow> ordered = rows;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const NodeRow& a, const NodeRow& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
    return ordered;
}

NodeRow* NodeTable::findById(int id) {
    const auto it = std::find_if(rows.begin(), rows.end(), [id](const NodeRow& r) { return r.ID == id; });
    return it == rows.end() ? nullptr : &*it;
}

const NodeRow* NodeTable::findById(int id) const {
    // Dropping const is harmless here, as the other overload only reads.
    return const_cast<NodeTable*>(this)->findById(id);
}

// The row goes to its place by ID, after any equal one. With IDs from NewLocalId that is the end,
// unless a higher ID is already present.
SegmentRow& SegmentTable::append(const SegmentRow& row) {
    const auto at = std::upper_bound(rows.begin(), rows.end(), row.ID,
                                     [](int id, const SegmentRow& r) { return id < r.ID; });
    return *rows.insert(at, row);
}

// The binary search works only while rows is in ascending ID order, so code that changes rows
// directly has to keep it.
SegmentRow* SegmentTable::findById(int id) {
    const auto it = std::lower_bound(rows.begin(), rows.end(), id,
                                     [](const SegmentRow& r, int key) { return r.ID < key; });
    return it != rows.end() && it->ID == id ? &*it : nullptr;
}

const SegmentRow* SegmentTable::findById(int id) const {
    return const_cast<SegmentTable*>(this)->findById(id);
}

// Removes the row with the highest ID, which is the newest one as long as the IDs come from the
// counter.
bool SegmentTable::removeLast() {
    if (rows.empty()) {
        return false;
    }
    rows.pop_back();
    return true;
}

ModelGeometry::ModelGeometry() {
    ResetCellNumberMap();
}

void ModelGeometry::ResetCellNumberMap() {
    for (int i = 1; i <= MaxRecords; ++i) {
        CellNumberMap[i] = i;
    }
}

// The counters may start again only because both tables are emptied with them; otherwise IDs would
// repeat.
void ModelGeometry::ClearEditorTables() {
    t.clear();
    t1.clear();
    NodeIdCounter = 0;
    SegmentIdCounter = 0;
}

// The record tables are emptied by their counts alone, so old entries stay in the arrays and must
// not be read past the counts.
void ModelGeometry::ResetForEditor() {
    EditorFirstActivation = 1;
    EditorActivating = 0;
    SizesCancelled = 0;
    SizeEntryCancelled = 0;
    CaptureIds.fill(0);
    CapturePoints.fill(-1.0);
    ExtraLineCount = 0;
    ResetCellNumberMap();
    CurveLow = 1;
    ModelCellCount = 0;
    ContourCount = 0;
    ShprossCount = 0;
    NextLineTyp = 0;
    LineCount = 0;
    UndoDepth = 0;
    LineAngle = 45;
    DrawTool = 0;
    CandidateHitIds = {-1, -1};
    ClearEditorTables();
}

// The first ID is 1, and an unknown name gives 0 without using up a number. Undo relies on this,
// reading node ID 0 as "not recorded".
int ModelGeometry::NewLocalId(const QString& name) {
    if (name.compare(u"USELS", Qt::CaseInsensitive) == 0) {
        return ++NodeIdCounter;
    }
    if (name.compare(u"POINTS", Qt::CaseInsensitive) == 0) {
        return ++SegmentIdCounter;
    }
    return 0;
}

namespace {
// The negated comparison also refuses NaN, which would pass a plain test for scale <= 0.
void requireScale(double scale) {
    // A zero scale would store infinite coordinates into the model.
    if (!(scale > 0) || !std::isfinite(scale)) {
        throw EGeometryRange("Масштаб модели не задан: размеры не могут быть пересчитаны");
    }
}
} // namespace

// At ModelScale 5 a length of 1000 is stored as 200. The scale is checked before an ID is taken,
// so a refused call changes nothing.
SegmentRow& ModelGeometry::AddSegment(double x1, double y1, double x2, double y2, double r) {
    requireScale(ModelScale);
    SegmentRow row;
    row.ID = NewLocalId(QStringLiteral("POINTS"));
    row.X1 = x1 / ModelScale;
    row.Y1 = y1 / ModelScale;
    row.X2 = x2 / ModelScale;
    row.Y2 = y2 / ModelScale;
    row.R = r / ModelScale;
    return t1.append(row);
}

NodeRow& ModelGeometry::AddNode(double x, double y) {
    requireScale(ModelScale);
    NodeRow row;
    row.ID = NewLocalId(QStringLiteral("USELS"));
    row.X = x / ModelScale;
    row.Y = y / ModelScale;
    return t.append(row);
}

// Measures the straight distance between the ends, for an arc too; R plays no part.
double ModelGeometry::LL(const SegmentRow& row) const {
    return std::hypot(row.X2 - row.X1, row.Y2 - row.Y1) * ModelScale;
}

void ModelGeometry::RestoreCellContours(const ContourSnapshot& snapshot) {
    if (snapshot.isEmpty()) {
        return;
    }
    // Entry 0 is copied along with the cells, so Count 2 restores entries 0, 1 and 2.
    const int n = std::clamp(snapshot.Count, 0, 2);
    for (int i = 0; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        ContourX[i] = snapshot.X[k];
        ContourY[i] = snapshot.Y[k];
        ContourArcs[i] = snapshot.Arcs[k];
        ContourAux[i] = snapshot.Aux[k];
    }
    CellIsOrthogonal[1] = snapshot.Flag1;
    CellIsOrthogonal[2] = snapshot.Flag2;
}

// Cell2 decides at once, while a match on Cell1 is only remembered, because a later line may still
// have the cell as its Cell2. A cell found on both sides therefore gives 2, and one found on
// neither gives 0.
int ModelGeometry::ShtulpType(int cell) const {
    int type = 0;
    for (int i = 1; i <= LineCount; ++i) {
        const LineRecord& line = LineRecords[i];
        if (line.Shtulp == 0) {
            continue;
        }
        if (line.Cell2 == cell) {
            return 2;
        }
        if (line.Cell1 == cell) {
            type = 1;
        }
    }
    return type;
}

namespace {
// Throws before the count changes, so a full table stays as it was. The returned index starts at
// 1, like the tables.
int nextIndex(int& count, const char* what) {
    if (count >= MaxRecords) {
        throw EGeometryRange(std::string("В модели не может быть больше ") + std::to_string(MaxRecords) +
                             " " + what);
    }
    return ++count;
}
} // namespace

int ModelGeometry::AppendLine(const LineRecord& line) {
    const int i = nextIndex(LineCount, "линий");
    LineRecords[i] = line;
    return i;
}

int ModelGeometry::AppendShprossLine(const ShprossLine& line) {
    const int i = nextIndex(ShprossCount, "линий шпросса");
    ShprossLines[i] = line;
    return i;
}

int ModelGeometry::AppendExtraLine(const ExtraLine& line) {
    const int i = nextIndex(ExtraLineCount, "стоек и ригелей");
    ExtraLines[i] = line;
    return i;
}

} // namespace geometry
