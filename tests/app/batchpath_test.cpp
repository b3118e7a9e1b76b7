// The order browser's batch changes on the demo databases through the real main window, browser
// and construction panel: three orders recalculated, the glazing of all their constructions
// changed at once with the price each construction and order must then have, the audit rows, and a
// run stopped midway that keeps exactly the constructions it finished. A batch that changed
// constructions without storing them, stored half a construction, or left the orders' sums behind
// fails here although each library passes alone.
#include "app/serverlogin.h"
#include "app/session.h"
#include "constructionfile/constructionfile.h"
#include "catalogue/modelgenerator.h"
#include "app/ui/mainwindowrun.h"
#include "app/ui/sessionpanels.h"
#include "catalogue/storedmodel.h"
#include "app/mainwindowstate.h"
#include "app/ui/mainwindow.h"
#include "components/ui/datagrid.h"
#include "data/jpegcodec.h"
#include "data/shippeddatabases.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "orders/bufferrecalculator.h"
#include "orders/orderconstructionstore.h"
#include "panel/offerbuffer.h"
#include "panel/panelsession.h"
#include "orders/orderbatch.h"
#include "orders/ui/batchwindows.h"
#include "orders/ui/orderbrowserwindow.h"
#include "panel/ui/panelwindow.h"
#include "panel/ui/constructionpanelwindow.h"
#include "panel/ui/pricewindow.h"
#include "panel/ui/pricegroupwindow.h"
#include "base/accesscheck.h"
#include "platform/fb/fb.h"
#include "platform/report/preparedreport.h"
#include "platform/settings/registry.h"
#include "editorrobot.h"
#include "reports/ui/workbookwindow.h"
#include "reports/glasscuttingoptions.h"
#include "reports/scriptlibrary.h"
#include "reports/scripttable.h"
#include "reports/ui/glasscuttingdialog.h"
#include "platform/script/pascalengine.h"
#include "support/demowindow.h"
#include "support/tempdb.h"

#include <QAction>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <variant>

namespace {

class ScriptedPrompt : public base::Prompt {
public:
    QStringList infos, warnings, errors, questions;
    std::function<bool(const QString&)> answer; // Yes unless it says otherwise
    void info(const QString& m) override { infos << m; }
    void warning(const QString& m) override { warnings << m; }
    void error(const QString& m) override { errors << m; }
    bool question(const QString& q) override {
        questions << q;
        return !answer || answer(q);
    }
    bool password(const base::PasswordRequest&) override { return true; }
};

// A progress window that stops the run before construction `stopAt` (never when negative).
class StoppingProgress : public orders::BatchProgress {
public:
    explicit StoppingProgress(int stopAt) : stopAt_(stopAt) {}
    bool next(int index, const QString&) override { return stopAt_ < 0 || index < stopAt_; }

private:
    int stopAt_;
};


// The demo databases, a session on them and orders of stored, not yet priced constructions; run()
// starts the real main window, opens "Заказы" and hands the browser to the test's steps.
struct Program {
    testsupport::TempFolder databases;
    QTemporaryDir work;
    QString previous = QDir::currentPath();
    std::unique_ptr<settings::Registry> registry;
    ScriptedPrompt prompt;
    std::unique_ptr<app::Session> session;
    std::unique_ptr<orders::DbConstructionStore> store;

    // prepare: changes the demo databases before the session opens them.
    explicit Program(const std::function<void(data::TRMSRV&)>& prepare = {}) {
        data::createShippedDatabases(databases.path());
        if (prepare) {
            data::TRMSRV raw;
            raw.DbFolderGlobal = databases.path();
            raw.DbFolderOffers = databases.path();
            if (raw.Login("DEMO", "demo") != 0)
                throw std::runtime_error("login failed");
            prepare(raw);
        }
        QDir::setCurrent(work.path());
        registry = std::make_unique<settings::Registry>(work.filePath(QStringLiteral("registry.ini")));
        auto db = std::make_unique<app::ServerModuleLogin>();
        app::ConnectionTarget target;
        target.folderGlobal = databases.path();
        target.folderOffers = databases.path();
        db->setTarget(target);
        if (!db->login("DEMO", "demo"))
            throw std::runtime_error("login failed");
        app::LoginContext context;
        context.userName = QStringLiteral("DEMO");
        session = std::make_unique<app::Session>(context, std::move(db), app::Session::Services{prompt, *registry, {}});
        store = std::make_unique<orders::DbConstructionStore>(srv());
    }
    ~Program() {
        store.reset();
        session.reset();
        QDir::setCurrent(previous);
    }
    data::TRMSRV& srv() { return *session->RMSRV(); }

    // An order numbered `number` of the given stored constructions.
    long long order(int number, const std::vector<QByteArray>& models) {
        orders::OffersWrite w(srv());
        const long long id = srv().GenIdOffers(QStringLiteral("offers"));
        fb::execute(w.tr(),
                    QStringLiteral("insert into OFFERS (ID, NONAKL, ACTDATE, ZTYPE, ZSUM, ZSQR, ZQTY, OE) "
                                   "values (?, ?, ?, 0, 0, 0, 0, 0)"),
                    {id, number, QDateTime::currentDateTime()});
        for (const QByteArray& m : models) {
            orders::StoredConstruction c;
            c.orderId = id;
            c.model = m;
            c.withSideRows = false;
            store->insertConstruction(w, c);
        }
        w.commit();
        return id;
    }

    void run(app::MainWindowRun& r, const std::function<void(orders::OrderBrowserWindow&)>& steps) {
        r.buildNo = 7;
        r.browserShown = [this, &steps](orders::OrderBrowserWindow& browser) {
            session->DM()->offers->refresh(); // the orders were stored after the session opened its list
            steps(browser);
            browser.accept();
        };
        r.started = [](app::MainWindow& window) {
            QTimer::singleShot(0, &window, [&window] {
                window.action(app::MainAction::OffersView)->trigger();
                window.close();
            });
        };
        app::runMainWindow(*session, r);
    }

    // Selects the orders in the browser's grid, in this order.
    void select(orders::OrderBrowserWindow& browser, const std::vector<long long>& orders) {
        dataset::DataSet& o = *session->DM()->offers;
        components::TBookmarkList& selection = browser.KDBGrid1->SelectedRows();
        selection.Clear();
        for (long long id : orders)
            if (o.locate(QStringLiteral("ID"), id))
                selection.SetCurrentRowSelected(true);
    }

    QVariant value(const QString& sql, const std::vector<QVariant>& params = {}) {
        return fb::selectValue(srv().transaction(data::DbOffers), sql, params).value_or(QVariant());
    }
};

QStringList texts(const report::PreparedReport& r) {
    QStringList out;
    for (const report::PreparedPage& p : r.pages)
        for (const report::PreparedItem& i : p.items)
            if (const auto* t = std::get_if<report::PreparedText>(&i))
                out << t->text;
    return out;
}

struct Stored {
    QString glazing;
    double price = 0;
};

// Answers the modal windows an action opens (the browser itself aside), one per tick, and keeps
// the class names of those it saw.
struct ModalAnswers {
    QTimer timer;
    QStringList seen;
    std::function<void(QDialog&)> answer;
    ModalAnswers() {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || qobject_cast<orders::OrderBrowserWindow*>(d))
                return;
            seen << QString::fromLatin1(d->metaObject()->className());
            if (answer)
                answer(*d);
            else
                d->reject();
        });
        timer.start();
    }
};

// Every cell text of the tables of a window.
QStringList cellTexts(QWidget& w) {
    QStringList out;
    for (QTableWidget* t : w.findChildren<QTableWidget*>())
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (QTableWidgetItem* i = t->item(r, c))
                    out << i->text();
    return out;
}

// Choices stored with each construction of an order, in order.
std::vector<panel::PanelChoices> storedChoices(orders::DbConstructionStore& store, long long order) {
    std::vector<panel::PanelChoices> out;
    for (long long id : store.constructionIds(order)) {
        geometry::ModelGeometry m;
        panel::PanelChoices c;
        catalogue::ConstructionSideValues side;
        catalogue::LoadModelFromBytes(store.model(id), m, c, side);
        out.push_back(c);
    }
    return out;
}

} // namespace

