#pragma once
// Glazing units of a construction: where each pane sits inside its cell, the unit records with
// their glazing bars, the unit grid and the unit materials, the beads of non-rectangular cells,
// the expansion and special profiles and the lamination substitution of material lists.
// The passes run inside CalculationRun::FormActivate and read and write the form's public state.

#include "calculation/matlist.h"
#include "geometry/geometrykernel.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <vector>

namespace calc {

class CalculationRun;

inline constexpr int kGlazingUnitCount = 1000;
inline constexpr int kPaneSideCount = 10;
inline constexpr int kPolygonVertexCount = 100;

// One glazing unit; the same record type serves the order pane lists.
struct PaneEntry {
    QString OrderText1;
    QString Name;
    QString OrderText2;
    QString OrderText3;
    QString BarType;
    QString OrderText4;
    double Width = 0; // mm
    double Height = 0;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0; // model units, left top right bottom
    double BarSum1 = 0;
    double BarSum2 = 0;
    int IsRectangular = 0;
    std::array<double, kPaneSideCount> SideLengths{};
    int CellNo = 0;
    int BarEnds = 0;
    int BarJoints = 0;
    int BarFields = 1;
    int BarTypeRecNo = 0;
    int BarLength = 0; // mm
    std::array<int, 3> OrderInts{};
};

// A glazing bar of the unit last processed, clipped to it.
struct ShprossBar {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    double BarWidth = 0;
};

// One vertex of a pane or bead outline.
struct PolygonVertex {
    geometry::Point p;
    double radius = 0;    // of the side starting here, mm, 0 for a straight side
    double halfAngle = 0; // half the inner angle, radians
    int edge = -1;        // the cell edge the side starting here is set off from
};

struct PanePolygon {
    std::vector<PolygonVertex> vertices; // the last repeats the first
    std::vector<double> sides;           // mm, one per side
    bool hasArcSide = false;
    geometry::Box bounds;
};

// Offsets of the pane or bead edges from the model lines, mm.
struct EdgeOffsets {
    double frame = 0;
    double mullion = 0;
    double innerMullion = 0;
    double shtulp = 0;
    double threshold = 0;
};

// Where a rectangular pane sits in its cell.
struct PanePlacement {
    double left = 0, top = 0, right = 0, bottom = 0; // cell bounds, model units
    double rawWidth = 0, rawHeight = 0;              // mm
    // Side offsets, mm: left, right, top, bottom.
    std::array<double, 4> offsets{};
    bool sash = false;
    bool onThreshold = false;
};

// Settings the glazing passes read; copied in with the other settings of a run.
struct GlazingSettings {
    bool CfgShowSashRebateSizes = false;
    double CfgSmallGlassArea = 0; // m²
    double CfgLargeGlassArea = 1000000.0;
    std::array<int, 2> CfgSmallGlassSides{}; // mm
    std::array<int, 2> CfgLargeGlassSides{10000, 10000};
    QString CfgSmallGlassPrefix = QStringLiteral("мал. ");
    QString CfgLargeGlassPrefix = QStringLiteral("бол. ");
    QString CfgSandwichPrefix;
    double CfgNonStdGlassMarkup = 1.5;
    QString CfgMassProfilePrefix = QStringLiteral(" в массе");
    // Suffixes of the laminated variants: outer, inner, both sides, inner+both, outer+both.
    std::array<QString, 5> CfgLaminationReplace;
};

// Lamination choices that the colour identifiers do not carry.
struct LaminationChoice {
    int colour = 1; // 1 = white, no lamination
    int side = 1;   // 1 outer, 2 inner, 3 both sides
    int adjustedSide = 1;
    int mode = 1; // 2 = mass-coloured
    QString colourName;
};

using GridRow = std::array<QString, 4>;

// Inputs and results of the glazing passes, owned by the calculation form.
struct GlazingState {
    // --- Inputs
    GlazingSettings settings;
    QString SysFurnPrefix;
    QStringList BarTypeNames; // names of the glazing-bar types, in record order from 1
    LaminationChoice lamination;
    // Price of a glazing-bar material by price group, sale and cost price; identity by default.
    std::function<double(int, double, double)> ApplyMarkup;
    std::function<double(int, double, double)> ApplyDiscount;
    // Draws the marker line of a slanted unit when the panel asks for the drawing.
    std::function<void(geometry::Point, geometry::Point)> markerLine;

    // --- Results
    // By cell, 0..1000; only those up to the highest one written are held.
    geometry::HeldArray<PaneEntry, kGlazingUnitCount + 1> GlazingUnits;
    std::vector<GridRow> SG2;
    MaterialList PaneMatList;
    std::vector<ShprossBar> ShprossBars;
    std::map<int, PanePolygon> PanePolygons;
    std::map<int, PanePolygon> BeadPolygons;
};

// --- The passes ------------------------------------------------------------------------------------

// Pane kind of a cell: a sash pane or a fixed one.
bool IsSashPane(const CalculationRun& f, int cell);
EdgeOffsets PaneOffsets(const CalculationRun& f, bool sash);
// Side offsets of a rectangular cell; the threshold check warns or ends the run.
PanePlacement PlacePane(CalculationRun& f, int cell);
// Inner outline of a cell at the given edge offsets.
PanePolygon BuildPolygon(const CalculationRun& f, int cell, const EdgeOffsets& offsets, bool sash);
// Half the inner angle at every vertex from the outline itself. Where an arc meets a straight side
// the arc's direction is taken 20 mm into the bead, where the bent piece leaves the mitre (the
// profile-edge end of CorrectXYinArc); two arcs meet at their tangents.
void RecomputeHalfAngles(const CalculationRun& f, PanePolygon& poly);
// A short straight side between an arc and a straight side can come out folded backwards once
// both are set off (beside a seam mullion under an arch's rise): the arc then meets the other
// side directly and the folded side is dropped.
void DropFoldedSides(const CalculationRun& f, int cell, PanePolygon& poly);
// Ends the run when the outline has turned inside out: the cell is smaller than its offsets.
void CheckPolygon(const CalculationRun& f, int cell, const PanePolygon& poly, const QString& piece);

void GlazingUnitPass(CalculationRun& f);
void CalcShprossSizes(CalculationRun& f, int cell);
void NonRectangularBeads(CalculationRun& f);
void DrawRasExecute(CalculationRun& f);
void CalcPriclProfiles(CalculationRun& f);
// Replaces items 0..count() of the list by their laminated or mass-coloured variants.
void AutoChangeLam(CalculationRun& f, MaterialList& list, int maxItems);

} // namespace calc
