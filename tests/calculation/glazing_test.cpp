// Without these, glass would be ordered at the wrong size, priced from the wrong rule group, or bars, beads
// and additional profiles would be cut to wrong lengths.
#include "calcmodels.h"
#include "calculation/glazing.h"
#include "calculation/matlistdata.h"
#include "geometry/cellfinder.h"
#include "geometry/outline.h"
#include "matlisttestdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using calctest::CalcRun;
using geometry::Point;

// Converts to UTF-8, so Cyrillic text compares with plain narrow literals, and gtest prints
// readable strings when a comparison fails.
std::string str(const QString& s) {
    return s.toStdString();
}

// A frame of 1000 x 1000 mm, optionally split by a vertical mullion at 500 mm.
struct PaneRun : CalcRun {
    // Model coordinates are in units of 10 mm, while the profile offsets set below are in mm: 50
    // in a cell corner means 500 mm, and an offset of 5 moves a side by 0.5 units. With a mullion
    // the left cell is number 1 and the right cell number 2.
    explicit PaneRun(bool mullion = false) {
        model.rectangleFrame(100, 100);
        if (mullion) {
            model.cell({{0, 0}, {50, 0}, {50, 100}, {0, 100}});
            model.cell({{50, 0}, {100, 0}, {100, 100}, {50, 100}});
            model.line(50, 0, 50, 100);
        } else {
            model.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
        }
        // The six offsets below all differ, so a side that reads the wrong one gives a different
        // number in the tests. A test that needs two of them equal sets that itself.
        calc::CalculationRun& f = **this;
        f.profile.FramePar3 = 5;
        f.profile.ImpostPar3 = 8;
        f.profile.SashPar2Frame = 40;
        f.profile.SashPar2Impost = 45;
        f.profile.SashPar2Threshold = 30;
        f.profile.ThresholdPar3Adj = 12;
        f.choices.glazingText = QStringLiteral("4-16-4");
    }
    // Lays the threshold along y = 100, the side that the tests read as offsets[3]. y grows
    // downwards in these models, so this is the bottom of the frame. The line and the HasThreshold
    // flag are set together.
    void threshold() {
        model.m.ThresholdLine = {0, 100, 100, 100, 0};
        form->profile.HasThreshold = true;
    }
};

// --- Pane placement ------------------------------------------------------------------------------

TEST(PanePlacement, FrameAndMullionSidesTakeTheirOwnOffsets) {
    // The offsets come in the order x minimum, x maximum, y minimum, y maximum. The mullion at x =
    // 50 is therefore entry 1 for the left pane and entry 0 for the right one, and the other three
    // sides keep the frame's 5 mm.
    PaneRun r(true);
    const calc::PanePlacement left = calc::PlacePane(*r, 1);
    EXPECT_DOUBLE_EQ(left.rawWidth, 500);
    EXPECT_DOUBLE_EQ(left.rawHeight, 1000);
    EXPECT_EQ(left.offsets, (std::array<double, 4>{5, 8, 5, 5}));
    const calc::PanePlacement right = calc::PlacePane(*r, 2);
    EXPECT_EQ(right.offsets, (std::array<double, 4>{8, 5, 5, 5}));

    calc::GlazingUnitPass(*r);
    const calc::PaneEntry& e = r->glazing.GlazingUnits[1];
    // 500 - 5 - 8 = 487 mm across and 1000 - 5 - 5 = 990 mm down. The corners are given in model
    // units, so the mullion's 8 mm becomes 0.8 units taken off x = 50.
    EXPECT_DOUBLE_EQ(e.Width, 487);
    EXPECT_DOUBLE_EQ(e.Height, 990);
    EXPECT_DOUBLE_EQ(e.X1, 0.5);
    EXPECT_DOUBLE_EQ(e.X2, 50 - 0.8);
    EXPECT_DOUBLE_EQ(e.Y1, 0.5);
    EXPECT_DOUBLE_EQ(e.Y2, 99.5);
    EXPECT_EQ(e.CellNo, 1);
    EXPECT_EQ(e.IsRectangular, 1);
    // One heading row and one row for each of the two panes. Column 0 holds the cell number and
    // column 1 the size text.
    ASSERT_EQ(r->glazing.SG2.size(), 3u);
    EXPECT_EQ(str(r->glazing.SG2[0][1]), "Размер");
    EXPECT_EQ(str(r->glazing.SG2[1][1]), "487x990");
    EXPECT_EQ(str(r->glazing.SG2[2][0]), "2");
}

// Whether a pane counts as a sash pane decides which set of offsets it takes: 40 mm
// (SashPar2Frame) or 5 mm (FramePar3) on the same frame side. A fixed opening still counts as a
// sash when the construction kind is 5 and the profile system's SV is 0; with SV at 60 it does
// not.
TEST(PanePlacement, SashPaneKinds) {
    struct Case {
        const char* name;
        geometry::byte opening;
        int kind;
        double SV;
        bool sash;
    };
    for (const Case& c : {Case{"fixed", geometry::OpeningFixed, 0, 60, false},
                          Case{"turning sash", geometry::OpeningTurnLeft, 0, 60, true},
                          Case{"tilting sash", geometry::OpeningTilt, 0, 60, true},
                          Case{"sliding system without frame", geometry::OpeningFixed, 5, 0, true},
                          Case{"sliding system with frame", geometry::OpeningFixed, 5, 60, false}}) {
        SCOPED_TRACE(c.name);
        PaneRun r;
        r.model.m.OpeningCode[1] = c.opening;
        r->choices.constructionKindIndex = c.kind;
        r->reference.profileSystem.SV = c.SV;
        const calc::PanePlacement p = calc::PlacePane(*r, 1);
        EXPECT_EQ(p.sash, c.sash);
        EXPECT_DOUBLE_EQ(p.offsets[0], c.sash ? 40 : 5);
    }
}

// A fixed pane whose side lies on the threshold raises EMathError unless the run carries a
// permission flag. The second half repeats the call on the same run, so the flag alone makes the
// difference.
TEST(PanePlacement, FixedPaneOnTheThresholdStopsTheRun) {
    PaneRun r;
    r.threshold();
    try {
        calc::PlacePane(*r, 1);
        FAIL() << "no error";
    } catch (const EMathError& e) {
        EXPECT_EQ(str(e.message()), "Пакет не может устанавливаться на порог!");
    }
    // A trusted user or a tolerant batch gets a warning and the pane.
    r->flags.accessSlot0Granted = true;
    const calc::PanePlacement p = calc::PlacePane(*r, 1);
    // The placement still uses the threshold's own offset for a fixed pane, ThresholdPar3Adj = 12,
    // and not the frame's 5.
    EXPECT_DOUBLE_EQ(p.offsets[3], 12);
    ASSERT_EQ(r.prompt.warnings.size(), 1);
}

// The same geometry as the refused fixed pane, but with a turning opening: the bottom side takes
// SashPar2Threshold = 30, and neither an error nor a warning follows.
TEST(PanePlacement, SashPaneOnTheThresholdIsAllowed) {
    PaneRun r;
    r.threshold();
    r.model.m.OpeningCode[1] = geometry::OpeningTurnRight;
    const calc::PanePlacement p = calc::PlacePane(*r, 1);
    EXPECT_TRUE(p.onThreshold);
    EXPECT_DOUBLE_EQ(p.offsets[3], 30);
    EXPECT_TRUE(r.prompt.warnings.isEmpty());
}

