// Arched constructions built as the user builds them - the sizes form's arch tab, mullions placed
// with the editor's tool - and calculated. Without these, a mullion ending on the arch was cut with
// an end angle of 1 degree (more than a metre short), and the arch's own sizes never reached the
// frame and bent pieces.
#include "calculation/calculationrun.h"
#include "constructionfile/constructionfile.h"
#include "drawing/constructiondrawing.h"
#include "geometry/cellfinder.h"
#include "geometry/lineplacer.h"
#include "geometry/sizesform.h"

#include "calcmodels.h"
#include "geometry/editortestsupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace calc;
using calctest::CalcRun;
using geometry::Point;

namespace {

// Profile values of calcmodels.h used in the arithmetic below: SV 60 (mitre addition
// D = 60 * cos 45 = 42.4264 at a right corner), FramePar1 50, ImpostPar1 80, ImpostPar5 10.
constexpr double kD = 42.42640687119285;

struct Mullion {
    double fromLeft; // mm
};

// The arch of the sizes form with vertical mullions placed by the editor, its cells found and
// fixed, ready to calculate.
struct EditorArch {
    CalcRun r{4};
    geometry::testing::ScriptedPrompt prompt;

    EditorArch(double width, double height, double rectHeight, bool seam, std::vector<double> mullions = {})
        : EditorArch(geometry::TabArch,
                     {{geometry::SizesField::AWidth, width},
                      {geometry::SizesField::AHeight, height},
                      {geometry::SizesField::ARectHeight, rectHeight}},
                     seam, height, std::move(mullions)) {}

    // Any tab of the sizes form; the mullions are typed on the bottom edge from its right end.
    EditorArch(int tab, std::vector<std::pair<geometry::SizesField, double>> fields, bool seam, double height,
               std::vector<double> mullions) {
        geometry::ModelGeometry& m = r.model.m;
        // The arch's bottom is its threshold line; a system without a threshold profile sets the
        // threshold's offsets to the frame's, as the panel applies them.
        r->profile.ThresholdPar4 = r->profile.FramePar4;
        geometry::SizesFormState form;
        form.setActiveTab(tab);
        for (const auto& [field, value] : fields)
            EXPECT_FALSE(form.setField(field, QString::number(value)));
        form.setSeamMullion(seam);
        const geometry::SizesAcceptResult accepted = form.accept(m, {493, 493});
        EXPECT_TRUE(accepted.Ok) << accepted.Message.toStdString();
        r->sizes.form = form.values();
        geometry::LinePlacer placer(m);
        placer.y_lineExecute();
        for (double x : mullions) {
            // The pointer inside the rectangular part; the size is typed on the bottom edge, which
            // runs from the right corner to the left.
            placer.MoveTo({x / m.ModelScale, (height - 10) / m.ModelScale});
            // Typed from the first point of the straight segment it ends on.
            double from = 0;
            for (int id : m.CandidateHitIds)
                if (const geometry::SegmentRow* s = m.t1.findById(id); s && s->R == 0)
                    from = s->X1 * m.ModelScale;
            prompt.sizes.push_back(int(std::lround(std::fabs(x - from))));
            EXPECT_TRUE(placer.Place(prompt)) << x;
        }
        m.ModelCellCount = 0;
        geometry::FindUgols(m);
        m.ContourCount = m.ModelCellCount;
        for (int c = 1; c <= m.ContourCount; ++c) {
            m.OpeningCode[c] = geometry::OpeningFixed;
            m.FixedAllowed[c] = 1;
        }
    }
    geometry::ModelGeometry& model() { return r.model.m; }
};

double mullionLength(const CalcRun& r, int line) {
    const auto it = r.form->Mullions.find(line);
    return it == r.form->Mullions.end() ? -1 : it->second.length;
}

} // namespace

// Arch 1400 x 1600, 1200 without the arch: rise a = 400, R = (1400² + 4·400²) / (8·400)
// = (1960000 + 640000) / 3200 = 812.5; the centre stands 812.5 below the crown.
TEST(ArchCalculation, MullionEndingOnTheArcIsCutAgainstItsTangent) {
    struct Case {
        double fromLeft;
        double angle;  // end angle on the arc, degrees
        double length; // cut length, mm
    } cases[] = {
        // At 700 the arc's tangent is level: 90°, the line runs 1600 from the bottom to the crown;
        // L = 1600 - 50 - 50 = 1500.
        {700, 90, 1500},
        // At 400, 300 left of the centre: the arc stands sqrt(812.5² - 300²) = sqrt(570156.25)
        // = 755.0869 above the centre, i.e. 812.5 - 755.0869 = 57.4131 below the crown, so
        // G = 1600 - 57.4131 = 1542.5869. The tangent is square to the radius: cos α = 300 / 812.5
        // = 0.369231, sin α = 755.0869 / 812.5 = 0.929338, α = 68.33°.
        // L = G - 50 - (2·50 - 80·0.369231) / (2·0.929338) = 1492.5869 - 70.4615 / 1.858676
        //   = 1492.5869 - 37.9096 = 1454.6773.
        {400, 68.33, 1454.68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fromLeft);
        for (bool withDrawing : {false, true}) {
            SCOPED_TRACE(withDrawing ? "with the preview drawing" : "without a drawing");
            EditorArch a(1400, 1600, 1200, false, {c.fromLeft});
            ASSERT_EQ(a.model().LineCount, 1);
            const geometry::LineRecord& l = a.model().LineRecords[1];
            // The editor keeps the angle on the arc, folded to the acute side by the pass.
            const double stored = l.EndAngle > 90 ? 180 - l.EndAngle : l.EndAngle;
            EXPECT_NEAR(stored, c.angle, 0.01);
            EXPECT_NEAR(l.StartAngle, 90, 1e-6);
            drawing::ConstructionDrawing d;
            if (withDrawing)
                a.r->drawing = &d;
            a.r->FormActivate();
            EXPECT_NEAR(mullionLength(a.r, 1), c.length, 0.01);
            const geometry::LineRecord& after = a.model().LineRecords[1];
            const double drawn = after.DrawEndAngle;
            EXPECT_NEAR(drawn, c.angle, 0.01);
        }
    }
}

