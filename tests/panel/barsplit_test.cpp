// Glazing bars: a split that places bars at the wrong heights, splits a cell twice, loops over a
// huge count or quietly overflows the bar table would give the user glass and bars he cannot make.
#include "panel/barsplit.h"
#include "panelmodels.h"

#include <gtest/gtest.h>

using namespace panel;
using namespace paneltest;

namespace {

BarMaterial bar18() {
    BarMaterial b;
    b.NAME = QStringLiteral("шпросс 18мм");
    b.W = 20;
    b.TORC = 10; // insets by exactly half the width
    return b;
}

struct BarPanel : Panel {
    QList<BarSplitDialogState> shown;
    int horizontal = 1, vertical = 1;
    BarReference barReference = BarReference::Mean;
    bool ok = true;

    BarPanel() {
        reference.bars = {bar18()};
        services.askBarSplit = [this](BarSplitDialogState& d) {
            d.horizontal = horizontal;
            d.vertical = vertical;
            d.reference = barReference;
            shown << d;
            return ok;
        };
    }
};

} // namespace

// Without it the bars of one cell with one and one would not be one across and two half bars.
TEST(BarSplit, OneCellOneByOneGivesACrossBarAndTwoHalfBars) {
    BarPanel p;
    sashesInARow(p.model, 100, 100, {});
    p.make();
    p.panel->TabSheet8Show();
    p.panel->Image1DoubleClick(5 + 50, 5 + 50);
    p.panel->Rasb();
    ASSERT_TRUE(p.prompt.errors.isEmpty()) << p.prompt.errors.join(u'\n').toStdString();
    ASSERT_EQ(p.model.ShprossCount, 3);
    const auto& h = p.model.ShprossLines[1];
    EXPECT_DOUBLE_EQ(h.Y1, 50);
    EXPECT_DOUBLE_EQ(h.Y2, 50);
    EXPECT_DOUBLE_EQ(h.X1, 0);
    EXPECT_DOUBLE_EQ(h.X2, 100);
    EXPECT_EQ(h.Width, 20);
    EXPECT_EQ(h.Name, QStringLiteral("шпросс 18мм"));
    for (int i : {2, 3}) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(p.model.ShprossLines[i].X1, 50);
        EXPECT_DOUBLE_EQ(std::abs(p.model.ShprossLines[i].Y2 - p.model.ShprossLines[i].Y1), 50);
    }
    EXPECT_EQ(p.model.CellHasBars[1], 1);
    int barRows = 0;
    for (const auto& r : p.model.t1.rows)
        barRows += r.AI == -1;
    EXPECT_EQ(barRows, 3);
    EXPECT_EQ(p.panel->CellSelected[1], 0);

    // Split again: the cell already has its bars.
    p.panel->Image1DoubleClick(5 + 50, 5 + 50);
    p.panel->Rasb();
    EXPECT_EQ(p.model.ShprossCount, 3);
}

// Without it cells of one row of different heights would get bars at different heights.
TEST(BarSplit, LargestReferenceSharesTheBarHeightsOfARow) {
    BarPanel p;
    sashesInARow(p.model, 100, 120, {50});
    p.make();
    p.panel->TabSheet8Show();
    p.panel->Image1DoubleClick(5 + 25, 5 + 60);
    p.panel->Image1DoubleClick(5 + 75, 5 + 60);
    std::vector<GlazingUnitBox> units = measure(p.model);
    units[1].y2 = 100; // the left unit spans 0..100, the right one 0..120
    const CellPicks picks = p.panel->CellSelected;
    const auto refused =
        SplitCellsWithBars(p.model, picks, units, {true, false}, {bar18(), 1, 0, BarReference::Largest});
    ASSERT_FALSE(refused);
    ASSERT_EQ(p.model.ShprossCount, 2);
    EXPECT_DOUBLE_EQ(p.model.ShprossLines[1].Y1, 60); // middle of the union 0..120
    EXPECT_DOUBLE_EQ(p.model.ShprossLines[2].Y1, 60);
}

// Without it a count of 1000 by 1000 would loop a million times and overflow the bar table.
TEST(BarSplit, MoreBarsThanTheModelHoldsAreRefusedBeforeAnyIsPlaced) {
    BarPanel p;
    sashesInARow(p.model, 100, 100, {});
    p.horizontal = 1000;
    p.vertical = 1000;
    p.make();
    p.panel->TabSheet8Show();
    p.panel->Image1DoubleClick(5 + 50, 5 + 50);
    p.panel->Rasb();
    ASSERT_EQ(p.prompt.errors.size(), 1);
    EXPECT_TRUE(p.prompt.errors[0].contains(QStringLiteral("Слишком много шпроссов")));
    EXPECT_EQ(p.model.ShprossCount, 0);
    EXPECT_EQ(p.model.CellHasBars[1], 0);
}

// Without it more materials than the split dialog holds would be cut off silently.
TEST(BarSplit, MoreThanTwentyOneMaterialsAreRefusedWithAMessage) {
    BarPanel p;
    sashesInARow(p.model, 100, 100, {});
    p.reference.bars.assign(22, bar18());
    p.make();
    p.panel->TabSheet8Show();
    p.panel->Image1DoubleClick(5 + 50, 5 + 50);
    p.panel->Rasb();
    EXPECT_EQ(p.prompt.errors.size(), 1);
    EXPECT_TRUE(p.shown.isEmpty());
    EXPECT_EQ(p.model.ShprossCount, 0);
}

// Without it "OK" with two zero counts would close the dialog and split nothing.
TEST(BarSplit, DialogRefusesOkWithoutBars) {
    RecordingPrompt prompt;
    BarSplitDialogState d;
    d.materials = {bar18()};
    d.FormShow();
    EXPECT_EQ(d.material, 0);
    EXPECT_FALSE(d.BitBtn1Click(prompt));
    EXPECT_EQ(prompt.errors, QStringList{QStringLiteral("Не заданы параметры для автоматической разбивки!")});
    d.vertical = 2;
    EXPECT_TRUE(d.BitBtn1Click(prompt));
}

// Without it Cancel to "Отменить шпроссы?" would still remove them, or Yes leave bar lines behind.
TEST(BarSplit, RemovingAllBarsAsksAndClearsEverything) {
    BarPanel p;
    sashesInARow(p.model, 100, 100, {});
    p.make();
    p.panel->TabSheet8Show();
    p.panel->Image1DoubleClick(5 + 50, 5 + 50);
    p.panel->Rasb();
    ASSERT_EQ(p.model.ShprossCount, 3);
    p.prompt.answer = false;
    p.panel->CalcelShA();
    EXPECT_EQ(p.model.ShprossCount, 3);
    p.prompt.answer = true;
    p.panel->CalcelShA();
    EXPECT_EQ(p.model.ShprossCount, 0);
    EXPECT_EQ(p.model.CellHasBars[1], 0);
    for (const auto& r : p.model.t1.rows)
        EXPECT_GE(r.AI, 0);
    EXPECT_EQ(p.prompt.questions.last(), QStringLiteral("Отменить шпроссы?"));
}
