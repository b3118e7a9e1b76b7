// Without these, partition posts and rails would be written at wrong places or twice, a post at the
// right side would be doubled, and bay widths past the wall would put posts outside it.
#include "geometry/partition.h"

#include <gtest/gtest.h>

using namespace geometry;

namespace {

// One expected ExtraLine. These coordinates are millimetres, not model units, with y growing
// downwards.
struct Rec {
    double x1, y1, x2, y2;
    int f1, f2, present, kind, outer; // kind -1: not checked
};

void expectLines(const ModelGeometry& m, const std::vector<Rec>& expected) {
    // A fatal failure leaves just this helper, which keeps the loop from reading past the lines
    // that were made.
    ASSERT_EQ(m.ExtraLineCount, static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // ExtraLines starts at 1 and the vector at 0. The order counts as well: a line written in
        // another place fails.
        const ExtraLine& l = m.ExtraLines[static_cast<int>(i) + 1];
        const Rec& e = expected[i];
        EXPECT_DOUBLE_EQ(l.X1, e.x1);
        EXPECT_DOUBLE_EQ(l.Y1, e.y1);
        EXPECT_DOUBLE_EQ(l.X2, e.x2);
        EXPECT_DOUBLE_EQ(l.Y2, e.y2);
        EXPECT_EQ(l.Flag1, e.f1);
        EXPECT_EQ(l.Flag2, e.f2);
        EXPECT_EQ(l.Present, e.present);
        if (e.kind >= 0) {
            EXPECT_EQ(l.Kind, e.kind);
        }
        EXPECT_EQ(l.Outer, e.outer);
    }
}

} // namespace

// The height of 2000 mm sets the scale, 2000 / 160 = 12.5, and the area is in square metres. The
// picture adds 15 pixels, not 60. CurveLow stays 1 although contour 0 is filled.
TEST(Partition, SingleBaySolid) {
    ModelGeometry m;
    PartitionParams p;
    p.Height = 2000;
    p.Width = 1000;
    const auto r = BuildPartition(m, p);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->Area, 2);
    EXPECT_DOUBLE_EQ(m.ModelScale, 12.5);
    EXPECT_EQ(r->Picture, QSize(80 * 3 + 15, 160 * 3 + 15));
    EXPECT_EQ(m.CurveLow, 1);
    EXPECT_EQ(m.ModelCellCount, 0);
    EXPECT_EQ(m.ContourX[0].join(' '), "0 80 80 0 0");
    EXPECT_EQ(m.LineCount, 0);
    expectLines(m, {{0, 0, 0, 2000, 0, 0, 1, 0, 1},
                    {1000, 0, 1000, 2000, 0, 0, 1, 1, 1},
                    {0, 2000, 1000, 2000, 1, 1, 1, 3, 1},
                    {0, 0, 1000, 0, 1, 1, 1, 2, 1}});
}

// The posts start at 0 and run through the 200 mm gap to 1200, while the glazed contour starts at
// 200. A post that is switched off keeps its record with Present 0. Without solid rails the top
// piece comes first and runs from right to left.
TEST(Partition, SingleBayWithGapAndNoSolidRails) {
    ModelGeometry m;
    PartitionParams p;
    p.Dy = 200;
    p.Solid = false;
    p.RightPost = false;
    p.LeftOuter = false;
    ASSERT_TRUE(BuildPartition(m, p));
    EXPECT_NEAR(*ContourValue(m.ContourY[0][0]) * m.ModelScale, 200, 1e-3); // the gap stays above
    EXPECT_NEAR(*ContourValue(m.ContourY[0][2]) * m.ModelScale, 1200, 1e-3);
    expectLines(m, {{0, 0, 0, 1200, 0, 0, 1, 0, 0},
                    {1000, 0, 1000, 1200, 0, 0, 0, 1, 1},
                    {1000, 200, 0, 200, 1, 1, 1, 2, 1},
                    {0, 1200, 1000, 1200, 1, 1, 1, 3, 1}});
}

