// A production day: 200 stored windows of the demo system in 40 orders (rectangles with one, two
// and three sashes, an arched window with a mullion into the arch and a tilt-turn sash, a door
// beside a window as a balcony block; quantities 1 to 3) taken through the production window as
// the order browser opens it: "Оптимизация раскроя профилей" on the selected orders (the window
// opens with its group list), "Обработать", "Оптимизация", with the job workbooks the firm's
// scripts make (the demo settings save no labels during the cutting). Beside it, in the same run,
// the floor: "Цена" of the same 200 constructions in the construction panel; and the optimiser
// alone on the jobs the window cut, each batch's jobs side by side on a thread each as the window
// cuts them. bench_production [WINDOWS] [FILE]: WINDOWS (a multiple of 5, 200 by default) makes
// the day that large, five windows an order; FILE receives what the window made (groups, batches
// with their drawing sheets, pieces with their cut image marks, cut patterns, labels, the BMP
// streams of the cut images, job workbooks), to compare two builds. The last line:
// open/floor X process/floor Y optimise/optimiser Z peak N MB (aims 3, 2.5, 1.1 and 400 MB).

#include "app/ui/mainwindow.h"
#include "app/ui/mainwindowrun.h"
#include "catalogue/modelgenerator.h"
#include "common/demosession.h"
#include "common/timing.h"
#include "components/ui/datagrid.h"
#include "constructionfile/constructionfile.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "geometry/cellfinder.h"
#include "geometry/lineplacer.h"
#include "geometry/outline.h"
#include "orders/orderconstructionstore.h"
#include "orders/ui/orderbrowserwindow.h"
#include "production/ui/productionwindow.h"
#include "panel/ui/panelwindow.h"
#include "panel/ui/pricewindow.h"
#include "platform/fb/fb.h"
#include "platform/optimiser/optimiser.h"
#include "platform/report/preparedreport.h"
#include "platform/workbook/workbook.h"
#include "support/demowindow.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kPerOrder = 5;

struct Loaded {
    geometry::ModelGeometry model;
    panel::PanelChoices choices;
    catalogue::ConstructionSideValues side;
};

Loaded demo() {
    Loaded l;
    catalogue::LoadModelFromBytes(testsupport::demoWindow(), l.model, l.choices, l.side);
    return l;
}

// A standard model of the configuration text with the demo window's choices.
QByteArray rectangle(const QString& configuration, int quantity) {
    Loaded l = demo();
    geometry::ModelGeometry m;
    const auto size = catalogue::StandardModelSize(configuration);
    catalogue::GenerateModel(m, configuration);
    m.ContourCount = m.ModelCellCount;
    for (int c = 1; c <= m.ModelCellCount; ++c)
        m.FixedAllowed[c] = 1;
    l.side.sizes.rectangle = {size->Height, size->Width};
    l.side.width = size->Width;
    l.side.height = size->Height;
    l.side.sizeText = QStringLiteral("%1x%2").arg(size->Width).arg(size->Height);
    l.choices.quantity = quantity;
    return catalogue::SaveModelToBytes(m, l.choices, l.side, {});
}

// 1200 x 1600 mm, a half circle over 1000 mm of straight sides, a mullion 500 mm from the left up
// into the arch, the arched cell it makes opening tilt-turn.
QByteArray arch(int quantity) {
    Loaded l = demo();
    geometry::ModelGeometry m;
    m.ModelType = 4;
    const geometry::ArchOutline outline = geometry::CreateAWM(m, {1200, 1600, 1000, false}, QSize(480, 480));
    geometry::LinePlacer placer(m);
    m.DrawTool = 2;
    placer.MoveTo({500 / m.ModelScale, 1300 / m.ModelScale});
    placer.AddImpExecute();
    m.DrawTool = 0;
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
    l.side.sizes.arch = {1600, 1200, 1000};
    l.side.sizes.archSeamMullion = false;
    l.side.ArchSideExtension = outline.ArchSideExtension;
    l.side.ArchSeamMullionY = outline.ArchSeamMullionY;
    l.side.ArchHeight = outline.ArchHeight;
    l.side.width = 1200;
    l.side.height = 1600;
    l.side.sizeText = QStringLiteral("1200x1600");
    l.choices.quantity = quantity;
    return catalogue::SaveModelToBytes(m, l.choices, l.side, {});
}

const char* const kKinds[] = {"one sash", "two sashes", "three sashes", "arch", "balcony block"};

