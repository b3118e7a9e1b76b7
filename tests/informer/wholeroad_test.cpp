// The whole road of a login: informer service, server text "localhost:N", database server (or the
// embedded engine on this computer) and the users table. A break anywhere between them would
// leave the program unable to log in while every part alone still passes.
#include "platform/informer/informerclient.h"
#include "app/loginstate.h"
#include "app/serverlogin.h"
#include "data/shippeddatabases.h"
#include "data/trmsrv.h"
#include "support/tempdb.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString program(const QString& name) {
    QString build = qEnvironmentVariable("RAMOSET_BINARY_DIR");
    if (build.isEmpty())
        build = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() +
                QStringLiteral("/..");
    return build + QStringLiteral("/bin/") + name;
}

class RecordingPrompt : public base::Prompt {
public:
    QStringList messages;
    void info(const QString& m) override { messages << m; }
    void warning(const QString& m) override { messages << m; }
    void error(const QString& m) override { messages << m; }
    bool question(const QString&) override { return false; }
    bool password(const base::PasswordRequest&) override { return false; }
};

// Counts the attempts, to tell a login through the server from one that fell back to the files.
class CountingLogin : public app::LoginDatabase {
public:
    app::ServerModuleLogin inner;
    QStringList hosts;
    void setTarget(const app::ConnectionTarget& t) override {
        hosts << t.hostPrefix;
        inner.setTarget(t);
    }
    bool login(const QString& u, const QString& p) override { return inner.login(u, p); }
    data::TRMSRV* serverModule() override { return inner.serverModule(); }
};

void runWholeRoad(const testsupport::Route& route) {
    testsupport::TempFolder folder;
    data::ShippedDatabaseOptions options;
    QString user = QStringLiteral("SYSDBA"), password = QStringLiteral("masterkey");
    if (route.viaServer) {
        options.hostPrefix = testsupport::serverHost() + u':';
        options.user = user = testsupport::serverUser();
        options.password = password = testsupport::serverPassword();
    }
    data::createShippedDatabases(folder.path(), options);

    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("informer.ini"));
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[2]\nfolder=%1/\nuser=%2\npassword=%3\nclosed=1\n")
                    .arg(folder.path(), user, password)
                    .toUtf8());
    }
    QProcess informer;
    informer.start(
        program(QStringLiteral("ramoset-informer")),
        {QStringLiteral("--config"), config, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    ASSERT_TRUE(informer.waitForStarted(5000));
    QByteArray out;
    while (!out.contains('\n') && informer.waitForReadyRead(5000))
        out += informer.readAllStandardOutput();
    const auto m = QRegularExpression(QStringLiteral(":(\\d+) with")).match(QString::fromUtf8(out));
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    const informer::InformerClient client(quint16(m.captured(1).toUInt()), 10000);

    settings::Registry registry(dir.filePath(QStringLiteral("registry.ini")));
    RecordingPrompt prompt;
    CountingLogin database;
    std::vector<app::LoginContext> sessions;
    app::LoginState state(
        {.registry = registry,
         .prompt = prompt,
         .database = database,
         .informer = [&client](const QString& h, int s, int o) { return client.exchange(h, s, o); },
         .currentFolder = dir.path(),
         .computerName = {},
         .buildNo = 424,
         .startLocalInformer = {},
         .startMainSession = [&](const app::LoginContext& c) { sessions.push_back(c); },
         .processEvents = {}});
    state.formCreate();
    state.setServerText(QStringLiteral("localhost:2"));

    // The list is closed: a stranger is refused and not added.
    state.setUserName(QStringLiteral("STRANGER"));
    EXPECT_EQ(state.bitBtn2Click(), app::LoginState::LoginResult::Refused);
    EXPECT_EQ(prompt.messages.value(0), QStringLiteral("Неизвестный пользователь или пароль!"));

    database.hosts.clear();
    state.setUserName(QStringLiteral("DEMO"));
    state.setPassword(QStringLiteral("demo"));
    ASSERT_EQ(state.bitBtn2Click(), app::LoginState::LoginResult::Finished)
        << prompt.messages.join(u'\n').toStdString();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].serverSetNo, 2);
    EXPECT_EQ(sessions[0].target.folderGlobal, folder.path() + u'/');
    EXPECT_EQ(sessions[0].target.closedUserList, 1);
    if (route.viaServer) {
        EXPECT_EQ(database.hosts, QStringList{"localhost"}); // no fallback to the files
    }
    EXPECT_TRUE(database.serverModule()->isConnected(data::DbOffers));
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("RM_DEMO.fdb"))));
    informer.terminate();
    informer.waitForFinished(3000);
}

// Routes are chosen when the test runs, so that a server started by the test script is used.
TEST(WholeRoad, InformerThenServerThenUsersTableOnEveryRoute) {
    for (const auto& route : testsupport::availableRoutes()) {
        SCOPED_TRACE(route.name);
        runWholeRoad(route);
    }
}

} // namespace
