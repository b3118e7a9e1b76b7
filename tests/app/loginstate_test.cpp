// Without these, the login window would find the wrong databases, lose the used servers, or
// store settings after a failed attempt.
#include "app/loginstate.h"
#include "app/serverlogin.h"
#include "fakes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The test framework builds a new fixture for each test, so registry file, fakes and counters
// start fresh. Within one test they are shared by every LoginState that make() returns, which lets
// a second one read what the first has stored.
class LoginStateTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The file lies in dir, so dir has to stay declared before reg: members are built in the order
    // of declaration.
    settings::Registry reg{dir.filePath(QStringLiteral("r.ini"))};
    FakePrompt prompt;
    FakeDatabase db;
    std::vector<std::tuple<QString, int, int>> informerCalls;
    // The folders are built from the set number, so set 3 gives "/srv/g3/" and "/srv/o3". The
    // offers folder lacks its closing slash on purpose of the check that the login adds it.
    std::function<informer::InformerReply(const QString&, int, int)> informerAnswer = [](const QString&, int set,
                                                                                    int) {
        informer::InformerReply r;
        r.folderGlobal = QStringLiteral("/srv/g%1/").arg(set);
        r.folderOffers = QStringLiteral("/srv/o%1").arg(set);
        r.user = QStringLiteral("WEB");
        r.password = QStringLiteral("pw");
        r.closedUserList = 1;
        return r;
    };
    int informerStarts = 0;
    bool informerStartable = false;
    std::vector<app::LoginContext> sessions;
    std::function<void()> pump; // runs where the window would process pending messages

    // Builds a login state wired to the fakes and runs formCreate, so it comes back with its
    // stored values loaded. Registry values a test wants to see at the start must be written
    // before this call; answers of the fakes may still be changed afterwards.
    std::unique_ptr<app::LoginState> make(int buildNo = 424) {
        app::LoginState::Environment env{
            .registry = reg,
            .prompt = prompt,
            .database = db,
            .informer =
                [this](const QString& h, int s, int o) {
                    // The call is noted before the answer is made, so an informerAnswer that
                    // throws is counted as well.
                    informerCalls.emplace_back(h, s, o);
                    return informerAnswer(h, s, o);
                },
            .currentFolder = QStringLiteral("/work/ramoset"),
            .computerName = QStringLiteral("office-pc"),
            .buildNo = buildNo,
            .startLocalInformer =
                [this] {
                    ++informerStarts;
                    return informerStartable;
                },
            .startMainSession = [this](const app::LoginContext& c) { sessions.push_back(c); },
            .processEvents =
                [this] {
                    // An empty std::function throws when called, and most tests leave pump unset.
                    if (pump)
                        pump();
                },
        };
        auto s = std::make_unique<app::LoginState>(std::move(env));
        s->formCreate();
        return s;
    }

    static std::vector<QString> captions(const app::LoginState& s) {
        std::vector<QString> out;
        for (const auto& e : s.serverMenu())
            out.push_back(e.caption);
        return out;
    }
};

TEST_F(LoginStateTest, FreshStartShowsCaptionsAndTheLocalFolder) {
    // Build number 7 shows the padding to three digits, "007".
    auto s = make(7);
    EXPECT_EQ(s->sbPanelCaption(), QStringLiteral("Сборка 007"));
    EXPECT_EQ(s->pnPanelCaption(), QStringLiteral("Korvane Ramoset 3.0"));
    EXPECT_EQ(s->serverText(), QStringLiteral("\\/work/ramoset/data/"));
    // Nobody has logged in yet: the user field is empty, not a made-up name.
    EXPECT_EQ(s->userName(), QString());
    // The list holds localhost even with an empty registry, though loading skips any stored one.
    EXPECT_EQ(s->usedServers(), QStringList{"localhost"});
    EXPECT_EQ(captions(*s), (std::vector<QString>{"localhost", "Локальная база", "-", "Очистить список"}));
}

