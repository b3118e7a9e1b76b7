// The real program on databases of a Firebird server whose connections are cut while the user
// edits the order browser's grid, as a server restart or a network failure does. Before, the
// database error left Qt's event handling: the program died and the typed text was lost. The edit
// must stay in the grid with the Russian message, the program must go on, and the same edit made
// again once the server answers must connect anew and be stored.
//
// Runs only when scripts/test (or scripts/fbserver) has started a server. The test's databases
// are its own, and it cuts only the attachments to them, so tests running beside it go on.
#include "app/serverlogin.h"
#include "app/session.h"
#include "app/ui/mainwindow.h"
#include "app/ui/mainwindowrun.h"
#include "components/ui/datagrid.h"
#include "data/shippeddatabases.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "orders/ui/orderbrowserwindow.h"
#include "platform/fb/fb.h"
#include "platform/settings/registry.h"
#include "support/connectioncutter.h"
#include "support/tempdb.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kLost = QStringLiteral("Связь с сервером базы данных потеряна");

class ScriptedPrompt : public base::Prompt {
public:
    QStringList infos, warnings, errors, questions;
    void info(const QString& m) override { infos << m; }
    void warning(const QString& m) override { warnings << m; }
    void error(const QString& m) override { errors << m; }
    bool question(const QString& q) override {
        questions << q;
        return true;
    }
    bool password(const base::PasswordRequest&) override { return true; }
    bool toldLost() const {
        return std::any_of(errors.begin(), errors.end(), [](const QString& e) { return e.contains(kLost); });
    }
};

class ServerLossPath : public ::testing::Test {
protected:
    void SetUp() override {
        if (testsupport::serverHost().isEmpty())
            GTEST_SKIP() << "no Firebird server: RAMOSET_FB_SERVER is not set";
        const QString host = testsupport::serverHost() + u':';
        data::createShippedDatabases(databases.path(),
                                     {host, testsupport::serverUser(), testsupport::serverPassword()});
        QDir::setCurrent(work.path());
        registry = std::make_unique<settings::Registry>(work.filePath(QStringLiteral("registry.ini")));
        auto db = std::make_unique<app::ServerModuleLogin>();
        app::ConnectionTarget target;
        target.hostPrefix = host;
        target.folderGlobal = databases.path();
        target.folderOffers = databases.path();
        target.user = testsupport::serverUser();
        target.password = testsupport::serverPassword();
        db->setTarget(target);
        ASSERT_TRUE(db->login("DEMO", "demo"));
        app::LoginContext context;
        context.userName = QStringLiteral("DEMO");
        session = std::make_unique<app::Session>(context, std::move(db),
                                                 app::Session::Services{prompt, *registry, {}});
        killer = std::make_unique<testsupport::ConnectionCutter>(databases.path());
    }
    void TearDown() override {
        killer.reset();
        session.reset();
        QDir::setCurrent(previous);
    }

    // Starts the main window, opens "Заказы" and runs the steps in the order browser.
    void run(const std::function<void(orders::OrderBrowserWindow&)>& steps) {
        app::MainWindowRun r;
        r.buildNo = 7;
        r.browserShown = [this, &steps](orders::OrderBrowserWindow& browser) {
            session->DM()->offers->refresh(); // the order was stored after the session opened its list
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

    testsupport::TempFolder databases;
    QTemporaryDir work;
    QString previous = QDir::currentPath();
    std::unique_ptr<settings::Registry> registry;
    ScriptedPrompt prompt;
    std::unique_ptr<app::Session> session;
    std::unique_ptr<testsupport::ConnectionCutter> killer;
};

int columnOf(components::DataGrid& grid, const QString& field) {
    for (int i = 0; i < grid.Columns().count(); ++i)
        if (grid.Columns().GetColumn(i)->FieldName().compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

TEST_F(ServerLossPath, AGridEditDuringALostConnectionIsKeptAndStoredWhenMadeAgain) {
    killer->exec("insert into OFFERS (ID, NONAKL, NOTEXT, ZTYPE, STATUSID, ACTDATE, ZSUM, CLIENTID) "
                 "values (1001, 1, 'N1', 0, 0, ?, 0, 1)",
                 {QDateTime(QDate(2026, 3, 2), QTime(0, 0))});
    bool walked = false;
    run([&](orders::OrderBrowserWindow& browser) {
        components::DataGrid& grid = *browser.KDBGrid1;
        dataset::DataSet& offers = *session->DM()->offers;
        ASSERT_TRUE(offers.locate(QStringLiteral("ID"), 1001));
        const int column = columnOf(grid, QStringLiteral("NoText"));
        ASSERT_GE(column, 0) << "no column of \"№ текст.\" in the grid";
        QAbstractItemModel& model = *grid.model();
        const QModelIndex cell = model.index(offers.recNo() - 1, column);

        // "№ текст." typed and Enter pressed while the server is gone.
        killer->cutOthers();
        bool thrown = false;
        try {
            EXPECT_FALSE(model.setData(cell, QStringLiteral("FROM_GRID")));
        } catch (...) {
            thrown = true;
        }
        QApplication::processEvents();
        EXPECT_FALSE(thrown) << "an exception left the grid's edit";
        EXPECT_TRUE(prompt.toldLost()) << prompt.errors.join(u'\n').toStdString();
        EXPECT_TRUE(browser.isVisible()) << "the browser closed";
        EXPECT_EQ(model.data(model.index(offers.recNo() - 1, column)).toString(), QStringLiteral("FROM_GRID"))
            << "the typed text left the grid";
        EXPECT_EQ(killer->value("select NOTEXT from OFFERS where ID = 1001").toString(),
                  QStringLiteral("N1"));

        // The server answers again: Enter once more connects anew and stores the kept edit.
        prompt.errors.clear();
        EXPECT_TRUE(model.setData(model.index(offers.recNo() - 1, column), QStringLiteral("FROM_GRID")))
            << prompt.errors.join(u'\n').toStdString();
        QApplication::processEvents();
        EXPECT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
        EXPECT_EQ(killer->value("select NOTEXT from OFFERS where ID = 1001").toString(),
                  QStringLiteral("FROM_GRID"));
        walked = true;
    });
    EXPECT_TRUE(walked) << "the order browser was never shown";
    // The program is still there to be used: the list reads the stored edit.
    session->DM()->offers->refresh();
    ASSERT_TRUE(session->DM()->offers->locate(QStringLiteral("ID"), 1001));
    EXPECT_EQ(session->DM()->offers->value(QStringLiteral("NOTEXT")).toString(), QStringLiteral("FROM_GRID"));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
