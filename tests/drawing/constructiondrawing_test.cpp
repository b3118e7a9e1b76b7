// Without these, the construction lands off the image or out of scale, a held Ctrl wipes the
// picture, and frame bands, labels, panel hatching and additional profiles go missing.
#include "drawingmodels.h"

#include <QGuiApplication>
#include <functional>
#include <gtest/gtest.h>

using namespace drawing;
using namespace drawtest;

namespace {

// One GUI application, which alone has fonts, for every test that paints text; two made one after
// the other crashed the binary at its exit.
void guiApplication() {
    static int argc = 0;
    static QGuiApplication app(argc, nullptr);
}

} // namespace

namespace {

struct Fitting {
    int modelType;
    double widthMm, heightMm;
    double scale;
    int offset;
};

class FittingTest : public ::testing::TestWithParam<Fitting> {};

TEST_P(FittingTest, ScalesToTheTighterDirectionAndPlacesAtTheMargins) {
    const Fitting f = GetParam();
    Model r(f.modelType);
    r.m.ModelScale = 12.5;
    setContour(
        r.m, 0,
        {{0, 0}, {f.widthMm / 12.5, 0}, {f.widthMm / 12.5, f.heightMm / 12.5}, {0, f.heightMm / 12.5}});
    ConstructionDrawing d;
    d.OverallWidth = f.widthMm;
    d.OverallHeight = f.heightMm;
    RecordingDrawCanvas canvas;
    d.DrawConstruction(r.m, canvas, options());
    EXPECT_NEAR(d.DrawScale, f.scale, 1e-9);
    EXPECT_EQ(d.DrawOffsetX, f.offset);
    EXPECT_EQ(d.DrawOffsetY, f.offset);
}

INSTANTIATE_TEST_SUITE_P(Cases, FittingTest,
                         ::testing::Values(Fitting{0, 2000, 1000, 3.75, 30},
                                           Fitting{2, 2000, 1000, 12.5 / (2000.0 / 540), 60},
                                           Fitting{0, 1000, 2000, 12.5 / 5.0, 30}));

TEST(ConstructionDrawing, FrameSizeComesFromTheContoursWhenNotGiven) {
    Model r = rectangleWithMullion();
    ConstructionDrawing d;
    RecordingDrawCanvas canvas;
    d.DrawConstruction(r.m, canvas, options());
    EXPECT_NEAR(d.DrawScale, 3.0, 1e-9);
}

TEST(ConstructionDrawing, HeldCtrlLeavesEverythingAsItWas) {
    Model r = rectangleWithMullion();
    ConstructionDrawing d;
    d.DrawScale = 1.25;
    d.IsCtrlDown = [] { return true; };
    RecordingDrawCanvas canvas;
    d.DrawConstruction(r.m, canvas, options());
    EXPECT_TRUE(canvas.primitives.empty());
    EXPECT_EQ(d.DrawScale, 1.25);
}

TEST(ConstructionDrawing, ZeroSizeLeavesOnlyTheWhiteGround) {
    Model r;
    ConstructionDrawing d;
    d.DrawScale = 1.25;
    RecordingDrawCanvas canvas;
    d.DrawConstruction(r.m, canvas, options());
    ASSERT_EQ(canvas.primitives.size(), 1u);
    EXPECT_EQ(canvas.primitives[0].kind, DrawPrimitive::Fill);
    EXPECT_EQ(canvas.primitives[0].color, QColor(Qt::white));
    EXPECT_EQ(d.DrawScale, 1.25);
}

TEST(ConstructionDrawing, FrameIsAMitredBandWithAGreyStripInside) {
    Model r = rectangleWithMullion();
    ConstructionDrawing d;
    d.profile = demoProfile();
    RecordingDrawCanvas canvas;
    d.DrawConstruction(r.m, canvas, options());
    // Scale 3 px per unit; the frame is 6 units (60 mm) wide, the strip 2 units further in.
    const auto& prims = canvas.primitives;
    EXPECT_TRUE(hasPolygon(prims, {{30, 30}, {630, 30}, {612, 48}, {48, 48}}));
    EXPECT_TRUE(hasPolygon(prims, {{48, 48}, {612, 48}, {606, 54}, {54, 54}}, QColor(0x80, 0x80, 0x80)));
    EXPECT_TRUE(hasPolygon(prims, {{630, 330}, {30, 330}, {48, 312}, {612, 312}}));
}

TEST(ConstructionDrawing, DimensionOptionNeedsSettingAndFlag) {
    for (bool setting : {false, true})
        for (int flag : {0, 1}) {
            SCOPED_TRACE(QString("%1 %2").arg(setting).arg(flag).toStdString());
            Model r = rectangleWithMullion();
            ConstructionDrawing d;
            d.CfgImpostSizeFromSash = setting;
            DrawConstructionOptions o = options();
            o.flags[4] = flag;
            RecordingDrawCanvas canvas;
            d.DrawConstruction(r.m, canvas, o);
            EXPECT_EQ(d.DimensionOption, setting && flag == 1);
        }
}

TEST(ConstructionDrawing, LabelsCarryNumberAndFillingAndPanelsAreHatched) {
    Model r = rectangleWithMullion();
    r.cell({{0, 100}, {100, 100}, {100, 120}, {0, 120}});
    ConstructionDrawing d;
    d.PaneFillMat = {QString(), QString(), QString(), QStringLiteral("p4")};
    for (int mark : {0, 1}) {
        SCOPED_TRACE(mark);
        DrawConstructionOptions o = options();
        o.flags[3] = mark;
        RecordingDrawCanvas canvas;
        d.DrawConstruction(r.m, canvas, o);
        const auto textsDrawn = canvas.ofKind(DrawPrimitive::Text);
        ASSERT_EQ(textsDrawn.size(), 3u);
        EXPECT_EQ(textsDrawn[0].text, "1");
        EXPECT_EQ(textsDrawn[2].text, "3p4");
        // Centred on the mean vertex (50, 50) of cell 1 -> pixel (180, 180).
        const QSize e = canvas.textExtent("1");
        EXPECT_EQ(textsDrawn[0].from, QPoint(180 - e.width() / 2, 180 - e.height() / 2));
        EXPECT_EQ(canvas.ofKind(DrawPrimitive::Line).size(), mark ? 10u : 0u);
    }
}

TEST(ConstructionDrawing, CrossedCellsAreLabelledOnlyOnRequest) {
    Model r = rectangleWithMullion();
    r.m.FixedAllowed[2] = 0;
    ConstructionDrawing d;
    for (int flag : {0, 1}) {
        DrawConstructionOptions o = options();
        o.flags[2] = flag;
        RecordingDrawCanvas canvas;
        d.DrawConstruction(r.m, canvas, o);
        EXPECT_EQ(canvas.ofKind(DrawPrimitive::Text).size(), flag ? 2u : 1u);
    }
}

TEST(ConstructionDrawing, AdditionalProfilesAreFilledBandsOnTheLeft) {
    Model r = rectangleWithMullion();
    ConstructionDrawing d;
    // Along the bottom edge from right to left: the left side is below on the screen.
    d.ExpansionProfiles = {{true, 200, 100, 0, 100}, {false, 0, 0, 200, 0}};
    d.SpecialProfiles = {{true, 0, 0, 200, 0}};
    RecordingDrawCanvas canvas;
    d.DrawConstruction(r.m, canvas, options());
    std::vector<DrawPrimitive> filled;
    for (const auto& p : canvas.ofKind(DrawPrimitive::Polygon))
        if (p.brush == QColor(Qt::black))
            filled.push_back(p);
    ASSERT_EQ(filled.size(), 2u);
    EXPECT_EQ(filled[0].points, (std::vector<QPoint>{{630, 330}, {30, 330}, {30, 334}, {630, 334}}));
    // 101.5 units round to the even 304 pixels. 10 mm = 1 unit = 3 px above the top edge.
    EXPECT_EQ(filled[1].points, (std::vector<QPoint>{{30, 30}, {630, 30}, {630, 27}, {30, 27}}));
}

TEST(ConstructionDrawing, GlazingBarIsABandOfItsWidth) {
    Model r = rectangleWithMullion();
    geometry::ShprossLine bar;
    bar.X1 = 0;
    bar.Y1 = 50;
    bar.X2 = 100;
    bar.Y2 = 50;
    bar.Width = 20;
    r.m.AppendShprossLine(bar);
    ConstructionDrawing d;
    RecordingDrawCanvas canvas;
    d.DrawConstruction(r.m, canvas, options());
    EXPECT_TRUE(hasPolygon(canvas.primitives, {{330, 177}, {330, 183}, {30, 183}, {30, 177}}));
}

TEST(ConstructionDrawing, ImageCanvasShowsFrameBandAndKeepsTheFreeAreaWhite) {
    guiApplication();
    const auto darkNear = [](const QImage& img, int x, int y) {
        for (int dx = -1; dx <= 1; ++dx)
            if (qGray(img.pixel(x + dx, y)) < 128)
                return true;
        return false;
    };
    Model r = rectangleWithMullion();
    ConstructionDrawing d;
    d.profile = demoProfile();
    d.DrawConstruction(r.m, Image::Image1, DrawConstructionOptions{});
    const QImage& img = d.image(Image::Image1);
    ASSERT_EQ(img.size(), QSize(660, 460));
    EXPECT_TRUE(darkNear(img, 30, 100));                 // outer frame line
    EXPECT_TRUE(darkNear(img, 48, 100));                 // inner frame line
    EXPECT_EQ(img.pixel(40, 100), qRgb(255, 255, 255));  // band filled white
    EXPECT_EQ(img.pixel(100, 400), qRgb(255, 255, 255)); // below the drawing
    EXPECT_TRUE(darkNear(img, 320, 200));                // mullion band edges
    EXPECT_TRUE(darkNear(img, 340, 200));
    EXPECT_EQ(img.pixel(330, 200), qRgb(255, 255, 255)); // mullion band filled white
}

// A preview laid out unseen must leave the model's drawing copies and the window widths exactly
// as a painted one, and a window pass laid out before the picture must not change the picture.
TEST(ConstructionDrawing, ALayoutLeavesWhatPaintingLeaves) {
    guiApplication();
    Model painted = rectangleWithMullion(geometry::OpeningTurnLeft, geometry::OpeningTurnRight);
    Model laid = rectangleWithMullion(geometry::OpeningTurnLeft, geometry::OpeningTurnRight);
    ConstructionDrawing a, b;
    a.profile = b.profile = demoProfile();
    DrawConstructionOptions o = options();
    o.flags[4] = 1;
    a.DrawConstruction(painted.m, Image::Image1, o);
    LayoutDrawCanvas layout(ConstructionDrawing::imageSize(Image::Image1));
    b.DrawConstruction(laid.m, layout, o);
    ASSERT_GT(painted.m.LineCount, 0);
    for (int i = 1; i <= painted.m.LineCount; ++i) {
        const geometry::LineRecord& x = painted.m.LineRecords[i];
        const geometry::LineRecord& y = laid.m.LineRecords[i];
        EXPECT_EQ(x.DrawX1, y.DrawX1) << i;
        EXPECT_EQ(x.DrawY1, y.DrawY1) << i;
        EXPECT_EQ(x.DrawX2, y.DrawX2) << i;
        EXPECT_EQ(x.DrawY2, y.DrawY2) << i;
        EXPECT_EQ(x.DrawStartAngle, y.DrawStartAngle) << i;
        EXPECT_EQ(x.DrawEndAngle, y.DrawEndAngle) << i;
    }
    EXPECT_EQ(a.DrawScale, b.DrawScale);

    // The stored picture: the window pass, then the construction over it.
    QImage both(300, 200, QImage::Format_RGB32), after(300, 200, QImage::Format_RGB32);
    {
        ImageDrawCanvas canvas(both);
        a.DrawWindow(painted.m, canvas);
        a.DrawConstruction(painted.m, canvas, options(300, 200));
    }
    {
        LayoutDrawCanvas window(after.size());
        b.DrawWindow(laid.m, window);
        ImageDrawCanvas canvas(after);
        canvas.setPen(window.pen());
        canvas.setBrush(window.brush());
        canvas.setFont(window.font());
        b.DrawConstruction(laid.m, canvas, options(300, 200));
    }
    EXPECT_EQ(both, after);
    EXPECT_EQ(a.windowWidths.Sash, b.windowWidths.Sash);
    EXPECT_EQ(a.windowWidths.Mullion, b.windowWidths.Mullion);
}

} // namespace

