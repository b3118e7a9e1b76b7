// The order browser's batch changes on the demo databases through the real main window, browser
// and construction panel: three orders recalculated, the glazing of all their constructions
// changed at once with the price each construction and order must then have, the audit rows, and a
// run stopped midway that keeps exactly the constructions it finished. A batch that changed
// constructions without storing them, stored half a construction, or left the orders' sums behind
// fails here although each library passes alone.
#include "app/serverlogin.h"
#include "app/session.h"
#include "catalogue/constructionfile.h"
#include "catalogue/modelgenerator.h"
#include "catalogue/ui/mainwindowrun.h"
#include "catalogue/ui/tmain.h"
#include "components/ui/tkdbgrid.h"
#include "data/shippeddatabases.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "offers/orderbatch.h"
#include "offers/ui/tviewoffersf.h"
#include "platform/fb/fb.h"
#include "platform/settings/registry.h"
#include "support/demowindow.h"
#include "support/tempdb.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

class ScriptedPrompt : public app::Prompt {
public:
    QStringList infos, warnings, errors, questions;
    void info(const QString& m) override { infos << m; }
    void warning(const QString& m) override { warnings << m; }
    void error(const QString& m) override { errors << m; }
    bool question(const QString& q) override {
        questions << q;
        return true;
    }
    bool password(const app::PasswordRequest&) override { return true; }
};

// A progress window that stops the run before construction `stopAt` (never when negative).
class StoppingProgress : public offers::BatchProgress {
public:
    explicit StoppingProgress(int stopAt) : stopAt_(stopAt) {}
    bool next(int index, const QString&) override { return stopAt_ < 0 || index < stopAt_; }

private:
    int stopAt_;
};


struct Stored {
    QString glazing;
    double price = 0;
};

} // namespace

