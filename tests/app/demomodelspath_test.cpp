// The demo models on the salesperson's first road through the real windows of a fresh demo
// installation: each typed into the catalogue window and opened with "Загрузить", its sizes given,
// its lines placed, calculated, priced and put into the buffer. A demo model that its own catalogue
// cannot open, that loses its openings or its arc on the way, or that the demo data cannot price,
// fails here although the catalogue's own tests pass.
#include "catalogue/demomodels.h"
#include "constructionfile/constructionfile.h"
#include "data/shippeddatabases.h"
#include "geometry/geometrykernel.h"
#include "panel/offerbuffer.h"
#include "panelrobot.h"
#include "platform/text/text.h"
#include "support/tempdb.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace paneltest;
using F = geometry::SizesField;

namespace {

struct Walked {
    QStringList failures, errors, infos;
    std::vector<QStringList> cutList;
    int bufferCount = -1;
    int cells = -1, contours = -1;
    std::vector<int> codes;       // OpeningCode 1..ContourCount of the buffered construction
    std::vector<double> arcRadii; // mm, of the buffered frame's arc edges
    catalogue::ConstructionSideValues side;
};

// Pieces of a profile in the cut list, by cut length as shown, with their counts added up.
std::map<QString, int> piecesOf(const std::vector<QStringList>& cut, const QString& profile) {
    std::map<QString, int> out;
    for (const QStringList& r : cut)
        if (r.size() > 7 && r[1] == profile)
            out[r[4] + u'|' + r[5] + u'|' + r[6]] += r[7].toInt();
    return out;
}

Walked walk(const QString& name, const std::vector<std::pair<F, QString>>& sizes, const QString& lineAt) {
    Walked out;
    testsupport::TempFolder databases;
    data::createShippedDatabases(databases.path());
    catalogue::CreateDemoModelDatabases(databases.path());
    QTemporaryDir work;
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    ScriptedPrompt prompt;
    Robot robot;
    robot.pdf = work.filePath(QStringLiteral("offer.pdf"));
    robot.sizesTyped = sizes;
    robot.mullionAt = lineAt;
    withDemoSession(databases.path(), work.path(), prompt, registry, [&](app::Session& session) {
        robot.panels = &session.panels();
        walkCatalogueModel(session, robot, name);
        panel::OfferBuffer& buffer = session.panels().buffer;
        out.bufferCount = buffer.count();
        const QStringList files = buffer.bufferFiles();
        if (out.bufferCount != 1 || files.size() != 1)
            return;
        auto m = std::make_unique<geometry::ModelGeometry>();
        panel::PanelChoices choices;
        try {
            catalogue::LoadModelFromBytes(panel::OfferBuffer::readBufferFile(files[0]), *m, choices,
                                          out.side);
        } catch (const catalogue::EConstructionFile& e) {
            out.failures << e.message();
            return;
        }
        out.cells = m->ModelCellCount;
        out.contours = m->ContourCount;
        for (int c = 1; c <= m->ContourCount; ++c)
            out.codes.push_back(m->OpeningCode[c]);
        for (int c = m->CurveLow; c <= 0; ++c)
            for (int p = 0; p + 1 < geometry::ContourVertexCount(*m, c); ++p)
                if (const double r = geometry::ContourValue(m->ContourArcs[c].value(p)).value_or(0); r != 0)
                    out.arcRadii.push_back(std::fabs(r) * m->ModelScale);
    });
    out.cutList = robot.cutList;
    out.failures << robot.failures;
    out.errors = prompt.errors;
    out.infos = prompt.infos;
    return out;
}

} // namespace