// A glazing change over the still selected rows of the grid would reprice and rewrite other
// customers' orders: it changes the current order only; the recalculation goes over the selection.
TEST(BatchPath, GlazingOfTheCurrentOrderChangedWhateverIsSelectedAndAStoppedRunKeepsWhatItFinished) {
    Program p;
    data::TRMSRV& srv = p.srv();
    orders::DbConstructionStore& store = *p.store;
    ScriptedPrompt& prompt = p.prompt;

    // Three orders of 2, 1 and 2 windows, stored as they come from an order file: not yet priced.
    const std::vector<int> counts{2, 1, 2};
    std::vector<long long> orders;
    for (std::size_t o = 0; o < counts.size(); ++o) {
        std::vector<QByteArray> models;
        for (int k = 0; k < counts[o]; ++k)
            models.push_back(testsupport::demoWindow(QStringLiteral("4-16-4"), 1 + k));
        orders.push_back(p.order(101 + int(o), models));
    }

    const auto stored = [&] {
        std::vector<Stored> out;
        for (long long order : orders)
            for (long long id : store.constructionIds(order)) {
                geometry::ModelGeometry m;
                panel::PanelChoices c;
                catalogue::ConstructionSideValues side;
                catalogue::LoadModelFromBytes(store.model(id), m, c, side);
                out.push_back({c.glazingText, orders::constructionTotals(store.LoadConstructionLists(id)).sum});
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
    Stored fixedEdit, plainEdit;
    std::map<long long, double> sumsRecalculated, sumsChanged, sumsAfterStop;
    int auditBefore = 0, auditAfter = 0;
    QStringList stopMessage;
    int editorShown = 0;
    int stopAt = -1;

    app::MainWindowRun run;
    run.batchProgress = [&stopAt] { return std::make_unique<StoppingProgress>(stopAt); };
    run.batchEditor = [&editorShown](catalogue::ReloadWindows& w) {
        // The user picks the other glazing on the first construction's panel.
        ++editorShown;
        w.choices().glazingText = w.choices().glazingText == QStringLiteral("4-16-4") ? QStringLiteral("4i-16-4")
                                                                                   : QStringLiteral("4-16-4");
        if (w.panel())
            w.panel()->run(catalogue::ConstructionPanelHost::Action::FilterP);
    };
    p.run(run, [&](orders::OrderBrowserWindow& browser) {
        const auto selectAll = [&] { p.select(browser, orders); };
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

        // Back to 4-16-4, stopped before the current order's second construction.
        stopAt = 1;
        prompt.warnings.clear();
        selectAll();
        browser.qaction(QStringLiteral("ChPaneA"))->trigger();
        afterStop = stored();
        for (long long id : orders)
            sumsAfterStop[id] = orderSum(id);
        stopMessage = prompt.warnings;

        // The third construction (order 102, still at 4-16-4) opened by the user: first with its price
        // fixed, then plainly; each time the user switches it back to the other glazing.
        stopAt = -1;
        dataset::DataSet& o = *p.session->DM()->offers;
        o.locate(QStringLiteral("ID"), orders[1]);
        p.session->DM()->ds_offersDataChange();
        browser.qaction(QStringLiteral("FixCPriceA"))->trigger();
        fixedEdit = stored()[2];
        browser.qaction(QStringLiteral("EditModelA"))->trigger();
        plainEdit = stored()[2];
    });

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

    // All three orders selected, 103 current: only its two windows changed, asked once; priced
    // again and written back. Orders 101 and 102 keep their glazing, prices and sums.
    EXPECT_EQ(editorShown, 4); // once per run, and for each of the two single edits
    // "Редактировать с фиксацией цены" keeps the price the construction was sold at; a later
    // "Редактировать" stores the price of what it now is.
    EXPECT_EQ(fixedEdit.glazing, QStringLiteral("4i-16-4"));
    EXPECT_NEAR(fixedEdit.price, 256.17, 0.005);
    EXPECT_EQ(plainEdit.glazing, QStringLiteral("4-16-4"));
    EXPECT_NEAR(plainEdit.price, 256.17, 0.005);
    EXPECT_EQ(prompt.questions.count(QStringLiteral("Сохранить изменения в заказе?")), 2);
    // Worked by hand: a window holds two glazing units of 0.6993 m², 1.3986 m² of 4-16-4 at 28.00
    // per m² = 39.1608; the demo prices 4i-16-4 at 34.00 per m², 47.5524, so each window's price
    // rises by 8.3916 per piece: 256.174224 -> 264.565824, 264.57, and for two, each piece
    // assembled and packed (2 x 256.174224 = 512.348448), 512.348448 + 2 x 8.3916 = 529.131648, 529.13.
    const std::vector<int> quantities{1, 2, 1, 1, 2};
    for (std::size_t i = 0; i < changed.size(); ++i) {
        SCOPED_TRACE(i);
        if (i < 3) { // orders 101 and 102
            EXPECT_EQ(changed[i].glazing, QStringLiteral("4-16-4"));
            EXPECT_NEAR(changed[i].price, recalculated[i].price, 0.005);
            continue;
        }
        EXPECT_EQ(changed[i].glazing, QStringLiteral("4i-16-4"));
        EXPECT_NEAR(changed[i].price - recalculated[i].price, 8.3916 * quantities[i], 0.011);
        EXPECT_NEAR(changed[i].price, quantities[i] == 1 ? 264.57 : 529.13, 0.005);
    }
    EXPECT_TRUE(prompt.infos.contains(QStringLiteral("Стеклопакеты изменены!")));
    EXPECT_EQ(auditAfter - auditBefore, 2);
    EXPECT_NEAR(sumsChanged[orders[0]], sumsRecalculated[orders[0]], 0.005);
    EXPECT_NEAR(sumsChanged[orders[1]], sumsRecalculated[orders[1]], 0.005);
    k = 0;
    for (std::size_t o = 0; o < orders.size(); ++o) {
        double sum = 0;
        for (int i = 0; i < counts[o]; ++i, ++k)
            sum += changed[k].price;
        EXPECT_NEAR(sumsChanged[orders[o]], sum, 0.005) << "order " << o;
    }

    // Stopped before order 103's second window: its first back at 4-16-4 with its first price,
    // the second as the run before left it, every order's sum the sum of what it now stores.
    for (std::size_t i = 0; i < afterStop.size(); ++i) {
        SCOPED_TRACE(i);
        const Stored& expected = i < 4 ? recalculated[i] : changed[i];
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
    EXPECT_TRUE(stopMessage.front().contains(QStringLiteral("Изменены конструкции: заказ № 103: 1")))
        << stopMessage.front().toStdString();
    EXPECT_TRUE(stopMessage.front().contains(QStringLiteral("Не изменены: заказ № 103: 2")))
        << stopMessage.front().toStdString();
}

// Before, "Изменить скидки" showed no price dialog, changed nothing and still said "Скидки изменены!".
// Now the price dialog (without its pricing buttons) comes up once, on the first construction, and
// its discount reaches every construction of the selected orders, priced and stored with it; the
// dialog cancelled changes nothing and does not claim success.
TEST(BatchPath, DiscountsOfSelectedOrdersChangeThroughThePriceDialog) {
    Program p;
    const long long one = p.order(501, {testsupport::demoWindow(QStringLiteral("4-16-4"), 1)});
    const long long two = p.order(502, {testsupport::demoWindow(QStringLiteral("4-16-4"), 1),
                                        testsupport::demoWindow(QStringLiteral("4-16-4"), 1)});
    const std::vector<long long> orders{one, two};
    struct State {
        std::vector<int> discounts;
        std::vector<double> prices, sums;
    };
    const auto state = [&] {
        State s;
        for (long long order : orders) {
            for (const panel::PanelChoices& c : storedChoices(*p.store, order))
                s.discounts.push_back(c.discounts[0]);
            for (long long id : p.store->constructionIds(order))
                s.prices.push_back(orders::constructionTotals(p.store->LoadConstructionLists(id)).sum);
            s.sums.push_back(p.value(QStringLiteral("select ZSUM from OFFERS where ID = ?"), {order}).toDouble());
        }
        return s;
    };

    int priceDialogs = 0;
    bool pricingButtonsShown = true;
    int discount = 10;
    bool cancel = false;
    ModalAnswers answers;
    answers.answer = [&](QDialog& d) {
        auto* price = qobject_cast<panel::PriceWindow*>(&d);
        if (!price) {
            d.reject();
            return;
        }
        ++priceDialogs;
        pricingButtonsShown = price->BitBtn2->isVisibleTo(price) || price->BitBtn1->isVisibleTo(price);
        price->Spins[0]->setValue(discount); // "Изделие"
        (cancel ? price->CancelButton : price->OkButton)->click();
    };
    State recalculated, changed, cancelled;
    QStringList doneAfterChange, errorsAfterCancel;
    app::MainWindowRun run;
    run.batchProgress = [] { return std::make_unique<StoppingProgress>(-1); };
    p.run(run, [&](orders::OrderBrowserWindow& browser) {
        p.select(browser, orders);
        browser.qaction(QStringLiteral("RecalcOfA"))->trigger();
        recalculated = state();
        p.select(browser, orders);
        browser.qaction(QStringLiteral("ChRedA"))->trigger();
        changed = state();
        doneAfterChange = p.prompt.infos;
        p.prompt.infos.clear();
        cancel = true;
        discount = 20;
        p.select(browser, orders);
        browser.qaction(QStringLiteral("ChRedA"))->trigger();
        cancelled = state();
        errorsAfterCancel = p.prompt.errors;
    });

    EXPECT_EQ(priceDialogs, 2); // once per run
    EXPECT_FALSE(pricingButtonsShown);
    ASSERT_EQ(recalculated.prices.size(), 3u);
    ASSERT_EQ(changed.prices.size(), 3u);
    // Worked by hand (see PanelPath): the window's materials are 256.17 and nothing else is priced,
    // so without discounts it costs 256.17; 10 % off the product: 0.9 x 256.17 = 230.553 -> 230.55.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recalculated.discounts[i], 0);
        EXPECT_NEAR(recalculated.prices[i], 256.17, 0.005);
        EXPECT_EQ(changed.discounts[i], 10);
        EXPECT_NEAR(changed.prices[i], 230.55, 0.005);
    }
    EXPECT_NEAR(changed.sums[0], 230.55, 0.005);
    EXPECT_NEAR(changed.sums[1], 461.10, 0.005); // 2 x 230.55
    EXPECT_TRUE(doneAfterChange.contains(QStringLiteral("Скидки изменены!")));

    // Cancelled: every construction and sum as before, an error instead of the done message.
    EXPECT_EQ(cancelled.discounts, changed.discounts);
    EXPECT_EQ(cancelled.prices, changed.prices);
    EXPECT_EQ(cancelled.sums, changed.sums);
    EXPECT_FALSE(p.prompt.infos.contains(QStringLiteral("Скидки изменены!")));
    ASSERT_EQ(errorsAfterCancel.size(), 1) << errorsAfterCancel.join(u'\n').toStdString();
    EXPECT_TRUE(errorsAfterCancel.front().contains(QStringLiteral("Изменены конструкции: нет")))
        << errorsAfterCancel.front().toStdString();
}

// Before, list 7's last entry was always 0, so every order priced by the panel had OE 0 and the
// readiness planning by OE counted nothing. A firm's rule group "OE" of 1.5 work units per part, in
// place of the demo's one unit: each window (one part) keeps 1.5, and an order of two windows
// 2 x 1.5 = 3.
TEST(BatchPath, OrdersKeepTheWorkUnitsOfTheirConstructions) {
    Program p([](data::TRMSRV& srv) {
        fb::Transaction& g = srv.transaction(data::DbGlobal);
        fb::execute(g, QStringLiteral("delete from LINKS where G_PID in (select ID from GOODS where NAME = 'OE')"));
        fb::execute(g, QStringLiteral("delete from GOODS where NAME = 'OE'"));
        fb::execute(g, QStringLiteral(
                           "insert into GOODS (ID, PID, NAME, MAT_NAME, MAT_EXPR, MAT_TYPE, MAT_WEIGHT, "
                           "MAT_RECYCLERS, MAT_RULE, ART, EDIZM, ZGROUP, GOODP_O, GOODP_O1, GOODP_O5, GOODP_I, "
                           "GOODP_IN, MATGROUP, ARTICUL, MINREC, PRICE_1, PRICE_2, PRICE_3, PRICE_GROUP) values "
                           "(300, 7, 'Трудоемкость окна', 'Трудоемкость окна', '1.5', 1, 0, 0, '', 0, 'ед', 0, "
                           "0, 0, 0, NULL, 0, 'Работы', '', 0, 0, 0, 0, 0)"));
        fb::execute(g, QStringLiteral(
                           "insert into GOODS (ID, PID, NAME, MAT_NAME, MAT_EXPR, MAT_TYPE, MAT_WEIGHT, "
                           "MAT_RECYCLERS, MAT_RULE, ART, EDIZM, ZGROUP, GOODP_O, GOODP_O1, GOODP_O5, GOODP_I, "
                           "GOODP_IN, MATGROUP, ARTICUL, MINREC, PRICE_1, PRICE_2, PRICE_3, PRICE_GROUP) values "
                           "(301, 8, 'OE', 'OE', '', 0, 0, 0, '', 0, '', 0, 0, 0, 0, NULL, NULL, 'Правила', '', 0, "
                           "0, 0, 0, 0)"));
        fb::execute(g, QStringLiteral("insert into LINKS (ID, G_ID, G_PID, QTY, CONFEXPR) values (300, 300, 301, 1, '')"));
        g.commit();
    });
    const long long order = p.order(601, {testsupport::demoWindow(), testsupport::demoWindow()});
    app::MainWindowRun run;
    run.batchProgress = [] { return std::make_unique<StoppingProgress>(-1); };
    p.run(run, [&](orders::OrderBrowserWindow& browser) {
        p.select(browser, {order});
        browser.qaction(QStringLiteral("RecalcOfA"))->trigger();
    });
    EXPECT_TRUE(p.prompt.errors.isEmpty()) << p.prompt.errors.join(u'\n').toStdString();
    for (long long id : p.store->constructionIds(order))
        EXPECT_NEAR(orders::constructionTotals(p.store->LoadConstructionLists(id)).oe, 1.5, 1e-9) << id;
    EXPECT_NEAR(p.value(QStringLiteral("select OE from OFFERS where ID = ?"), {order}).toDouble(), 3.0, 1e-9);
}

// Before, every panel kept a copy of the group markups made when it was created: a markup set in
// "Настройки" from the open panel priced nothing until the next construction. Now the panel's next
// pricing takes it, in the summary's price and in the price dialog's "Цена" alike.
TEST(BatchPath, MarkupSetInSettingsWhileThePanelIsOpenRepricesIt) {
    Program p;
    std::array<int, 6> discounts{}, markups{};
    QString requisites;
    geometry::ModelGeometry model;
    app::SessionPanels::Options options;
    options.groupDiscounts = &discounts;
    options.groupMarkups = &markups;
    // As the main window's "Настройки": the real dialog over the main window's values.
    options.settings = [&] {
        const panel::PriceGroupSettingsInputs in{p.srv(), p.session->DM(), discounts, markups, requisites, {}};
        panel::ShowPriceGroupSettings(in, p.prompt, QApplication::activeWindow());
    };
    app::SessionPanels panels(*p.session, model, options);
    std::unique_ptr<catalogue::ReloadWindows> windows = panels.perModel().reloadWindows()();
    catalogue::LoadModelFromBytes(testsupport::demoWindow(), windows->model(), windows->choices(), windows->side());
    auto* panelWindow = dynamic_cast<panel::PanelWindow*>(windows->panel());
    ASSERT_TRUE(panelWindow);
    panel::ConstructionPanelWindow& ctrl = panelWindow->window();
    ctrl.show();
    ctrl.PageControl1->setCurrentIndex(int(panel::PanelTab::Summary));
    auto* price = ctrl.findChild<QLabel*>(QStringLiteral("price"));
    ASSERT_TRUE(price);
    const auto shown = [price] { return price->text().replace(u',', u'.'); };

    ctrl.BitBtn11->click(); // "Чертёж"
    const QString before = shown();

    ModalAnswers answers;
    answers.answer = [&](QDialog& d) {
        if (auto* settings = qobject_cast<panel::PriceGroupWindow*>(&d)) {
            settings->i[0]->setValue(10); // "Наценка, %" of "Изделие"
            settings->BitBtn1->click();
        } else if (auto* dialog = qobject_cast<panel::PriceWindow*>(&d)) {
            dialog->BitBtn2->click(); // "Цена"
            dialog->accept();
        } else {
            d.reject();
        }
    };
    ctrl.SettingsA->trigger();
    const QString afterSettings = shown();
    ctrl.BitBtn11->click();
    const QString after = shown();
    p.prompt.infos.clear();
    ctrl.CPButton->click(); // "Расчет цены", then "Цена"
    ctrl.hide();

    EXPECT_TRUE(p.prompt.errors.isEmpty()) << p.prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(markups[0], 10);
    EXPECT_EQ(before, QStringLiteral("Цена: 256.17"));
    EXPECT_EQ(afterSettings, QStringLiteral("Конструкция не рассчитана")); // priced anew only on request
    // Every row of the material list is group 0, marked up 10 %: 1.1 x 256.174224 = 281.79165 -> 281.79.
    EXPECT_EQ(after, QStringLiteral("Цена: 281.79"));
    ASSERT_EQ(p.prompt.infos.size(), 1) << p.prompt.infos.join(u'\n').toStdString();
    EXPECT_EQ(QString(p.prompt.infos.front()).replace(u',', u'.'),
              QStringLiteral("Цена данной конструкции: 281.79"));
}

// Before, the summary's "Цена:" kept the price from before the price dialog while the dialog was
// open in front of it: the dialog said the discounted price, the panel beside it the old one. It
// follows the dialog's "Цена" at once, and the dialog's values once it is closed.
TEST(BatchPath, TheSummarysPriceFollowsThePriceDialog) {
    for (bool pricedInTheDialog : {true, false}) {
        SCOPED_TRACE(pricedInTheDialog);
        Program p;
        geometry::ModelGeometry model;
        app::SessionPanels panels(*p.session, model, {});
        std::unique_ptr<catalogue::ReloadWindows> windows = panels.perModel().reloadWindows()();
        catalogue::LoadModelFromBytes(testsupport::demoWindow(), windows->model(), windows->choices(),
                                      windows->side());
        auto* panelWindow = dynamic_cast<panel::PanelWindow*>(windows->panel());
        ASSERT_TRUE(panelWindow);
        panel::ConstructionPanelWindow& ctrl = panelWindow->window();
        ctrl.show();
        ctrl.PageControl1->setCurrentIndex(int(panel::PanelTab::Summary));
        auto* price = ctrl.findChild<QLabel*>(QStringLiteral("price"));
        ASSERT_TRUE(price);
        ctrl.BitBtn11->click(); // "Чертёж"
        const QString before = price->text().replace(u',', u'.');
        QString duringDialog;

        ModalAnswers answers;
        answers.answer = [&](QDialog& d) {
            if (auto* dialog = qobject_cast<panel::PriceWindow*>(&d)) {
                dialog->Spins[0]->setValue(7); // the product's discount, %
                if (pricedInTheDialog) {
                    dialog->BitBtn2->click(); // "Цена"
                    duringDialog = price->text().replace(u',', u'.');
                }
                dialog->accept();
            } else {
                d.reject();
            }
        };
        p.prompt.infos.clear();
        ctrl.CPButton->click(); // "Расчет цены"
        const QString after = price->text().replace(u',', u'.');
        ctrl.hide();

        EXPECT_TRUE(p.prompt.errors.isEmpty()) << p.prompt.errors.join(u'\n').toStdString();
        // The demo window 1400 x 1400 at the demo's prices (worked in PanelPath): 256.174224.
        EXPECT_EQ(before, QStringLiteral("Цена: 256.17"));
        if (pricedInTheDialog) {
            ASSERT_EQ(p.prompt.infos.size(), 1) << p.prompt.infos.join(u'\n').toStdString();
            // Every row of the material list is the product's: 256.174224 x (1 - 0.07) = 238.242028 -> 238.24.
            EXPECT_EQ(QString(p.prompt.infos.front()).replace(u',', u'.'),
                      QStringLiteral("Цена данной конструкции: 238.24"));
            EXPECT_EQ(duringDialog, QStringLiteral("Цена: 238.24"));
            EXPECT_EQ(after, QStringLiteral("Цена: 238.24"));
        } else {
            EXPECT_EQ(after, QStringLiteral("Цена: 238.24")); // the summary prices the dialog's values
        }
    }
}

// Before, a signal that ended the program (SIGTERM, SIGHUP) lost the construction open in the panel
// while the buffer was kept: a changed construction is put into the buffer as the panel closes, an
// unchanged one is not, and nothing is asked.
TEST(BatchPath, APanelClosedByTheProgramsEndKeepsItsChangedConstructionInTheBuffer) {
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        Program p;
        bool ending = false;
        p.session->panels().ending = [&ending] { return ending; };
        geometry::ModelGeometry model;
        app::SessionPanels panels(*p.session, model, {});
        std::unique_ptr<catalogue::ReloadWindows> windows = panels.perModel().reloadWindows()();
        catalogue::LoadModelFromBytes(testsupport::demoWindow(), windows->model(), windows->choices(),
                                      windows->side());
        auto* panelWindow = dynamic_cast<panel::PanelWindow*>(windows->panel());
        ASSERT_TRUE(panelWindow);
        panel::ConstructionPanelWindow& ctrl = panelWindow->window();
        // A discount the price dialog kept from the previous construction is no change made here.
        panelWindow->priceDialog().SpinEdit[0] = 7;
        QTimer::singleShot(100, &ctrl, [&] {
            if (changed)
                ctrl.SpinEdit1->setValue(2); // "Количество"
            // As the signal's ending does: the open window is closed, questions answer themselves.
            ending = true;
            ctrl.close();
        });
        p.prompt.questions.clear();
        panelWindow->showModal();
        panel::OfferBuffer& buffer = p.session->panels().buffer;
        EXPECT_TRUE(p.prompt.errors.isEmpty()) << p.prompt.errors.join(u'\n').toStdString();
        EXPECT_TRUE(p.prompt.questions.isEmpty()) << p.prompt.questions.join(u'\n').toStdString();
        ASSERT_EQ(buffer.count(), changed ? 1 : 0);
        ASSERT_EQ(buffer.bufferFiles().size(), changed ? 1 : 0);
        if (changed) {
            // The file on disk is the changed construction: two pieces.
            geometry::ModelGeometry stored;
            panel::PanelChoices choices;
            catalogue::ConstructionSideValues side;
            catalogue::LoadModelFromBytes(panel::OfferBuffer::readBufferFile(buffer.bufferFiles()[0]), stored,
                                          choices, side);
            EXPECT_EQ(choices.quantity, 2);
        }
    }
}

// A discount set in "Настройки" is the price groups' discount of the pricing rules, not a value of
// the price dialog (whose own spins are kept per firm apart): without this, the settings discount
// could reach no price, or the wrong group's, and nobody would see it.
TEST(BatchPath, DiscountSetInSettingsIsTheGroupsDiscountOfThePricingAndNotThePriceDialogs) {
    Program p;
    std::array<int, 6> discounts{}, markups{};
    QString requisites;
    geometry::ModelGeometry model;
    app::SessionPanels::Options options;
    options.groupDiscounts = &discounts;
    options.groupMarkups = &markups;
    options.settings = [&] {
        const panel::PriceGroupSettingsInputs in{p.srv(), p.session->DM(), discounts, markups, requisites, {}};
        panel::ShowPriceGroupSettings(in, p.prompt, QApplication::activeWindow());
    };
    app::SessionPanels panels(*p.session, model, options);
    std::unique_ptr<catalogue::ReloadWindows> windows = panels.perModel().reloadWindows()();
    catalogue::LoadModelFromBytes(testsupport::demoWindow(), windows->model(), windows->choices(), windows->side());
    auto* panelWindow = dynamic_cast<panel::PanelWindow*>(windows->panel());
    ASSERT_TRUE(panelWindow);
    panel::ConstructionPanelWindow& ctrl = panelWindow->window();
    ctrl.show();
    ctrl.PageControl1->setCurrentIndex(int(panel::PanelTab::Summary));

    std::array<int, 6> dialogSpins{-1, -1, -1, -1, -1, -1};
    ModalAnswers answers;
    answers.answer = [&](QDialog& d) {
        if (auto* settings = qobject_cast<panel::PriceGroupWindow*>(&d)) {
            settings->r[0]->setValue(5);  // "Изделие": "Скидка, %"
            settings->r[2]->setValue(10); // "Комплектующие"
            settings->r[3]->setValue(20); // "Ламинат"
            settings->BitBtn1->click();
        } else if (auto* dialog = qobject_cast<panel::PriceWindow*>(&d)) {
            for (std::size_t k = 0; k < dialogSpins.size(); ++k)
                dialogSpins[k] = dialog->Spins[k]->value();
            dialog->reject();
        } else {
            d.reject();
        }
    };
    ctrl.SettingsA->trigger();
    ctrl.BitBtn11->click(); // "Чертёж": priced with the rules of now
    ctrl.CPButton->click(); // "Расчет цены" opens the price dialog
    ctrl.hide();
    EXPECT_TRUE(p.prompt.errors.isEmpty()) << p.prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(discounts, (std::array<int, 6>{5, 0, 10, 20, 0, 0}));

    const pricing::PriceRules& rules = panelWindow->state().priceRules;
    // Group g = kind mod 100 uses entry 1 (group 0), 3 (group 1), 4 (group 2), none (3), 5 (4),
    // 6 (5), none (6); ApplyDiscount gives (1 - discount/100) x X after group 0's base factor.
    struct Case {
        int kind;
        double factor; // discounted / undiscounted
    } cases[] = {
        {0, 0.95}, {100, 0.95}, // "Изделие" 5 %
        {1, 0.90}, {201, 0.90}, // "Комплектующие" 10 %
        {2, 0.80},              // "Ламинат" 20 %
        {3, 1.0},  {4, 1.0}, {5, 1.0}, {6, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Markups are all 0, so ApplyMarkup gives the undiscounted price with group 0's factor.
        const double undiscounted = pricing::ApplyMarkup(rules, c.kind, 200.0);
        EXPECT_NEAR(pricing::ApplyDiscount(rules, c.kind, 200.0), c.factor * undiscounted, 1e-9);
    }
    // The price dialog keeps its own spins: the settings discount does not appear there.
    EXPECT_EQ(dialogSpins, (std::array<int, 6>{}));
}

// Before, the summary's "Буфер" opened nothing, and a construction opened from an order offered it
// too, although that construction goes back into its order.
TEST(BatchPath, BufferButtonOpensTheBufferWindowExceptForAnOrdersConstruction) {
    Program p;
    geometry::ModelGeometry model;
    int bufferWindows = 0;
    app::SessionPanels::Options options;
    options.viewBuffer = [&bufferWindows] { ++bufferWindows; };
    app::SessionPanels panels(*p.session, model, options);
    struct Case {
        bool fromOrder;
        bool shown;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.fromOrder);
        p.session->panels().batch.flags.RecalcOnClose = c.fromOrder; // EditingOrderConstruction
        std::unique_ptr<catalogue::ReloadWindows> windows = panels.perModel().reloadWindows()();
        catalogue::LoadModelFromBytes(testsupport::demoWindow(), windows->model(), windows->choices(),
                                      windows->side());
        auto* panelWindow = dynamic_cast<panel::PanelWindow*>(windows->panel());
        ASSERT_TRUE(panelWindow);
        panel::ConstructionPanelWindow& ctrl = panelWindow->window();
        ctrl.show();
        ctrl.PageControl1->setCurrentIndex(int(panel::PanelTab::Summary));
        EXPECT_EQ(ctrl.BitBtn8->isVisible(), c.shown);
        const int before = bufferWindows;
        if (ctrl.BitBtn8->isVisible())
            ctrl.BitBtn8->click();
        EXPECT_EQ(bufferWindows - before, c.shown ? 1 : 0);
        ctrl.hide();
        p.session->panels().batch.flags = {};
    }
}

// A recalculation nobody sees skips the panel's and the reports' pictures; without this test it
// could store another picture, model or price than a recalculation that draws everything.
TEST(BatchPath, AnUnseenRecalculationStoresWhatADrawnOneWould) {
    Program p;
    const long long order = p.order(301, {testsupport::demoWindow(QStringLiteral("4-16-4"), 1),
                                          testsupport::demoWindow(QStringLiteral("4-16-4"), 2)});
    app::MainWindowRun run;
    p.run(run, [&](orders::OrderBrowserWindow& browser) {
        p.select(browser, {order});
        browser.qaction(QStringLiteral("RecalcOfA"))->trigger();
    });
    ASSERT_TRUE(p.prompt.errors.isEmpty()) << p.prompt.errors.join(u'\n').toStdString();

    // The same constructions priced into the buffer, every picture drawn, by panels that write
    // the files as the main window's do.
    geometry::ModelGeometry model;
    app::SessionPanels::Options options;
    options.buildNo = run.buildNo;
    options.referenceUpdate = app::updateStampFromParams(p.srv());
    app::SessionPanels panels(*p.session, model, options);
    const std::vector<long long> ids = p.store->constructionIds(order);
    ASSERT_EQ(ids.size(), 2u);
    for (long long id : ids) {
        SCOPED_TRACE(id);
        const QByteArray stored = p.store->model(id);
        const orders::StoredConstruction drawn = panels.recalculator().recalculate(stored, order);
        EXPECT_EQ(drawn.model, stored);
        ASSERT_FALSE(drawn.picture.isNull());
        EXPECT_EQ(p.value(QStringLiteral("select CONSTR from CONSTRUCTIONS where ID = ?"), {id}).toByteArray(),
                  data::encodeJpeg(drawn.picture));
        const orders::ConstructionLists lists = p.store->LoadConstructionLists(id);
        for (int k = 0; k <= 8; ++k)
            EXPECT_EQ(lists[std::size_t(k)], drawn.lists[std::size_t(k)]) << "list " << k;
        EXPECT_EQ(p.value(QStringLiteral("select count(*) from CALCREP where PID = ?"), {id}).toInt(),
                  drawn.lastMaterial + 1);
    }
}

// Before, "Изменить размеры" and "Изменить модель" opened the construction as "Редактировать" does:
// no sizes step, no other model. Now the construction is drawn again at the new width (from its
// own catalogue model, or from the one the user picks), priced and stored with its new sizes, and
// the order's sums follow.
TEST(BatchPath, SizeAndModelChangesRebuildThePositionAndStoreItsNewPrice) {
    struct Case {
        const char* action;
        const char* width;
        const char* model; // the catalogue model the user picks
        int cells;
    };
    const Case cases[] = {{"ChSizeA", "1200", "", 2}, {"ChModelA", "1800", "1FFF", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Program p;
        // A window drawn from the standard model "1FF" (made in the catalogue when first needed).
        geometry::ModelGeometry m;
        panel::PanelChoices choices;
        catalogue::ConstructionSideValues side;
        catalogue::LoadModelFromBytes(testsupport::demoWindow(QStringLiteral("4-16-4"), 1), m, choices, side);
        m.ModelName = QStringLiteral("1FF");
        const long long order = p.order(401, {catalogue::SaveModelToBytes(m, choices, side, {})});
        const long long id = p.store->constructionIds(order).front();
        int chosen = 0;
        if (*c.model) {
            ASSERT_TRUE(catalogue::StandardModelGenerator(p.srv())(QString::fromLatin1(c.model)));
            chosen = catalogue::FindStoredModel(p.srv(), QString::fromLatin1(c.model))->Row.ID;
        }
        double before = 0;
        app::MainWindowRun run;
        run.chooseModel = [chosen](catalogue::ModelCatalogue&) { return std::optional<int>(chosen); };
        edittest::EditorCloser step;
        step.width = QString::fromLatin1(c.width);
        p.run(run, [&](orders::OrderBrowserWindow& browser) {
            p.select(browser, {order});
            browser.qaction(QStringLiteral("RecalcOfA"))->trigger();
            before = orders::constructionTotals(p.store->LoadConstructionLists(id)).sum;
            p.prompt.questions.clear();
            ASSERT_TRUE(p.session->DM()->offers->locate(QStringLiteral("ID"), order));
            p.session->DM()->ds_offersDataChange();
            browser.qaction(QString::fromLatin1(c.action))->trigger();
            // The browser shows the picture just stored, not the one it read before the edit.
            const QByteArray shown =
                p.session->DM()->constructions->value(QStringLiteral("CONSTR")).toByteArray();
            EXPECT_FALSE(shown.isEmpty());
            EXPECT_EQ(shown, p.value(QStringLiteral("select CONSTR from CONSTRUCTIONS where ID = ?"), {id})
                                 .toByteArray());
        });
        EXPECT_TRUE(p.prompt.errors.isEmpty()) << p.prompt.errors.join(u'\n').toStdString();
        EXPECT_TRUE(step.boxes.isEmpty()) << step.boxes.join(u'\n').toStdString();
        EXPECT_EQ(step.sizesForms, 1);
        EXPECT_EQ(step.panels, 1);
        EXPECT_TRUE(p.prompt.questions.contains(QStringLiteral("Сохранить изменения в заказе?")));
        EXPECT_TRUE(p.prompt.infos.contains(QStringLiteral("Изменения сохранены!")));

        geometry::ModelGeometry stored;
        panel::PanelChoices storedChoices;
        catalogue::ConstructionSideValues storedSide;
        catalogue::LoadModelFromBytes(p.store->model(id), stored, storedChoices, storedSide);
        EXPECT_EQ(storedSide.sizes.rectangle[1], QString::fromLatin1(c.width).toInt());
        EXPECT_EQ(storedSide.sizes.rectangle[0], 1400);
        EXPECT_EQ(stored.ModelCellCount, c.cells);
        EXPECT_EQ(storedChoices.glazingText, QStringLiteral("4-16-4")); // the choices stay
        // Priced anew: the catalogue model's own fixed panes at the new width, not the stored price.
        const double after = orders::constructionTotals(p.store->LoadConstructionLists(id)).sum;
        EXPECT_GT(after, 0);
        EXPECT_GT(std::abs(after - before), 0.01);
        EXPECT_NEAR(p.value(QStringLiteral("select ZSUM from OFFERS where ID = ?"), {order}).toDouble(), after, 0.005);
        EXPECT_NEAR(p.value(QStringLiteral("select ZSQR from OFFERS where ID = ?"), {order}).toDouble(),
                    QString::fromLatin1(c.width).toDouble() * 1.4 / 1000, 0.001);
    }
}

TEST(BatchPath, ManufactureMarkWaybillsPerProfileFamilyAndMovingOrders) {
    // A second profile system, TERMO 70: DEMO 60 under another name with its own articles.
    Program p([](data::TRMSRV& srv) {
        fb::Transaction& g = srv.transaction(data::DbGlobal);
        fb::execute(g, QStringLiteral("insert into PROFSYS (ID, PROFNAME, MONT, ORDERID, DSC, MINR, OLDID, SV, VCUTOFF, "
                                      "MS, DS, MP, DP) select 2, 'TERMO 70', MONT, 2, DSC, MINR, 2, SV, VCUTOFF, MS, "
                                      "DS, MP, DP from PROFSYS where ID = 1"));
        fb::execute(g, QStringLiteral("insert into ARTICULS (ID, ARTICUL, PARENTID, PARENTTIP, PARENT1, PARENT2, PAR1, "
                                      "PAR2, PAR3, PAR4, PAR5, PAR6, PARENTSELF) select ID + 100, ARTICUL, '2', "
                                      "PARENTTIP, PARENT1, PARENT2, PAR1, PAR2, PAR3, PAR4, PAR5, PAR6, PARENTSELF "
                                      "from ARTICULS where PARENTID = '1'"));
        g.commit();
    });
    data::SettingsValues& cfg = p.session->DM()->settings();
    cfg.CfgMarkAfterManufacture = 1;
    cfg.CfgWriteOffDateReserve = 3;
    cfg.CfgWaybillDateReserve = 4;
    // Each window with its fitting: a sill on the DEMO windows, a drip cap on the TERMO ones.
    const auto withComponent = [](const QByteArray& bytes, const QString& name, const QString& description) {
        geometry::ModelGeometry m;
        panel::PanelChoices c;
        catalogue::ConstructionSideValues side;
        catalogue::LoadModelFromBytes(bytes, m, c, side);
        panel::AccessoryRow a;
        a.NAME = name;
        a.ZDESC = description;
        a.TIP = 1;
        a.PAR1 = 1400;
        a.PAR2 = 250;
        a.COL = 1;
        c.accessories.push_back(a);
        return catalogue::SaveModelToBytes(m, c, side, {});
    };
    const QByteArray demo = withComponent(testsupport::demoWindow(), QStringLiteral("ПОДОКОННИК"),
                                          QStringLiteral("Подоконник ПВХ белый")),
                     termo = withComponent(testsupport::demoWindow(QStringLiteral("4-16-4"), 1, 2),
                                           QStringLiteral("ОТЛИВ"), QStringLiteral("Отлив оцинкованный белый"));
    const long long a = p.order(201, {demo, demo});
    const long long b = p.order(202, {termo});
    const long long c = p.order(203, {demo, termo});
    // The second mark of an order: "No" to skipping it.
    p.prompt.answer = [](const QString& q) { return !q.contains(QStringLiteral("уже изготовливался")); };

    std::vector<QStringList> waybills;
    app::MainWindowRun run;
    run.showReport = [&waybills](const report::PreparedReport& r) { waybills.push_back(texts(r)); };
    std::map<long long, std::size_t> waybillsOf;
    p.run(run, [&](orders::OrderBrowserWindow& browser) {
        dataset::DataSet& o = *p.session->DM()->offers;
        p.select(browser, {a, b});
        browser.qaction(QStringLiteral("MakeOfA"))->trigger();
        p.select(browser, {a, b});
        browser.qaction(QStringLiteral("MakeOfA"))->trigger();
        for (long long id : {a, b, c}) {
            ASSERT_TRUE(o.locate(QStringLiteral("ID"), id));
            const std::size_t before = waybills.size();
            browser.qaction(QStringLiteral("TotNaklA"))->trigger();
            waybillsOf[id] = waybills.size() - before;
        }
        // With the second window of 203 (TERMO) current, its family's waybill comes first.
        ASSERT_TRUE(o.locate(QStringLiteral("ID"), c));
        p.session->DM()->ds_offersDataChange();
        p.session->DM()->constructions->setRecNo(2);
        browser.qaction(QStringLiteral("TotNaklA"))->trigger();
        p.select(browser, {a, b});
        browser.qaction(QStringLiteral("MoveToOffersA"))->trigger();
    });

    EXPECT_TRUE(p.prompt.errors.isEmpty()) << p.prompt.errors.join(u'\n').toStdString();
    // Marked twice, asked the second time.
    for (long long id : {a, b}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(p.value(QStringLiteral("select ZMAKE from OFFERS where ID = ?"), {id}).toInt(), 2);
        EXPECT_EQ(p.value(QStringLiteral("select ZRES3 from OFFERS where ID = ?"), {id}).toString(), QStringLiteral("**"));
    }
    EXPECT_EQ(p.prompt.questions.filter(QStringLiteral("уже изготовливался")).size(), 2);
    EXPECT_EQ(p.prompt.infos.count(QStringLiteral("Заказ(ы) изготовлены.")), 2);

    // One waybill for each of the one-family orders, two for the order of both families, each
    // naming its family and dated in the configured reserve field.
    EXPECT_EQ(waybillsOf[a], 1u);
    EXPECT_EQ(waybillsOf[b], 1u);
    EXPECT_EQ(waybillsOf[c], 2u);
    ASSERT_EQ(waybills.size(), 6u);
    const QStringList families{QStringLiteral("DEMO"), QStringLiteral("TERMO"), QStringLiteral("DEMO"),
                               QStringLiteral("TERMO"), QStringLiteral("TERMO"), QStringLiteral("DEMO")};
    for (std::size_t i = 0; i < waybills.size(); ++i) {
        SCOPED_TRACE(i);
        const QString all = waybills[i].join(u'\n');
        EXPECT_TRUE(all.contains(QStringLiteral("Система: ") + families[int(i)])) << all.toStdString();
        // No assembler is set: his line stays empty, without a lone full stop ("Укомплектовал: .").
        EXPECT_TRUE(waybills[i].contains(QStringLiteral("Укомплектовал: "))) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("Укомплектовал: ."))) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("Заказ № %1").arg(i < 2 ? 201 + int(i) : 203))) << all.toStdString();
    }
    // The products and fittings of each family, as the panel's offer run of each window listed
    // them: a row is its key, its value and its count.
    const auto row = [](const QStringList& w, const QString& key) {
        const qsizetype i = w.indexOf(key);
        return i < 0 ? QStringList{} : w.mid(i, 3);
    };
    const QString sill = QStringLiteral("Подоконник ПВХ белый 250"), cap = QStringLiteral("Отлив оцинкованный белый 250");
    const QString window = QStringLiteral("1400x1400");
    EXPECT_EQ(row(waybills[0], window), (QStringList{window, QStringLiteral("Окно (дверь)"), QStringLiteral("2")}));
    EXPECT_EQ(row(waybills[0], sill), (QStringList{sill, QStringLiteral("1400"), QStringLiteral("2")}));
    EXPECT_FALSE(waybills[0].contains(cap));
    EXPECT_EQ(row(waybills[1], cap), (QStringList{cap, QStringLiteral("1400"), QStringLiteral("1")}));
    EXPECT_EQ(row(waybills[2], window), (QStringList{window, QStringLiteral("Окно (дверь)"), QStringLiteral("1")}));
    EXPECT_EQ(row(waybills[2], sill), (QStringList{sill, QStringLiteral("1400"), QStringLiteral("1")}));
    EXPECT_FALSE(waybills[2].contains(cap));
    EXPECT_EQ(row(waybills[3], window), (QStringList{window, QStringLiteral("Окно (дверь)"), QStringLiteral("1")}));
    EXPECT_EQ(row(waybills[3], cap), (QStringList{cap, QStringLiteral("1400"), QStringLiteral("1")}));
    EXPECT_FALSE(waybills[3].contains(sill));
    for (const QStringList& w : waybills)
        EXPECT_TRUE(w.contains(QStringLiteral("Подоконники и отливы")));
    EXPECT_EQ(p.value(QStringLiteral("select ZRES4 from OFFERS where ID = ?"), {c}).toString(),
              QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));

    // Both moved to the calculations with an audit row of code 5 each, naming the browser's mode.
    for (long long id : {a, b}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(p.value(QStringLiteral("select ZTYPE from OFFERS where ID = ?"), {id}).toInt(), 1);
        EXPECT_EQ(p.value(QStringLiteral("select count(*) from OFFERSSTAT where ZMAKE = 5 and ZOFFERSID = ? and "
                                         "ZCONSTRID = 0"),
                          {id})
                      .toInt(),
                  1);
    }
    EXPECT_EQ(p.value(QStringLiteral("select ZTYPE from OFFERS where ID = ?"), {c}).toInt(), 0);
    EXPECT_TRUE(p.prompt.infos.contains(QStringLiteral("Выполнено.")));
}

