// Without these, the buttons could store a code that mixes fixed and opening bits, a sash that may
// not be fixed could lose its opening, or the edited cell's code could be dropped on leaving it.
#include "geometry/cellfinder.h"
#include "geometry/lineplacer.h"
#include "geometry/openingeditor.h"
#include "geometry/outline.h"

#include <gtest/gtest.h>

using namespace geometry;

namespace {

// Two cells side by side, both new (fixed) and allowed to be fixed.
void twoCells(ModelGeometry& m) {
    CreateRWM(m, {1400, 1500});
    LinePlacer placer(m);
    placer.y_lineExecute();
    placer.MoveTo({700 / m.ModelScale, 80});
    placer.AddImpExecute();
    m.ModelCellCount = 0;
    FindUgols(m);
    for (int c = 1; c <= m.ModelCellCount; ++c) {
        m.OpeningCode[c] = OpeningFixed;
        m.FixedAllowed[c] = 1;
    }
}

} // namespace

TEST(OpeningEditor, ButtonSequencesGiveTheCode) {
    struct Case {
        std::vector<int> clicks;
        int code;
    };
    const Case cases[] = {
        {{}, 16},    {{1}, 1},    {{2}, 2},        {{4}, 8}, {{1, 4}, 9}, {{2, 4}, 10},   {{3}, 4},
        {{1, 2}, 2}, {{3, 4}, 8}, {{1, 4, 5}, 16}, {{5}, 0}, {{1, 1}, 0}, {{2, 4, 1}, 9},
    };
    for (const Case& c : cases) {
        ModelGeometry m;
        twoCells(m);
        OpeningEditorState editor(m);
        editor.FormActivate(nullptr);
        ASSERT_EQ(m.CurrentCell, 1);
        for (const int b : c.clicks) {
            editor.click(b, nullptr);
        }
        EXPECT_EQ(editor.buttonCode(), c.code);
        editor.select(1, nullptr); // leaving the cell stores its code
        EXPECT_EQ(m.OpeningCode[1], c.code);
        EXPECT_EQ(m.OpeningCode[2], 16);
    }
}

TEST(OpeningEditor, CellThatMayNotBeFixedAlwaysOpens) {
    ModelGeometry m;
    twoCells(m);
    m.FixedAllowed[2] = 0;
    m.OpeningCode[2] = OpeningTurnRight;
    OpeningEditorState editor(m);
    editor.FormActivate(nullptr);
    editor.select(1, nullptr);
    EXPECT_FALSE(editor.enabled(OpeningEditorState::FixedButton));
    editor.click(OpeningEditorState::FixedButton, nullptr);
    EXPECT_EQ(editor.buttonCode(), 2);
    editor.click(2, nullptr); // raising the last opening button
    EXPECT_EQ(editor.buttonCode(), 1);
    editor.select(0, nullptr);
    EXPECT_TRUE(editor.enabled(OpeningEditorState::FixedButton));
    EXPECT_EQ(m.OpeningCode[2], 1);
}

TEST(OpeningEditor, ListAndSpinButtons) {
    ModelGeometry m;
    twoCells(m);
    OpeningEditorState editor(m);
    editor.FormActivate(nullptr);
    EXPECT_EQ(editor.items(), QStringList({"Стеклопакет №1", "Стеклопакет №2"}));
    EXPECT_EQ(editor.selectedIndex(), 0);
    editor.SpinUp(nullptr);
    EXPECT_EQ(editor.selectedIndex(), 0);
    editor.SpinDown(nullptr);
    editor.SpinDown(nullptr); // the last item stays selected
    EXPECT_EQ(editor.selectedIndex(), 1);
    EXPECT_EQ(m.CurrentCell, 2);
    EXPECT_FALSE(editor.select(2, nullptr));
}

TEST(OpeningEditor, DoubleClickPicksTheCellUnderThePointer) {
    ModelGeometry m;
    twoCells(m);
    OpeningEditorState editor(m);
    editor.FormActivate(nullptr);
    const double right = (700 / m.ModelScale + 20) * 3 + 5;
    editor.doubleClickAt({static_cast<int>(right), 100}, nullptr);
    EXPECT_EQ(m.CurrentCell, 2);
    editor.doubleClickAt({30, 100}, nullptr);
    EXPECT_EQ(m.CurrentCell, 1);
    editor.doubleClickAt({2000, 100}, nullptr); // outside every cell
    EXPECT_EQ(m.CurrentCell, 1);
}

TEST(OpeningEditor, DoneAndClose) {
    ModelGeometry m;
    twoCells(m);
    OpeningEditorState editor(m);
    editor.FormActivate(nullptr);
    editor.click(1, nullptr);
    EXPECT_TRUE(editor.done(nullptr));
    EXPECT_EQ(m.OpeningCode[1], 1);
    EXPECT_EQ(m.EditorMode, 2);
    EXPECT_FALSE(editor.done(nullptr)); // already saving
    editor.closedWithoutOk();
    EXPECT_EQ(m.SizesCancelled, 1);
    EXPECT_EQ(m.EditorMode, 1);

    ModelGeometry calculating;
    twoCells(calculating);
    calculating.EditorMode = 1;
    OpeningEditorState panel(calculating);
    panel.closedWithoutOk();
    EXPECT_EQ(calculating.SizesCancelled, 0);
}

TEST(OpeningEditor, CurrentCellDrawnInRedWithItsSymbols) {
    ModelGeometry m;
    twoCells(m);
    m.OpeningCode[1] = OpeningTurnLeft | OpeningTilt;
    OpeningEditorState editor(m);
    RecordingCanvas canvas;
    editor.FormActivate(&canvas);
    EXPECT_EQ(m.OpeningCode[1], 9); // showing the window keeps the codes
    canvas.primitives.clear();
    editor.RisovSost(canvas, Qt::red);
    int redDotted = 0, whiteDotted = 0, outline = 0;
    for (const CanvasPrimitive& p : canvas.primitives) {
        if (p.pen.Style == Qt::DotLine) {
            (p.pen.Color == QColor(Qt::red) ? redDotted : whiteDotted) += 1;
        } else if (p.pen.Width == 2 && p.pen.Color == QColor(Qt::red)) {
            ++outline;
        }
    }
    EXPECT_EQ(redDotted, 4);   // turn-left and tilt symbols, two strokes each
    EXPECT_EQ(whiteDotted, 6); // the other two symbols and the fixed cross erased
    EXPECT_EQ(outline, 4);
    // Turn-left symbol: from the top-left corner to the middle of the right side.
    const CanvasPrimitive& first = canvas.primitives[2];
    EXPECT_EQ(first.from, QPoint(5, 5));
    EXPECT_EQ(first.to, QPoint(RoundToInt(700 / m.ModelScale * 3 + 5), RoundToInt(80 * 3 + 5)));
}