// The calculation's passes on its images: the preview and the window picture only laid out, then
// the construction painted. Without this, Image1 could come out other than when all three were
// painted, and a picture handed on to the stored pictures would change with the next drawing.
TEST(ConstructionDrawing, LaidOutPassesLeaveTheImageAsPaintedOnesAndHandedOnPicturesStay) {
    guiApplication();
    Model painted = rectangleWithMullion(geometry::OpeningTurnLeft, geometry::OpeningTurnRight);
    Model laid = rectangleWithMullion(geometry::OpeningTurnLeft, geometry::OpeningTurnRight);
    ConstructionDrawing a, b;
    a.profile = b.profile = demoProfile();
    DrawConstructionOptions preview;
    preview.flags[4] = 1;
    DrawConstructionOptions final;

    a.DrawConstruction(painted.m, Image::Image1, preview);
    a.DrawScale = 2.0;
    a.DrawWindow(painted.m, Image::Image1);
    a.DrawConstruction(painted.m, Image::Image1, final);

    // A picture of an earlier run handed on, sharing the image's pixels.
    b.DrawConstruction(laid.m, Image::Image1, final);
    const QImage handedOn = b.image(Image::Image1);
    const QImage before = handedOn.copy();
    b.LayOutConstruction(laid.m, Image::Image1, preview);
    b.DrawScale = 2.0;
    b.LayOutWindow(laid.m, Image::Image1);
    b.DrawConstruction(laid.m, Image::Image1, final);

    EXPECT_EQ(a.image(Image::Image1), b.image(Image::Image1));
    EXPECT_EQ(a.DrawScale, b.DrawScale);
    EXPECT_EQ(a.DrawOffsetX, b.DrawOffsetX);
    EXPECT_EQ(a.windowWidths.Sash, b.windowWidths.Sash);
    EXPECT_EQ(handedOn, before);
    EXPECT_NE(handedOn.constBits(), b.image(Image::Image1).constBits());
}