// The ready date and the position texts are stored in every construction of the orders, and
// neither changes a price: a run that recalculated, lost the date again when the position texts
// were rewritten, or numbered the pieces of two orders as one would fail here.
TEST(BatchPath, ReadyDateAndPositionTextsAreStoredInTheConstructions) {
    Program p;
    const long long a = p.order(301, {testsupport::demoWindow(QStringLiteral("4-16-4"), 2), testsupport::demoWindow()});
    const long long b = p.order(302, {testsupport::demoWindow()});
    const auto sum = [&p](long long id) {
        return p.value(QStringLiteral("select ZSUM from OFFERS where ID = ?"), {id}).toDouble();
    };
    QStringList typed{QStringLiteral("31.02.2026"), QStringLiteral("25.12.2026")};
    app::MainWindowRun run;
    run.input = [&typed](const QString& caption, const QString&) -> std::optional<QString> {
        if (caption != QStringLiteral("Ввод даты") || typed.isEmpty())
            return std::nullopt;
        return typed.takeFirst();
    };
    std::map<long long, double> sums;
    std::vector<panel::PanelChoices> afterDate, byPieces, byRows, byIds;
    p.run(run, [&](orders::OrderBrowserWindow& browser) {
        p.select(browser, {a, b});
        browser.qaction(QStringLiteral("RecalcOfA"))->trigger();
        sums = {{a, sum(a)}, {b, sum(b)}};
        dataset::DataSet& o = *p.session->DM()->offers;
        ASSERT_TRUE(o.locate(QStringLiteral("ID"), a));
        p.session->DM()->ds_offersDataChange();
        browser.qaction(QStringLiteral("ChRedyDateA"))->trigger(); // a date that does not exist
        browser.qaction(QStringLiteral("ChRedyDateA"))->trigger();
        afterDate = storedChoices(*p.store, a);
        for (const auto& [action, into] : {std::pair{"ChPosRemA", &byPieces}, std::pair{"ChPosRem2A", &byRows},
                                           std::pair{"ChPosRem1A", &byIds}}) {
            p.select(browser, {a, b});
            browser.qaction(QString::fromLatin1(action))->trigger();
            *into = storedChoices(*p.store, a);
            for (const panel::PanelChoices& c : storedChoices(*p.store, b))
                into->push_back(c);
        }
    });

    EXPECT_EQ(p.prompt.errors, QStringList{QStringLiteral("Неверно введена дата!")});
    EXPECT_TRUE(p.prompt.questions.contains(QStringLiteral("Изменить дату готовности?")));
    EXPECT_TRUE(p.prompt.infos.contains(QStringLiteral("Дата готовности изменена.")));
    EXPECT_EQ(p.prompt.infos.count(QStringLiteral("Примечание изменено.")), 3);
    const double ready = QDate(1899, 12, 30).daysTo(QDate(2026, 12, 25));
    ASSERT_EQ(afterDate.size(), 2u);
    for (const panel::PanelChoices& c : afterDate)
        EXPECT_DOUBLE_EQ(c.readinessDate, ready);
    EXPECT_NE(storedChoices(*p.store, b).front().readinessDate, ready); // only the current order
    // Pieces count per order: 2 + 1 in order 301, 1 in 302.
    ASSERT_EQ(byPieces.size(), 3u);
    EXPECT_EQ(byPieces[0].position, QStringLiteral("1-2 из 3"));
    EXPECT_EQ(byPieces[1].position, QStringLiteral("3 из 3"));
    EXPECT_EQ(byPieces[2].position, QStringLiteral("1 из 1"));
    ASSERT_EQ(byRows.size(), 3u);
    EXPECT_EQ(byRows[0].position, QStringLiteral("1 из 2"));
    EXPECT_EQ(byRows[1].position, QStringLiteral("2 из 2"));
    EXPECT_EQ(byRows[2].position, QStringLiteral("1 из 1"));
    const std::vector<long long> ids = p.store->constructionIds(a);
    ASSERT_EQ(byIds.size(), 3u);
    EXPECT_EQ(byIds[0].position, QString::number(ids[0]));
    EXPECT_EQ(byIds[1].position, QString::number(ids[1]));
    // The date stays through the position runs, and no run changed what the orders cost.
    for (const panel::PanelChoices& c : storedChoices(*p.store, a))
        EXPECT_DOUBLE_EQ(c.readinessDate, ready);
    EXPECT_GT(sums[a], 0);
    EXPECT_NEAR(sum(a), sums[a], 0.005);
    EXPECT_NEAR(sum(b), sums[b], 0.005);
}

