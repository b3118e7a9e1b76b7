// The road of an order through the real program on two fresh demo installations: a construction
// calculated in the panel goes to the buffer, the buffer is saved as a new order, its commercial
// offer printed to PDF, the construction opened again from the order and closed unchanged (the
// close hooks ask nothing and store nothing again), the order written to an order file and read into the second
// installation, where every construction is recalculated by that installation's own panel. The
// same constructions, prices and totals must arrive; a stand-in recalculation could not show that.
#include "app/loginstate.h"
#include "app/serverlogin.h"
#include "app/session.h"
#include "catalogue/modelgenerator.h"
#include "catalogue/storedmodel.h"
#include "app/ui/mainwindowrun.h"
#include "app/ui/sessionpanels.h"
#include "data/shippeddatabases.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "orders/bufferwindowstate.h"
#include "orders/batchengine.h"
#include "orders/offerbrowserstate.h"
#include "orders/orderbatchactions.h"
#include "orders/orderfileexchange.h"
#include "orders/orderprinting.h"
#include "orders/reportbufferprinter.h"
#include "panel/panelsession.h"
#include "editorrobot.h"
#include "panelrobot.h"
#include "platform/dataset/dataset.h"
#include "platform/fb/fb.h"
#include "platform/report/reportrenderer.h"
#include "platform/settings/registry.h"
#include "reports/reportcentre.h"
#include "support/tempdb.h"

#include <QDir>
#include <cmath>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace paneltest;

namespace {

// One installation: its own demo databases, working folder and registry.
struct Installation {
    testsupport::TempFolder databases;
    QTemporaryDir work;
    ScriptedPrompt prompt;
    std::unique_ptr<settings::Registry> registry;

    Installation() {
        data::createShippedDatabases(databases.path());
        registry = std::make_unique<settings::Registry>(work.filePath(QStringLiteral("registry.ini")));
    }

    // Logs in as DEMO and runs fn on the session.
    void run(const std::function<void(app::Session&)>& fn) {
        withDemoSession(databases.path(), work.path(), prompt, *registry, fn);
    }
};

long long number(app::Session& s, const QString& sql, const std::vector<QVariant>& values) {
    const auto v = fb::selectValue(s.RMSRV()->transaction(data::DbOffers), sql, values);
    return v && !v->isNull() ? v->toLongLong() : -1;
}

// What must arrive unchanged: per construction its offer lists 0, 7 and 8 (name, summary values,
// price), and the order's totals.
struct OrderPicture {
    std::vector<std::array<QStringList, 3>> lists;
    long long sum = 0, area = 0, oe = 0, pieces = 0;
};

OrderPicture pictureOf(app::Session& s, orders::DbConstructionStore& store, long long orderId) {
    OrderPicture p;
    for (long long id : store.constructionIds(orderId)) {
        const orders::ConstructionLists l = store.LoadConstructionLists(id);
        p.lists.push_back({l[0], l[7], l[8]});
    }
    p.sum = number(s, "select cast(ZSUM * 100 as integer) from OFFERS where ID = ?", {orderId});
    p.area = number(s, "select cast(ZSQR * 1000 as integer) from OFFERS where ID = ?", {orderId});
    p.oe = number(s, "select cast(OE * 100 as integer) from OFFERS where ID = ?", {orderId});
    p.pieces = number(s, "select ZQTY from OFFERS where ID = ?", {orderId});
    return p;
}

} // namespace