QByteArray construction(int kind, int quantity) {
    switch (kind) {
    case 0:
        return rectangle(QStringLiteral("1POL"), quantity);
    case 1:
        return testsupport::demoWindow(QStringLiteral("4-16-4"), quantity);
    case 2:
        return rectangle(QStringLiteral("1POLPLPOP"), quantity);
    case 3:
        return arch(quantity);
    default:
        return rectangle(QStringLiteral("1DPOLPOL"), quantity);
    }
}

double peakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void describePages(QTextStream& out, const char* kind, const report::PreparedReport& report) {
    for (const report::PreparedPage& page : report.pages) {
        out << "    " << kind << " page\n";
        for (const report::PreparedItem& item : page.items) {
            if (const auto* t = std::get_if<report::PreparedText>(&item))
                out << "      " << t->text << "\n";
            else if (const auto* pic = std::get_if<report::PreparedImage>(&item))
                out << "      picture " << pic->image.width() << "x" << pic->image.height() << " "
                    << qHash(QByteArray(reinterpret_cast<const char*>(pic->image.constBits()),
                                        pic->image.sizeInBytes()))
                    << "\n";
        }
    }
}

// What the production window made, as text to compare between builds.
void describe(QTextStream& out, orders::ProductionWindow& w, dataset::DataSet& cutImages) {
    orders::ProductionRun& run = w.run();
    for (const auto& g : run.groups)
        out << "group " << g.item() << (g.checked ? " +" : "") << "\n";
    for (size_t bi = 0; bi < run.batches.size(); ++bi) {
        const orders::ProductionBatch& b = run.batches[bi];
        out << "batch " << b.title << " " << b.ordersLabel() << " drawings " << b.drawings.size() << "\n";
        if (const auto sheets = w.batchDrawings(int(bi) + 1))
            describePages(out, "drawing", *sheets);
        for (const orders::OrderPane& p : b.panes)
            out << "  pane " << p.name << "|" << p.barMark << "|" << p.orderText << "|" << p.position << "|"
                << p.width << "x" << p.height << "|" << p.quantity << "\n";
        for (size_t pi = 0; pi < b.profiles.size(); ++pi) {
            const orders::BatchProfile& p = b.profiles[pi];
            out << "  profile " << p.name << "|" << p.colour << "|" << p.side << "|" << p.progressText << "|"
                << p.wasteText << "|" << p.wasteHint << "|" << p.totalLength;
            for (double v : p.figures.value)
                out << "|" << v;
            out << "\n";
            for (const orders::BatchPieceRow& r : p.rows)
                out << "    piece " << r.row << "|" << r.orderText << "|" << r.position << "|" << r.length
                    << "|" << r.quantity << "|" << r.type << "|" << r.ids << "|" << r.cells << "|" << r.angle1
                    << "|" << r.angle2 << "|" << r.directions << "|" << r.copies << "|" << r.components
                    << "\n";
            for (const optimiser::Pattern& pt : p.result.patterns) {
                out << "    cut " << pt.stock << " x" << pt.quantity << (pt.doubleCut ? " double" : "")
                    << " rest " << pt.remainder << ":";
                for (int i : pt.pieces)
                    out << " " << i;
                out << "\n";
            }
            if (const auto labels = w.prepareLabels(int(bi), int(pi)))
                describePages(out, "label", *labels);
        }
    }
    for (const QString& r : run.refused)
        out << "refused " << r << "\n";
    // The cut images as scripts and labels read them: the BMP bytes of both pictures.
    for (cutImages.first(); !cutImages.eof(); cutImages.next()) {
        const auto md5 = [&cutImages](const char* field) {
            const QByteArray bytes = cutImages.fieldByName(QString::fromLatin1(field)).value().toByteArray();
            return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()) +
                   " " + QString::number(bytes.size());
        };
        out << "cut image " << cutImages.fieldByName(QStringLiteral("ID")).asString() << " "
            << cutImages.fieldByName(QStringLiteral("NAME")).asString() << " " << md5("img") << " "
            << md5("img1") << "\n";
    }
    // The files themselves, not the books held since their save.
    workbook::Workbook::forgetHeldBooks();
    QDirIterator files(QDir::currentPath(), {QStringLiteral("*.xlsx"), QStringLiteral("*.xls")}, QDir::Files,
                       QDirIterator::Subdirectories);
    std::map<QString, QString> books;
    while (files.hasNext()) {
        const QString file = files.next();
        QString text;
        QTextStream t(&text);
        try {
            const workbook::Workbook book = workbook::Workbook::load(file);
            for (int s = 1; s <= book.sheetCount(); ++s) {
                const workbook::Sheet& sheet = book.sheet(s);
                t << "  sheet " << sheet.name() << "\n";
                for (const auto& [ref, cell] : sheet.cells()) {
                    const QString v = sheet.text(ref.row, ref.col);
                    if (!v.isEmpty())
                        t << "    " << ref.row << "," << ref.col << " " << v << "\n";
                }
            }
        } catch (const std::exception& e) {
            t << "  unreadable: " << e.what() << "\n";
        }
        books[QDir::current().relativeFilePath(file)] = text;
    }
    for (const auto& [name, text] : books)
        out << "workbook " << name << "\n" << text;
}

} // namespace