// Without this, a sash pane on the threshold was refused whenever one of its rebate offsets
// happened to equal the threshold's pane offset.
TEST(PanePlacement, SashPaneIsNotRefusedForAnOffsetEqualToTheThresholds) {
    PaneRun r;
    r.threshold();
    r.model.m.OpeningCode[1] = geometry::OpeningTurnRight;
    // Both values are now 40, so the left side's offset equals the threshold's although that side
    // is nowhere near it. The refusal has to depend on where a side lies and on the pane's kind,
    // not on comparing numbers.
    r->profile.ThresholdPar3Adj = r->profile.SashPar2Frame;
    const calc::PanePlacement p = calc::PlacePane(*r, 1);
    EXPECT_DOUBLE_EQ(p.offsets[0], 40);
    EXPECT_TRUE(r.prompt.warnings.isEmpty());
}

// Without this, a pane cell smaller than its offsets ordered glass of the absolute value of a
// negative size.
TEST(PanePlacement, CellSmallerThanItsOffsetsStopsTheRun) {
    PaneRun r;
    // The width would come to 1000 - 600 - 600 = -200 mm, which as an absolute value looks like a
    // plausible 200 mm pane. The error text has to name the cell so that the user can find it.
    r->profile.FramePar3 = 600; // 1000 - 2 x 600 < 0
    try {
        calc::GlazingUnitPass(*r);
        FAIL() << "no error";
    } catch (const EMathError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8("стеклопакет ячейки 1"))) << str(e.message());
    }
}

TEST(PanePlacement, ShtulpSideTakesTheShtulpOffset) {
    PaneRun r;
    // The second cell gives the shtulp at x = 100 a neighbour on its far side. For cell 1 this is
    // the x maximum side, hence entry 1 of the offsets; 21 matches none of the offsets the fixture
    // sets.
    r.model.cell({{100, 0}, {150, 0}, {150, 100}, {100, 100}});
    r.model.shtulp(100, 0, 100, 100, 1, 2);
    r->profile.ShtulpPar1Sash2 = 21;
    EXPECT_DOUBLE_EQ(calc::PlacePane(*r, 1).offsets[1], 21);
}

TEST(PanePlacement, InnerMullionAndPartitionPosts) {
    {
        // A cell made by an inner mullion on a sash is a sash pane; its side on that mullion takes
        // the inner mullion offset.
        PaneRun r;
        r->profile.InnerImpostPar2 = 17;
        const int i = r.model.line(50, 0, 50, 100);
        r.model.m.LineRecords[i].NASTVOR = 1;
        // The fixture has already made a cell over the whole frame, so the number returned here
        // must be used instead of 1. The opening is fixed, yet the cell must come out as a sash
        // pane: 40 mm on three sides and the inner mullion's 17 mm at x = 50.
        const int c =
            r.model.cell({{0, 0}, {50, 0}, {50, 100}, {0, 100}}, geometry::OpeningFixed, true, true);
        const calc::PanePlacement p = calc::PlacePane(*r, c);
        EXPECT_TRUE(p.sash);
        EXPECT_EQ(p.offsets, (std::array<double, 4>{40, 17, 40, 40}));
    }
    for (int outer = 0; outer < 2; ++outer) {
        SCOPED_TRACE(outer);
        PaneRun r;
        geometry::ExtraLine post;
        // The post's coordinates are in mm, unlike the cell corners: x = 1000 here is the cell
        // side at 100 units.
        post.X1 = 1000, post.Y1 = 0, post.X2 = 1000, post.Y2 = 1000;
        post.ArticleKey = 5;
        post.Outer = geometry::byte(outer);
        r.model.m.AppendExtraLine(post);
        // The first value is the key that the post's ArticleKey of 5 refers to. With the fixture's
        // offsets the bracket in the rule below is zero for both kinds of post (5 - 5 and 8 - 8),
        // so the article's own 20 mm is left.
        r->reference.articles = {{5, "POST", 0, 45, 30, 20, 35, {}}};
        // Outer: PAR3 + (frame offset - FramePar3); inner: PAR3 + (mullion offset - ImpostPar3).
        EXPECT_DOUBLE_EQ(calc::PlacePane(*r, 1).offsets[1], 20);
        // With PARENTTIP 3 an outer post gives 12 mm, the figure the fixture sets as
        // ThresholdPar3Adj, while an inner post keeps its 20 mm.
        r->reference.articles[0].PARENTTIP = 3;
        EXPECT_DOUBLE_EQ(calc::PlacePane(*r, 1).offsets[1], outer ? 12 : 20);
    }
}

