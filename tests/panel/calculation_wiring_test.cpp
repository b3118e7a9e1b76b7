// Without this, a window applied on the panel over the demo data could calculate with empty settings,
// unpriced lists or a blank picture, each piece passing alone while the whole run stays broken.
#include "calculation/fbmatlistrepository.h"
#include "calculation/matlistdata.h"
#include "calculation/calculationrun.h"
#include "data/settingsrows.h"
#include "data/shippeddatabases.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "drawing/constructiondrawing.h"
#include "production/drawingsheet.h"
#include "production/productionsource.h"
#include "panel/calculationrunner.h"
#include "panel/calcwiring.h"
#include "panel/constructionpanel.h"
#include "panel/editorpicture.h"
#include "panel/panelservices.h"
#include "panel/productionsession.h"
#include "panel/tdmpanelreference.h"
#include "platform/dataset/dataset.h"
#include "support/tempdb.h"

#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

#include "../calculation/calcmodels.h"
#include "demodatabases.h"

using namespace panel;

namespace {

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

// The demo window over the demo databases: 1300 x 1400 mm, a vertical mullion, a tilt-turn sash on
// the left and a turn sash on the right, applied on the panel with the demo system.
class DemoWindow : public ::testing::Test, protected paneltest::DemoDatabases {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openDemoDatabases());

        model.rectangleFrame(130, 140);
        model.cell({{0, 0}, {65, 0}, {65, 140}, {0, 140}}, geometry::OpeningTurnLeft | geometry::OpeningTilt);
        model.cell({{65, 0}, {130, 0}, {130, 140}, {65, 140}}, geometry::OpeningTurnRight);
        model.line(65, 0, 65, 140);

        PanelSettings ps;
        ps.constructionKindNames = dm->ConstrTypeNames();
        panel = std::make_unique<ConstructionPanel>(model.m, ps, ConstructionPanel::Services(prompt, *reference));
        reference->attach(panel.get());
        panel->FormCreate({});
        ASSERT_EQ(panel->prefixes.SysPrefix, QStringLiteral("DEMO 60_"));
        panel->Apply();
        ASSERT_EQ(panel->profiles.params.ImpostArticle, QStringLiteral("D60-201 импост"));

        data::SettingsValues stored;
        services.dmr = dmr.get();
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
        services.hardwareName = [this] { return reference->hardwareName(); };
    }

    calctest::Model model;
    std::unique_ptr<ConstructionPanel> panel;
    drawing::ConstructionDrawing picture;
    CalculationServices services;
    ProductionSession session;
};

} // namespace

TEST_F(DemoWindow, WithMullionAndTwoSashesCalculatesAndPrices) {
    ConstructionPanel& panel = *this->panel;
    bool seen = false;
    double unitArea = 0;
    services.onCalculated = [&](const calc::CalculationRun& run) {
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
        calc::CalculationRun cut(copy);
        CalculationServices noLists = services;
        noLists.dmr = nullptr;
        noLists.drawing = nullptr;
        PanelMatListPricing pricing(panel.priceRules);
        prepareCalculationRun(cut, panel, noLists, pricing);
        cut.FormActivate();
        const calc::ProfileParams& p = panel.profiles.params;
        for (const QString& article : {p.FrameArticle, p.ImpostArticle, p.SashArticle, p.SashBeadArticle})
            EXPECT_TRUE(hasArticle(cut.sg1, article)) << article.toStdString();
        EXPECT_EQ(cut.SashRecords.size(), 2u);
    }

    MaterialList total = makeCalculationRunner(services)(panel);
    ASSERT_TRUE(seen);
    EXPECT_GT(total.count(), 0);
    EXPECT_GT(pricing::SumTotals(total).PriceTotal, 0);
    // The store list buys each glazing unit once: its glass is the units' area, not twice that.
    double glass = 0;
    for (const matlist& item : total.items())
        if (item.name.startsWith(QStringLiteral("Стеклопакет")) && item.divisor != 0)
            glass += item.amount * item.quantity / item.divisor;
    EXPECT_GT(unitArea, 1);
    EXPECT_NEAR(glass, unitArea, 1e-9);
    EXPECT_FALSE(blank(picture.image(drawing::Image::Image1)));
}