// The store and payment checks through the browser: the store choice, the shortage list of the
// stored script, the write-off comparison behind its password, the payment report and the payment
// columns behind theirs. A refused access must change nothing.
TEST(BatchPath, StoreAndPaymentChecksWithTheirAccessChecks) {
    Program p;
    const long long a = p.order(401, {testsupport::demoWindow(), testsupport::demoWindow()});
    ModalAnswers modal;
    QStringList storeChoice, shortage, payments;
    int workbooks = 0;
    modal.answer = [&](QDialog& d) {
        if (auto* stores = dynamic_cast<orders::TSelectStoresF*>(&d)) {
            for (int i = 0; i < stores->CheckListBox1->count(); ++i)
                storeChoice << stores->CheckListBox1->item(i)->text();
            d.accept();
            return;
        }
        // The workbooks of the two scripts, in the order they come.
        if (dynamic_cast<reports::WorkbookWindow*>(&d))
            (workbooks++ == 0 ? shortage : payments) = cellTexts(d);
        d.accept();
    };
    const auto setRight = [&p](int slot, bool allowed) {
        settings::Registry& r = *p.registry;
        base::UserRights::store(r, QStringLiteral("DEMO"), slot, allowed);
        p.session->access().setUserRights(base::UserRights::load(r, QStringLiteral("DEMO")));
    };
    bool paysShownBefore = false, paysShownRefused = false, paysShownAfter = false;
    QStringList infosRefused, errorsRefused;
    app::MainWindowRun run;
    p.run(run, [&](orders::OrderBrowserWindow& browser) {
        p.select(browser, {a});
        browser.qaction(QStringLiteral("RecalcOfA"))->trigger();
        p.prompt.infos.clear();
        p.select(browser, {a});
        browser.qaction(QStringLiteral("ChStoreA"))->trigger();

        // Refused: no comparison, no columns.
        setRight(1, false);
        setRight(2, false);
        dataset::Field* pay1 = p.session->DM()->offers->findField(QStringLiteral("PAY1"));
        paysShownBefore = pay1 && pay1->visible();
        p.select(browser, {a});
        browser.qaction(QStringLiteral("CheckStoreA"))->trigger();
        browser.qaction(QStringLiteral("ShowPays"))->trigger();
        paysShownRefused = pay1 && pay1->visible();
        infosRefused = p.prompt.infos;
        errorsRefused = p.prompt.errors;
        p.prompt.errors.clear();

        setRight(1, true);
        setRight(2, true);
        p.select(browser, {a});
        browser.qaction(QStringLiteral("CheckStoreA"))->trigger();
        browser.qaction(QStringLiteral("ShowPays"))->trigger();
        paysShownAfter = pay1 && pay1->visible();
        p.select(browser, {a});
        browser.qaction(QStringLiteral("ChPaysA"))->trigger();
        // Nothing selected: nothing is asked.
        p.select(browser, {});
        browser.qaction(QStringLiteral("ChPaysA"))->trigger();
    });

    EXPECT_TRUE(p.prompt.errors.isEmpty()) << p.prompt.errors.join(u'\n').toStdString();
    // The demo store holds nothing: both stores offered, and the frame profile is short.
    EXPECT_EQ(storeChoice, (QStringList{QStringLiteral("Склад"), QStringLiteral("Цех")}));
    EXPECT_TRUE(shortage.filter(QStringLiteral("Профиль рамы")).size() >= 1) << shortage.join(u'|').toStdString();
    // Refused access: the error, no comparison message and the columns as they were.
    EXPECT_TRUE(errorsRefused.contains(QStringLiteral("Доступ закрыт!"))) << errorsRefused.join(u'|').toStdString();
    EXPECT_TRUE(infosRefused.filter(QStringLiteral("не соответствует")).isEmpty());
    EXPECT_EQ(paysShownRefused, paysShownBefore);
    // Granted: two constructions, no invoice written off yet; the columns toggled.
    EXPECT_TRUE(p.prompt.infos.contains(QStringLiteral("Заказ №401 не соответствует по списанию в складе: 2:0 !")))
        << p.prompt.infos.join(u'|').toStdString();
    EXPECT_NE(paysShownAfter, paysShownBefore);
    // The payment report lists the order with its whole sum as debt; asked once only.
    EXPECT_EQ(p.prompt.questions.count(QStringLiteral("Подготовить отчет?")), 1);
    EXPECT_TRUE(payments.contains(QStringLiteral("401"))) << payments.join(u'|').toStdString();
    EXPECT_EQ(workbooks, 2);
}