TEST(PanePolygon, TriangleVerticesMeetTheInnerParallels) {
    PaneRun r;
    // Dropping the fixture's contours lets the shape added next become cell 1, the number passed
    // to BuildPolygon. The same reset opens the other tests that replace the rectangular cell.
    r.model.m.ContourCount = 0;
    r.model.frame({{0, 0}, {100, 0}, {0, 100}});
    r.model.cell({{0, 0}, {100, 0}, {0, 100}}, geometry::OpeningFixed, false);
    calc::EdgeOffsets o;
    o.frame = 10; // 1 unit
    const calc::PanePolygon p = calc::BuildPolygon(*r, 1, o, false);
    // The vertex list has one entry more than the shape has corners, while the side list has
    // exactly one entry for each edge. Loops over corners must stop before the last vertex.
    ASSERT_EQ(p.vertices.size(), 4u);
    EXPECT_NEAR(p.vertices[0].p.X, 1, 1e-4);
    EXPECT_NEAR(p.vertices[0].p.Y, 1, 1e-4);
    // The long side x + y = 100 moves inwards by 1 unit measured square to it, which makes it x +
    // y = 100 - sqrt(2). Where it meets y = 1, x = 99 - sqrt(2), about 97.586. The first side then
    // runs from x = 1 to there: 96.586 units, or 965.86 mm.
    EXPECT_NEAR(p.vertices[1].p.X, 99 - std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(p.vertices[1].p.Y, 1, 1e-4);
    EXPECT_NEAR(p.vertices[2].p.X, 1, 1e-4);
    EXPECT_NEAR(p.vertices[2].p.Y, 99 - std::sqrt(2.0), 1e-4);
    // Half of the right angle is 45 degrees and half of the 45 degree corner is 22.5 degrees. The
    // values are in radians.
    EXPECT_NEAR(p.vertices[0].halfAngle, std::numbers::pi / 4, 1e-9);
    EXPECT_NEAR(p.vertices[1].halfAngle, std::numbers::pi / 8, 1e-9);
    ASSERT_EQ(p.sides.size(), 3u);
    EXPECT_NEAR(p.sides[0], (98 - std::sqrt(2.0)) * 10, 1e-3);
}

// At (50, 0) the two neighbouring edges lie on one line, so their inner parallels coincide and
// have no single meeting point. The vertex must move straight inwards by 1 unit and keep its x,
// with a half angle of 90 degrees, half of a straight angle.
TEST(PanePolygon, CollinearPointMovesByTheOffsetOnly) {
    PaneRun r;
    r.model.m.ContourCount = 0;
    r.model.cell({{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}}, geometry::OpeningFixed, false);
    calc::EdgeOffsets o;
    o.frame = 10;
    const calc::PanePolygon p = calc::BuildPolygon(*r, 1, o, false);
    EXPECT_NEAR(p.vertices[1].p.X, 50, 1e-9);
    EXPECT_NEAR(p.vertices[1].p.Y, 1, 1e-9);
    EXPECT_NEAR(p.vertices[1].halfAngle, std::numbers::pi / 2, 1e-9);
}

// --- Glazing units and their materials ----------------------------------------------------------

struct UnitRun : PaneRun {
    // The service is declared after the catalogue and is therefore destroyed first, while the
    // catalogue that gave it its factory still exists.
    TestCatalogue cat;
    std::unique_ptr<MatListData> dm;
    // Replaces the fixture's frame and cell by one of the given size, in model units, so the tests
    // can choose the size of the unit. The 5 mm frame offsets still come off each side.
    explicit UnitRun(double cellW = 100, double cellH = 100) {
        model.m.ContourCount = 0;
        model.frame({{0, 0}, {cellW, 0}, {cellW, cellH}, {0, cellH}});
        model.cell({{0, 0}, {cellW, 0}, {cellW, cellH}, {0, cellH}});
    }
    // Connects the run to a price service over the test catalogue. The tests add their materials
    // before this call, because the caches are waited for here. The run gets a plain pointer, and
    // the fixture keeps ownership. Tests that look at geometry alone leave this call out.
    MatListData& service() {
        dm = std::make_unique<MatListData>(cat.factory());
        dm->waitForCaches();
        form->dmr = dm.get();
        return *dm;
    }
    // Keeps the list's order and its duplicates, so comparing the result with an exact list also
    // catches a material that was added twice or too early.
    QStringList names() const {
        QStringList out;
        for (const matlist& i : form->glazing.PaneMatList.items())
            out << i.name;
        return out;
    }
};

TEST(GlazingUnits, GlassGroupGivesTheUnitItsMaterialMarkedWithTheCell) {
    UnitRun r;
    r.cat.material(1, "4-16-4", "1").GoodP_o5 = 30;
    r->choices.quantity = 3;
    r.service();
    calc::GlazingUnitPass(*r);
    // count() is the index of the last item, not the number of items, so zero already means that
    // one material is present. An empty list must stop the test here, before item 0 is read.
    ASSERT_GE(r->glazing.PaneMatList.count(), 0);
    const matlist& glass = r->glazing.PaneMatList[0];
    EXPECT_EQ(str(glass.name), "4-16-4");
    EXPECT_EQ(str(glass.mark), "1");
    // The group's rule gives one piece, and the three constructions ordered make the quantity 3.
    // The same number stands in column 3 of the size table.
    EXPECT_DOUBLE_EQ(glass.quantity, 3);
    EXPECT_EQ(str(r->glazing.SG2[1][3]), "3");
    EXPECT_TRUE(r.prompt.warnings.isEmpty());
}

TEST(GlazingUnits, SizeClassesDecideWhenTheGlassHasNoGroup) {
    struct Case {
        const char* name;
        double smallArea;
        std::array<int, 2> smallSides;
        const char* group;
    };
    // The unit is 0.5 x 0.3 m = 0.15 m2. It is below 0.2, so the first case is small by area. With
    // the limit at 0.1 the sides decide: 300 < 400 and 500 < 600 make it small, which works only
    // if the shorter side is held against the first limit. In the last case 300 < 300 fails, so
    // the ordinary group is used.
    for (const Case& c : {Case{"small by area", 0.2, {0, 0}, "мал. стеклопакет 4-16-4"},
                          Case{"small by sides", 0.1, {400, 600}, "мал. стеклопакет 4-16-4"},
                          Case{"equal side is not smaller", 0.1, {300, 600}, "стеклопакет 4-16-4"}}) {
        SCOPED_TRACE(c.name);
        // 510 - 2 x 5 = 500 and 310 - 2 x 5 = 300.
        UnitRun r(51, 31); // a unit of 500 x 300 mm
        r.cat.material(1, "мал. стеклопакет 4-16-4", "1");
        r.cat.material(2, "стеклопакет 4-16-4", "1");
        r->glazing.settings.CfgSmallGlassArea = c.smallArea;
        r->glazing.settings.CfgSmallGlassSides = c.smallSides;
        r.service();
        calc::GlazingUnitPass(*r);
        EXPECT_DOUBLE_EQ(r->glazing.GlazingUnits[1].Width, 500);
        EXPECT_DOUBLE_EQ(r->glazing.GlazingUnits[1].Height, 300);
        EXPECT_EQ(r.names(), QStringList{QString::fromUtf8(c.group)});
    }
}

// The filling's text is appended to the glass name in each case, but its effect differs. No
// filling leaves the plain size and, with no glass in the catalogue, one warning. "Bp" puts the
// configured prefix and two dashes before the size and is priced from "F" plus the filling.
// "панель" leaves the size empty, asks for no material here and gives no warning.
TEST(GlazingUnits, FillingsChangeTheSizeTextAndTheGroups) {
    struct Case {
        const char* fill;
        const char* sizeText;
        QStringList groups;
        int warnings;
    };
    for (const Case& c :
         {Case{"", "990x990", {}, 1}, Case{"Bp", "S --990x990", {"FBp"}, 0}, Case{"панель", "", {}, 0}}) {
        SCOPED_TRACE(c.fill);
        UnitRun r;
        r.cat.material(1, "FBp", "1");
        r->glazing.settings.CfgSandwichPrefix = QStringLiteral("S ");
        r->PaneFillMat[1] = QString::fromUtf8(c.fill);
        r.service();
        calc::GlazingUnitPass(*r);
        EXPECT_EQ(str(r->glazing.SG2[1][1]), c.sizeText);
        EXPECT_EQ(str(r->glazing.GlazingUnits[1].Name), std::string("4-16-4") + c.fill);
        EXPECT_EQ(r.names(), c.groups);
        EXPECT_EQ(r.prompt.warnings.size(), c.warnings);
    }
}

TEST(GlazingUnits, MissingGlassWarnsWithTheUnitName) {
    UnitRun r;
    // The service is attached but its catalogue is empty, so requests are answered with no
    // material. The unit must give exactly one warning, however many group names are tried for it.
    r.service();
    calc::GlazingUnitPass(*r);
    ASSERT_EQ(r.prompt.warnings.size(), 1);
    EXPECT_EQ(str(r.prompt.warnings[0]), "Внимание! Не возможно расчитать стеклопакет: 4-16-4 !");
}

TEST(GlazingUnits, FilmsOfTheCellAndTheirGenericGroup) {
    UnitRun r;
    r.cat.material(1, "4-16-4", "1");
    r.cat.material(2, "Плёнка А", "1");
    r.cat.material(3, "пленкаp", "1");
    r->choices.quantity = 2;
    // The third entry names the same film as the first but has 4 in place of 6. If that value were
    // ignored, "Плёнка А" would appear twice in the list.
    r->choices.accessories = {calctest::accessory(1, 6, "Плёнка А", "М1"),
                              calctest::accessory(2, 6, "Плёнка Б", "М2"),
                              calctest::accessory(1, 4, "Плёнка А", "М3")};
    r->choices.accessories[0].COL = 3;
    r.service();
    calc::GlazingUnitPass(*r);
    EXPECT_EQ(r.names(), (QStringList{"4-16-4", "Плёнка А", "пленкаp"}));
    // 3 pieces of film on each construction x 2 constructions = 6.
    EXPECT_DOUBLE_EQ(r->glazing.PaneMatList[1].quantity, 6);
    EXPECT_EQ(str(r->glazing.PaneMatList[1].mark), "М1");
}

// The offer finds a film's money by the film's mark. The first material of a unit names the unit's
// cell: with the glass priced, that is the glass and the film keeps its mark; a unit whose glass has
// no price makes the film its first material, and the film then names the cell instead.
TEST(GlazingUnits, FilmKeepsItsMarkBehindTheUnitsFirstMaterial) {
    struct Case {
        const char* name;
        bool glassPriced;
        std::vector<std::string> marks;
    };
    for (const Case& c : {Case{"glass priced", true, {"1", "Тонировка"}}, Case{"glass unpriced", false, {"1"}}}) {
        SCOPED_TRACE(c.name);
        UnitRun r;
        if (c.glassPriced)
            r.cat.material(1, "4-16-4", "1");
        r.cat.material(2, "ТОНИРОВКА", "1");
        // The name and the mark differ in letter case, so the "Тонировка" looked for below can
        // come only from the mark.
        r->choices.accessories = {calctest::accessory(1, 6, "ТОНИРОВКА", "Тонировка")};
        r.service();
        calc::GlazingUnitPass(*r);
        std::vector<std::string> marks;
        for (const auto& item : r->glazing.PaneMatList.items())
            marks.push_back(str(item.mark));
        EXPECT_EQ(marks, c.marks);
    }
}

TEST(GlazingUnits, NoPaneCellStopsTheRun) {
    PaneRun r;
    // The model's only cell is barred from holding a pane, so the pass has nothing to work on. It
    // must raise an error instead of returning an empty table that looks like a finished result.
    r.model.m.FixedAllowed[1] = 0;
    try {
        calc::GlazingUnitPass(*r);
        FAIL() << "no error";
    } catch (const EMathError& e) {
        EXPECT_EQ(str(e.message()), "Ошибка расчета стеклопакетов!");
    }
}

TEST(GlazingUnits, SashRebateRowsAndShtulpMarks) {
    PaneRun r;
    r.model.cell({{100, 0}, {150, 0}, {150, 100}, {100, 100}});
    r.model.shtulp(100, 0, 100, 100, 1, 2);
    r->glazing.settings.CfgShowSashRebateSizes = true;
    calc::SashRecord a;
    a.Cell = 1, a.Width = 640.4, a.Height = 1240.6, a.ShtulpFlag = 1;
    calc::SashRecord b;
    b.Cell = 2, b.Width = 500, b.Height = 900;
    r->SashRecords = {a, b};
    calc::GlazingUnitPass(*r);
    const auto& g = r->glazing.SG2;
    // One heading, two units, a separator row, the heading of the rebate sizes and one row for
    // each of the two sash records.
    ASSERT_EQ(g.size(), 7u);
    EXPECT_EQ(str(g[3][1]), "_");
    EXPECT_EQ(str(g[4][1]), "размер фальца");
    // Each sash size loses 40 mm and is then rounded to whole mm: 640.4 - 40 = 600.4 gives 600,
    // and 1240.6 - 40 = 1200.6 gives 1201. Cutting off the decimals instead would give 1200.
    EXPECT_EQ(str(g[5][0]) + " " + str(g[5][1]) + " " + str(g[5][3]), "1 600x1201 1");
    EXPECT_EQ(str(g[6][1]), "460x860");
    EXPECT_EQ(r->SashRecords[0].ShtulpFlag, 1);
    // The second record was entered without a shtulp flag, so the 2 is filled in by the pass,
    // while the first record keeps the 1 it came with.
    EXPECT_EQ(r->SashRecords[1].ShtulpFlag, 2);
}

TEST(GlazingUnits, TheRunFillsTheUnitsAfterTheBeads) {
    PaneRun r(true);
    // Goes through FormActivate instead of calling the pass directly, so this checks that the
    // complete run includes the glazing units. The right pane is 500 - 8 - 5 = 487 mm wide.
    r->FormActivate();
    EXPECT_EQ(r->glazing.SG2.size(), 3u);
    EXPECT_DOUBLE_EQ(r->glazing.GlazingUnits[2].Width, 487);
}

// --- Glazing bars --------------------------------------------------------------------------------

struct BarRun : UnitRun {
    void bar(double x1, double y1, double x2, double y2, const char* name = "Шпросс 8") {
        geometry::ShprossLine l;
        l.X1 = x1, l.Y1 = y1, l.X2 = x2, l.Y2 = y2, l.Width = 8, l.Name = QString::fromUtf8(name);
        model.m.AppendShprossLine(l);
    }
};

// Length is the sum of the clipped bars: 1000 - 2 x 5 = 990 mm for a full bar and 495 mm for each
// half. Fields are the number of bars plus one, so three bars meeting in a T count 4 fields, while
// two whole bars that cross count 3 and no joint. The two half bars meeting the vertical at one
// point make a single joint.
TEST(GlazingBars, CountsEndsJointsAndFields) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 4>> bars;
        int ends, joints, fields, length;
    };
    for (const Case& c :
         {Case{"none", {}, 0, 0, 1, 0}, Case{"one vertical", {{50, 0, 50, 100}}, 2, 0, 2, 990},
          Case{"T joint", {{50, 0, 50, 100}, {0, 50, 50, 50}, {50, 50, 100, 50}}, 4, 1, 4, 1980},
          Case{"crossing", {{50, 0, 50, 100}, {0, 50, 100, 50}}, 4, 0, 3, 1980}}) {
        SCOPED_TRACE(c.name);
        BarRun r;
        for (const auto& b : c.bars)
            r.bar(b[0], b[1], b[2], b[3]);
        // The record number counts from 1 and the name is matched without regard to letter case:
        // "Шпросс 8" finds the second entry. Zero means that the unit has no bars.
        r->glazing.BarTypeNames = {"Шпросс 18", "шпросс 8"};
        calc::GlazingUnitPass(*r);
        const calc::PaneEntry& e = r->glazing.GlazingUnits[1];
        EXPECT_EQ(e.BarEnds, c.ends);
        EXPECT_EQ(e.BarJoints, c.joints);
        EXPECT_EQ(e.BarFields, c.fields);
        EXPECT_EQ(e.BarLength, c.length);
        EXPECT_EQ(e.BarTypeRecNo, c.bars.empty() ? 0 : 2);
        EXPECT_EQ(r->glazing.ShprossBars.size(), c.bars.size());
        // The bar's name goes into the same table cell as the size, after a carriage return.
        EXPECT_EQ(str(r->glazing.SG2[1][1]), c.bars.empty() ? "990x990" : "990x990\rШпросс 8");
    }
}

