// Without these, a production label would show the wrong piece, miss the opening marks or the frame,
// repeat a picture row for a piece met again, or lose the sash's components.
#include "calculation/cutimages.h"
#include "calculation/matlistdata.h"
#include "calculation/productiondata.h"
#include "drawing/constructiondrawing.h"
#include "geometry/cellfinder.h"
#include "geometry/lineplacer.h"
#include "geometry/modelextract.h"
#include "geometry/outline.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "calcmodels.h"
#include "matlisttestdata.h"

using namespace calc;
using geometry::CanvasPrimitive;

namespace {

struct Line {
    int x1, y1, x2, y2, width;
    Qt::PenStyle style;
    bool operator==(const Line&) const = default;
};

std::vector<Line> lines(const geometry::RecordingCanvas& c) {
    std::vector<Line> out;
    for (const CanvasPrimitive& p : c.primitives)
        if (p.kind == CanvasPrimitive::Line)
            out.push_back({p.from.x(), p.from.y(), p.to.x(), p.to.y(), p.pen.Width, p.pen.Style});
    return out;
}

std::vector<Line> withStyle(const std::vector<Line>& all, Qt::PenStyle style) {
    std::vector<Line> out;
    for (const Line& l : all)
        if (l.style == style)
            out.push_back(l);
    return out;
}

struct CountingDrawing : drawing::ConstructionDrawing {
    int calls = 0;
    drawing::DrawConstructionOptions last;
    void DrawConstruction(geometry::ModelGeometry&, drawing::Image image,
                          const drawing::DrawConstructionOptions& options) override {
        if (image == drawing::Image::Image5) {
            ++calls;
            last = options;
        }
    }
};

} // namespace

TEST(CutSketch, FrameSideLandsOnTheMarginsAndThePieceIsThick) {
    calctest::Model m;
    m.rectangleFrame(160, 160);
    geometry::RecordingCanvas canvas;
    CutImages::DrawSketch(canvas, m.m, 0, 0, 160, 0);
    const std::vector<Line> all = lines(canvas);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), (Line{10, 10, 169, 10, 3, Qt::SolidLine}));
    EXPECT_EQ(withStyle(all, Qt::DashLine).size(), 4u);
    EXPECT_EQ(all.front(), (Line{10, 10, 169, 10, 1, Qt::DashLine}));
    EXPECT_EQ(CutImages::SketchPixel(80), 90);
}

TEST(CutSketch, OpeningSymbolsByBitAndNoneForFixedCells) {
    calctest::Model m;
    m.rectangleFrame(160, 161);
    m.cell({{0, 0}, {80, 0}, {80, 161}, {0, 161}}, 9);
    m.cell({{80, 0}, {160, 0}, {160, 161}, {80, 161}});
    geometry::RecordingCanvas canvas;
    CutImages::DrawSketch(canvas, m.m, 0, 0, 0, 161);
    const std::vector<Line> dotted = withStyle(lines(canvas), Qt::DotLine);
    // Bit 8 first: from the lower left corner to the top middle and down to the lower right; then bit 1.
    const int mid = CutImages::SketchPixel(40), right = CutImages::SketchPixel(80),
              midY = CutImages::SketchPixel(80.5);
    EXPECT_EQ(dotted, (std::vector<Line>{{10, 170, mid, 10, 1, Qt::DotLine},
                                         {mid, 10, right, 170, 1, Qt::DotLine},
                                         {10, 10, right, midY, 1, Qt::DotLine},
                                         {right, midY, 10, 170, 1, Qt::DotLine}}));
}

TEST(CutSketch, ArcEdgesAreLeftOut) {
    calctest::Model m;
    m.frame({{0, 0}, {160, 0}, {160, 160}, {0, 160}}, {80, 0, 0, 0});
    geometry::RecordingCanvas canvas;
    CutImages::DrawSketch(canvas, m.m, 0, 160, 160, 160);
    EXPECT_EQ(withStyle(lines(canvas), Qt::DashLine).size(), 3u);
}