namespace {

// The items of the construction's lists that carry the piece identifier.
std::vector<const matlist*> itemsOf(const calc::CalculationRun& run, const QString& id) {
    std::vector<const matlist*> out;
    for (const MaterialList* list : {&run.lists.ConstrMatList, &run.lists.PMatList, &run.lists.SashMatList})
        for (const matlist& item : list->items())
            if (item.ids.split(QStringLiteral(", ")).contains(id))
                out.push_back(&item);
    return out;
}

struct PieceCase {
    const char* id;
    const char* article; // name of the profile's material item
    double length;       // mm, as its quantity formula gives it
    double angle1, angle2;
    const char* direction;
};

} // namespace

// The production window's group list calculates while the transfer is open but paused. Before,
// each of those calculations made every piece's cut images and machining for nothing; once the
// pause ends the calculations are for production again.
TEST_F(DemoWindow, APausedProductionCalculatesWithoutCutImages) {
    ProductionSession& production = session;
    production.begin(calc::ProductionSettings{}, dm->GMGS);
    production.orderItemKey = 37;
    services.production = &production;
    production.setPaused(true);
    EXPECT_FALSE(production.ProductionFlag());
    {
        CalculationRun run(model.m, services);
        (void)run(*panel);
    }
    EXPECT_TRUE(production.cutImages.GMGS.empty());
    EXPECT_TRUE(production.cutImages.CutImageKeys.keys.isEmpty());
    EXPECT_EQ(dm->GMGS->recordCount(), 0);
    EXPECT_TRUE(production.last.ProductionItems.empty());

    production.setPaused(false);
    EXPECT_TRUE(production.ProductionFlag());
    panel->ConstrCalculated = false;
    CalculationRun run(model.m, services);
    (void)run(*panel);
    EXPECT_EQ(production.cutImages.GMGS.size(), 13u); // the window's 13 pieces, as below
    production.end();
    production.setPaused(false); // a closed transfer stays closed
    EXPECT_FALSE(production.ProductionFlag());
}

// The production window's group list keeps its reading of every construction until the processing
// ends: with a drawing sheet each, a day of 200 windows held some 200 MB of pictures nobody looked
// at. What sorts a construction into groups and batches stays.
TEST_F(DemoWindow, TheGroupListsReadingKeepsWhatGroupsAndBatchesNeedWithoutASheet) {
    CalculationRun run(model.m, services);
    (void)run(*panel);
    const orders::ProductionConstruction full = orders::ProductionFromPanel(*panel);
    const orders::ProductionConstruction forGroups = orders::ProductionFromPanel(*panel, nullptr, true);
    ASSERT_TRUE(full.drawing.toDraw);
    ASSERT_FALSE(full.lists[0].empty());
    EXPECT_FALSE(forGroups.drawing.toDraw);
    EXPECT_TRUE(orders::DrawnSheet(forGroups.drawing).picture.isNull());
    EXPECT_TRUE(forGroups.lists[0].empty());
    EXPECT_TRUE(forGroups.panes.empty());
    EXPECT_EQ(orders::GroupKey(forGroups), orders::GroupKey(full));
    EXPECT_EQ(forGroups.quantity, full.quantity);
    EXPECT_EQ(forGroups.frameCells, full.frameCells);
    EXPECT_EQ(forGroups.sashCells, full.sashCells);
    EXPECT_EQ(forGroups.position, full.position);
    EXPECT_EQ(forGroups.mullionLines, full.mullionLines);
}

