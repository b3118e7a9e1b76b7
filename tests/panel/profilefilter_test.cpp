// The profile filter and Apply: a wrong kind set, a profile row kept after its system changed, or
// an offset taken from the wrong article would size every glazing unit and cut wrongly.
#include "../calculation/calcmodels.h"
#include "base/errors.h"
#include "geometry/modelgeometry.h"
#include "panel/profileapply.h"
#include "panel/profilefilter.h"

#include <gtest/gtest.h>

using namespace panel;

namespace {

geometry::ModelGeometry modelWith(std::vector<int> openings, int contourCount = -1) {
    geometry::ModelGeometry m;
    m.ModelScale = 1;
    m.ModelCellCount = int(openings.size());
    m.ContourCount = contourCount < 0 ? m.ModelCellCount : contourCount;
    for (int i = 0; i < int(openings.size()); ++i)
        m.OpeningCode[i + 1] = geometry::byte(openings[std::size_t(i)]);
    return m;
}

QString kindsText(const ProfileKindSet& k) {
    QStringList s;
    for (int i = 0; i < 16; ++i)
        if (k.test(std::size_t(i)))
            s << QString::number(i);
    return s.join(u',');
}

Article art(int id, const char* name, int kind, double p1, double p2, double p3, double p4, double p5 = 0,
            double p6 = 0) {
    return {id, QString::fromUtf8(name), kind, p1, p2, p3, p4, p5, p6};
}

} // namespace

TEST(ProfileFilter, KindsTheModelNeeds) {
    struct Case {
        const char* name;
        std::vector<int> openings;
        int kind;
        std::vector<geometry::LineRecord> lines;
        int contourCount;
        const char* kinds;
    };
    geometry::LineRecord mullion, shtulp, inner;
    shtulp.Shtulp = 1;
    inner.NASTVOR = 1;
    const Case cases[] = {
        {"one fixed cell", {16}, 0, {}, -1, "0,4,7,8,11,12,13"},
        {"opening cell", {9}, 0, {}, -1, "0,2,3,7,8,11,12,13"},
        {"mullion and shtulp", {16, 1}, 0, {mullion, shtulp}, -1, "0,1,2,3,4,5,7,8,11,12,13,14"},
        {"inner mullion and split cells", {2}, 0, {inner}, 3, "0,2,3,6,7,8,11,12,13,14"},
        {"door", {16}, 1, {}, -1, "0,4,7,8,9,11,12,13"},
        {"sliding", {16}, 5, {}, -1, "0,4,7,8,11,12,13"},
        {"partition", {16}, 6, {}, -1, "0,4,7,8,9,10,11,12,13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        geometry::ModelGeometry m = modelWith(c.openings, c.contourCount);
        for (const auto& l : c.lines)
            m.AppendLine(l);
        EXPECT_EQ(kindsText(RequiredProfileKinds(m, c.kind)), QString::fromLatin1(c.kinds));
    }
    EXPECT_FALSE(EqualiseTabVisible(RequiredProfileKinds(modelWith({16}), 0), 1));
    EXPECT_TRUE(EqualiseTabVisible(RequiredProfileKinds(modelWith({16, 1}), 0), 2));
    EXPECT_TRUE(EqualiseTabVisible(RequiredProfileKinds(modelWith({16, 16, 16}), 0), 3));
}

TEST(ProfileFilter, ProfileListFollowsThePassedArticles) {
    std::vector<Article> systemA{art(1, "A-frame", 0, 1, 1, 1, 20), art(2, "A-sash", 2, 1, 1, 1, 1),
                                 art(3, "A-frame2", 0, 1, 1, 1, 20),
                                 art(4, "A-hidden", 3, 1, 1, 1, 1, 0, 15)};
    std::vector<ProfileRow> rows;
    RebuildProfileList(rows, systemA);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].NART, QStringLiteral("A-sash"));
    EXPECT_EQ(rows[0].ID, 2);
    EXPECT_EQ(rows[1].NART, QStringLiteral("A-frame")); // the first article of a kind is the default
    EXPECT_EQ(rows[1].ID, 3);                           // ordered by the kind's last article

    // A chosen article that the new system lacks gives way to that system's first frame.
    std::vector<Article> systemB{art(10, "B-sash", 2, 1, 1, 1, 1), art(11, "B-frame", 0, 1, 1, 1, 20)};
    RebuildProfileList(rows, systemB);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].NART, QStringLiteral("B-sash"));
    EXPECT_EQ(rows[1].NART, QStringLiteral("B-frame"));
    EXPECT_EQ(rows[1].ARTICULID, 11);

    // Every row takes one article name where its kind has it.
    std::vector<Article> same{art(20, "X", 0, 0, 0, 0, 0), art(21, "X", 2, 0, 0, 0, 0)};
    std::vector<ProfileRow> two{{1, 0, 0, QStringLiteral("a")}, {2, 2, 0, QStringLiteral("b")}};
    TakeArticleForAllRows(two, same, QStringLiteral("X"));
    EXPECT_EQ(two[0].NART, QStringLiteral("X"));
    EXPECT_EQ(two[1].NART, QStringLiteral("X"));
    EXPECT_EQ(two[0].ARTICULID, 20);
    EXPECT_EQ(two[1].ARTICULID, 21);
}

