// Without these, rule formulas read parameters shifted by one, part sizes rounded the wrong way,
// a stale mounting flag or a glazing width of the wrong row.
#include "calculation/ruleparams.h"

#include <gtest/gtest.h>

#include "calcmodels.h"

using namespace calc;

namespace {

// Names and values are parallel lists joined only by index, so a lookup is right only while both
// have the same length and order.
struct Params {
    QStringList names, values;
    QString operator[](const char* name) const {
        const qsizetype i = names.indexOf(QString::fromLatin1(name));
        // An absent name yields a marker that no test expects, so the comparison fails with a
        // readable message instead of indexing values with -1.
        return i < 0 ? QStringLiteral("<missing>") : values[i];
    }
};

Params build(const RuleParamInputs& in) {
    Params p;
    BuildRuleParams(in, p.names, p.values);
    return p;
}

} // namespace

// Everything except the choices keeps its default, so the full list of names has to come out even
// when no reference is supplied.
TEST(RuleParams, NamesInTheirFixedOrder) {
    panel::PanelChoices choices;
    RuleParamInputs in;
    in.choices = &choices;
    const Params p = build(in);
    EXPECT_EQ(p.names,
              (QStringList{"PSID", "FSID", "S_ID", "C",   "CT",  "CV", "CN",  "M",   "F",   "GT",  "GPT",
                           "QTY",  "QTYC", "ZS",   "ZSS", "ZP",  "FD", "UT",  "MT",  "GH1", "GW1", "GH2",
                           "GW2",  "GH3",  "GW3",  "MV",  "DMV", "FR", "FST", "FSH", "PW"}));
    EXPECT_EQ(p.values.size(), p.names.size());
}

TEST(RuleParams, ValuesFromChoicesSizesAndReference) {
    panel::PanelChoices choices;
    choices.constructionKindIndex = 2;
    choices.glazingIndex = 4;
    choices.glazingText = "4-16-4";
    choices.quantity = 3;
    choices.trimColourIndex = 1;
    choices.sealColourIndex = -1;
    choices.fictitiousSash = true;
    CalcReference ref;
    ref.profileSystem.id = 12;
    ref.hardwareId = 5;
    ref.glazingTypes = {{"4-10-4", 24}, {"4-16-4", 32}};
    // The current row is the 24 one while the glazing text matches the 32 one. PW coming out as 32
    // shows that a text match wins over the current row.
    ref.currentGlazingType = 0;
    RuleParamInputs in;
    in.choices = &choices;
    in.reference = &ref;
    in.extras.glazingVariantIndex = 1;
    in.sashProfileId = -1;
    in.colors = {2, 3, 1, 1, 1, 1};
    // Height comes first, then width. Both end in .5 but must round in opposite directions, so a
    // rule that rounds halves always up or always down fails one of them.
    in.parts = {{1234.5, 1235.5, 0}};
    in.summary.Area = 1.5;
    in.summary.Perimeter = 5;
    in.openingArea = 0.75;
    in.modelType = 4;
    const Params p = build(in);
    EXPECT_EQ(p["PSID"], "12");
    EXPECT_EQ(p["FSID"], "5");
    EXPECT_EQ(p["S_ID"], "-1");
    EXPECT_EQ(p["C"], "2");
    EXPECT_EQ(p["CT"], "3");
    EXPECT_EQ(p["F"], "2");
    EXPECT_EQ(p["GT"], "4");
    EXPECT_EQ(p["GPT"], "1");
    EXPECT_EQ(p["QTY"], "3");
    EXPECT_EQ(p["QTYC"], "1");
    EXPECT_EQ(p["ZS"], "1.5");
    EXPECT_EQ(p["ZSS"], "0.75");
    EXPECT_EQ(p["ZP"], "5");
    EXPECT_EQ(p["FD"], "1");
    EXPECT_EQ(p["UT"], "-1");
    EXPECT_EQ(p["MT"], "4");
    // Halves go to the even neighbour.
    EXPECT_EQ(p["GH1"], "1234");
    EXPECT_EQ(p["GW1"], "1236");
    // With a single part given, the slots of the second and third parts are still present and read
    // 0.
    EXPECT_EQ(p["GH2"], "0");
    EXPECT_EQ(p["GW3"], "0");
    EXPECT_EQ(p["FST"], "1");
    EXPECT_EQ(p["FR"], "0");
    EXPECT_EQ(p["PW"], "32");
}