// The combined waybill issued in parts: the history window shows every line with what is left,
// an issue larger than what is left is refused and the window stays, and each accepted issue is
// recorded and printed with its own quantities.
TEST(BatchPath, WaybillIssuedInPartsThroughItsHistoryWindow) {
    Program p;
    p.session->DM()->settings().CfgKeepWaybillHistory = 1;
    geometry::ModelGeometry m;
    panel::PanelChoices c;
    catalogue::ConstructionSideValues side;
    catalogue::LoadModelFromBytes(testsupport::demoWindow(QStringLiteral("4-16-4"), 3), m, c, side);
    // A slope trim: a component the waybill lists among the fittings its history counts.
    panel::AccessoryRow trim;
    trim.NAME = QStringLiteral("ОТКОС");
    trim.ZDESC = QStringLiteral("Откос ПВХ");
    trim.TIP = 1;
    trim.PAR1 = 1400;
    trim.PAR2 = 250;
    trim.COL = 1;
    c.accessories.push_back(trim);
    const long long a = p.order(501, {catalogue::SaveModelToBytes(m, c, side, {})});
    const QString key = QStringLiteral("Откос ПВХ 250");

    // Each showing: the trim's row as shown, the quantity typed into this issue's column, then OK
    // (or Cancel).
    std::vector<QStringList> shown;
    QStringList typedIssues{QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("2")};
    bool cancelNext = false;
    ModalAnswers modal;
    modal.answer = [&](QDialog& d) {
        auto* h = dynamic_cast<orders::TTNHistoryF*>(&d);
        if (!h || cancelNext) {
            d.reject();
            return;
        }
        for (int r = 0; r < h->grid->rowCount(); ++r) {
            if (!h->grid->item(r, 0) || h->grid->item(r, 0)->text() != key)
                continue;
            QStringList row;
            for (int col = 0; col < 6; ++col)
                row << (h->grid->item(r, col) ? h->grid->item(r, col)->text() : QString());
            shown.push_back(row);
            for (int col = 4; col < h->grid->columnCount(); ++col)
                if (QTableWidgetItem* it = h->grid->item(r, col);
                    it && (it->flags() & Qt::ItemIsEditable) && !typedIssues.isEmpty())
                    it->setText(typedIssues.takeFirst());
        }
        h->BitBtn1->click();
    };
    std::vector<QStringList> printed;
    app::MainWindowRun run;
    run.showReport = [&printed](const report::PreparedReport& r) { printed.push_back(texts(r)); };
    p.run(run, [&](orders::OrderBrowserWindow& browser) {
        ASSERT_TRUE(p.session->DM()->offers->locate(QStringLiteral("ID"), a));
        browser.qaction(QStringLiteral("TotNaklA"))->trigger(); // 1 of 3
        browser.qaction(QStringLiteral("TotNaklA"))->trigger(); // 5 refused, then 2
        cancelNext = true;
        browser.qaction(QStringLiteral("TotNaklA"))->trigger(); // cancelled: nothing printed
    });

    EXPECT_EQ(p.prompt.errors, QStringList{QStringLiteral("Выписываемое количество больше чем есть в наличии!")});
    // First showing: 3 to issue, none issued; second: 1 issued, the rest proposed; after the
    // refusal the window was still there.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].mid(2), (QStringList{QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("3"), QString()}));
    EXPECT_EQ(shown[1].mid(2), (QStringList{QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("1"),
                                            QStringLiteral("2")}));
    ASSERT_EQ(printed.size(), 2u);
    const auto count = [&key](const QStringList& w) {
        const qsizetype i = w.indexOf(key);
        return i < 0 ? QString() : w.value(i + 2);
    };
    EXPECT_EQ(count(printed[0]), QStringLiteral("1"));
    EXPECT_EQ(count(printed[1]), QStringLiteral("2"));
    // The history holds both issues of the sill.
    EXPECT_EQ(p.value(QStringLiteral("select CS from TNHISTORY where PID = ? and ZQTY = 3 and I1 = 1 and I2 = 2"), {a})
                  .toInt(),
              2);
}