namespace {

struct MarkCase {
    const char* name;
    bool mode;
    CutImageMark piece;
    int black; // bars filled black
};

} // namespace

// Without this, the label drawing of a piece would not show which bar the piece is, or would
// show two, and the mark would stay for the next picture.
TEST(ConstructionDrawing, CutImageMarksOnlyThePiecesBarAndOnlyOnce) {
    const MarkCase cases[] = {
        {"frame side of the top", true, {1, 0, 0, 200, 0}, 1},
        {"frame side run the other way is another piece", true, {1, 200, 0, 0, 0}, 0},
        {"the mullion", true, {2, 100, 0, 100, 100}, 1},
        {"the left sash's top side", true, {3, 0, 0, 100, 0}, 1},
        {"no mark without the mode", false, {2, 100, 0, 100, 100}, 0},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        Model r = rectangleWithMullion(geometry::OpeningTurnLeft, geometry::OpeningTurnRight);
        ConstructionDrawing d;
        d.profile = demoProfile();
        d.CutImageMode = c.mode;
        d.CutImageParams = c.piece;
        RecordingDrawCanvas canvas;
        d.DrawConstruction(r.m, canvas, options(420, 400));
        int black = 0;
        for (const DrawPrimitive& p : canvas.primitives)
            black += p.kind == DrawPrimitive::Polygon && p.brush == QColor(Qt::black) ? 1 : 0;
        EXPECT_EQ(black, c.black);
        EXPECT_FALSE(d.CutImageMode);
    }
}

