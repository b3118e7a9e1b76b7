// Without these, a configuration text would give the wrong number of cells, mullions off their
// millimetre positions, door panels that shift the sash codes onto the wrong cells, or a model
// stored from a text that is not a configuration.
#include "catalogue/modelgenerator.h"
#include "geometry/geometrykernel.h"

#include <gtest/gtest.h>

using namespace catalogue;
using namespace geometry;

namespace {

// A line record in millimetres, y up from the bottom of the frame.
struct MmLine {
    // Both axes start at the frame's bottom left corner, so expected values can be read straight
    // off a drawing in millimetres.
    double x1, y1, x2, y2;
};

// Multiplies the record by ModelScale, the millimetres per model unit, and flips Y, because
// records count it down from the top. In a 700 x 2200 frame the scale is 2200 / 160 = 13.75, so a
// record Y of 50.91 is 700 mm down and comes out as 1500. The height is not read from the model:
// pass the real frame height or both y values are shifted.
MmLine inMm(const ModelGeometry& m, int i, double frameHeight) {
    const LineRecord& l = m.LineRecords[i];
    const double s = m.ModelScale;
    return {l.X1 * s, frameHeight - l.Y1 * s, l.X2 * s, frameHeight - l.Y2 * s};
}

// Cells are numbered from 1, since contour 0 is the frame itself, so the first element here
// belongs to cell 1.
std::vector<int> codes(const ModelGeometry& m) {
    std::vector<int> out;
    for (int c = 1; c <= m.ModelCellCount; ++c) {
        out.push_back(m.OpeningCode[c]);
    }
    return out;
}

} // namespace

