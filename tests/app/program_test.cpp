// The program itself, started as a user or a script would: an /AUTOLOAD that waited on a dialog or
// reported success after a failed login would break every unattended start.
#include "base/accesscheck.h"
#include "data/shippeddatabases.h"
#include "platform/settings/registry.h"
#include "support/tempdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/types.h>

namespace {

QString ramosetProgram() {
    QString build = qEnvironmentVariable("RAMOSET_BINARY_DIR");
    if (build.isEmpty())
        build = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() +
                QStringLiteral("/..");
    return build + QStringLiteral("/bin/ramoset");
}

struct ProgramRun {
    int exitCode = -1;
    QString errors;
};

ProgramRun runProgram(const QStringList& args, const QString& registryFile, const QString& workFolder) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("RAMOSET_REGISTRY"), registryFile);
    env.insert(QStringLiteral("RAMOSET_BATCH"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workFolder);
    p.start(ramosetProgram(), args);
    ProgramRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.errors = QStringLiteral("did not end");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.errors = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(Program, AutoloadLogsInToALocalFolderWithTheStoredUser) {
    testsupport::TempFolder databases;
    data::createShippedDatabases(databases.path());
    QTemporaryDir dir;
    const QString registryFile = dir.filePath(QStringLiteral("registry.ini"));
    {
        settings::Registry reg(registryFile);
        reg.writeString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UserName"),
                        QStringLiteral("IVANOV"));
        reg.flush();
    }
    const ProgramRun r =
        runProgram({QStringLiteral("/SERVER=\\") + databases.path(), QStringLiteral("/AUTOLOAD")},
                   registryFile, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_FALSE(r.errors.contains(QStringLiteral("error:"))) << r.errors.toStdString();
    // A user in capitals gets his models database at the first login.
    EXPECT_TRUE(QFileInfo::exists(databases.file(QStringLiteral("RM_IVANOV.fdb"))));
    settings::Registry reg(registryFile);
    EXPECT_EQ(reg.readString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("ServerName_d")),
              QStringLiteral("\\") + databases.path());
}

TEST(Program, AutoloadOnAFolderWithoutDatabasesEndsWithTheDatabaseMessage) {
    QTemporaryDir dir;
    const QString registryFile = dir.filePath(QStringLiteral("registry.ini"));
    {
        // A user has logged in before: autoload has a name to log in with.
        settings::Registry reg(registryFile);
        reg.writeString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UserName"),
                        QStringLiteral("IVANOV"));
        reg.flush();
    }
    const ProgramRun r = runProgram(
        {QStringLiteral("/SERVER=\\") + dir.filePath(QStringLiteral("nothing")), QStringLiteral("/AUTOLOAD")},
        registryFile, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("База данных недоступна! Продолжение невозможно!")))
        << r.errors.toStdString();
    // Nothing of the failed attempt is kept: no databases appear and the login values stay as they were.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nothing"))));
    settings::Registry reg(registryFile);
    EXPECT_FALSE(
        reg.readString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UsedServers")).has_value() &&
        reg.readString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UsedServers"))
            ->contains(QStringLiteral("nothing")));
}

// The database client library took SIGTERM, shut the connections and left the program running
// with dead ones: only SIGKILL ended it, and the settings written at close were never saved. And
// SIGHUP (a logout, a lost remote session) killed the program at once without any of it.
void endWithSignal(int signal);

TEST(Program, SigtermAndSighupEndTheRunningProgramWithItsSettingsSaved) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        endWithSignal(signal);
    }
}