TEST(OrderPath, FromThePanelToAnOrderToAPdfToAnOrderFileReadIntoASecondInstallation) {
    OrderPicture fromA;
    QString pdf;
    Installation a;
    const QString file = a.work.filePath(QStringLiteral("order.rmo"));
    a.run([&](app::Session& session) {
        // The order's number is typed; the demo would number it itself.
        session.DM()->settings().CfgAutoNumberOrders = 0;
        // The salesperson's road puts one calculated construction into the buffer.
        Robot robot;
        robot.pdf = a.work.filePath(QStringLiteral("panel.pdf"));
        walkPanelPath(session, robot);
        ASSERT_TRUE(robot.failures.isEmpty()) << robot.failures.join(u'\n').toStdString();
        panel::OfferBuffer& buffer = session.panels().buffer;
        ASSERT_EQ(buffer.count(), 1);

        data::TDM& dm = *session.DM();
        data::TRMSRV& srv = *session.RMSRV();
        geometry::ModelGeometry model;
        app::SessionPanels panels(session, model, {});
        orders::DbConstructionStore& store = panels.store();

        // "Сохранить в заказы" of the buffer window.
        orders::BufferWindowState::Services bs{dm, srv, a.prompt, buffer, store, nullptr, {},
                                               {}, {},  {},       {},     {},    {}};
        bs.header = [] {
            panel::OrderHeaderVars h;
            h.NONAKL = QStringLiteral("15");
            h.ClientID = 1;
            return h;
        };
        orders::BufferWindowState window(std::move(bs));
        window.FormCreate();
        const auto orderId = window.SaveOfferA();
        ASSERT_TRUE(orderId);
        ASSERT_EQ(orders::currentOrderId(*dm.offers), *orderId);
        dm.ds_offersDataChange();
        ASSERT_EQ(dm.constructions->recordCount(), 1);
        const long long constructionId = dm.constructions->value(QStringLiteral("ID")).toLongLong();
        EXPECT_FALSE(store.picture(constructionId).isNull());
        const OrderPicture saved = pictureOf(session, store, *orderId);
        ASSERT_GT(saved.sum, 0);

        // "Просмотр": the stored order's commercial offer, to PDF.
        orders::ReportBufferPrinter printer(*session.Reports(), *session.ReportVars(), buffer);
        report::PreparedReport shown;
        printer.show = [&](const report::PreparedReport& r) { shown = r; };
        orders::OrderPrinting::Services ps{dm, srv, a.prompt, buffer, store, &printer, nullptr, {}, 0, {}, {}, {}, {}};
        orders::OrderPrinting printing(std::move(ps));
        ASSERT_TRUE(printing.ViewCurOfferA());
        pdf = a.work.filePath(QStringLiteral("order.pdf"));
        report::exportPdf(shown, pdf, 96);
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("Коммерческое предложение"))) << text.toStdString();
        EXPECT_EQ(buffer.count(), 1); // the user's own entry stays

        // The production prints of the order: its product list and one label per piece.
        shown = {};
        const auto list = printing.MainListOfConstr1A({*orderId});
        ASSERT_TRUE(list);
        EXPECT_FALSE(list->isEmpty());
        ASSERT_TRUE(printing.ConstrLabelsA({*orderId}));
        EXPECT_EQ(shown.pageCount(), 1);
        EXPECT_EQ(buffer.count(), 1);

        // "Редактировать": the construction opens in the editor; closing it runs the close hooks.
        // Closed as it was read, there is nothing to ask about and nothing is stored again.
        orders::PanelBatchEngine engine({session.panels().batch, panels.closeHooks(), session.panels().headerVars,
                                         panels.perModel().reloadWindows(), {}, {}});
        orders::OrderBatchActions actions({dm, srv, a.prompt, session.access(), store, engine});
        a.prompt.questions.clear();
        a.prompt.infos.clear();
        panels.counters() = {};
        const QByteArray storedModel = store.model(constructionId);
        {
            edittest::EditorCloser closer;
            ASSERT_TRUE(actions.handles(QStringLiteral("EditModelA")));
            actions.openStoredConstruction(QStringLiteral("EditModelA"));
            EXPECT_EQ(closer.panels, 1);
            EXPECT_EQ(closer.editors, 1);
            EXPECT_TRUE(closer.boxes.isEmpty()) << closer.boxes.join(u'\n').toStdString();
        }
        EXPECT_TRUE(a.prompt.errors.isEmpty()) << a.prompt.errors.join(u'\n').toStdString();
        EXPECT_FALSE(a.prompt.questions.contains(QStringLiteral("Сохранить изменения в заказе?")))
            << a.prompt.questions.join(u'\n').toStdString();
        EXPECT_FALSE(a.prompt.infos.contains(QStringLiteral("Изменения сохранены!")));
        EXPECT_EQ(number(session, "select count(*) from OFFERSSTAT where ZMAKE = 2 and ZCONSTRID = ?",
                         {constructionId}),
                  0);
        EXPECT_EQ(panels.counters().ProductCounter, 1);
        const OrderPicture edited = pictureOf(session, store, *orderId);
        EXPECT_EQ(edited.sum, saved.sum);
        EXPECT_EQ(edited.pieces, saved.pieces);
        EXPECT_EQ(edited.lists, saved.lists);
        EXPECT_EQ(store.model(constructionId), storedModel);

        // Written to an order file.
        orders::OrderFileExchange::Services fs{dm, srv, a.prompt, store, {}, {}, nullptr, {}, {}, {}};
        fs.offerPages = [&](long long id) { return printing.offerPages(id).value_or(QByteArray()); };
        orders::OrderFileExchange exchange(std::move(fs));
        ASSERT_EQ(exchange.SaveOffersA(file, {*orderId}), QStringList{file});
        fromA = pictureOf(session, store, *orderId);
    });
    ASSERT_FALSE(fromA.lists.empty());
    EXPECT_TRUE(a.prompt.errors.isEmpty()) << a.prompt.errors.join(u'\n').toStdString();

    // The second, fresh installation reads it, recalculating with its own panel.
    Installation b;
    OrderPicture inB;
    b.run([&](app::Session& session) {
        // The order keeps the number it came with: no new numbers are given on reading.
        session.DM()->settings().CfgAutoNumberOrders = 0;
        data::TDM& dm = *session.DM();
        geometry::ModelGeometry model;
        app::SessionPanels panels(session, model, {});
        orders::OrderFileExchange::Services fs{dm, *session.RMSRV(), b.prompt, panels.store(), {}, {}, nullptr,
                                               {}, {}, {}};
        fs.recalc = &panels.recalculator();
        int previews = 0;
        fs.showPages = [&](const QByteArray& pages) {
            previews += reports::TReportsF::UnpackPreparedPages(pages).isEmpty() ? 0 : 1;
            return true;
        };
        orders::OrderFileExchange exchange(std::move(fs));
        const std::vector<long long> loaded = exchange.LoadOfferA({file});
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(previews, 1);
        inB = pictureOf(session, panels.store(), loaded[0]);
        EXPECT_EQ(number(session, "select NONAKL from OFFERS where ID = ?", {loaded[0]}), 15);
        EXPECT_EQ(number(session, "select CLIENTID from OFFERS where ID = ?", {loaded[0]}), 1);
        // The recalculation used a scratch entry only: the buffer of the second installation is empty.
        EXPECT_EQ(session.panels().buffer.count(), 0);
    });
    EXPECT_TRUE(b.prompt.errors.isEmpty()) << b.prompt.errors.join(u'\n').toStdString();
    ASSERT_EQ(inB.lists.size(), fromA.lists.size());
    for (std::size_t i = 0; i < inB.lists.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(inB.lists[i][2].isEmpty()); // priced in the second installation
        EXPECT_EQ(inB.lists[i][0], fromA.lists[i][0]);
        EXPECT_EQ(inB.lists[i][1], fromA.lists[i][1]); // area, pieces, units
        EXPECT_EQ(inB.lists[i][2], fromA.lists[i][2]); // the price
    }
    EXPECT_EQ(inB.sum, fromA.sum);
    EXPECT_EQ(inB.area, fromA.area);
    EXPECT_EQ(inB.oe, fromA.oe);
    EXPECT_EQ(inB.pieces, fromA.pieces);
}

