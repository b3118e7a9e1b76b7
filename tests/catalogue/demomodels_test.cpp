// Without these tests a fresh demo installation could greet its users with an empty model base
// again, store a demo model that "Загрузить" cannot rebuild (a line that finds no segment, openings
// on the wrong cells, an arch that comes back without its arc), or lose the models at a later login.
#include "catalogue/demomodels.h"

#include "catalogue/modelcatalogue.h"
#include "catalogue/modeleditor.h"
#include "catalogue/storedmodel.h"
#include "data/shippeddatabases.h"
#include "data/trmsrv.h"
#include "geometry/geometrykernel.h"
#include "geometry/sizesform.h"
#include "support/tempdb.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace catalogue;
using geometry::ModelGeometry;

std::unique_ptr<data::TRMSRV> logIn(const QString& folder, const QString& user, const QString& password) {
    auto server = std::make_unique<data::TRMSRV>();
    server->DbFolderGlobal = folder;
    server->DbFolderOffers = folder;
    EXPECT_EQ(server->Login(user, password), 0) << user.toStdString();
    return server;
}

QStringList catalogueNames(data::TRMSRV& server) {
    ModelCatalogue catalogue(server);
    catalogue.refresh();
    QStringList names;
    for (const ModelRow& r : catalogue.rows())
        names << r.NAME;
    return names;
}

// The size entries of the replayed lines taken as proposed (Enter), as a user opening the model at
// the sizes the form proposes does.
class EnterPrompt : public geometry::EditorPrompt {
public:
    std::vector<int> proposed;
    QStringList errors;
    int shtulpsOffered = 0;
    std::optional<int> askSize(const geometry::SizeRequest& r) override {
        proposed.push_back(r.Default);
        return r.Default;
    }
    void error(const QString& m) override { errors << m; }
    geometry::ShtulpSide chooseShtulp(const geometry::Segment&, bool, bool) override {
        ++shtulpsOffered;
        return geometry::ShtulpNone;
    }
};

// The editor window's part of "Загрузить": the sizes form opened on the model's own tab (a standard
// model at the sizes it was generated with, an arch with its own seam choice) and accepted as it
// stands; without a construction panel the editor then says so and closes.
class LoadSteps : public ModelEditorHooks {
public:
    LoadSteps(ModelGeometry& m, const ModelRow& row) : m_(m), row_(row) {}
    QStringList said;
    int closed = 0;

    bool showSizesForm() override {
        geometry::SizesFormState form;
        form.SetByModelTIP(row_.TIP, row_.ZLEFT == 1, row_.ZRIGHT == 1);
        if (row_.TIP == geometry::TabArch)
            form.setSeamMullion(row_.ZRIGHT == 1);
        if (const auto size = row_.TIP == 0 ? StandardModelSize(row_.NAME) : std::nullopt) {
            form.setField(geometry::SizesField::RWidth, QString::number(size->Width));
            form.setField(geometry::SizesField::RHeight, QString::number(size->Height));
        }
        const geometry::SizesAcceptResult r = form.accept(m_, {493, 493});
        said << r.Message;
        said.removeAll(QString());
        return r.Ok;
    }
    bool showOpeningEditor() override {
        said << QStringLiteral("opening editor");
        return false;
    }
    bool ask(const QString& q) override {
        said << q;
        return false;
    }
    void message(const QString& t) override { said << t; }
    bool nameModel(ModelRow&) override {
        said << QStringLiteral("naming");
        return false;
    }
    void close() override { ++closed; }

private:
    ModelGeometry& m_;
    ModelRow row_;
};

struct Loaded {
    std::unique_ptr<ModelGeometry> model = std::make_unique<ModelGeometry>();
    EnterPrompt prompt;
    QStringList said;
    int closed = 0;
};

std::unique_ptr<Loaded> load(const StoredModel& stored) {
    auto out = std::make_unique<Loaded>();
    LoadSteps steps(*out->model, stored.Row);
    ModelEditor editor(*out->model, out->prompt, steps, nullptr, nullptr);
    editor.create();
    editor.activate(ModelEditor::Start::CatalogueModel, stored);
    out->said = steps.said;
    out->closed = steps.closed;
    return out;
}

struct Expected {
    const char* name;
    int tip, colstv, zright;
    std::vector<int> codes; // the stored cells' opening codes by cell number
    int frameEdges;         // TYP -1 rows: frame contour edges (and the arch's seam)
    int lines, sashLines;   // line rows of the model, those of them on sashes
    // After the replay: the sizes the entries proposed (mm), the line records, the cells with the
    // sash pieces, the lowest frame contour.
    std::vector<int> proposed;
    int lineCount;
    int contours, curveLow;
    std::vector<int> codesAfter; // OpeningCode of every cell 1..ContourCount
};