TEST_F(LoginStateTest, StoredUsedServersBecomeMenuEntriesBeforeTheFixedOnes) {
    reg.writeString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UsedServers"),
                    QStringLiteral("a;LOCALHOST;b;"));
    reg.writeString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UserName"),
                    QStringLiteral("petrov"));
    auto s = make();
    // localhost comes last in this list but first in the menu, so positions in the two do not
    // match.
    EXPECT_EQ(s->usedServers(), (QStringList{"a", "b", "localhost"}));
    EXPECT_EQ(captions(*s),
              (std::vector<QString>{"localhost", "a", "b", "Локальная база", "-", "Очистить список"}));
    EXPECT_EQ(s->userName(), QStringLiteral("PETROV"));
    // The tag counts the stored servers from 0, so 1 is "b", although "b" stands third in the
    // menu. The fixed entries are reached by their own constants.
    s->localhost1Click(1);
    EXPECT_EQ(s->serverText(), QStringLiteral("b"));
    s->localhost1Click(app::ServerMenuEntry::Localhost);
    EXPECT_EQ(s->serverText(), QStringLiteral("localhost"));
    s->localhost1Click(app::ServerMenuEntry::LocalBase);
    EXPECT_EQ(s->serverText(), QStringLiteral("\\/work/ramoset/data/"));
    s->localhost1Click(99); // a stale tag changes nothing
    EXPECT_EQ(s->serverText(), QStringLiteral("\\/work/ramoset/data/"));

    // The single queued answer is No, so the first click leaves all three servers. The queue is
    // then empty and the fake prompt falls back to Yes, so the second click clears the list down
    // to localhost.
    prompt.questionAnswers = {false};
    s->n3Click();
    EXPECT_EQ(s->usedServers().size(), 3);
    s->n3Click();
    EXPECT_EQ(s->usedServers(), QStringList{"localhost"});
    EXPECT_EQ(captions(*s), (std::vector<QString>{"localhost", "Локальная база", "-", "Очистить список"}));
    EXPECT_EQ(prompt.questions.front(), QStringLiteral("Очистить список ранее используемых серверов?"));
}

TEST_F(LoginStateTest, InformerAnswerBecomesTheConnectionTarget) {
    auto s = make();
    s->setUserName(QStringLiteral("ivanov"));
    s->setPassword(QStringLiteral("p"));
    // The text reads host, database set, offers set. Both numbers go to the informer and later
    // reach the main session.
    s->setServerText(QStringLiteral("dbhost:3:5"));
    EXPECT_EQ(s->bitBtn2Click(), app::LoginState::LoginResult::Finished);
    ASSERT_EQ(informerCalls.size(), 1u);
    EXPECT_EQ(informerCalls[0], std::make_tuple(QStringLiteral("dbhost"), 3, 5));
    ASSERT_EQ(db.targets.size(), 1u);
    const auto& t = db.targets[0];
    EXPECT_EQ(t.hostPrefix, QStringLiteral("dbhost"));
    EXPECT_EQ(t.folderGlobal, QStringLiteral("/srv/g3/"));
    // The informer answered "/srv/o3" without a closing slash; the login has added it.
    EXPECT_EQ(t.folderOffers, QStringLiteral("/srv/o3/"));
    EXPECT_EQ(t.user, QStringLiteral("WEB"));
    EXPECT_EQ(t.closedUserList, 1);
    EXPECT_EQ(db.users, QStringList{"IVANOV"});
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].serverSetNo, 3);
    EXPECT_EQ(sessions[0].offersSetNo, 5);
    EXPECT_EQ(s->gauge(), 5);
    // The server text joins the list and everything but the password is kept.
    EXPECT_EQ(s->usedServers(), (QStringList{"localhost", "dbhost:3:5"}));
    // A server added while the window is open goes to the end of the menu, after the fixed
    // entries. On the next start it is loaded as a stored one and stands before them.
    EXPECT_EQ(captions(*s).back(), QStringLiteral("dbhost:3:5"));
    EXPECT_EQ(reg.readString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("ServerName_d")),
              QStringLiteral("dbhost:3:5"));
    EXPECT_EQ(reg.readString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UserName")),
              QStringLiteral("IVANOV"));
    for (const QString& name : reg.valueNames(QStringLiteral("\\Software\\K\\Ramoset")))
        EXPECT_NE(reg.readString(QStringLiteral("\\Software\\K\\Ramoset"), name), QStringLiteral("p"));
    EXPECT_FALSE(s->busy());
}