int main(int argc, char** argv) {
    // [WINDOWS] [FILE]: a first argument of digits only is the size of the day.
    int windows = 200;
    QString outFile;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        bool number = false;
        const int n = a.toInt(&number);
        if (number && i == 1 && outFile.isEmpty()) {
            if (n < kPerOrder || n % kPerOrder != 0) {
                std::fprintf(stderr, "the day's windows must be a positive multiple of %d\n", kPerOrder);
                return 1;
            }
            windows = n;
        } else {
            outFile = a;
        }
    }
    const int kOrders = windows / kPerOrder;
    bench::useOffscreenPlatform();
    QApplication application(argc, argv);
    bench::DemoSession demoSession;
    if (!demoSession.loggedIn())
        return 1;
    app::Session& session = demoSession.session();
    bench::BenchPrompt& prompt = demoSession.prompt();
    data::TRMSRV& srv = *session.RMSRV();

    // The day's orders: construction k is of kind k mod 5 and quantity 1 + k mod 3.
    std::map<std::pair<int, int>, QByteArray> models;
    std::map<std::pair<int, int>, int> counts;
    std::vector<long long> orderIds;
    {
        orders::DbConstructionStore store(srv);
        orders::OffersWrite w(srv);
        int k = 0;
        for (int o = 0; o < kOrders; ++o) {
            const long long id = srv.GenIdOffers(QStringLiteral("offers"));
            fb::execute(
                w.tr(),
                QStringLiteral("insert into OFFERS (ID, NONAKL, ACTDATE, ZTYPE, ZSUM, ZSQR, ZQTY, OE) "
                               "values (?, ?, ?, 0, 0, 0, 0, 0)"),
                {id, o + 1, QDateTime::currentDateTime()});
            orderIds.push_back(id);
            for (int i = 0; i < kPerOrder; ++i, ++k) {
                const std::pair key{k % 5, 1 + k % 3};
                if (!models.count(key))
                    models[key] = construction(key.first, key.second);
                ++counts[key];
                orders::StoredConstruction c;
                c.orderId = id;
                c.model = models[key];
                c.withSideRows = false;
                store.insertConstruction(w, c);
            }
        }
        w.commit();
    }

    // The floor: "Цена" once for each of the 200 constructions.
    double floor = 0, floorCpu = 0;
    for (const auto& [key, bytes] : models) {
        Loaded l;
        catalogue::LoadModelFromBytes(bytes, l.model, l.choices, l.side);
        panel::PanelWindowServices services{*session.DM(), srv, prompt, demoSession.registry(),
                                            session.panels()};
        services.dmr = session.DMr();
        services.checkAccess = [&session](int slot) { return session.access().CheckAccess(slot); };
        services.calcFlags = [&session] { return session.calcFlags(); };
        services.reports = session.Reports();
        services.reportVars = session.ReportVars();
        panel::PanelWindow window(panel::PanelModel{l.model, nullptr, &l.side}, std::move(services));
        *window.loadedChoices() = l.choices;
        window.restoreLoaded();
        window.run(catalogue::ConstructionPanelHost::Action::FilterP);
        window.run(catalogue::ConstructionPanelHost::Action::TabSheet8Show);
        panel::PriceWindow priceDialog(window.priceDialog(), prompt);
        const auto press = [&] {
            window.state().choiceChanged();
            priceDialog.BitBtn2->click(); // "Цена"
        };
        press(); // the first press also loads the material caches
        for (int i = 0; i < counts[key]; ++i) {
            const double cpu0 = bench::threadCpuMs();
            floor += bench::timeMs(press);
            floorCpu += bench::threadCpuMs() - cpu0;
        }
    }
    const int floorErrors = prompt.errors;

    double processCpu = 0;
    double openMs = 0, processMs = 0, optimiseMs = 0, optimiserMs = 0;
    int batches = 0, jobs = 0;
    QString description;
    QTextStream out(&description);
    std::chrono::steady_clock::time_point opened;
    QTimer robot;
    robot.setInterval(1);
    QObject::connect(&robot, &QTimer::timeout, [&] {
        auto* w = qobject_cast<orders::ProductionWindow*>(QApplication::activeModalWidget());
        if (!w)
            return;
        robot.stop();
        openMs = bench::msSince(opened);
        const double cpu0 = bench::threadCpuMs();
        processMs = bench::timeMs([&] { w->BitBtn1->click(); }); // "Обработать"
        processCpu = bench::threadCpuMs() - cpu0;
        if (w->BitBtn1->text() != QStringLiteral("Оптимизация"))
            std::fprintf(stderr, "the batches were not made\n");
        optimiseMs = bench::timeMs([&] { w->BitBtn1->click(); }); // "Оптимизация"
        batches = int(w->run().batches.size());
        // The window cuts the checked profiles of a batch side by side, a worker each.
        for (const orders::ProductionBatch& b : w->run().batches)
            optimiserMs += bench::timeMs([&] {
                std::vector<std::unique_ptr<optimiser::Optimiser>> workers;
                for (const orders::BatchProfile& p : b.profiles)
                    if (p.cut) {
                        ++jobs;
                        workers.push_back(std::make_unique<optimiser::Optimiser>());
                        workers.back()->start(p.job);
                    }
                for (auto& worker : workers)
                    worker->result();
            });
        if (!outFile.isEmpty())
            describe(out, *w, *session.DM()->GMGS);
        w->accept();
    });
    app::MainWindowRun run;
    run.browserShown = [&](orders::OrderBrowserWindow& browser) {
        dataset::DataSet& o = *session.DM()->offers;
        components::TBookmarkList& selection = browser.KDBGrid1->SelectedRows();
        o.refresh();
        selection.Clear();
        for (long long id : orderIds)
            if (o.locate(QStringLiteral("ID"), id))
                selection.SetCurrentRowSelected(true);
        robot.start();
        opened = std::chrono::steady_clock::now();
        QAction* production = browser.qaction(QStringLiteral("MoveToManA")); // "Оптимизация раскроя профилей"
        if (!production || !production->isEnabled())
            std::fprintf(stderr, "\"Оптимизация раскроя профилей\" is not there\n");
        else
            production->trigger();
        browser.accept();
    };
    run.started = [](app::MainWindow& window) {
        QTimer::singleShot(0, &window, [&window] {
            window.action(app::MainAction::OffersView)->trigger();
            window.close();
        });
    };
    app::runMainWindow(session, run);

    if (!outFile.isEmpty()) {
        QFile file(outFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(description.toUtf8());
    }
    if (floorErrors > 0 || prompt.errors > floorErrors || batches == 0 || jobs == 0)
        std::fprintf(stderr, "the runs did not complete (%d errors, %d batches, %d jobs)\n", prompt.errors,
                     batches, jobs);
    std::printf("floor, \"Цена\" of the %d constructions: %.1f ms\n", kOrders * kPerOrder, floor);
    // The program's own thread's processor time leaves out what the machine's other work took
    // from it, so this ratio varies less between runs than the clock's.
    std::printf("processor time of the program's thread: \"Цена\" %.1f ms, \"Обработать\" %.1f ms, "
                "process/floor %.2f\n",
                floorCpu, processCpu, processCpu / floorCpu);
    std::printf("production window opened with its groups: %.1f ms\n", openMs);
    std::printf("\"Обработать\": %.1f ms, %d batches\n", processMs, batches);
    std::printf("\"Оптимизация\": %.1f ms; the optimiser alone on the same %d jobs, side by side per batch: "
                "%.1f ms\n",
                optimiseMs, jobs, optimiserMs);
    std::printf("open/floor %.1f process/floor %.1f optimise/optimiser %.2f peak %.0f MB\n", openMs / floor,
                processMs / floor, optimiserMs > 0 ? optimiseMs / optimiserMs : 0.0, peakMb());
    return 0;
}
