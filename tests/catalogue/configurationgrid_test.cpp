// Without these the grid could number empty rows, add continuous mullions to rows that differ,
// or draw a template picture without the door panel and its two crosses.
#include "catalogue/configurationgrid.h"

#include <gtest/gtest.h>

namespace {

using catalogue::ConfigurationGrid;

// One grid row to fill: cells start at column 0, and an empty string leaves a gap there.
struct Row {
    int row;
    QStringList cells;
};

// Fills a new grid cell by cell, each time with a selection whose two corners are the same cell.
// The corners are passed as column, row, column, row. A refused code fails the test instead of
// silently shortening the text.
QString textOf(const std::vector<Row>& rows, bool vertical) {
    ConfigurationGrid g;
    g.verticalMullions = vertical;
    for (const Row& r : rows)
        for (int c = 0; c < r.cells.size(); ++c)
            EXPECT_TRUE(g.setCells(c, r.row, c, r.row, r.cells[c]));
    return g.configurationText();
}

TEST(ConfigurationGrid, TextNumbersOnlyRowsWithCells) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        bool vertical;
        QString expected;
    };
    const Case cases[] = {
        {"one row", {{0, {"F", "O"}}}, false, "1FO"},
        {"one row never gets I", {{0, {"F", "O"}}}, true, "1FO"},
        {"empty middle row skipped", {{0, {"F"}}, {2, {"O"}}}, false, "1F2O"},
        {"two equal rows, vertical", {{0, {"F", "F"}}, {1, {"F", "F"}}}, true, "1FF2FFI"},
        {"two equal rows, horizontal", {{0, {"F", "F"}}, {1, {"F", "F"}}}, false, "1FF2FF"},
        {"rows of one cell never get I", {{0, {"F"}}, {1, {"O"}}}, true, "1F2O"},
        {"rows that differ", {{0, {"F", "F"}}, {1, {"F"}}}, true, "1FF2F"},
        {"grid starting below the top", {{1, {"DPOL"}}, {3, {"PP", "DF"}}}, false, "1DPOL2PPDF"},
        {"cell gap inside a row", {{0, {"F", "", "POP"}}}, false, "1FPOP"},
        {"all four rows", {{0, {"V"}}, {1, {"V"}}, {2, {"V"}}, {3, {"V"}}}, false, "1V2V3V4V"},
        {"empty grid", {}, true, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(textOf(k.rows, k.vertical), k.expected);
    }
}

TEST(ConfigurationGrid, PickingFillsTheSelectionAndRefusesUnknownCodes) {
    ConfigurationGrid g;
    // The corners (0,0) and (1,1) span four cells, hence two O in each of two rows.
    EXPECT_TRUE(g.setCells(0, 0, 1, 1, "O"));
    EXPECT_EQ(g.configurationText(), "1OO2OO");
    // A refused code must leave the old one in place, which the next check reads back.
    EXPECT_FALSE(g.setCells(0, 0, 0, 0, "X"));
    EXPECT_EQ(g.cell(0, 0), "O");
    // An empty code is valid and erases: clearing column 1 in both rows turns 1OO2OO into 1O2O.
    EXPECT_TRUE(g.setCells(1, 0, 1, 1, ""));
    EXPECT_EQ(g.configurationText(), "1O2O");
    g.clear();
    EXPECT_EQ(g.configurationText(), "");
}

TEST(TemplateText, ParsesTheGeneratorGrammar) {
    const auto rows = catalogue::parseTemplate("1FPOL2DFPPI");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    ASSERT_EQ((*rows)[0].size(), 2u);
    EXPECT_EQ((*rows)[0][1].code, 9);
    ASSERT_EQ((*rows)[1].size(), 2u);
    EXPECT_TRUE((*rows)[1][0].door);
    EXPECT_EQ((*rows)[1][0].code, 16);
    EXPECT_FALSE((*rows)[1][1].door);
    EXPECT_EQ((*rows)[1][1].code, 2);
    // An unknown letter, a stray sign, a P with nothing to complete it and an empty text. Each
    // must give no rows and a null image, not a picture of the part that could be read.
    for (const char* bad : {"1FX", "1F?", "1P", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(catalogue::parseTemplate(bad));
        EXPECT_TRUE(catalogue::vivodshablon(bad, 100, 100).isNull());
    }
}

TEST(TemplatePicture, SizesFollowTheModelsProportions) {
    // 1FO: 1400 x 1500, taller than wide.
    EXPECT_EQ(catalogue::templatePictureSize("1FO", 110, 130), QSize(93, 100));
    // 1FFF: 2100 x 1500.
    EXPECT_EQ(catalogue::templatePictureSize("1FFF", 110, 130), QSize(100, 71));
    const QImage image = catalogue::vivodshablon("1FO", 110, 130);
    // The image is the 93 x 100 picture plus 10 each way, a margin of 5 on every side. Pixel (1,
    // 1) therefore lies in the white margin and (5, 50) on the left edge of the frame.
    EXPECT_EQ(image.size(), QSize(103, 110));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(5, 50), QColor(Qt::black));
}

TEST(TemplatePicture, AFixedDoorCellGetsItsPanelLineAndTwoCrosses) {
    geometry::RecordingCanvas canvas;
    const QSize size(100, 100);
    catalogue::drawTemplate(canvas, "1DF", size);
    int crossStrokes = 0;
    bool panel = false;
    for (const auto& p : canvas.primitives) {
        if (p.kind != geometry::CanvasPrimitive::Line)
            continue;
        // Thin solid lines are taken as cross strokes, so the frame and the panel line must use
        // another pen or the count would be off.
        if (p.pen.Width == 1 && p.pen.Style == Qt::SolidLine)
            ++crossStrokes;
        // Row from 5 to 105: the panel lies two thirds down.
        if (p.pen.Width == 2 && p.from.y() == p.to.y() && p.from.y() == 5 + 100 * 2 / 3)
            panel = true;
    }
    // Two crosses of two strokes each. The panel line is looked for at y = 5 + 200 / 3 = 71 in
    // integer arithmetic.
    EXPECT_EQ(crossStrokes, 4);
    EXPECT_TRUE(panel);
}

TEST(TemplatePicture, OpeningMarksAreDotted) {
    struct Case {
        const char* text;
        int strokes;
    };
    // A plain opening has two strokes. POP combines tilt and turn and so has four; a fixed cell
    // has none.
    for (const Case& k : {Case{"1O", 2}, Case{"1PL", 2}, Case{"1POP", 4}, Case{"1V", 2}, Case{"1F", 0}}) {
        SCOPED_TRACE(k.text);
        geometry::RecordingCanvas canvas;
        catalogue::drawTemplate(canvas, k.text, {60, 90});
        int dotted = 0;
        for (const auto& p : canvas.primitives)
            dotted += p.kind == geometry::CanvasPrimitive::Line && p.pen.Style == Qt::DotLine;
        EXPECT_EQ(dotted, k.strokes);
    }
}

} // namespace
