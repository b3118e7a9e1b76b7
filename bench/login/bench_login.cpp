// Login to the main window ready for work, on the demo databases with no orders and with 100,000
// orders, in one run. Every login is a process of its own (started from this one), so that each
// starts cold and reports its own peak memory; the first login on each set of databases, which
// also creates the user's models database and the settings rows, is reported apart and not
// counted. The last line is the median with the orders over the median without (at most 1.3).

#include "app/loginstate.h"
#include "app/serverlogin.h"
#include "app/session.h"
#include "app/ui/mainwindowrun.h"
#include "app/ui/mainwindow.h"
#include "common/demosession.h"
#include "common/timing.h"
#include "data/shippeddatabases.h"
#include "data/trmsrv.h"
#include "platform/fb/fb.h"
#include "platform/settings/registry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kOrders = 100000;
constexpr int kRuns = 5;

// Peak resident memory of this process in kilobytes.
long peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// One login as DEMO on the folder, timed from "Подключиться" to the main window's loop running.
int loginOnce(int argc, char** argv, const QString& databases, const QString& work) {
    QApplication application(argc, argv);
    QDir::setCurrent(work);
    settings::Registry registry(QDir(work).filePath(QStringLiteral("registry.ini")));
    bench::BenchPrompt prompt(false);
    auto server = std::make_unique<app::ServerModuleLogin>();
    app::LoginDatabase& serverRef = *server;
    double readyMs = -1;
    const auto t0 = std::chrono::steady_clock::now();
    app::LoginState login({
        .registry = registry,
        .prompt = prompt,
        .database = serverRef,
        .informer = {},
        .currentFolder = work,
        .computerName = QStringLiteral("bench"),
        .buildNo = 424,
        .startLocalInformer = {},
        .startMainSession =
            [&](const app::LoginContext& context) {
                app::Session session(context, std::move(server), {prompt, registry, {}});
                if (session.failed())
                    return;
                app::MainWindowRun run;
                run.buildNo = 424;
                run.ignoreBuffer = true;
                run.started = [&](app::MainWindow& window) {
                    // Ready once the shown window's loop takes its first event.
                    QTimer::singleShot(0, &window, [&window, &readyMs, t0] {
                        readyMs = bench::msSince(t0);
                        window.close();
                    });
                };
                app::runMainWindow(session, run);
            },
        .processEvents = [] { QApplication::processEvents(); },
    });
    login.setUserName(QStringLiteral("DEMO"));
    login.setPassword(QStringLiteral("demo"));
    login.setServerText(QStringLiteral("\\") + databases);
    login.bitBtn2Click();
    if (readyMs < 0 || prompt.errors > 0) {
        std::fprintf(stderr, "the login did not reach the main window\n");
        return 1;
    }
    std::printf("%.1f %ld\n", readyMs, peakKb());
    return 0;
}

struct Login {
    double ms = 0;
    long kb = 0;
};

Login runChild(const QString& self, const QString& databases, const QString& work) {
    QProcess child;
    child.start(self, {QStringLiteral("--one"), databases, work});
    child.waitForFinished(-1);
    const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitCode() != 0 || out.size() != 2) {
        std::fprintf(stderr, "%s", child.readAllStandardError().constData());
        std::fprintf(stderr, "a login failed on %s\n", databases.toUtf8().constData());
        std::exit(1);
    }
    return {out[0].toDouble(), out[1].toLong()};
}

void addOrders(const QString& folder) {
    data::TRMSRV srv;
    srv.DbFolderGlobal = folder;
    srv.DbFolderOffers = folder;
    srv.SetupConnections();
    fb::Transaction& tr = srv.transaction(data::DbOffers);
    // Orders of five years, a tenth of them calculations, as a firm keeps them.
    fb::execute(tr, QStringLiteral("execute block as declare i integer = 1; begin "
                                   "while (i <= %1) do begin "
                                   "insert into OFFERS (ID, NONAKL, NOTEXT, ACTDATE, ZTYPE, STATUSID, CLIENTID, ZQTY, "
                                   "ZSQR, OE, ZSUM, ZREM, MENEGERNAME, CUSTOMERADDR, CUSTOMERTEL) values (:i, :i, 'N' || :i, "
                                   "cast('01.01.2021' as date) + mod(:i, 1800), iif(mod(:i, 10) = 0, 1, 0), 0, 1, "
                                   "mod(:i, 7) + 1, mod(:i, 13) * 0.5, mod(:i, 5), mod(:i, 1000) * 10.5, "
                                   "'примечание ' || :i, 'Мария', 'ул. Садовая, ' || mod(:i, 200), '555-' || :i); "
                                   "i = i + 1; end end")
                        .arg(kOrders));
    fb::execute(tr, QStringLiteral("set generator OFFERS_ID to %1").arg(kOrders));
    tr.commit();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && QByteArray(argv[1]) == "--one") {
        bench::useOffscreenPlatform();
        return loginOnce(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication application(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir dir;
    struct Set {
        const char* name;
        QString databases, work;
        std::vector<double> ms;
        long kb = 0;
    };
    std::vector<Set> sets{{"no orders", {}, {}, {}}, {"100,000 orders", {}, {}, {}}};
    for (std::size_t i = 0; i < sets.size(); ++i) {
        Set& s = sets[i];
        s.databases = dir.filePath(QStringLiteral("db%1").arg(i));
        s.work = dir.filePath(QStringLiteral("work%1").arg(i));
        QDir().mkpath(s.databases);
        QDir().mkpath(s.work);
        data::createShippedDatabases(s.databases);
        if (i == 1)
            addOrders(s.databases);
        const Login first = runChild(self, s.databases, s.work);
        std::printf("%s: first login (models database and settings rows made): %.0f ms\n", s.name, first.ms);
    }
    // Alternating, so that the machine's load falls on both alike.
    for (int r = 0; r < kRuns; ++r)
        for (Set& s : sets) {
            const Login l = runChild(self, s.databases, s.work);
            s.ms.push_back(l.ms);
            s.kb = std::max(s.kb, l.kb);
        }
    for (const Set& s : sets)
        std::printf("%s: login to the main window %.0f ms (median of %d), peak memory %.0f MB\n", s.name,
                    bench::median(s.ms), kRuns, double(s.kb) / 1024);
    std::printf("ratio %.2f\n", bench::median(sets[1].ms) / bench::median(sets[0].ms));
    return 0;
}