// The article went into every row whose name lookup found it under any kind: a frame article
// could become the sash profile with the frame's ID.
TEST(ProfileFilter, RightDoubleClickOnlyFillsRowsOfTheArticlesKind) {
    std::vector<Article> articles{art(20, "F1", 0, 0, 0, 0, 0), art(21, "S1", 2, 0, 0, 0, 0),
                                  art(22, "B", 3, 0, 0, 0, 0), art(23, "B", 4, 0, 0, 0, 0)};
    std::vector<ProfileRow> rows{{1, 0, 20, QStringLiteral("F1")},
                                 {2, 2, 21, QStringLiteral("S1")},
                                 {3, 3, 0, QStringLiteral("old")},
                                 {4, 4, 0, QStringLiteral("old")}};
    TakeArticleForAllRows(rows, articles, QStringLiteral("F1"));
    EXPECT_EQ(rows[1].NART, QStringLiteral("S1"));
    EXPECT_EQ(rows[1].ARTICULID, 21);
    // A bead shared by both bead kinds goes into both, each with its own kind's ID.
    TakeArticleForAllRows(rows, articles, QStringLiteral("B"));
    EXPECT_EQ(rows[0].NART, QStringLiteral("F1"));
    EXPECT_EQ(rows[2].ARTICULID, 22);
    EXPECT_EQ(rows[3].ARTICULID, 23);
}

TEST(ProfileFilter, LaminationTextsAndColourNumbers) {
    LaminationChoice c;
    c.colourItems = {QStringLiteral("Белый"), QStringLiteral("Дуб"), QStringLiteral("Антрацит")};
    const LaminationTexts t;
    EXPECT_EQ(LaminationText(c, t), QStringLiteral("Белый"));
    c.colourIndex = 1;
    c.sideIndex = 1;
    EXPECT_EQ(LaminationText(c, t), QStringLiteral("ДубВ"));

    applyColourChange(c, true, t); // through-coloured: the fourth side appears
    ASSERT_EQ(c.sideItems.size(), 4);
    c.sideIndex = 3;
    EXPECT_EQ(LaminationText(c, t), QStringLiteral("Дуб в массе"));
    ColourInfo i = RefreshColorInfo(c, false, {});
    EXPECT_EQ(i.LamMode, 2);
    EXPECT_EQ(i.LamSide, 3);
    EXPECT_EQ(i.LamSideCount, 2);
    c.colourIndex = 0;
    applyColourChange(c, false, t); // back to white: falls back to two-sided
    EXPECT_EQ(c.sideItems.size(), 3);
    EXPECT_EQ(c.sideIndex, 2);

    c.colourIndex = 1;
    c.sideIndex = 0; // outside only, overlays by default
    i = RefreshColorInfo(c, false, {});
    EXPECT_EQ(i.InnerOverlayLaminated, 0);
    EXPECT_EQ(i.OuterOverlayLaminated, 1);
    EXPECT_EQ(i.LamRuleSide, 1);
    EXPECT_EQ(RefreshColorInfo(c, true, {}).LamRuleSide, 2); // a sash with PAR4 swaps sides
    c.overlayIndex = 4;
    i = RefreshColorInfo(c, false, {});
    EXPECT_EQ(i.InnerOverlayLaminated, 1);
    EXPECT_EQ(i.OuterOverlayLaminated, 0);

    const MountPercents mp = mountPercents(1510);
    EXPECT_DOUBLE_EQ(mp.ProfileMountPercent, 0.10);
    EXPECT_DOUBLE_EQ(mp.ProfileDismountPercent, 0.15);
    const RulePrefixes p = rulePrefixes(QStringLiteral("DEMO 60"), QStringLiteral("DEMO"));
    EXPECT_EQ(p.SysFurnPrefix, QStringLiteral("DEMO 60_DEMO_"));
}