TEST_F(LoginStateTest, LocalFolderUsesTheAdministratorAccountWithoutInformer) {
    // The password is put in the registry first, so the check below can tell the configured value
    // from the built-in default.
    reg.writeString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("LocalAdminPassword"),
                    QStringLiteral("adm"));
    auto s = make();
    // The leading backslash marks a folder on this computer. It is cut off and a closing slash
    // added, so "\/data/base" opens "/data/base/", which serves as both global and offers folder.
    s->setServerText(QStringLiteral("\\/data/base"));
    EXPECT_EQ(s->bitBtn2Click(), app::LoginState::LoginResult::Finished);
    EXPECT_TRUE(informerCalls.empty());
    ASSERT_EQ(db.targets.size(), 1u);
    // Opened directly: no attempt through a server on "localhost" first.
    EXPECT_EQ(db.targets[0].hostPrefix, QString());
    EXPECT_EQ(db.targets[0].folderGlobal, QStringLiteral("/data/base/"));
    EXPECT_EQ(db.targets[0].folderOffers, QStringLiteral("/data/base/"));
    EXPECT_EQ(db.targets[0].user, QStringLiteral("SYSDBA"));
    EXPECT_EQ(db.targets[0].password, QStringLiteral("adm"));
    EXPECT_EQ(db.targets[0].closedUserList, 0);
    EXPECT_EQ(sessions.at(0).serverSetNo, 0);
    // Only the folder joins the used servers.
    EXPECT_EQ(s->usedServers(), (QStringList{"localhost", "\\/data/base"}));
}

// Without this, a folder typed without its leading "\" goes to the informer as a host name and
// ends in a connection error that does not tell the user what to change.
TEST_F(LoginStateTest, APathWithoutTheLeadingBackslashIsExplainedAndNotAskedOfTheInformer) {
    auto s = make();
    s->setServerText(QStringLiteral("/data/base"));
    // The result is DatabaseFailed although no database was tried: the attempt ends before the
    // informer and the database are asked, and the message shows the same path with the backslash
    // put in front.
    EXPECT_EQ(s->bitBtn2Click(), app::LoginState::LoginResult::DatabaseFailed);
    EXPECT_TRUE(informerCalls.empty());
    EXPECT_TRUE(db.targets.empty());
    ASSERT_EQ(prompt.errors.size(), 1);
    EXPECT_TRUE(prompt.errors[0].contains(QStringLiteral("\\/data/base"))) << prompt.errors[0].toStdString();
    EXPECT_TRUE(sessions.empty());
    EXPECT_FALSE(reg.keyExists(QStringLiteral("\\Software\\K\\Ramoset")));
    EXPECT_FALSE(s->busy());
}

TEST_F(LoginStateTest, RefusedUserKeepsTheWindowAndWritesNothing) {
    auto s = make();
    // Returning false means the database answered and turned the user down; an unreachable
    // database is reported by an exception and ends as DatabaseFailed instead.
    db.decide = [](const app::ConnectionTarget&, const QString&, const QString&) { return false; };
    s->setServerText(QStringLiteral("dbhost"));
    EXPECT_EQ(s->bitBtn2Click(), app::LoginState::LoginResult::Refused);
    EXPECT_EQ(prompt.errors, QStringList{"Неизвестный пользователь или пароль!"});
    EXPECT_TRUE(sessions.empty());
    // The whole key must be absent, which also shows that formCreate writes nothing by itself.
    EXPECT_FALSE(reg.keyExists(QStringLiteral("\\Software\\K\\Ramoset")));
    EXPECT_FALSE(s->busy());
}

TEST_F(LoginStateTest, ImpossibleUserNameIsRefusedWithItsOwnMessageAndNoRetry) {
    auto s = make();
    db.decide = [](const app::ConnectionTarget&, const QString&, const QString&) -> bool {
        throw app::EUserNameError("Недопустимое имя пользователя: A/B");
    };
    // localhost is chosen because a database error there leads to a second attempt without the
    // host. A single target below proves that a bad user name does not take that path.
    s->setServerText(QStringLiteral("localhost:2"));
    EXPECT_EQ(s->bitBtn2Click(), app::LoginState::LoginResult::Refused);
    EXPECT_EQ(db.targets.size(), 1u);
    EXPECT_EQ(prompt.errors, QStringList{"Недопустимое имя пользователя: A/B"});
    EXPECT_TRUE(sessions.empty());
}