// A stored model drawn before the editor kept the angle on an arc holds 1.0 there; the length
// must come from the arc all the same.
TEST(ArchCalculation, StoredOneDegreeOnTheArcIsNotTaken) {
    for (bool withDrawing : {false, true}) {
        SCOPED_TRACE(withDrawing);
        EditorArch a(1400, 1600, 1200, false, {400});
        geometry::LineRecord& l = a.model().LineRecords[1];
        (l.Y1 < l.Y2 ? l.StartAngle : l.EndAngle) = 1.0;
        drawing::ConstructionDrawing d;
        if (withDrawing)
            a.r->drawing = &d;
        a.r->FormActivate();
        // As above: 1454.68 mm.
        EXPECT_NEAR(mullionLength(a.r, 1), 1454.68, 0.01);
    }
}

// Without this, the pictures of the arch kept after a calculation (painted once, at the end) could
// differ from those a painted drawing of the calculated arch gives.
TEST(ArchCalculation, TheArchPicturesKeptAreThoseOfAPaintedDrawing) {
    // The arch 1400 x 1600 with a mullion up to the crown.
    EditorArch a(1400, 1600, 1200, false, {700});
    drawing::ConstructionDrawing d;
    a.r->drawing = &d;
    a.r->FormActivate();
    ASSERT_FALSE(d.ArcImageList.empty());
    std::vector<QImage> kept;
    for (const drawing::ArcImageRecord& arc : d.ArcImageList) {
        EXPECT_EQ(arc.image.size(), drawing::ConstructionDrawing::imageSize(drawing::Image::Image4));
        kept.push_back(arc.image.copy());
    }
    // The calculated arch painted again with the drawing's own inputs.
    drawing::DrawConstructionOptions picture;
    picture.fontSize = a.r->settings.CfgDrawingFontSize;
    d.DrawConstruction(a.model(), drawing::Image::Image4, picture);
    ASSERT_EQ(d.ArcImageList.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(d.ArcImageList[i].image, kept[i]) << i; // every pixel
}

namespace {

QStringList rowsOf(const CalcRun& r, const QString& prefix) {
    QStringList out;
    for (const QString& row : calctest::rows(r.form->sg1))
        if (row.startsWith(prefix))
            out << row;
    return out;
}

// The arch's own values as the panel hands them to the run: from the sizes form, or from the side
// values of a construction file read back.
void takeArchValues(CalcRun& r, const catalogue::ConstructionSideValues& side) {
    r->ArchSideExtension = side.ArchSideExtension;
    r->ArchHeight = side.ArchHeight;
    r->ArchSeamMullionY = side.ArchSeamMullionY;
    r->sizes.form.Arch = catalogue::ArchSizesOf(side.sizes);
}

// The arch as stored in a construction file and read back into a fresh run.
void readBack(EditorArch& built, CalcRun& into) {
    catalogue::ConstructionSideValues side;
    catalogue::SetArchSideValues(side, built.r->sizes.form.Arch);
    catalogue::TEnhStringList list;
    catalogue::ConstructionFileWriterInfo info;
    catalogue::SaveModelToStringList(list, built.model(), built.r->choices, side, info);
    catalogue::ConstructionSideValues read;
    panel::PanelChoices choices;
    catalogue::LoadModelFromStringList(list, into.model.m, choices, read);
    into->profile = built.r->profile;
    takeArchValues(into, read);
}

} // namespace

// Without this, the arch's side extension never reached the run: a tall arch's sides were cut with
// the straight extension that belongs to the bent piece, and the bent piece without it.
TEST(ArchCalculation, TallArchValuesReachTheRunFromTheFormAndTheFile) {
    // 1200 x 1500, 700 without the arch: rise a = 800 > 1200 / 2, so a half circle of R = 600
    // stands on e = 800 - 600 = 200 of straight side. Frame sides: E = 700 + 200 = 900; mitre
    // additions 60 (right corner, half angle 45: 60 cos 45 / sin 45) and 42.43 (the side runs on
    // into the half circle, half angle 90: 60 cos 45); L = 900 + 60 + 42.43 - 200 = 802.43.
    // Bent piece: 600 π + 400 + 2 · 200 = 1884.96 + 800 = 2684.96, plus 2 · 42.43 = 2769.81.
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "read back from the construction file" : "from the sizes form");
        EditorArch a(1200, 1500, 700, false);
        catalogue::ConstructionSideValues side;
        catalogue::SetArchSideValues(side, a.r->sizes.form.Arch);
        EXPECT_DOUBLE_EQ(side.ArchSideExtension, 200);
        EXPECT_DOUBLE_EQ(side.ArchHeight, 800);
        EXPECT_DOUBLE_EQ(side.ArchSeamMullionY, -10);
        CalcRun fresh(4);
        CalcRun& r = fromFile ? fresh : a.r;
        if (fromFile)
            readBack(a, fresh);
        else
            takeArchValues(a.r, side);
        EXPECT_DOUBLE_EQ(r->sizes.form.Arch.Width, 1200);
        EXPECT_DOUBLE_EQ(r->sizes.form.Arch.RectHeight, 700);
        r->FormActivate();
        const QStringList frame = rowsOf(r, "R60 ");
        EXPECT_EQ(frame.filter("R60 | 802.4 ").size(), 2) << frame.join('\n').toStdString();
        EXPECT_TRUE(frame.contains("R60 ^ 2769.8 90 90 1")) << frame.join('\n').toStdString();
        // The bottom: 1200 + 60 + 60.
        EXPECT_TRUE(frame.contains("R60 - 1320 45 45 1")) << frame.join('\n').toStdString();
    }
}

