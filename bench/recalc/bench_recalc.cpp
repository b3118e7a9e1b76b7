// "Пересчитать" over 200 stored two-sash windows of the demo system, through the program's own
// browser and construction panel (read back, calculated with material lists and prices, written
// back into their orders), beside reading the same constructions and writing the same rows back
// without calculating (lists, material rows and report cells alike). Each side is timed three
// times and its fastest round counts. The last line is the recalculation over the plain rewrite
// (at most 3).

#include "constructionfile/constructionfile.h"
#include "catalogue/modelgenerator.h"
#include "app/ui/mainwindowrun.h"
#include "app/ui/mainwindow.h"
#include "common/demosession.h"
#include "common/timing.h"
#include "components/ui/datagrid.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "orders/orderbatch.h"
#include "orders/ui/orderbrowserwindow.h"
#include "platform/fb/fb.h"
#include "support/demowindow.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr int kOrders = 20;
constexpr int kPerOrder = 10;
constexpr int kRounds = 3; // each side is timed this often; the fastest round counts

} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenPlatform();
    QApplication application(argc, argv);
    bench::DemoSession demo;
    if (!demo.loggedIn())
        return 1;
    app::Session& session = demo.session();
    const bench::BenchPrompt& prompt = demo.prompt();
    data::TRMSRV& srv = *session.RMSRV();
    orders::DbConstructionStore store(srv);
    std::vector<long long> orders;
    {
        const QByteArray model = testsupport::demoWindow();
        orders::OffersWrite w(srv);
        for (int o = 0; o < kOrders; ++o) {
            const long long id = srv.GenIdOffers(QStringLiteral("offers"));
            fb::execute(w.tr(),
                        QStringLiteral("insert into OFFERS (ID, NONAKL, ACTDATE, ZTYPE, ZSUM, ZSQR, ZQTY, OE) "
                                       "values (?, ?, ?, 0, 0, 0, 0, 0)"),
                        {id, o + 1, QDateTime::currentDateTime()});
            orders.push_back(id);
            for (int k = 0; k < kPerOrder; ++k) {
                orders::StoredConstruction c;
                c.orderId = id;
                c.model = model;
                c.withSideRows = false;
                store.insertConstruction(w, c);
            }
        }
        w.commit();
    }

    double recalc = std::numeric_limits<double>::infinity();
    int done = 0;
    app::MainWindowRun run;
    run.browserShown = [&](orders::OrderBrowserWindow& browser) {
        dataset::DataSet& o = *session.DM()->offers;
        components::TBookmarkList& selection = browser.KDBGrid1->SelectedRows();
        o.refresh(); // the orders were stored after the session opened its list
        const auto selectAll = [&] {
            selection.Clear();
            for (long long id : orders)
                if (o.locate(QStringLiteral("ID"), id))
                    selection.SetCurrentRowSelected(true);
        };
        // A first run prices the constructions; the measured ones recalculate priced constructions.
        selectAll();
        browser.qaction(QStringLiteral("RecalcOfA"))->trigger();
        for (int round = 0; round < kRounds; ++round) {
            selectAll();
            const auto t0 = std::chrono::steady_clock::now();
            browser.qaction(QStringLiteral("RecalcOfA"))->trigger();
            recalc = std::min(recalc, bench::msSince(t0));
        }
        browser.accept();
    };
    run.started = [](app::MainWindow& window) {
        QTimer::singleShot(0, &window, [&window] {
            window.action(app::MainAction::OffersView)->trigger();
            window.close();
        });
    };
    app::runMainWindow(session, run);

    // The plain rewrite: every construction read with its lists and side rows and stored again,
    // one transaction each, as the recalculation's write-back does.
    long long sideRows = 0;
    double plain = std::numeric_limits<double>::infinity();
    for (int round = 0; round < kRounds; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (long long order : orders)
            for (long long id : store.constructionIds(order)) {
                orders::StoredConstruction c;
                c.orderId = order;
                c.model = store.model(id);
                c.picture = store.picture(id);
                c.lists = store.LoadConstructionLists(id);
                c.materials = store.LoadCalcRep(id);
                c.lastMaterial = int(c.materials.size()) - 1;
                c.reportValues = store.LoadOffersRep(id);
                sideRows += c.lastMaterial + 1;
                orders::OffersWrite w(srv);
                store.rewriteConstruction(w, id, c, false);
                w.commit();
                ++done;
            }
        plain = std::min(plain, bench::msSince(t0));
    }
    if (prompt.errors > 0 || done != kRounds * kOrders * kPerOrder || sideRows == 0 || !std::isfinite(recalc))
        std::fprintf(stderr, "the runs did not complete\n");
    std::printf("recalculation of %d stored constructions: %.1f ms\n", kOrders * kPerOrder, recalc);
    std::printf("reading and rewriting the same rows: %.1f ms\n", plain);
    std::printf("ratio: %.2f\n", plain > 0 ? recalc / plain : 0.0);
    return 0;
}