TEST(GlazingBars, BarIsClippedToItsOwnUnit) {
    BarRun r;
    r.model.m.ContourCount = 0;
    r.model.frame({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    r.model.cell({{0, 0}, {50, 0}, {50, 100}, {0, 100}});
    r.model.cell({{50, 0}, {100, 0}, {100, 100}, {50, 100}});
    r.model.line(50, 0, 50, 100);
    r.bar(0, 50, 80, 50); // midpoint at 40: in the left unit only
    calc::GlazingUnitPass(*r);
    // The bar starts at the frame and runs past the mullion, but is cut to the left unit's clear
    // width, 500 - 5 - 8 = 487 mm. The right unit gets nothing, although the bar reaches 30 units
    // into its cell.
    EXPECT_EQ(r->glazing.GlazingUnits[1].BarLength, 50 * 10 - 5 - 8);
    EXPECT_EQ(r->glazing.GlazingUnits[2].BarLength, 0);
}

TEST(GlazingBars, MixedTypesInOneUnitStopTheRun) {
    BarRun r;
    r.bar(50, 0, 50, 100);
    // A unit holds one bar type record, so a second bar with another name cannot be represented
    // and must stop the run.
    r.bar(0, 50, 100, 50, "Шпросс 18");
    try {
        calc::GlazingUnitPass(*r);
        FAIL() << "no error";
    } catch (const EMathError& e) {
        EXPECT_EQ(str(e.message()), "Стеклопакет разбит различными шпроссами! Расчет не возможен!");
    }
}

TEST(GlazingBars, BarMaterialsArePricedWithMarkupAndDiscount) {
    BarRun r;
    r.bar(50, 0, 50, 100);
    // The bar's rule yields an amount of 2 at a price of 10. The end piece yields 1 at a price of
    // 1 and is taken once for each free end.
    r.cat.material(1, "Шпросс 8p", "2").GoodP_o5 = 10;
    r.cat.material(2, "торцевик 8", "1").GoodP_o5 = 1;
    r->glazing.ApplyMarkup = [](int, double sale, double) { return sale * 2; };
    r->glazing.ApplyDiscount = [](int, double sale, double) { return sale / 2; };
    r.service();
    calc::GlazingUnitPass(*r);
    EXPECT_EQ(r.names(), (QStringList{"Шпросс 8p", "торцевик 8"}));
    EXPECT_DOUBLE_EQ(r->glazing.PaneMatList[1].quantity, 2); // two free ends
    const calc::PaneEntry& e = r->glazing.GlazingUnits[1];
    // The two sums each start from the plain sale price. The marked-up sum is 2 x 10 x 2 + 2 x 1 x
    // 2 = 44 and the discounted one 2 x 10 / 2 + 2 x 1 / 2 = 11. If the discount were applied
    // after the markup, the second would be 22.
    EXPECT_DOUBLE_EQ(e.BarSum1, 2 * 10 * 2 + 2 * 1 * 2);
    EXPECT_DOUBLE_EQ(e.BarSum2, 2 * 10 / 2.0 + 2 * 1 / 2.0);
}

// --- Non-rectangular units -----------------------------------------------------------------------

TEST(NonRectangularUnits, TriangleUnitAndItsFallbackGroups) {
    UnitRun r;
    r.model.m.ContourCount = 0;
    r.model.frame({{0, 0}, {60, 0}, {0, 40}});
    r.model.cell({{0, 0}, {60, 0}, {0, 40}}, geometry::OpeningFixed, false);
    // With a zero offset the unit is as large as the cell, so the sizes below can be read straight
    // from the corner coordinates.
    r->profile.FramePar3 = 0;
    // The rule returns its parameter S unchanged, so the material's amount shows which area the
    // pass handed over.
    GoodsRow& g = r.cat.material(1, "непр. стеклопакет 4-16-4", "[S]");
    g.GoodP_o5 = 5;
    r.cat.param(1, "S");
    r.service();
    calc::GlazingUnitPass(*r);
    const calc::PaneEntry& e = r->glazing.GlazingUnits[1];
    EXPECT_EQ(e.IsRectangular, 0);
    EXPECT_DOUBLE_EQ(e.Width, 600);
    EXPECT_DOUBLE_EQ(e.Height, 400);
    EXPECT_NEAR(e.SideLengths[0], 600, 1e-6);
    // The slanted side is sqrt(600² + 400²), about 721.1 mm. A triangle fills three of the side
    // lengths and the fourth stays zero.
    EXPECT_NEAR(e.SideLengths[1], std::hypot(600, 400), 1e-3);
    EXPECT_NEAR(e.SideLengths[2], 400, 1e-6);
    EXPECT_DOUBLE_EQ(e.SideLengths[3], 0);
    EXPECT_EQ(str(r->glazing.SG2[1][1]), "600x400 нестандарт");
    ASSERT_EQ(r.names(), QStringList{"непр. стеклопакет 4-16-4"});
    // 600 x 400 = 240000 mm2. The triangle itself covers half of that, 120000.
    EXPECT_DOUBLE_EQ(r->glazing.PaneMatList[0].amount, 240000); // the area of the bounding box
    EXPECT_EQ(str(r->glazing.PaneMatList[0].mark), "1");
}

TEST(NonRectangularUnits, PlainGlassGroupGetsTheNonStandardMarkup) {
    UnitRun r;
    r.model.m.ContourCount = 0;
    r.model.frame({{0, 0}, {60, 0}, {0, 40}});
    r.model.cell({{0, 0}, {60, 0}, {0, 40}}, geometry::OpeningFixed, false);
    r.cat.material(1, "стеклопакет 4-16-4", "[P13]");
    // Parameters are matched by position, so all thirteen names must be declared for [P13] to
    // reach the thirteenth value. That value is the non-standard markup, and the rule returns it
    // as the amount.
    for (int i = 1; i <= 13; ++i)
        r.cat.param(1, QStringLiteral("P%1").arg(i));
    r->glazing.settings.CfgNonStdGlassMarkup = 1.75;
    r.service();
    calc::GlazingUnitPass(*r);
    ASSERT_EQ(r.names(), QStringList{"стеклопакет 4-16-4"});
    EXPECT_DOUBLE_EQ(r->glazing.PaneMatList[0].amount, 1.75);
}

// An arch of radius 500 mm over a 1000 x 500 mm rectangle.
struct ArchRun : UnitRun {
    // The four radii belong to the four sides in order. The third side, from (100, 50) to (0, 50),
    // gets 50 units, a half circle about (50, 50) that reaches up to y = 0. The radius is given to
    // the frame alone, so its arcs are copied to the cell, whose top would otherwise stay a
    // straight line.
    ArchRun() {
        model.m.ContourCount = 0;
        model.frame({{0, 100}, {100, 100}, {100, 50}, {0, 50}}, {0, 0, 50, 0});
        model.cell({{0, 100}, {100, 100}, {100, 50}, {0, 50}}, geometry::OpeningFixed, false);
        model.m.ContourArcs[1] = model.m.ContourArcs[0];
    }
};

TEST(NonRectangularUnits, ArchedPaneBoundsComeFromTheArc) {
    ArchRun r;
    r->profile.FramePar3 = 10;
    calc::GlazingUnitPass(*r);
    const calc::PaneEntry& e = r->glazing.GlazingUnits[1];
    EXPECT_NEAR(e.X1, 1, 1e-6);
    EXPECT_NEAR(e.X2, 99, 1e-6);
    // The circle shrinks to 49 units about (50, 50), so its top lies at y = 1. The outline's
    // corners go no higher than y = 50: bounds taken from the corners alone would lose the whole
    // arch.
    EXPECT_NEAR(e.Y1, 1, 1e-6);
    EXPECT_NEAR(e.Y2, 99, 1e-6);
    EXPECT_NEAR(e.Width, 980, 1e-4);
    EXPECT_NEAR(e.Height, 980, 1e-4);
    EXPECT_TRUE(r->glazing.PanePolygons.at(1).hasArcSide);
}

// --- Beads of non-rectangular cells --------------------------------------------------------------

TEST(NonRectangularBeads, RightTriangleHalfAngles) {
    PaneRun r;
    r.model.m.ContourCount = 0;
    r.model.frame({{0, 0}, {100, 0}, {0, 100}});
    r.model.cell({{0, 0}, {100, 0}, {0, 100}}, geometry::OpeningFixed, false);
    // Without an offset the beads are as long as the cell's edges: 1000, 1414.2 and 1000 mm.
    r->profile.FramePar5 = 0;
    r->glazing.SysFurnPrefix = QStringLiteral("DEMO 60_ROTO_");
    // The heading takes row 0, so the first bead is row 1, and a row count of 1 means that no bead
    // was written.
    r->sg1.writeHeader();
    calc::NonRectangularBeads(*r);
    const QStringList rows = calctest::rows(r->sg1);
    // Each side gives two rows with the same figures, one under the short name and one under the
    // prefixed group name. A row reads name, direction mark, length, the half angles at both ends
    // and the count. The 45 degree corners give 22.5 and the right angle gives 45.
    EXPECT_EQ(rows, (QStringList{"FB - 1000 45 22.5 1", "DEMO 60_ROTO_штапик - 1000 45 22.5 1",
                                 "FB / 1414.2 22.5 22.5 1", "DEMO 60_ROTO_штапик / 1414.2 22.5 22.5 1",
                                 "FB | 1000 22.5 45 1", "DEMO 60_ROTO_штапик | 1000 22.5 45 1"}));
    EXPECT_EQ(str(r->sg1.cell(calc::CutList::ColFlag, 1)), "1");
}

TEST(NonRectangularBeads, ArchedCellCutsTheArcWithItsAddition) {
    ArchRun r;
    // This frame offset must not show up in the lengths: the opening set below makes the cell a
    // sash, which takes the sash offsets and the "SB" names instead.
    r->profile.FramePar5 = 15;
    r->settings.CfgArcLengthAddition = 400;
    r.model.m.OpeningCode[1] = geometry::OpeningTurnLeft;
    r->glazing.SysFurnPrefix = QStringLiteral("G_");
    r->sg1.writeHeader();
    calc::NonRectangularBeads(*r);
    const QStringList rows = calctest::rows(r->sg1);
    ASSERT_EQ(rows.size(), 8);
    // The sash offsets apply: SashPar1Frame = 60 mm.
    const double arc = (500 - 60) * std::numbers::pi + 400;
    EXPECT_EQ(str(rows[4]), "SB $ " + str(r->sg1.formatPiece(arc)) + " 90 90 1");
    // The arch runs into the straight side without a bend, so the inner angle there is 180 degrees
    // and the half angle 90. The lower corner keeps its 45.
    EXPECT_EQ(str(rows[2]), "SB | 440 45 90 1");
    // The flag column stays empty for a sash, while the fixed cell of the previous test has "1" in
    // it.
    EXPECT_TRUE(r->sg1.cell(calc::CutList::ColFlag, 1).isEmpty());
}

// Figures worked by hand from the rule: each outline vertex lies where the inner parallels of its two
// edges meet (on an arc side, the circle shrunk by the offset); the relaxation passes, which push a
// vertex that is less than its offset less 1 mm from an edge line, move none of them (checked
// below); and the bead's half angles are taken again at the outline's vertices, where an arc meets
// a straight side along the arc 20 mm into the bead. Without this test, beads of a segmental arch
// were cut at the arc's bare tangent, 0.16° off the bent piece's mitre.
namespace {

struct HandWorked {
    geometry::Point vertex;  // model units
    double halfAngleDegrees; // of the bead outline
};

// Distance of q from the line through p with direction t.
double lineDistance(Point p, Point t, Point q) {
    // The direction need not have unit length, as the cross product is divided by it, but it must
    // not be zero.
    const double len = std::hypot(t.X, t.Y);
    return std::fabs((q.X - p.X) * t.Y - (q.Y - p.Y) * t.X) / len;
}

// Builds the outline twice with one offset, once as a pane and once through the bead pass, and
// holds both against the same corners. The half angles are compared for the bead outline alone.
// The cut list stays in the run, so the caller can go on to check its rows. A failed ASSERT here
// leaves this helper only; the calling test continues.
void expectOutline(calctest::CalcRun& r, const std::vector<HandWorked>& expected, double offsetMm,
                   const std::vector<std::pair<Point, Point>>& edgeLines) {
    const double scale = r.model.m.ModelScale;
    calc::EdgeOffsets o;
    o.frame = offsetMm;
    const calc::PanePolygon pane = calc::BuildPolygon(*r, 1, o, false);
    r->profile.FramePar5 = offsetMm;
    r->sg1.writeHeader();
    calc::NonRectangularBeads(*r);
    const calc::PanePolygon& bead = r->glazing.BeadPolygons.at(1);
    ASSERT_EQ(pane.vertices.size(), expected.size() + 1);
    ASSERT_EQ(bead.vertices.size(), expected.size() + 1);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        for (const calc::PanePolygon* poly : {&pane, &bead}) {
            EXPECT_NEAR(poly->vertices[k].p.X * scale, expected[k].vertex.X * scale, 0.5);
            EXPECT_NEAR(poly->vertices[k].p.Y * scale, expected[k].vertex.Y * scale, 0.5);
            // The relaxation would leave the vertex where it is.
            for (const auto& [p, t] : edgeLines)
                EXPECT_GE(lineDistance(p, t, poly->vertices[k].p) * scale, offsetMm - 1);
        }
        EXPECT_NEAR(bead.vertices[k].halfAngle * 180 / std::numbers::pi, expected[k].halfAngleDegrees, 0.1);
    }
}

} // namespace

TEST(NonRectangularBeads, SegmentalArchFollowsTheHandWorkedRule) {
    // 1000 mm wide, 500 mm straight sides, an arc of rise 250 mm: R = (500² + 250²) / 500 = 625 mm,
    // centre (50, 87.5) in units. Offsets 20 mm (2 units) on every side.
    calctest::CalcRun r;
    // Starts from a bare run, not PaneRun, so this frame and cell are the first contours and
    // nothing has to be cleared. The arc's radius of 625 mm is 62.5 units.
    r.model.frame({{0, 100}, {100, 100}, {100, 50}, {0, 50}}, {0, 0, 62.5, 0});
    r.model.cell({{0, 100}, {100, 100}, {100, 50}, {0, 50}}, geometry::OpeningFixed, false);
    r.model.m.ContourArcs[1] = r.model.m.ContourArcs[0];
    // With no addition the arc bead's length is the bare arc and can be compared with the formula
    // below.
    r->settings.CfgArcLengthAddition = 0;
    // Springings: x = 98 on the circle of radius 60.5 about (50, 87.5): y = 87.5 - sqrt(60.5² - 48²).
    const double ys = 87.5 - std::sqrt(60.5 * 60.5 - 48 * 48);
    // The springing's angle, walked clockwise as the cells run (left springing J = (2, ys), the
    // side below from M = (2, 98), the arc on to the right), 20 mm = 2 units into the bead:
    //   S = 2 units square off M->J, inwards: (4, ys); T = 2 units on from S, downwards;
    //   the line x = 4 meets the circle shrunk by 2 units (58.5) at I = (4, 87.5 - sqrt(58.5² - 46²))
    //   = (4, 87.5 - 36.1421) = (4, 51.3579); |JI| = sqrt(2² + (51.3579 - 50.6727)²) = 2.11413;
    //   u = asin(2 / 2.11413) = 71.088°; the arc's point lies 2 units from J at u off the line I->J,
    //   so the arc leaves the side turning -(180 - 2u) = -37.824°: inner angle 142.176°, half
    //   71.088°. (The bead arc's bare tangent gives atan(36.8273 / 48) = 37.496°, half 71.252°.)
    const double u = std::asin(2 / std::hypot(2.0, 87.5 - std::sqrt(58.5 * 58.5 - 46 * 46) - ys));
    const double springing = u * 180 / std::numbers::pi;
    EXPECT_NEAR(springing, 71.088, 0.001);
    // Edge lines: the sides and, at each springing, the tangent of the cell's arc.
    const std::vector<std::pair<Point, Point>> lines{{{0, 100}, {1, 0}},
                                                     {{100, 100}, {0, 1}},
                                                     {{0, 100}, {0, 1}},
                                                     {{100, 50}, {-0.6, -0.8}},
                                                     {{0, 50}, {-0.6, 0.8}}};
    expectOutline(r, {{{2, 98}, 45}, {{98, 98}, 45}, {{98, ys}, springing}, {{2, ys}, springing}}, 20, lines);
    // The arc bead: 605 mm x the swept angle 2 asin(48 / 60.5).
    const double arc = 605 * 2 * std::asin(48 / 60.5);
    const QStringList rows = calctest::rows(r->sg1);
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(str(rows[0]), "FB - 960 45 45 1");
    // 98 - 50.6727 = 47.3273 units, so the straight bead is about 473.3 mm long. The 71.1 at its
    // upper end has to equal the angle of the arc bead in the next check, or the mitre would not
    // close.
    EXPECT_EQ(str(rows[2]), "FB | " + str(r->sg1.formatPiece((98 - ys) * 10)) + " 45 71.1 1");
    EXPECT_EQ(str(rows[4]), "FB $ " + str(r->sg1.formatPiece(arc)) + " 71.1 71.1 1");
}

TEST(NonRectangularBeads, SlantedCellFollowsTheHandWorkedRule) {
    // 1000 mm wide, sides of 1000 and 600 mm, the top falling 200 mm to the right.
    calctest::CalcRun r;
    r.model.frame({{0, 100}, {100, 100}, {100, 40}, {0, 60}});
    r.model.cell({{0, 100}, {100, 100}, {100, 40}, {0, 60}}, geometry::OpeningFixed, false);
    // The top's parallel 2 units further in: y = 60 - 0.2 x + 2 sqrt(1.04).
    const double shift = 2 * std::sqrt(1.04);
    // Inner angles: acos(20 / sqrt(10400)) = 78.690° on the right, 101.310° on the left.
    const double right = std::acos(20 / std::sqrt(10400.0)) * 180 / std::numbers::pi / 2;
    EXPECT_NEAR(right, 39.345, 0.001);
    const std::vector<std::pair<Point, Point>> lines{
        {{0, 100}, {1, 0}}, {{100, 100}, {0, 1}}, {{0, 100}, {0, 1}}, {{100, 40}, {-100, 20}}};
    expectOutline(
        r, {{{2, 98}, 45}, {{98, 98}, 45}, {{98, 60 - 19.6 + shift}, right}, {{2, 59.6 + shift}, 90 - right}},
        20, lines);
}

// Without this, a slanted cell smaller than its bead offsets gave an outline turned inside out, and
// its beads were cut from it.
TEST(NonRectangularBeads, CellSmallerThanItsOffsetsStopsTheRun) {
    PaneRun r;
    r.model.m.ContourCount = 0;
    r.model.frame({{0, 0}, {3, 0}, {0, 3}});
    r.model.cell({{0, 0}, {3, 0}, {0, 3}}, geometry::OpeningFixed, false);
    r->profile.FramePar5 = 20; // the triangle's inscribed circle has a radius of 8.8 mm
    r->sg1.writeHeader();
    try {
        calc::NonRectangularBeads(*r);
        FAIL() << "no error";
    } catch (const EMathError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8("штапик ячейки 1"))) << str(e.message());
    }
    // Only the heading is there: the error comes before any bead of the cell is written, so no
    // partial cutting rows remain.
    EXPECT_EQ(r->sg1.rowCount(), 1);
}

