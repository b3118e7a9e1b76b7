#pragma once
// The in-memory model of the construction being drawn, edited or calculated: identity and type,
// scale, the editor's nodes and segments, the placed lines, the contours of the frame and of the
// glazing cells with their per-cell values, glazing-bar lines, partition posts and the editor's
// working state. One instance per session; the editor resets it for every model.
//
// Coordinates are model units (millimetres = units x ModelScale), Y grows downwards; only
// ExtraLines hold millimetres. Tables keep the numbering the rest of the program uses:
// line records 1..LineCount, contours CurveLow..ContourCount (frame contours at 0 and below).

#include "geometry/rangearray.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace geometry {

using byte = std::uint8_t;

// Table limits. Lines, segments and bars are numbered 1..1000, contours -1000..1000.
inline constexpr int MaxRecords = 1000;
inline constexpr int MaxContour = 1000;

// Opening bits of a cell.
enum OpeningBits : byte {
    OpeningTurnLeft = 1,
    OpeningTurnRight = 2,
    OpeningBottom = 4,
    OpeningTilt = 8,
    OpeningFixed = 16,
};

// A row of the editor's node table `t`.
struct NodeRow {
    int ID = 0;
    double X = 0;
    double Y = 0;
    bool operator==(const NodeRow&) const = default;
};

// A row of the editor's segment table `t1`.
struct SegmentRow {
    int ID = 0;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    double R = 0; // signed arc radius, 0 = straight
    int AI = 0;   // split-off piece: ID of the segment it came from; 0 placed line; -1 glazing-bar line
    int RASM = 0; // 1 when the segment gets a dimension in the drawing
    bool operator==(const SegmentRow&) const = default;
};

// Node table `t`. Rows keep their insertion order; inIndexOrder() gives the "Y;X" visiting order.
class NodeTable {
public:
    std::vector<NodeRow> rows;

    void clear() { rows.clear(); }
    bool empty() const { return rows.empty(); }
    int count() const { return static_cast<int>(rows.size()); }
    NodeRow& append(const NodeRow& row);
    // Ascending Y, then ascending X; equal keys keep insertion order.
    std::vector<NodeRow> inIndexOrder() const;
    NodeRow* findById(int id);
    const NodeRow* findById(int id) const;
};

// Segment table `t1`, kept in ascending ID order (its index).
class SegmentTable {
public:
    std::vector<SegmentRow> rows;

    void clear() { rows.clear(); }
    bool empty() const { return rows.empty(); }
    int count() const { return static_cast<int>(rows.size()); }
    // Inserts in ID order; a row with an ID already present goes after it.
    SegmentRow& append(const SegmentRow& row);
    SegmentRow* findById(int id);
    const SegmentRow* findById(int id) const;
    // Removes the row with the highest ID; false when the table is empty.
    bool removeLast();
};

// A line placed inside the outline: mullion, shtulp, inner mullion on a sash, partition post.
struct LineRecord {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    // Copy trimmed to the profile edges by the drawing.
    double DrawX1 = 0, DrawY1 = 0, DrawX2 = 0, DrawY2 = 0;
    // Copy extended to the contour edges, for the cut length.
    double CalcX1 = 0, CalcY1 = 0, CalcX2 = 0, CalcY2 = 0;
    double R = 0;
    // Angle to the segment under the start (end), 0..180 degrees; 1.0 when that segment is an arc.
    double StartAngle = 0, EndAngle = 0;
    double DrawStartAngle = 0, DrawEndAngle = 0;
    int Cell1 = 0, Cell2 = 0; // the two cells a shtulp separates
    int ID1 = 0, ID2 = 0;     // `t1` IDs of the segments under the start and the end
    byte StartFree = 0, EndFree = 0;
    byte StartOnPlain = 0, EndOnPlain = 0;
    byte StartOnShtulp = 0, EndOnShtulp = 0;
    byte NASTVOR = 0; // inner mullion standing on a sash
    byte Shtulp = 0;
    int TYP = 0; // 0 user line, -1 generated partition post
    bool operator==(const LineRecord&) const = default;
};

// Working copy of `t1` made by the cell finder.
struct SegmentRecord {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    double R = 0;
    double LL = 0;
    byte RASM = 0;
    bool operator==(const SegmentRecord&) const = default;
};

// A glazing-bar line (model units).
struct ShprossLine {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    byte Kind = 0;
    int Width = 0; // millimetres, rounded
    QString Name;  // bar material
    bool operator==(const ShprossLine&) const = default;
};

// A partition post or rail, in millimetres.
struct ExtraLine {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    int ArticleKey = 0; // id of the post's article; the partition generator leaves it 0
    int Kind = 0;       // 0 left post, 1 right post, 2 top rail, 3 bottom rail; not set for inner posts
    byte Flag1 = 0;
    byte Flag2 = 0;
    byte Present = 0; // third flag: the post exists
    byte Outer = 0;   // outer post or any rail
    bool operator==(const ExtraLine&) const = default;
};

struct ThresholdLineRecord {
    double X1 = -1, Y1 = -1, X2 = -2, Y2 = -2;
    int Flag = 0;
    bool operator==(const ThresholdLineRecord&) const = default;
    // (-1, -1, -2, -2) marks a model without a threshold.
    bool isSet() const { return !(X1 == -1 && Y1 == -1 && X2 == -2 && Y2 == -2); }
};

struct CandidateLineRecord {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    bool operator==(const CandidateLineRecord&) const = default;
};

