// Without these, a run on an unchanged construction would recut it (or not refresh its prices),
// bad models would be calculated instead of refused, and a failed run would pass for calculated.
#include "calculation/calculationrun.h"
#include "drawing/constructiondrawing.h"

#include <gtest/gtest.h>

#include "calcmodels.h"

using namespace calc;
using calctest::CalcRun;

namespace {

QString param(const CalculationRun& f, const char* name) {
    return f.RuleParamValues.value(f.RuleParamNames.indexOf(QString::fromLatin1(name)));
}

QString messageOf(CalculationRun& f) {
    try {
        f.FormActivate();
    } catch (const EMathError& e) {
        return e.message();
    }
    return {};
}

void plainRectangle(CalcRun& r) {
    r.model.rectangleFrame(100, 100);
    r.model.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
}

} // namespace

TEST(CalculationRun, SecondRunOnlyRefreshesTheRuleParameters) {
    CalcRun r;
    plainRectangle(r);
    std::vector<int> progress;
    r->progress = [&progress](int v) { progress.push_back(v); };
    r->FormActivate();
    ASSERT_TRUE(r->ConstrCalculated);
    EXPECT_EQ(progress, (std::vector<int>{0, 1, 2, 10, 90, 100}));
    EXPECT_EQ(r->sg1.cell(CutList::ColTotal, 0), "Итог");
    const QStringList before = calctest::rows(r->sg1);
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(param(*r, "QTY"), "1");

    r->choices.quantity = 4;
    r->profile.FrameArticle = "другая рама";
    r->FormActivate();
    EXPECT_EQ(param(*r, "QTY"), "4");
    EXPECT_EQ(calctest::rows(r->sg1), before);

    r->ConstrCalculated = false;
    r->FormActivate();
    EXPECT_NE(calctest::rows(r->sg1), before);
}

