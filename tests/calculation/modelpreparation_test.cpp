// Without these, curved lines would be cut as mullions, incompatible profiles and unknown profile
// names would pass unnoticed, and the piece passes would read wrong corner angles.
#include "calculation/calculationrun.h"

#include <gtest/gtest.h>

#include "calcmodels.h"

using namespace calc;
using calctest::CalcRun;
using geometry::Point;

TEST(ModelPreparation, CurvedLinesAreRemovedKeepingTheOrder) {
    CalcRun r;
    const int a = r.model.line(10, 0, 10, 100);
    r.model.line(20, 0, 20, 100);
    r.model.line(30, 0, 30, 100);
    r.model.m.LineRecords[a].R = 5;
    r.model.m.LineRecords[3].R = -5;
    r->RemoveCurvedLines();
    ASSERT_EQ(r.model.m.LineCount, 1);
    EXPECT_EQ(r.model.m.LineRecords[1].X1, 20);
}

TEST(ModelPreparation, VertexAnglesOfARectangleAreRight) {
    CalcRun r;
    r.model.rectangleFrame(100, 60);
    r.model.cell({{0, 0}, {100, 0}, {100, 60}, {0, 60}});
    r->ComputeVertexAngles();
    EXPECT_EQ(r.model.m.ContourAux[1], (QStringList{"90", "90", "90", "90"}));
    EXPECT_EQ(r.model.m.ContourAux[0], (QStringList{"90", "90", "90", "90"}));
}

TEST(ModelPreparation, VertexAnglesOfASlantedCellAndAnArch) {
    CalcRun r;
    // A right triangle with legs 100 and 100: 45 at the acute corners.
    r.model.cell({{0, 0}, {100, 100}, {0, 100}}, geometry::OpeningFixed, false);
    // Half circle over a rectangle: the arc continues the straight sides, the bottom is square.
    r.model.frame({{0, 50}, {100, 50}, {100, 100}, {0, 100}}, {-50, 0, 0, 0});
    r->ComputeVertexAngles();
    const QStringList& tri = r.model.m.ContourAux[1];
    ASSERT_EQ(tri.size(), 3);
    EXPECT_NEAR(tri[0].toDouble(), 45, 1e-9);
    EXPECT_NEAR(tri[1].toDouble(), 45, 1e-9);
    EXPECT_NEAR(tri[2].toDouble(), 90, 1e-9);
    EXPECT_EQ(r.model.m.ContourAux[0], (QStringList{"180", "180", "90", "90"}));
}

TEST(ModelPreparation, CompatibilityNeedsAnEarlierListedProfile) {
    struct Case {
        const char* frameParents; // PARENTSELF of the frame, listed first
        const char* sashParents;  // PARENTSELF of the sash, listed second
        const char* message;
    } cases[] = {
        {"", "1,", ""},
        {"", "9,1,", ""},
        {"2,", "", "Профиль \"R60\" совместим только с:\n\r\n\rS60\n\r"},
        {"", "9,1", "Профиль \"S60\" совместим только с:\n\r\n\rX\n\r"}, // the last key lacks its comma
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CalcRun r;
        r->reference.articles = {{1, "R60", 0, 0, 0, 0, 0, QString::fromUtf8(c.frameParents)},
                                 {2, "S60", 2, 0, 0, 0, 0, QString::fromUtf8(c.sashParents)},
                                 {9, "X", 5, 0, 0, 0, 0, {}}};
        r->choices.articles = {{0, "R60", 1}, {2, "S60", 2}};
        QString message;
        try {
            r->CheckProfileCompatibility();
        } catch (const EMathError& e) {
            message = e.message();
        }
        EXPECT_EQ(message, QString::fromUtf8(c.message));
    }
}

TEST(ModelPreparation, UnknownAdditionalProfileNamesWarnWhileWarningsAreShown) {
    CalcRun r;
    panel::ProfileRecord special;
    special.inUse = true;
    special.layers[0].article = "Подставочный 30";
    special.layers[1].article = "Нет такого";
    panel::ProfileRecord unused = special;
    unused.inUse = false;
    r->choices.specialProfiles = {special, unused};
    panel::ProfileRecord expansion;
    expansion.inUse = true;
    expansion.layers[2].article = "Расширитель 100";
    r->choices.expansionProfiles = {expansion};
    r->reference.specialProfileNames = {"Подставочный 30"};
    r->reference.expansionProfileNames = {"Расширитель 40"};
    r->CheckProfileNames();
    EXPECT_EQ(r.prompt.warnings,
              (QStringList{"Спец.профиль \"Нет такого\" не существует в данной системе!",
                           "Профиль \"Расширитель 100\" не существует в данной системе!"}));
    r.prompt.warnings.clear();
    r->flags.showCalcWarnings = false;
    r->CheckProfileNames();
    EXPECT_TRUE(r.prompt.warnings.isEmpty());
}