// A batch keeps the drawing sheet of every portion until it is printed; drawn when it was read it
// cost a megabyte a sheet. Drawn when prepared, after the panel has gone on to other
// constructions, it must be the picture the panel's construction gave.
TEST_F(DemoWindow, ADrawingSheetDrawnWhenPreparedIsThatOfItsConstruction) {
    CalculationRun run(model.m, services);
    (void)run(*panel);
    const orders::DrawingSheet sheet = orders::DrawingSheetFromPanel(*panel);
    EXPECT_TRUE(sheet.picture.isNull()) << "nothing drawn yet";
    geometry::ModelGeometry copy = model.m;
    drawing::ConstructionDrawing d;
    const auto then = DrawEditorPicture(copy, panel->profiles.params, d);
    ASSERT_TRUE(then.has_value());
    model.m = geometry::ModelGeometry();
    panel->profiles.params = {};
    const orders::DrawingSheet drawn = orders::DrawnSheet(sheet);
    EXPECT_FALSE(drawn.toDraw);
    EXPECT_EQ(drawn.picture, then->image);
    EXPECT_EQ(drawn.tables.DrawingVarValues, sheet.tables.DrawingVarValues);
    EXPECT_EQ(orders::DrawnSheet(drawn).picture, then->image) << "drawn once";
}