TEST(ServerModuleLogin, NamesThatCannotBeFileNamesNeverReachTheDatabase) {
    app::ServerModuleLogin login;
    // The real login class is used here, not the fake. Names under .invalid are reserved and do
    // not resolve, so an attempt to connect would fail in another way; getting EUserNameError
    // shows that the name is checked first.
    login.setTarget({QStringLiteral("nohost.invalid"), QStringLiteral("/nowhere/"),
                     QStringLiteral("/nowhere/"), QStringLiteral("U"), QStringLiteral("P"), 0});
    for (const char16_t* name : {u"../X", u"A B", u"a\\b"}) {
        SCOPED_TRACE(QString::fromUtf16(name).toStdString());
        EXPECT_THROW(login.login(QString::fromUtf16(name), QString()), app::EUserNameError);
    }
}

TEST_F(LoginStateTest, DatabaseErrorsRetryWithoutHostOnlyOnThisComputer) {
    struct Case {
        const char16_t* server;
        bool failWithoutHost;
        std::vector<QString> hostsTried;
        app::LoginState::LoginResult result;
    } cases[] = {
        {u"dbhost:2", false, {"dbhost"}, app::LoginState::LoginResult::DatabaseFailed},
        {u"localhost:2", false, {"localhost", ""}, app::LoginState::LoginResult::Finished},
        {u"OFFICE-PC", false, {"OFFICE-PC", ""}, app::LoginState::LoginResult::Finished},
        {u"127.0.0.1", true, {"127.0.0.1", ""}, app::LoginState::LoginResult::DatabaseFailed},
        {u"\\/data/x", false, {""}, app::LoginState::LoginResult::Finished},
    };
    for (const auto& c : cases) {
        const QString server = QString::fromUtf16(c.server);
        SCOPED_TRACE(server.toStdString());
        // All cases run in one fixture, so the records of the previous case are removed before the
        // next begins.
        db.targets.clear();
        prompt.errors.clear();
        sessions.clear();
        db.decide = [&c](const app::ConnectionTarget& t, const QString&, const QString&) -> bool {
            // Any target with a host fails; one without a host fails only when the case asks for
            // it.
            if (!t.hostPrefix.isEmpty() || c.failWithoutHost)
                throw std::runtime_error("I/O error during \"open\" operation for file");
            return true;
        };
        auto s = make();
        s->setServerText(server);
        EXPECT_EQ(s->bitBtn2Click(), c.result);
        std::vector<QString> hosts;
        for (const auto& t : db.targets)
            hosts.push_back(t.hostPrefix);
        EXPECT_EQ(hosts, c.hostsTried);
        if (c.result == app::LoginState::LoginResult::DatabaseFailed) {
            // Even after two failed attempts the user sees one message, which opens with the fixed
            // text and carries the database's own words.
            ASSERT_EQ(prompt.errors.size(), 1);
            EXPECT_TRUE(prompt.errors[0].startsWith(
                QStringLiteral("База данных недоступна! Продолжение невозможно!")));
            EXPECT_TRUE(prompt.errors[0].contains(QStringLiteral("I/O error")));
            EXPECT_TRUE(sessions.empty());
            EXPECT_FALSE(s->busy());
        }
    }
}

// Starting the local informer helps only when nothing answered on this computer. far:2 is another
// machine, so there is no start. On localhost a failed start leaves one call, while a successful
// one leads to a second call, and its failure is final. A Reply error means that an informer is
// running, so none is started.
TEST_F(LoginStateTest, InformerFailuresEndTheAttemptWithTheirMessage) {
    struct Case {
        informer::EInformerError::Kind kind;
        const char16_t* server;
        bool startable;
        int expectedStarts;
        int expectedCalls;
    } cases[] = {
        {informer::EInformerError::Kind::Connect, u"far:2", true, 0, 1},
        {informer::EInformerError::Kind::Connect, u"localhost:2", false, 1, 1},
        {informer::EInformerError::Kind::Connect, u"localhost:2", true, 1, 2},
        {informer::EInformerError::Kind::Reply, u"localhost:2", true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.server).toStdString());
        informerCalls.clear();
        prompt.errors.clear();
        informerStarts = 0;
        informerStartable = c.startable;
        informerAnswer = [&c](const QString&, int, int) -> informer::InformerReply {
            throw informer::EInformerError(c.kind, c.kind == informer::EInformerError::Kind::Connect
                                                  ? QStringLiteral("Ошибка подключения к серверу!")
                                                  : QStringLiteral("Информатор прислал неполный ответ"));
        };
        auto s = make();
        s->setServerText(QString::fromUtf16(c.server));
        EXPECT_EQ(s->bitBtn2Click(), app::LoginState::LoginResult::InformerFailed);
        EXPECT_EQ(informerStarts, c.expectedStarts);
        EXPECT_EQ(int(informerCalls.size()), c.expectedCalls);
        EXPECT_EQ(prompt.errors.size(), 1);
        EXPECT_TRUE(db.targets.empty());
        // The registry is not cleared between the cases, so a value written by any of them would
        // fail the check from then on.
        EXPECT_FALSE(reg.keyExists(QStringLiteral("\\Software\\K\\Ramoset")));
    }
}