TEST(NonRectangularBeads, RectangularCellsAreNeverHandled) {
    PaneRun r;
    // The cell is rectangular and stays out of this pass even when it has a filling.
    r->PaneFillMat[1] = QStringLiteral("p");
    r->sg1.writeHeader();
    calc::NonRectangularBeads(*r);
    EXPECT_EQ(r->sg1.rowCount(), 1);
}

// --- Expansion and special profiles --------------------------------------------------------------

panel::ProfileRecord side(double x1, double y1, double x2, double y2, const char* article, double width,
                          int rule) {
    // Only the first layer is filled in. The end points are in model units, while the article's
    // width is in mm.
    panel::ProfileRecord p;
    p.X1 = x1, p.Y1 = y1, p.X2 = x2, p.Y2 = y2;
    p.inUse = true;
    p.layers[0].article = QString::fromUtf8(article);
    p.layers[0].width = width;
    p.layers[0].cornerRule = rule;
    return p;
}

TEST(AdditionalProfiles, CornerAdditionsOverPerpendicularProfiles) {
    PaneRun r;
    r->choices.expansionProfiles = {side(0, 0, 100, 0, "E", 30, 2), side(100, 0, 100, 100, "E", 30, 1),
                                    side(100, 100, 0, 100, "E", 30, 2), side(0, 100, 0, 0, "E", 30, 1)};
    calc::DrawRasExecute(*r);
    for (const auto& p : r->choices.expansionProfiles)
        EXPECT_DOUBLE_EQ(p.layers[0].length, 1060);
}

