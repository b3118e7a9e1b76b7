#pragma once
// The construction drawing: fits the model into an image and draws glazing bars, frame, mullions
// and shtulps, sashes with their opening and hardware marks, cell labels and additional profiles.
// The object is the drawing state the calculation form owns: scale and offsets left by the last
// construction drawing for every later drawing, the leaf-correction switch of dimension texts, and
// the sash outlines the calculation reads to size the sash pieces.

#include "drawing/drawcanvas.h"
#include "geometry/geometrykernel.h"
#include "geometry/modelgeometry.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace drawing {

// The calculation form's off-screen canvases.
enum class Image { Image1, Image3, Image4, Image5 };

struct DrawConstructionOptions {
    int width = 0, height = 0; // 0: the image's own size
    int leftMargin = 30, rightMargin = 30, topMargin = 30, bottomMargin = 30;
    int fontSize = 8;
    int secondFontSize = 8; // measures the dimension step only; 0 takes fontSize
    // Show dimensions, label cells, label crossed cells, mark panels, leaf correction.
    int flags[5] = {1, 1, 1, 1, 0};
    int barPenColour = 0; // colours as the stored settings hold them: 0xBBGGRR
    int fillColour = 0x808080;
    double lineFactor = 1;
};

// The profile widths the drawing needs, in millimetres.
struct DrawingProfile {
    double FramePar5 = 0; // visible frame width; 0 for a fictitious frame
    double FramePar4 = 0; // pane offset on the frame
    double MullionPar5 = 0;
    double MullionPar4 = 0;
    double SashPar1OnFrame = 0;   // sash PAR1 + FramePar4
    double SashPar1OnMullion = 0; // sash PAR1 + MullionPar4
    double ShtulpPar1 = 0;
    double ShtulpOnSashPar1 = 0; // ShtulpPar1 + SashPar1OnFrame - FramePar4
    double InnerMullionPar4 = 0;
    double ThresholdPar4 = 0;
    QString FrameArticle;
    bool operator==(const DrawingProfile&) const = default;
};

// An expansion or special profile placed along a frame line (model units).
struct AddProfileLine {
    bool Used = false;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    bool operator==(const AddProfileLine&) const = default;
};

struct SashOutlinePoint {
    double X = 0, Y = 0;             // model units
    double VertexX = 0, VertexY = 0; // the cell vertex the point belongs to
    double R = 0;                    // outline arc radius along the outgoing edge, 0 straight
    double HalfAngle = 0;            // half the corner angle, radians
    bool operator==(const SashOutlinePoint&) const = default;
};

// The three outlines of one sash; each closed, the last point repeating the first.
struct SashOutline {
    std::vector<SashOutlinePoint> Outer;
    std::vector<QPointF> Inner;
    std::vector<QPointF> Strip;
    bool operator==(const SashOutline&) const = default;
    int SashPointCount() const { return static_cast<int>(Outer.size()); }
};

// What the window picture reads of the sizes form, the partition form and the panel; whole mm.
struct WindowSizes {
    int ConstructionKind = 0;    // 0 windows, 5 sliding: narrower sash bands
    double InnerMullionPar1 = 0; // inner mullion row PAR1
    int RectHeight = 0, RectWidth = 0;
    int LeftHeight = 0, LeftWidth = 0, RightHeight = 0, RightWidth = 0, DoorHeight = 0, DoorWidth = 0;
    bool LeftWindow = false, RightWindow = false;
    int ArchHeight = 0, ArchWidth = 0, ArchSideHeight = 0;
    int CircleRadius = 0;
    int PartitionWidth = 0, PartitionHeight = 0, PartitionDy = 0;
    bool operator==(const WindowSizes&) const = default;
};

// Widths of the window picture in pixels, worked out for every drawing.
struct WindowWidths {
    int Sash = 0, SashGap = 0, Frame = 0, Mullion = 0, InnerMullion = 0;
};