namespace {

struct ApplyFixture {
    std::vector<Article> articles{art(1, "F", 0, 48, 1, 48, 20, 42),     art(2, "M", 1, 28, 24, 24, 25, 20),
                                  art(3, "S", 2, 56, 50, 8, 0),          art(6, "SH", 5, 30, 1.6, 20, 0),
                                  art(8, "T", 7, 1, 0, 40, 30, 10),      art(9, "SW", 8, 20, 24, 0, 0),
                                  art(10, "E", 9, 30, 5, 2.6, 0),        art(11, "P", 10, 48, 28, 48, 20),
                                  art(14, "CM", 14, 11, 12, 13, 14, 15), art(0, "F0", 0, 48, 0, 48, 0)};
    std::vector<ProfileRow> rows;
    void use(std::initializer_list<std::pair<int, const char*>> kindNames) {
        rows.clear();
        int id = 0;
        for (const auto& [kind, name] : kindNames)
            rows.push_back({++id, kind, 0, QString::fromUtf8(name)});
    }
    ApplyInputs inputs() {
        ApplyInputs in;
        in.rows = &rows;
        in.articles = &articles;
        in.allArticles = &articles;
        return in;
    }
};

} // namespace

TEST(ProfileApply, FrameMullionSashAndThreshold) {
    ApplyFixture f;
    f.use({{0, "F"}, {1, "M"}, {2, "S"}, {7, "T"}, {9, "E"}, {5, "SH"}});
    AppliedProfiles out;
    QStringList warnings;
    ApplyProfiles(f.inputs(), out, nullptr, [&](const QString& w) { warnings << w; });
    const calc::ProfileParams& p = out.params;
    EXPECT_EQ(p.FramePar4, 20);
    EXPECT_EQ(p.ImpostPar4, 25);
    EXPECT_EQ(p.SashPar1Frame, 56 + 20);
    EXPECT_EQ(p.SashPar1Impost, 56 + 25);
    EXPECT_EQ(p.SashPar2Frame, 50 + 20);
    EXPECT_EQ(p.SashPar3Impost, 8 + 25);
    EXPECT_EQ(p.ThresholdArticle, QStringLiteral("T"));
    EXPECT_TRUE(p.HasThreshold);
    EXPECT_EQ(p.ThresholdPar1Adj, 48 + 30 - 20);
    EXPECT_EQ(p.ThresholdPar5Adj, 30 + 42 - 20);
    // The threshold is read before the sash: the sash's threshold offsets use it, plus the expander.
    EXPECT_EQ(p.SashPar2Threshold, 30 + 70 - 20 + 5);
    EXPECT_EQ(p.ShtulpPar1Sash1, 30 + 76 - 20);
    EXPECT_EQ(p.ShtulpMode, 2);
    EXPECT_EQ(p.SashAddOnPar3, 3);
    EXPECT_EQ(p.SashProfileId, 3);
    EXPECT_TRUE(warnings.isEmpty());
}

