// Without these, a shtulp could be put on a tilting sash or on a line that is not a whole sash
// side, and two sashes hinged on one mullion would reach the calculation.
#include "geometry/cellfinder.h"
#include "geometry/lineplacer.h"
#include "geometry/outline.h"
#include "geometry/shtulps.h"

#include "editortestsupport.h"

#include <gtest/gtest.h>

using namespace geometry;
using geometry::testing::ScriptedPrompt;

namespace {

// Two sashes side by side (1400 x 1500 mm) separated by a vertical mullion at 700 mm.
void twoCells(ModelGeometry& m, byte left, byte right) {
    CreateRWM(m, {1400, 1500});
    LinePlacer placer(m);
    placer.y_lineExecute();
    placer.MoveTo({700 / m.ModelScale, 80});
    ASSERT_TRUE(placer.AddImpExecute());
    m.ModelCellCount = 0;
    FindUgols(m);
    ASSERT_EQ(m.ModelCellCount, 2);
    m.OpeningCode[1] = left;
    m.OpeningCode[2] = right;
}

} // namespace

TEST(AddImp, PlacesTheCandidateWithoutSizesOrUndo) {
    ModelGeometry m;
    CreateRWM(m, {1400, 1500});
    LinePlacer placer(m);
    placer.y_lineExecute();
    placer.MoveTo({700 / m.ModelScale, 80});
    m.NextLineTyp = -1;
    ASSERT_TRUE(placer.AddImpExecute());
    EXPECT_EQ(m.UndoDepth, 0);
    ASSERT_EQ(m.LineCount, 1);
    EXPECT_EQ(m.LineRecords[1].TYP, -1);
    EXPECT_DOUBLE_EQ(m.LineRecords[1].X1 * m.ModelScale, 700);
    EXPECT_EQ(m.t1.count(), 7);
    EXPECT_EQ(m.t.count(), 6);
    // Start split: first piece dimensioned. End split after a straight start split: the first
    // piece keeps its flag and the second gets none.
    EXPECT_EQ(m.t1.findById(1)->RASM, 1);
    EXPECT_EQ(m.t1.findById(3)->RASM, 0);
    EXPECT_EQ(m.t1.findById(7)->RASM, 0);

    placer.MoveTo({200, 80}); // outside: nothing to place
    EXPECT_FALSE(placer.AddImpExecute());
    EXPECT_EQ(m.LineCount, 1);
}

TEST(Shtulp, LeftChoiceMakesTheLeftSashCarryIt) {
    ModelGeometry m;
    twoCells(m, OpeningTurnLeft, OpeningTurnRight);
    ScriptedPrompt prompt;
    prompt.sides = {ShtulpLeft};
    SetupShtulp(m, prompt);
    ASSERT_EQ(prompt.offered.size(), 1u);
    EXPECT_EQ(prompt.offered[0], std::make_pair(true, true));
    const LineRecord& line = m.LineRecords[1];
    EXPECT_EQ(line.Shtulp, 1);
    EXPECT_EQ(line.Cell1, 1);
    EXPECT_EQ(line.Cell2, 2);
    EXPECT_EQ(m.CellNumberMap[1], 2);
    EXPECT_EQ(m.ShtulpType(1), 1);
    EXPECT_EQ(m.ShtulpType(2), 2);

    // Running again starts from no shtulp and asks again.
    prompt.sides = {ShtulpNone};
    SetupShtulp(m, prompt);
    EXPECT_EQ(prompt.offered.size(), 2u);
    EXPECT_EQ(m.LineRecords[1].Shtulp, 0);
    EXPECT_EQ(m.CellNumberMap[1], 1);
}

TEST(Shtulp, OfferedSidesFollowTilting) {
    struct Case {
        byte left, right;
        bool asked, leftPossible, rightPossible;
    };
    const Case cases[] = {
        {OpeningTurnLeft | OpeningTilt, OpeningTurnRight, true, false, true}, // 9 and 2
        {OpeningTurnLeft, OpeningTurnRight | OpeningTilt, true, true, false}, // 1 and 10
        {OpeningTurnLeft | OpeningTilt, OpeningTurnRight | OpeningTilt, false, false, false},
        {OpeningTurnRight, OpeningTurnLeft, false, false, false}, // hinges meet: no shtulp
        {OpeningFixed, OpeningTurnRight, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.left) * 100 + c.right);
        ModelGeometry m;
        twoCells(m, c.left, c.right);
        ScriptedPrompt prompt;
        prompt.sides = {ShtulpLeft}; // refused when "Левый" is not offered
        SetupShtulp(m, prompt);
        ASSERT_EQ(prompt.offered.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(prompt.offered[0], std::make_pair(c.leftPossible, c.rightPossible));
            EXPECT_EQ(m.LineRecords[1].Shtulp, c.leftPossible ? 1 : 0);
        } else {
            EXPECT_EQ(m.LineRecords[1].Shtulp, 0);
        }
    }
}

TEST(Shtulp, MullionShorterThanTheSashSideIsNotOffered) {
    ModelGeometry m;
    twoCells(m, OpeningFixed, OpeningFixed);
    LinePlacer placer(m);
    placer.X_lineExecute();
    placer.MoveTo({120, 80}); // across the right cell only
    ASSERT_TRUE(placer.AddImpExecute());
    m.ModelCellCount = 0;
    FindUgols(m);
    ASSERT_EQ(m.ModelCellCount, 3);
    for (int c = 1; c <= 3; ++c) {
        const auto box = GetDimOfSTVORKA(m, c);
        m.OpeningCode[c] = box->MinX == 0 ? OpeningTurnLeft : OpeningTurnRight;
    }
    ScriptedPrompt prompt;
    SetupShtulp(m, prompt);
    EXPECT_TRUE(prompt.offered.empty());
}

TEST(HingeCheck, TwoSashesHingedOnOneMullion) {
    struct Case {
        byte left, right;
        bool conflict;
    };
    const Case cases[] = {
        {OpeningTurnRight, OpeningTurnLeft, true},
        {OpeningTurnRight | OpeningTilt, OpeningTurnLeft | OpeningTilt, true}, // 10 and 9
        {OpeningTurnLeft, OpeningTurnRight, false},
        {OpeningTurnRight, OpeningFixed, false},
        {OpeningTilt, OpeningTurnLeft, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.left) * 100 + c.right);
        ModelGeometry m;
        twoCells(m, c.left, c.right);
        ScriptedPrompt prompt;
        EXPECT_EQ(CheckPOS(m, prompt), !c.conflict);
        if (c.conflict) {
            ASSERT_EQ(prompt.errors.size(), 1);
            EXPECT_EQ(prompt.errors[0], "Невозможно установить две створки петлями на один импост!");
            EXPECT_EQ(m.SizesCancelled, 1);
            EXPECT_EQ(m.SizeEntryCancelled, 1);
        } else {
            EXPECT_TRUE(prompt.errors.isEmpty());
            EXPECT_EQ(m.SizesCancelled, 0);
        }
    }
}
