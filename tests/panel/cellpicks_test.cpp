// The equalise tab: picks that land in the wrong cell, a row/column check that lets a diagonal
// through, or an equalisation that moves the outer frame would each change the construction the
// user did not ask to change.
#include "base/errors.h"
#include "geometry/geometrykernel.h"
#include "geometry/tolerance.h"
#include "panel/cellpicks.h"
#include "panelmodels.h"

#include <gtest/gtest.h>

using namespace panel;
using namespace paneltest;

namespace {

// A 2 x 2 block of cells, 50 units each.
void block(geometry::ModelGeometry& m) {
    m.ModelScale = 10;
    for (double y : {0.0, 50.0})
        for (double x : {0.0, 50.0})
            cell(m, {{x, y}, {x + 50, y}, {x + 50, y + 50}, {x, y + 50}}, geometry::OpeningTurnLeft);
}

} // namespace

// Without it two sashes of 500 and 700 mm stay unequal, or the right-hand frame edge moves.
TEST(Equalise, TwoSashesSideBySideEndEqualWithTheFarOneTakingTheRest) {
    Panel p;
    sashesInARow(p.model, 120, 100, {50});
    p.make();
    p.panel->TabSheet5Show();
    EXPECT_EQ(p.panel->Image1DoubleClick(5 + 20, 5 + 50), 1);
    EXPECT_EQ(p.panel->Image1DoubleClick(5 + 90, 5 + 50), 2);
    p.panel->Normalize();
    ASSERT_TRUE(p.prompt.errors.isEmpty()) << p.prompt.errors.join(u'\n').toStdString();
    const auto units = measure(p.model);
    EXPECT_NEAR(units[1].width, 600, 1);
    EXPECT_NEAR(units[2].width, 600, 1);
    EXPECT_DOUBLE_EQ(geometry::GetMaxXX(p.model), 120);                // the frame keeps its width
    EXPECT_EQ(p.panel->CellSelected[1] + p.panel->CellSelected[2], 0); // picks cleared afterwards
    EXPECT_GT(p.model.SegmentCount, 0);
}

// Without it an equalisation that cannot settle (here the calculation always measures 598 and 602 mm
// sizes) stopped at its limit of passes without a word, as if the sashes were equal.
TEST(Equalise, AnEqualisationThatCannotSettleStopsAndSaysSo) {
    Panel p;
    sashesInARow(p.model, 120, 100, {50});
    p.services.runCalculation = [&p](panel::ConstructionPanel& panel) {
        ++p.runs;
        panel.glazingUnits = measure(panel.model);
        if (panel.glazingUnits.size() > 2) {
            panel.glazingUnits[1].width = 598;
            panel.glazingUnits[2].width = 602;
        }
        return MaterialList{};
    };
    p.make();
    p.panel->TabSheet5Show();
    p.panel->Image1DoubleClick(5 + 20, 5 + 50);
    p.panel->Image1DoubleClick(5 + 90, 5 + 50);
    const int before = p.runs;
    p.panel->Normalize();
    EXPECT_TRUE(p.prompt.errors.isEmpty()) << p.prompt.errors.join(u'\n').toStdString();
    // Two picks: at most 4 x 2 + 4 = 12 passes, each moving once and calculating once, after the
    // calculation that finds the target.
    EXPECT_EQ(p.runs - before, 1 + 12);
    ASSERT_EQ(p.prompt.warnings.size(), 1);
    EXPECT_TRUE(p.prompt.warnings[0].contains(QStringLiteral("не удалось уравнять")))
        << p.prompt.warnings[0].toStdString();
    EXPECT_DOUBLE_EQ(geometry::GetMaxXX(p.model), 120); // the frame keeps its width
}

// Without it a single pick recalculates and "equalises" nothing, or raises the wrong message.
TEST(Equalise, FewerThanTwoPicksIsRefusedWithoutCalculating) {
    Panel p;
    sashesInARow(p.model, 120, 100, {50});
    p.make();
    const int before = p.runs;
    p.panel->Image1DoubleClick(5 + 20, 5 + 50);
    p.panel->Normalize();
    EXPECT_EQ(p.prompt.errors, QStringList{QStringLiteral("Не выбраны створки !")});
    EXPECT_EQ(p.runs, before);
}