TEST(ProfileApply, WarningsFictitiousElementsAndErrors) {
    ApplyFixture f;
    f.articles.push_back(art(30, "S0", 2, 56, 0, 8, 0));
    f.use({{0, "F0"}, {2, "S0"}});
    AppliedProfiles out;
    QStringList warnings;
    ApplyProfiles(f.inputs(), out, nullptr, [&](const QString& w) { warnings << w; });
    EXPECT_EQ(warnings,
              (QStringList{zeroOffsetWarning(QStringLiteral("Нулевой отступ пакета на раме!")),
                           zeroOffsetWarning(QStringLiteral("Нулевой отступ пакета на створке!"))}));

    f.use({{0, "F"}, {2, "S"}, {8, "SW"}});
    ApplyInputs in = f.inputs();
    in.fictitiousFrame = in.fictitiousSash = in.fictitiousBeads = true;
    ApplyProfiles(in, out, nullptr, {});
    EXPECT_EQ(out.params.FrameArticle, QStringLiteral("фиктивная рама"));
    EXPECT_EQ(out.params.ThresholdArticle, QStringLiteral("фиктивная рама"));
    EXPECT_EQ(out.params.FramePar4, 0);
    EXPECT_EQ(out.params.SashArticle, QStringLiteral("фиктивная створка"));
    EXPECT_EQ(out.params.SashProfileId, -1);
    EXPECT_EQ(out.params.PanelFixedBeadArticle, QStringLiteral("фиктивный штапик"));

    f.use({{0, "F"}, {8, "SW"}, {14, "CM"}});
    ApplyProfiles(f.inputs(), out, nullptr, {});
    EXPECT_EQ(out.params.PanelFixedBeadPar2, 24); // the sandwich sash bead fills the fixed one too
    EXPECT_EQ(out.params.ImpostPar2, 12);
    EXPECT_EQ(out.params.InnerImpostPar2, 13); // PAR2 and PAR3 exchanged
    EXPECT_EQ(out.params.InnerImpostPar3, 12);
    EXPECT_EQ(out.params.InnerImpostPar4, 15);

    AppliedProfiles fresh;
    f.use({{0, "F"}, {5, "SH"}});
    EXPECT_THROW(ApplyProfiles(f.inputs(), fresh, nullptr, {}), EMathError); // a shtulp without sashes
    EXPECT_EQ(fresh.params.FrameArticle, QStringLiteral("F")); // what was set before stays
}

// Rows were read in the order the articles were entered: a sash entered before its mullion or
// threshold took the previous run's offsets, and the same window gave two different glass sizes.
TEST(ProfileApply, EntryOrderDoesNotChangeTheOffsets) {
    ApplyFixture f;
    f.use({{0, "F"}, {1, "M"}, {7, "T"}, {2, "S"}, {9, "E"}, {5, "SH"}});
    AppliedProfiles expected;
    ApplyProfiles(f.inputs(), expected, nullptr, {});
    const std::vector<std::vector<std::pair<int, const char*>>> orders = {
        {{2, "S"}, {5, "SH"}, {9, "E"}, {1, "M"}, {7, "T"}, {0, "F"}},
        {{5, "SH"}, {2, "S"}, {0, "F"}, {9, "E"}, {7, "T"}, {1, "M"}},
        {{9, "E"}, {7, "T"}, {2, "S"}, {1, "M"}, {0, "F"}, {5, "SH"}},
    };
    for (const auto& order : orders) {
        f.rows.clear();
        int id = 0;
        for (const auto& [kind, name] : order)
            f.rows.push_back({++id, kind, 0, QString::fromUtf8(name)});
        // Start from another run's values, as the panel does.
        AppliedProfiles out = expected;
        out.params.ImpostPar4 = 999;
        out.params.FramePar4 = 999;
        ApplyProfiles(f.inputs(), out, nullptr, {});
        SCOPED_TRACE(order.front().second);
        EXPECT_EQ(out.params.SashPar1Impost, expected.params.SashPar1Impost);
        EXPECT_EQ(out.params.SashPar2Frame, expected.params.SashPar2Frame);
        EXPECT_EQ(out.params.SashPar2Threshold, expected.params.SashPar2Threshold);
        EXPECT_EQ(out.params.ShtulpPar1Sash1, expected.params.ShtulpPar1Sash1);
        EXPECT_EQ(out.params.ThresholdPar1Adj, expected.params.ThresholdPar1Adj);
    }
}

