// Without these, a typed size would land in the wrong place, a line could be placed with a loose
// end, a cancelled entry would still change the model, and undo would leave split segments behind.
#include "geometry/cellfinder.h"
#include "geometry/lineplacer.h"
#include "geometry/outline.h"

#include "editortestsupport.h"

#include <gtest/gtest.h>

using namespace geometry;
using geometry::testing::ScriptedPrompt;

namespace {

// 1600 x 1000 mm: 160 x 100 units, scale 10. Segments 1 top, 2 right, 3 bottom, 4 left.
class LinePlacerTest : public ::testing::Test {
protected:
    void SetUp() override { CreateRWM(m, {1600, 1000}); }

    std::vector<SegmentRow> segments() const { return m.t1.rows; }

    ModelGeometry m;
    LinePlacer placer{m};
    ScriptedPrompt prompt;
};

bool sameRows(const std::vector<SegmentRow>& a, const std::vector<SegmentRow>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].ID != b[i].ID || a[i].X1 != b[i].X1 || a[i].Y1 != b[i].Y1 || a[i].X2 != b[i].X2 ||
            a[i].Y2 != b[i].Y2 || a[i].R != b[i].R || a[i].AI != b[i].AI) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST_F(LinePlacerTest, VerticalToolRunsBetweenTheSegmentsAboveAndBelow) {
    placer.y_lineExecute();
    placer.Movef(150, 120); // model (50, 40)
    EXPECT_EQ(placer.caption(), "150 120");
    ASSERT_TRUE(placer.hasCandidate());
    EXPECT_EQ(m.CandidateHitIds[0], 1); // top
    EXPECT_EQ(m.CandidateHitIds[1], 3); // bottom; the vertical sides never end it
    EXPECT_DOUBLE_EQ(m.CandidateLine.X1, 50);
    EXPECT_DOUBLE_EQ(m.CandidateLine.Y1, 0);
    EXPECT_DOUBLE_EQ(m.CandidateLine.X2, 50);
    EXPECT_DOUBLE_EQ(m.CandidateLine.Y2, 100);

    placer.X_lineExecute();
    placer.MoveTo({50, 40});
    EXPECT_EQ(m.CandidateHitIds[0], 4);
    EXPECT_EQ(m.CandidateHitIds[1], 2);
}

TEST_F(LinePlacerTest, LaterSegmentWinsATie) {
    SegmentRow copy = m.t1.rows[0]; // the top edge drawn twice
    copy.ID = m.NewLocalId("POINTS");
    m.t1.append(copy);
    placer.y_lineExecute();
    placer.MoveTo({50, 40});
    EXPECT_EQ(m.CandidateHitIds[0], copy.ID);
}

// Before, the size entry always proposed the middle of the segment, wherever the user clicked.
TEST_F(LinePlacerTest, TheSizeEntryProposesWhereTheUserClicked) {
    struct Case {
        double x;
        bool equalParts;
        int divisor;
        int proposed;
    } cases[] = {{25, false, 2, 250}, {80, false, 2, 800}, {150, false, 2, 1500}, {25, true, 2, 800},
                 {25, true, 4, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        prompt.requests.clear();
        prompt.sizes = {}; // cancel: only the proposal matters
        placer.ProposeEqualParts = c.equalParts;
        placer.SizeDefaultDivisor = c.divisor;
        placer.y_lineExecute();
        placer.MoveTo({c.x, 40});
        EXPECT_FALSE(placer.Place(prompt));
        ASSERT_EQ(prompt.requests.size(), 1u);
        EXPECT_EQ(prompt.requests[0].Default, c.proposed);
    }
    EXPECT_EQ(m.LineCount, 0);
}

TEST_F(LinePlacerTest, MullionAtATypedDistance) {
    placer.y_lineExecute();
    placer.MoveTo({50, 40});
    prompt.sizes = {700};
    ASSERT_TRUE(placer.Place(prompt));
    ASSERT_EQ(prompt.requests.size(), 1u);
    EXPECT_EQ(prompt.requests[0].SegmentId, 1);
    EXPECT_EQ(prompt.requests[0].Length, 1599);
    EXPECT_EQ(prompt.requests[0].Maximum, 1600);
    // Proposed where the pointer stands: 50 units of a scale of 10.
    EXPECT_EQ(prompt.requests[0].Default, 500);
    EXPECT_EQ(placer.SizeDefaultDivisor, 2);
    ASSERT_EQ(m.LineCount, 1);
    const LineRecord& line = m.LineRecords[1];
    EXPECT_DOUBLE_EQ(line.X1, 70);
    EXPECT_DOUBLE_EQ(line.Y1, 0);
    EXPECT_DOUBLE_EQ(line.X2, 70);
    EXPECT_DOUBLE_EQ(line.Y2, 100);
    EXPECT_EQ(line.ID1, 1);
    EXPECT_EQ(line.ID2, 3);
    EXPECT_DOUBLE_EQ(line.StartAngle, 90);
    EXPECT_DOUBLE_EQ(line.EndAngle, 90);
    EXPECT_EQ(m.UndoDepth, 1);
    EXPECT_EQ(m.UndoCounts[1], 3);
    EXPECT_EQ(m.t1.count(), 7);
    // The top edge now ends at the mullion and a piece with AI = 1 runs on.
    EXPECT_DOUBLE_EQ(m.t1.findById(1)->X2, 70);
    EXPECT_EQ(m.t1.findById(1)->RASM, 1);
    const SegmentRow* piece = m.t1.findById(6);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->AI, 1);
    EXPECT_DOUBLE_EQ(piece->X1, 70);
    EXPECT_DOUBLE_EQ(piece->X2, 160);

    m.ModelCellCount = 0;
    FindUgols(m);
    ASSERT_EQ(m.ModelCellCount, 2);
    EXPECT_EQ(m.ContourX[1].join(' '), "0 70 70 0 0");
    EXPECT_EQ(m.ContourY[1].join(' '), "0 0 100 100 0");
    EXPECT_EQ(m.ContourX[2].join(' '), "70 160 160 70 70");
}

