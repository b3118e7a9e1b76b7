#pragma once
// A compact copy of a model: its scalars and the used part of each table (lines 1..LineCount,
// contours and cell values CurveLow..the last cell, bars, posts), not the tables' full capacity.
// Kept where a model must be drawn again later, after the session's model has moved on: a few
// kilobytes against the half megabyte of a whole ModelGeometry.

#include "geometry/modelgeometry.h"

#include <array>
#include <vector>

namespace geometry {

class ModelExtract {
public:
    ModelExtract() = default;
    explicit ModelExtract(const ModelGeometry& m);

    // A model as the one extracted, as far as its counts reach; the tables' entries past them are
    // those of a new model.
    void restore(ModelGeometry& into) const;

    bool operator==(const ModelExtract&) const = default;

    // The lines' drawing and calculation copies, their drawing angles and joint flags set to those
    // of a new line: what every line preparation makes anew from the lines' own ends, before
    // anything reads them. Two extracts alike but for these prepare alike.
    void clearLineCopies();

private:
    // Identity, mode and editor state.
    int ModelId = 0, ModelType = 0;
    QString ModelName;
    double ModelScale = 0;
    std::array<byte, 6> modes{};
    int DrawTool = 0, LineAngle = 0;
    CandidateLineRecord CandidateLine;
    std::array<int, 2> CandidateHitIds{};
    byte NextLineOnSash = 0;
    int NextLineTyp = 0;
    byte BarDrawMode = 0;
    QString BarDrawName;
    double BarDrawWidth = 0;
    int UndoDepth = 0;
    std::vector<int> UndoCounts;
    std::array<int, 12> CaptureIds{};
    std::array<double, 8> CapturePoints{};
    std::vector<NodeRow> nodes;
    std::vector<SegmentRow> segments;
    int NodeIdCounter = 0, SegmentIdCounter = 0;
    // Tables.
    std::vector<LineRecord> LineRecords;
    std::vector<SegmentRecord> SegmentRecords;
    int contourLow = 0; // the first contour kept; the vectors below start there
    std::vector<QStringList> ContourX, ContourY, ContourArcs, ContourAux;
    std::vector<byte> OpeningCode, FixedAllowed, CellIsOrthogonal, CellHasBars;
    int CurveLow = 1, ModelCellCount = 0, ContourCount = 0;
    std::vector<int> CellNumberMap;
    std::array<ContourSnapshot, 2> ContourSnapshots;
    std::vector<ShprossLine> ShprossLines;
    std::vector<ExtraLine> ExtraLines;
    ThresholdLineRecord ThresholdLine;
    int CurrentCell = 0;
};

} // namespace geometry