// Up to three contours kept aside by the construction file reader and restored on demand.
struct ContourSnapshot {
    int Count = 0; // highest contour index held, 0..2
    byte Flag1 = 0, Flag2 = 0;
    std::array<QStringList, 3> X, Y, Aux, Arcs;
    bool operator==(const ContourSnapshot&) const = default;
    bool isEmpty() const { return X[0].isEmpty(); }
};

// Contour vertices and radii are kept as decimal texts. The program writes them with '.'; texts
// read from files written elsewhere may hold ',' and are accepted as well.
QString ContourText(double value);
std::optional<double> ContourValue(const QString& text);

using ContourTable = RangeArray<QStringList, -MaxContour, MaxContour>;
using CellBytes = RangeArray<byte, -MaxContour, MaxContour>;

// Marks an object as busy. It belongs to the object, not to its content: a copy starts clear and
// an assignment leaves the target's mark as it was.
class BusyMark {
public:
    BusyMark() = default;
    BusyMark(const BusyMark&) {}
    BusyMark& operator=(const BusyMark&) { return *this; }
    bool isSet() const { return set_; }
    void set(bool value) { set_ = value; }

private:
    bool set_ = false;
};

class ModelGeometry {
public:
    ModelGeometry();

    // Set while a calculation runs on the model: the run shows its progress and lets pending events
    // through, and a second run started from one of them would rebuild the model under the first.
    BusyMark CalculationRunning;

    // Identity and mode.
    int ModelId = 0;
    int ModelType = 0; // 0 rectangle, 2 polygon, 3 balcony block, 4 arch, 5 partition, 6 circle
    QString ModelName;
    double ModelScale = 0; // millimetres per model unit
    byte EditorMode = 0;   // 0 drawing, 1 calculation, 2 saving
    byte ModelSaved = 0;
    byte SizesCancelled = 0;
    byte SizeEntryCancelled = 0;
    byte EditorFirstActivation = 1;
    byte EditorActivating = 0;

    // Line placement state.
    int DrawTool = 0; // 0 none, 1 horizontal, 2 vertical, 3 slanted at LineAngle
    int LineAngle = 45;
    CandidateLineRecord CandidateLine;
    std::array<int, 2> CandidateHitIds{-1, -1}; // start, end; -1 without a candidate
    byte NextLineOnSash = 0;
    int NextLineTyp = 0;
    byte BarDrawMode = 0;
    QString BarDrawName;
    double BarDrawWidth = 0;
    int UndoDepth = 0;
    RangeArray<int, 1, MaxRecords> UndoCounts;
    RangeArray<int, 1, 12> CaptureIds;
    RangeArray<double, 1, 8> CapturePoints{-1.0};

    // Editor tables and their ID counters.
    NodeTable t;
    SegmentTable t1;
    int NodeIdCounter = 0;
    int SegmentIdCounter = 0;

    // Placed lines, 1..LineCount.
    RangeArray<LineRecord, 1, MaxRecords> LineRecords;
    int LineCount = 0;

    // Cell finder's copy of `t1`, 1..SegmentCount.
    RangeArray<SegmentRecord, 1, MaxRecords> SegmentRecords;
    int SegmentCount = 0;

    // Contours: CurveLow..0 frame, 1..ModelCellCount cells, up to ContourCount cells made by
    // inner mullions on sashes. Vertex and radius texts in the current decimal format; the first
    // vertex is repeated at the end.
    ContourTable ContourX, ContourY, ContourArcs, ContourAux;
    int CurveLow = 1;
    int ModelCellCount = 0;
    int ContourCount = 0;

    // Per-cell values, indexed like the contours.
    CellBytes OpeningCode{OpeningFixed};
    CellBytes FixedAllowed;
    CellBytes CellIsOrthogonal;
    CellBytes CellHasBars;
    RangeArray<int, 1, MaxRecords> CellNumberMap;

    RangeArray<ContourSnapshot, 1, 2> ContourSnapshots;

    RangeArray<ShprossLine, 1, MaxRecords> ShprossLines;
    int ShprossCount = 0;

    RangeArray<ExtraLine, 1, MaxRecords> ExtraLines;
    int ExtraLineCount = 0;

    ThresholdLineRecord ThresholdLine;

    int CurrentCell = 0;

    // Clears the model for the next editor window; the contour lists themselves are kept.
    void ResetForEditor();
    // Empties `t` and `t1` and restarts both ID counters.
    void ClearEditorTables();
    void ResetCellNumberMap();

    // Next ID for "USELS" (nodes) or "POINTS" (segments), any letter case; 0 for other names.
    int NewLocalId(const QString& name);
    // Append in millimetres; stored divided by ModelScale. Throw when ModelScale is not positive.
    SegmentRow& AddSegment(double x1, double y1, double x2, double y2, double r);
    NodeRow& AddNode(double x, double y);

    // Segment length in millimetres (chord x ModelScale).
    double LL(const SegmentRow& row) const;

    // Copies a non-empty snapshot's contours 0..Count and its flags into the contour tables.
    void RestoreCellContours(const ContourSnapshot& snapshot);

    // 2 when some shtulp has Cell2 = cell, else 1 when some has Cell1 = cell, else 0.
    int ShtulpType(int cell) const;

    // Appending with the table limits checked; return the new index.
    int AppendLine(const LineRecord& line);
    int AppendShprossLine(const ShprossLine& line);
    int AppendExtraLine(const ExtraLine& line);
};

} // namespace geometry