TEST(CutImageRows, AKeyMetAgainReplacesItsPicturesInPlace) {
    calctest::Model m;
    m.rectangleFrame(160, 160);
    CountingDrawing drawing;
    CutImages images;
    images.drawing = &drawing;
    images.MakeCutImage(m.m, "A01", 1, 0, 0, 160, 0, {});
    EXPECT_TRUE(images.GMGS.empty()); // no production batch
    images.ProductionFlag = true;
    images.MakeCutImage(m.m, "A01", 1, 0, 0, 160, 0, "Сетка");
    images.MakeCutImage(m.m, "A02", 2, 0, 0, 160, 0, {});
    images.params.Kind = 3;
    images.MakeCutImage(m.m, "a01", 3, 160, 0, 160, 160, "Другое");
    ASSERT_EQ(images.GMGS.size(), 2u);
    EXPECT_EQ(images.GMGS[0].ID, 1);
    EXPECT_EQ(images.GMGS[1].ID, 2);
    EXPECT_EQ(images.CutImageKeys.keys, (QStringList{"A01", "A02"}));
    EXPECT_EQ(images.CutImageKeys.directions, (QStringList{"3", "2"}));
    EXPECT_EQ(images.CutImageKeys.copies, (QStringList{"3", "2"}));
    EXPECT_EQ(images.CutImageKeys.components, (QStringList{"Сетка", ""}));
    EXPECT_EQ(images.CutImageKeys.indexOf("a02"), 1);
    EXPECT_EQ(images.CutImageKeys.indexOf("A03"), -1);
    // Nothing is painted while the construction is calculated; the pictures are drawn when read.
    EXPECT_EQ(drawing.calls, 0);
    EXPECT_FALSE(images.CutImageMode);
    EXPECT_FALSE(drawing.CutImageMode);
    EXPECT_DOUBLE_EQ(images.params.Y2, 160);
    const drawing::DrawConstructionOptions options = CutImages::MarkedDrawingOptions(8);
    EXPECT_EQ(options.fontSize, 16);
    EXPECT_EQ(options.flags[4], 1);
    QImage sketch;
    ASSERT_TRUE(sketch.loadFromData(images.sketchBmp("a01"), "BMP"));
    EXPECT_EQ(sketch.size(), QSize(180, 180));
    EXPECT_EQ(sketch.depth(), 1);
    // The piece's thick vertical line on the right: the picture of the last call for the key.
    EXPECT_EQ(qGray(sketch.pixel(169, 90)), 0);
    EXPECT_EQ(qGray(sketch.pixel(90, 11)), 255); // not the first call's thick top side
    QImage marked;
    ASSERT_TRUE(marked.loadFromData(images.markedBmp("A01"), "BMP"));
    EXPECT_EQ(marked.size(), QSize(420, 400));
    EXPECT_TRUE(images.sketchBmp("A03").isEmpty());
    EXPECT_TRUE(images.markedBmp("A03").isEmpty());
}

