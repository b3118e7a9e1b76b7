// Construction components: a width list read wrongly, a range with a zero step looping for ever,
// defaults in the wrong fields or a component placed on a sash it does not fit would put wrong
// items into the material list.
#include "panel/componentdialog.h"
#include "panel/componentplacement.h"
#include "panelmodels.h"

#include <gtest/gtest.h>

using namespace panel;
using namespace paneltest;

namespace {

ComponentCatalogueRow component(int tip, const char* name = "Подоконник") {
    ComponentCatalogueRow r;
    r.NAME = QString::fromUtf8(name);
    r.TIP = tip;
    r.MAT = QStringLiteral("ПВХ");
    r.MAXL = 6000;
    r.MAXW = 800;
    r.SKSSIZE = QStringLiteral("0");
    r.MONT = 2;
    return r;
}

struct ComponentPanel : Panel {
    int dialogs = 0, placements = 0;
    std::function<void(ComponentDialogState&)> fill = [](ComponentDialogState&) {};
    int placeOn = 1;
    ComponentPanel() {
        sashesInARow(model, 120, 100, {50});
        model.OpeningCode[1] = geometry::OpeningFixed;
        model.OpeningCode[2] = 9; // tilt and turn
        services.askComponent = [this](ComponentDialogState& d) {
            ++dialogs;
            fill(d);
            return true;
        };
        services.askPlacement = [this](ComponentPlacementState& s) {
            ++placements;
            s.number = placeOn;
            return s.BitBtn1Click(prompt);
        };
    }
};

} // namespace

// Without it blanks or a range would give wrong widths.
TEST(Components, WidthListReadsSingleWidthsAndRanges) {
    const AllowedWidths w = ParseAllowedWidths(QStringLiteral(" 600 , 700 - 900 * 100 ,x, "));
    EXPECT_EQ(w.widths, (std::vector<int>{600, 700, 800, 900}));
    EXPECT_TRUE(w.error.isEmpty());
}

// Without it a step of 0 or less would loop for ever, and a huge range would fill memory.
TEST(Components, WidthRangesWithoutAPositiveStepOrTooManyWidthsAreRefused) {
    for (const char* text : {"700-900*0", "700-900*-100", "1-100000*1"}) {
        SCOPED_TRACE(text);
        const AllowedWidths w = ParseAllowedWidths(QString::fromLatin1(text));
        EXPECT_TRUE(w.widths.empty());
        EXPECT_FALSE(w.error.isEmpty());
    }
    Panel p;
    sashesInARow(p.model, 120, 100, {});
    int asked = 0;
    p.services.askComponent = [&](ComponentDialogState&) { return ++asked, true; };
    p.make();
    ComponentCatalogueRow r = component(1);
    r.WSIZES = QStringLiteral("700-900*0");
    p.panel->BitBtn13Click(r);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(p.prompt.errors.size(), 1);
    EXPECT_TRUE(p.panel->choices.accessories.empty());
}

// Without it the defaults would land in the wrong fields.
TEST(Components, DefaultsFillLengthWidthDepthAndCount) {
    ComponentCatalogueRow r = component(1);
    r.defvalues = QStringLiteral("1200-600-0-2");
    ComponentDialogState d;
    ASSERT_FALSE(PrepareComponentDialog(d, r, 1400));
    EXPECT_EQ(d.length, 1200);
    EXPECT_EQ(d.width, 600);
    EXPECT_EQ(d.depth, 0);
    EXPECT_EQ(d.count, 2);
    r.defvalues = QStringLiteral("x-300");
    ComponentDialogState e;
    PrepareComponentDialog(e, r, 1400);
    EXPECT_EQ(e.length, 1400); // the construction's width stays
    EXPECT_EQ(e.width, 300);
}