// The drawing sheet names the blank the shop bends beside the arc's own length: the arc of a half
// circle is R π long, the blank longer by the grip addition (400) and the two mitres. Before, the
// sheet said "Длина 1885" where the cut list said 2369.8 and nothing told why.
TEST(ArchCalculation, EachArchedFrameEdgeKeepsTheBlankTheShopBends) {
    struct Case {
        double width, height, rectHeight;
        std::vector<double> blanks;
    };
    // SV 60: D = 60 cos 45° = 42.43, the addition at the half angle 90 of a side running on into
    // the arc is the same 42.43.
    // 1200 wide: R 600, 600 π = 1884.96 + 400 = 2284.96 ≤ 3800 + 400, one blank 2284.96 + 2 · 42.43
    // = 2369.81.
    // 2600 wide: R 1300, 1300 π = 4084.07 + 400 = 4484.07 > 4200, two halves of (4484.07 + 400) / 2
    // = 2442.04, each with D and one mitre: 2442.04 + 42.43 + 42.43 = 2526.89.
    for (const Case& c : {Case{1200, 1500, 900, {2369.81}}, Case{2600, 2300, 1000, {2526.89, 2526.89}}}) {
        SCOPED_TRACE(c.width);
        EditorArch a(c.width, c.height, c.rectHeight, false);
        catalogue::ConstructionSideValues side;
        catalogue::SetArchSideValues(side, a.r->sizes.form.Arch);
        takeArchValues(a.r, side);
        a.r->FormActivate();
        ASSERT_EQ(a.r->FrameBentBlanks.size(), 1u);
        ASSERT_EQ(a.r->FrameBentBlanks[0].size(), c.blanks.size());
        for (std::size_t i = 0; i < c.blanks.size(); ++i)
            EXPECT_NEAR(a.r->FrameBentBlanks[0][i], c.blanks[i], 0.01);
    }
}


// Without this, every arch with the seam mullion was refused ("ячейка меньше отступов профилей"):
// the seam never moved to where its bead meets the arch, and the short straight sides above it
// folded the bead outline backwards.
TEST(ArchCalculation, SeamMullionArchesCalculate) {
    struct Case {
        const char* name;
        double width, height, rectHeight;
        double seamY;     // mm from the top after the run: rise + ImpostPar5 (30)
        double seam;      // seam mullion's cut length
        double beadChord; // the straight bead under the arch
        double beadArc;   // the bent bead
        double halfAngle; // where they meet, degrees
        double paneHeight;
    } cases[] = {
        // Half circle 1200 x 1500 / 900: a = 600 = R, seam at 600 + 30 = 630. Seam: 1200 - 50 - 50
        // = 1100. Beads 15 in from the frame, 30 from the seam: the bead's circle (585 about the
        // springing) meets the seam's bead line at 630 - 30 = 600 on its diameter: 2 · 585 = 1170;
        // arc 585 π + 400 = 1837.83 + 400 = 2237.83. Their angle 20 mm in (scale 9.375: 2.1333
        // units): the line 2.1333 above the corner J = (1.6, 64) meets the circle shrunk by 2.1333
        // (60.2667) at x = 64 - sqrt(60.2667² - 2.1333²) = 3.7711; |JI| = sqrt(2.1711² + 2.1333²)
        // = 3.0438; half angle = asin(2.1333 / 3.0438) = 44.50°. Pane 5 in from the frame and the
        // seam: 630 - 5 - 5 = 620.
        {"semicircle", 1200, 1500, 900, 630, 1100, 1170, 2237.83, 44.50, 620},
        // Segment 1400 x 1600 / 1200: a = 400, R = 812.5, centre 812.5 below the crown, seam at
        // 430, its bead line at 400. The bead circle (797.5) meets it 412.5 above the centre:
        // half chord sqrt(797.5² - 412.5²) = sqrt(465850) = 682.53, chord 1365.06; arc
        // 797.5 · 2 asin(682.53 / 797.5) = 797.5 · 2.05430 = 1638.30, + 400 = 2038.30. The bead's
        // straight sides would run from 400 up to where x = 1385 meets the circle,
        // 812.5 - sqrt(797.5² - 685²) = 404.11, i.e. 4.11 backwards: dropped. Angle (scale 10):
        // J = (1.7468, 40), the line y = 38 meets the circle of 77.75 at x = 70 - sqrt(77.75² -
        // 43.25²) = 5.3896; |JI| = sqrt(3.6428² + 2²) = 4.1558; asin(2 / 4.1558) = 28.77°.
        // Pane: 430 - 5 - 5 = 420.
        {"segment", 1400, 1600, 1200, 430, 1300, 1365.06, 2038.30, 28.77, 420},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "read back" : "from the form");
            EditorArch a(c.width, c.height, c.rectHeight, true);
            a.r->profile.ImpostPar5 = 30;
            CalcRun fresh(4);
            CalcRun& r = fromFile ? fresh : a.r;
            if (fromFile) {
                readBack(a, fresh);
            } else {
                catalogue::ConstructionSideValues side;
                catalogue::SetArchSideValues(side, a.r->sizes.form.Arch);
                takeArchValues(a.r, side);
            }
            EXPECT_DOUBLE_EQ(r->ArchSeamMullionY, c.height - c.rectHeight + 10);
            ASSERT_NO_THROW(r->FormActivate());
            const geometry::ModelGeometry& m = r.model.m;
            ASSERT_EQ(m.LineCount, 1);
            EXPECT_NEAR(m.LineRecords[1].Y1 * m.ModelScale, c.seamY, 1e-6);
            EXPECT_NEAR(mullionLength(r, 1), c.seam, 0.01);
            // The arch cell's beads: one straight, one bent, nothing else.
            const calc::PanePolygon& bead = r->glazing.BeadPolygons.at(1);
            ASSERT_EQ(bead.vertices.size(), 3u);
            const double scale = m.ModelScale;
            const auto& v = bead.vertices;
            const geometry::Point a0 = v[0].p, a1 = v[1].p;
            EXPECT_NEAR(std::hypot(a1.X - a0.X, a1.Y - a0.Y) * scale, c.beadChord, 0.01);
            EXPECT_NE(v[0].radius != 0, v[1].radius != 0); // one arc, one straight side
            for (int k = 0; k < 2; ++k)
                EXPECT_NEAR(v[std::size_t(k)].halfAngle * 180 / M_PI, c.halfAngle, 0.01);
            const QStringList beads = rowsOf(r, "FB ");
            EXPECT_TRUE(beads.contains("FB $ " + FormatTrimmed(c.beadArc, 1) + " " +
                                       FormatTrimmed(c.halfAngle, 1) + " " + FormatTrimmed(c.halfAngle, 1) +
                                       " 1"))
                << beads.join('\n').toStdString();
            EXPECT_NEAR(r->glazing.GlazingUnits[1].Height, c.paneHeight, 0.01);
            EXPECT_NEAR(r->glazing.GlazingUnits[1].Width, c.width - 10, 0.01);
        }
    }
}

