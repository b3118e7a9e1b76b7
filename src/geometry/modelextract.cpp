/*
 * Cuts the used part of a ModelGeometry's tables into vectors and later writes them back to the
 * same indices. The constructor reads through part and restore writes through put, so a field
 * added to one has to be added to the other with the same first index. The numbers of lines,
 * segment records, bars and extra lines are not stored separately; restore takes them from the
 * vector sizes.
 */
#include "geometry/modelextract.h"

#include <algorithm>

namespace geometry {

namespace {

// The entries first..last of a table, clamped to its range.
template <typename T, int Low, int High>
std::vector<T> part(const RangeArray<T, Low, High>& table, int first, int last) {
    // An empty range such as 1..0 gives an empty vector, which is how a table with count 0 is
    // kept.
    std::vector<T> out;
    for (int i = std::max(first, Low); i <= std::min(last, High); ++i)
        out.push_back(table[i]);
    return out;
}

// The start is clamped as in part, so value k returns to the index it was read from. Vectors cut
// by part from the same table fit, as it stopped at High.
template <typename T, int Low, int High>
void put(RangeArray<T, Low, High>& table, int first, const std::vector<T>& values) {
    for (std::size_t k = 0; k < values.size(); ++k)
        table[std::max(first, Low) + int(k)] = values[k];
}

} // namespace

// The six editor flags are known only by their position in modes, and restore must read them in
// the same order. contourLow is never above 0, so entry 0 is kept as well: CurveLow 1 gives 0, and
// CurveLow -5 gives -5 as long as MaxContour allows it.
ModelExtract::ModelExtract(const ModelGeometry& m)
    : ModelId(m.ModelId), ModelType(m.ModelType), ModelName(m.ModelName),
      ModelScale(m.ModelScale), modes{m.EditorMode,
                                      m.ModelSaved,
                                      m.SizesCancelled,
                                      m.SizeEntryCancelled,
                                      m.EditorFirstActivation,
                                      m.EditorActivating},
      DrawTool(m.DrawTool), LineAngle(m.LineAngle), CandidateLine(m.CandidateLine),
      CandidateHitIds(m.CandidateHitIds), NextLineOnSash(m.NextLineOnSash), NextLineTyp(m.NextLineTyp),
      BarDrawMode(m.BarDrawMode), BarDrawName(m.BarDrawName), BarDrawWidth(m.BarDrawWidth),
      UndoDepth(m.UndoDepth), UndoCounts(part(m.UndoCounts, 1, m.UndoDepth)), nodes(m.t.rows),
      segments(m.t1.rows), NodeIdCounter(m.NodeIdCounter), SegmentIdCounter(m.SegmentIdCounter),
      LineRecords(part(m.LineRecords, 1, m.LineCount)),
      SegmentRecords(part(m.SegmentRecords, 1, m.SegmentCount)),
      contourLow(std::clamp(std::min(m.CurveLow, 0), -MaxContour, 0)), CurveLow(m.CurveLow),
      ModelCellCount(m.ModelCellCount), ContourCount(m.ContourCount),
      ShprossLines(part(m.ShprossLines, 1, m.ShprossCount)),
      ExtraLines(part(m.ExtraLines, 1, m.ExtraLineCount)), ThresholdLine(m.ThresholdLine),
      CurrentCell(m.CurrentCell) {
    // The model counts these slots from 1 and the arrays here from 0, hence the shift by one in
    // both directions.
    for (int i = 1; i <= 12; ++i)
        CaptureIds[std::size_t(i - 1)] = m.CaptureIds[i];
    for (int i = 1; i <= 8; ++i)
        CapturePoints[std::size_t(i - 1)] = m.CapturePoints[i];
    // The two counts can differ, and the larger one keeps the tables complete for both.
    const int last = std::max(m.ContourCount, m.ModelCellCount);
    ContourX = part(m.ContourX, contourLow, last);
    ContourY = part(m.ContourY, contourLow, last);
    ContourArcs = part(m.ContourArcs, contourLow, last);
    ContourAux = part(m.ContourAux, contourLow, last);
    OpeningCode = part(m.OpeningCode, contourLow, last);
    FixedAllowed = part(m.FixedAllowed, contourLow, last);
    CellIsOrthogonal = part(m.CellIsOrthogonal, contourLow, last);
    CellHasBars = part(m.CellHasBars, contourLow, last);
    CellNumberMap = part(m.CellNumberMap, 1, last);
    ContourSnapshots = {m.ContourSnapshots[1], m.ContourSnapshots[2]};
}

// Changes only the extract's own records, not the model they came from. Afterwards == ignores
// differences in these fields if both sides were cleared.
void ModelExtract::clearLineCopies() {
    for (LineRecord& l : LineRecords) {
        l.DrawX1 = l.DrawY1 = l.DrawX2 = l.DrawY2 = 0;
        l.CalcX1 = l.CalcY1 = l.CalcX2 = l.CalcY2 = 0;
        l.DrawStartAngle = l.DrawEndAngle = 0;
        l.StartFree = l.EndFree = 0;
        l.StartOnPlain = l.EndOnPlain = 0;
        l.StartOnShtulp = l.EndOnShtulp = 0;
    }
}

// Nothing is cleared first: a model with ten lines that receives three gets LineCount 3 but still
// holds its old records 4 to 10.
void ModelExtract::restore(ModelGeometry& m) const {
    m.ModelId = ModelId;
    m.ModelType = ModelType;
    m.ModelName = ModelName;
    m.ModelScale = ModelScale;
    m.EditorMode = modes[0];
    m.ModelSaved = modes[1];
    m.SizesCancelled = modes[2];
    m.SizeEntryCancelled = modes[3];
    m.EditorFirstActivation = modes[4];
    m.EditorActivating = modes[5];
    m.DrawTool = DrawTool;
    m.LineAngle = LineAngle;
    m.CandidateLine = CandidateLine;
    m.CandidateHitIds = CandidateHitIds;
    m.NextLineOnSash = NextLineOnSash;
    m.NextLineTyp = NextLineTyp;
    m.BarDrawMode = BarDrawMode;
    m.BarDrawName = BarDrawName;
    m.BarDrawWidth = BarDrawWidth;
    // Only depth and row counts come back, not the node IDs LinePlacer keeps for each step; its
    // undo copes with their absence.
    m.UndoDepth = UndoDepth;
    put(m.UndoCounts, 1, UndoCounts);
    for (int i = 1; i <= 12; ++i)
        m.CaptureIds[i] = CaptureIds[std::size_t(i - 1)];
    for (int i = 1; i <= 8; ++i)
        m.CapturePoints[i] = CapturePoints[std::size_t(i - 1)];
    // The rows are taken over whole, which preserves the ID order that SegmentTable's search
    // depends on.
    m.t.rows = nodes;
    m.t1.rows = segments;
    // The counters must return together with the rows, or new IDs could repeat those already in
    // the tables.
    m.NodeIdCounter = NodeIdCounter;
    m.SegmentIdCounter = SegmentIdCounter;
    put(m.LineRecords, 1, LineRecords);
    m.LineCount = int(LineRecords.size());
    put(m.SegmentRecords, 1, SegmentRecords);
    m.SegmentCount = int(SegmentRecords.size());
    put(m.ContourX, contourLow, ContourX);
    put(m.ContourY, contourLow, ContourY);
    put(m.ContourArcs, contourLow, ContourArcs);
    put(m.ContourAux, contourLow, ContourAux);
    put(m.OpeningCode, contourLow, OpeningCode);
    put(m.FixedAllowed, contourLow, FixedAllowed);
    put(m.CellIsOrthogonal, contourLow, CellIsOrthogonal);
    put(m.CellHasBars, contourLow, CellHasBars);
    // The model's own value, which may be 1 although the contour vectors start at 0.
    m.CurveLow = CurveLow;
    m.ModelCellCount = ModelCellCount;
    m.ContourCount = ContourCount;
    put(m.CellNumberMap, 1, CellNumberMap);
    m.ContourSnapshots[1] = ContourSnapshots[0];
    m.ContourSnapshots[2] = ContourSnapshots[1];
    put(m.ShprossLines, 1, ShprossLines);
    m.ShprossCount = int(ShprossLines.size());
    put(m.ExtraLines, 1, ExtraLines);
    m.ExtraLineCount = int(ExtraLines.size());
    m.ThresholdLine = ThresholdLine;
    m.CurrentCell = CurrentCell;
}

} // namespace geometry
