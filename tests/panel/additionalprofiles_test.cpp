// Expansion and special profiles: edges counted in the wrong order, an arc taken for a straight
// edge, a replay that forgets the typed length or a profile that never reaches the calculation
// would price and cut profiles the user did not choose.
#include "geometry/geometrykernel.h"
#include "panel/additionalprofiles.h"
#include "panelmodels.h"

#include <gtest/gtest.h>

using namespace panel;
using namespace paneltest;

namespace {

AdditionalProfileRow row(const char* name, double w, int allign, const char* zdsc = "") {
    AdditionalProfileRow r{QString::fromUtf8(name), w, {}};
    r.Allign = allign;
    r.RASSH = allign;
    r.ZDSC = QString::fromUtf8(zdsc);
    r.ZRES = 5;
    r.OPISANIE = QStringLiteral("опис ") + r.NAME;
    return r;
}

struct ProfilePanel : Panel {
    std::vector<ProfileDialogAnswer> answers; // by line, the last repeats
    std::vector<int> asked;
    ProfilePanel() {
        sashesInARow(model, 120, 100, {50});
        reference.expansions = {row("РП 20 белый", 20, 1), row("РП 40 белый", 40, 2, "R40")};
        reference.specials = {row("Соединитель 90", 30, 0)};
        services.askAddProfile = [this](bool, const std::vector<AdditionalProfileRow>&, int n,
                                        const ProfileLine&, int preset) {
            asked.push_back(preset);
            return answers.empty() ? ProfileDialogAnswer{}
                                   : answers[std::min(std::size_t(n - 1), answers.size() - 1)];
        };
    }
};

} // namespace

// Without it the first frame edge would not be the first entry, or "Убрать" would keep a profile.
TEST(AdditionalProfiles, ARectangleGivesOneEntryPerFrameEdgeInContourOrder) {
    ProfilePanel p;
    p.answers = {{ProfileDialogResult::Set, {1, 1, 0}, 0}, {ProfileDialogResult::Remove, {}, 0}};
    p.make();
    p.panel->Raspr();
    ASSERT_EQ(p.panel->ExpansionProfileCount, 4);
    EXPECT_EQ(p.asked.size(), 4u);
    const AddProfileRecord& e = p.panel->ExpansionProfileArray[1];
    EXPECT_TRUE(e.Used);
    EXPECT_DOUBLE_EQ(e.X2, 120);
    EXPECT_DOUBLE_EQ(e.SideLength[0], 1200);
    EXPECT_EQ(e.Name[0], QStringLiteral("РП 40 белый")); // list 1: item 1 is row 1
    EXPECT_EQ(e.Name[1], QStringLiteral("РП 20 белый")); // list 2: item 1 is row 0
    EXPECT_EQ(e.Link[0], 2);
    EXPECT_EQ(e.Comment[0], QStringLiteral("R40"));
    EXPECT_TRUE(e.Name[2].isEmpty());
    for (int n = 2; n <= 4; ++n)
        EXPECT_FALSE(p.panel->ExpansionProfileArray[std::size_t(n)].Used);
    // What the calculation and the construction file read.
    ASSERT_EQ(p.panel->choices.expansionProfiles.size(), 4u);
    EXPECT_TRUE(p.panel->choices.expansionProfiles[0].inUse);
    EXPECT_EQ(p.panel->choices.expansionProfiles[0].layers[0].article, QStringLiteral("РП 40 белый"));
    EXPECT_EQ(p.panel->choices.expansionProfiles[0].layers[0].cornerRule, 2);
}

// Without it an arc edge would carry a straight profile.
TEST(AdditionalProfiles, ArcEdgesAreSkipped) {
    geometry::ModelGeometry m;
    m.ModelScale = 10;
    m.CurveLow = 0;
    contour(m, 0, {{0, 100}, {0, 30}, {100, 30}, {100, 100}}, {0, 50, 0, 0});
    EXPECT_EQ(AdditionalProfileLines(m, std::nullopt).size(), 3u);
}

// Without it a reloaded construction would lose the typed length of its profiles (the replay took
// whatever the hidden dialog held) or ask the user again.
TEST(AdditionalProfiles, AReplayKeepsTheChosenProfilesAndTheStoredLength) {
    ProfilePanel p;
    p.answers = {{ProfileDialogResult::Set, {0, 0, 0}, 750}, {ProfileDialogResult::Remove, {}, 0}};
    p.make();
    p.panel->Raspr();
    ASSERT_EQ(p.panel->choices.expansionProfiles[0].typedLength, 750);
    // The construction is resized and replayed as a reload does.
    geometry::CXInBase(p.model, 120, 140);
    p.asked.clear();
    p.panel->AddProfilesReplay = true;
    p.panel->Raspr();
    EXPECT_TRUE(p.asked.empty());
    EXPECT_FALSE(p.panel->AddProfilesReplay);
    const ProfileRecord& r = p.panel->choices.expansionProfiles[0];
    EXPECT_TRUE(r.inUse);
    EXPECT_DOUBLE_EQ(r.typedLength, 750);
    EXPECT_DOUBLE_EQ(r.X2, 140);
    EXPECT_DOUBLE_EQ(r.layers[0].length, 1400);
    EXPECT_EQ(r.layers[0].article, QStringLiteral("РП 20 белый"));
}

