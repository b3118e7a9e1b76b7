#pragma once
// Cut images of the profile pieces of a construction calculated for production: a small one-bit
// sketch of the whole construction with the piece as a thick line, and the construction drawing
// with the piece's bar marked. Four parallel lists keep per piece identifier the piece's
// direction, copy number and sash components.
//
// A calculation keeps only what the pictures are drawn from (the piece and a compact copy of the
// model and the drawing state, shared by the pieces of a construction); the pictures are drawn,
// as BMP file streams, when a label, a script or a print reads them, and only the last piece's
// are kept.

#include "geometry/canvas.h"
#include "geometry/modelgeometry.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace drawing {
class ConstructionDrawing;
struct DrawConstructionOptions;
} // namespace drawing

namespace calc {

// The lists grow only by appending; indexOf finds a key without regard to letter case.
struct CutImageKeyLists {
    QStringList keys;       // piece identifiers
    QStringList directions; // direction code of the piece, 1-5
    QStringList copies;     // copy number within the construction's quantity
    QStringList components; // names of the sash's components, ", " between

    int indexOf(const QString& key) const;
    void clear();

private:
    // The first index of each key, case folded, for the keys indexed so far.
    mutable QHash<QString, int> index_;
    mutable qsizetype indexed_ = 0;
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

// What a piece's pictures are drawn from; shared by the pieces of a construction while its model
// and the drawing's state stay as they were.
struct CutImageScene;

// A piece of the cut image table, its pictures not drawn yet.
struct CutImagePiece {
    int ID = 0;
    QString NAME;
    int Kind = 0;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    std::shared_ptr<const CutImageScene> scene;
};

class CutImages {
public:
    static constexpr int kField = 160;
    static constexpr int kMargin = 10;

    CutImageKeyLists CutImageKeys;
    std::vector<CutImagePiece> GMGS; // by ID - 1
    CutImageParams params;
    bool CutImageMode = false;
    bool ProductionFlag = false;
    int CfgDrawingFontSize = 8;
    // The calculation's drawing: its state is what the marked drawing is drawn from, and it is left
    // as drawing the piece would leave it. Without one the row's marked drawing is empty.
    drawing::ConstructionDrawing* drawing = nullptr;
    // Told of every row added, for the table the labels read.
    std::function<void(const CutImagePiece&)> rowAdded;

    void MakeCutImage(geometry::ModelGeometry& m, const QString& Key, int CopyNo, double X1, double Y1,
                      double X2, double Y2, const QString& Components);

    // The row of a piece identifier (any letter case), or null.
    const CutImagePiece* row(const QString& key) const;
    // The pictures of a row as BMP file streams, drawn now; empty when the key has none.
    QByteArray sketchBmp(const QString& key) const;
    QByteArray markedBmp(const QString& key) const;
    CutImageRow drawnRow(const QString& key) const;

    // The sketch alone, on any canvas.
    static void DrawSketch(geometry::Canvas& canvas, const geometry::ModelGeometry& m, double X1, double Y1,
                           double X2, double Y2);
    // How the marked drawing is drawn: fonts twice the drawing's, every option on, black bars.
    static drawing::DrawConstructionOptions MarkedDrawingOptions(int CfgDrawingFontSize);
    // A model coordinate on the sketch.
    static int SketchPixel(double v);
    // Both lists and the table emptied, when the production transfer closes.
    void clear();

private:
    std::shared_ptr<const CutImageScene> sceneOf(const geometry::ModelGeometry& m) const;
    QHash<QString, int> rows_; // case-folded key -> index in GMGS
    std::shared_ptr<const CutImageScene> lastScene_;
    // The drawing and the model as the last layout left them.
    std::shared_ptr<const struct CutImageLayout> laidOut_;
    // The pictures drawn last, for the other picture of the same row or a second read.
    struct Drawn {
        QString key;
        std::optional<QByteArray> img, img1;
    };
    mutable Drawn drawn_;
};

} // namespace calc
