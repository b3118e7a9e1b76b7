// The change-of-set dialog: items told apart by a number that wraps at 1000, a deleted unit whose
// materials stay, or a repricing run twice would price what the user removed.
#include "panel/changeofset.h"
#include "panelmodels.h"

#include <gtest/gtest.h>

using namespace panel;
using namespace paneltest;

namespace {

MaterialList list(const QString& prefix, int n, const QString& mark = {}) {
    MaterialList l;
    for (int i = 0; i < n; ++i) {
        matlist& m = l.append();
        m.name = prefix + QString::number(i);
        m.amount = i + 1;
        m.quantity = 1;
        m.mark = mark;
    }
    return l;
}

struct Lists {
    MaterialList constr = list(QStringLiteral("C"), 2), sash = list(QStringLiteral("S"), 1),
                 profiles = list(QStringLiteral("P"), 1), furn = list(QStringLiteral("F"), 3), panes;
    std::vector<std::array<QString, 4>> grid{{QStringLiteral("№"), QStringLiteral("Размер"), {}, {}},
                                             {QStringLiteral("1"), QStringLiteral("4-16-4 500x600"), {}, {}},
                                             {QStringLiteral("2"), QStringLiteral("4-16-4 700x600"), {}, {}},
                                             {QStringLiteral("3"), QStringLiteral("4-16-4 300x600"), {}, {}}};
    Lists() {
        for (int unit = 1; unit <= 3; ++unit)
            for (int k = 0; k < 2; ++k) {
                matlist& m = panes.append();
                m.name = QStringLiteral("стекло");
                m.mark = QString::number(unit);
            }
    }
    ChangeOfSetLists view() { return {&constr, &sash, &profiles, &furn, &panes, &grid, 3}; }
};

} // namespace

// Without it the hardware page would show profiles, or a deleted item come back on OK.
TEST(ChangeOfSet, DeletingOneHardwareItemRemovesExactlyIt) {
    Lists l;
    RecordingPrompt prompt;
    ChangeOfSetState st(l.view());
    EXPECT_EQ(st.visible().size(), 4u); // two + one + one profile items
    st.RadioButton1Click(2);
    ASSERT_EQ(st.visible().size(), 3u);
    EXPECT_TRUE(st.BitBtn3Click(1, prompt));
    EXPECT_EQ(prompt.questions, QStringList{QStringLiteral("Подтвердите удаление \"F1\"")});
    int reprices = 0;
    st.BitBtn1Click([&] { ++reprices; });
    EXPECT_EQ(reprices, 1);
    ASSERT_EQ(l.furn.count(), 1);
    EXPECT_EQ(l.furn[0].name, QStringLiteral("F0"));
    EXPECT_EQ(l.furn[1].name, QStringLiteral("F2"));
    EXPECT_EQ(l.constr.count(), 1);
}

// Without it unit 2's glass would still be priced, or the grid keep a gap.
TEST(ChangeOfSet, DeletingAGlazingUnitRenumbersTheRowsAndDropsItsMaterials) {
    Lists l;
    RecordingPrompt prompt;
    ChangeOfSetState st(l.view());
    st.RadioButton1Click(3);
    ASSERT_EQ(st.visible().size(), 3u);
    st.confirmDeletion = false;
    EXPECT_TRUE(st.BitBtn3Click(1, prompt));
    EXPECT_TRUE(prompt.questions.isEmpty());
    st.BitBtn1Click({});
    ASSERT_EQ(l.grid.size(), 3u);
    EXPECT_EQ(l.grid[1][0], QStringLiteral("1"));
    EXPECT_EQ(l.grid[2][0], QStringLiteral("3"));
    EXPECT_EQ(l.panes.count(), 3);
    for (const matlist& m : l.panes.items())
        EXPECT_NE(m.mark, QStringLiteral("2"));
}

// Without it a refused confirmation would delete all the same.
TEST(ChangeOfSet, ARefusedConfirmationKeepsTheItem) {
    Lists l;
    RecordingPrompt prompt;
    prompt.answer = false;
    ChangeOfSetState st(l.view());
    EXPECT_FALSE(st.BitBtn3Click(0, prompt));
    EXPECT_EQ(st.visible().size(), 4u);
}

// Without it item 1000 of one list and item 0 of the next would be one and the same row.
TEST(ChangeOfSet, ListsOfMoreThanAThousandItemsKeepEveryItem) {
    Lists l;
    l.constr = list(QStringLiteral("C"), 1500);
    RecordingPrompt prompt;
    ChangeOfSetState st(l.view());
    // Delete item 1200 of the construction list.
    EXPECT_TRUE(st.BitBtn3Click(1200, prompt));
    st.BitBtn1Click({});
    ASSERT_EQ(l.constr.count(), 1498);
    EXPECT_EQ(l.constr[1199].name, QStringLiteral("C1199"));
    EXPECT_EQ(l.constr[1200].name, QStringLiteral("C1201"));
    EXPECT_EQ(l.sash.count(), 0);
    EXPECT_EQ(l.sash[0].name, QStringLiteral("S0"));
}