TEST(RuleParams, RealsUseTheCurrentSeparator) {
    panel::PanelChoices choices;
    RuleParamInputs in;
    in.choices = &choices;
    in.summary.Area = 1.25;
    // In binary this sum is slightly more than 0.3, so the expected "0,3" also requires the
    // formatting to drop the trailing noise digits.
    in.openingArea = 0.1 + 0.2;
    in.separator = u',';
    const Params p = build(in);
    EXPECT_EQ(p["ZS"], "1,25");
    EXPECT_EQ(p["ZSS"], "0,3");
}

TEST(RuleParams, UnknownGlazingTextTakesTheCurrentRow) {
    panel::PanelChoices choices;
    choices.glazingText = "6-12-6";
    CalcReference ref;
    ref.glazingTypes = {{"4-10-4", 24}, {"4-16-4", 32}};
    ref.currentGlazingType = 1;
    RuleParamInputs in;
    in.choices = &choices;
    in.reference = &ref;
    EXPECT_EQ(build(in)["PW"], "32");
    // The inputs point to ref, so the next build sees this change. With neither a matching text
    // nor a current row, the width falls back to 0.
    ref.currentGlazingType = -1;
    EXPECT_EQ(build(in)["PW"], "0");
}

// Both choices stay ticked throughout; only the separate setting changes, and while it is off it
// forces both flags to 0.
TEST(RuleParams, MountingFlagsFollowTheSeparateMountingSetting) {
    panel::PanelChoices choices;
    choices.mountingAndDismounting = false;
    choices.mounting = true;
    choices.dismounting = true;
    RuleParamInputs in;
    in.choices = &choices;
    in.separateMontage = false;
    Params p = build(in);
    EXPECT_EQ(p["MV"], "0");
    EXPECT_EQ(p["DMV"], "0");
    in.separateMontage = true;
    p = build(in);
    EXPECT_EQ(p["MV"], "1");
    EXPECT_EQ(p["DMV"], "1");
}

TEST(RuleParams, ColourIdentifiersFromTheOverlayChoice) {
    // The first three fields are zero-based choice indexes, the rest the expected identifiers. C
    // is the colour index plus one, with -1 treated as 0; CT is the side index plus one, capped at
    // 3. A trim index of 0 lets the side decide CV and CN, while another value overrides them:
    // side 2 alone gives 1 and 1, but with trim 3 gives 0 and 1.
    struct Case {
        int colour, side, trim;
        int C, CT, CV, CN, M;
    } cases[] = {
        {-1, 0, 0, 1, 1, 0, 0, 1}, // nothing chosen: the first colour
        {2, 0, 0, 3, 1, 0, 1, 1},  // outer side: overlays white outside
        {2, 1, 0, 3, 2, 1, 0, 1},  // inner side
        {2, 2, 0, 3, 3, 1, 1, 1},  // both sides
        {2, 3, 0, 3, 3, 1, 1, 2},  // the fourth entry counts as both, mode 2
        {2, 2, 1, 3, 3, 0, 0, 1},  // "белый/белый"
        {2, 2, 3, 3, 3, 0, 1, 1},  // "белый/ламинация"
        {0, 2, 4, 1, 3, 1, 0, 1},  // "ламинация/белый" even for white
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.colour << "/" << k.side << "/" << k.trim);
        panel::PanelChoices c;
        c.laminationColourIndex = k.colour;
        c.laminationSideIndex = k.side;
        c.trimPlacementIndex = k.trim;
        const ColorIds ids = RefreshColorInfo(c);
        EXPECT_EQ(ids.C, k.C);
        EXPECT_EQ(ids.CT, k.CT);
        EXPECT_EQ(ids.CV, k.CV);
        EXPECT_EQ(ids.CN, k.CN);
        EXPECT_EQ(ids.M, k.M);
    }
}