// The demo models worked by hand from what each is made of (a standard model's width is its cells
// times 700 mm, its height 1500 mm for one row; model units put the longest side at 160):
const Expected kDemo[] = {
    // One row of a door cell (D) opening turn-left (PL, code 1): its panel is a line on the sash a
    // third up, which makes no stored cell. Replayed on 700 x 1500: the line proposed on a 1500 mm
    // side, 1499 / 2 + 1 = 750; the sash's two pieces above and below it become cells 2 and 3,
    // numbered after the stored cell, both fixed (16).
    {"1DPL", 0, 1, 0, {1}, 4, 1, 1, {750}, 1, 3, 0, {1, 16, 16}},
    // One tilt-turn sash hinged left (POL, 1 + 8 = 9), no line: 700 x 1500.
    {"1POL", 0, 1, 0, {9}, 4, 0, 0, {}, 0, 1, 0, {9}},
    // POL (9) and POP (2 + 8 = 10) on a mullion at 700 of 1400: proposed 1399 / 2 + 1 = 700. Both
    // handles meet on the mullion, but both sashes tilt, so no shtulp is offered.
    {"1POLPOP", 0, 2, 0, {9, 10}, 4, 1, 0, {700}, 1, 2, 0, {9, 10}},
    // The arch 1200 x 1500 over 900 with its seam mullion (ZRIGHT 1): cell 1 the fixed arch above
    // the seam, cell 2 the tilt-turn sash below (9). Rows: the seam's line record (TYP -1) and the
    // frame's four edges; nothing is replayed, the sizes form draws the seam again.
    {"А ПОЛУКРУГ", 4, 2, 1, {16, 9}, 5, 0, 0, {}, 1, 2, 0, {16, 9}},
    // Door and right window (ZRIGHT 1) in two frames of four edges each (contours 0 and -1): the
    // door tilt-turn hinged left (9), the window hinged right (10); the door's panel on its sash,
    // proposed on its 2100 mm side: 2099 / 2 + 1 = 1050, the door sash's two pieces cells 3 and 4 (16).
    {"ББ ДВЕРЬ И ОКНО", 3, 2, 1, {9, 10}, 8, 1, 1, {1050}, 1, 4, -1, {9, 10, 16, 16}},
};

TEST(DemoModels, AFreshDemoGivesEveryDemoUserTheModelsAndLoadingRebuildsThem) {
    testsupport::TempFolder folder;
    data::createShippedDatabases(folder.path());
    QStringList log;
    CreateDemoModelDatabases(folder.path(), {}, [&log](const QString& line) { log << line; });
    for (const char* user : {"DEMO", "MANAGER"})
        EXPECT_TRUE(
            QFileInfo::exists(folder.path() + QStringLiteral("/RM_%1.fdb").arg(QString::fromLatin1(user))))
            << user;

    QStringList wanted;
    for (const Expected& e : kDemo)
        wanted << QString::fromUtf8(e.name);
    // The catalogue lists them in name order, as the main window shows them.
    const std::unique_ptr<data::TRMSRV> demo =
        logIn(folder.path(), QStringLiteral("DEMO"), QStringLiteral("demo"));
    ASSERT_EQ(catalogueNames(*demo), wanted);
    EXPECT_EQ(catalogueNames(*logIn(folder.path(), QStringLiteral("MANAGER"), QStringLiteral("manager"))),
              wanted);

    for (const Expected& e : kDemo) {
        SCOPED_TRACE(e.name);
        const std::optional<StoredModel> stored = FindStoredModel(*demo, QString::fromUtf8(e.name));
        ASSERT_TRUE(stored);
        ASSERT_EQ(ReadStoredModel(*demo, stored->Row.ID)->Row.NAME, stored->Row.NAME);
        EXPECT_EQ(stored->Row.TIP, e.tip);
        EXPECT_EQ(stored->Row.COLSTV, e.colstv);
        EXPECT_EQ(stored->Row.ZRIGHT, e.zright);
        EXPECT_EQ(stored->Row.ZLEFT, 0);
        std::vector<int> codes;
        for (const StoredCell& c : stored->Cells)
            codes.push_back(c.TIP);
        EXPECT_EQ(codes, e.codes);
        int edges = 0, lines = 0, sashLines = 0;
        for (const StoredLine& l : stored->Lines) {
            edges += l.TYP == -1;
            lines += l.TYP != -1;
            sashLines += l.TYP != -1 && l.NASTVOR.value_or(0) == 1;
        }
        EXPECT_EQ(edges, e.frameEdges);
        EXPECT_EQ(lines, e.lines);
        EXPECT_EQ(sashLines, e.sashLines);

        const std::unique_ptr<Loaded> l = load(*stored);
        const ModelGeometry& m = *l->model;
        EXPECT_EQ(l->said, QStringList{QString::fromUtf8(kPanelMissingMessage)});
        EXPECT_EQ(l->closed, 1);
        EXPECT_TRUE(l->prompt.errors.isEmpty()) << l->prompt.errors.join(u'\n').toStdString();
        EXPECT_EQ(l->prompt.shtulpsOffered, 0);
        EXPECT_EQ(m.SizesCancelled, 0);
        EXPECT_EQ(m.ModelType, e.tip);
        EXPECT_EQ(m.ModelCellCount, e.colstv);
        EXPECT_EQ(l->prompt.proposed, e.proposed);
        EXPECT_EQ(m.LineCount, e.lineCount);
        EXPECT_EQ(m.ContourCount, e.contours);
        EXPECT_EQ(m.CurveLow, e.curveLow);
        std::vector<int> after;
        for (int cell = 1; cell <= m.ContourCount; ++cell)
            after.push_back(m.OpeningCode[cell]);
        EXPECT_EQ(after, e.codesAfter);
        // Only the arch's frame has an arc: the half circle of 600 mm, at 1500 / 160 = 9.375 mm a
        // unit 64 units, on the frame's first edge; every other frame edge is straight.
        std::vector<double> radii;
        for (int c = m.CurveLow; c <= 0; ++c)
            for (int p = 0; p + 1 < geometry::ContourVertexCount(m, c); ++p)
                if (const double v = geometry::ContourValue(m.ContourArcs[c].value(p)).value_or(0); v != 0)
                    radii.push_back(std::fabs(v));
        if (e.tip == geometry::TabArch) {
            ASSERT_EQ(radii.size(), 1u);
            EXPECT_NEAR(radii[0], 64, 1e-9);
            EXPECT_NEAR(radii[0] * m.ModelScale, 600, 1e-9);
        } else {
            EXPECT_TRUE(radii.empty());
        }
    }

    // A later login finds the models database and keeps what it holds.
    const std::unique_ptr<data::TRMSRV> again =
        logIn(folder.path(), QStringLiteral("DEMO"), QStringLiteral("demo"));
    EXPECT_EQ(catalogueNames(*again), wanted);
}