// The piece a cut image marks on the construction drawing: its kind (1 frame piece, 2 mullion
// piece, 3 sash side) and its segment in model units.
struct CutImageMark {
    int Kind = 0;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// The own picture of one arched frame edge with the values the production drawing prints.
struct ArcImageRecord {
    QString name;      // frame article
    double angle = 0;  // central angle, radians
    double length = 0; // mm, round(radius x angle)
    double radius = 0; // mm, rounded
    QImage image;      // the edge alone with its radius label and coordinate chains; null when
                       // the drawing was only laid out
    bool operator==(const ArcImageRecord&) const = default;
};

// What the glazing-unit picture reads of the calculation.
struct PaneBar {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0; // model units
    double Width = 0;                      // mm
};
struct PaneBars {
    std::vector<PaneBar> bars;
    int totalLength = 0; // mm; a unit without bars is not drawn
};
struct PaneVertex {
    double X = 0, Y = 0; // model units
    double R = 0;        // mm, of the edge to the next vertex; 0 straight
};
struct PaneInputs {
    std::map<int, geometry::Box> rectangles;         // glazing unit rectangle by cell, model units
    std::map<int, std::vector<PaneVertex>> outlines; // non-rectangular units by cell
    // The bars of one unit; may throw the calculation's error for mixed bar kinds.
    std::function<PaneBars(int cell)> barsOf;
};

QColor ColorFromStored(int value);
// A number with at most two decimals and no trailing zeros.
QString FormatDimension(double value, QChar separator);

class ConstructionDrawing {
public:
    virtual ~ConstructionDrawing() = default;

    // Draws the model into the image and leaves the prepared line copies in the model.
    virtual void DrawConstruction(geometry::ModelGeometry& m, Image image,
                                  const DrawConstructionOptions& options);
    // The same on any canvas; options.width and height give the area to fill.
    void DrawConstruction(geometry::ModelGeometry& m, DrawCanvas& canvas,
                          const DrawConstructionOptions& options);
    // The calculated construction with profiles, sashes and dimension chains.
    virtual void DrawWindow(const geometry::ModelGeometry& m, Image image);
    void DrawWindow(const geometry::ModelGeometry& m, DrawCanvas& canvas);
    // The same two laid out as on the image, without painting it: the model's line copies, the
    // scale, offsets and window widths they leave are those of the painted drawings.
    virtual void LayOutConstruction(geometry::ModelGeometry& m, Image image, DrawConstructionOptions options);
    virtual void LayOutWindow(const geometry::ModelGeometry& m, Image image);
    // Two construction layouts of the model as it stands, one after the other. The second is left
    // out when it could only leave what the first left: the first changed nothing a construction
    // drawing reads (the model, the fitted lines), the images are of one size and the options draw
    // alike. True when the second was laid out.
    bool LayOutConstructionTwice(geometry::ModelGeometry& m, Image first, const DrawConstructionOptions& a,
                                 Image second, const DrawConstructionOptions& b);
    // Glazing units with their bars and bar-end chains; unit 0 draws all, else that cell only.
    virtual void DrawPanes(const geometry::ModelGeometry& m, Image image, int unit);
    void DrawPanes(const geometry::ModelGeometry& m, DrawCanvas& canvas, int unit);

    // One dimension of the segment (model units): extension lines, the dimension line `offset`
    // pixels to the left of its direction with arrowheads, and the value turned along it. Cell
    // edges decide the direction; with outerOnly an edge of two cells gets none. Value 0 draws
    // nothing, -1 prints " ? ".
    void outrasmer(const geometry::ModelGeometry& m, DrawCanvas& canvas, int fontSize, double x1, double y1,
                   double x2, double y2, double value, double offset, const QColor& colour, bool outerOnly,
                   bool drawLines) const;
    // The value less the pane offset shown after a leaf width, or 0 for any other segment.
    double LeafCorrection(const geometry::ModelGeometry& m, double x1, double y1, double x2, double y2) const;

