// Without these, a login on this computer with no informer running would fail although the
// service is installed beside the program, or would start it more than once.
#include "app/fakes.h"
#include "platform/informer/informerclient.h"
#include "app/localinformer.h"
#include "app/loginstate.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Yields the folder and not the program, because findLocalInformer adds the program name itself.
QString binFolder() {
    QString build = qEnvironmentVariable("RAMOSET_BINARY_DIR");
    if (build.isEmpty())
        build = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() +
                QStringLiteral("/..");
    return build + QStringLiteral("/bin");
}

// The system picks the port, and the probe stops listening when it is destroyed on return, so the
// service can then bind the number. If listening failed the result is 0, which the caller checks.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. A failure ends only
// this helper, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

TEST(LocalInformer, FoundOnlyWithItsConfigurationAndTheWorkFolderFirst) {
    QTemporaryDir work, programs;
    // The program is there but no informer.ini is, and a service without its configuration does
    // not count as installed.
    EXPECT_FALSE(app::findLocalInformer(work.path(), binFolder()));
    writeFile(work.filePath(QStringLiteral("informer.ini")), "[1]\n");
    auto found = app::findLocalInformer(work.path(), binFolder());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->program, binFolder() + QStringLiteral("/ramoset-informer"));
    EXPECT_EQ(found->config, work.filePath(QStringLiteral("informer.ini")));
    // The opposite case: the configuration exists, but neither folder holds the program.
    EXPECT_FALSE(app::findLocalInformer(work.path(), programs.path()));
    ASSERT_TRUE(QFile::copy(binFolder() + QStringLiteral("/ramoset-informer"),
                            work.filePath(QStringLiteral("ramoset-informer"))));
    // The programs folder is still empty, so the copy in the work folder is the only one that can
    // be found.
    found = app::findLocalInformer(work.path(), programs.path());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->program, work.filePath(QStringLiteral("ramoset-informer")));
}

// The client, the service and the port are real, while the prompt, the database and the main
// session are replaced. Nothing listens on the port at first, so the login can succeed only if it
// calls startLocalInformer and then asks again.
TEST(LocalInformer, LoginStartsItOnceAndThenSucceeds) {
    QTemporaryDir work;
    writeFile(work.filePath(QStringLiteral("informer.ini")),
              "[3]\nfolder=/srv/db/\nuser=WEB\npassword=pw\nclosed=0\n");
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    const informer::InformerClient client(port, 5000);

    // Kept in the temporary folder, so the login neither reads nor changes the user's own
    // settings.
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    FakePrompt prompt;
    FakeDatabase db;
    std::vector<qint64> started;
    int sessions = 0;
    app::LoginState state(
        {.registry = registry,
         .prompt = prompt,
         .database = db,
         .informer = [&client](const QString& h, int s, int o) { return client.exchange(h, s, o); },
         .currentFolder = work.path(),
         .computerName = {},
         .buildNo = 424,
         .startLocalInformer =
             [&] {
                 const auto informer = app::findLocalInformer(work.path(), binFolder());
                 const auto pid = informer ? app::startLocalInformer(*informer, port, 1000) : std::nullopt;
                 // Only real starts are recorded, so the list serves both to count them and to
                 // stop the processes at the end.
                 if (pid)
                     started.push_back(*pid);
                 // Tells the login whether a new attempt is worthwhile; it is false both when no
                 // informer is found and when it does not start.
                 return pid.has_value();
             },
         .startMainSession = [&](const app::LoginContext&) { ++sessions; },
         .processEvents = {}});
    state.formCreate();
    // The 3 after the colon is the set number and not a port. It matches section [3] of the
    // configuration above.
    state.setServerText(QStringLiteral("127.0.0.1:3"));
    EXPECT_EQ(state.bitBtn2Click(), app::LoginState::LoginResult::Finished)
        << prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(sessions, 1);
    // The database is tried once, with the values from the service's reply, so the failed first
    // request never reached it.
    ASSERT_EQ(db.targets.size(), 1u);
    EXPECT_EQ(db.targets[0].folderGlobal, QStringLiteral("/srv/db/"));
    EXPECT_EQ(db.targets[0].user, QStringLiteral("WEB"));

    // Now it listens: the next login asks it without starting another.
    EXPECT_EQ(state.bitBtn2Click(), app::LoginState::LoginResult::Finished);
    EXPECT_EQ(started.size(), 1u);
    // The started service is not a child object of the test and would go on running, so it is
    // stopped by its process number.
    for (qint64 pid : started)
        ::kill(pid_t(pid), SIGTERM);
}

} // namespace
