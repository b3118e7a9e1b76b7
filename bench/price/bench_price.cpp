// "Цена" in the construction panel of a logged-in session on the demo databases, each press a full
// recalculation as after a change of the construction: the demo two-sash window, and an arched
// window with a mullion into the arch and an arched tilt-turn sash. Beside them the floor: reading and
// parsing the rectangular window's construction file and the reference rows every calculation
// reads, in the same run. The last line gives the medians: the rectangular price over the floor
// (aim at most 20) and the arched price over the rectangular one (aim at most 1.5).

#include "base/prompt.h"
#include "app/serverlogin.h"
#include "app/session.h"
#include "constructionfile/constructionfile.h"
#include "data/shippeddatabases.h"
#include "geometry/cellfinder.h"
#include "geometry/lineplacer.h"
#include "geometry/outline.h"
#include "panel/ui/panelwindow.h"
#include "panel/ui/pricewindow.h"
#include "platform/settings/registry.h"
#include "support/demowindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kPresses = 30;

class BenchPrompt : public app::Prompt {
public:
    int errors = 0;
    QStringList prices;
    void info(const QString& m) override { prices << m; }
    void warning(const QString& m) override { std::fprintf(stderr, "%s\n", m.toUtf8().constData()); }
    void error(const QString& m) override {
        ++errors;
        std::fprintf(stderr, "%s\n", m.toUtf8().constData());
    }
    bool question(const QString&) override { return true; }
    bool password(const app::PasswordRequest&) override { return true; }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeMs(const std::function<void()>& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir dir;
    data::createShippedDatabases(dir.path());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    settings::Registry registry(dir.filePath(QStringLiteral("registry.ini")));
    BenchPrompt prompt;
    auto db = std::make_unique<app::ServerModuleLogin>();
    app::ConnectionTarget target;
    target.folderGlobal = dir.path();
    target.folderOffers = dir.path();
    db->setTarget(target);
    if (!db->login("DEMO", "demo")) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    app::LoginContext context;
    context.userName = QStringLiteral("DEMO");
    app::Session session(context, std::move(db), app::Session::Services{prompt, registry, {}});

    std::vector<Construction> constructions{{"two-sash window", dir.filePath(QStringLiteral("window.rmm")), {}, {}},
                                            {"arched window", dir.filePath(QStringLiteral("arch.rmm")), {}, {}}};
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
            c.pressMs.push_back(timeMs(press));
        c.price = prompt.prices.isEmpty() ? QString() : prompt.prices.back();

        if (&c == &constructions.front())
            for (int i = 0; i < kPresses; ++i)
                floorMs.push_back(timeMs([&] {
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
    QDir::setCurrent(previous);
    if (prompt.errors > 0) {
        std::fprintf(stderr, "the presses reported errors\n");
        return 1;
    }
    const double floor = median(floorMs);
    const double rect = median(constructions[0].pressMs);
    const double arch = median(constructions[1].pressMs);
    std::printf("floor (construction file read and parsed, reference rows read): %.2f ms\n", floor);
    for (const Construction& c : constructions)
        std::printf("%s: \"Цена\" %.2f ms (median of %d), %s\n", c.name, median(c.pressMs), kPresses,
                    c.price.toUtf8().constData());
    std::printf("rect/floor %.1f arch/rect %.2f\n", rect / floor, arch / rect);
    return 0;
}