// Without it profiles loaded with a construction would be dropped by the next placing or filter.
TEST(AdditionalProfiles, StoredRecordsRoundTripThroughThePanelArrays) {
    ProfileRecord r;
    r.X1 = 1;
    r.Y2 = 2;
    r.typedLength = 300;
    r.inUse = true;
    r.layers[1] = {10, 20, 5, 2, QStringLiteral("A"), QStringLiteral("d"), QStringLiteral("c")};
    AddProfileEntries entries;
    int count = 0;
    FromProfileRecords({r, ProfileRecord{}}, entries, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ToProfileRecords(entries, count), (std::vector<ProfileRecord>{r, ProfileRecord{}}));
}

// Without it the picture's labels would show whole names or lose the "+" between slots.
TEST(AdditionalProfiles, LabelJoinsCommentsOrArticleNumbers) {
    AddProfileRecord r;
    r.Name = {QStringLiteral("101 белый"), QStringLiteral("102 дуб"), QString()};
    EXPECT_EQ(ProfileLabel(r), QStringLiteral(" 101+102 "));
    r.Comment[1] = QStringLiteral("R");
    EXPECT_EQ(ProfileLabel(r), QStringLiteral(" 101+R "));
}

// Without it a proposal given in reverse order would miss its edge or store reversed points.
TEST(AdditionalProfiles, ProposalMatchesAReversedEdgeAndKeepsTheContourOrder) {
    geometry::ModelGeometry m;
    m.ModelScale = 10;
    m.CurveLow = 0;
    contour(m, 0, {{0, 0}, {100, 0}, {100, 80}, {0, 80}});
    AddProfileEntries entries;
    int count = 0;
    std::vector<int> presets;
    const ProfileDialog dialog = [&](int, const ProfileLine&, int preset) {
        presets.push_back(preset);
        return ProfileDialogAnswer{ProfileDialogResult::Set, {0, 0, 0}, 0};
    };
    const std::vector<AdditionalProfileRow> rows{row("Соединитель 90", 30, 1)};
    Setprics({&entries, &count}, m, rows, 0, 0, 80, 100, 80, dialog); // the bottom edge, reversed
    EXPECT_EQ(count, 4);
    EXPECT_EQ(presets, std::vector<int>{0});
    EXPECT_TRUE(entries[3].Used);
    EXPECT_DOUBLE_EQ(entries[3].X1, 100);
    EXPECT_DOUBLE_EQ(entries[3].X2, 0);
    EXPECT_DOUBLE_EQ(entries[3].Extra[0], 5);
    EXPECT_EQ(entries[3].Description[0], QStringLiteral("опис Соединитель 90"));

    // Profiles placed on two partition posts follow the four frame edges (entries 5 and 6): the
    // proposal keeps them counted instead of cutting the count back to the frame edges.
    count = 6;
    entries[5].Used = entries[6].Used = 1;
    entries[5].Name[0] = QStringLiteral("Соединитель 90");
    Setprics({&entries, &count}, m, rows, 0, 0, 80, 100, 80, dialog);
    EXPECT_EQ(count, 6);
    EXPECT_TRUE(entries[5].Used && entries[6].Used);
    EXPECT_EQ(entries[5].Name[0], QStringLiteral("Соединитель 90"));

    // Without special profile rows nothing is asked and the count stays.
    const std::size_t asked = presets.size();
    count = 7;
    Setprics({&entries, &count}, m, {}, 0, 0, 80, 100, 80, dialog);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(presets.size(), asked);
}

// Without it a panel would clear and free all 1001 entries of both arrays for every construction a
// run recalculates, or an entry never written would read as something.
TEST(AdditionalProfiles, EntriesAreHeldOnlyAsFarAsWritten) {
    AddProfileEntries entries;
    const AddProfileEntries& read = entries;
    EXPECT_EQ(entries.size(), 1001u); // entries 0..1000
    EXPECT_EQ(entries.heldCount(), 0u);
    EXPECT_FALSE(read[1000].Used);
    EXPECT_TRUE(read[1000].Name[0].isEmpty());
    EXPECT_EQ(entries.heldCount(), 0u); // reading holds nothing
    entries[3].Used = true;
    entries[3].Name[1] = QStringLiteral("РП 20");
    EXPECT_EQ(entries.heldCount(), 4u); // 0..3
    EXPECT_FALSE(read[2].Used);
    EXPECT_TRUE(read[3].Used);
    EXPECT_EQ(read[3].Name[1], QStringLiteral("РП 20"));
    EXPECT_FALSE(read[4].Used);
    EXPECT_THROW(entries[1001], std::out_of_range);
    EXPECT_THROW((void)read[1001], std::out_of_range);

    // Two stored records hold entries 0..2; a later write of entry 1 leaves entry 2 as it was.
    ProfileRecord r;
    r.inUse = true;
    r.layers[0].article = QStringLiteral("A");
    AddProfileEntries loaded;
    int count = 0;
    FromProfileRecords({r, r}, loaded, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(loaded.heldCount(), 3u);
    loaded[1].Name[0] = QStringLiteral("B");
    EXPECT_EQ(loaded[2].Name[0], QStringLiteral("A"));
}

// Without it a new panel would hold all 1001 entries of each array from the start.
TEST(AdditionalProfiles, ANewPanelHoldsNoEntries) {
    ProfilePanel p;
    p.make();
    EXPECT_EQ(p.panel->ExpansionProfileArray.heldCount(), 0u);
    EXPECT_EQ(p.panel->SpecialProfileArray.heldCount(), 0u);
    // The placing holds the entries of the four frame edges, 0..4.
    p.answers = {{ProfileDialogResult::Set, {1, 1, 0}, 0}};
    p.panel->Raspr();
    ASSERT_EQ(p.panel->ExpansionProfileCount, 4);
    EXPECT_EQ(p.panel->ExpansionProfileArray.heldCount(), 5u);
}