namespace {

struct RepaintCase {
    const char* name;
    std::function<Model()> make;
    bool leafCorrected; // leaf dimensions shown less the pane offset
    bool marked;        // the first picture marks a piece
};

} // namespace

// The calculation paints the construction into Image4 and at once into Image1 with the leaf
// correction flag set. Without this, taking the first picture for the second could show another
// picture than painting it: the leaf correction's dimensions, or a piece mark meant for the first.
TEST(ConstructionDrawing, ASecondPictureOfTheSameConstructionIsTheFirstWhenItCannotDiffer) {
    guiApplication();
    const auto withMullion = [] { return rectangleWithMullion(geometry::OpeningTurnLeft, geometry::OpeningTurnRight); };
    // 1000 mm wide, a half circle of radius 500 mm over 1000 mm of straight sides, a tilt sash.
    const auto arched = [] {
        Model r(4);
        const std::vector<Point> outline{{0, 50}, {100, 50}, {100, 150}, {0, 150}};
        setContour(r.m, 0, outline, {-50, 0, 0, 0});
        const int c = r.cell(outline, geometry::OpeningTilt, false);
        setContour(r.m, c, outline, {-50, 0, 0, 0});
        return r;
    };
    const RepaintCase cases[] = {
        {"two sashes", withMullion, false, false},
        {"arched sash", arched, false, false},
        {"two sashes, leaf dimensions corrected", withMullion, true, false},
        {"two sashes, the first picture marks the mullion", withMullion, false, true},
    };
    for (const RepaintCase& c : cases) {
        SCOPED_TRACE(c.name);
        Model paintedTwice = c.make();
        Model repainted = c.make();
        ConstructionDrawing a, b;
        for (ConstructionDrawing* d : {&a, &b}) {
            d->profile = demoProfile();
            d->CfgImpostSizeFromSash = c.leafCorrected;
            d->CutImageMode = c.marked;
            d->CutImageParams = {2, 100, 0, 100, 100};
        }
        DrawConstructionOptions picture;
        a.DrawConstruction(paintedTwice.m, Image::Image4, picture);
        b.DrawConstruction(repainted.m, Image::Image4, picture);
        picture.flags[4] = 1;
        a.DrawConstruction(paintedTwice.m, Image::Image1, picture);
        b.RepaintOf = Image::Image4;
        b.DrawConstruction(repainted.m, Image::Image1, picture);

        EXPECT_FALSE(b.RepaintOf);
        EXPECT_EQ(a.image(Image::Image4), b.image(Image::Image4));
        EXPECT_EQ(a.image(Image::Image1), b.image(Image::Image1));
        EXPECT_EQ(a.DrawScale, b.DrawScale);
        EXPECT_EQ(a.DrawOffsetX, b.DrawOffsetX);
        EXPECT_EQ(a.DrawOffsetY, b.DrawOffsetY);
        EXPECT_EQ(a.DimensionOption, b.DimensionOption);
        EXPECT_EQ(a.SashOutlines.size(), b.SashOutlines.size());
        EXPECT_EQ(a.ArcImageList.size(), b.ArcImageList.size());
        EXPECT_FALSE(b.CutImageMode);
        // Taken, not painted, only where nothing can differ.
        const bool taken = b.image(Image::Image1).constBits() == b.image(Image::Image4).constBits();
        EXPECT_EQ(taken, !c.leafCorrected && !c.marked);
        // Painting one of them afterwards leaves the other as it was.
        const QImage before = b.image(Image::Image4).copy();
        picture.leftMargin = 100;
        b.DrawConstruction(repainted.m, Image::Image1, picture);
        EXPECT_EQ(b.image(Image::Image4), before);
        EXPECT_NE(b.image(Image::Image1), before);
    }
}