TEST(AdditionalProfiles, GivenLengthSlantedSideAndUnusedRecords) {
    PaneRun r;
    auto given = side(0, 0, 100, 0, "E", 30, 2);
    // A length typed by the user replaces the 1000 mm that the end points give, and no corner
    // addition is put on top.
    given.typedLength = 1500;
    // 30 and 40 units give a slanted side of 50 units, or 500 mm. The unused record starts at the
    // same corner but must leave no row.
    auto slanted = side(0, 0, 30, 40, "E", 30, 1);
    auto unused = side(0, 0, 0, 100, "E", 30, 1);
    unused.inUse = false;
    auto special = side(0, 100, 100, 100, "SP", 10, 0);
    // The special profile's own addition is simply added to its side: 1000 + 7 = 1007.
    special.layers[0].addition = 7;
    r->choices.expansionProfiles = {given, slanted, unused};
    r->choices.specialProfiles = {special};
    r->sg1.writeHeader();
    calc::CalcPriclProfiles(*r);
    const QStringList rows = calctest::rows(r->sg1);
    // Special profiles first; the slanted side neither gets nor gives a corner addition.
    EXPECT_EQ(rows, (QStringList{"SP - 1007 90 90 1", "E - 1500 90 90 1", "E / 500 90 90 1"}));
    EXPECT_EQ(str(r->sg1.cell(calc::CutList::ColNumber, 2)), "3");
    EXPECT_EQ(str(r->sg1.cell(calc::CutList::ColType, 2)), "0");
}