TEST(CutImageRows, EveryCopyOfEveryPieceOfARunGetsItsRow) {
    calctest::CalcRun r;
    r.model.rectangleFrame(100, 100);
    r.model.cell({{0, 0}, {50, 0}, {50, 100}, {0, 100}}, geometry::OpeningTurnLeft);
    r.model.cell({{50, 0}, {100, 0}, {100, 100}, {50, 100}});
    r.model.line(50, 0, 50, 100);
    r->choices.quantity = 3;
    r->choices.accessories = {calctest::accessory(1, 3, "A", {}), calctest::accessory(1, 3, "B", {}),
                              calctest::accessory(1, 1, "C", {})};
    r->flags.productionFlag = true;
    MatListData dm(TestCatalogue{}.factory());
    r->dmr = &dm;
    CutImages images;
    ProductionData data(*r);
    data.cutImages = &images;
    r->recorder = &data;
    r->FormActivate();
    const CutImageKeyLists& k = images.CutImageKeys;
    // Four frame sides, one mullion and four sash sides, three copies each.
    ASSERT_EQ(k.keys.size(), 27);
    EXPECT_EQ(images.GMGS.size(), 27u);
    EXPECT_EQ(images.GMGS.back().ID, 27);
    EXPECT_EQ(k.copies.mid(0, 3), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(k.directions[0], "2");
    // The mullion, drawn downwards.
    EXPECT_EQ(k.directions[12], "3");
    EXPECT_EQ(k.components[12], "");
    EXPECT_EQ(k.components[15], "A, B");
    EXPECT_EQ(k.components[26], "A, B");
}

namespace {

QByteArray bmpOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// The pictures as they were made before they were drawn on demand: at the piece's call, from the
// model and the drawing's state as they stand at that moment (copied whole, so that the drawing
// itself is left to the run).
struct PicturesAtTheCall : ProductionData {
    PicturesAtTheCall(CalculationRun& run, drawing::ConstructionDrawing& drawing, CutImages& images)
        : ProductionData(run), run_(run), drawing_(drawing), images_(images) {
        cutImages = &images;
    }
    std::map<QString, CutImageRow> rows;

    void MakeCutImage(int kind, const QString& id) override {
        geometry::ModelGeometry model = run_.model;
        drawing::ConstructionDrawing state = drawing_.stateCopy();
        ProductionData::MakeCutImage(kind, id);
        const CutImagePiece* p = images_.row(id);
        ASSERT_NE(p, nullptr);
        QImage sketch(180, 180, QImage::Format_RGB32);
        {
            geometry::ImageCanvas canvas(sketch);
            CutImages::DrawSketch(canvas, model, p->X1, p->Y1, p->X2, p->Y2);
        }
        state.CutImageMode = true;
        state.CutImageParams = {p->Kind, p->X1, p->Y1, p->X2, p->Y2};
        state.DrawConstruction(model, drawing::Image::Image5,
                               CutImages::MarkedDrawingOptions(images_.CfgDrawingFontSize));
        rows[id] = {p->ID, p->NAME, bmpOf(sketch.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)),
                    bmpOf(state.image(drawing::Image::Image5))};
    }

private:
    CalculationRun& run_;
    drawing::ConstructionDrawing& drawing_;
    CutImages& images_;
};

// 1200 x 1600 mm, a half circle over 1000 mm of straight sides, a transom 700 mm below the top and
// a mullion 500 mm from the left under it; the arched cell tilts, the lower left one turns and tilts.
void archWithMullionAndSash(calctest::CalcRun& r) {
    geometry::ModelGeometry& m = r.model.m;
    m = geometry::ModelGeometry();
    m.ModelType = 4;
    geometry::CreateAWM(m, {1200, 1600, 1000, false}, QSize(480, 480));
    r->profile.ThresholdPar4 = r->profile.FramePar4;
    geometry::LinePlacer placer(m);
    m.DrawTool = 1;
    placer.MoveTo({600 / m.ModelScale, 700 / m.ModelScale});
    placer.AddImpExecute();
    m.DrawTool = 2;
    placer.MoveTo({500 / m.ModelScale, 1300 / m.ModelScale});
    placer.AddImpExecute();
    m.DrawTool = 0;
    m.ModelCellCount = 0;
    geometry::FindUgols(m);
    m.ContourCount = m.ModelCellCount;
    for (int c = 1; c <= m.ModelCellCount; ++c) {
        m.FixedAllowed[c] = 1;
        bool arched = false;
        double minX = 1e9;
        for (qsizetype k = 0; k < m.ContourArcs[c].size(); ++k) {
            arched = arched || m.ContourArcs[c][k] != u"0";
            minX = std::min(minX, geometry::ContourValue(m.ContourX[c][k]).value_or(1e9));
        }
        const int turnsAndTilts = geometry::OpeningTurnLeft | geometry::OpeningTilt;
        m.OpeningCode[c] = geometry::byte(arched     ? int(geometry::OpeningTilt)
                                          : minX < 1 ? turnsAndTilts
                                                     : int(geometry::OpeningFixed));
        m.CellIsOrthogonal[c] = arched ? 0 : 1;
    }
    r->choices.quantity = 1;
}

void rectangleOfTwo(calctest::CalcRun& r) {
    r.model.rectangleFrame(100, 100);
    r.model.cell({{0, 0}, {50, 0}, {50, 100}, {0, 100}}, geometry::OpeningTurnLeft);
    r.model.cell({{50, 0}, {100, 0}, {100, 100}, {50, 100}});
    r.model.line(50, 0, 50, 100);
    r->choices.quantity = 2;
    r->choices.accessories = {calctest::accessory(1, 3, "A", {})};
}

} // namespace

