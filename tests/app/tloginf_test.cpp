// Without these, the window could show values other than its state holds or lose typed text.
#include "app/ui/tloginf.h"
#include "fakes.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

int argc = 1;
char arg0[] = "app_ui_tests";
char* argv[] = {arg0, nullptr};

class TLoginFTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance())
            new QApplication(argc, argv); // lives for the whole test run
    }
    QTemporaryDir dir;
    settings::Registry reg{dir.filePath(QStringLiteral("r.ini"))};
    FakePrompt prompt;
    FakeDatabase db;
    std::vector<app::LoginContext> sessions;

    app::LoginState::Environment env() {
        return {.registry = reg,
                .prompt = prompt,
                .database = db,
                .informer = [](const QString&, int, int) -> app::InformerReply {
                    throw app::EInformerError(app::EInformerError::Kind::Connect,
                                              QStringLiteral("Ошибка подключения к серверу!"));
                },
                .currentFolder = dir.path(),
                .computerName = {},
                .buildNo = 12,
                .startLocalInformer = {},
                .startMainSession = [this](const app::LoginContext& c) { sessions.push_back(c); },
                .processEvents = [] { QApplication::processEvents(); }};
    }
};

TEST_F(TLoginFTest, TypedUserNameTurnsIntoCapitalsAndReachesTheState) {
    app::LoginState state(env());
    TLoginF w(state, 12, {});
    w.edit1()->clear();
    QTest::keyClicks(w.edit1(), QStringLiteral("ivanov"));
    EXPECT_EQ(w.edit1()->text(), QStringLiteral("IVANOV"));
    EXPECT_EQ(state.userName(), QStringLiteral("IVANOV"));
    QTest::keyClicks(w.edit2(), QStringLiteral("Secret"));
    EXPECT_EQ(state.password(), QStringLiteral("Secret"));
    EXPECT_EQ(w.edit2()->echoMode(), QLineEdit::Password);
}

TEST_F(TLoginFTest, ServerMenuFillsTheServerField) {
    reg.writeString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UsedServers"),
                    QStringLiteral("srv:2;"));
    app::LoginState state(env());
    TLoginF w(state, 12, {});
    emit w.popupMenu1()->aboutToShow();
    QStringList texts;
    for (QAction* a : w.popupMenu1()->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"localhost", "srv:2", "Локальная база", "-", "Очистить список"}));
    w.popupMenu1()->actions()[1]->trigger();
    EXPECT_EQ(w.edit3()->text(), QStringLiteral("srv:2"));
    // Clearing from inside the menu rebuilds it safely the next time it opens.
    w.popupMenu1()->actions()[4]->trigger();
    emit w.popupMenu1()->aboutToShow();
    EXPECT_EQ(w.popupMenu1()->actions().size(), 4);
}

TEST_F(TLoginFTest, AutoloadLogsInFromTheCommandLineAndCloses) {
    app::LoginState state(env());
    TLoginF w(state, 12, {QStringLiteral("/SERVER=\\") + dir.path(), QStringLiteral("/AUTOLOAD")});
    w.show();
    QTest::qWait(400);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(db.targets.at(0).folderGlobal, dir.path() + QStringLiteral("/"));
    EXPECT_EQ(w.exitCode(), 0);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(prompt.errors.isEmpty());
}

TEST_F(TLoginFTest, FailedAttemptLeavesTheWindowUsable) {
    app::LoginState state(env());
    TLoginF w(state, 12, {});
    w.show();
    state.setServerText(QStringLiteral("far:2"));
    w.bitBtn2()->click();
    EXPECT_EQ(prompt.errors, QStringList{"Ошибка подключения к серверу!"});
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.centralWidget()->isEnabled());
    EXPECT_TRUE(sessions.empty());
}

} // namespace