// "Общая накладная +" also lists the extra goods: the construction's own materials named in the
// profile goods list, and the store goods of the second list. Without the lists being opened for
// that waybill only, the plain waybill would list them too, or the "+" would list nothing more.
TEST(BatchPath, ExtraGoodsOnlyInTheWaybillPlus) {
    Program p([](data::TRMSRV& srv) {
        fb::Transaction& g = srv.transaction(data::DbGlobal);
        fb::execute(g, QStringLiteral("insert into OTHERGOODS1 (ID, NAME) values (1, 'Армирование')"));
        fb::execute(g, QStringLiteral("insert into OTHERGOODS2 (ID, NAME) values (1, 'Профиль рамы')"));
        g.commit();
    });
    const long long a = p.order(701, {testsupport::demoWindow()});
    std::vector<QStringList> waybills;
    app::MainWindowRun run;
    run.showReport = [&waybills](const report::PreparedReport& r) { waybills.push_back(texts(r)); };
    p.run(run, [&](orders::OrderBrowserWindow& browser) {
        ASSERT_TRUE(p.session->DM()->offers->locate(QStringLiteral("ID"), a));
        browser.qaction(QStringLiteral("TotNaklA"))->trigger();
        browser.qaction(QStringLiteral("TotNaklPA"))->trigger();
        browser.qaction(QStringLiteral("TotNaklA"))->trigger();
    });

    EXPECT_TRUE(p.prompt.errors.isEmpty()) << p.prompt.errors.join(u'\n').toStdString();
    ASSERT_EQ(waybills.size(), 3u);
    const auto lines = [](const QStringList& w, const QString& start) { return w.filter(QRegularExpression(u'^' + start)); };
    for (std::size_t i : {0u, 2u}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(lines(waybills[i], QStringLiteral("Профиль рамы")).isEmpty()) << waybills[i].join(u'|').toStdString();
        EXPECT_TRUE(lines(waybills[i], QStringLiteral("Армирование")).isEmpty()) << waybills[i].join(u'|').toStdString();
    }
    EXPECT_FALSE(lines(waybills[1], QStringLiteral("Профиль рамы")).isEmpty()) << waybills[1].join(u'|').toStdString();
    EXPECT_FALSE(lines(waybills[1], QStringLiteral("Армирование")).isEmpty()) << waybills[1].join(u'|').toStdString();
}