// A standard one-sash model typed into the catalogue, three pieces of it priced, buffered and saved
// as an order: the order carries the price of the three pieces and the price dialog showed it.
TEST(OrderPath, ACatalogueModelOfThreePiecesKeepsItsPriceInTheOrder) {
    Installation a;
    QStringList prices;
    OrderPicture saved;
    QString totals;
    a.run([&](app::Session& session) {
        Robot robot;
        robot.pdf = a.work.filePath(QStringLiteral("panel.pdf"));
        robot.sizesTyped = {{geometry::SizesField::RWidth, QStringLiteral("700")},
                            {geometry::SizesField::RHeight, QStringLiteral("1500")}};
        robot.quantity = 3;
        walkCatalogueModel(session, robot, QStringLiteral("1PL"));
        EXPECT_TRUE(robot.failures.isEmpty()) << robot.failures.join(u'\n').toStdString();
        const QString priceMessage = QStringLiteral("Цена данной конструкции: ");
        for (const QString& m : a.prompt.infos)
            if (m.startsWith(priceMessage))
                prices << QString(m.mid(priceMessage.size())).replace(u',', u'.');
        panel::OfferBuffer& buffer = session.panels().buffer;
        ASSERT_EQ(buffer.count(), 1) << a.prompt.infos.join(u'\n').toStdString();

        data::TDM& dm = *session.DM();
        geometry::ModelGeometry model;
        app::SessionPanels panels(session, model, {});
        orders::BufferWindowState::Services bs{
            dm, *session.RMSRV(), a.prompt, buffer, panels.store(), nullptr, {}, {}, {}, {}, {}, {}, {}};
        bs.header = [] {
            panel::OrderHeaderVars h;
            h.NONAKL = QStringLiteral("101");
            h.ClientID = 1;
            return h;
        };
        orders::BufferWindowState window(std::move(bs));
        window.FormCreate();
        const auto orderId = window.SaveOfferA();
        ASSERT_TRUE(orderId);
        saved = pictureOf(session, panels.store(), *orderId);

        // The totals line of "Производство" over the orders listed there.
        orders::BrowserOptions options;
        orders::OfferBrowserState production(dm, *session.RMSRV(), a.prompt, options, orders::ViewOrders, {});
        production.FormCreate();
        production.planningVisible = true;
        production.CalcOfParams();
        totals = production.Label8;
    });
    EXPECT_TRUE(a.prompt.errors.isEmpty()) << a.prompt.errors.join(u'\n').toStdString();
    // The price worked by hand from the demo rules, as for the two-sash window of the panel's road:
    // 1PL is one turn sash (no tilt scissors) in a 700 x 1500 frame, three pieces.
    //   frame   cut 2 x 706 and 2 x 1506 mm (+ 2 x 3 welding), bought at that length [L]:
    //           2 x 0.706 + 2 x 1.506 = 4.424 m; 1.05 x 4.424 x 6.5 = 30.1938
    //   sash    2 x (700 - 2 x 20) = 660 and 2 x (1500 - 2 x 20) = 1460 mm, bought [L]:
    //           2 x 0.66 + 2 x 1.46 = 4.24 m; 1.05 x 4.24 x 6.8 = 30.2736
    //   beads   56 + 20 = 76 mm in from the frame on every side: 2 x (700 - 152) = 548 and
    //           2 x (1500 - 152) = 1348 mm, 3.792 m; 1.05 x 3.792 x 1.8 = 7.16688
    //   steel   frame [L]-100: 2 x 0.606 + 2 x 1.406 = 4.024 m x 2.4 = 9.6576;
    //           sash [L]-100: 2 x 0.560 + 2 x 1.360 = 3.84 m x 2.2 = 8.448
    //   seal    1.03 x (1.412 + 3.012 + 1.32 + 2.92 = 8.664 m) x 0.6 = 5.354352, and along the
    //           beads 1.03 x 3.792 x 0.6 = 2.343456
    //   fittings two hinges 7.0, handle 4.0, middle lock (sash 1460 > 1200) 2.6 = 13.6
    //   glass   (660 - 100) x (1460 - 100) = 0.56 x 1.36 m x 28.0 = 21.3248; four blocks 0.4
    //   assembly 15.0; film (0.7 + 1.5) x 2 x 0.3 = 1.32
    //   one piece 145.082488; three pieces 435.247464 -> 435.25
    const double piece = 1.05 * 4.424 * 6.5 + 1.05 * 4.24 * 6.8 + 1.05 * 3.792 * 1.8 + 4.024 * 2.4 +
                         3.84 * 2.2 + 1.03 * 8.664 * 0.6 + 1.03 * 3.792 * 0.6 + 13.6 + 0.56 * 1.36 * 28.0 +
                         0.4 + 15.0 + 1.32;
    EXPECT_NEAR(piece, 145.082488, 1e-6);
    // The price dialog's "Цена" and the order's sum are that money, not 0.
    ASSERT_EQ(prices.size(), 1);
    EXPECT_EQ(prices[0], QStringLiteral("435.25"));
    EXPECT_EQ(saved.sum, std::llround(3 * piece * 100));
    EXPECT_EQ(std::llround(prices[0].toDouble() * 100), saved.sum);
    EXPECT_EQ(saved.pieces, 3);
    // Area: 3 pieces x 0.7 m x 1.5 m = 3.15 m2.
    EXPECT_EQ(saved.area, 3150);
    // The workshop load the production list sums: the demo rule group "OE" holds one item of
    // amount 1 (formula "1", link quantity 1), asked once for the window's one part; the OE count
    // sums amounts, the piece count goes into the item's quantity: 1 unit, not 0.
    EXPECT_EQ(saved.oe, 100);
    EXPECT_EQ(totals, QStringLiteral("3 шт.  -  3.150 м.кв. 1.0 о.е."));
}