    // The off-screen image; made white on first use, 660 x 460 (Image5, the marked drawing of the
    // cut images: 420 x 400).
    QImage& image(Image which);
    // The size every image of that kind has.
    static QSize imageSize(Image which);
    // Every image goes blank (made white when it is next read): for a construction laid out
    // without painting, whose pictures would otherwise show the construction painted before.
    void dropPictures();

    // The drawing state and its inputs without the images (nor the held-Ctrl check and the pane
    // inputs, which belong to the window and the run): to draw a construction later, on an image
    // of its own, as this drawing would draw it now.
    ConstructionDrawing stateCopy() const;
    // Whether a construction drawing from this state paints what one from `other` paints, the
    // model and options being the same.
    bool drawsConstructionAlike(const ConstructionDrawing& other) const;
    // Whether what a construction drawing leaves behind (scale, offsets, outlines, fitted lines,
    // arc records, the leaf-correction switch) is the same in both.
    bool leftAlike(const ConstructionDrawing& other) const;

    // --- Drawing state -------------------------------------------------------------------------
    // While set, the next construction drawing fills the bar of CutImageParams black; the drawing
    // clears it when it ends.
    bool CutImageMode = false;
    CutImageMark CutImageParams;
    double DrawScale = 2.0; // pixels per model unit
    int DrawOffsetX = 35;
    int DrawOffsetY = 35;
    bool DimensionOption = false; // leaf dimensions may show the value less the pane offset

    // One entry per arched frame edge of the last construction drawing.
    std::vector<ArcImageRecord> ArcImageList;
    // Sash outlines by cell, refilled for every opening cell a drawing draws.
    std::map<int, SashOutline> SashOutlines;
    const SashOutline* sashOutline(int cell) const;
    // Fitted lines of the last drawing by line record, before their ends were set back.
    std::map<int, geometry::Segment> FittedLines;

    // --- Inputs --------------------------------------------------------------------------------
    DrawingProfile profile;
    bool CfgImpostSizeFromSash = false;
    // Overall size in millimetres; when both are 0 the frame contours' extent is taken.
    double OverallWidth = 0, OverallHeight = 0;
    std::vector<QString> PaneFillMat; // by cell; missing entries are empty
    std::vector<AddProfileLine> ExpansionProfiles;
    std::vector<AddProfileLine> SpecialProfiles;
    std::function<bool()> IsCtrlDown; // a held Ctrl leaves the picture as it is
    QChar DecimalSeparator = u',';
    WindowSizes windowSizes;
    // Of the calculation's material list: name and total amount; "петля на створке №" + cell
    // with an amount below -2 asks for more hinges on that sash.
    std::vector<std::pair<QString, double>> MaterialAmounts;
    std::map<int, int> SashRecordFlags;
    PaneInputs panes;          // by cell; 1 leaves a sliding sash without its tilt mark
    WindowWidths windowWidths; // left by the last window drawing
    int WindowFontSize = 8;    // of the dimension texts, as the system shows numbers
    // Set by a caller about to draw the construction just painted into that image once more,
    // with nothing changed in between: the next construction drawing takes that picture's pixels
    // when its options cannot paint anything else. Cleared by the next construction drawing.
    std::optional<Image> RepaintOf;

private:
    // The image about to be painted whole (every drawing fills it first).
    QImage& repaintedImage(Image which);
    // Whether drawing with `next` after `painted` paints the same pixels.
    bool paintsAlike(const DrawConstructionOptions& painted, const DrawConstructionOptions& next) const;
    std::map<Image, QImage> images_;
    // The last construction painted into an image, unless a piece was marked on it.
    struct PaintedConstruction {
        Image image;
        DrawConstructionOptions options;
    };
    std::optional<PaintedConstruction> lastPainted_;
};

// Line preparation: joint flags, the drawing copy (the end points), the angle copies, and the
// calculation copy: each end moved along the line onto the straight edge or line it stands on.
void PrepareLineCopies(geometry::ModelGeometry& m);

} // namespace drawing
