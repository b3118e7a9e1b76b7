// A stored construction whose profile system, accessory or article changed in the reference data must load
// with today's values, never with a key that points nowhere.
#include "catalogue/choiceresolver.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace catalogue;
using panel::FictitiousArticleRow;

namespace {

// Keeps its tables as public maps that a test fills directly; the resolver sees them only through
// the const ReferenceData calls. The maps are keyed by ID, so a search by text or OLDID walks them
// in ascending order and the lowest matching ID wins.
class FakeReference : public ReferenceData {
public:
    std::map<int, int> profileSystems; // ID -> OLDID (0: none)
    // When false, profileSystemByOldId finds nothing, whatever OLDIDs the map holds, as with a
    // table that lacks the column.
    bool hasOldIdColumn = true;
    std::set<int> hardware;
    std::map<int, QString> articles;
    std::map<QString, AccessoryCatalogueRow> accessories;

    bool hasProfileSystem(int id) const override { return profileSystems.count(id) > 0; }
    // An OLDID of 0 means none, so the old != 0 check keeps a stored key 0 from matching system 3,
    // whose OLDID is 0.
    std::optional<int> profileSystemByOldId(int oldId) const override {
        if (!hasOldIdColumn)
            return std::nullopt;
        for (const auto& [id, old] : profileSystems)
            if (old == oldId && old != 0)
                return id;
        return std::nullopt;
    }
    bool hasHardware(int id) const override { return hardware.count(id) > 0; }
    std::optional<int> articleIdByText(const QString& text) const override {
        for (const auto& [id, t] : articles)
            if (t == text)
                return id;
        return std::nullopt;
    }
    // The explicit optional gives both branches of the conditional a common type; nullopt and a
    // bare QString have none.
    std::optional<QString> articleTextById(int id) const override {
        const auto it = articles.find(id);
        return it == articles.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    std::optional<AccessoryCatalogueRow> accessoryByName(const QString& name) const override {
        const auto it = accessories.find(name);
        return it == accessories.end() ? std::nullopt : std::optional<AccessoryCatalogueRow>(it->second);
    }
};

// System 17 carries OLDID 5, so a stored 5 must end as 17, while 3 is found directly. Each call
// returns a fresh copy, so a test can change its own without touching the others.
FakeReference reference() {
    FakeReference r;
    r.profileSystems = {{3, 0}, {17, 5}};
    r.hardware = {2};
    r.articles = {{101, "Рама 58"}, {102, "Створка 58"}, {205, "Створка 58 нов."}};
    AccessoryCatalogueRow sill;
    // MAT is left unset on purpose: the accessory test relies on an empty catalogue value not
    // overwriting the stored one.
    sill.TIP = 4, sill.MONT = 180, sill.DEMONT = 60, sill.SKSSIZE = "300", sill.SKP = 2, sill.TN = 3;
    r.accessories["Подоконник 300"] = sill;
    return r;
}

// The panel's own rows for kinds 0, 2 and 5. Their keys 1 to 3 are not in reference(), so seeing
// one in a result proves that the panel's row was kept.
std::vector<FictitiousArticleRow> panelRows() {
    return {{0, QStringLiteral("Рама 70"), 1},
            {2, QStringLiteral("Створка 70"), 2},
            {5, QStringLiteral("Штульп"), 3}};
}

} // namespace

TEST(ChoiceResolver, ProfileSystemAndHardware) {
    struct Case {
        int storedSystem;
        bool oldIdColumn;
        int expectedSystem;
        int storedHardware;
        int expectedHardware;
    } cases[] = {
        {3, true, 3, 2, 2},  // both still there
        {5, true, 17, 2, 2}, // renumbered: found through OLDID
        {5, false, 1, 2, 2}, // no OLDID column: the panel's current system stays
        {99, true, 1, 7, 4}, // gone: the panel's current ones stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedSystem);
        FakeReference ref = reference();
        ref.hasOldIdColumn = c.oldIdColumn;
        panel::PanelChoices choices;
        choices.profileSystemId = c.storedSystem;
        choices.hardwareId = c.storedHardware;
        // 1 and 4 are the panel's current system and hardware, the values to fall back on. In the
        // last case neither 99 nor 7 is known, so exactly these two come back.
        const ResolvedReferences r = ResolveChoices(choices, ref, 1, 4, {});
        EXPECT_EQ(r.profileSystemId, c.expectedSystem);
        // The resolved key must also be written into the choices, not just returned.
        EXPECT_EQ(choices.profileSystemId, c.expectedSystem);
        EXPECT_EQ(r.hardwareId, c.expectedHardware);
        // A system found by its ID or through OLDID (5 to 17) gives no warning; falling back to
        // the panel's system 1 must give one.
        EXPECT_EQ(r.warnings.isEmpty(), c.expectedSystem == c.storedSystem || c.expectedSystem == 17);
    }
}

TEST(ChoiceResolver, AccessoriesTakeTheCataloguesCurrentValues) {
    panel::PanelChoices choices;
    panel::AccessoryRow sill;
    sill.NAME = QStringLiteral("Подоконник 300");
    sill.MONT = 150, sill.DEMONT = 50, sill.MAT = QStringLiteral("ПВХ"), sill.PAR1 = 1600;
    // A copy that differs in name alone, so the whole-row comparison below shows that an accessory
    // missing from the catalogue keeps every stored value.
    panel::AccessoryRow gone = sill;
    gone.NAME = QStringLiteral("Отлив снятый");
    choices.accessories = {sill, gone};
    ResolveChoices(choices, reference(), 3, 2, {});
    // MONT goes from the stored 150 to 180 and DEMONT from 50 to 60, while PAR1, set only on the
    // construction's row, stays 1600.
    EXPECT_EQ(choices.accessories[0].MONT, 180);
    EXPECT_EQ(choices.accessories[0].DEMONT, 60);
    EXPECT_EQ(choices.accessories[0].TN, 3);
    EXPECT_EQ(choices.accessories[0].MAT, QStringLiteral("ПВХ")); // the catalogue's MAT is empty
    EXPECT_EQ(choices.accessories[0].PAR1, 1600);
    EXPECT_EQ(choices.accessories[1], gone);
}

TEST(ChoiceResolver, ArticlesByKindTextAndKey) {
    panel::PanelChoices choices;
    choices.profileSystemId = 3;
    choices.hardwareId = 2;
    choices.articles = {
        {0, QStringLiteral("Рама 58"), 999},        // found by text
        {2, QStringLiteral("Створка старая"), 205}, // text gone, key still there
        {5, QStringLiteral("Нет такого"), 777},     // neither: the panel's row stays
        {9, QStringLiteral("Рама 58"), 101},        // no row of that kind: skipped
    };
    const ResolvedReferences r = ResolveChoices(choices, reference(), 3, 2, panelRows());
    // Four rows are stored but three come back: the result has one row for each panel row, and
    // kind 9 has none.
    ASSERT_EQ(choices.articles.size(), 3u);
    // The text is tried before the key: 999 exists nowhere, yet "Рама 58" leads to 101.
    EXPECT_EQ(choices.articles[0], (FictitiousArticleRow{0, QStringLiteral("Рама 58"), 101}));
    // Here the key saves the row, and the text is replaced by the one article 205 has today.
    EXPECT_EQ(choices.articles[1], (FictitiousArticleRow{2, QStringLiteral("Створка 58 нов."), 205}));
    EXPECT_EQ(choices.articles[2], panelRows()[2]);
    EXPECT_EQ(r.warnings.size(), 1);
}

TEST(ChoiceResolver, OldFilesGiveArticlesInRowOrder) {
    panel::PanelChoices choices;
    // Both rows say kind 0, so matching by kind would lose the second. By position it belongs to
    // the second panel row and takes that row's kind 2.
    choices.articles = {{0, QStringLiteral("Рама 58"), 0}, {0, QStringLiteral("Створка 58"), 0}};
    choices.articlesByPosition = true;
    ResolveChoices(choices, reference(), 3, 2, panelRows());
    ASSERT_EQ(choices.articles.size(), 3u);
    EXPECT_EQ(choices.articles[0], (FictitiousArticleRow{0, QStringLiteral("Рама 58"), 101}));
    EXPECT_EQ(choices.articles[1], (FictitiousArticleRow{2, QStringLiteral("Створка 58"), 102}));
    EXPECT_EQ(choices.articles[2], panelRows()[2]);
    // The rows now carry proper kinds, so the flag must go; otherwise they would be matched by
    // position again.
    EXPECT_FALSE(choices.articlesByPosition);
}