namespace {

using F = geometry::SizesField;

struct Shape {
    const char* name;
    int tab;
    std::vector<std::pair<F, double>> fields;
    double height;
    std::vector<double> mullions;
    geometry::byte opening;
    QStringList rows;                             // cut-list rows that must be there
    std::vector<std::pair<double, double>> units; // glazing units, width x height, by cell
    double sashesFrom = 0; // mm from the left: cells left of it stay fixed
};

EditorArch build(const Shape& s) {
    return EditorArch(s.tab, s.fields, false, s.height, s.mullions);
}

} // namespace

// Every piece of the common arched and slanted constructions, worked by hand with the profile of
// calcmodels.h (SV 60: mitre addition 42.4264 / sin(half angle), 60 at a right corner; frame
// inset 50, mullion 80 wide; beads 15 in from the frame and 10 from a mullion, sash beads 60 from
// the frame and 65 from the mullion; panes 5 in; 400 added to a bent blank). Built through the sizes
// form and the editor, and read back from a stored construction file. Without it, a wrong length
// on any of these shapes would pass unnoticed.
TEST(ArchCalculation, HandWorkedTableOfShapes) {
    const std::vector<Shape> shapes = {
        // Segment 1400 x 1600 / 1200: R = 812.5, centre 812.5 below the crown. At a springing the
        // arc leaves the side at acos(-700 / 812.5) = 149.49°, half 74.74°, addition
        // 42.4264 / sin 74.74° = 43.98. Sides 1200 + 60 + 43.98 = 1303.98; bottom 1400 + 120 =
        // 1520; arc 812.5 · 2 asin(700 / 812.5) = 812.5 · 2.07658 = 1687.22, + 400 + 2 · 43.98 =
        // 2175.18. Beads: the circle of 797.5 meets x = 15 at 812.5 - sqrt(797.5² - 685²) = 404.11,
        // sides 1585 - 404.11 = 1180.89; arc 797.5 · 2 asin(685 / 797.5) = 797.5 · 2.06637 + 400
        // = 2047.93; their angle 20 mm in: J = (1.5, 40.4111), the line x = 3.5 meets the circle of
        // 77.75 at y = 81.25 - sqrt(77.75² - 66.5²) = 40.9659, |JI| = sqrt(2² + 0.5547²) = 2.0755,
        // asin(2 / 2.0755) = 74.50°. Pane 1390 x (1595 - 5) = 1390 x 1590.
        {"segment",
         geometry::TabArch,
         {{F::AWidth, 1400}, {F::AHeight, 1600}, {F::ARectHeight, 1200}},
         1600,
         {},
         geometry::OpeningFixed,
         {"R60 ^ 2175.2 74.7 74.7 1", "R60 | 1304 74.7 45 1", "R60 | 1304 45 74.7 1", "R60 - 1520 45 45 1",
          "FB $ 2047.9 74.5 74.5 1", "FB | 1180.9 74.5 45 1", "FB | 1180.9 45 74.5 1", "FB - 1370 45 45 1"},
         {{1390, 1590}}},
        // The same with a mullion at 700 and two turn-tilt sashes. Mullion: 1600 - 50 - 50 = 1500.
        // Each sash is cut along its outer outline, 20 in from the frame and the threshold
        // (FramePar4, ThresholdPar4) and 25 from the mullion (ImpostPar4), its arc the frame's
        // circle less 20: R 792.5 about the same centre. Left sash: x = 20 .. 675, bottom y = 1580.
        // Bottom 675 - 20 = 655, + 60 + 60 = 775. At the frame x = 20 lies 680 left of the centre:
        // the circle is met at 812.5 - sqrt(792.5² - 680²) = 812.5 - 407.0089 = 405.4911, the
        // corner acos(-680 / 792.5) = 149.10°, half 74.55, addition 42.4264 / sin 74.55° = 44.02;
        // side 1580 - 405.4911 + 60 + 44.02 = 1278.53. At the mullion x = 675 lies 25 left of the
        // centre: met at 812.5 - sqrt(792.5² - 25²) = 812.5 - 792.1056 = 20.3944, the corner
        // acos(25 / 792.5) = 88.19°, half 44.10, addition 42.4264 / sin 44.10° = 60.97; side
        // 1580 - 20.3944 + 60 + 60.97 = 1680.57. The bent piece: 792.5 (asin(680 / 792.5) -
        // asin(25 / 792.5)) = 792.5 (1.031447 - 0.031551) = 792.42, + 400 + 44.02 + 60.97 =
        // 1297.41. The right sash is its mirror image. Sash beads: from x = 765 to 1340 (65 and 60 in): 575; at the frame the
        // circle of 752.5 is met at 812.5 - sqrt(752.5² - 640²) = 416.70, side 1540 - 416.70 =
        // 1123.30; at the mullion at 812.5 - sqrt(752.5² - 65²) = 62.81, side 1540 - 62.81 =
        // 1477.19; the arc between them 752.5 · acos(((6.5 · 64) + (75.0 · 39.58)) / 75.25²) ... =
        // 700.16, + 400 = 1100.16; angles 20 mm in as above: 42.10 at the mullion, 74.02 at the
        // frame. Panes: the sash cells themselves (no pane offsets in a sash of this profile).
        {"segment, two sashes",
         geometry::TabArch,
         {{F::AWidth, 1400}, {F::AHeight, 1600}, {F::ARectHeight, 1200}},
         1600,
         {700},
         geometry::byte(3),
         {"R60 ^ 2175.2 74.7 74.7 1", "I60 | 1500 90 90 1", "S60 ^ 1297.4 44.1 74.5 1",
          "S60 ^ 1297.4 74.5 44.1 1", "S60 | 1278.5 74.5 45 1", "S60 | 1278.5 45 74.5 1", "S60 - 775 45 45 2",
          "S60 | 1680.6 45 44.1 1", "S60 | 1680.6 44.1 45 1", "SB $ 1100.2 42.1 74 1", "SB $ 1100.2 74 42.1 1", "SB | 1123.3 74 45 1",
          "SB | 1477.2 45 42.1 1", "SB - 575 45 45 2"},
         {{700, 1600}, {700, 1600}}},
        // The segment with a mullion at 700 into the crown: 1600 - 50 - 50 = 1500 (the tangent is
        // level there). Beads 10 off the mullion: the circle of 797.5 meets x = 710 at
        // 812.5 - sqrt(797.5² - 10²) = 15.06, side 1585 - 15.06 = 1569.94; arc from asin(10 / 797.5)
        // = 0.012540 to asin(685 / 797.5) = 1.033185 rad: 797.5 · 1.020645 + 400 = 1213.96; the
        // corner at the mullion 20 mm in: J = (71, 1.5063), the line x = 73 meets the circle of
        // 77.75 at y = 81.25 - sqrt(77.75² - 3²) = 3.5579, |JI| = sqrt(2² + 2.0516²) = 2.8652,
        // asin(2 / 2.8652) = 44.27°; at the frame 74.50 as above. Panes 1395 - 705 = 690 wide,
        // from 812.5 - sqrt(807.5² - 5²) = 5.02 to 1595: 1589.98.
        {"segment, mullion at the crown",
         geometry::TabArch,
         {{F::AWidth, 1400}, {F::AHeight, 1600}, {F::ARectHeight, 1200}},
         1600,
         {700},
         geometry::OpeningFixed,
         {"I60 | 1500 90 90 1", "FB | 1569.9 45 44.3 1", "FB | 1569.9 44.3 45 1", "FB $ 1214 44.3 74.5 1",
          "FB $ 1214 74.5 44.3 1", "FB - 675 45 45 2", "FB | 1180.9 74.5 45 1", "FB | 1180.9 45 74.5 1"},
         {{690, 1589.98}, {690, 1589.98}}},
        // The segment with a mullion at 400: cut 1454.68 at 68.33° (worked in the first test).
        // Beads 10 off the mullion, at x = 390 and 410 (290 and 310 left of the centre): the
        // circle of 797.5 is met at 812.5 - sqrt(797.5² - 310²) = 77.72 and 812.5 - sqrt(797.5² -
        // 290²) = 69.60, sides 1585 - 77.72 = 1507.28 and 1585 - 69.60 = 1515.40; bottoms 390 - 15 =
        // 375 and 1385 - 410 = 975; arcs 797.5 (asin(685 / 797.5) - asin(310 / 797.5)) + 400 =
        // 797.5 (1.033185 - 0.399220) + 400 = 905.59 and 797.5 (0.372240 + 1.033185) + 400 =
        // 1520.83. Corners at the mullion 20 mm in: right J = (41, 6.9596), x = 43 meets the circle
        // of 77.75 at 81.25 - sqrt(77.75² - 27²) = 8.3387, |JI| = 2.4294, asin(2 / 2.4294) =
        // 55.41°; left J = (39, 7.7717), x = 37 meets it at 81.25 - sqrt(77.75² - 33²) = 10.8507,
        // |JI| = 3.6715, asin(2 / 3.6715) = 33.01°. Panes: the right one spans the crown, 990 x
        // (1595 - 5) = 990 x 1590; the left one 390 wide, from 812.5 - sqrt(807.5² - 305²) = 64.82
        // to 1595: 1530.18.
        {"segment, mullion at 400",
         geometry::TabArch,
         {{F::AWidth, 1400}, {F::AHeight, 1600}, {F::ARectHeight, 1200}},
         1600,
         {400},
         geometry::OpeningFixed,
         {"I60 | 1454.7 90 68.3 1", "FB | 1507.3 33 45 1", "FB | 1515.4 45 55.4 1", "FB - 375 45 45 1",
          "FB - 975 45 45 1", "FB $ 905.6 74.5 33 1", "FB $ 1520.8 55.4 74.5 1"},
         {{990, 1590}, {390, 1530.18}}},
        // Half circle 1200 x 1500 / 900: R = 600 = a, the sides run on into the arc (half 90,
        // addition 42.43): 900 + 60 + 42.43 = 1002.43; bottom 1320; arc 600 π + 400 + 84.85 =
        // 2369.81. Beads: 1500 - 15 - 600 = 885 sides, bottom 1170, arc 585 π + 400 = 2237.83, the
        // sides only touching the bead's circle: 90. Pane 1190 x 1490.
        {"half circle",
         geometry::TabArch,
         {{F::AWidth, 1200}, {F::AHeight, 1500}, {F::ARectHeight, 900}},
         1500,
         {},
         geometry::OpeningFixed,
         {"R60 ^ 2369.8 90 90 1", "R60 | 1002.4 90 45 1", "R60 | 1002.4 45 90 1", "R60 - 1320 45 45 1",
          "FB $ 2237.8 90 90 1", "FB | 885 90 45 1", "FB | 885 45 90 1", "FB - 1170 45 45 1"},
         {{1190, 1490}}},
        // Tall arch 1200 x 1500 / 700: the half circle of R 600 on 200 of straight side, the same
        // outline as the half circle above, whose bent pieces carry the straight extensions
        // (2 · 200): frame sides 1002.43 - 200 = 802.43, arc 2369.81 + 400 = 2769.81. The beads
        // likewise: arc 2237.83 + 400 = 2637.83, sides 885 - 200 = 685. Pane 1190 x 1490.
        {"tall arch",
         geometry::TabArch,
         {{F::AWidth, 1200}, {F::AHeight, 1500}, {F::ARectHeight, 700}},
         1500,
         {},
         geometry::OpeningFixed,
         {"R60 ^ 2769.8 90 90 1", "R60 | 802.4 90 45 1", "R60 | 802.4 45 90 1", "R60 - 1320 45 45 1",
          "FB $ 2637.8 90 90 1", "FB | 685 90 45 1", "FB | 685 45 90 1", "FB - 1170 45 45 1"},
         {{1190, 1490}}},
        // The tall arch with a turn-tilt sash, cut along its outer outline 20 in from the frame
        // and the threshold: x = 20 .. 1180, bottom y = 1480, the half circle of R 580 about the
        // same centre, which the sides at x = 20 and 1180 only touch (half 90, addition 42.43).
        // The sash's bent piece carries the extensions as the frame's does: sides 1480 - 600 + 60
        // + 42.43 - 200 = 782.43; bottom 1160 + 120 = 1280; arc 580 π + 400 + 400 + 2 · 42.43 =
        // 1822.12 + 884.85 = 2706.98. Sash beads 60 in: the circle of 540 about the springing, arc 540 π + 400 + 400 =
        // 1696.46 + 800 = 2496.46; sides 1500 - 60 - 600 = 840, less 200: 640; bottom 1200 - 120 =
        // 1080. Without this the straight extensions were cut twice, in the sides and in the arc.
        // Pane: the sash cell, 1200 x 1500.
        {"tall arch, sash",
         geometry::TabArch,
         {{F::AWidth, 1200}, {F::AHeight, 1500}, {F::ARectHeight, 700}},
         1500,
         {},
         geometry::byte(3),
         {"R60 ^ 2769.8 90 90 1", "S60 ^ 2707 90 90 1", "S60 | 782.4 90 45 1", "S60 | 782.4 45 90 1",
          "S60 - 1280 45 45 1", "SB $ 2496.5 90 90 1", "SB | 640 90 45 1", "SB | 640 45 90 1",
          "SB - 1080 45 45 1"},
         {{1200, 1500}}},
        // Trapezoid 1400 wide, 1600 on the left, 1200 on the right, a mullion at 700. The top is
        // sqrt(1400² + 400²) = 1456.02 long and meets the left side at acos(400 / 1456.02) =
        // 74.05° (half 37.03, addition 70.46), the right at 105.95° (half 52.97, addition 53.14).
        // Top 1456.02 + 70.46 + 53.14 = 1579.62; left 1600 + 60 + 70.46 = 1730.46; right 1200 +
        // 60 + 53.14 = 1313.14; bottom 1520. Mullion: G = 1400, the top at 74.05°:
        // 1400 - 50 - (100 - 80 cos 74.05°) / (2 sin 74.05°) = 1350 - 78.02 / 1.92304 = 1309.43.
        // Beads: the top's bead line lies 15 / cos 15.95° = 15.60 below it; slanted beads
        // 675 / cos 15.95° = 702.02; sides at x = 15: 1600 - 15 · 2/7 - 15.60 - 15 = 1565.11, at
        // 690: 1600 - 197.14 - 30.60 = 1372.26, at 710: 1366.54, at 1385: 1173.69. Panes: 690
        // wide, 1600 - 5 · 2/7 - 5.20 - 5 = 1588.37 and 1600 - 705 · 2/7 - 10.20 = 1388.37 high.
        {"trapezoid with a mullion",
         geometry::TabPolygon,
         {{F::MTopLeftX, 0},
          {F::MTopLeftY, 1600},
          {F::MBottomLeftX, 0},
          {F::MBottomLeftY, 0},
          {F::MBottomRightX, 1400},
          {F::MBottomRightY, 0},
          {F::MTopRightX, 1400},
          {F::MTopRightY, 1200}},
         1600,
         {700},
         geometry::OpeningFixed,
         {"R60 / 1579.6 37 53 1", "R60 | 1730.5 45 37 1", "R60 | 1313.1 53 45 1", "R60 - 1520 45 45 1",
          "I60 | 1309.4 90 74.1 1", "FB / 702 37 53 2", "FB | 1565.1 45 37 1", "FB | 1372.3 53 45 1",
          "FB | 1366.5 45 37 1", "FB | 1173.7 53 45 1", "FB - 675 45 45 2"},
         {{690, 1588.37}, {690, 1388.37}}},
        // The opening sash of an arched or slanted cell is cut along its outer outline: set in
        // from the frame and the threshold by 20 (FramePar4, ThresholdPar4), from a mullion by 25
        // (ImpostPar4), its arcs on the frame's circle less 20 about the same centre; corners at
        // the outline's own tangents. Its beads lie 60 in from the frame (sash PAR1 40 + 20) and
        // 65 from a mullion (40 + 25), i.e. 40 inside the sash's outline.
        // Segment 1400 x 1600 / 1200 with one sash: x = 20 .. 1380, bottom 1580, R 792.5. Bottom
        // 1360 + 120 = 1480. At the frame, 680 from the centre: met at 812.5 - sqrt(792.5² -
        // 680²) = 405.4911, corner acos(-680 / 792.5) = 149.10°, half 74.55, addition 44.02;
        // sides 1580 - 405.4911 + 60 + 44.02 = 1278.53; arc 792.5 · 2 asin(680 / 792.5) =
        // 792.5 · 2.062894 = 1634.84, + 400 + 2 · 44.02 = 2122.88. Beads: x = 60 .. 1340, bottom
        // 1540, R 752.5: bottom 1280; sides 1540 - (812.5 - sqrt(752.5² - 640²)) = 1540 - 416.70
        // = 1123.30; arc 752.5 · 2 asin(640 / 752.5) + 400 = 1530.48 + 400 = 1930.48; the bead
        // corner 20 mm in: J = (1340, 416.70), x = 1320 meets the circle of 732.5 at 812.5 -
        // sqrt(732.5² - 620²) = 422.45, |JI| = sqrt(20² + 5.75²) = 20.81, asin(20 / 20.81) =
        // 74.02°. Pane: the sash cell, 1400 x 1600 (no pane offsets in a sash of this profile).
        {"segment, one sash",
         geometry::TabArch,
         {{F::AWidth, 1400}, {F::AHeight, 1600}, {F::ARectHeight, 1200}},
         1600,
         {},
         geometry::byte(3),
         {"S60 ^ 2122.9 74.5 74.5 1", "S60 | 1278.5 74.5 45 1", "S60 | 1278.5 45 74.5 1", "S60 - 1480 45 45 1",
          "SB $ 1930.5 74 74 1", "SB | 1123.3 74 45 1", "SB | 1123.3 45 74 1", "SB - 1280 45 45 1"},
         {{1400, 1600}}},
        // The same with a mullion 500 from the right (x = 900) into the arc and a sash in the 500
        // cell beside it. Sash: x = 925 .. 1380, bottom 1580. Bottom 455 + 120 = 575. The frame
        // side as above, 1278.53 at 74.55. Along the mullion, 225 right of the centre: met at
        // 812.5 - sqrt(792.5² - 225²) = 812.5 - 759.8890 = 52.6110, corner acos(225 / 792.5) =
        // 73.51°, half 36.75, addition 42.4264 / sin 36.75° = 70.90; side 1580 - 52.6110 + 60 +
        // 70.90 = 1658.29, within the window's 1575 there (787.5 + 787.5 at 200 from the centre)
        // and the mullion's 1500. Arc 792.5 (asin(680 / 792.5) - asin(225 / 792.5)) = 792.5 ·
        // (1.031447 - 0.287889) = 589.29, + 400 + 70.90 + 44.02 = 1104.21. Beads: x = 965 ..
        // 1340, bottom 1540: bottom 375; the frame side 1123.30 at 74.02; the mullion side, 265
        // right of the centre: 1540 - (812.5 - sqrt(752.5² - 265²)) = 1540 - 108.21 = 1431.79,
        // its corner 20 mm in: x = 985 meets the circle of 732.5 at 812.5 - sqrt(732.5² - 285²)
        // = 137.72, |JI| = sqrt(20² + 29.51²) = 35.65, asin(20 / 35.65) = 34.12°; arc 752.5 ·
        // (asin(640 / 752.5) - asin(265 / 752.5)) + 400 = 494.43 + 400 = 894.43.
        {"segment, mullion into the arc, sash beside it",
         geometry::TabArch,
         {{F::AWidth, 1400}, {F::AHeight, 1600}, {F::ARectHeight, 1200}},
         1600,
         {900},
         geometry::byte(3),
         {"S60 - 575 45 45 1", "S60 | 1278.5 74.5 45 1", "S60 | 1658.3 45 36.8 1", "S60 ^ 1104.2 36.8 74.5 1",
          "SB - 375 45 45 1", "SB | 1123.3 74 45 1", "SB | 1431.8 45 34.1 1", "SB $ 894.4 34.1 74 1"},
         {},
         900},
        // Half circle 1200 x 1500 / 900 with a sash: x = 20 .. 1180, bottom 1480, R 580 about the
        // centre 600 above the bottom of the arc; the sides touch it at the springing (half 90,
        // addition 42.43): 1480 - 600 + 60 + 42.43 = 982.43; bottom 1280; arc 580 π + 400 +
        // 84.85 = 2306.98. Beads: x = 60 .. 1140, R 540: sides 1440 - 600 = 840, bottom 1080, arc
        // 540 π + 400 = 2096.46, angles 90 at the springing.
        {"half circle, sash",
         geometry::TabArch,
         {{F::AWidth, 1200}, {F::AHeight, 1500}, {F::ARectHeight, 900}},
         1500,
         {},
         geometry::byte(3),
         {"S60 ^ 2307 90 90 1", "S60 | 982.4 90 45 1", "S60 | 982.4 45 90 1", "S60 - 1280 45 45 1",
          "SB $ 2096.5 90 90 1", "SB | 840 90 45 1", "SB | 840 45 90 1", "SB - 1080 45 45 1"},
         {{1200, 1500}}},
        // Trapezoid 1400 wide, 1600 on the left, 1200 on the right, with a turn-tilt sash. Its
        // outline lies 20 in: the top's line 20 / cos 15.95° = 20 · sqrt(53) / 7 = 20.80 lower,
        // y = x · 2/7 + 20.80 from the top-left corner: 26.51 at x = 20, 415.09 at x = 1380.
        // Corners as the frame's (half 37.03, addition 70.45 on the left; half 52.97, addition
        // 53.14 on the right). Left 1580 - 26.51 + 60 + 70.45 = 1683.94; right 1580 - 415.09 + 60
        // + 53.14 = 1278.06; top 1360 · sqrt(53) / 7 = 1414.42, + 70.45 + 53.14 = 1538.02; bottom
        // 1480. Beads 60 in: the top's line 62.40 lower; left 1540 - (60 · 2/7 + 62.40) =
        // 1460.46, right 1540 - (1340 · 2/7 + 62.40) = 1094.74, top 1280 · sqrt(53) / 7 =
        // 1331.22, bottom 1280.
        {"trapezoid, turn-tilt sash",
         geometry::TabPolygon,
         {{F::MTopLeftX, 0},
          {F::MTopLeftY, 1600},
          {F::MBottomLeftX, 0},
          {F::MBottomLeftY, 0},
          {F::MBottomRightX, 1400},
          {F::MBottomRightY, 0},
          {F::MTopRightX, 1400},
          {F::MTopRightY, 1200}},
         1600,
         {},
         geometry::byte(3),
         {"S60 / 1538 37 53 1", "S60 | 1683.9 45 37 1", "S60 | 1278.1 53 45 1", "S60 - 1480 45 45 1",
          "SB / 1331.2 37 53 1", "SB | 1460.5 45 37 1", "SB | 1094.7 53 45 1", "SB - 1280 45 45 1"},
         {}},
        // Circle of radius 600: two half circles, each 600 π + 400 + 2 · 42.43 = 2369.81; beads
        // 585 π + 400 = 2237.83; pane 1190 x 1190.
        {"circle",
         geometry::TabCircle,
         {{F::KRadius, 600}},
         1200,
         {},
         geometry::OpeningFixed,
         {"R60 ^ 2369.8 90 90 2", "FB $ 2237.8 90 90 2"},
         {{1190, 1190}}},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "read back from the construction file" : "from the sizes form");
            EditorArch a = build(s);
            for (int c = 1; c <= a.model().ContourCount; ++c) {
                double left = 1e9;
                for (const Point& p : geometry::ClosedContourVertices(a.model(), c))
                    left = std::min(left, p.X * a.model().ModelScale);
                a.model().OpeningCode[c] =
                    left + 1 >= s.sashesFrom ? s.opening : geometry::byte(geometry::OpeningFixed);
            }
            CalcRun fresh(a.model().ModelType);
            CalcRun& r = fromFile ? fresh : a.r;
            if (fromFile) {
                readBack(a, fresh);
            } else if (s.tab == geometry::TabArch) {
                catalogue::ConstructionSideValues side;
                catalogue::SetArchSideValues(side, a.r->sizes.form.Arch);
                takeArchValues(a.r, side);
            }
            ASSERT_NO_THROW(r->FormActivate());
            const QStringList rows = calctest::rows(r->sg1);
            for (const QString& row : s.rows)
                EXPECT_TRUE(rows.contains(row)) << row.toStdString() << "\n" << rows.join('\n').toStdString();
            for (std::size_t c = 0; c < s.units.size(); ++c) {
                SCOPED_TRACE(c + 1);
                EXPECT_NEAR(r->glazing.GlazingUnits[c + 1].Width, s.units[c].first, 0.01);
                EXPECT_NEAR(r->glazing.GlazingUnits[c + 1].Height, s.units[c].second, 0.01);
            }
        }
    }
}

