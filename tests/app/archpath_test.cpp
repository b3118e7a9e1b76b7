// Arched windows on the salesperson's road through the real windows on the demo databases: an arch
// from the catalogue opened on the sizes form's arch tab, its mullion replayed, "Расчет" opening the
// panel, the cut list, the price, "В буфер", and the buffered construction file read back and priced
// again. A mullion cut short against the arc, arch sizes that never reach the calculation or the
// file, or a refusal on the way fail here although the calculation's own tests pass.
#include "constructionfile/constructionfile.h"
#include "app/ui/sessionpanels.h"
#include "geometry/lineplacer.h"
#include "geometry/sizesform.h"
#include "panel/offerbuffer.h"
#include "platform/text/text.h"
#include "support/tempdb.h"
#include "data/shippeddatabases.h"
#include "panelrobot.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace paneltest;

namespace {

// Answers the size entry of the mullion drawn into the catalogue model.
class TypedSize : public geometry::EditorPrompt {
public:
    int size = 0;
    std::optional<int> askSize(const geometry::SizeRequest&) override { return size; }
    void error(const QString& m) override { errors << m; }
    QStringList errors;
};

struct ArchCase {
    const char* name;
    int width, height, rectHeight;
    int mullionAt; // mm from the left; 0: none
    int quantity = 1;
};

// The catalogue model the salesperson opens: the arch of the sizes form's arch tab, with a vertical
// mullion drawn from the bottom edge into the arch.
void storeArchModel(data::TRMSRV& server, const ArchCase& c) {
    geometry::ModelGeometry m;
    geometry::SizesFormState form;
    form.setActiveTab(geometry::TabArch);
    form.setField(geometry::SizesField::AWidth, QString::number(c.width));
    form.setField(geometry::SizesField::AHeight, QString::number(c.height));
    form.setField(geometry::SizesField::ARectHeight, QString::number(c.rectHeight));
    form.setSeamMullion(false);
    const geometry::SizesAcceptResult accepted = form.accept(m, {493, 493});
    ASSERT_TRUE(accepted.Ok) << accepted.Message.toStdString();
    if (c.mullionAt > 0) {
        geometry::LinePlacer placer(m);
        placer.y_lineExecute();
        placer.MoveTo({c.mullionAt / m.ModelScale, (c.height - 10) / m.ModelScale});
        // The bottom edge runs from the right corner to the left.
        TypedSize prompt;
        prompt.size = c.width - c.mullionAt;
        ASSERT_TRUE(placer.Place(prompt)) << prompt.errors.join(u'\n').toStdString();
    }
    m.ModelType = geometry::TabArch;
    ASSERT_TRUE(catalogue::StoreDrawnModel(server, m, {}, [&c](catalogue::ModelRow& row) {
        row.NAME = QString::fromUtf8(c.name);
        return true;
    }));
}

struct Walked {
    std::vector<QStringList> cutList;
    QStringList failures, errors, infos;
    int bufferCount = -1;
    catalogue::ConstructionSideValues side; // as the buffered construction file holds them
    double endAngle = -1;                   // the stored mullion's end angle on the arc
    QStringList materials, materialsAgain;  // "name|quantity" of the buffered and the repriced entry
    QStringList units;                      // "width|height" of the glazing units' tab, sorted
    double price = -1;                      // as the panel reports it
    QString productSize;                    // the offer's product row, as the buffer keeps it
};

QStringList materialsOf(const panel::Buf& entry) {
    QStringList out;
    for (const matlist& m : entry.materials)
        out << m.name + u'|' + QString::number(m.amount, 'f', 4) + u'|' + m.formula;
    return out;
}

// The cut-list rows of a profile, as "length|angle 1|angle 2|count".
QStringList rowsOf(const std::vector<QStringList>& cut, const QString& name) {
    QStringList out;
    for (const QStringList& r : cut)
        if (r.size() > 7 && r[1] == name)
            out << QStringList{r[4], r[5], r[6], r[7]}.join(u'|');
    return out;
}

Walked walkArch(const ArchCase& c) {
    Walked out;
    testsupport::TempFolder databases;
    data::createShippedDatabases(databases.path());
    QTemporaryDir work;
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    ScriptedPrompt prompt;
    Robot robot;
    robot.pdf = work.filePath(QStringLiteral("offer.pdf"));
    robot.sizesTyped = {{geometry::SizesField::AWidth, QString::number(c.width)},
                        {geometry::SizesField::AHeight, QString::number(c.height)},
                        {geometry::SizesField::ARectHeight, QString::number(c.rectHeight)}};
    robot.mullionAt = QString::number(c.width - c.mullionAt);
    robot.seamTicked = 0;
    robot.quantity = c.quantity;
    withDemoSession(databases.path(), work.path(), prompt, registry, [&](app::Session& session) {
        robot.panels = &session.panels();
        storeArchModel(*session.RMSRV(), c);
        app::MainWindowRun run;
        run.buildNo = 424;
        run.started = [&robot, &c](app::MainWindow& window) {
            robot.start();
            QTimer::singleShot(0, &window, [&window, &c] {
                window.Edit1()->setText(QString::fromUtf8(c.name));
                window.BitBtn1Click();
            });
        };
        app::runMainWindow(session, run);
        robot.stop();
        panel::OfferBuffer& buffer = session.panels().buffer;
        out.bufferCount = buffer.count();
        const QStringList files = buffer.bufferFiles();
        if (out.bufferCount != 1 || files.size() != 1)
            return;
        out.materials = materialsOf(buffer.slot(1));
        out.productSize = buffer.slot(1).offerLists[1].value(5);
        // The stored file read back as the program reads it.
        geometry::ModelGeometry model;
        panel::PanelChoices choices;
        try {
            catalogue::LoadModelFromBytes(panel::OfferBuffer::readBufferFile(files[0]), model, choices, out.side);
        } catch (const catalogue::EConstructionFile& e) {
            out.failures << e.message();
            return;
        }
        for (int i = 1; i <= model.LineCount; ++i)
            out.endAngle = model.LineRecords[i].EndAngle;
        // And priced again from that file into the next buffer entry by the program's own panel.
        geometry::ModelGeometry scratch;
        app::SessionPanels panels(session, scratch, {});
        if (panels.loadFileIntoBuffer(files[0]) && buffer.count() == 2)
            out.materialsAgain = materialsOf(buffer.slot(2));
    });
    out.cutList = robot.cutList;
    for (const QStringList& u : robot.unitList)
        if (u.size() > 3)
            out.units << u[2] + u'|' + u[3];
    out.units.sort();
    out.failures << robot.failures;
    out.errors = prompt.errors;
    out.infos = prompt.infos;
    const QString priceText = QStringLiteral("Цена данной конструкции: ");
    for (const QString& m : out.infos)
        if (m.startsWith(priceText))
            out.price = text::parseNumber(m.mid(priceText.size())).value_or(-1);
    if (qEnvironmentVariableIsSet("PANEL_PATH_TRACE")) {
        for (const QStringList& r : out.cutList)
            fprintf(stderr, "cut: %s\n", r.join(QStringLiteral(" | ")).toUtf8().constData());
        fprintf(stderr, "materials: %s\nagain: %s\nangle %g\n", out.materials.join(u';').toUtf8().constData(),
                out.materialsAgain.join(u';').toUtf8().constData(), out.endAngle);
        for (const QString& m : prompt.infos)
            fprintf(stderr, "info: %s\n", m.toUtf8().constData());
    }
    return out;
}

} // namespace