// Without this, a preview of an arched construction laid out unseen (whose bands are not worked
// out pixel by pixel) could leave other arc records or sash outlines than a painted one.
TEST(ConstructionDrawing, AnArchedLayoutLeavesWhatPaintingLeaves) {
    guiApplication();
    // 1000 mm wide, a half circle of radius 500 mm over 1000 mm of straight sides, a tilt sash.
    const auto arched = [] {
        Model r(4);
        const std::vector<Point> outline{{0, 50}, {100, 50}, {100, 150}, {0, 150}};
        setContour(r.m, 0, outline, {-50, 0, 0, 0});
        const int c = r.cell(outline, geometry::OpeningTilt, false);
        setContour(r.m, c, outline, {-50, 0, 0, 0});
        return r;
    };
    Model painted = arched(), laid = arched();
    ConstructionDrawing a, b;
    a.profile = b.profile = demoProfile();
    a.DrawConstruction(painted.m, Image::Image1, options());
    LayoutDrawCanvas layout(ConstructionDrawing::imageSize(Image::Image1));
    b.DrawConstruction(laid.m, layout, options());
    EXPECT_EQ(a.DrawScale, b.DrawScale);
    ASSERT_EQ(a.ArcImageList.size(), b.ArcImageList.size());
    ASSERT_FALSE(a.ArcImageList.empty());
    for (std::size_t i = 0; i < a.ArcImageList.size(); ++i) {
        EXPECT_EQ(a.ArcImageList[i].name, b.ArcImageList[i].name);
        EXPECT_EQ(a.ArcImageList[i].angle, b.ArcImageList[i].angle);
        EXPECT_EQ(a.ArcImageList[i].length, b.ArcImageList[i].length);
        EXPECT_EQ(a.ArcImageList[i].radius, b.ArcImageList[i].radius);
    }
    ASSERT_EQ(a.SashOutlines.size(), 1u);
    ASSERT_EQ(b.SashOutlines.size(), 1u);
    const SashOutline& x = a.SashOutlines.begin()->second;
    const SashOutline& y = b.SashOutlines.begin()->second;
    ASSERT_EQ(x.Outer.size(), y.Outer.size());
    for (std::size_t i = 0; i < x.Outer.size(); ++i) {
        EXPECT_EQ(x.Outer[i].X, y.Outer[i].X);
        EXPECT_EQ(x.Outer[i].Y, y.Outer[i].Y);
        EXPECT_EQ(x.Outer[i].R, y.Outer[i].R);
    }
    EXPECT_EQ(x.Inner, y.Inner);
    EXPECT_EQ(x.Strip, y.Strip);
}