TEST(RuleParams, PartsByModelType) {
    ConstructionSizes s;
    s.form.Rectangle = {1000, 1400};
    // Width and height pairs for three pieces. The results list them in reverse, 800 x 1500 first,
    // and the order matters because the first part fills GH1 and GW1.
    s.form.Balcony = {geometry::BalconyWindows::Both, 600, 1400, 700, 2100, 800, 1500};
    s.form.Arch = {1200, 1600, 1000, true};
    s.form.CircleRadius = 500;
    // Unlike the rectangle, this gives the height first. The third number is added once to each
    // size: 2000 + 50 and 3000 + 50.
    s.partition = {2000, 3000, 50};
    s.summary.Width = 900;
    s.summary.Height = 950;

    // Reduces each part to height and width so whole lists can be compared; Kind is left out and
    // needs its own check.
    auto sizes = [](const std::vector<SubFrameSize>& parts) {
        std::vector<std::pair<double, double>> out;
        for (const SubFrameSize& p : parts)
            out.push_back({p.Height, p.Width});
        return out;
    };
    using V = std::vector<std::pair<double, double>>;
    EXPECT_EQ(sizes(GetConstrInf(0, s)), (V{{1400, 1000}}));
    // Type 2 takes its size from the summary, not from the form.
    EXPECT_EQ(sizes(GetConstrInf(2, s)), (V{{950, 900}}));
    EXPECT_EQ(sizes(GetConstrInf(3, s)), (V{{1500, 800}, {2100, 700}, {1400, 600}}));
    EXPECT_EQ(sizes(GetConstrInf(4, s)), (V{{1600, 1200}}));
    EXPECT_EQ(sizes(GetConstrInf(5, s)), (V{{2050, 3050}}));
    // A circle is measured by its bounding square, twice the radius of 500 each way.
    EXPECT_EQ(sizes(GetConstrInf(6, s)), (V{{1000, 1000}}));
    EXPECT_TRUE(GetConstrInf(1, s).empty());
    // Dropping one window removes the 800 x 1500 entry and moves the others up, so the 2100 x 700
    // piece becomes the first part.
    s.form.Balcony.Windows = geometry::BalconyWindows::Left;
    const auto balcony = GetConstrInf(3, s);
    EXPECT_EQ(sizes(balcony), (V{{2100, 700}, {1400, 600}}));
    EXPECT_EQ(balcony[0].Kind, 3);
}

// The middle cell has no opening and must add nothing. The first combines two opening flags yet
// counts once. The triangle checks that the true outline is measured: 0.5 x 0.5 / 2 = 0.125 square
// metres, where its bounding box would give 0.25.
TEST(RuleParams, OpeningSashAreaCountsOnlyOpeningCells) {
    calctest::Model model;
    model.rectangleFrame(200, 100);
    model.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, geometry::OpeningTilt | geometry::OpeningTurnLeft);
    model.cell({{100, 0}, {200, 0}, {200, 100}, {100, 100}});
    model.cell({{0, 100}, {50, 100}, {0, 150}}, geometry::OpeningTurnRight, false);
    const OpeningSashes o = CalcSqrOtkr(model.m);
    EXPECT_EQ(o.count, 2);
    // 1000 x 1000 mm plus a triangle of 500 x 500 mm.
    EXPECT_NEAR(o.area, 1.0 + 0.125, 1e-9);
}

// The second argument is a minimum width: 5 is padded to "05", but 36 still takes two digits at
// width 1. 1295 is 35 x 36 + 35, the largest two-digit value. Negative input is treated as 0.
TEST(RuleParams, Base36Codes) {
    EXPECT_EQ(IntToBase36Padded(0, 1), "0");
    EXPECT_EQ(IntToBase36Padded(36, 1), "10");
    EXPECT_EQ(IntToBase36Padded(1295, 1), "ZZ");
    EXPECT_EQ(IntToBase36Padded(5, 2), "05");
    EXPECT_EQ(IntToBase36Padded(-3, 2), "00");
}
