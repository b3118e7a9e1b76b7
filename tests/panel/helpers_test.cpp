// Panel helpers: a zero divide-mode rate let through would print infinite prices; a wrong sash area
// or count would misprice the offer's per-sash lines; an unstable sort would reorder cut lists.
#include "base/errors.h"
#include "geometry/modelgeometry.h"
#include "pricing/currencysettings.h"
#include "panel/panelhelpers.h"

#include <gtest/gtest.h>

using namespace panel;

namespace {

// Warnings are kept in order so that a test can compare the whole list. Info and error texts are
// dropped, a question is answered yes and a password request is refused, so no call waits for a
// user.
class RecordingPrompt : public base::Prompt {
public:
    QStringList warnings;
    void info(const QString&) override {}
    void warning(const QString& m) override { warnings << m; }
    void error(const QString&) override {}
    bool question(const QString&) override { return true; }
    bool password(const base::PasswordRequest&) override { return false; }
};

// Writes a closed contour of five points in model units, the last repeating the first. Both lists
// must keep the same corner order, since a corner is the pair of texts at one index.
void setRect(geometry::ModelGeometry& m, int cell, double x1, double y1, double x2, double y2) {
    m.ContourX[cell] = {geometry::ContourText(x1), geometry::ContourText(x2), geometry::ContourText(x2),
                        geometry::ContourText(x1), geometry::ContourText(x1)};
    m.ContourY[cell] = {geometry::ContourText(y1), geometry::ContourText(y1), geometry::ContourText(y2),
                        geometry::ContourText(y2), geometry::ContourText(y1)};
}

} // namespace

TEST(PanelHelpers, CheckRateRefusesOnlyDividingByZero) {
    RecordingPrompt prompt;
    pricing::CurrencySettings c;
    c.Kurs = 0;
    c.MultKurs = false;
    EXPECT_THROW(CheckRate(c, prompt), EMathError);
    c.MultKurs = true;
    EXPECT_NO_THROW(CheckRate(c, prompt));
    // The list is compared after both calls with a zero rate, so the two together may give exactly
    // one warning.
    EXPECT_EQ(prompt.warnings, QStringList{QStringLiteral("Курс равен нулю!")});
    c.Kurs = 2;
    c.MultKurs = false;
    EXPECT_NO_THROW(CheckRate(c, prompt));
}

TEST(PanelHelpers, OpeningSashAreaCountsOpeningCellsOnly) {
    geometry::ModelGeometry m;
    m.ModelScale = 10; // 1 unit = 10 mm
    m.ModelCellCount = 3;
    setRect(m, 1, 0, 0, 100, 150);   // 1000 x 1500 mm, turn-tilt
    setRect(m, 2, 100, 0, 200, 150); // fixed
    setRect(m, 3, 200, 0, 250, 100); // 500 x 1000 mm, top-hung
    m.OpeningCode[1] = 9;
    m.OpeningCode[2] = 16;
    m.OpeningCode[3] = 4;
    // Cell 1 gives 1.5 m² and cell 3 gives 0.5 m². Cell 2 is as large as cell 1, so counting its
    // code 16 as opening would give 3 sashes and 3.5 m².
    OpeningSashes r = CalcSqrOtkr(m);
    EXPECT_EQ(r.OpeningSashCount, 2);
    EXPECT_NEAR(r.OpeningSashArea, 1.5 + 0.5, 1e-9);

    // Cell 1 is still intact, yet its 1.5 m² must go too: one unreadable coordinate voids the
    // whole result, not just its own cell.
    m.ContourX[3][1] = QStringLiteral("x"); // a damaged contour: nothing is reported
    r = CalcSqrOtkr(m);
    EXPECT_EQ(r.OpeningSashCount, 0);
    EXPECT_EQ(r.OpeningSashArea, 0);
}

TEST(PanelHelpers, SortByMaterialIdIsStable) {
    MaterialList list;
    // The two 3s are the case that matters: each name is the input index, so "3:1" before "3:2" in
    // the result proves that equal ids keep their order.
    const int ids[] = {5, 3, 3, 1};
    for (int i = 0; i < 4; ++i) {
        matlist& m = list.append();
        m.materialId = ids[i];
        m.name = QString::number(i);
    }
    MaterialList sashes;
    SortSp(list, sashes);
    QStringList order;
    for (const matlist& m : list.items())
        order << QString::number(m.materialId) + u':' + m.name;
    EXPECT_EQ(order, (QStringList{"1:3", "3:1", "3:2", "5:0"}));
}