// The demo data the cut lengths are worked from: DEMO 60 welds SV = 3 mm per mitred end, its frame
// D60-101 holds the mullion 48 mm in; at the springing of a half circle the frame's mitre adds
// 3 cos 45° / sin 90° = 2.1213; a bent blank gets the settings' 400 mm.
TEST(DemoModelsPath, EveryDemoModelOpensFromTheCatalogueAndIsPriced) {
    const QString frame = QStringLiteral("Профиль рамы D60-101");
    const QString mullion = QStringLiteral("Профиль импоста D60-201");
    struct Case {
        const char* name;
        std::vector<std::pair<F, QString>> sizes;
        QString lineAt; // typed into the size entry of each replayed line
        int cells, contours;
        std::vector<int> codes;
        std::map<QString, int> frame, mullion; // "length|angle|angle" -> pieces
        std::vector<double> arcs;              // radii of the frame's arc edges, mm
        int panels = 0;                        // pieces of the sash mullion D60-202 (door panels)
    } cases[] = {
        // 700 x 1500, one tilt-turn sash (9): sides 1500 + 3 + 3 = 1506, top and bottom 706.
        {"1POL",
         {{F::RWidth, "700"}, {F::RHeight, "1500"}},
         "",
         1,
         1,
         {9},
         {{"1506|45|45", 2}, {"706|45|45", 2}},
         {},
         {}},
        // 1400 x 1500, the mullion typed at 700: two tilt-turn sashes 9 and 10; the mullion
        // 1500 - 48 - 48 = 1404 between square ends.
        {"1POLPOP",
         {{F::RWidth, "1400"}, {F::RHeight, "1500"}},
         "700",
         2,
         2,
         {9, 10},
         {{"1506|45|45", 2}, {"1406|45|45", 2}},
         {{"1404|90|90", 1}},
         {}},
        // A door 900 x 2100 turning on its left hinges (1), its panel typed 700 along the side:
        // the sash's two pieces are cells 2 and 3, fixed. Its frame 2106 and 906; the panel is the
        // one sash mullion.
        {"1DPL",
         {{F::RWidth, "900"}, {F::RHeight, "2100"}},
         "700",
         1,
         3,
         {1, 16, 16},
         {{"2106|45|45", 2}, {"906|45|45", 2}},
         {},
         {},
         1},
        // The half circle 1200 x 1500 over 900 with its seam mullion, as stored: the fixed arch (16)
        // over the tilt-turn sash (9). Sides 900 + 3 + 2.1213 = 905.12, shown 905.1; the bent piece
        // 600 π + 400 + 2 · 2.1213 = 1884.96 + 404.24 = 2289.20; the bottom 1206. The seam mullion
        // runs between the sides: 1200 - 48 - 48 = 1104. The frame's arc is the half circle's 600 mm.
        {"А ПОЛУКРУГ",
         {{F::AWidth, "1200"}, {F::AHeight, "1500"}, {F::ARectHeight, "900"}},
         "",
         2,
         2,
         {16, 9},
         {{"905.1|45|90", 1}, {"905.1|90|45", 1}, {"2289.2|90|90", 1}, {"1206|45|45", 1}},
         {{"1104|90|90", 1}},
         {600}},
        // The door 700 x 2100 with the window 1200 x 1400 on its right, as the form proposes them:
        // door 9 and window 10, the door's panel typed 700 along its side (cells 3 and 4, fixed).
        // Two frames: the door's 2106 and 706, the window's 1406 and 1206.
        {"ББ ДВЕРЬ И ОКНО",
         {},
         "700",
         2,
         4,
         {9, 10, 16, 16},
         {{"2106|45|45", 2}, {"706|45|45", 2}, {"1406|45|45", 2}, {"1206|45|45", 2}},
         {},
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked w = walk(QString::fromUtf8(c.name), c.sizes, c.lineAt);
        EXPECT_TRUE(w.failures.isEmpty()) << w.failures.join(u'\n').toStdString();
        EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join(u'\n').toStdString();
        const QString priceText = QStringLiteral("Цена данной конструкции: ");
        EXPECT_TRUE(std::any_of(w.infos.begin(), w.infos.end(), [&priceText](const QString& m) {
            return m.startsWith(priceText) && text::parseNumber(m.mid(priceText.size())).value_or(0) > 0;
        })) << w.infos.join(u'\n').toStdString();
        ASSERT_EQ(w.bufferCount, 1);
        EXPECT_EQ(w.cells, c.cells);
        EXPECT_EQ(w.contours, c.contours);
        EXPECT_EQ(w.codes, c.codes);
        EXPECT_EQ(piecesOf(w.cutList, frame), c.frame);
        EXPECT_EQ(piecesOf(w.cutList, mullion), c.mullion);
        int panels = 0;
        for (const auto& [piece, count] :
             piecesOf(w.cutList, QStringLiteral("Профиль импоста створки D60-202")))
            panels += count;
        EXPECT_EQ(panels, c.panels);
        ASSERT_EQ(w.arcRadii.size(), c.arcs.size());
        for (std::size_t i = 0; i < c.arcs.size(); ++i)
            EXPECT_NEAR(w.arcRadii[i], c.arcs[i], 1e-6);
        if (QString::fromUtf8(c.name).startsWith(u'А')) {
            // The arch went on with the seam it was stored with.
            EXPECT_TRUE(w.side.sizes.archSeamMullion);
            EXPECT_EQ(w.side.sizes.arch, (std::array<int, 3>{1500, 1200, 900}));
        }
    }
}

int main(int argc, char** argv) {
    QTemporaryDir screenConfig;
    paneltest::useSmallScreen(screenConfig);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