TEST_F(LinePlacerTest, ExtraDrawingSizesDimensionTheSecondPieces) {
    placer.ExtraDrawingSizes = true;
    placer.y_lineExecute();
    placer.MoveTo({50, 40});
    prompt.sizes = {700};
    ASSERT_TRUE(placer.Place(prompt));
    EXPECT_EQ(m.t1.findById(1)->RASM, 1);
    EXPECT_EQ(m.t1.findById(6)->RASM, 1); // the piece after the start
    EXPECT_EQ(m.t1.findById(7)->RASM, 0); // after the end: only the old flag
}

TEST_F(LinePlacerTest, SecondLineEndsExactlyOnTheFirst) {
    placer.y_lineExecute();
    placer.MoveTo({50, 40});
    prompt.sizes = {700};
    ASSERT_TRUE(placer.Place(prompt));
    placer.X_lineExecute();
    placer.MoveTo({30, 50});
    EXPECT_EQ(m.CandidateHitIds[0], 4);
    EXPECT_DOUBLE_EQ(m.CandidateLine.X2, 70); // stops at the mullion, not the far side
    // The left edge runs upwards: 300 mm from its first point is 700 mm from the top.
    prompt.sizes = {300};
    ASSERT_TRUE(placer.Place(prompt));
    const LineRecord& line = m.LineRecords[2];
    EXPECT_DOUBLE_EQ(line.Y1, 70);
    EXPECT_DOUBLE_EQ(line.Y2, 70);
    EXPECT_DOUBLE_EQ(line.X2, 70);
    m.ModelCellCount = 0;
    FindUgols(m);
    EXPECT_EQ(m.ModelCellCount, 3);
}

TEST_F(LinePlacerTest, FullLengthAndZeroPutTheLineOnTheSegmentEnds) {
    for (const int size : {0, 1600}) {
        SCOPED_TRACE(size);
        ModelGeometry model;
        CreateRWM(model, {1600, 1000});
        LinePlacer p(model);
        ScriptedPrompt answers;
        p.y_lineExecute();
        p.MoveTo({50, 40});
        answers.sizes = {size};
        ASSERT_TRUE(p.Place(answers));
        EXPECT_DOUBLE_EQ(model.LineRecords[1].X1, size == 0 ? 0 : 160);
        model.ModelCellCount = 0;
        FindUgols(model);
        EXPECT_EQ(model.ModelCellCount, 1); // the zero-length piece is dropped
    }
}

TEST_F(LinePlacerTest, NothingIsPlacedWithoutBothEnds) {
    const auto before = segments();
    placer.y_lineExecute();
    placer.MoveTo({200, 40}); // right of the outline: the line crosses nothing
    EXPECT_FALSE(placer.hasCandidate());
    EXPECT_EQ(m.CandidateHitIds[0], -1);
    EXPECT_EQ(m.CandidateHitIds[1], -1);
    prompt.sizes = {700};
    EXPECT_FALSE(placer.Place(prompt));
    EXPECT_TRUE(prompt.requests.empty());
    EXPECT_TRUE(sameRows(segments(), before));
    EXPECT_EQ(m.LineCount, 0);

    placer.MoveTo({50, 40});
    m.DrawTool = 0; // no tool: nothing either
    EXPECT_FALSE(placer.Place(prompt));
}