// --- Lamination substitution ---------------------------------------------------------------------

struct LamRun : UnitRun {
    MaterialList list;
    // Sets no price, so a price found on an item afterwards was brought in by the substitution.
    void item(const char* name, const char* flag = "") {
        matlist& m = list.append();
        m.name = QString::fromUtf8(name);
        m.flag = QString::fromUtf8(flag);
        m.quantity = 1;
        m.amount = 2;
    }
    QStringList listNames() const {
        QStringList out;
        for (const matlist& i : list.items())
            out << i.name;
        return out;
    }
};

TEST(Lamination, TwoSidedRoundsBuildOnEachOther) {
    LamRun r;
    r.cat.material(1, "N", "1").GoodP_o5 = 1;
    r.cat.material(2, "N A", "1").GoodP_o5 = 2;
    r.cat.material(3, "N A B", "1").GoodP_o5 = 3;
    r.cat.material(4, "N A B C", "1").GoodP_o5 = 4;
    r.cat.material(5, "M A", "1"); // both prices 0: no variant
    // The suffixes are tried in the order of entries 2, 4 and 3, each on the name the previous
    // round left: "N" becomes "N A", then "N A B", then "N A B C". The catalogue has no "N B" or
    // "N C", so a round that started again from the first name would find nothing.
    r->glazing.settings.CfgLaminationReplace = {"", "", " A", " C", " B"};
    r->glazing.lamination = {5, 3, 3, 1, "Дуб"};
    r.item("N");
    r.item("M");
    r.service();
    calc::AutoChangeLam(*r, r.list, 10000);
    EXPECT_EQ(r.listNames(), (QStringList{"N A B C", "M"}));
    EXPECT_EQ(r.list[0].materialId, 4);
    EXPECT_DOUBLE_EQ(r.list[0].salePrice, 4);
}