// The same window priced straight from the panel's first tab, before its summary was ever shown:
// the price dialog still prices the three pieces (435.25 worked by hand above).
TEST(OrderPath, APriceAskedBeforeTheSummaryIsTheWindowsPrice) {
    Installation a;
    QStringList prices;
    int buffered = -1;
    a.run([&](app::Session& session) {
        Robot robot;
        robot.pdf = a.work.filePath(QStringLiteral("panel.pdf"));
        robot.sizesTyped = {{geometry::SizesField::RWidth, QStringLiteral("700")},
                            {geometry::SizesField::RHeight, QStringLiteral("1500")}};
        robot.quantity = 3;
        robot.priceFirst = true;
        walkCatalogueModel(session, robot, QStringLiteral("1PL"));
        EXPECT_TRUE(robot.failures.isEmpty()) << robot.failures.join(u'\n').toStdString();
        EXPECT_TRUE(robot.seen.count(QStringLiteral("price dialog")));
        const QString priceMessage = QStringLiteral("Цена данной конструкции: ");
        for (const QString& m : a.prompt.infos)
            if (m.startsWith(priceMessage))
                prices << QString(m.mid(priceMessage.size())).replace(u',', u'.');
        buffered = session.panels().buffer.count();
    });
    EXPECT_TRUE(a.prompt.errors.isEmpty()) << a.prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(prices, QStringList{QStringLiteral("435.25")}) << a.prompt.infos.join(u'\n').toStdString();
    EXPECT_EQ(buffered, 1);
}