TEST_F(LinePlacerTest, CancelledEntryChangesNothing) {
    const auto before = segments();
    placer.y_lineExecute();
    placer.MoveTo({50, 40});
    prompt.sizes = {std::nullopt};
    EXPECT_FALSE(placer.Place(prompt));
    EXPECT_EQ(m.SizeEntryCancelled, 1);
    EXPECT_TRUE(sameRows(segments(), before));
    EXPECT_EQ(m.LineCount, 0);
    EXPECT_EQ(m.UndoDepth, 0);
    EXPECT_EQ(m.t.count(), 4);
}

TEST_F(LinePlacerTest, SlantedLineNeedsTwoEntries) {
    ASSERT_TRUE(placer.C_lineExecute("45"));
    placer.MoveTo({80, 50});
    ASSERT_TRUE(placer.hasCandidate());
    const auto before = segments();
    prompt.sizes = {500, std::nullopt};
    EXPECT_FALSE(placer.Place(prompt));
    EXPECT_EQ(prompt.requests.size(), 2u);
    EXPECT_TRUE(sameRows(segments(), before));
    EXPECT_EQ(m.LineCount, 0);

    placer.MoveTo({80, 50});
    prompt.sizes = {500, 600};
    ASSERT_TRUE(placer.Place(prompt));
    ASSERT_EQ(m.LineCount, 1);
    // Both ends sit on their segments at the typed distances from the first points.
    const LineRecord& line = m.LineRecords[1];
    const SegmentRow* s = m.t1.findById(line.ID1);
    const SegmentRow* e = m.t1.findById(line.ID2);
    ASSERT_TRUE(s && e);
    EXPECT_NEAR(std::hypot(line.X1 - s->X1, line.Y1 - s->Y1) * m.ModelScale, 500, 1e-6);
    EXPECT_NEAR(std::hypot(line.X2 - e->X1, line.Y2 - e->Y1) * m.ModelScale, 600, 1e-6);
}

TEST_F(LinePlacerTest, UndoRestoresTheSplitSegments) {
    const auto before = segments();
    placer.y_lineExecute();
    placer.MoveTo({50, 40});
    prompt.sizes = {700};
    ASSERT_TRUE(placer.Place(prompt));
    ASSERT_TRUE(placer.CanceldExecute());
    EXPECT_TRUE(sameRows(segments(), before));
    EXPECT_EQ(m.LineCount, 0);
    EXPECT_EQ(m.t.count(), 4);
    EXPECT_EQ(m.UndoDepth, 0);
    EXPECT_FALSE(placer.CanceldExecute());
}

TEST_F(LinePlacerTest, UndoOfAGlazingBarTakesTheBarAway) {
    m.BarDrawMode = 1;
    m.BarDrawName = "Шпросс 18";
    m.BarDrawWidth = 17.6;
    placer.X_lineExecute();
    placer.MoveTo({50, 40});
    prompt.sizes = {500};
    ASSERT_TRUE(placer.Place(prompt));
    EXPECT_EQ(m.LineCount, 0);
    ASSERT_EQ(m.ShprossCount, 1);
    EXPECT_EQ(m.ShprossLines[1].Width, 18);
    EXPECT_EQ(m.t1.rows.back().AI, -1);
    EXPECT_EQ(m.UndoCounts[1], 1); // no segment is split
    ASSERT_TRUE(placer.CanceldExecute());
    EXPECT_EQ(m.ShprossCount, 0);
    EXPECT_EQ(m.t.count(), 4);
    EXPECT_EQ(m.t1.count(), 4);
}

TEST_F(LinePlacerTest, SlantedToolAngle) {
    EXPECT_FALSE(placer.C_lineExecute("сорок"));
    EXPECT_EQ(m.LineAngle, 45);
    EXPECT_EQ(m.DrawTool, 3);
    ASSERT_TRUE(placer.C_lineExecute("179"));
    placer.RotateStep();
    EXPECT_EQ(m.LineAngle, 0);
    ASSERT_TRUE(placer.C_lineExecute("90"));
    placer.MoveTo({50, 40});
    EXPECT_DOUBLE_EQ(m.CandidateLine.X1, 50); // 90 degrees is the vertical tool
    EXPECT_DOUBLE_EQ(m.CandidateLine.X2, 50);
}

TEST_F(LinePlacerTest, InnerMullionOnlyInsideASash) {
    placer.y_lineExecute();
    placer.MoveTo({50, 40});
    prompt.sizes = {800};
    ASSERT_TRUE(placer.Place(prompt));
    m.ModelCellCount = 0;
    FindUgols(m);
    m.ContourCount = m.ModelCellCount;
    m.OpeningCode[1] = 16;
    m.OpeningCode[2] = OpeningTurnLeft;
    m.EditorMode = 2;
    placer.X_lineExecute();
    placer.MoveTo({40, 50}); // in the fixed cell
    prompt.sizes = {500};
    EXPECT_FALSE(placer.Place(prompt));
    ASSERT_EQ(prompt.errors.size(), 1);
    EXPECT_EQ(prompt.errors[0], "На эту створку нельзя поставить внутренний импост!");
    EXPECT_EQ(m.LineCount, 1);

    placer.MoveTo({120, 50}); // in the sash
    prompt.sizes = {500};
    ASSERT_TRUE(placer.Place(prompt));
    EXPECT_EQ(m.LineRecords[2].NASTVOR, 1);
}