// A user who logged in before the demo models were made keeps his models database as it is; the
// others get theirs.
TEST(DemoModels, AModelsDatabaseThatIsThereAlreadyIsKept) {
    testsupport::TempFolder folder;
    data::createShippedDatabases(folder.path());
    {
        const std::unique_ptr<data::TRMSRV> first =
            logIn(folder.path(), QStringLiteral("DEMO"), QStringLiteral("demo"));
        ASSERT_TRUE(StandardModelGenerator(*first)(QStringLiteral("1FO")));
    }
    QStringList log;
    CreateDemoModelDatabases(folder.path(), {}, [&log](const QString& line) { log << line; });
    EXPECT_EQ(log.filter(QStringLiteral("keeping")).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_EQ(catalogueNames(*logIn(folder.path(), QStringLiteral("DEMO"), QStringLiteral("demo"))),
              QStringList{QStringLiteral("1FO")});
    EXPECT_EQ(
        catalogueNames(*logIn(folder.path(), QStringLiteral("MANAGER"), QStringLiteral("manager"))).size(),
        std::size(kDemo));
}

// Storing them into a base that holds one of the names already leaves that model and adds the rest.
TEST(DemoModels, ANameTheCatalogueHoldsKeepsItsModel) {
    testsupport::TempFolder folder;
    data::createShippedDatabases(folder.path());
    const std::unique_ptr<data::TRMSRV> server =
        logIn(folder.path(), QStringLiteral("DEMO"), QStringLiteral("demo"));
    // "1POL" stored as the user drew it: a fixed pane of a different kind under the demo's name.
    ModelGeometry own;
    ASSERT_TRUE(GenerateModel(own, QStringLiteral("1F")));
    InsertModelRows(
        *server,
        {static_cast<int>(server->GenIdModels(QStringLiteral("MODELI"))), QStringLiteral("1POL"), 0, 1},
        StoredRows(own, QStringLiteral("1POL")));
    const QStringList stored = StoreDemoModels(*server);
    EXPECT_EQ(stored, (QStringList{"1POLPOP", "1DPL", "ББ ДВЕРЬ И ОКНО", "А ПОЛУКРУГ"}));
    const std::optional<StoredModel> kept = FindStoredModel(*server, QStringLiteral("1POL"));
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->Cells.size(), 1u);
    EXPECT_EQ(kept->Cells[0].TIP, geometry::OpeningFixed);
    EXPECT_EQ(catalogueNames(*server).size(), std::size(kDemo));
}

} // namespace
