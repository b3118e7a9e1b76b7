#pragma once
// One calculation run of a construction: the model, the sizes and the panel's choices become the
// rule parameters, the cut list and the sash records. The caller fills the inputs, calls
// FormActivate() and reads the results; failures leave as EMathError with the message for the user,
// and ConstrCalculated stays false so that the next run starts again.

#include "base/errors.h"
#include "calculation/calcprompt.h"
#include "calculation/calcsettings.h"
#include "calculation/constrmatlists.h"
#include "calculation/cutlist.h"
#include "calculation/glazing.h"
#include "calculation/matlist.h"
#include "calculation/panelchoices.h"
#include "calculation/profileparams.h"
#include "calculation/ruleparams.h"
#include "geometry/geometrykernel.h"
#include "geometry/modelgeometry.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <vector>

class MatListData;
namespace drawing {
class ConstructionDrawing;
struct DrawingProfile;
} // namespace drawing

namespace calc {

struct SashRecord {
    double Height = 0;    // cut length of the last vertical side, mm
    double Width = 0;     // cut length of the last horizontal side, mm
    int OpeningFlags = 0; // 1 turn, +2 tilt, +4 bit 4
    int ShtulpFlag = 0;
    int Cell = 0;
    std::array<double, 6> Sizes{}; // sashes of slanted cells only
};

// Where production data and cut images of the pieces go; the default keeps nothing.
class PieceRecorder {
public:
    virtual ~PieceRecorder() = default;
    virtual void MakeBaseProgsForRama(const QString& /*article*/, const QString& /*id*/, int /*copyFlag*/,
                                      const geometry::Segment& /*first*/, const geometry::Segment& /*second*/,
                                      double /*length*/, int /*onSash*/, int /*mullion*/) {}
    virtual void AddIDToCntrs(int /*index*/, const QString& /*id*/, const QString& /*article*/,
                              int /*length*/, bool /*horizontal*/) {}
    // kind: 1 frame piece, 2 mullion piece, 3 sash side.
    virtual void MakeCutImage(int /*kind*/, const QString& /*id*/) {}
    virtual int productionRecordCount() const { return 0; }
    // A new run starts: the production data of the last one are dropped.
    virtual void ClearProductionData() {}
};

// What the mullion pass leaves with each line for the later passes.
struct MullionPiece {
    QString labels;
    double length = 0;
};

inline constexpr int kPaneFillMatCount = 1000;

class CalculationRun {
public:
    explicit CalculationRun(geometry::ModelGeometry& model);

    // --- Inputs --------------------------------------------------------------------------------
    geometry::ModelGeometry& model;
    panel::PanelChoices choices;
    PanelExtras extras;
    ProfileParams profile;
    CalcReference reference;
    CalcSettings settings;
    ConstructionSizes sizes;
    CalcFlags flags;
    QChar decimalSeparator = u'.'; // of the numbers in the cut list and the rule parameters
    // Left by the outline builders and the sizes form.
    double ArchSideExtension = 0;
    // What a straight side of a sash or bead outline gives up to the bent piece, which carries
    // the straight extensions of the arch's springings (see BentPiece): a vertical side that
    // joins an arc, in an arch taller than half its width. Cut twice otherwise.
    double ArchShareOfSide(bool vertical, bool joinsArc) const {
        return ArchSideExtension > 0 && vertical && joinsArc ? ArchSideExtension : 0;
    }
    double ArchHeight = 0;
    double ArchSeamMullionY = -10;
    // The blanks the shop bends for each arched frame edge, in contour order (two for an arc
    // longer than the machine takes): the arc with its grip addition and its mitres, in mm.
    std::vector<std::vector<double>> FrameBentBlanks;
    // Optional services.
    CalcPrompt* prompt = nullptr;
    drawing::ConstructionDrawing* drawing = nullptr;
    // The finished pictures (the panel's and the reports'); a run that nobody sees leaves them
    // out, the drawing still getting what the offer's picture is drawn from.
    bool drawPictures = true;
    // False when nobody reads the finished pictures of this run (a construction read unseen for
    // production): they are laid out as they would be painted, so that the drawing keeps what
    // they leave, and their images go blank instead of keeping an earlier construction.
    bool paintPictures = true;
    PieceRecorder* recorder = nullptr;
    MatListData* dmr = nullptr; // gets the rule parameters; the run waits for its caches first
    std::function<void(int)> progress;

