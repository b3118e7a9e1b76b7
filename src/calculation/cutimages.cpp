// Cut sketches and marked drawings of profile pieces.
#include "calculation/cutimages.h"

#include "drawing/constructiondrawing.h"
#include "geometry/geometrykernel.h"
#include "geometry/modelextract.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>

namespace calc {

using namespace geometry;

namespace {

const QColor kGrey(128, 128, 128); // 8421504

QByteArray bmp(const QImage& image) {
    QByteArray bytes;
    if (image.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

} // namespace

struct CutImageScene {
    ModelExtract model;
    // The drawing's state; none when the calculation had no drawing.
    std::optional<drawing::ConstructionDrawing> drawing;
    int CfgDrawingFontSize = 8;
};

struct CutImageLayout {
    const drawing::ConstructionDrawing* drawing = nullptr;
    std::shared_ptr<const CutImageScene> scene; // laid out from
    drawing::ConstructionDrawing left;          // the drawing's state after it
    ModelExtract model;                         // the model after it
};

int CutImageKeyLists::indexOf(const QString& key) const {
    if (indexed_ > keys.size()) {
        index_.clear();
        indexed_ = 0;
    }
    for (; indexed_ < keys.size(); ++indexed_)
        index_.insert(keys[indexed_].toCaseFolded(), int(indexed_)); // a key met again keeps its first index
    const auto it = index_.constFind(key.toCaseFolded());
    return it == index_.constEnd() ? -1 : it.value();
}

void CutImageKeyLists::clear() {
    keys.clear();
    directions.clear();
    copies.clear();
    components.clear();
    index_.clear();
    indexed_ = 0;
}

void CutImages::clear() {
    CutImageKeys.clear();
    GMGS.clear();
    rows_.clear();
    lastScene_.reset();
    laidOut_.reset();
    drawn_ = {};
}

int CutImages::SketchPixel(double v) {
    // 161, not 160: coordinates 0..160 land on pixels 10..169.
    return int(std::nearbyint(kField * v / 161.0)) + kMargin;
}

void CutImages::DrawSketch(Canvas& canvas, const ModelGeometry& m, double X1, double Y1, double X2,
                           double Y2) {
    auto line = [&canvas](double x1, double y1, double x2, double y2) {
        canvas.drawLine({SketchPixel(x1), SketchPixel(y1)}, {SketchPixel(x2), SketchPixel(y2)});
    };
    canvas.fill(Qt::white);
    canvas.setPen({kGrey, 1, Qt::DashLine});
    for (int i = m.CurveLow; i <= 0; ++i) {
        const int n = ContourVertexCount(m, i);
        for (int k = 0; k + 1 < n; ++k) {
            if (m.ContourArcs[i].value(k) != u"0")
                continue;
            const Point a = ContourVertex(m, i, k).value_or(Point{});
            const Point b = ContourVertex(m, i, k + 1).value_or(Point{});
            line(a.X, a.Y, b.X, b.Y);
        }
    }
    for (int i = 1; i <= m.LineCount; ++i) {
        const LineRecord& l = m.LineRecords[i];
        line(l.X1, l.Y1, l.X2, l.Y2);
    }
    canvas.setPen({kGrey, 1, Qt::DotLine});
    for (int c = 1; c <= m.ModelCellCount && c <= MaxContour; ++c) {
        const int code = m.OpeningCode[c];
        if (code == OpeningFixed)
            continue;
        const int n = ContourVertexCount(m, c);
        if (n < 2)
            continue;
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (int k = 0; k <= n - 2; ++k) {
            const Point p = ContourVertex(m, c, k).value_or(Point{});
            if (k == 0) {
                minX = maxX = p.X;
                minY = maxY = p.Y;
            }
            minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
        }
        const double midX = (minX + maxX) / 2, midY = (minY + maxY) / 2;
        auto symbol = [&line](double ax, double ay, double bx, double by, double cx, double cy) {
            line(ax, ay, bx, by);
            line(bx, by, cx, cy);
        };
        if (code & 8)
            symbol(minX, maxY, midX, minY, maxX, maxY);
        if (code & 4)
            symbol(minX, minY, midX, maxY, maxX, minY);
        if (code & 1)
            symbol(minX, minY, maxX, midY, minX, maxY);
        if (code & 2)
            symbol(maxX, minY, minX, midY, maxX, maxY);
    }
    canvas.setPen({Qt::black, 3, Qt::SolidLine});
    line(X1, Y1, X2, Y2);
}

drawing::DrawConstructionOptions CutImages::MarkedDrawingOptions(int CfgDrawingFontSize) {
    drawing::DrawConstructionOptions options;
    options.fontSize = 2 * CfgDrawingFontSize;
    options.secondFontSize = 8;
    std::fill(std::begin(options.flags), std::end(options.flags), 1);
    options.barPenColour = 0;
    options.fillColour = 8421504;
    options.lineFactor = 1.0;
    return options;
}

std::shared_ptr<const CutImageScene> CutImages::sceneOf(const ModelGeometry& m) const {
    ModelExtract model(m);
    // The pieces of a construction share one scene while nothing they are drawn from has changed:
    // the drawing is compared as it stands, copied only for a new scene.
    {
        const std::shared_ptr<const CutImageScene>& last = lastScene_;
        if (last && last->CfgDrawingFontSize == CfgDrawingFontSize &&
            last->drawing.has_value() == (drawing != nullptr) &&
            (!last->drawing || last->drawing->drawsConstructionAlike(*drawing)) && last->model == model)
            return last;
    }
    auto scene = std::make_shared<CutImageScene>();
    scene->model = std::move(model);
    if (drawing) {
        scene->drawing = drawing->stateCopy();
        // Left by other drawings and not read by a construction drawing: not kept for every scene.
        scene->drawing->ArcImageList.clear();
        scene->drawing->MaterialAmounts.clear();
        scene->drawing->SashRecordFlags.clear();
    }
    scene->CfgDrawingFontSize = CfgDrawingFontSize;
    return scene;
}

void CutImages::MakeCutImage(ModelGeometry& m, const QString& Key, int CopyNo, double X1, double Y1,
                             double X2, double Y2, const QString& Components) {
    if (!ProductionFlag)
        return;
    int i = CutImageKeys.indexOf(Key);
    if (i < 0) {
        CutImageKeys.keys << Key;
        CutImageKeys.directions << QStringLiteral("0");
        CutImageKeys.copies << QStringLiteral("0");
        CutImageKeys.components << Components;
        i = int(CutImageKeys.keys.size()) - 1;
    }
    CutImageKeys.directions[i] = QString::number(GetProfType({X1, Y1, X2, Y2}));
    CutImageKeys.copies[i] = QString::number(CopyNo);

    // What the pictures are drawn from, as it is before the drawing below changes it.
    std::shared_ptr<const CutImageScene> scene = sceneOf(m);
    lastScene_ = scene;
    if (drawing) {
        // The drawing leaves its line copies in the model and its outlines and fitted lines in its
        // state, which the rest of the calculation reads: laid out as the marked drawing would be.
        CutImageMode = true;
        params.X1 = X1, params.Y1 = Y1, params.X2 = X2, params.Y2 = Y2;
        drawing->CutImageMode = true;
        drawing->CutImageParams = {params.Kind, X1, Y1, X2, Y2};
        drawing->RepaintOf.reset();
        // Laid out again from what the last layout was laid out from, with nothing changed since,
        // the drawing would leave just what it left then: each piece of a construction after the
        // first is spared the layout. The scene's model is the model as it stands.
        const bool asLeft = laidOut_ && laidOut_->drawing == drawing && laidOut_->scene == scene &&
                            drawing->leftAlike(laidOut_->left) && laidOut_->model == scene->model;
        if (!asLeft) {
            drawing->LayOutConstruction(m, drawing::Image::Image5, MarkedDrawingOptions(CfgDrawingFontSize));
            laidOut_ = std::make_shared<const CutImageLayout>(
                CutImageLayout{drawing, scene, drawing->stateCopy(), ModelExtract(m)});
        }
        drawing->CutImageMode = false;
        CutImageMode = false;
    }

    const QString folded = Key.toCaseFolded();
    auto at = rows_.constFind(folded);
    const bool added = at == rows_.constEnd();
    if (added) {
        GMGS.push_back({int(GMGS.size()) + 1, Key, 0, 0, 0, 0, 0, {}});
        at = rows_.insert(folded, int(GMGS.size()) - 1);
    }
    CutImagePiece& row = GMGS[std::size_t(at.value())];
    row.Kind = params.Kind;
    row.X1 = X1, row.Y1 = Y1, row.X2 = X2, row.Y2 = Y2;
    row.scene = std::move(scene);
    if (drawn_.key.compare(Key, Qt::CaseInsensitive) == 0)
        drawn_ = {};
    if (added && rowAdded)
        rowAdded(row);
}

const CutImagePiece* CutImages::row(const QString& key) const {
    const auto at = rows_.constFind(key.toCaseFolded());
    return at == rows_.constEnd() ? nullptr : &GMGS[std::size_t(at.value())];
}

QByteArray CutImages::sketchBmp(const QString& key) const {
    const CutImagePiece* p = row(key);
    if (!p || !p->scene)
        return {};
    if (drawn_.key != p->NAME)
        drawn_ = {p->NAME, {}, {}};
    if (!drawn_.img) {
        ModelGeometry m;
        p->scene->model.restore(m);
        const int side = 2 * kMargin + kField;
        QImage sketch(side, side, QImage::Format_RGB32);
        {
            ImageCanvas canvas(sketch);
            DrawSketch(canvas, m, p->X1, p->Y1, p->X2, p->Y2);
        }
        drawn_.img = bmp(sketch.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither));
    }
    return *drawn_.img;
}

QByteArray CutImages::markedBmp(const QString& key) const {
    const CutImagePiece* p = row(key);
    if (!p || !p->scene)
        return {};
    if (drawn_.key != p->NAME)
        drawn_ = {p->NAME, {}, {}};
    if (!drawn_.img1) {
        QImage marked;
        if (p->scene->drawing) {
            ModelGeometry m;
            p->scene->model.restore(m);
            drawing::ConstructionDrawing d = *p->scene->drawing;
            d.CutImageMode = true;
            d.CutImageParams = {p->Kind, p->X1, p->Y1, p->X2, p->Y2};
            d.DrawConstruction(m, drawing::Image::Image5, MarkedDrawingOptions(p->scene->CfgDrawingFontSize));
            marked = d.image(drawing::Image::Image5);
        }
        drawn_.img1 = bmp(marked);
    }
    return *drawn_.img1;
}

CutImageRow CutImages::drawnRow(const QString& key) const {
    const CutImagePiece* p = row(key);
    if (!p)
        return {};
    return {p->ID, p->NAME, sketchBmp(key), markedBmp(key)};
}

} // namespace calc