// The demo data the figures below are worked from: DEMO 60 welds SV = 3 mm per mitred end, its
// frame D60-101 holds the mullion 48 mm in (PAR1), the mullion D60-201 is 28 wide (PAR1); a mitre
// adds D / sin(half angle) with D = 3 cos 45° = 2.1213, i.e. 3 at a right corner; a bent blank gets
// the settings' 400 mm. The "Раскрой" tab shows what the demo rules buy: every profile at its cut
// length, "[L]". Without this test an arch could be cut short, refused or stored without its sizes
// on the road the user takes while every library's own tests pass.
TEST(ArchPath, ArchesAreCutPricedStoredAndReadBack) {
    struct Case {
        ArchCase arch;
        QStringList frame;   // "length|angle 1|angle 2|count" of the frame rows, as shown
        QStringList mullion; // the same for the mullion
        double storedAngle;  // the mullion's end angle on the arc as the file holds it; -1: none
        double extension, rise;
        QStringList units;   // "width|height" of each glazing unit, sorted
        QString glass;       // the glazing units' square metres bought, "Стеклопакет 4-16-4"
    } cases[] = {
        // Segment 1400 x 1600 / 1200: rise a = 400, R = (1400² + 4 · 400²) / (8 · 400) = 812.5.
        // At a springing the arc leaves the side at acos(-700 / 812.5) = 149.49°, half 74.74°,
        // addition 2.1213 / sin 74.74° = 2.1988. Sides 1200 + 3 + 2.1988 = 1205.20; bottom
        // 1400 + 3 + 3 = 1406; arc 812.5 · 2 asin(700 / 812.5) = 1687.2249, + 400 + 2 · 2.1988 =
        // 2091.62, shown 2091.6. Mullion at 700: the tangent at the crown is
        // level, so both ends are square: 1600 - 48 - 48 = 1504.
        {{"Арка с импостом в середине", 1400, 1600, 1200, 700},
         {"2091.6|74.7|74.7|1", "1205.2|74.7|45|1", "1406|45|45|1", "1205.2|45|74.7|1"},
         {"1504|90|90|1"},
         90,
         0,
         400,
         // Two units, one per cell, each set 48 in from the frame (PAR3 of D60-101) and 24 from
         // the mullion's centre line (PAR3 of D60-201): 700 - 48 - 24 = 628 wide. The pane's arc
         // (R 812.5 - 48 = 764.5) is highest at the mullion side, 24 from the centre:
         // 812.5 - sqrt(764.5² - 24²) = 812.5 - 764.1232 = 48.3768 below the crown, so each unit is
         // 1600 - 48 - 48.3768 = 1503.62 high. The demo rule buys whole millimetres:
         // 2 · 0.628 · 1.504 = 1.8890 m².
         {"628|1503.62", "628|1503.62"},
         "1.8890"},
        // The same with the mullion at 400, 300 left of the centre: the arc stands
        // sqrt(812.5² - 300²) = 755.0869 above the centre, G = 1600 - (812.5 - 755.0869) =
        // 1542.5869 on the mullion's centre line; cos α = 300 / 812.5 = 0.369231, sin α =
        // 755.0869 / 812.5 = 0.929338, α = 68.33° against the tangent (stored as 180 - 68.33 =
        // 111.67). L = G - 48 - (2 · 48 - 28 cos α) / (2 sin α) = 1494.5869 - 85.6615 / 1.858676
        // = 1494.5869 - 46.0874 = 1448.50.
        {{"Арка с импостом сбоку", 1400, 1600, 1200, 400},
         {"2091.6|74.7|74.7|1", "1205.2|74.7|45|1", "1406|45|45|1", "1205.2|45|74.7|1"},
         {"1448.5|90|68.3|1"},
         111.67,
         0,
         400,
         // Left unit 400 - 48 - 24 = 328 wide, highest at its mullion side, 324 left of the
         // centre: 812.5 - sqrt(764.5² - 324²) = 812.5 - 692.4480 = 120.0520 below the crown, so
         // 1600 - 48 - 120.0520 = 1431.95 high; the right one spans the crown: 1400 - 400 - 48 -
         // 24 = 928 wide, 1600 - 48 - 48 = 1504 high. 0.328 · 1.432 + 0.928 · 1.504 = 0.469696 +
         // 1.395712 = 1.8654 m².
         {"328|1431.95", "928|1504"},
         "1.8654"},
        // Tall arch 1200 x 1500 / 700: a = 800 > 600, a half circle of R 600 on e = 200 of
        // straight side. Sides: 700 + 200 + 3 + 2.1213 (half angle 90 into the half circle) - 200
        // = 705.12, shown 705.1; bent piece 600 π + 400 + 2 · 200 + 2 · 2.1213 = 1884.96 + 804.24
        // = 2689.20, shown 2689.2; bottom 1200 + 3 + 3 = 1206.
        {{"Высокая арка", 1200, 1500, 700, 0},
         {"705.1|45|90|1", "2689.2|90|90|1", "705.1|90|45|1", "1206|45|45|1"},
         {},
         -1,
         200,
         800,
         // One unit 1200 - 2 · 48 = 1104 by 1500 - 2 · 48 = 1404: 1.104 · 1.404 = 1.5500 m².
         {"1104|1404"},
         "1.5500"},
        // The segment with its mullion at 700 ordered twice: every piece twice, the same two
        // units per window, twice their glass (2 · 1.889024 = 3.7780 m²) and twice the price of
        // one (checked against the first case below).
        {{"Арка с импостом, две штуки", 1400, 1600, 1200, 700, 2},
         {"2091.6|74.7|74.7|2", "1205.2|74.7|45|2", "1406|45|45|2", "1205.2|45|74.7|2"},
         {"1504|90|90|2"},
         90,
         0,
         400,
         {"628|1503.62", "628|1503.62"},
         "3.7780"},
    };
    double onePrice = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arch.name);
        const Walked w = walkArch(c.arch);
        EXPECT_TRUE(w.failures.isEmpty()) << w.failures.join(u'\n').toStdString();
        EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join(u'\n').toStdString();
        EXPECT_TRUE(std::any_of(w.infos.begin(), w.infos.end(), [](const QString& m) {
            return m.startsWith(QStringLiteral("Цена данной конструкции: "));
        })) << w.infos.join(u'\n').toStdString();
        QStringList frame = rowsOf(w.cutList, QStringLiteral("Профиль рамы D60-101"));
        QStringList wanted = c.frame;
        frame.sort();
        wanted.sort();
        EXPECT_EQ(frame, wanted);
        EXPECT_EQ(rowsOf(w.cutList, QStringLiteral("Профиль импоста D60-201")), c.mullion);
        EXPECT_EQ(w.units, c.units);
        EXPECT_EQ(w.materials.filter(QStringLiteral("Стеклопакет 4-16-4|")).join(u';').section(u'|', 1, 1), c.glass)
            << w.materials.join(u'\n').toStdString();
        if (c.arch.quantity == 1 && c.arch.mullionAt == 700)
            onePrice = w.price;
        if (c.arch.quantity == 2) {
            ASSERT_GT(onePrice, 0);
            // Each shown to the kopeck: twice the rounded price may differ by one.
            EXPECT_NEAR(w.price, 2 * onePrice, 0.011);
        }

        // "В буфер" stored it; its file carries the arch's sizes and values.
        ASSERT_EQ(w.bufferCount, 1);
        // Before, the offer said only "непр." where the waybill named the size.
        EXPECT_EQ(w.productSize, QStringLiteral("непр. %1x%2").arg(c.arch.width).arg(c.arch.height));
        EXPECT_EQ(w.side.sizes.arch, (std::array<int, 3>{c.arch.height, c.arch.width, c.arch.rectHeight}));
        EXPECT_FALSE(w.side.sizes.archSeamMullion);
        EXPECT_DOUBLE_EQ(w.side.ArchSideExtension, c.extension);
        EXPECT_DOUBLE_EQ(w.side.ArchHeight, c.rise);
        EXPECT_DOUBLE_EQ(w.side.ArchSeamMullionY, -10); // no seam mullion
        EXPECT_NEAR(w.endAngle, c.storedAngle, 0.01);
        // Priced again from that file, the same materials to the millimetre.
        EXPECT_FALSE(w.materials.isEmpty());
        EXPECT_EQ(w.materialsAgain, w.materials);
    }
}

int main(int argc, char** argv) {
    QTemporaryDir screenConfig;
    paneltest::useSmallScreen(screenConfig);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