    // --- Results -------------------------------------------------------------------------------
    bool ConstrCalculated = false; // cleared by the panel whenever an input changes
    QString ConstrCode;
    int PieceCounter = 0;
    ColorIds colors;
    OpeningSashes opening;
    std::vector<SubFrameSize> SubFrameSizes;
    QStringList RuleParamNames, RuleParamValues;
    CutList sg1;
    std::vector<SashRecord> SashRecords;
    std::array<QString, kPaneFillMatCount + 1> PaneFillMat; // 1-based
    double ConstrFactor = 1.0;
    double RuleCoefK = 1.0;
    std::map<int, MullionPiece> Mullions; // by line record number
    MaterialList TotalMatList;

    // --- Glazing units, non-rectangular beads and additional profiles ---------------------------
    GlazingState glazing;

    // --- Material lists, bill of materials and store list (constrmatlists.cpp) ------------------------
    // Made only when the run has a material-list module (dmr).
    MatListInputs matInputs;
    ConstructionMatLists lists;

    // The whole run.
    void FormActivate();

    // --- Steps, public so that each can be checked alone ----------------------------------------
    void RefreshRuleParams();
    void RemoveCurvedLines();
    void CheckPaneCount();
    void CheckConstructionKind();
    void FillSpecialPositionMarks();
    void SetConstructionFactor();
    void CheckProfileNames();
    void CheckProfileCompatibility();
    // The sill line the editor captured in a balcony block goes to the height its profiles need,
    // measured from where it was placed; its present place is kept in CapturePoints 5..8.
    void MoveCapturedSill();
    void MoveArchSeam();
    void CopySegments();
    void FillPaneFillMat();
    void ComputeVertexAngles();
    // Hands the drawing the profile widths, sizes and run results it reads.
    void FillDrawingInputs();
    void FillDrawingInputs(drawing::ConstructionDrawing& into);

    void FramePieces();
    void CheckThresholdAllowed();
    // One bent side of a frame contour or a sash cell; frame pieces check the bending radius.
    // `centre`, when given, is the arc's own centre; the angle the piece spans is taken about it.
    void BentPiece(geometry::Point p1, geometry::Point p2, double r, double angle1, double angle2,
                   const QString& article, const QString& flag, bool frame,
                   std::optional<geometry::Point> centre = std::nullopt);
    void MullionPieces();
    void SashPieces();
    void GlazingBeads();

    // Inner angles in degrees at the distinct vertices of a contour, arcs by their tangents.
    std::vector<double> VertexAngles(int contour) const;
    // The outer outline of the sash of an opening cell the preview drawing left: one point per
    // vertex of the cell's closed contour, in model units; empty when the drawing left none.
    std::vector<geometry::Point> SashOuterOutline(int cell,
                                                  const std::vector<geometry::Point>& contour) const;
    // Inner angles in degrees at the points of such an outline, its arcs by their own tangents.
    std::vector<double> OutlineAngles(const std::vector<geometry::Point>& outline, int cell) const;
    double FindComplexL(double x1, double y1, double x2, double y2) const;
    bool profileOnly() const;
    // The identifier of a piece: the construction's code and the piece's number in base 36, two
    // digits; a longer number is set apart by "-" so that no two keys and numbers give one text.
    static QString PieceIdentifier(const QString& constrCode, int counter);
    // Longest piece a construction of this model can have, mm: twice the diagonal of its frame.
    double PieceLengthLimit() const;
    // Ends the run when a cut length is not a number, nothing or less, or beyond the limit; `piece`
    // names the element and its cell or line for the message.
    void CheckPieceLength(double length, const QString& piece) const;

private:
    // The drawing whose sash outlines the sash pass reads: the caller's, or one laid out for the
    // run when nobody sees it.
    const drawing::ConstructionDrawing* preview_ = nullptr;
    void setProgress(int value);
    // A check a trusted user may override: a warning when tolerant, else the run ends.
    void warnOrFail(const QString& message, bool tolerant);
    void warn(const QString& message);
    QString nextPieceId();
    bool onThreshold(geometry::Point p) const;
    bool sideOnThreshold(geometry::Point a, geometry::Point b) const;
    bool sideOnFrame(geometry::Point a, geometry::Point b) const;
    bool sideOnLine(geometry::Point a, geometry::Point b, bool shtulp, bool onSash) const;
    // The post under the side (both ends on it), or nullptr.
    const geometry::ExtraLine* postUnder(geometry::Point a, geometry::Point b) const;
    static QString markOf(geometry::Point a, geometry::Point b, bool slanted);
};

// The profile widths the drawings take from the applied profile values.
drawing::DrawingProfile DrawingProfileOf(const ProfileParams& profile);

} // namespace calc