// Without it a sill would be added without its sizes, or a negative MAXL not forced into PAR2.
TEST(Components, AddingMakesTheRowFromTheDialog) {
    ComponentPanel p;
    p.fill = [](ComponentDialogState& d) {
        d.length = 1250;
        d.width = 300;
        d.count = 3;
    };
    p.make();
    p.panel->BitBtn13Click(component(1));
    ASSERT_EQ(p.panel->choices.accessories.size(), 1u);
    const AccessoryRow& a = p.panel->choices.accessories[0];
    EXPECT_EQ(a.NAME, QStringLiteral("Подоконник"));
    EXPECT_EQ(a.PAR1, 1250);
    EXPECT_EQ(a.PAR2, 300);
    EXPECT_EQ(a.COL, 3);
    EXPECT_EQ(a.MAT, QStringLiteral("ПВХ"));
    EXPECT_EQ(a.MONT, 2);
    EXPECT_FALSE(p.panel->PricesCalculated);

    ComponentCatalogueRow neg = component(1);
    neg.MAXL = -5;
    p.panel->BitBtn13Click(neg);
    EXPECT_EQ(p.panel->choices.accessories.back().PAR2, -5);

    p.panel->BitBtn14Click(0);
    ASSERT_EQ(p.panel->choices.accessories.size(), 1u);
    EXPECT_EQ(p.panel->choices.accessories[0].PAR2, -5);
}

// Without it a sash component would get the component dialog, or a count other than 1.
TEST(Components, ASashComponentGoesToThePlacementDialogWithCountOne) {
    ComponentPanel p;
    p.make();
    ComponentCatalogueRow r = component(4, "Москитная сетка");
    r.MAXW = 0; // cells
    r.MAXL = 3; // tilt-turn sashes
    r.SKSSIZE = QStringLiteral("10");
    p.placeOn = 2;
    p.panel->BitBtn13Click(r);
    EXPECT_EQ(p.dialogs, 0);
    EXPECT_EQ(p.placements, 1);
    ASSERT_EQ(p.panel->choices.accessories.size(), 1u);
    EXPECT_EQ(p.panel->choices.accessories[0].PAR1, 2);
    EXPECT_EQ(p.panel->choices.accessories[0].COL, 1);

    p.placeOn = 1; // a fixed cell does not take it
    p.panel->BitBtn13Click(r);
    EXPECT_EQ(p.panel->choices.accessories.size(), 1u);
    EXPECT_EQ(p.prompt.errors.last(), QStringLiteral("На эту створку невозможно установить!"));
}

// Without it the kinds would allow the wrong openings.
TEST(ComponentPlacement, KindsAllowTheirOpenings) {
    struct Case {
        int kind;
        std::vector<int> allowed;
    };
    const std::vector<Case> cases{{0, {16}},
                                  {1, {1, 2}},
                                  {2, {8}},
                                  {3, {9, 10}},
                                  {4, {1, 2, 8}},
                                  {5, {1, 2, 9, 10}},
                                  {6, {8, 9, 10}},
                                  {7, {1, 2, 4, 8, 9, 10, 32}},
                                  {8, {1, 2, 8, 9, 10}}};
    for (const Case& c : cases)
        for (int code : {1, 2, 4, 8, 9, 10, 16, 32}) {
            SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " code " << code);
            EXPECT_EQ(openingAllowed(c.kind, code),
                      std::find(c.allowed.begin(), c.allowed.end(), code) != c.allowed.end());
        }
}

// Without it a double click outside the cells would change the number, or a missing pane pass.
TEST(ComponentPlacement, PicksAndRefusals) {
    geometry::ModelGeometry m;
    sashesInARow(m, 120, 100, {50});
    m.OpeningCode[1] = 8;
    m.OpeningCode[2] = 16;
    RecordingPrompt prompt;
    ComponentPlacementState st(m, 2);
    st.start(QStringLiteral("Ручка"), false, 2);
    EXPECT_EQ(st.caption(), QStringLiteral("Установка Ручка"));
    st.number = 1;
    EXPECT_FALSE(st.doubleClick(500, 500));
    EXPECT_EQ(st.number, 1);
    EXPECT_FALSE(st.doubleClick(5 + 80, 5 + 50)); // the fixed cell does not pass kind 2
    EXPECT_TRUE(st.doubleClick(5 + 20, 5 + 50));
    EXPECT_TRUE(st.BitBtn1Click(prompt));
    st.number = 3; // no such pane
    EXPECT_FALSE(st.BitBtn1Click(prompt));
    EXPECT_EQ(prompt.errors.size(), 1);
    m.OpeningCode[1] = 1;
    EXPECT_FALSE(ComponentPlacementState(m, 2).candidatePasses(1)); // kind 0 by default: fixed only
}