TEST(SizeEntry, ButtonsAndTypedValues) {
    SizeEntryState entry(1599, 2);
    EXPECT_EQ(entry.maximum(), 1600);
    EXPECT_EQ(entry.value(), 800);
    EXPECT_EQ(entry.totalText(), "Длина всего отрезка 1600");
    entry.divide(3);
    EXPECT_EQ(entry.value(), 533);
    entry.complement();
    EXPECT_EQ(entry.value(), 1067);
    EXPECT_FALSE(entry.setText("700,0").has_value());
    EXPECT_EQ(entry.value(), 700);
    for (const char* bad : {"700,5", "1601", "-1", "x"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(entry.setText(bad).has_value());
        EXPECT_EQ(entry.value(), 700);
    }
    EXPECT_EQ(SizeEntryState(1599, 4).value(), 400);
}

TEST(LinePlacerArc, LineAcrossAnArchSplitsTheArcAtBothEnds) {
    // A low arch without a rectangular part: the arc and the base. A horizontal line crosses the
    // arc twice, so both of its ends lie on the same segment.
    ModelGeometry m;
    CreateAWM(m, {1600, 400, 1, false}, {});
    m.ModelCellCount = 0;
    FindUgols(m);
    ASSERT_EQ(m.ModelCellCount, 1);
    m.ModelCellCount = 0;
    LinePlacer placer(m);
    placer.X_lineExecute();
    placer.MoveTo({80, 20});
    ASSERT_TRUE(placer.hasCandidate());
    EXPECT_EQ(m.CandidateHitIds[0], m.CandidateHitIds[1]);
    ASSERT_TRUE(placer.AddImpExecute());
    const LineRecord& line = m.LineRecords[1];
    // Each end meets the arc at the angle to its tangent (before, a flat 1.0 was stored, and the
    // mullion was cut as if it stood at 1 degree). Rise 400, width 1600: R = (1600² + 4·400²) /
    // (8·400) = 1000 mm; the line 200 mm below the crown is 800 from the centre and meets the arc
    // 600 to either side, where the radius leans asin(600 / 1000) = 36.87° from the vertical, as
    // the tangent does from the line.
    const auto acute = [](double a) { return a > 90 ? 180 - a : a; };
    EXPECT_NEAR(acute(line.StartAngle), 36.87, 0.01);
    EXPECT_NEAR(acute(line.EndAngle), 36.87, 0.01);
    EXPECT_GT(line.X1, line.X2); // the arc runs from the right: the start is the end nearer to it
    FindUgols(m);
    EXPECT_EQ(m.ModelCellCount, 2); // the cap above the line and the part below
}

TEST(LinePlacerSill, BalconySillMovesOneMillimetreUp) {
    ModelGeometry m;
    BalconySizes b;
    b.Windows = BalconyWindows::Right;
    b.RightWidth = 1200;
    b.RightHeight = 1400;
    b.DoorWidth = 700;
    b.DoorHeight = 2100;
    CreateBWM(m, b, {});
    m.ModelType = 3;
    LinePlacer placer(m);
    placer.Sill = BalconySill{false, true, 0, 1400, 2100, 0};
    placer.X_lineExecute();
    // Across the door, whose right side runs down from the top.
    placer.MoveTo({350 / m.ModelScale, 100});
    ASSERT_TRUE(placer.hasCandidate());
    const SegmentRow* start = m.t1.findById(m.CandidateHitIds[0]);
    ASSERT_NE(start, nullptr);
    const bool down = start->Y2 > start->Y1;
    ScriptedPrompt prompt;
    prompt.sizes = {down ? 1400 : RoundToInt(m.LL(*start)) - 1400};
    ASSERT_TRUE(placer.Place(prompt));
    EXPECT_NEAR(m.LineRecords[1].Y1 * m.ModelScale, 1399, 1e-6);
    EXPECT_EQ(m.CaptureIds[2], 2100);
    EXPECT_EQ(m.CaptureIds[4], m.t1.findById(m.CaptureIds[4])->ID);
    EXPECT_DOUBLE_EQ(m.CapturePoints[2], m.LineRecords[1].Y1);
    EXPECT_DOUBLE_EQ(m.CapturePoints[4], m.LineRecords[1].Y2);
}