TEST(CalculationRun, ConstructionCodeFromTheOrderItemKey) {
    struct Case {
        int key;
        const char* code;
    } cases[] = {{0, "0"}, {36, "10"}, {1295, "ZZ"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CalcRun r;
        plainRectangle(r);
        r->flags.orderItemKey = c.key;
        r->flags.productionFlag = true;
        r->FormActivate();
        EXPECT_EQ(r->ConstrCode, c.code);
        EXPECT_TRUE(r->sg1.cell(CutList::ColIds, 1).startsWith(QString::fromLatin1(c.code) + "01"));
    }
}

TEST(CalculationRun, PieceNumberingContinuesOnlyWhenTheBatchSetsTheQuantity) {
    CalcRun r;
    plainRectangle(r);
    r->FormActivate();
    EXPECT_EQ(r->PieceCounter, 4);
    r->ConstrCalculated = false;
    r->FormActivate();
    EXPECT_EQ(r->PieceCounter, 4);
    r->ConstrCalculated = false;
    r->flags.setQuantity = true;
    r->FormActivate();
    EXPECT_EQ(r->PieceCounter, 8);
}

TEST(CalculationRun, RectangleOfOneByOneIsProfilesOnly) {
    CalcRun r;
    plainRectangle(r);
    r.model.m.OpeningCode[1] = geometry::OpeningTurnLeft;
    r->sizes.form.Rectangle = {1, 1};
    r->FormActivate();
    EXPECT_TRUE(r->ConstrCalculated);
    EXPECT_EQ(r->sg1.rowCount(), 1);
    EXPECT_TRUE(r->SashRecords.empty());
    EXPECT_TRUE(r->SubFrameSizes.empty());
    EXPECT_EQ(r.model.m.ContourCount, 0);
    EXPECT_EQ(r.model.m.ModelCellCount, 0);
}

TEST(CalculationRun, RefusedModelsLeaveTheConstructionUncalculated) {
    struct Case {
        int modelType;
        int kind;
        bool extraLine;
        const char* message;
    } cases[] = {
        {5, 0, false, "Несоответствие модели к типу выбраной конструкции!"},
        {0, 6, false, "Несоответствие модели к типу выбраной конструкции!"},
        {2, 0, true, "Количество стеклопакетов в модели рассчитано неправильно!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CalcRun r(c.modelType);
        plainRectangle(r);
        r->choices.constructionKindIndex = c.kind;
        if (c.extraLine)
            r.model.line(50, 0, 50, 100); // two cells needed, one found
        EXPECT_EQ(messageOf(*r), QString::fromUtf8(c.message));
        EXPECT_FALSE(r->ConstrCalculated);
    }
}

TEST(CalculationRun, PartitionWithItsKindPasses) {
    CalcRun r(5);
    plainRectangle(r);
    r->choices.constructionKindIndex = 6;
    r->sizes.partition = {1000, 1000, 0};
    EXPECT_EQ(messageOf(*r), QString());
    EXPECT_TRUE(r->ConstrCalculated);
}

TEST(CalculationRun, UnsetOpeningCodesBecomeFixed) {
    CalcRun r;
    plainRectangle(r);
    r.model.m.OpeningCode[1] = 0;
    r->FormActivate();
    EXPECT_EQ(r.model.m.OpeningCode[1], geometry::OpeningFixed);
}

TEST(CalculationRun, BalconyBlockWithARightWindowMarksTheThreshold) {
    CalcRun r(3);
    plainRectangle(r);
    r->sizes.form.Balcony.Windows = geometry::BalconyWindows::Left;
    r->FormActivate();
    EXPECT_EQ(r.model.m.ThresholdLine.Flag, 0);
    EXPECT_EQ(r->SubFrameSizes.size(), 2u);
    r->ConstrCalculated = false;
    r->sizes.form.Balcony.Windows = geometry::BalconyWindows::Both;
    r->FormActivate();
    EXPECT_EQ(r.model.m.ThresholdLine.Flag, -1);
    EXPECT_EQ(param(*r, "QTYC"), "3");
}

namespace {

struct RecordingDrawing : drawing::ConstructionDrawing {
    QStringList calls;
    int rowsAtPreview = -1;
    const CutList* cut = nullptr;
    static QString name(drawing::Image i) {
        switch (i) {
        case drawing::Image::Image1:
            return "Image1";
        case drawing::Image::Image3:
            return "Image3";
        case drawing::Image::Image4:
            return "Image4";
        case drawing::Image::Image5:
            return "Image5";
        }
        return {};
    }
    void DrawConstruction(geometry::ModelGeometry& m, drawing::Image image,
                          const drawing::DrawConstructionOptions& o) override {
        if (calls.isEmpty())
            rowsAtPreview = cut->rowCount();
        calls << "construction " + name(image) + " " + IntegerText(o.flags[4]) + " " +
                     IntegerText(o.fontSize);
        drawing::ConstructionDrawing::DrawConstruction(m, image, o);
    }
    void LayOutConstruction(geometry::ModelGeometry& m, drawing::Image image,
                            drawing::DrawConstructionOptions o) override {
        if (calls.isEmpty())
            rowsAtPreview = cut->rowCount();
        calls << "layout " + name(image) + " " + IntegerText(o.flags[4]) + " " + IntegerText(o.fontSize);
        drawing::ConstructionDrawing::LayOutConstruction(m, image, o);
    }
    void LayOutWindow(const geometry::ModelGeometry&, drawing::Image image) override {
        calls << "window layout " + name(image) + " " + FormatTrimmed(DrawScale, 3);
    }
    void DrawWindow(const geometry::ModelGeometry&, drawing::Image image) override {
        calls << "window " + name(image) + " " + FormatTrimmed(DrawScale, 3);
    }
    void DrawPanes(const geometry::ModelGeometry&, drawing::Image image, int mode) override {
        calls << "panes " + name(image) + " " + IntegerText(mode);
    }
};

} // namespace

TEST(CalculationRun, DrawsThePreviewBeforeThePiecesAndThePicturesAtTheEnd) {
    CalcRun r;
    plainRectangle(r);
    RecordingDrawing d;
    d.cut = &r->sg1;
    d.DrawScale = 5;
    r->drawing = &d;
    r->settings.CfgDrawingFontSize = 10;
    r->FormActivate();
    // The preview shows leaf dimensions less the pane offset. It and the window picture are only laid
    // out: the construction drawn into Image1 at the end paints over both.
    EXPECT_EQ(d.calls, (QStringList{"layout Image1 1 10", "window layout Image1 2", "construction Image4 0 10",
                                    "construction Image1 1 10", "panes Image3 0"}));
    EXPECT_EQ(d.rowsAtPreview, 1);
    // The drawing had the profile widths of the run before the preview.
    EXPECT_EQ(d.profile.FrameArticle, r->profile.FrameArticle);
    EXPECT_DOUBLE_EQ(d.profile.SashPar1OnMullion, r->profile.SashPar1Impost);
    EXPECT_DOUBLE_EQ(d.profile.InnerMullionPar4, r->profile.InnerImpostPar4);
    EXPECT_FALSE(calctest::rows(r->sg1).isEmpty());
}

// Without this, a construction read unseen for production filled three fresh images with pictures
// nobody looked at. Laid out only, the drawing keeps what painting would have left (the next
// drawings start from it), and no image keeps the construction painted before.
// Without this, every calculation made for a construction cleared and freed all 1001 glazing unit
// entries (some 300 KB), or an entry no unit was written to read as something.
TEST(CalculationRun, HoldsTheGlazingUnitsOfItsCellsOnly) {
    CalcRun r;
    plainRectangle(r);
    EXPECT_EQ(r->glazing.GlazingUnits.heldCount(), 0u);
    r->FormActivate();
    // One cell, number 1: entries 0 and 1 held, the unit in entry 1.
    EXPECT_EQ(r->glazing.GlazingUnits.heldCount(), 2u);
    const auto& units = r->glazing.GlazingUnits;
    EXPECT_EQ(units.size(), 1001u);
    EXPECT_EQ(units[1].CellNo, 1);
    EXPECT_GT(units[1].Width, 0);
    EXPECT_EQ(units[2].CellNo, 0);
    EXPECT_EQ(units[1000].Width, 0);
    EXPECT_EQ(r->glazing.GlazingUnits.heldCount(), 2u); // reading holds nothing
}

TEST(CalculationRun, PicturesNobodyReadsAreLaidOutNotPainted) {
    CalcRun painted;
    plainRectangle(painted);
    drawing::ConstructionDrawing paintedDrawing;
    painted->drawing = &paintedDrawing;
    painted->FormActivate();

    CalcRun r;
    plainRectangle(r);
    RecordingDrawing d;
    d.cut = &r->sg1;
    r->drawing = &d;
    // An earlier construction painted into the panel's images.
    d.image(drawing::Image::Image1).fill(Qt::black);
    r->paintPictures = false;
    r->FormActivate();
    // The construction picture's layout changes nothing the leaf-corrected one would read (the
    // preview fitted the lines already, the correction does not show): that one is left out.
    EXPECT_EQ(d.calls, (QStringList{"layout Image1 1 8", "window layout Image1 2", "layout Image4 0 8"}));
    EXPECT_TRUE(d.leftAlike(paintedDrawing));
    // Read afterwards, the picture is blank: 660 x 460 white pixels, not the earlier black.
    const QImage blank = d.image(drawing::Image::Image1);
    EXPECT_EQ(blank.size(), QSize(660, 460));
    EXPECT_EQ(blank.pixelColor(330, 230), QColor(Qt::white));
    EXPECT_FALSE(calctest::rows(r->sg1).isEmpty());
    EXPECT_EQ(calctest::rows(r->sg1), calctest::rows(painted->sg1));
}

// Without this, a second calculation started from the events the first lets through while it shows
// its progress rebuilt the model under the first one.
TEST(CalculationRun, ASecondRunCannotStartWhileOneRuns) {
    CalcRun plain;
    plainRectangle(plain);
    plain->FormActivate();
    const QStringList expected = calctest::rows(plain->sg1);

    CalcRun r;
    plainRectangle(r);
    QStringList refusals;
    bool reentered = false;
    r->progress = [&](int value) {
        if (value != 1 || reentered)
            return;
        reentered = true;
        CalculationRun second(r.model.m);
        second.profile = r->profile;
        second.reference = r->reference;
        second.choices = r->choices;
        second.sizes = r->sizes;
        refusals << messageOf(second);
    };
    r->FormActivate();
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_EQ(refusals[0], QString::fromUtf8("Расчет конструкции уже выполняется! Дождитесь его окончания."));
    EXPECT_EQ(calctest::rows(r->sg1), expected);
    // Once it has ended, the next run may start.
    EXPECT_FALSE(r.model.m.CalculationRunning.isSet());
    r->ConstrCalculated = false;
    EXPECT_EQ(messageOf(*r), QString());
}

// Without this, a failed run left the model marked as calculating and no run could start again.
TEST(CalculationRun, AFailedRunReleasesTheModel) {
    CalcRun r;
    plainRectangle(r);
    r->choices.constructionKindIndex = 6; // a partition kind for a rectangle
    EXPECT_FALSE(messageOf(*r).isEmpty());
    EXPECT_FALSE(r.model.m.CalculationRunning.isSet());
}