// Without this, a fill name changed in one cell, one of equal letters but made apart, or cells
// missing after the last fill (empty as the drawing reads them) would be taken the wrong way when
// the cut images decide whether a piece's drawing can be shared.
TEST(ConstructionDrawing, FillNamesAreComparedByTheirLetters) {
    ConstructionDrawing a, b;
    a.PaneFillMat.assign(1001, QString());
    b.PaneFillMat = a.PaneFillMat; // shares every text
    EXPECT_TRUE(a.drawsConstructionAlike(b));
    a.PaneFillMat[5] = QStringLiteral("p1");
    EXPECT_FALSE(a.drawsConstructionAlike(b));
    b.PaneFillMat[5] = QString::fromLatin1("p") + QString::number(1); // the same letters, made apart
    EXPECT_TRUE(a.drawsConstructionAlike(b));
    b.PaneFillMat[5] = QStringLiteral("p2"); // as long, other letters
    EXPECT_FALSE(a.drawsConstructionAlike(b));
    b.PaneFillMat[5] = a.PaneFillMat[5];
    b.PaneFillMat.resize(6); // the cells after 5 missing: empty, as the drawing reads them
    EXPECT_TRUE(a.drawsConstructionAlike(b));
    EXPECT_TRUE(b.drawsConstructionAlike(a));
    b.PaneFillMat.resize(5); // cell 5 missing too, but "p1" in a
    EXPECT_FALSE(a.drawsConstructionAlike(b));
    EXPECT_FALSE(b.drawsConstructionAlike(a));
}

