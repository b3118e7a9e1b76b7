// Without these, the informer service and the program's client could drift apart on the wire,
// or the service could leak the database password into its log.
#include "platform/informer/informerclient.h"
#include "informer/informerconfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// The environment variable wins. Otherwise the folder is derived from the link to the running
// executable, so build/tests leads to build/bin. Whether the program exists is not checked here; a
// failed start shows up later as port 0.
QString informerProgram() {
    QString build = qEnvironmentVariable("RAMOSET_BINARY_DIR");
    if (build.isEmpty()) // test executables live in build/tests
        build = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() +
                QStringLiteral("/..");
    return build + QStringLiteral("/bin/ramoset-informer");
}

// Runs the service on a free loopback port for the test's lifetime.
class RunningInformer {
public:
    // Failure is not thrown: if the service does not start or never announces its address, port_
    // stays 0. Each test must therefore check port() before it makes a client.
    explicit RunningInformer(const QString& config) {
        process_.setProgram(informerProgram());
        // Port 0 lets the system pick a free one, so parallel runs do not collide. The real number
        // is known only to the service and has to be read from its output.
        process_.setArguments(
            {QStringLiteral("--config"), config, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        process_.start();
        if (!process_.waitForStarted(5000))
            return;
        QByteArray out;
        // The announcement may arrive in pieces, so reading goes on until a whole line is there.
        // The wait ends without one if the service exits or stays silent for five seconds.
        while (!out.contains('\n') && process_.waitForReadyRead(5000))
            out += process_.readAllStandardOutput();
        const auto m = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
                           .match(QString::fromUtf8(out));
        if (m.hasMatch())
            port_ = quint16(m.captured(1).toUInt());
    }
    // Asks the service to stop, kills it if it has not gone after three seconds, and waits again
    // so that no process outlives the test. After log() the service has already ended and this
    // does nothing more.
    ~RunningInformer() {
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(3000);
    }
    quint16 port() const { return port_; }
    // Stops the service first so that everything it wrote can be read. Call it last, because no
    // exchange can succeed afterwards.
    QString log() {
        process_.terminate();
        process_.waitForFinished(3000);
        return QString::fromUtf8(process_.readAllStandardError());
    }

private:
    QProcess process_;
    quint16 port_ = 0;
};

class InformerServiceTest : public ::testing::Test {
protected:
    // Made anew for each test and deleted with it, so configurations do not leak from one test to
    // the next.
    QTemporaryDir dir;
    // Every call overwrites the same informer.ini, so only one configuration exists at a time. The
    // file is closed on return, which puts the content on disk before a service is started on it.
    QString writeConfig(const QByteArray& content) {
        const QString path = dir.filePath(QStringLiteral("informer.ini"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
        return path;
    }
};

TEST_F(InformerServiceTest, AnswersTheClientForKnownSets) {
    const QString config =
        writeConfig("; two sets\n[2]\nfolder=/srv/ramoset/global/\nuser=WEB\npassword=Тайна-42\n"
                    "closed=1\n\n[5]\nfolder = D:\\Базы\\заказы\\\nuser=X\npassword=y\n");
    RunningInformer informer(config);
    ASSERT_NE(informer.port(), 0);
    const informer::InformerClient client(informer.port(), 5000);
    // The first number selects the set that supplies the folder, user, password and closed flag;
    // the second supplies only folderOffers. That is why set 5 contributes just its folder here.
    const auto r = client.exchange(QStringLiteral("127.0.0.1"), 2, 5);
    EXPECT_EQ(r.folderGlobal, QStringLiteral("/srv/ramoset/global/"));
    EXPECT_EQ(r.user, QStringLiteral("WEB"));
    EXPECT_EQ(r.password, QStringLiteral("Тайна-42"));
    EXPECT_EQ(r.closedUserList, 1);
    EXPECT_EQ(r.folderOffers, QStringLiteral("D:\\Базы\\заказы\\"));

    // A second client is served just as well.
    const auto again = client.exchange(QStringLiteral("localhost"), 5, 2);
    // Set 5 has no closed line, so this 0 is the default and not a value from the file.
    EXPECT_EQ(again.closedUserList, 0);
    EXPECT_EQ(again.folderOffers, QStringLiteral("/srv/ramoset/global/"));

    const QString log = informer.log();
    // Finding the set number proves that the log was captured; with an empty log the password
    // check below would pass without testing anything.
    EXPECT_TRUE(log.contains(QStringLiteral("set 2"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Тайна-42"))) << log.toStdString();
}

TEST_F(InformerServiceTest, UnknownSetsAreReportedAsErrorsAndTheServiceGoesOn) {
    RunningInformer informer(writeConfig("[2]\nfolder=/a/\nuser=u\npassword=p\nclosed=0\n"));
    ASSERT_NE(informer.port(), 0);
    const informer::InformerClient client(informer.port(), 5000);
    // The unknown set 9 is tried once in each position, since the service looks up both numbers.
    for (auto [set, offers] : {std::pair{9, 2}, std::pair{2, 9}}) {
        SCOPED_TRACE(set);
        try {
            client.exchange(QStringLiteral("127.0.0.1"), set, offers);
            // Reached only if the exchange did not throw. The failure is not fatal, so the second
            // pair is still tried.
            ADD_FAILURE() << "no error";
        } catch (const informer::EInformerError& e) {
            EXPECT_EQ(e.kind(), informer::EInformerError::Kind::Reply);
            // In both pairs the expected number comes out as 9, so the message must name the set
            // that is missing and not the one that exists.
            EXPECT_TRUE(e.message().contains(QString::number(set == 9 ? 9 : offers)))
                << e.message().toStdString();
        }
    }
    EXPECT_EQ(client.exchange(QStringLiteral("127.0.0.1"), 2, 2).folderGlobal, QStringLiteral("/a/"));
}

TEST_F(InformerServiceTest, RefusesToStartOnABadConfiguration) {
    struct Case {
        const char* name;
        QByteArray content;
    } cases[] = {{"value outside a section", "folder=/a/\n"},
                 {"section that is not a number", "[main]\nfolder=/a/\n"},
                 {"unknown name", "[1]\nfolder=/a/\nport=5\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess p;
        p.start(informerProgram(), {QStringLiteral("--config"), writeConfig(c.content),
                                    QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        // The service has to exit by itself. One that accepted the bad file would go on listening
        // and run into this timeout.
        ASSERT_TRUE(p.waitForFinished(5000));
        EXPECT_EQ(p.exitCode(), 2);
        // The message must point to a line, so that whoever edits the configuration can find the
        // mistake.
        EXPECT_TRUE(p.readAllStandardError().contains("line"));
    }
    QProcess missing;
    // With no file there is no line to name, so only the exit code is checked.
    missing.start(informerProgram(), {QStringLiteral("--config"), dir.filePath(QStringLiteral("none.ini"))});
    ASSERT_TRUE(missing.waitForFinished(5000));
    EXPECT_EQ(missing.exitCode(), 2);
}

TEST(InformerConfig, LaterSectionsAndBlanksAreRead) {
    QString error;
    // Windows line ends, a # comment and an empty line are mixed in. For the user value the blanks
    // around it are dropped and the one inside "a b" is kept.
    const auto c = informer::InformerConfig::parse(
        QStringLiteral("[1]\r\nfolder=/x/\r\n# note\r\n[3]\r\nuser = a b \r\n"), &error);
    ASSERT_TRUE(c) << error.toStdString();
    ASSERT_TRUE(c->find(1));
    EXPECT_EQ(c->find(1)->folder, QStringLiteral("/x/"));
    ASSERT_TRUE(c->find(3));
    EXPECT_EQ(c->find(3)->user, QStringLiteral("a b"));
    EXPECT_EQ(c->find(3)->closed, QStringLiteral("0"));
    // Set numbers may have gaps: 1 and 3 do not bring a set 2 into being.
    EXPECT_FALSE(c->find(2));
}

} // namespace

// Child processes need an application object, alive until every test is done.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