// The demo window in a laminated colour (the second of the colour list, outside).
QByteArray laminatedWindow() {
    geometry::ModelGeometry model;
    panel::PanelChoices choices;
    catalogue::ConstructionSideValues side;
    catalogue::LoadModelFromBytes(testsupport::demoWindow(), model, choices, side);
    choices.laminationColourIndex = 1;
    choices.laminationSideIndex = 0;
    return catalogue::SaveModelToBytes(model, choices, side, {});
}

// "Подготовить чертежи" through the real program: every part its settings ask for, made by the
// code that makes it elsewhere, in one preview; the drawing sheets of every construction; the
// profile requisition only for the order with a laminated construction. Then "Изготовить одним
// документом" over the same orders. Before, the set said it had no pages and the manufacture in
// one document was not available.
TEST(BatchPath, DrawingSetJoinsEveryPartAndManufactureInOneDocumentMarksTheOrders) {
    Program p;
    data::SettingsValues& cfg = p.session->DM()->settings();
    cfg.CfgPrepareProfileRequest = 1;
    cfg.CfgPrepareWaybill = 1;
    cfg.CfgPrepareGlassList = 1;
    cfg.CfgPrepareCalculation = 1;
    const QByteArray demo = testsupport::demoWindow();
    const long long a = p.order(301, {demo, demo});
    const long long b = p.order(302, {demo});
    const long long c = p.order(303, {laminatedWindow()});

    std::vector<QStringList> shown;
    app::MainWindowRun run;
    run.showReport = [&shown](const report::PreparedReport& r) { shown.push_back(texts(r)); };
    p.run(run, [&](orders::OrderBrowserWindow& browser) {
        p.select(browser, {a, b, c});
        browser.qaction(QStringLiteral("PrintOfferA"))->trigger();
        QAction* once = browser.qaction(QStringLiteral("MakeOfA_OD"));
        EXPECT_TRUE(once->isEnabled());
        p.select(browser, {a, b, c});
        once->trigger();
    });

    EXPECT_TRUE(p.prompt.errors.isEmpty()) << p.prompt.errors.join(u'\n').toStdString();
    EXPECT_TRUE(p.prompt.questions.contains(QStringLiteral("Подготовить чертежи?")));
    ASSERT_EQ(shown.size(), 1u);
    const QStringList& set = shown.front();
    const auto count = [&set](const QString& text) { return set.count(text); };
    const auto containing = [&set](const QString& text) { return set.filter(text).size(); };
    // The profile requisition of the laminated order only.
    ASSERT_EQ(containing(QStringLiteral("Требование на профиль")), 1) << set.join(u'\n').toStdString();
    EXPECT_TRUE(set.filter(QStringLiteral("Требование на профиль")).front().contains(QStringLiteral("303")))
        << set.filter(QStringLiteral("Требование на профиль")).front().toStdString();
    // The combined waybill of each order.
    EXPECT_EQ(count(QStringLiteral("Сводная накладная")), 3);
    // The glass list of each order, with its header.
    EXPECT_EQ(count(QStringLiteral("Позиция")), 3);
    // The calculation of each order.
    for (const char* number : {"301", "302", "303"})
        EXPECT_EQ(containing(QStringLiteral("Калькуляция заказа № ") + QString::fromLatin1(number)), 1) << number;
    // A drawing sheet for each of the four constructions, with its order, cut list and glazing;
    // each order's calculation names the group of its four profiles (frame, mullion, sash and bead):
    // 4 + 3 x 4.
    EXPECT_EQ(count(QStringLiteral("Профиль")), 4 + 3 * 4);
    EXPECT_EQ(containing(QStringLiteral("Система: DEMO 60")), 4);
    // Two units of each sheet with their glass, one merged line of each order's glass list, and
    // the glazing unit's article in each order's calculation.
    EXPECT_EQ(count(QStringLiteral("4-16-4")), 4 * 2 + 3 + 3);
    EXPECT_EQ(containing(QStringLiteral("Заказ № 301")), 2 + 1 + 1); // sheets, waybill, glass list
    EXPECT_EQ(containing(QStringLiteral("Заказ № 302")), 1 + 1 + 1);
    EXPECT_EQ(containing(QStringLiteral("Заказ № 303")), 1 + 1 + 1);

    for (long long id : {a, b, c}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(p.value(QStringLiteral("select ZMAKE from OFFERS where ID = ?"), {id}).toInt(), 1);
    }
    EXPECT_EQ(p.prompt.infos.count(QStringLiteral("Заказ(ы) изготовлены.")), 1);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Before, nothing gave the script library the glass cutting dialog: a firm's glass export that
// calls ShowPaneExpD1 stopped with "Диалог раскроя недоступен" in the running program.
TEST(BatchPath, AGlassExportScriptAsksItsOptionsInTheRunningProgram) {
    Program p;
    QString error;
    std::vector<script::Value> got;
    app::MainWindowRun run;
    p.run(run, [&](orders::OrderBrowserWindow&) {
        reports::ScriptLibrary* library = p.session->Scripts();
        ASSERT_NE(library, nullptr);
        // The user picks the second glass type and 18 cells per trolley.
        QTimer::singleShot(0, [] {
            auto* d = qobject_cast<reports::GlassCuttingDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            d->ListBox1->setCurrentRow(1);
            d->SpinEdit1->setValue(18);
            d->accept();
        });
        script::pascal::Engine engine;
        library->registerFunctions(engine);
        const auto compileError = engine.compile(QStringLiteral(
            "var ok: boolean; cells: integer; glass: string; grouped: boolean;\nbegin\n"
            "ClearStringList(3);\nAddToStringList(3, '4M1');\nAddToStringList(3, '6M1');\n"
            "ok := ShowPaneExpD1(3, true, false, cells, glass, grouped);\nend."));
        ASSERT_FALSE(compileError) << compileError->toStdString();
        try {
            engine.run();
        } catch (const script::pascal::EScriptFailure& e) {
            error = e.message();
        }
        for (const char* name : {"ok", "cells", "glass"})
            got.push_back(reports::fromDialect(engine.variable(QString::fromLatin1(name))));
    });
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].toBool(), true);
    EXPECT_EQ(got[1].toInteger(), 18);
    EXPECT_EQ(got[2].toString(), QStringLiteral("6M1"));
    // The trolley size is remembered for the next export.
    EXPECT_EQ(p.registry->readString(reports::GlassCuttingOptions::kRegistryKey, QStringLiteral("Cells")),
              QStringLiteral("18"));
}