TEST(BatchPath, GlazingOfThreeOrdersChangedAtOnceAndAStoppedRunKeepsWhatItFinished) {
    testsupport::TempFolder databases;
    data::createShippedDatabases(databases.path());
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    ScriptedPrompt prompt;
    auto db = std::make_unique<app::ServerModuleLogin>();
    app::ConnectionTarget target;
    target.folderGlobal = databases.path();
    target.folderOffers = databases.path();
    db->setTarget(target);
    ASSERT_TRUE(db->login("DEMO", "demo"));
    app::LoginContext context;
    context.userName = QStringLiteral("DEMO");
    app::Session session(context, std::move(db), app::Session::Services{prompt, registry, {}});
    ASSERT_FALSE(session.failed());
    data::TRMSRV& srv = *session.RMSRV();
    offers::DbConstructionStore store(srv);

    // Three orders of 2, 1 and 2 windows, stored as they come from an order file: not yet priced.
    const std::vector<int> counts{2, 1, 2};
    std::vector<long long> orders;
    {
        offers::OffersWrite w(srv);
        for (std::size_t o = 0; o < counts.size(); ++o) {
            const long long id = srv.GenIdOffers(QStringLiteral("offers"));
            fb::execute(w.tr(),
                        QStringLiteral("insert into OFFERS (ID, NONAKL, ACTDATE, ZTYPE, ZSUM, ZSQR, ZQTY, OE) "
                                       "values (?, ?, ?, 0, 0, 0, 0, 0)"),
                        {id, 101 + int(o), QDateTime::currentDateTime()});
            orders.push_back(id);
            for (int k = 0; k < counts[o]; ++k) {
                offers::StoredConstruction c;
                c.orderId = id;
                c.model = testsupport::demoWindow(QStringLiteral("4-16-4"), 1 + k);
                c.withSideRows = false;
                store.insertConstruction(w, c);
            }
        }
        w.commit();
    }

    const auto stored = [&] {
        std::vector<Stored> out;
        for (long long order : orders)
            for (long long id : store.constructionIds(order)) {
                geometry::ModelGeometry m;
                panel::PanelChoices c;
                catalogue::ConstructionSideValues side;
                catalogue::LoadModelFromBytes(store.model(id), m, c, side);
                out.push_back({c.glazingText, offers::constructionTotals(store.LoadConstructionLists(id)).sum});
            }
        return out;
    };
    const auto orderSum = [&](long long order) {
        return fb::selectValue(srv.transaction(data::DbOffers), QStringLiteral("select ZSUM from OFFERS where ID = ?"),
                               {order})
            .value_or(0)
            .toDouble();
    };
    const auto auditRows = [&] {
        srv.EnsureOfferStatTable();
        return fb::selectValue(srv.transaction(data::DbOffers),
                               QStringLiteral("select count(*) from OFFERSSTAT where ZMAKE = 2"))
            .value_or(0)
            .toInt();
    };

    std::vector<Stored> recalculated, changed, afterStop;
    std::map<long long, double> sumsRecalculated, sumsChanged, sumsAfterStop;
    int auditBefore = 0, auditAfter = 0;
    QStringList stopMessage;
    int editorShown = 0;
    int stopAt = -1;

    catalogue::MainWindowRun run;
    run.buildNo = 7;
    run.batchProgress = [&stopAt] { return std::make_unique<StoppingProgress>(stopAt); };
    run.batchEditor = [&editorShown](catalogue::ReloadWindows& w) {
        // The user picks the other glazing on the first construction's panel.
        ++editorShown;
        w.choices().glazingText = w.choices().glazingText == QStringLiteral("4-16-4") ? QStringLiteral("4i-16-4")
                                                                                   : QStringLiteral("4-16-4");
        if (w.panel())
            w.panel()->run(catalogue::ConstructionPanelHost::Action::FilterP);
    };
    run.browserShown = [&](offers::TViewOffersF& browser) {
        dataset::DataSet& o = *session.DM()->offers;
        components::TBookmarkList& selection = browser.KDBGrid1->SelectedRows();
        o.refresh(); // the orders were stored after the session opened its list
        const auto selectAll = [&] {
            selection.Clear();
            for (long long id : orders)
                if (o.locate(QStringLiteral("ID"), id))
                    selection.SetCurrentRowSelected(true);
        };
        selectAll();
        browser.qaction(QStringLiteral("RecalcOfA"))->trigger();
        recalculated = stored();
        for (long long id : orders)
            sumsRecalculated[id] = orderSum(id);

        auditBefore = auditRows();
        selectAll();
        browser.qaction(QStringLiteral("ChPaneA"))->trigger();
        changed = stored();
        for (long long id : orders)
            sumsChanged[id] = orderSum(id);
        auditAfter = auditRows();

        // Back to 4-16-4, stopped before the third construction.
        stopAt = 2;
        prompt.warnings.clear();
        selectAll();
        browser.qaction(QStringLiteral("ChPaneA"))->trigger();
        afterStop = stored();
        for (long long id : orders)
            sumsAfterStop[id] = orderSum(id);
        stopMessage = prompt.warnings;
        browser.accept();
    };
    run.started = [](catalogue::Tmain& window) {
        QTimer::singleShot(0, &window, [&window] {
            window.action(catalogue::MainAction::OffersView)->trigger();
            window.close();
        });
    };
    catalogue::runMainWindow(session, run);
    QDir::setCurrent(previous);

    EXPECT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
    ASSERT_EQ(recalculated.size(), 5u);
    ASSERT_EQ(changed.size(), 5u);
    ASSERT_EQ(afterStop.size(), 5u);

    // Recalculation priced every construction, and each order holds the sum of its own.
    std::size_t k = 0;
    for (std::size_t o = 0; o < orders.size(); ++o) {
        double sum = 0;
        for (int i = 0; i < counts[o]; ++i, ++k) {
            EXPECT_GT(recalculated[k].price, 0) << "construction " << k;
            sum += recalculated[k].price;
        }
        EXPECT_NEAR(sumsRecalculated[orders[o]], sum, 0.005) << "order " << o;
    }
    EXPECT_TRUE(prompt.infos.contains(QStringLiteral("Операция выполена успешно")));

    // The glazing of all five changed, asked once; priced again and written back.
    EXPECT_EQ(editorShown, 2); // once per run
    // Worked by hand: a window holds two glazing units of 0.6993 m², 1.3986 m² of 4-16-4 at 28.00
    // per m² = 39.16 (rounded to hundredths); the demo price list has no material for 4i-16-4, so
    // each window's price drops by 39.16 per piece: 277.87 -> 238.71, and 540.75 -> 462.43 for two.
    const std::vector<int> quantities{1, 2, 1, 1, 2};
    for (std::size_t i = 0; i < changed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(changed[i].glazing, QStringLiteral("4i-16-4"));
        EXPECT_NEAR(recalculated[i].price - changed[i].price, 39.16 * quantities[i], 0.011);
        EXPECT_NEAR(changed[i].price, quantities[i] == 1 ? 238.71 : 462.43, 0.005);
    }
    EXPECT_TRUE(prompt.infos.contains(QStringLiteral("Стеклопакеты изменены!")));
    EXPECT_EQ(auditAfter - auditBefore, 5);
    k = 0;
    for (std::size_t o = 0; o < orders.size(); ++o) {
        double sum = 0;
        for (int i = 0; i < counts[o]; ++i, ++k)
            sum += changed[k].price;
        EXPECT_NEAR(sumsChanged[orders[o]], sum, 0.005) << "order " << o;
    }

    // Stopped before the third: the first two back at 4-16-4 with their first prices, the others
    // as the run before left them, every order's sum the sum of what it now stores.
    for (std::size_t i = 0; i < afterStop.size(); ++i) {
        SCOPED_TRACE(i);
        const Stored& expected = i < 2 ? recalculated[i] : changed[i];
        EXPECT_EQ(afterStop[i].glazing, expected.glazing);
        EXPECT_NEAR(afterStop[i].price, expected.price, 0.005);
    }
    k = 0;
    for (std::size_t o = 0; o < orders.size(); ++o) {
        double sum = 0;
        for (int i = 0; i < counts[o]; ++i, ++k)
            sum += afterStop[k].price;
        EXPECT_NEAR(sumsAfterStop[orders[o]], sum, 0.005) << "order " << o;
    }
    ASSERT_EQ(stopMessage.size(), 1);
    EXPECT_TRUE(stopMessage.front().contains(QStringLiteral("Изменены конструкции: заказ № 101: 1, 2")))
        << stopMessage.front().toStdString();
    EXPECT_TRUE(stopMessage.front().contains(QStringLiteral("Не изменены: заказ № 102: 1; заказ № 103: 1, 2")))
        << stopMessage.front().toStdString();
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