// Without this, an unseen construction was laid out twice for its two pictures though the second
// could only leave what the first left; or the second was left out where the first had fitted the
// lines anew (a sash beside a line takes that line's fitting from the drawing before), or where the
// leaf correction shows.
TEST(ConstructionDrawing, TheSecondOfTwoLayoutsIsLeftOutOnlyWhenItCouldLeaveNothingElse) {
    guiApplication();
    Model once = rectangleWithMullion(geometry::OpeningTurnLeft, geometry::OpeningTurnRight);
    Model twice = rectangleWithMullion(geometry::OpeningTurnLeft, geometry::OpeningTurnRight);
    ConstructionDrawing a, b;
    a.profile = b.profile = demoProfile();
    DrawConstructionOptions plain;
    DrawConstructionOptions leaf;
    leaf.flags[4] = 1;
    const auto same = [&] {
        EXPECT_TRUE(a.leftAlike(b));
        EXPECT_EQ(a.FittedLines, b.FittedLines);
        for (int i = 1; i <= twice.m.LineCount; ++i)
            EXPECT_EQ(once.m.LineRecords[i], twice.m.LineRecords[i]) << i;
    };
    // The drawing under test lays the two out through the shortcut, the other one by one.
    const auto layOut = [&](bool secondLaidOut) {
        EXPECT_EQ(a.LayOutConstructionTwice(once.m, Image::Image4, plain, Image::Image1, leaf), secondLaidOut);
        b.LayOutConstruction(twice.m, Image::Image4, plain);
        b.LayOutConstruction(twice.m, Image::Image1, leaf);
    };
    // A new drawing has fitted nothing: the first layout fits the mullion, the second must follow.
    layOut(true);
    ASSERT_FALSE(b.FittedLines.empty());
    same();
    // Laid out again from what they left: the first changes nothing read, the second is left out.
    layOut(false);
    same();
    // The mullion moved: fitted anew by the first layout, so the second runs.
    once.m.LineRecords[1].X1 = once.m.LineRecords[1].X2 = twice.m.LineRecords[1].X1 =
        twice.m.LineRecords[1].X2 = twice.m.LineRecords[1].X1 - 10;
    layOut(true);
    same();
    // With leaf dimensions corrected the options do not draw alike: both layouts run, and the
    // second's switch stays.
    a.CfgImpostSizeFromSash = b.CfgImpostSizeFromSash = true;
    layOut(true);
    EXPECT_TRUE(a.DimensionOption);
    same();
    // Without the correction the second's switch is set as laying it out would set it: off.
    a.CfgImpostSizeFromSash = b.CfgImpostSizeFromSash = false;
    layOut(false);
    EXPECT_FALSE(a.DimensionOption);
    same();
}

// Without this, the unseen preview painted a full picture of every arched frame edge that the
// painted drawing after it replaced, or a drawing laid out first left other edge pictures than
// one painted twice.
TEST(ConstructionDrawing, OnlyAPaintedDrawingPaintsTheArchedEdgePictures) {
    guiApplication();
    // 1000 mm wide, a half circle of radius 500 mm over 1000 mm of straight sides, a tilt sash.
    const auto arched = [] {
        Model r(4);
        const std::vector<Point> outline{{0, 50}, {100, 50}, {100, 150}, {0, 150}};
        setContour(r.m, 0, outline, {-50, 0, 0, 0});
        const int c = r.cell(outline, geometry::OpeningTilt, false);
        setContour(r.m, c, outline, {-50, 0, 0, 0});
        return r;
    };
    // As the calculation does it: the preview laid out, then the picture painted; against the
    // preview painted too.
    Model twice = arched(), laidFirst = arched(), laidOnly = arched();
    ConstructionDrawing a, b, c;
    a.profile = b.profile = c.profile = demoProfile();
    a.DrawConstruction(twice.m, Image::Image1, options());
    a.DrawConstruction(twice.m, Image::Image4, options());
    b.LayOutConstruction(laidFirst.m, Image::Image1, options());
    b.DrawConstruction(laidFirst.m, Image::Image4, options());
    ASSERT_EQ(a.ArcImageList.size(), 1u);
    ASSERT_EQ(b.ArcImageList.size(), 1u);
    const QImage& painted = a.ArcImageList[0].image;
    ASSERT_EQ(painted.size(), QSize(660, 460));
    EXPECT_EQ(b.ArcImageList[0].image, painted); // every pixel
    // The picture shows the edge: not all white.
    EXPECT_NE(painted, [&] {
        QImage white(painted.size(), painted.format());
        white.fill(Qt::white);
        return white;
    }());

    // Laid out alone: the edge's values without a picture.
    c.LayOutConstruction(laidOnly.m, Image::Image1, options());
    ASSERT_EQ(c.ArcImageList.size(), 1u);
    EXPECT_TRUE(c.ArcImageList[0].image.isNull());
    EXPECT_EQ(c.ArcImageList[0].name, a.ArcImageList[0].name);
    EXPECT_EQ(c.ArcImageList[0].radius, a.ArcImageList[0].radius);
    EXPECT_EQ(c.ArcImageList[0].angle, a.ArcImageList[0].angle);
    EXPECT_EQ(c.ArcImageList[0].length, a.ArcImageList[0].length);
}