TEST(Partition, InnerPostsAreModelLines) {
    ModelGeometry m;
    PartitionState state;
    state.params.Width = 1000;
    ASSERT_FALSE(state.setField(PartitionField::N, "3").has_value());
    // Three bays need two widths, because the last bay takes what remains. Even divides in whole
    // millimetres: 1000 / 3 = 333, which leaves 1000 - 666 = 334.
    ASSERT_EQ(state.params.BayWidths.size(), 2u);
    state.Even();
    EXPECT_EQ(state.params.BayWidths, (std::vector<int>{333, 333}));
    state.params.Dy = 100;
    const auto r = BuildPartition(m, state.params);
    ASSERT_TRUE(r);
    ASSERT_EQ(m.LineCount, 2);
    for (int i = 1; i <= 2; ++i) {
        const LineRecord& line = m.LineRecords[i];
        EXPECT_EQ(line.TYP, -1);
        EXPECT_NEAR(line.X1 * m.ModelScale, 333 * i, 1e-9);
        EXPECT_NEAR(line.Y1 * m.ModelScale, 100, 1e-9); // from the top of the glazed part
        EXPECT_NEAR(line.Y2 * m.ModelScale, 1100, 1e-9);
    }
    // The build leaves this at 0 although both of its lines carry TYP -1.
    EXPECT_EQ(m.NextLineTyp, 0);
    // posts, solid bottom, 2 inner posts, 3 top pieces (the last bay 334 wide)
    ASSERT_EQ(m.ExtraLineCount, 8);
    // Entries 1 and 2 are the side posts and 3 is the solid bottom, so 4 is the first inner post
    // and 8 the last top piece.
    EXPECT_EQ(m.ExtraLines[4].Outer, 0);
    EXPECT_EQ(m.ExtraLines[4].Flag1, 0); // dy is not 0
    EXPECT_EQ(m.ExtraLines[4].Flag2, 1);
    EXPECT_DOUBLE_EQ(m.ExtraLines[8].X1, 1000);
    EXPECT_DOUBLE_EQ(m.ExtraLines[8].X2, 666);
}

// The posts stand at the running sums of the widths, 400 and 400 + 600 = 1000, and the second sum
// equals the default width.
TEST(Partition, PostAtTheRightSideIsSkipped) {
    ModelGeometry m;
    PartitionParams p;
    p.N = 3;
    p.BayWidths = {400, 600}; // the second post would stand on the right side
    ASSERT_TRUE(BuildPartition(m, p));
    EXPECT_EQ(m.LineCount, 1);
    EXPECT_EQ(m.ExtraLineCount, 5); // 2 posts, 2 solid rails, 1 inner post
}

// The bay of 1200 exceeds the default width of 1000. Unlike the outline builders, this one reports
// the refusal through an empty result and the message, and it writes nothing to the model.
TEST(Partition, RefusesBaysWiderThanThePartition) {
    ModelGeometry m;
    PartitionParams p;
    p.N = 2;
    p.BayWidths = {1200};
    QString message;
    EXPECT_FALSE(BuildPartition(m, p, &message));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(m.ExtraLineCount, 0);
    EXPECT_TRUE(m.t1.empty());
}

// The setters return a message when they refuse a value and nothing when they accept it. A height
// must be whole and above 0, so "12,5" is refused and "2500,0" is taken; a gap of 0 is allowed.
TEST(Partition, DialogFields) {
    PartitionState state;
    EXPECT_TRUE(state.setField(PartitionField::Height, "0").has_value());
    EXPECT_TRUE(state.setField(PartitionField::Height, "12,5").has_value());
    EXPECT_FALSE(state.setField(PartitionField::Height, "2500,0").has_value());
    EXPECT_EQ(state.params.Height, 2500);
    EXPECT_FALSE(state.setField(PartitionField::Dy, "0").has_value());
    // Four bays have widths 1 to 3, so index 4 is refused. Going down to two bays drops the
    // surplus widths.
    state.setN(4);
    EXPECT_FALSE(state.setBayWidth(3, "250").has_value());
    EXPECT_TRUE(state.setBayWidth(4, "250").has_value());
    state.setN(2);
    EXPECT_EQ(state.params.BayWidths.size(), 1u);
    ModelGeometry m;
    PartitionState::cancel(m);
    EXPECT_EQ(m.SizesCancelled, 1);
    EXPECT_EQ(m.EditorMode, 1);
}

TEST(Partition, InnerPostUnderAHighGap) {
    ModelGeometry m;
    PartitionParams p;
    p.Dy = 1500; // the glazed part starts far below the top
    p.N = 2;
    p.BayWidths = {500};
    ASSERT_TRUE(BuildPartition(m, p));
    ASSERT_EQ(m.LineCount, 1);
    // The post starts below the gap, at 1500 mm from the top of the wall and not from the top of
    // the glazing.
    EXPECT_NEAR(m.LineRecords[1].Y1 * m.ModelScale, 1500, 1e-9);
}