TEST_F(LoginStateTest, CommandLineSetsTheServerAndAutoloadLogsInOnce) {
    auto s = make();
    // Without autoload the option just fills in the server field, and the window goes on waiting
    // for the user.
    EXPECT_EQ(s->timer1Timer({QStringLiteral("/server=srv:2")}), app::LoginState::TimerAction::Continue);
    EXPECT_EQ(s->serverText(), QStringLiteral("srv:2"));
    EXPECT_TRUE(sessions.empty());

    // Options are recognised in either case, and with "-" as well as "/". /SERVER stands after
    // /AUTOLOAD but still applies to the login, as set 4 shows, so the arguments are all read
    // before it starts.
    EXPECT_EQ(s->timer1Timer({QStringLiteral("/AUTOLOAD"), QStringLiteral("/SERVER=srv:4"),
                              QStringLiteral("-autohide")}),
              app::LoginState::TimerAction::Quit);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].serverSetNo, 4);
    EXPECT_TRUE(sessions[0].autoHide);
    EXPECT_TRUE(s->lastLoginSucceeded());

    db.decide = [](const app::ConnectionTarget&, const QString&, const QString&) { return false; };
    // A refused automatic login also returns Quit, so the caller has to ask lastLoginSucceeded to
    // tell success from failure.
    EXPECT_EQ(s->timer1Timer({QStringLiteral("/autoload")}), app::LoginState::TimerAction::Quit);
    EXPECT_FALSE(s->lastLoginSucceeded());
}

TEST_F(LoginStateTest, ASecondClickWhileLoggingInStartsNothing) {
    auto s = make();
    s->setServerText(QStringLiteral("dbhost"));
    std::vector<app::LoginState::LoginResult> nested;
    // The pump runs where the window would process pending messages, in the middle of the outer
    // bitBtn2Click, so this call is a second click arriving during the login. It must return Busy
    // at once and leave the first attempt undisturbed.
    pump = [&] {
        EXPECT_TRUE(s->busy());
        nested.push_back(s->bitBtn2Click());
    };
    EXPECT_EQ(s->bitBtn2Click(), app::LoginState::LoginResult::Finished);
    // Without this check the loop below would pass on an empty list, even if the login had never
    // let messages through.
    ASSERT_FALSE(nested.empty());
    for (auto r : nested)
        EXPECT_EQ(r, app::LoginState::LoginResult::Busy);
    EXPECT_EQ(informerCalls.size(), 1u);
    EXPECT_EQ(sessions.size(), 1u);
    EXPECT_FALSE(s->busy());
}

TEST_F(LoginStateTest, ClosingSortsAndStoresTheUsedServers) {
    auto s = make();
    s->setServerText(QStringLiteral("zeta"));
    s->bitBtn2Click();
    s->setServerText(QStringLiteral("Alpha"));
    s->bitBtn2Click();
    // The two logins have left the list as localhost, zeta, Alpha; closing the window sorts it
    // before it is stored.
    s->formDestroy();
    EXPECT_EQ(reg.readString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UsedServers")),
              QStringLiteral("Alpha;localhost;zeta;"));
    // The next start reads them back without a second "localhost".
    auto next = make();
    // The stored localhost is skipped on loading and the fixed one appended, so it moves from the
    // middle of the sorted text to the end of the list.
    EXPECT_EQ(next->usedServers(), (QStringList{"Alpha", "zeta", "localhost"}));
}

} // namespace
