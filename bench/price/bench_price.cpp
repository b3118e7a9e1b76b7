// "Цена" in the construction panel of a logged-in session on the demo databases, each press a full
// recalculation as after a change of the construction: the demo two-sash window, and an arched
// window with a mullion into the arch and an arched tilt-turn sash. Beside them the floor: reading and
// parsing the rectangular window's construction file and the reference rows every calculation
// reads, in the same run. The last line gives the medians: the rectangular price over the floor
// (aim at most 20) and the arched price over the rectangular one (aim at most 1.5).

#include "constructionfile/constructionfile.h"
#include "common/demosession.h"
#include "common/timing.h"
#include "geometry/cellfinder.h"
#include "geometry/lineplacer.h"
#include "geometry/outline.h"
#include "panel/ui/panelwindow.h"
#include "panel/ui/pricewindow.h"
#include "support/demowindow.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>

#include <cstdio>
#include <vector>

namespace {

constexpr int kPresses = 30;

// The arched window: 1200 mm wide, 1600 mm high, a half circle of radius 600 mm over 1000 mm of
// straight sides, a mullion 500 mm from the left from the sill up into the arch, one of the two
// arched cells it makes opening tilt-turn; the panel's choices are the demo window's. BENCH_ARCH=sash leaves
// the mullion out (one arched tilt-turn sash), BENCH_ARCH=seam puts it along the springing.
QByteArray archedWindow() {
    geometry::ModelGeometry demo;
    panel::PanelChoices choices;
    catalogue::ConstructionSideValues side;
    catalogue::LoadModelFromBytes(testsupport::demoWindow(), demo, choices, side);

    geometry::ModelGeometry m;
    m.ModelType = 4;
    const QByteArray kind = qgetenv("BENCH_ARCH");
    const bool intoTheArch = kind != "sash" && kind != "seam";
    const geometry::ArchOutline arch =
        geometry::CreateAWM(m, {1200, 1600, 1000, kind == "seam"}, QSize(480, 480));
    if (intoTheArch) {
        geometry::LinePlacer placer(m);
        m.DrawTool = 2; // vertical
        placer.MoveTo({500 / m.ModelScale, 1300 / m.ModelScale});
        placer.AddImpExecute();
        m.DrawTool = 0;
    }
    m.ModelCellCount = 0;
    geometry::FindUgols(m);
    m.ContourCount = m.ModelCellCount;
    int arched = 1;
    for (int c = 1; c <= m.ModelCellCount; ++c) {
        m.FixedAllowed[c] = 1;
        m.OpeningCode[c] = geometry::OpeningFixed;
        for (const QString& r : m.ContourArcs[c])
            if (r != QStringLiteral("0"))
                arched = c;
    }
    m.OpeningCode[arched] = geometry::OpeningTurnLeft | geometry::OpeningTilt;
    side.sizes.arch = {1600, 1200, 1000};
    side.sizes.archSeamMullion = kind == "seam";
    side.ArchSideExtension = arch.ArchSideExtension;
    side.ArchSeamMullionY = arch.ArchSeamMullionY;
    side.ArchHeight = arch.ArchHeight;
    side.width = 1200;
    side.height = 1600;
    side.sizeText = QStringLiteral("1200x1600");
    return catalogue::SaveModelToBytes(m, choices, side, {});
}

struct Construction {
    const char* name;
    QString file;
    std::vector<double> pressMs;
    QString price;
};

} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenPlatform();
    QApplication application(argc, argv);
    bench::DemoSession demo;
    if (!demo.loggedIn())
        return 1;
    app::Session& session = demo.session();
    settings::Registry& registry = demo.registry();
    bench::BenchPrompt& prompt = demo.prompt();

    std::vector<Construction> constructions{
        {"two-sash window", demo.filePath(QStringLiteral("window.rmm")), {}, {}},
        {"arched window", demo.filePath(QStringLiteral("arch.rmm")), {}, {}}};
    for (const auto& [c, bytes] : {std::pair{&constructions[0], testsupport::demoWindow()},
                                   std::pair{&constructions[1], archedWindow()}}) {
        QFile f(c->file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", c->file.toUtf8().constData());
            return 1;
        }
    }

    std::vector<double> floorMs;
    for (Construction& c : constructions) {
        QFile f(c.file);
        f.open(QIODevice::ReadOnly);
        const QByteArray stored = f.readAll();
        geometry::ModelGeometry model;
        panel::PanelChoices choices;
        catalogue::ConstructionSideValues side;
        catalogue::LoadModelFromBytes(stored, model, choices, side);

        // The session's panel as the catalogue makes it for a construction read from a file.
        panel::PanelWindowServices services{*session.DM(), *session.RMSRV(), prompt, registry, session.panels()};
        services.dmr = session.DMr();
        services.checkAccess = [&session](int slot) { return session.access().CheckAccess(slot); };
        services.calcFlags = [&session] { return session.calcFlags(); };
        services.reports = session.Reports();
        services.reportVars = session.ReportVars();
        panel::PanelWindow window(panel::PanelModel{model, nullptr, &side}, std::move(services));
        *window.loadedChoices() = choices;
        window.restoreLoaded();
        window.run(catalogue::ConstructionPanelHost::Action::FilterP);
        window.run(catalogue::ConstructionPanelHost::Action::TabSheet8Show);
        panel::PriceWindow priceDialog(window.priceDialog(), prompt);

        const auto press = [&] {
            window.state().choiceChanged(); // as after any change of the construction
            priceDialog.BitBtn2->click();   // "Цена"
        };
        press(); // the first press also loads the material caches
        for (int i = 0; i < kPresses; ++i)
            c.pressMs.push_back(bench::timeMs(press));
        c.price = prompt.lastInfo;

        if (&c == &constructions.front())
            for (int i = 0; i < kPresses; ++i)
                floorMs.push_back(bench::timeMs([&] {
                    QFile again(c.file);
                    again.open(QIODevice::ReadOnly);
                    geometry::ModelGeometry m;
                    panel::PanelChoices ch;
                    catalogue::ConstructionSideValues sv;
                    catalogue::LoadModelFromBytes(again.readAll(), m, ch, sv);
                    const calc::CalcReference reference = window.calculationReference();
                    if (reference.articles.empty() && m.LineCount < 0)
                        std::fprintf(stderr, "nothing read\n");
                }));
    }
    if (prompt.errors > 0) {
        std::fprintf(stderr, "the presses reported errors\n");
        return 1;
    }
    const double floor = bench::median(floorMs);
    const double rect = bench::median(constructions[0].pressMs);
    const double arch = bench::median(constructions[1].pressMs);
    std::printf("floor (construction file read and parsed, reference rows read): %.2f ms\n", floor);
    for (const Construction& c : constructions)
        std::printf("%s: \"Цена\" %.2f ms (median of %d), %s\n", c.name, bench::median(c.pressMs), kPresses,
                    c.price.toUtf8().constData());
    std::printf("rect/floor %.1f arch/rect %.2f\n", rect / floor, arch / rect);
    return 0;
}