// Before, "В буфер" copied the stored rows as they were: an order from a file (never priced) gave
// entries without a price, and every entry lacked its profile system and colour, so that an order
// saved again from the buffer had an empty PROFNAME.
TEST(BatchPath, AnOrderPutIntoTheBufferIsPricedWithItsSystem) {
    Program p;
    const long long order = p.order(401, {testsupport::demoWindow(QStringLiteral("4-16-4"), 1),
                                          testsupport::demoWindow(QStringLiteral("4-16-4"), 2)});
    panel::OfferBuffer& buffer = p.session->panels().buffer;
    const int before = buffer.count();
    app::MainWindowRun run;
    p.run(run, [&](orders::OrderBrowserWindow& browser) {
        ASSERT_TRUE(p.session->DM()->offers->locate(QStringLiteral("ID"), order));
        p.session->DM()->ds_offersDataChange();
        browser.qaction(QStringLiteral("OfToBufA"))->trigger();
    });
    EXPECT_TRUE(p.prompt.errors.isEmpty()) << p.prompt.errors.join(u'\n').toStdString();
    EXPECT_TRUE(p.prompt.infos.contains(QStringLiteral("Заказ в буфер!")));
    ASSERT_EQ(buffer.count(), before + 2);
    // The demo window of one piece is 256.17; two pieces are each assembled and packed too:
    // 2 x 256.174224 = 512.348448, 512.35 (worked out in the glazing test above).
    const double prices[] = {256.17, 512.35};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const panel::Buf& e = buffer.slot(before + 1 + k);
        EXPECT_FALSE(e.profSysName.isEmpty());
        EXPECT_GT(e.profSysId, 0);
        orders::ConstructionLists lists;
        for (int l = 0; l <= 8; ++l)
            lists[std::size_t(l)] = e.offerLists[std::size_t(l)];
        EXPECT_NEAR(orders::constructionTotals(lists).sum, prices[k], 0.005);
        EXPECT_FALSE(e.model.isEmpty());
    }
    // The order itself is left as it was.
    EXPECT_EQ(p.store->constructionIds(order).size(), 2u);
}

// Before, a firm's script that wrote 'BUF\x.txt', as it did beside the old program, stopped: the
// running program now takes a relative path from its working folder, still only into its folders.
TEST(BatchPath, AScriptsRelativePathStartsFromTheWorkingFolder) {
    Program p;
    QDir(p.work.path()).mkpath(QStringLiteral("BUF"));
    QStringList errors; // of each run, empty when it ran
    app::MainWindowRun run;
    p.run(run, [&](orders::OrderBrowserWindow&) {
        reports::ScriptLibrary* library = p.session->Scripts();
        ASSERT_NE(library, nullptr);
        for (const char* body : {"OpenFileToWrite(1, 'BUF\\relative.txt'); WriteToFile(1, 'x'); CloseOpenedFile(1);",
                                 "OpenFileToWrite(2, 'outside.txt');"}) {
            script::pascal::Engine engine;
            library->registerFunctions(engine);
            const auto compileError = engine.compile(QStringLiteral("begin\n%1\nend.").arg(QString::fromUtf8(body)));
            ASSERT_FALSE(compileError) << compileError->toStdString();
            try {
                engine.run();
                library->closeTextFiles(true);
                errors << QString();
            } catch (const script::pascal::EScriptFailure& e) {
                library->closeTextFiles(false);
                errors << e.message();
            }
        }
    });
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].isEmpty()) << errors[0].toStdString();
    EXPECT_TRUE(QFile::exists(p.work.filePath(QStringLiteral("BUF/relative.txt"))));
    // The working folder itself holds the databases: not for scripts.
    EXPECT_TRUE(errors[1].contains(QStringLiteral("запрещён"))) << errors[1].toStdString();
    EXPECT_FALSE(QFile::exists(p.work.filePath(QStringLiteral("outside.txt"))));
}
