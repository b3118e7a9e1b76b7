// Without these, a production label would show the wrong piece, miss the opening marks or the frame,
// repeat a picture row for a piece met again, or lose the sash's components.
#include "calculation/cutimages.h"
#include "calculation/productiondata.h"
#include "calculation/matlistdata.h"
#include "drawing/constructiondrawing.h"

#include <QImage>
#include <gtest/gtest.h>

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
    images.markedPicture = [] {
        QImage image(420, 400, QImage::Format_Indexed8);
        image.setColorCount(2);
        image.fill(0);
        return image;
    };
    images.MakeCutImage(m.m, "A01", 1, 0, 0, 160, 0, {});
    EXPECT_TRUE(images.GMGS.empty()); // no production batch
    images.ProductionFlag = true;
    images.MakeCutImage(m.m, "A01", 1, 0, 0, 160, 0, "Сетка");
    images.MakeCutImage(m.m, "A02", 2, 0, 0, 160, 0, {});
    images.MakeCutImage(m.m, "a01", 3, 160, 0, 160, 160, "Другое");
    ASSERT_EQ(images.GMGS.size(), 2u);
    EXPECT_EQ(images.GMGS[0].ID, 1);
    EXPECT_EQ(images.GMGS[1].ID, 2);
    EXPECT_EQ(images.CutImageKeys.keys, (QStringList{"A01", "A02"}));
    EXPECT_EQ(images.CutImageKeys.directions, (QStringList{"3", "2"}));
    EXPECT_EQ(images.CutImageKeys.copies, (QStringList{"3", "2"}));
    EXPECT_EQ(images.CutImageKeys.components, (QStringList{"Сетка", ""}));
    EXPECT_EQ(drawing.calls, 3);
    EXPECT_EQ(drawing.last.fontSize, 16);
    EXPECT_EQ(drawing.last.flags[4], 1);
    EXPECT_FALSE(images.CutImageMode);
    EXPECT_DOUBLE_EQ(images.params.Y2, 160);
    QImage sketch;
    ASSERT_TRUE(sketch.loadFromData(images.GMGS[0].img, "BMP"));
    EXPECT_EQ(sketch.size(), QSize(180, 180));
    EXPECT_EQ(sketch.depth(), 1);
    // The piece's thick vertical line on the right.
    EXPECT_EQ(qGray(sketch.pixel(169, 90)), 0);
    QImage marked;
    ASSERT_TRUE(marked.loadFromData(images.GMGS[0].img1, "BMP"));
    EXPECT_EQ(marked.size(), QSize(420, 400));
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