// Without this, production would get pieces without identifiers, records without their lengths
// or labels without pictures, and nothing would say so until the workshop missed them.
TEST_F(DemoWindow, ForProductionEveryPieceGetsItsRecordAndCutImages) {
    ProductionSession& production = session;
    calc::ProductionSettings settings;
    settings.ClientNumber = 0;
    production.begin(settings, dm->GMGS);
    production.orderItemKey = 37; // "11" in base 36
    services.production = &production;
    // The same window calculated for an offer first, on a copy: production must not change a size.
    geometry::ModelGeometry offerCopy = model.m;
    CalculationServices offerServices = services;
    offerServices.production = nullptr;
    CalculationRun offer(offerCopy, offerServices);
    (void)offer(*panel);
    panel->ConstrCalculated = false;

    CalculationRun run(model.m, services);
    (void)run(*panel);
    const calc::CalculationRun& f = run.form();
    ASSERT_EQ(f.glazing.GlazingUnits.size(), offer.form().glazing.GlazingUnits.size());
    for (std::size_t u = 0; u < f.glazing.GlazingUnits.size(); ++u) {
        EXPECT_DOUBLE_EQ(f.glazing.GlazingUnits[u].Width, offer.form().glazing.GlazingUnits[u].Width);
        EXPECT_DOUBLE_EQ(f.glazing.GlazingUnits[u].Height, offer.form().glazing.GlazingUnits[u].Height);
    }
    ASSERT_EQ(f.TotalMatList.count(), offer.form().TotalMatList.count());
    for (int i = 0; i <= f.TotalMatList.count(); ++i)
        EXPECT_DOUBLE_EQ(f.TotalMatList[i].amount, offer.form().TotalMatList[i].amount) << i;

    // Identifiers: the key, then the piece number in two base-36 digits; frame sides first (top,
    // right, bottom, left), the mullion, then the four sides of each sash.
    EXPECT_EQ(production.last.ConstrCode, QStringLiteral("11"));
    EXPECT_EQ(production.last.constructionKey, 37);
    EXPECT_EQ(production.last.PieceCounter, 13);

    // Frame: 1300 + 2 x 60 (system width at both 45° mitres) = 1420, 1400 + 120 = 1520; the material
    // takes the cut length as it stands. Mullion: 1400 - 2 x 48 (frame PAR1 at both ends) = 1304,
    // square ends. Sashes: 650 less the frame rebate 20 and the mullion rebate 25 = 605, 1400 - 2 x 20
    // = 1360.
    const PieceCase pieces[] = {
        {"1101", "Профиль рамы D60-101", 1420, 45, 45, "2"},
        {"1102", "Профиль рамы D60-101", 1520, 45, 45, "3"},
        {"1103", "Профиль рамы D60-101", 1420, 45, 45, "4"},
        {"1104", "Профиль рамы D60-101", 1520, 45, 45, "1"},
        {"1105", "Профиль импоста D60-201", 1304, 90, 90, "3"},
        {"1106", "Профиль створки D60-301", 605, 45, 45, "2"},
        {"1107", "Профиль створки D60-301", 1360, 45, 45, "3"},
        {"110A", "Профиль створки D60-301", 605, 45, 45, "2"},
        {"110D", "Профиль створки D60-301", 1360, 45, 45, "1"},
    };
    const calc::CutImageKeyLists& keys = production.cutImages.CutImageKeys;
    for (const PieceCase& c : pieces) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        bool found = false;
        for (const matlist* item : itemsOf(f, id)) {
            if (item->name != QString::fromUtf8(c.article))
                continue;
            found = true;
            EXPECT_NEAR(item->amount, c.length, 1e-6);
            EXPECT_NEAR(item->angle1, c.angle1, 1e-6);
            EXPECT_NEAR(item->angle2, c.angle2, 1e-6);
        }
        EXPECT_TRUE(found);
        const int k = keys.indexOf(id);
        ASSERT_GE(k, 0);
        EXPECT_EQ(keys.directions[k], QString::fromLatin1(c.direction));
        EXPECT_EQ(keys.copies[k], QStringLiteral("1"));
        EXPECT_EQ(keys.components[k], QString());
    }
    EXPECT_EQ(keys.keys.size(), 13);

    // Production records: the frame's four sides in one record with its last horizontal and
    // vertical lengths between the corners, then one record per sash with its cut lengths.
    const auto& items = production.last.ProductionItems;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].ids, (QStringList{"1101", "1102", "1103", "1104"}));
    EXPECT_EQ(items[0].horizontalValue, 1300);
    EXPECT_EQ(items[0].verticalValue, 1400);
    EXPECT_EQ(items[0].text, QStringLiteral("D60-101 рама"));
    EXPECT_EQ(items[1].ids, (QStringList{"1106", "1107", "1108", "1109"}));
    EXPECT_EQ(items[2].ids, (QStringList{"110A", "110B", "110C", "110D"}));
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(items[i].horizontalValue, 605);
        EXPECT_EQ(items[i].verticalValue, 1360);
        EXPECT_EQ(items[i].text, QStringLiteral("D60-301 створка"));
    }
    // Every straight bar has its machining entry; bars running toward smaller coordinates count
    // their operations backward.
    const calc::BaseProgramStore& store = production.last.BaseProgramStore;
    EXPECT_EQ(store.keys.size(), 13);
    ASSERT_NE(store.find(QStringLiteral("1101")), nullptr);
    EXPECT_EQ(store.find(QStringLiteral("1101"))->direction, 1);
    EXPECT_EQ(store.find(QStringLiteral("1103"))->direction, 2);
    EXPECT_EQ(store.find(QStringLiteral("1105"))->direction, 1);

    // Both pictures of every piece, in the session and in the cut-image table of the data module.
    ASSERT_EQ(production.cutImages.GMGS.size(), 13u);
    EXPECT_EQ(dm->GMGS->recordCount(), 13);
    ASSERT_TRUE(dm->GMGS->locate(QStringLiteral("NAME"), QStringLiteral("110d"), {true, false}));
    EXPECT_EQ(dm->GMGS->value(QStringLiteral("ID")).toInt(), 13);
    // The table's picture fields, as scripts and templates read them, are drawn when read.
    QImage tableSketch;
    ASSERT_TRUE(tableSketch.loadFromData(dm->GMGS->value(QStringLiteral("img")).toByteArray(), "BMP"));
    EXPECT_EQ(tableSketch.size(), QSize(180, 180));
    EXPECT_TRUE(dm->GMGS->value(QStringLiteral("img1")).toByteArray() ==
                production.cutImages.markedBmp(QStringLiteral("110D")));
    EXPECT_FALSE(dm->GMGS->value(QStringLiteral("img1")).toByteArray().isEmpty());
    const QImage sketch = production.sketch(QStringLiteral("1105"));
    EXPECT_EQ(sketch.size(), QSize(180, 180));
    EXPECT_EQ(sketch.depth(), 1);
    EXPECT_EQ(production.markedDrawing(QStringLiteral("1105")).size(), QSize(420, 400));
    EXPECT_TRUE(production.sketch(QStringLiteral("99")).isNull());

    // The marked drawing of the mullion, drawn the same way on a recording canvas: its texts are the
    // window's width and height (the model has no inner dimensions) and the two cell numbers, and
    // one bar, the mullion, is black.
    drawing::RecordingDrawCanvas canvas;
    canvas.bounds = {420, 400};
    drawing::DrawConstructionOptions o = calc::CutImages::MarkedDrawingOptions(f.settings.CfgDrawingFontSize);
    o.width = 420;
    o.height = 400;
    picture.CutImageMode = true;
    picture.CutImageParams = {2, 65, 0, 65, 140};
    picture.DrawConstruction(model.m, canvas, o);
    EXPECT_FALSE(picture.CutImageMode);
    QSet<QString> texts;
    int black = 0;
    for (const drawing::DrawPrimitive& p : canvas.primitives) {
        if (p.kind == drawing::DrawPrimitive::Text)
            texts << p.text;
        if (p.kind == drawing::DrawPrimitive::Polygon && p.brush == QColor(Qt::black))
            ++black;
    }
    EXPECT_EQ(texts, (QSet<QString>{"1300", "1400", "1", "2"}));
    EXPECT_EQ(black, 1);

    // When production closes its window, the pictures and their keys go.
    production.end();
    EXPECT_TRUE(production.cutImages.CutImageKeys.keys.isEmpty());
    EXPECT_TRUE(production.cutImages.GMGS.empty());
    EXPECT_EQ(dm->GMGS->recordCount(), 0);
}