TEST(ModelPreparation, SpecialPositionMarksTakeTheLastMatch) {
    CalcRun r;
    r->choices.accessories = {calctest::accessory(0, 0, "Москитная сетка", {})};
    r->choices.articles = {{0, "R60", 1}};
    r->choices.constructionKindIndex = 0;
    auto& marks = r->settings.SpecialPositionMarks;
    marks[0] = {"М/С", "москит", "старое"};
    marks[1] = {"", "окна", "старое"};     // matched by the kind text, named by it
    marks[2] = {"сетка и окна", "А", ""};  // the component, then the kind text
    marks[3] = {"нет", "", "остаётся"};    // no pattern: untouched
    marks[4] = {"нет", "ДВЕРЬ", "старое"}; // no match: cleared
    r->FillSpecialPositionMarks();
    EXPECT_EQ(marks[0].result, "М/С");
    EXPECT_EQ(marks[1].result, "Окна и балконные двери");
    EXPECT_EQ(marks[2].result, "сетка и окна");
    EXPECT_EQ(marks[3].result, "остаётся");
    EXPECT_EQ(marks[4].result, "");
}

TEST(ModelPreparation, SlantedCellRaisesTheFactorOnlyForAModelMarkupOfOne) {
    for (double markup : {1.0, 1.5}) {
        SCOPED_TRACE(markup);
        CalcRun r;
        r.model.cell({{0, 0}, {100, 0}, {0, 100}}, geometry::OpeningFixed, false);
        r->settings.CfgModelMarkup[0] = markup;
        r->settings.CfgModelMarkup[11] = 1.2;
        r->SetConstructionFactor();
        EXPECT_EQ(r->ConstrFactor, markup == 1.0 ? 1.2 : 1.0);
    }
}

TEST(ModelPreparation, PaneFillingMaterialsFromTheComponents) {
    CalcRun r;
    r.model.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    r.model.cell({{100, 0}, {200, 0}, {200, 100}, {100, 100}});
    r->PaneFillMat[2] = "старое";
    r->choices.accessories = {calctest::accessory(2, 4, {}, "Сэндвич-панель p24 белая матовая"),
                              calctest::accessory(1, 3, {}, "не заполнение"),
                              calctest::accessory(5000, 4, {}, "вне таблицы")};
    r->FillPaneFillMat();
    EXPECT_EQ(r->PaneFillMat[1], "");
    EXPECT_EQ(r->PaneFillMat[2], "Сэндвич-панель p24 б");
}

TEST(ModelPreparation, ArchSeamMullionMovesToTheProfilePosition) {
    CalcRun r(4);
    r.model.rectangleFrame(100, 100);
    r.model.line(0, 40, 100, 40);
    r->ArchSeamMullionY = 400;
    r->ArchHeight = 380;
    r->profile.ImpostPar5 = 10;
    r->MoveArchSeam();
    EXPECT_DOUBLE_EQ(r.model.m.LineRecords[1].Y1, 39);
    EXPECT_DOUBLE_EQ(r->ArchSeamMullionY, 390);
}

TEST(ModelPreparation, SegmentsAreCopiedFromTheEditorRows) {
    CalcRun r;
    r.model.m.AddSegment(0, 0, 1000, 0, 0);
    r.model.m.AddSegment(1000, 0, 1000, 500, 250);
    r->CopySegments();
    ASSERT_EQ(r.model.m.SegmentCount, 2);
    EXPECT_DOUBLE_EQ(r.model.m.SegmentRecords[1].LL, 1000);
    EXPECT_DOUBLE_EQ(r.model.m.SegmentRecords[2].R, 25);
    EXPECT_DOUBLE_EQ(r.model.m.SegmentRecords[2].Y2, 50);
}

namespace {

// A balcony block's window part cut by the captured sill line at 600 mm: the cell above it opens,
// the cell below is given per case.
struct SillCase {
    const char* name;
    geometry::byte below;
    double expectedY; // model units, ModelScale 10
};

void captureSill(CalcRun& r, geometry::byte below) {
    r.model.rectangleFrame(100, 100);
    r.model.cell({{0, 0}, {100, 0}, {100, 60}, {0, 60}}, geometry::OpeningTurnLeft);
    r.model.cell({{0, 60}, {100, 60}, {100, 100}, {0, 100}}, below);
    r.model.line(0, 60, 100, 60);
    geometry::ModelGeometry& m = r.model.m;
    m.CaptureIds[1] = 599;
    m.CapturePoints[1] = 0, m.CapturePoints[2] = 60, m.CapturePoints[3] = 100, m.CapturePoints[4] = 60;
    r->profile.FramePar3 = 5;
    r->profile.SashPar2Frame = 12;
    r->profile.InnerImpostPar2 = 3;
}

} // namespace