// The bent bead over a whole half circle spans π about the frame arc's centre: with beads 15 in
// (FramePar5) its radius is W / 2 - 15, its length (W / 2 - 15) π + 400. Found again from the
// bead's own corners, whose chord is a diameter, the centre moved by a tenth of a millimetre and the
// bead came out 0.3 mm short on some widths.
TEST(ArchCalculation, HalfCircleBeadSpansTheWholeHalfCircle) {
    struct Case {
        double width;
        double bead; // mm
    } cases[] = {
        {1000, 485 * M_PI + 400},  // 485 π = 1523.67, + 400 = 1923.67
        {964, 467 * M_PI + 400},   // 467 π = 1467.12, + 400 = 1867.12
        {1102, 536 * M_PI + 400},  // 536 π = 1683.89, + 400 = 2083.89
        {1200, 585 * M_PI + 400},  // 585 π = 1837.83, + 400 = 2237.83
        {1334, 652 * M_PI + 400}   // 652 π = 2048.32, + 400 = 2448.32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The rectangular part 900 high under the half circle.
        EditorArch a(c.width, 900 + c.width / 2, 900, false);
        catalogue::ConstructionSideValues side;
        catalogue::SetArchSideValues(side, a.r->sizes.form.Arch);
        takeArchValues(a.r, side);
        ASSERT_NO_THROW(a.r->FormActivate());
        const QStringList beads = rowsOf(a.r, "FB $");
        ASSERT_EQ(beads.size(), 1) << calctest::rows(a.r->sg1).join('\n').toStdString();
        EXPECT_EQ(beads[0].section(u' ', 2, 2).toStdString(), FormatTrimmed(c.bead, 1).toStdString());
    }
}

