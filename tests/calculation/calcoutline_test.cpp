// Without these, the calculation would only agree with hand-made contours: outlines built by the
// sizes form (other scale, other vertex order, signed arc radii) or a material-list module that
// never sees the rule parameters would go unnoticed.
#include "calculation/memorymatlistrepository.h"
#include "calculation/matlistdata.h"
#include "calculation/calculationrun.h"
#include "geometry/cellfinder.h"
#include "geometry/outline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "calcmodels.h"

using namespace calc;
using calctest::CalcRun;

namespace {

QStringList frameRows(const CutList& cut) {
    QStringList out;
    for (const QString& r : calctest::rows(cut))
        if (r.startsWith("R60 "))
            out << r;
    return out;
}

// The glazing cell of the outline, as the editor finds and opens it.
void openCell(CalcRun& r) {
    r.model.m.ModelCellCount = 0;
    geometry::FindUgols(r.model.m);
    r.model.m.ContourCount = r.model.m.ModelCellCount;
    r.model.m.FixedAllowed[1] = 1;
}

} // namespace

TEST(CalculationOutline, RectangleFromTheSizesForm) {
    CalcRun r;
    geometry::CreateRWM(r.model.m, {1000, 1400});
    openCell(r);
    r->sizes.form.Rectangle = {1000, 1400};
    r->FormActivate();
    EXPECT_EQ(frameRows(r->sg1), (QStringList{"R60 - 1120 45 45 2", "R60 | 1520 45 45 2"}));
    EXPECT_EQ(r->SubFrameSizes.size(), 1u);
}

TEST(CalculationOutline, ArchFromTheSizesForm) {
    CalcRun r(4);
    const geometry::ArchOutline arch = geometry::CreateAWM(r.model.m, {1000, 1000, 500, false}, {});
    // The glazing cell, as the editor finds and opens it.
    r.model.m.ModelCellCount = 0;
    geometry::FindUgols(r.model.m);
    r.model.m.ContourCount = r.model.m.ModelCellCount;
    r.model.m.FixedAllowed[1] = 1;
    r->ArchSideExtension = arch.ArchSideExtension;
    r->ArchHeight = arch.ArchHeight;
    r->ArchSeamMullionY = arch.ArchSeamMullionY;
    r->sizes.form.Arch = {1000, 1000, 500, false};
    r->FormActivate();
    const QStringList rows = frameRows(r->sg1);
    // One bent blank over a half circle of radius 500, the straight sides and the bottom.
    QStringList bent;
    for (const QString& row : rows)
        if (row.startsWith("R60 ^ "))
            bent << row;
    ASSERT_EQ(bent.size(), 1) << rows.join('\n').toStdString();
    const double D = 60 * std::cos(M_PI / 4);
    const double L0 = 500 * M_PI + 400 + 2 * arch.ArchSideExtension;
    EXPECT_EQ(bent[0], "R60 ^ " + FormatTrimmed(L0 + 2 * D, 1) + " 90 90 1");
    EXPECT_TRUE(rows.contains("R60 - 1120 45 45 1")) << rows.join('\n').toStdString();
}

TEST(CalculationOutline, RuleParametersReachTheMaterialListModule) {
    CalcRun r;
    geometry::CreateRWM(r.model.m, {1000, 1400});
    openCell(r);
    r->sizes.form.Rectangle = {1000, 1400};
    r->sizes.summary.Area = 1.4;
    MatListData dmr(MemoryMatListRepository::factory(std::make_shared<MemoryMatListData>()));
    r->dmr = &dmr;
    r->FormActivate();
    ASSERT_EQ(dmr.RuleParamNames, r->RuleParamNames);
    const qsizetype gh = dmr.RuleParamNames.indexOf("GH1");
    ASSERT_GE(gh, 0);
    EXPECT_EQ(dmr.RuleParamValues[gh], "1400");
    EXPECT_EQ(dmr.RuleParamValues[dmr.RuleParamNames.indexOf("ZS")], "1.4");
}