// Without this, an offer calculated while production is closed would hand out identifiers and
// fill the cut-image table, or calculate twice for nothing.
TEST_F(DemoWindow, OutsideProductionNoPieceKeepsAnIdentifierOrPicture) {
    services.production = &session;
    CalculationRun run(model.m, services);
    (void)run(*panel);
    EXPECT_TRUE(session.cutImages.CutImageKeys.keys.isEmpty());
    EXPECT_TRUE(session.last.ProductionItems.empty());
    EXPECT_EQ(dm->GMGS->recordCount(), 0);
    for (const matlist& item : run.form().lists.PMatList.items())
        EXPECT_TRUE(item.ids.isEmpty()) << item.name.toStdString();
}

// Without this, the second portion of a construction split over two batches handed out the same
// identifiers as the first, and the position labels of a batch's second construction started
// again at R 1: the workshop could not tell the pieces apart.
TEST_F(DemoWindow, APortionGoesOnWithTheIdentifiersAndPositionsItIsGiven) {
    ProductionSession& production = session;
    production.begin({}, dm->GMGS);
    production.orderItemKey = 37;
    production.continueNumbering = true;
    production.pieceCounterFrom = 13;
    production.start = {2, 4, 1, 0};
    services.production = &production;
    CalculationRun run(model.m, services);
    (void)run(*panel);
    EXPECT_EQ(production.last.PieceCounter, 26);
    bool frameSeen = false;
    const auto& lists = run.form().lists;
    for (const auto* list : {&lists.ConstrMatList, &lists.PMatList, &lists.SashMatList, &lists.KomplMatList})
        for (const matlist& item : list->items())
            if (item.positions.startsWith(QStringLiteral("R "))) {
                frameSeen = true;
                EXPECT_EQ(item.positions.split(QStringLiteral(", ")).first(), QStringLiteral("R 3"));
                EXPECT_FALSE(item.ids.contains(QStringLiteral("1101"))) << item.ids.toStdString();
            }
    EXPECT_TRUE(frameSeen);
    EXPECT_TRUE(production.cutImages.CutImageKeys.indexOf(QStringLiteral("110E")) >= 0);
    EXPECT_LT(production.cutImages.CutImageKeys.indexOf(QStringLiteral("1101")), 0);
}