// An arched door: the segment 1400 x 1600 / 1200 standing on a threshold whose offset (30) differs
// from the frame's (20). Its sash stands on the threshold at the threshold's offset and its bead
// at that offset plus the sash's PAR1 (30 + 40 = 70), as a rectangular door's do; without this the
// sash's outline and its bead kept the frame's offsets at the bottom and the sash sat lower than
// its glass and bead.
TEST(ArchCalculation, ArchedDoorSashStandsOnTheThresholdsOffset) {
    EditorArch a(1400, 1600, 1200, false);
    ASSERT_TRUE(a.model().ThresholdLine.isSet());
    a.r->profile.HasThreshold = true;
    a.r->profile.ThresholdPar4 = 30;
    a.r->profile.SashPar1Threshold = 70;
    for (int c = 1; c <= a.model().ContourCount; ++c)
        a.model().OpeningCode[c] = geometry::byte(3);
    catalogue::ConstructionSideValues side;
    catalogue::SetArchSideValues(side, a.r->sizes.form.Arch);
    takeArchValues(a.r, side);
    ASSERT_NO_THROW(a.r->FormActivate());
    const QStringList rows = calctest::rows(a.r->sg1);
    // Sash: x = 20 .. 1380, bottom 1600 - 30 = 1570; the sides meet the circle of 792.5 at
    // 405.4911 (as in the table above): 1570 - 405.4911 + 60 + 44.02 = 1268.53; the bottom 1360 +
    // 120 = 1480. Beads: x = 60 .. 1340, bottom 1600 - 70 = 1530, met by the circle of 752.5 at
    // 416.70: sides 1530 - 416.70 = 1113.30, bottom 1280.
    for (const char* row : {"S60 | 1268.5 74.5 45 1", "S60 | 1268.5 45 74.5 1", "S60 - 1480 45 45 1",
                            "SB | 1113.3 74 45 1", "SB | 1113.3 45 74 1", "SB - 1280 45 45 1"})
        EXPECT_TRUE(rows.contains(QString::fromUtf8(row))) << row << "\n" << rows.join('\n').toStdString();
}