// Without it a diagonal pick would be equalised as if it were a row.
TEST(Equalise, RowColumnCheckTellsRowsColumnsAndRefusesTheRest) {
    geometry::ModelGeometry m;
    block(m);
    struct Case {
        std::vector<int> cells;
        int expected; // 1 row, 2 column, 0 refused
    };
    const std::vector<Case> cases{{{1, 2}, 1},       {{1, 3}, 2}, {{1, 4}, 0},
                                  {{1, 2, 3, 4}, 0}, {{2}, 1},    {{}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.cells));
        CellPicks picks{};
        for (int i : c.cells)
            picks[std::size_t(i)] = 1;
        if (c.expected == 0) {
            EXPECT_THROW(CheckSTVForNormalize(m, picks, 10000), EMathError);
            continue;
        }
        const RowOrColumn r = CheckSTVForNormalize(m, picks, 10000);
        EXPECT_EQ(r.isRow, c.expected == 1);
        EXPECT_EQ(r.isColumn, c.expected == 2);
    }
}

// Without it cells of different heights in one row would pass a tight check.
TEST(Equalise, SizesBeyondTheToleranceAreNeitherRowNorColumn) {
    geometry::ModelGeometry m;
    m.ModelScale = 10;
    cell(m, {{0, 0}, {50, 0}, {50, 40}, {0, 40}}, 1);
    cell(m, {{0, 40}, {50, 40}, {50, 100}, {0, 100}}, 1);
    CellPicks picks{};
    picks[1] = picks[2] = 1;
    EXPECT_THROW(CheckSTVForNormalize(m, picks, 100), EMathError); // 400 and 600 mm
    EXPECT_TRUE(CheckSTVForNormalize(m, picks, 10000).isColumn);
}

// Without it a click would pick a cell the panel cannot equalise.
TEST(Equalise, OnlyCellsThatCanCarryASashArePicked) {
    geometry::ModelGeometry m;
    block(m);
    m.CellIsOrthogonal[2] = 0;
    m.FixedAllowed[3] = 0;                         // crossed by a shtulp
    EXPECT_EQ(pickableCellAt(m, 5 + 3, 5 + 3), 1); // 3 pixels inside the outline
    EXPECT_EQ(pickableCellAt(m, 5 + 75, 5 + 25), 0);
    EXPECT_EQ(pickableCellAt(m, 5 + 25, 5 + 75), 0);
    EXPECT_EQ(pickableCellAt(m, 5 + 75, 5 + 75), 4);
    EXPECT_EQ(pickableCellAt(m, 200, 200), 0);
}

// Without it the marks of an arched cell would sit on its chord, or an up button still draw.
TEST(Equalise, MarksFollowTheButtonsAndTheArc) {
    geometry::ModelGeometry m;
    m.ModelScale = 10;
    m.ContourCount = m.ModelCellCount = 1;
    contour(m, 1, {{0, 60}, {90, 60}}, {30, 0}); // one arc edge and the chord back
    OpeningButtons b;
    b.down[4] = true; // "Глухое" only
    geometry::RecordingCanvas canvas;
    const QPoint number = RisovSost(canvas, m, 1, b, Qt::black);
    // Mean (45, 60), moved by 20/3 down for an arc running to the right with a positive radius.
    EXPECT_EQ(number, QPoint(45 + 5 - 3, geometry::RoundToInt(60 + 20.0 / 3) + 5 - 6));
    int blackCross = 0, whiteCircle = 0;
    for (const auto& pr : canvas.primitives) {
        if (pr.kind == geometry::CanvasPrimitive::Line && pr.pen.Style == Qt::DotLine &&
            pr.pen.Color == Qt::black)
            ++blackCross;
        if (pr.kind == geometry::CanvasPrimitive::Arc && pr.pen.Color == Qt::white)
            ++whiteCircle;
    }
    EXPECT_EQ(blackCross, 2);
    EXPECT_EQ(whiteCircle, 1);
}

// Without it a failing opening editor would leave the construction marked as calculated.
TEST(Equalise, ChangingOpeningTypesMarksTheConstructionChangedEvenOnFailure) {
    Panel p;
    sashesInARow(p.model, 120, 100, {50});
    int editors = 0;
    p.services.openingTypes = [&] {
        ++editors;
        throw EMathError(QStringLiteral("сбой"));
    };
    p.make();
    p.panel->ConstrCalculated = true;
    p.panel->PricesCalculated = true;
    p.model.CurrentCell = 2;
    EXPECT_THROW(p.panel->ChOpenTypes(), EMathError);
    EXPECT_EQ(editors, 1);
    EXPECT_EQ(p.model.CurrentCell, 0);
    EXPECT_FALSE(p.panel->ConstrCalculated);
    EXPECT_FALSE(p.panel->PricesCalculated);
}
