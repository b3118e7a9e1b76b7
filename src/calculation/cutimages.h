#pragma once
// Cut images of the profile pieces of a construction calculated for production: a small one-bit
// sketch of the whole construction with the piece as a thick line, and the construction drawing
// with the piece's bar marked. Both are kept per piece identifier for the production labels; four
// parallel lists keep the piece's direction, copy number and sash components.

#include "geometry/canvas.h"
#include "geometry/modelgeometry.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace drawing {
class ConstructionDrawing;
struct DrawConstructionOptions;
}

namespace calc {

struct CutImageKeyLists {
    QStringList keys;       // piece identifiers
    QStringList directions; // direction code of the piece, 1-5
    QStringList copies;     // copy number within the construction's quantity
    QStringList components; // names of the sash's components, ", " between

    int indexOf(const QString& key) const;
    void clear();
};

// The piece handed to the marked drawing.
struct CutImageParams {
    int Kind = 0; // 1 frame piece, 2 mullion piece, 3 sash side
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// A row of the cut image table: the sketch and the marked drawing as BMP file streams.
struct CutImageRow {
    int ID = 0;
    QString NAME;
    QByteArray img;
    QByteArray img1;
};

class CutImages {
public:
    static constexpr int kField = 160;
    static constexpr int kMargin = 10;

    CutImageKeyLists CutImageKeys;
    std::vector<CutImageRow> GMGS;
    CutImageParams params;
    bool CutImageMode = false;
    bool ProductionFlag = false;
    int CfgDrawingFontSize = 8;
    // The marked drawing; without one the row keeps an empty drawing.
    drawing::ConstructionDrawing* drawing = nullptr;
    // The bitmap of the drawing's image after it has drawn; the drawing's Image5 without it.
    std::function<QImage()> markedPicture;
    // Told of every row stored or replaced, for the table the labels read.
    std::function<void(const CutImageRow&)> rowStored;

    void MakeCutImage(geometry::ModelGeometry& m, const QString& Key, int CopyNo, double X1, double Y1,
                      double X2, double Y2, const QString& Components);
    // The sketch alone, on any canvas.
    static void DrawSketch(geometry::Canvas& canvas, const geometry::ModelGeometry& m, double X1, double Y1,
                           double X2, double Y2);
    // How the marked drawing is drawn: fonts twice the drawing's, every option on, black bars.
    static drawing::DrawConstructionOptions MarkedDrawingOptions(int CfgDrawingFontSize);
    // A model coordinate on the sketch.
    static int SketchPixel(double v);
    // Both lists and the table emptied, when the production transfer closes.
    void clear();
};

} // namespace calc
