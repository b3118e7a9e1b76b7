// Arched constructions built as the user builds them - the sizes form's arch tab, mullions placed
// with the editor's tool - and calculated. Without these, a mullion ending on the arch was cut with
// an end angle of 1 degree (more than a metre short), and the arch's own sizes never reached the
// frame and bent pieces.
#include "calculation/tform4.h"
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
    geometry::ArchOutline outline;
    geometry::testing::ScriptedPrompt prompt;

    EditorArch(double width, double height, double rectHeight, bool seam, std::vector<double> mullions = {}) {
        geometry::ModelGeometry& m = r.model.m;
        // The arch's bottom is its threshold line; a system without a threshold profile sets the
        // threshold's offsets to the frame's, as the panel applies them.
        r->profile.ThresholdPar4 = r->profile.FramePar4;
        geometry::SizesFormState form;
        form.setActiveTab(geometry::TabArch);
        EXPECT_FALSE(form.setField(geometry::SizesField::AWidth, QString::number(width)));
        EXPECT_FALSE(form.setField(geometry::SizesField::AHeight, QString::number(height)));
        EXPECT_FALSE(form.setField(geometry::SizesField::ARectHeight, QString::number(rectHeight)));
        form.setSeamMullion(seam);
        const geometry::SizesAcceptResult accepted = form.accept(m, {493, 493});
        EXPECT_TRUE(accepted.Ok) << accepted.Message.toStdString();
        outline = accepted.Arch;
        r->sizes.form = form.values();
        geometry::LinePlacer placer(m);
        placer.y_lineExecute();
        for (double x : mullions) {
            // The pointer inside the rectangular part; the size is typed on the bottom edge, which
            // runs from the right corner to the left.
            placer.MoveTo({x / m.ModelScale, (height - 10) / m.ModelScale});
            prompt.sizes.push_back(int(std::lround(width - x)));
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