// Text extents are kept once measured. Each font size and each resolution must keep its own, equal
// to what the font metrics give on the device, whichever was measured first; the turn angle is not
// part of the font. The reference is measured here afresh each time.
TEST(FontMeasure, KeptExtentsBelongToTheirSizeAndResolution) {
    guiApplication();
    QImage screen(1, 1, QImage::Format_RGB32); // the images' usual 96 dpi
    QImage fine(1, 1, QImage::Format_RGB32);
    fine.setDotsPerMeterX(7559); // 192 dpi: 192 / 0.0254 = 7559 dots per metre
    fine.setDotsPerMeterY(7559);
    const auto reference = [](int size, const QImage& device, const QString& text) {
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(size);
        const QFontMetrics m(f, &device);
        return QSize(m.horizontalAdvance(text), m.height());
    };
    const QString texts[] = {QStringLiteral("1250"), QStringLiteral("Ширина 1250"), QStringLiteral("0")};
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        FontMeasure onScreen(&screen), onFine(&fine);
        // Size 8 first, so that a store keyed by the text alone would answer 14 with 8's width.
        const QSize small = onScreen.extent({8, 0}, t);
        const QSize big = onScreen.extent({14, 0}, t);
        const QSize sharp = onFine.extent({8, 0}, t);
        EXPECT_EQ(small, reference(8, screen, t));
        EXPECT_EQ(big, reference(14, screen, t));
        EXPECT_EQ(sharp, reference(8, fine, t));
        EXPECT_GT(big.width(), small.width());
        EXPECT_GT(sharp.width(), small.width());
        // Asked again, and by another canvas: the same answers.
        EXPECT_EQ(onScreen.extent({8, 0}, t), small);
        EXPECT_EQ(FontMeasure(&screen).extent({14, 0}, t), big);
        EXPECT_EQ(onScreen.extent({8, 900}, t), small);
        LayoutDrawCanvas layout(QSize(100, 100));
        layout.setFont({14, 0});
        EXPECT_EQ(layout.textExtent(t), big);
    }
}

// The store of extents is bounded: past its size it starts over, and what is measured after that
// is still the font's own.
TEST(FontMeasure, KeptExtentsAreBounded) {
    guiApplication();
    QImage screen(1, 1, QImage::Format_RGB32);
    FontMeasure m(&screen);
    const QSize first = m.extent({10, 0}, QStringLiteral("Створка"));
    for (std::size_t i = 0; i < FontMeasure::ExtentsKept + 10; ++i) {
        m.extent({10, 0}, QString::number(i));
        ASSERT_LE(FontMeasure::extentsKept(), FontMeasure::ExtentsKept);
    }
    EXPECT_GT(FontMeasure::extentsKept(), 0u);
    EXPECT_EQ(m.extent({10, 0}, QStringLiteral("Створка")), first);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(10);
    EXPECT_EQ(first.width(), QFontMetrics(f, &screen).horizontalAdvance(QStringLiteral("Створка")));
}