// Without this, a label printed after the day's other constructions were calculated would show
// another construction, or a piece drawn from a model the calculation had moved on: the pictures
// drawn when read must be, byte for byte, those made at the piece's call.
TEST(CutImageRows, PicturesDrawnWhenReadAreThoseOfThePiecesCall) {
    struct Case {
        const char* name;
        int modelType;
        void (*build)(calctest::CalcRun&);
    } cases[] = {{"arch with a transom, a mullion and sashes", 4, archWithMullionAndSash},
                 {"rectangle of quantity 2", 0, rectangleOfTwo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calctest::CalcRun r(c.modelType);
        c.build(r);
        r->flags.productionFlag = true;
        MatListData dm(TestCatalogue{}.factory());
        r->dmr = &dm;
        drawing::ConstructionDrawing drawing;
        r->drawing = &drawing;
        CutImages images;
        images.ProductionFlag = true;
        images.drawing = &drawing;
        PicturesAtTheCall atTheCall(*r, drawing, images);
        r->recorder = &atTheCall;
        r->FormActivate();
        images.drawing = nullptr;
        ASSERT_FALSE(atTheCall.rows.empty());
        std::set<int> kinds;
        for (const CutImagePiece& p : images.GMGS)
            kinds.insert(p.Kind);
        EXPECT_EQ(kinds, (std::set<int>{1, 2, 3})) << "frame, mullion and sash pieces";
        // The session's model and drawing go on to other constructions.
        r.model.m = geometry::ModelGeometry();
        drawing = drawing::ConstructionDrawing();
        // Read in reverse, the marked drawing first for every other row.
        int i = 0;
        for (auto it = atTheCall.rows.rbegin(); it != atTheCall.rows.rend(); ++it, ++i) {
            SCOPED_TRACE(it->first.toStdString());
            const CutImageRow& was = it->second;
            const QByteArray img1 = i % 2 ? images.markedBmp(was.NAME) : QByteArray();
            const CutImageRow now = images.drawnRow(was.NAME.toLower());
            EXPECT_EQ(now.ID, was.ID);
            EXPECT_EQ(now.NAME, was.NAME);
            EXPECT_TRUE(now.img == was.img);
            EXPECT_TRUE(now.img1 == was.img1);
            if (i % 2) {
                EXPECT_TRUE(img1 == was.img1);
            }
            EXPECT_EQ(was.img1.size(), 54 + 420 * 400 * 3) << "a 24-bit picture of the drawing";
        }
    }
}

namespace {

struct LayoutCounting : drawing::ConstructionDrawing {
    int layouts = 0;
    void LayOutConstruction(geometry::ModelGeometry& m, drawing::Image image,
                            drawing::DrawConstructionOptions options) override {
        ++layouts;
        ConstructionDrawing::LayOutConstruction(m, image, options);
    }
};

} // namespace

// The calculation reads the line copies and sash outlines each piece's layout leaves; a piece spared
// its layout must leave the model and the drawing just as a layout would, and a piece of a model
// the calculation has changed must be laid out again.
TEST(CutImageRows, APieceIsSparedItsLayoutOnlyWhenALayoutWouldLeaveTheSame) {
    calctest::CalcRun r(4);
    archWithMullionAndSash(r);
    MatListData dm(TestCatalogue{}.factory());
    r->dmr = &dm;
    drawing::ConstructionDrawing calculated;
    r->drawing = &calculated;
    r->FormActivate();
    LayoutCounting drawing;
    static_cast<drawing::ConstructionDrawing&>(drawing) = calculated.stateCopy();
    geometry::ModelGeometry& m = r.model.m;
    ASSERT_GE(m.LineCount, 2);

    CutImages images;
    images.ProductionFlag = true;
    images.drawing = &drawing;
    images.params.Kind = 2;
    const geometry::LineRecord first = m.LineRecords[1], second = m.LineRecords[2];
    images.MakeCutImage(m, "A01", 1, first.X1, first.Y1, first.X2, first.Y2, {});
    EXPECT_EQ(drawing.layouts, 1);
    // What one more layout would leave.
    geometry::ModelGeometry laidOutModel = m;
    drawing::ConstructionDrawing laidOut = drawing.stateCopy();
    laidOut.CutImageMode = true;
    laidOut.CutImageParams = {2, second.X1, second.Y1, second.X2, second.Y2};
    laidOut.LayOutConstruction(laidOutModel, drawing::Image::Image5,
                               CutImages::MarkedDrawingOptions(images.CfgDrawingFontSize));
    images.MakeCutImage(m, "A02", 1, second.X1, second.Y1, second.X2, second.Y2, {});
    EXPECT_EQ(drawing.layouts, 1) << "spared";
    EXPECT_TRUE(drawing.leftAlike(laidOut));
    EXPECT_TRUE(geometry::ModelExtract(m) == geometry::ModelExtract(laidOutModel));
    EXPECT_FALSE(drawing.CutImageMode);

    m.LineRecords[1].CalcX1 += 1; // as a pass of the calculation might
    images.MakeCutImage(m, "A03", 1, first.X1, first.Y1, first.X2, first.Y2, {});
    EXPECT_EQ(drawing.layouts, 2) << "laid out again";
    drawing.FittedLines.clear(); // as another drawing might leave them
    images.MakeCutImage(m, "A04", 1, first.X1, first.Y1, first.X2, first.Y2, {});
    EXPECT_EQ(drawing.layouts, 3) << "laid out again";
}