TEST(Lamination, WhiteChangesOnlyMassColouredItems) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        LamRun r;
        r.cat.material(1, "P60 в массе Серый", "1").GoodP_o5 = 7;
        // This variant fits the configured suffix and has a price, but must not be chosen: with
        // all three colours at 1 the suffixes are left aside.
        r.cat.material(2, "P60 A", "1").GoodP_o5 = 8;
        r->glazing.settings.CfgLaminationReplace = {" A", " A", " A", "", ""};
        r->glazing.lamination = {1, 1, 1, mode, "Серый"};
        r.item("P60");
        r.service();
        calc::AutoChangeLam(*r, r.list, 10000);
        // Mode 2 looks for the name followed by " в массе " and the colour's name. Mode 1 leaves
        // the item as it is.
        EXPECT_EQ(str(r.list[0].name), mode == 2 ? "P60 в массе Серый" : "P60");
    }
}

TEST(Lamination, FlaggedItemsUseTheAdjustedSide) {
    LamRun r;
    r.cat.material(1, "S60 out", "1").GoodP_o5 = 1;
    r.cat.material(2, "S60 in", "1").GoodP_o5 = 1;
    r->glazing.settings.CfgLaminationReplace = {" out", " in", "", "", ""};
    r->glazing.lamination = {3, 1, 2, 1, "Дуб"};
    // Both items have the same name, so the flag alone decides: the plain one takes the first
    // suffix, and the one flagged "1" takes the second.
    r.item("S60");
    r.item("S60", "1");
    r.service();
    calc::AutoChangeLam(*r, r.list, 10000);
    EXPECT_EQ(r.listNames(), (QStringList{"S60 out", "S60 in"}));
}

TEST(Lamination, ChlGroupReplacesTheItemAndAppendsTheRest) {
    LamRun r;
    // The "_chl" entry stands for a group: its linked materials go into the list and it does not
    // appear there itself.
    r.cat.material(1, "P60_chl", "", 0);
    r.cat.material(2, "Дуб часть 1", "1").GoodP_o5 = 1;
    r.cat.material(3, "Дуб часть 2", "1").GoodP_o5 = 1;
    r.cat.link(1, 2);
    r.cat.link(1, 3);
    // A rule that names itself again must not loop.
    r.cat.material(4, "Loop_chl", "", 0);
    r.cat.material(5, "Loop", "1").GoodP_o5 = 1;
    r.cat.link(4, 5);
    r->glazing.lamination = {2, 1, 1, 1, "Дуб"};
    r.item("P60");
    r.item("Loop");
    r.service();
    calc::AutoChangeLam(*r, r.list, 10000);
    // The last material of the group takes the original item's place and the other one goes to the
    // end of the list, so the positions of the remaining items do not change. "Loop" is replaced
    // by its own name once and is not expanded again.
    EXPECT_EQ(r.listNames(), (QStringList{"Дуб часть 2", "Loop", "Дуб часть 1"}));
}

} // namespace

// --- Outlines as the sizes form builds them -------------------------------------------------------

namespace {

TEST(GlazingOutline, ArchedModelGivesAnArchedUnitAndBentBeads) {
    CalcRun r(4);
    geometry::CreateAWM(r.model.m, {1000, 1000, 500, false}, {});
    // The cell count is cleared before FindUgols finds the cells from the outline, and its result
    // is then taken over as the contour count. This order matters: copying the count earlier would
    // leave the run without cells.
    r.model.m.ModelCellCount = 0;
    geometry::FindUgols(r.model.m);
    r.model.m.ContourCount = r.model.m.ModelCellCount;
    r.model.m.FixedAllowed[1] = 1;
    ASSERT_EQ(r.model.m.CellIsOrthogonal[1], 0);
    // The form's sizes must repeat those passed to CreateAWM above, because the full run is
    // started below and both describe the same arch.
    r->sizes.form.Arch = {1000, 1000, 500, false};
    r->profile.FramePar3 = 5;
    r->profile.FramePar5 = 15;
    r->settings.CfgArcLengthAddition = 0;
    r->glazing.SysFurnPrefix = QStringLiteral("G_");
    r->FormActivate();
    const calc::PaneEntry& e = r->glazing.GlazingUnits[1];
    EXPECT_EQ(e.IsRectangular, 0);
    EXPECT_NEAR(e.Width, 990, 0.01);
    EXPECT_NEAR(e.Height, 990, 0.01);
    EXPECT_TRUE(r->glazing.PanePolygons.at(1).hasArcSide);
    EXPECT_EQ(str(r->glazing.SG2[1][1]), "990x990 нестандарт");
    // The bead over the arch: a half circle of radius 500 - 15 mm.
    QStringList bent;
    // Picks the bent pieces with the short name. The same arc also gives a row under the prefixed
    // group name, which this filter leaves out, so exactly one row has to remain.
    for (const QString& row : calctest::rows(r->sg1))
        if (row.startsWith("FB $ "))
            bent << row;
    ASSERT_EQ(bent.size(), 1) << calctest::rows(r->sg1).join('\n').toStdString();
    // 485 x pi is about 1523.7 mm. The arch meets the straight sides without a bend, hence 90 at
    // both ends.
    EXPECT_EQ(str(bent[0]), "FB $ " + str(r->sg1.formatPiece(485 * std::numbers::pi)) + " 90 90 1");
}

} // namespace

namespace {

TEST(GlazingOutline, CircleUnitTakesItsBoundsFromTheArcsAndDrawsNoMarker) {
    CalcRun r(0);
    // The 500 is the radius in mm: the unit comes out at 1000 - 2 x 5 = 990 in both directions.
    geometry::CreateKWM(r.model.m, 500);
    r.model.m.ModelCellCount = 0;
    geometry::FindUgols(r.model.m);
    r.model.m.ContourCount = r.model.m.ModelCellCount;
    r.model.m.FixedAllowed[1] = 1;
    ASSERT_EQ(r.model.m.CellIsOrthogonal[1], 0);
    r->profile.FramePar3 = 5;
    int markers = 0;
    // The callback counts calls through a reference to the local counter, which outlives the pass.
    // A circle must give none, while the trapezoid in the next test gives one.
    r->glazing.markerLine = [&markers](Point, Point) { ++markers; };
    calc::GlazingUnitPass(*r);
    const calc::PaneEntry& e = r->glazing.GlazingUnits[1];
    EXPECT_NEAR(e.Width, 990, 0.01);
    EXPECT_NEAR(e.Height, 990, 0.01);
    EXPECT_EQ(markers, 0);
}

TEST(NonRectangularUnits, TrapezoidWithAFillingTriesItsGroupsInOrder) {
    UnitRun r;
    r.model.m.ContourCount = 0;
    r.model.frame({{0, 0}, {60, 0}, {100, 40}, {0, 40}});
    r.model.cell({{0, 0}, {60, 0}, {100, 40}, {0, 40}}, geometry::OpeningFixed, false);
    r->PaneFillMat[1] = QStringLiteral("Z");
    r.cat.material(1, "FZn", "1");
    // Both groups exist in the catalogue and both would fit, so the single name in the result
    // shows that the filling's group is tried first and that the search ends there.
    r.cat.material(2, "непр. стеклопакет 4-16-4Z", "1");
    int markers = 0;
    r->glazing.markerLine = [&markers](Point, Point) { ++markers; };
    r.service();
    calc::GlazingUnitPass(*r);
    EXPECT_EQ(r.names(), QStringList{"FZn"});
    EXPECT_EQ(markers, 1);
    const std::string size = str(r->glazing.SG2[1][1]);
    // rfind with position 0 tests the start of the text: the dashes of a filling come first, since
    // no prefix is configured here, and the non-standard remark follows the size.
    EXPECT_EQ(size.rfind("--", 0), 0u) << size;
    EXPECT_NE(size.find(" нестандарт"), std::string::npos) << size;
}

} // namespace