// Without this, a balcony block's sill line would stay where the editor put it and the glazing
// under it would be cut for the wrong rebate.
TEST(ModelPreparation, CapturedSillLineMovesByTheRebateOfTheCellsAtItsEnds) {
    const SillCase cases[] = {
        {"a fixed cell at the ends: frame rebate 5 - 3 - 1 = 1 mm up", geometry::OpeningFixed, 59.9},
        {"only opening cells: sash rebate 12 - 3 - 1 = 8 mm up", geometry::OpeningTurnRight, 59.2},
    };
    for (const SillCase& c : cases) {
        SCOPED_TRACE(c.name);
        CalcRun r(3);
        captureSill(r, c.below);
        r->MoveCapturedSill();
        const geometry::ModelGeometry& m = r.model.m;
        EXPECT_NEAR(m.LineRecords[1].Y1, c.expectedY, 1e-9);
        EXPECT_NEAR(m.LineRecords[1].Y2, c.expectedY, 1e-9);
        // The cells follow the line: the upper one's bottom, the lower one's top.
        EXPECT_NEAR(geometry::ContourVertex(m, 1, 2).value_or(Point{}).Y, c.expectedY, 1e-9);
        EXPECT_NEAR(geometry::ContourVertex(m, 2, 0).value_or(Point{}).Y, c.expectedY, 1e-9);
        // The frame's corners stay.
        EXPECT_NEAR(geometry::ContourVertex(m, 0, 2).value_or(Point{}).Y, 100, 1e-9);
        EXPECT_NEAR(m.CapturePoints[6], c.expectedY, 1e-9);
        EXPECT_NEAR(m.CapturePoints[8], c.expectedY, 1e-9);
        // What was recorded stays, so that the next run measures from the same place.
        EXPECT_DOUBLE_EQ(m.CapturePoints[2], 60);
    }
}

// Without this, every recalculation would move the sill again, or a changed profile would be
// measured from the line's last place instead of from where it was placed.
TEST(ModelPreparation, CapturedSillLineMovesFromWhereItWasPlacedOnEveryRun) {
    CalcRun r(3);
    captureSill(r, geometry::OpeningFixed);
    r->MoveCapturedSill();
    r->MoveCapturedSill();
    EXPECT_NEAR(r.model.m.LineRecords[1].Y1, 59.9, 1e-9);
    // Another system with a wider rebate; the editor's snapshot put the cells back where the line
    // was placed.
    r->profile.FramePar3 = 24;
    calctest::setContour(r.model.m, 1, {{0, 0}, {100, 0}, {100, 60}, {0, 60}});
    r->MoveCapturedSill();
    EXPECT_NEAR(r.model.m.LineRecords[1].Y1, 58, 1e-9);
    EXPECT_NEAR(geometry::ContourVertex(r.model.m, 1, 2).value_or(Point{}).Y, 58, 1e-9);
    EXPECT_NEAR(geometry::ContourVertex(r.model.m, 2, 0).value_or(Point{}).Y, 58, 1e-9);
}

// Without this, a capture without a placed line or with no cell at its ends would move whatever
// lies at the recorded height.
TEST(ModelPreparation, CapturedSillLineStaysWithoutPlacedLineOrTouchingCell) {
    {
        CalcRun r(3);
        captureSill(r, geometry::OpeningFixed);
        for (int k = 1; k <= 4; ++k)
            r.model.m.CapturePoints[k] = -1.0;
        r->MoveCapturedSill();
        EXPECT_DOUBLE_EQ(r.model.m.LineRecords[1].Y1, 60);
    }
    {
        CalcRun r(3);
        captureSill(r, geometry::OpeningFixed);
        r.model.m.CapturePoints[1] = 200, r.model.m.CapturePoints[3] = 300;
        r->MoveCapturedSill();
        EXPECT_DOUBLE_EQ(r.model.m.LineRecords[1].Y1, 60);
    }
    {
        CalcRun r(3);
        captureSill(r, geometry::OpeningFixed);
        r.model.m.CaptureIds[1] = 0;
        r->MoveCapturedSill();
        EXPECT_DOUBLE_EQ(r.model.m.LineRecords[1].Y1, 60);
    }
}

// Without this, the step could be built and never run: the whole calculation moves the sill line
// before the glazing is sized, so the glass under it is 1 mm taller and the glass above 1 mm lower.
TEST(ModelPreparation, TheRunMovesTheCapturedSillLineBeforeTheGlazing) {
    CalcRun placed(3);
    captureSill(placed, geometry::OpeningFixed);
    placed.model.m.CaptureIds[1] = 0; // as placed, not moved
    placed->FormActivate();
    CalcRun r(3);
    captureSill(r, geometry::OpeningFixed);
    r->FormActivate();
    EXPECT_NEAR(r.model.m.LineRecords[1].Y1, 59.9, 1e-9);
    const auto& moved = r->glazing.GlazingUnits;
    const auto& asPlaced = placed->glazing.GlazingUnits;
    ASSERT_GE(moved.size(), 3u);
    ASSERT_GE(asPlaced.size(), 3u);
    EXPECT_NEAR(moved[1].Height, asPlaced[1].Height - 1, 1e-6);
    EXPECT_NEAR(moved[2].Height, asPlaced[2].Height + 1, 1e-6);
    // A second full run leaves it there.
    r->ConstrCalculated = false;
    r->FormActivate();
    EXPECT_NEAR(r.model.m.LineRecords[1].Y1, 59.9, 1e-9);
}