TEST(ModelGenerator, ConfigurationsGiveCellsAndCodes) {
    struct Case {
        const char* text;
        double width, height;
        int lines;
        std::vector<int> codes;
    };
    // Rows of the table can be checked by hand. "1FF2FFI" is one full-height mullion plus a row
    // mullion in both columns, 3 lines, while "1FF2FI" is one horizontal and one vertical, 2
    // lines. A door panel's cell comes after the sashes of its own row: "1DFF2DFPP" gives 16, 16,
    // 16 for one row and 16, 2, 16 for the other.
    const Case cases[] = {
        {"1FO", 1400, 1500, 1, {16, 8}},
        {"1F2F", 700, 2200, 1, {16, 16}},
        {"1PL", 700, 1500, 0, {1}},
        {"1POLFPOP", 2100, 1500, 2, {9, 16, 10}},
        {"1FF2FFI", 1400, 2200, 3, {16, 16, 16, 16}},
        {"1FF2FI", 1400, 2200, 2, {16, 16, 16}},
        {"1VF2PPO3F", 1400, 2900, 4, {4, 16, 2, 8, 16}},
        {"1DFPL", 1400, 1500, 2, {16, 1, 16}},
        {"1DPOL", 700, 1500, 1, {9}},
        {"1DFF2DFPP", 1400, 2200, 5, {16, 16, 16, 16, 2, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ModelGeometry m;
        const auto g = GenerateModel(m, c.text);
        ASSERT_TRUE(g);
        // The longer side is drawn 160 units long: 1400 x 1500 gives 1500 / 160 = 9.375 mm per
        // unit, and 2100 x 1500 gives 13.125.
        EXPECT_DOUBLE_EQ(m.ModelScale, std::max(c.width, c.height) / 160);
        EXPECT_EQ(m.LineCount, c.lines);
        EXPECT_EQ(codes(m), c.codes);
        // COLSTV counts panel cells too, so "1DFPL" has 3, but "1DPOL" has 1 because its panel
        // line makes no cell.
        EXPECT_EQ(g->COLSTV, static_cast<int>(c.codes.size()));
        EXPECT_EQ(g->Name, c.text);
        EXPECT_EQ(m.CurveLow, 0);
        EXPECT_EQ(m.NextLineOnSash, 0);
        // Vertex 2 of the frame contour is the corner diagonally opposite the origin, so its two
        // coordinates are the frame's whole width and height.
        const auto far = ContourVertex(m, 0, 2);
        ASSERT_TRUE(far);
        EXPECT_NEAR(far->X * m.ModelScale, c.width, 1e-6);
        EXPECT_NEAR(far->Y * m.ModelScale, c.height, 1e-6);
    }
}

TEST(ModelGenerator, MullionPositions) {
    ModelGeometry m;
    ASSERT_TRUE(GenerateModel(m, "1FO"));
    MmLine l = inMm(m, 1, 1500);
    EXPECT_NEAR(l.x1, 700, 1e-6);
    EXPECT_NEAR(l.x2, 700, 1e-6);
    // A contour repeats its first corner at the end, so a rectangular cell has five points.
    EXPECT_EQ(m.ContourX[1].size(), 5);
    // The cell ends on the mullion's own line, 700 / 9.375 = 74.67 units from the left. Contours
    // hold their numbers as text, and the tolerance here is wider than for line records.
    EXPECT_NEAR(*ContourValue(m.ContourX[1][1]) * m.ModelScale, 700, 1e-4);

    ASSERT_TRUE(GenerateModel(m, "1F2F"));
    l = inMm(m, 1, 2200);
    EXPECT_NEAR(l.y1, 1500, 1e-6); // the upper row is 700 high
    EXPECT_NEAR(l.y2, 1500, 1e-6);
    EXPECT_NEAR(l.x1, 0, 1e-6);
    EXPECT_NEAR(l.x2, 700, 1e-6);

    // Continuous: one full-height mullion, then the row mullions per column, right column first.
    ASSERT_TRUE(GenerateModel(m, "1FF2FFI"));
    l = inMm(m, 1, 2200);
    EXPECT_NEAR(l.x1, 700, 1e-6);
    EXPECT_NEAR(l.y1, 2200, 1e-6);
    EXPECT_NEAR(l.y2, 0, 1e-6);
    l = inMm(m, 2, 2200);
    EXPECT_NEAR(l.y1, 1500, 1e-6);
    EXPECT_NEAR(l.x1, 700, 1e-6);
    EXPECT_NEAR(l.x2, 1400, 1e-6);

    // Rows differ: "I" is ignored, the horizontal mullion runs the whole width.
    ASSERT_TRUE(GenerateModel(m, "1FF2FI"));
    l = inMm(m, 1, 2200);
    EXPECT_NEAR(l.x1, 0, 1e-6);
    EXPECT_NEAR(l.x2, 1400, 1e-6);
}

TEST(ModelGenerator, DoorPanels) {
    ModelGeometry m;
    ASSERT_TRUE(GenerateModel(m, "1DFPL"));
    const MmLine panel = inMm(m, 2, 1500);
    EXPECT_NEAR(panel.y1, 500, 1e-6);
    EXPECT_NEAR(panel.x1, 0, 1e-6);
    EXPECT_NEAR(panel.x2, 700, 1e-6);
    EXPECT_EQ(m.LineRecords[2].NASTVOR, 0);
    // The panel cell is the lower part of the door.
    const auto box = GetDimOfSTVORKA(m, 3);
    // The box is in model units with Y growing downwards, so a panel whose top is 500 mm above the
    // floor of a 1500 mm frame starts at 1000.
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->MinY * m.ModelScale, 1000, 1e-4);

    ASSERT_TRUE(GenerateModel(m, "1DPOL"));
    ASSERT_EQ(m.LineCount, 1);
    EXPECT_EQ(m.LineRecords[1].NASTVOR, 1); // belongs to the sash, no cell of its own
    EXPECT_NEAR(inMm(m, 1, 1500).y1, 500, 1e-6);
    EXPECT_EQ(m.ModelCellCount, 1);
}

TEST(ModelGenerator, InvalidTextsChangeNothing) {
    ModelGeometry m;
    // A valid model is in place first, so the checks below can tell a refused text from one that
    // had already cleared or changed something.
    ASSERT_TRUE(GenerateModel(m, "1FO"));
    const int lines = m.LineCount;
    const int segments = m.t1.count();
    // Among the refused texts are an empty one, unknown letters, a lone P, a skipped or repeated
    // row number, a missing first number, a row without sashes, a sixth row and an overlong row.
    for (const char* bad : {"", "1FX", "1F?", "1P", "1FO3F", "1F1F", "F1F", "FO", "1F2", "1F2F3F4F5F6F",
                            "1FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseModelConfiguration(bad));
        EXPECT_FALSE(GenerateModel(m, bad));
        EXPECT_EQ(m.LineCount, lines);
        EXPECT_EQ(m.t1.count(), segments);
    }
    // The accepted side of the limits: five rows pass where six were refused, also with many
    // sashes in them.
    EXPECT_TRUE(ParseModelConfiguration("1F2F3F4F5F"));
    EXPECT_TRUE(ParseModelConfiguration("1FFFFFFFF2FFFFFFFF3FFFFFFFF4FFFFFFFF5FFFFFFFF"));
}

TEST(ModelGenerator, StoredRows) {
    ModelGeometry m;
    const auto g = GenerateModel(m, "1FO");
    ASSERT_TRUE(g);
    // The mullion, then the four frame edges.
    ASSERT_EQ(g->Lines.size(), 5u);
    EXPECT_EQ(g->Lines[0].TYP, 0);
    EXPECT_EQ(g->Lines[0].ID1, m.LineRecords[1].ID1);
    EXPECT_EQ(g->Lines[1].TYP, -1);
    EXPECT_FALSE(g->Lines[1].ID1.has_value());
    // The first frame edge runs the whole width, 149.33 units, because the height is the longer
    // side and takes the 160.
    EXPECT_DOUBLE_EQ(g->Lines[1].X2, 160 * 1400.0 / 1500);
    ASSERT_EQ(g->Cells.size(), 2u);
    EXPECT_EQ(g->Cells[0].NOUG, 1);
    EXPECT_EQ(g->Cells[0].TIP, 16);
    EXPECT_EQ(g->Cells[0].U90, 1);
    EXPECT_EQ(g->Cells[0].XL, 0);
    EXPECT_EQ(g->Cells[0].YL, 0);
    // Cell corners are stored as whole units, unlike line ends: 700 / 9.375 = 74.67 becomes 75.
    EXPECT_EQ(g->Cells[0].XR, RoundToInt(700 / m.ModelScale));
    EXPECT_EQ(g->Cells[0].YR, 160);
    EXPECT_EQ(g->Cells[1].TIP, 8);
}

TEST(ModelGenerator, StoresOnlyValidTexts) {
    struct Recorder : GeneratedModelStore {
        std::vector<GeneratedModel> stored;
        // Set to false, this plays a catalogue that refuses the model.
        bool accept = true;
        bool store(const GeneratedModel& g) override {
            if (accept) {
                stored.push_back(g);
            }
            return accept;
        }
    } store;
    ModelGeometry m;
    EXPECT_TRUE(GenerateAndStoreModel(m, "1FO", store));
    EXPECT_FALSE(GenerateAndStoreModel(m, "1FX", store));
    ASSERT_EQ(store.stored.size(), 1u);
    EXPECT_EQ(store.stored[0].Name, "1FO");
    EXPECT_EQ(store.stored[0].COLSTV, 2);
    // The text is valid this time, so the false result can come from the store alone.
    store.accept = false;
    EXPECT_FALSE(GenerateAndStoreModel(m, "1F", store));
}
