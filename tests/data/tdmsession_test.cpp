// The session after login: without the client data module every window would find its datasets
// closed, and a start the databases cannot serve must end with its message, not run on half-made.
#include "calculation/matlistdata.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"
#include "panel/panelsession.h"
#include "app/serverlogin.h"
#include "app/session.h"
#include "data/shippeddatabases.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "platform/settings/registry.h"
#include "support/tempdb.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SilentPrompt : public base::Prompt {
public:
    QStringList errors;
    void info(const QString&) override {}
    void warning(const QString&) override {}
    void error(const QString& m) override { errors << m; }
    bool question(const QString&) override { return false; }
    bool password(const base::PasswordRequest&) override { return false; }
};

std::unique_ptr<app::LoginDatabase> loggedIn(const QString& folder) {
    auto db = std::make_unique<app::ServerModuleLogin>();
    app::ConnectionTarget target;
    target.folderGlobal = folder;
    target.folderOffers = folder;
    db->setTarget(target);
    EXPECT_TRUE(db->login("DEMO", "demo"));
    return db;
}

TEST(TDMSession, TheSessionOpensTheClientDataModuleAfterLogin) {
    testsupport::TempFolder dir;
    data::createShippedDatabases(dir.path());
    QTemporaryDir registryDir;
    settings::Registry registry(registryDir.filePath(QStringLiteral("r.ini")));
    SilentPrompt prompt;
    std::vector<int> gauge;
    app::LoginContext context;
    context.userName = QStringLiteral("DEMO");
    context.serverSetNo = 0;
    app::Session session(context, loggedIn(dir.path()),
                         {prompt, registry, [&gauge](int v) { gauge.push_back(v); }});
    ASSERT_FALSE(session.failed()) << prompt.errors.join("\n").toStdString();
    ASSERT_NE(session.DM(), nullptr);
    EXPECT_TRUE(session.DM()->offers->active());
    EXPECT_TRUE(session.DM()->Holidays->active());
    // Local folder, firm 0: the layouts are kept under 0_1_0.
    EXPECT_EQ(session.DM()->GridLayoutProfile(),
              data::gridLayoutProfile(session.DM()->settings().ClientNumber, 0));
    const std::vector<int> expected{5, 10, 30, 40, 50, 60, 70, 80, 90, 100};
    EXPECT_EQ(gauge, expected);
    // The calculation data module started its loader on the demo reference data.
    ASSERT_NE(session.DMr(), nullptr);
    EXPECT_NE(session.DMr()->waitForCaches(), nullptr);
    // Then the report centre with the fixed block of report variables.
    ASSERT_NE(session.Reports(), nullptr);
    ASSERT_NE(session.ReportVars(), nullptr);
    EXPECT_GT(session.ReportVars()->baseCount(), 0);
    EXPECT_NE(session.Scripts(), nullptr);
}

TEST(TDMSession, ADatabaseTheModuleCannotOpenFailsTheSession) {
    testsupport::TempFolder dir;
    data::createShippedDatabases(dir.path());
    {
        data::TRMSRV srv;
        srv.DbFolderGlobal = dir.path();
        srv.DbFolderOffers = dir.path();
        srv.SetupConnections();
        srv.ExecScriptOffers("drop table OFFERS;");
    }
    QTemporaryDir registryDir;
    settings::Registry registry(registryDir.filePath(QStringLiteral("r.ini")));
    SilentPrompt prompt;
    app::LoginContext context;
    context.userName = QStringLiteral("DEMO");
    app::Session session(context, loggedIn(dir.path()), {prompt, registry, {}});
    EXPECT_TRUE(session.failed());
    EXPECT_EQ(session.DM(), nullptr);
    ASSERT_EQ(prompt.errors.size(), 1);
    EXPECT_TRUE(
        prompt.errors.front().startsWith(QStringLiteral("База данных недоступна! Продолжение невозможно!")));
}


// The firm's logo of the working folder goes to the report centre and into the picture row's LOGO
// and I1 at login; a logo file that is no picture leaves both empty and stops nothing.
TEST(TDMSession, TheFirmLogoOfTheWorkingFolderReachesTheReportsAndThePictureRow) {
    testsupport::TempFolder dir;
    data::createShippedDatabases(dir.path());
    for (const bool picture : {true, false}) {
        SCOPED_TRACE(picture ? "picture" : "damaged");
        QTemporaryDir work;
        if (picture) {
            QImage logo(24, 12, QImage::Format_RGB32);
            logo.fill(Qt::darkBlue);
            ASSERT_TRUE(logo.save(work.filePath(QStringLiteral("Logo.bmp")), "BMP"));
        } else {
            QFile f(work.filePath(QStringLiteral("logo.bmp")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("BM not a picture");
        }
        struct Back {
            QString folder = QDir::currentPath();
            ~Back() { QDir::setCurrent(folder); }
        } back;
        QDir::setCurrent(work.path());
        QTemporaryDir registryDir;
        settings::Registry registry(registryDir.filePath(QStringLiteral("r.ini")));
        SilentPrompt prompt;
        app::LoginContext context;
        context.userName = QStringLiteral("DEMO");
        {
            app::Session session(context, loggedIn(dir.path()), {prompt, registry, {}});
            ASSERT_FALSE(session.failed());
            ASSERT_NE(session.Reports(), nullptr);
            EXPECT_EQ(!session.Reports()->firmLogo.isNull(), picture);
            EXPECT_EQ(!session.panels().pictureRow.LOGO.isNull(), picture);
            EXPECT_EQ(!session.panels().pictureRow.I1.isNull(), picture);
            EXPECT_TRUE(prompt.errors.isEmpty());
        }
    }
}

} // namespace