void endWithSignal(int signal) {
    testsupport::TempFolder databases;
    data::createShippedDatabases(databases.path());
    QTemporaryDir dir;
    const QString registryFile = dir.filePath(QStringLiteral("registry.ini"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("RAMOSET_REGISTRY"), registryFile);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ramoset.app.info=true"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Nobody types a password: a new user in capitals is registered and logs in at once.
    {
        settings::Registry reg(registryFile);
        reg.writeString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UserName"),
                        QStringLiteral("SIGNALTEST"));
        reg.flush();
    }
    p.start(ramosetProgram(), {QStringLiteral("/SERVER=\\") + databases.path(), QStringLiteral("/AUTOLOAD")});
    ASSERT_TRUE(p.waitForStarted(30000));
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    while (!output.contains("session started") && waited.elapsed() < 120000 &&
           p.state() == QProcess::Running) {
        p.waitForReadyRead(500);
        output += p.readAll();
    }
    ASSERT_TRUE(output.contains("session started")) << output.toStdString();
    // The main window reaches its loop.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000 && p.state() == QProcess::Running) {
        p.waitForReadyRead(200);
        output += p.readAll();
    }
    ASSERT_EQ(p.state(), QProcess::Running) << output.toStdString();

    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(p.processId()), signal);
    const bool ended = p.waitForFinished(20000);
    output += p.readAll();
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    ASSERT_TRUE(ended) << "still running after the signal\n" << output.toStdString();
    EXPECT_LT(ending.elapsed(), 20000);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("connection shutdown")) << output.toStdString();
    // What the main window writes when it closes is there.
    QFile f(registryFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    EXPECT_TRUE(saved.contains("Ramoset_1_")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("owntel")) << saved.toStdString();
}

TEST(Program, SetAccessCodeStoresOnlyItsDigest) {
    QTemporaryDir dir;
    const QString registryFile = dir.filePath(QStringLiteral("registry.ini"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("RAMOSET_REGISTRY"), registryFile);
    p.setProcessEnvironment(env);
    p.start(ramosetProgram(), {QStringLiteral("--set-access-code"), QStringLiteral("43")});
    ASSERT_TRUE(p.waitForStarted(10000));
    p.write("q7z2k\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(registryFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("q7z2k"));
    settings::Registry reg(registryFile);
    const auto codes = base::AccessCodes::load(reg);
    EXPECT_TRUE(codes.accepts(43, QStringLiteral("q7z2k")));
    EXPECT_FALSE(codes.accepts(43, QString()));
}

// Before, a code that could not be stored (settings file not writable, full disk, a folder that
// cannot be made) was reported as stored with exit code 0: the administrator believed an action
// protected that anyone could open with Enter.
TEST(Program, SetAccessCodeThatCannotBeStoredSaysWhyAndFails) {
    QTemporaryDir dir;
    // A file where the settings folder should be: no folder can be made there, not even by root.
    const QString blocker = dir.filePath(QStringLiteral("ramoset"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a folder");
    }
    const QString full = dir.filePath(QStringLiteral("full/registry.ini"));
    const struct {
        const char* what;
        QString registryFile;
        QString shell; // run through bash with this before it, or directly
        QString message;
    } cases[] = {
        {"a folder that cannot be made", blocker + QStringLiteral("/registry.ini"), QString(),
         QStringLiteral("Код доступа не сохранён: не удаётся создать папку %1").arg(blocker)},
        // No byte may be written: the disk is as good as full (the signal would end the program
        // before it could say anything, so it is ignored as a full disk gives none).
        {"a full disk", full, QStringLiteral("trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\""),
         QStringLiteral("Код доступа не сохранён: не удалось записать файл %1 (нет места на диске?)").arg(full)},
    };
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("full"))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("RAMOSET_REGISTRY"), c.registryFile);
        p.setProcessEnvironment(env);
        const QStringList args{QStringLiteral("--set-access-code"), QStringLiteral("43")};
        if (c.shell.isEmpty())
            p.start(ramosetProgram(), args);
        else
            p.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), c.shell, ramosetProgram()} + args);
        ASSERT_TRUE(p.waitForStarted(10000));
        p.write("q7z2k\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString errors = QString::fromUtf8(p.readAllStandardError());
        const QByteArray output = p.readAllStandardOutput();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(p.exitCode(), 0);
        EXPECT_FALSE(output.contains("stored")) << output.toStdString();
        EXPECT_TRUE(errors.contains(c.message)) << errors.toStdString();
    }
}

} // namespace

// Child processes need an application object, alive until every test is done.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
