// Without this, a window applied on the panel over the demo data could calculate with empty settings,
// unpriced lists or a blank picture, each piece passing alone while the whole run stays broken.
#include "calculation/fbmatlistrepository.h"
#include "calculation/tdmr.h"
#include "calculation/tform4.h"
#include "data/settingsrows.h"
#include "data/shippeddatabases.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "drawing/constructiondrawing.h"
#include "panel/calculationrunner.h"
#include "panel/calcwiring.h"
#include "panel/constructionpanel.h"
#include "panel/panelservices.h"
#include "panel/tdmpanelreference.h"
#include "support/tempdb.h"

#include <QImage>
#include <gtest/gtest.h>

#include "../calculation/calcmodels.h"

using namespace panel;

namespace {

class SilentPrompt : public app::Prompt {
public:
    QStringList warnings;
    void info(const QString&) override {}
    void warning(const QString& m) override { warnings << m; }
    void error(const QString&) override {}
    bool question(const QString&) override { return true; }
    bool password(const app::PasswordRequest&) override { return false; }
};

bool hasArticle(const calc::CutList& cut, const QString& article) {
    for (int row = 1; row < cut.rowCount(); ++row)
        if (cut.cell(calc::CutList::ColArticle, row) == article)
            return true;
    return false;
}

bool blank(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

} // namespace

TEST(CalculationWiring, DemoWindowWithMullionAndTwoSashesCalculatesAndPrices) {
    testsupport::TempFolder dir;
    data::createShippedDatabases(dir.path());
    data::TRMSRV srv;
    srv.DbFolderGlobal = dir.path();
    srv.DbFolderOffers = dir.path();
    ASSERT_EQ(srv.Login("DEMO", "demo"), 0);
    SilentPrompt prompt;
    data::TDM dm(srv, data::TDM::Services{prompt, {}, 0, 1});
    dm.DataModuleCreate();
    TdmPanelReference reference(dm);

    // 1300 x 1400 mm, a vertical mullion, a tilt-turn sash on the left and a turn sash on the right.
    calctest::Model model;
    model.rectangleFrame(130, 140);
    model.cell({{0, 0}, {65, 0}, {65, 140}, {0, 140}}, geometry::OpeningTurnLeft | geometry::OpeningTilt);
    model.cell({{65, 0}, {130, 0}, {130, 140}, {65, 140}}, geometry::OpeningTurnRight);
    model.line(65, 0, 65, 140);

    PanelSettings ps;
    ps.constructionKindNames = dm.ConstrTypeNames();
    ConstructionPanel panel(model.m, ps, ConstructionPanel::Services(prompt, reference));
    reference.attach(&panel);
    panel.FormCreate({});
    ASSERT_EQ(panel.prefixes.SysPrefix, QStringLiteral("DEMO 60_"));
    panel.Apply();
    ASSERT_EQ(panel.profiles.params.ImpostArticle, QStringLiteral("D60-201 импост"));

    fb::ConnectParams params;
    params.database = dir.file("RMGlobal.fdb");
    params.dialect = 1;
    TDMr dmr(FbMatListRepository::factory(params));
    drawing::ConstructionDrawing picture;

    data::SettingsValues stored;
    CalculationServices services;
    services.dmr = &dmr;
    services.settings = calcSettingsFrom(stored);
    services.glazingSettings = glazingSettingsFrom(stored);
    services.drawing = &picture;
    services.reference = [] {
        calc::CalcReference r;
        r.profileSystem.id = 1;
        r.profileSystem.PROFNAME = QStringLiteral("DEMO 60");
        r.profileSystem.SV = 60;
        r.constructionKindNames = {QStringLiteral("Окна и балконные двери")};
        return r;
    };
    services.sizes = [] {
        calc::ConstructionSizes s;
        s.form.Rectangle = {1300, 1400};
        s.summary.Width = 1300;
        s.summary.Height = 1400;
        return s;
    };
    services.hardwareName = [&reference] { return reference.hardwareName(); };
    bool seen = false;
    double unitArea = 0;
    services.onCalculated = [&](const calc::TForm4& run) {
        seen = true;
        EXPECT_TRUE(run.ConstrCalculated);
        const calc::ProfileParams& p = panel.profiles.params;
        // The cut list is now the bill of materials, grouped by profile.
        for (const char* name :
             {"Профиль рамы D60-101", "Профиль импоста D60-201", "Профиль створки D60-301"})
            EXPECT_TRUE(hasArticle(run.sg1, QString::fromUtf8(name))) << name;
        int units = 0;
        for (const calc::PaneEntry& unit : run.glazing.GlazingUnits)
            if (unit.CellNo != 0) {
                ++units;
                unitArea += unit.Width * unit.Height / 1e6;
            }
        EXPECT_EQ(units, 2);
        EXPECT_GT(run.lists.ConstrMatList.count(), 0);
        EXPECT_GT(run.lists.PMatList.count(), 0);
        EXPECT_GT(run.lists.SashMatList.count(), 0);
        // The drawing got the profile widths of the system before it drew.
        EXPECT_EQ(picture.profile.FrameArticle, p.FrameArticle);
        EXPECT_DOUBLE_EQ(picture.profile.MullionPar4, p.ImpostPar4);
        EXPECT_DOUBLE_EQ(picture.profile.ShtulpOnSashPar1, p.ShtulpPar1 + p.SashPar1Frame - p.FramePar4);
        EXPECT_DOUBLE_EQ(picture.OverallWidth, 1300);
    };

    // The pieces themselves, on a copy of the model by a run without material lists.
    {
        geometry::ModelGeometry copy = model.m;
        calc::TForm4 cut(copy);
        CalculationServices noLists = services;
        noLists.dmr = nullptr;
        noLists.drawing = nullptr;
        PanelMatListPricing pricing(panel.priceRules);
        prepareTForm4(cut, panel, noLists, pricing);
        cut.FormActivate();
        const calc::ProfileParams& p = panel.profiles.params;
        for (const QString& article : {p.FrameArticle, p.ImpostArticle, p.SashArticle, p.SashBeadArticle})
            EXPECT_TRUE(hasArticle(cut.sg1, article)) << article.toStdString();
        EXPECT_EQ(cut.SashRecords.size(), 2u);
    }

    MaterialList total = makeTForm4Runner(services)(panel);
    ASSERT_TRUE(seen);
    EXPECT_GT(total.count(), 0);
    EXPECT_GT(SumTotals(total).PriceTotal, 0);
    // The store list buys each glazing unit once: its glass is the units' area, not twice that.
    double glass = 0;
    for (const matlist& item : total.items())
        if (item.name.startsWith(QStringLiteral("Стеклопакет")) && item.divisor != 0)
            glass += item.amount * item.quantity / item.divisor;
    EXPECT_GT(unitArea, 1);
    EXPECT_NEAR(glass, unitArea, 1e-9);
    EXPECT_FALSE(blank(picture.image(drawing::Image::Image1)));
}