TEST(ProfileApply, PartitionPostsTakeTheirArticleIds) {
    ApplyFixture f;
    f.use({{0, "F"}, {7, "T"}, {10, "P"}});
    geometry::ModelGeometry m;
    m.ModelScale = 1;
    geometry::ExtraLine inner, outerLeft, bottom, top;
    outerLeft.Outer = 1;
    bottom.Outer = 1;
    bottom.Kind = 3;
    top.Outer = 1;
    top.Kind = 2;
    for (const auto& e : {inner, outerLeft, bottom, top})
        m.AppendExtraLine(e);
    AppliedProfiles out;
    ApplyProfiles(f.inputs(), out, &m, {});
    EXPECT_EQ(m.ExtraLines[1].ArticleKey, 11);
    EXPECT_EQ(m.ExtraLines[2].ArticleKey, 1);
    EXPECT_EQ(m.ExtraLines[3].ArticleKey, 8);
    EXPECT_EQ(m.ExtraLines[4].ArticleKey, 302);
}

// A door 900 x 2100 on the threshold against the balcony door on the frame, with the offsets the
// panel takes from the demo articles of DEMO 60: frame PAR4 20, sash PAR2 50, threshold PAR4 30,
// the door's sash add-on "D60-701" PAR2 30. Without the threshold and add-on rules the door's glass
// would be cut 30 mm too long for its lower rail, or 10 mm off the threshold.
TEST(ProfileApply, ADoorOnTheThresholdAndABalconyDoorWithTheirGlass) {
    struct Case {
        const char* name;
        bool threshold, addOn;
        double sash, pane; // heights, mm
    };
    // Balcony door on the frame: sash 2100 - 20 - 20 = 2060; glass 2100 - 70 - 70 = 1960 with
    //   SashPar2Frame = 50 + 20 = 70: the sash less 2 x 50.
    // Door on the threshold: sash 2100 - 20 - 30 = 2050; glass offset on the threshold
    //   SashPar2Threshold = 30 + 70 - 20 = 80, glass 2100 - 70 - 80 = 1950: again the sash less 2 x 50.
    // With the add-on under the sash's lower rail: SashPar2Threshold 80 + 30 = 110, glass 2100 - 70 -
    //   110 = 1920, the sash less 50 + 50 + 30; the sash itself stays 2050.
    const Case cases[] = {{"balcony door", false, false, 2060, 1960},
                          {"door on the threshold", true, false, 2050, 1950},
                          {"door with the sash add-on", true, true, 2050, 1920}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Article> articles{art(1, "D60-101 рама", 0, 48, 0, 48, 20, 42),
                                            art(3, "D60-301 створка", 2, 56, 50, 8, 0),
                                            art(4, "D60-401 штапик", 3, 20, 24, 0, 0),
                                            art(8, "D60-601 порог", 7, c.threshold ? 1 : 0, 0, 40, 30, 10),
                                            art(10, "D60-701 расширитель", 9, 30, 30, 30, 0)};
        std::vector<ProfileRow> rows{{1, 0, 0, QStringLiteral("D60-101 рама")},
                                     {2, 2, 0, QStringLiteral("D60-301 створка")},
                                     {3, 3, 0, QStringLiteral("D60-401 штапик")},
                                     {4, 7, 0, QStringLiteral("D60-601 порог")}};
        if (c.addOn)
            rows.push_back({5, 9, 0, QStringLiteral("D60-701 расширитель")});
        ApplyInputs in;
        in.rows = &rows;
        in.articles = &articles;
        in.allArticles = &articles;
        AppliedProfiles applied;
        ApplyProfiles(in, applied, nullptr, {});

        calctest::CalcRun r;
        r.model.rectangleFrame(90, 210);
        r.model.cell({{0, 0}, {90, 0}, {90, 210}, {0, 210}}, geometry::OpeningTurnLeft);
        if (c.threshold)
            r.model.m.ThresholdLine = {0, 210, 90, 210, 0};
        r->profile = applied.params;
        r->reference.profileSystem.SV = 3;
        r->choices.constructionKindIndex = c.threshold ? 1 : 0;
        r->FormActivate();
        ASSERT_TRUE(r->ConstrCalculated);
        ASSERT_EQ(r->SashRecords.size(), 1u);
        EXPECT_DOUBLE_EQ(r->SashRecords[0].Height, c.sash);
        EXPECT_DOUBLE_EQ(r->glazing.GlazingUnits[1].Height, c.pane);
        EXPECT_DOUBLE_EQ(r->glazing.GlazingUnits[1].Width, 900 - 70 - 70);
    }
}