// Before, a door whose sash an inner mullion splits into two panes ("1DPL") printed its glazing
// bead as "- / - / - / -": the bead row looked only at the model's own cells, and the panes of a
// split sash are cells made after them. Both panes are glazed sash cells, so the row names the
// demo system's sash bead, on the panel's offer and in the buffer entry.
TEST(OrderPath, ADoorWithASplitSashPrintsItsGlazingBead) {
    Installation a;
    QString beads, printed;
    a.run([&](app::Session& session) {
        Robot robot;
        robot.pdf = a.work.filePath(QStringLiteral("door.pdf"));
        walkCatalogueModel(session, robot, QStringLiteral("1DPL"));
        EXPECT_TRUE(robot.failures.isEmpty()) << robot.failures.join(u'\n').toStdString();
        panel::OfferBuffer& buffer = session.panels().buffer;
        ASSERT_EQ(buffer.count(), 1) << a.prompt.infos.join(u'\n').toStdString();
        beads = buffer.slot(1).offerLists[1].value(4);
        for (const QString& line : pdfText(robot.pdf).split(u'\n'))
            if (line.simplified().startsWith(QStringLiteral("Штапик:")))
                printed = line.simplified();
    });
    EXPECT_TRUE(a.prompt.errors.isEmpty()) << a.prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(beads, QStringLiteral("- / D60-401 штапик / - / -"));
    EXPECT_EQ(printed, QStringLiteral("Штапик: - / D60-401 штапик / - / -"));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
