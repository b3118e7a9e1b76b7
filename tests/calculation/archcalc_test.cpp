// Arched constructions built as the user builds them - the sizes form's arch tab, mullions placed
// with the editor's tool - and calculated. Without these, a mullion ending on the arch was cut with
// an end angle of 1 degree (more than a metre short), and the arch's own sizes never reached the
// frame and bent pieces.
#include "calculation/tform4.h"
#include "catalogue/constructionfile.h"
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
        : EditorArch(
              geometry::TabArch,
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
            EXPECT_TRUE(beads.contains("FB $ " + FormatTrimmed(c.beadArc, 1) + " " + FormatTrimmed(c.halfAngle, 1) +
                                       " " + FormatTrimmed(c.halfAngle, 1) + " 1"))
                << beads.join('\n').toStdString();
            EXPECT_NEAR(r->glazing.GlazingUnits[1].Height, c.paneHeight, 0.01);
            EXPECT_NEAR(r->glazing.GlazingUnits[1].Width, c.width - 10, 0.01);
        }
    }
}

