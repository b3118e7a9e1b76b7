// Price group settings: a wrong money text that applies half the dialog, percentages stored the
// wrong way round or a flag left set for zero amounts would change every later price.
#include "pricing/pricegroupsettings.h"
#include "panel/panelmodels.h"

#include <gtest/gtest.h>

using namespace pricing;
using namespace paneltest;

namespace {

struct Store : PriceGroupSettingsStore {
    std::optional<int> mont;
    std::optional<std::pair<MountingMoney, MountingMoney>> money;
    std::vector<ComponentMounting> components;
    void setProfileSystemsMont(int m) override { mont = m; }
    void writeMountingMoney(const MountingMoney& a, const MountingMoney& b) override { money = {a, b}; }
    void writeComponentMounting(const std::vector<ComponentMounting>& c) override { components = c; }
};

struct Dialog {
    std::array<int, 6> discounts{1, 2, 3, 4, 5, 6}, markups{10, 20, 30, 40, 50, 60};
    QString requisites = QStringLiteral("ООО Окна");
    int invalidated = 0;
    Store store;
    RecordingPrompt prompt;
    PriceGroupSettingsState st;

    explicit Dialog(bool mounting = true) {
        st.FormCreate({QStringLiteral("Изделие"), QStringLiteral("Услуги"), QStringLiteral("Комплектующие"),
                       QString(), QStringLiteral("Отливы"), QStringLiteral("Сетки")},
                      discounts, markups, requisites, mounting, 510, {true, 100, 50}, {false, 0, 0},
                      {{1, QStringLiteral("Подоконник"), 2}, {2, QStringLiteral("Отлив"), 0.5}});
    }
    bool ok() {
        return st.BitBtn1Click({&discounts, &markups, &requisites, &store, [this] { ++invalidated; }},
                               prompt);
    }
};

} // namespace

// Without it the dialog would open with the wrong percentages or show a nameless group.
TEST(PriceGroupSettings, OpensWithTheStoredValues) {
    Dialog d;
    EXPECT_EQ(d.st.mountingPercent, 10);
    EXPECT_EQ(d.st.dismountingPercent, 5);
    EXPECT_TRUE(d.st.groupVisible(1));
    EXPECT_FALSE(d.st.groupVisible(2)); // no inputs for group 2
    EXPECT_FALSE(d.st.groupVisible(4)); // no name
    EXPECT_EQ(d.st.discounts[0], 1);
    EXPECT_EQ(d.st.mountPerSquareMetre.size(), 6); // "100.00" or "100,00"
}

// Without it 10 and 15 would be stored as 1015, or a comma amount read as 0.
TEST(PriceGroupSettings, OkStoresMountingAndBothDecimalSeparators) {
    for (const char* typed : {"12,5", "12.5"}) {
        SCOPED_TRACE(typed);
        Dialog d;
        d.st.mountingPercent = 10;
        d.st.dismountingPercent = 15;
        d.st.mountPerSquareMetre = QString::fromLatin1(typed);
        d.st.dismountPerSquareMetre = QStringLiteral("0");
        d.st.mountPerMetre = QStringLiteral("0");
        d.st.dismountPerMetre = QStringLiteral("0,00");
        d.st.discounts[0] = 7;
        d.st.discounts[1] = 99; // group 2 has no input: ignored
        d.st.components[1].mont = 3;
        d.st.requisites = QStringLiteral("новые");
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(d.store.mont, 1510);
        ASSERT_TRUE(d.store.money);
        EXPECT_TRUE(d.store.money->first.flag);
        EXPECT_DOUBLE_EQ(d.store.money->first.mount, 12.5);
        EXPECT_FALSE(d.store.money->second.flag); // 0 and 0 clear it
        ASSERT_EQ(d.store.components.size(), 1u);
        EXPECT_EQ(d.store.components[0].id, 2);
        EXPECT_EQ(d.discounts[0], 7);
        EXPECT_EQ(d.discounts[1], 2);
        EXPECT_EQ(d.requisites, QStringLiteral("новые"));
        EXPECT_EQ(d.invalidated, 1);
    }
}

// Without it a bad amount in the last field would leave discounts and MONT changed and the rest not.
TEST(PriceGroupSettings, AWrongAmountAppliesNothing) {
    Dialog d;
    d.st.discounts[0] = 50;
    d.st.mountingPercent = 20;
    d.st.dismountPerMetre = QStringLiteral("12р");
    d.st.requisites = QStringLiteral("новые");
    EXPECT_FALSE(d.ok());
    ASSERT_EQ(d.prompt.errors.size(), 1);
    EXPECT_TRUE(d.prompt.errors[0].contains(QStringLiteral("Демонтаж, м.п.")));
    EXPECT_FALSE(d.store.mont);
    EXPECT_FALSE(d.store.money);
    EXPECT_EQ(d.discounts[0], 1);
    EXPECT_EQ(d.requisites, QStringLiteral("ООО Окна"));
    EXPECT_EQ(d.invalidated, 0);
}

// Without it a firm that does not let users set mounting would still get its settings rewritten.
TEST(PriceGroupSettings, WithoutUserMountingSettingsOkChangesNoMounting) {
    Dialog d(false);
    d.st.mountPerSquareMetre = QStringLiteral("не число"); // not on a shown page: not read
    d.st.markups[2] = 33;
    ASSERT_TRUE(d.ok());
    EXPECT_FALSE(d.store.mont);
    EXPECT_FALSE(d.store.money);
    EXPECT_EQ(d.markups[2], 33);
}
