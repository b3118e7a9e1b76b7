// Without these, the window could show values other than its state holds or lose typed text.
#include "app/ui/loginwindow.h"
#include "app/ui/passworddialog.h"
#include "app/ui/russiantranslations.h"
#include "app/ui/screenfit.h"
#include "app/ui/xlsreadwait.h"
#include "fakes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Only a bound for a window that never becomes active: the offscreen platform activates it at once.
constexpr int kActivationLimitMs = 60000;

class LoginWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    settings::Registry reg{dir.filePath(QStringLiteral("r.ini"))};
    FakePrompt prompt;
    FakeDatabase db;
    std::vector<app::LoginContext> sessions;

    app::LoginState::Environment env() {
        return {.registry = reg,
                .prompt = prompt,
                .database = db,
                .informer = [](const QString&, int, int) -> informer::InformerReply {
                    throw informer::EInformerError(informer::EInformerError::Kind::Connect,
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

TEST_F(LoginWindowTest, TypedUserNameTurnsIntoCapitalsAndReachesTheState) {
    app::LoginState state(env());
    app::LoginWindow w(state, 12, {});
    w.edit1()->clear();
    QTest::keyClicks(w.edit1(), QStringLiteral("ivanov"));
    EXPECT_EQ(w.edit1()->text(), QStringLiteral("IVANOV"));
    EXPECT_EQ(state.userName(), QStringLiteral("IVANOV"));
    QTest::keyClicks(w.edit2(), QStringLiteral("Secret"));
    EXPECT_EQ(state.password(), QStringLiteral("Secret"));
    EXPECT_EQ(w.edit2()->echoMode(), QLineEdit::Password);
}

// The user name of the last login stands in the field at start. Before, the cursor stood after it
// and the name typed again was added to it: "DEMO" + "demo" logged in as "DEMODEMO", a new user
// with an empty models database, and the catalogue showed none of DEMO's models.
TEST_F(LoginWindowTest, NameTypedAtStartReplacesTheRememberedOne) {
    struct Case {
        QString typed;
        QString expected;
    };
    // Typing over the whole selected name leaves only what was typed, in capitals.
    const Case cases[] = {{QStringLiteral("demo"), QStringLiteral("DEMO")},
                          {QStringLiteral("manager"), QStringLiteral("MANAGER")}};
    for (const Case& c : cases) {
        // Each window writes the name it ends with back when it closes.
        reg.writeString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UserName"),
                        QStringLiteral("DEMO"));
        app::LoginState state(env());
        app::LoginWindow w(state, 12, {});
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w, kActivationLimitMs));
        EXPECT_EQ(w.edit1()->text(), QStringLiteral("DEMO"));
        ASSERT_EQ(QApplication::focusWidget(), w.edit1());
        QTest::keyClicks(QApplication::focusWidget(), c.typed);
        EXPECT_EQ(w.edit1()->text(), c.expected) << c.typed.toStdString();
        EXPECT_EQ(state.userName(), c.expected) << c.typed.toStdString();
        w.close();
    }
}

// Logging in again under the same name is Enter alone: the remembered name is kept as it is.
TEST_F(LoginWindowTest, RememberedNameStaysWhenNothingIsTypedOverIt) {
    reg.writeString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UserName"),
                    QStringLiteral("DEMO"));
    app::LoginState state(env());
    app::LoginWindow w(state, 12, {});
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, kActivationLimitMs));
    state.setServerText(QStringLiteral("\\") + dir.path());
    QTest::keyClick(w.edit1(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("demo"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(db.users, QStringList{"DEMO"});
    EXPECT_EQ(sessions[0].userName, QStringLiteral("DEMO"));
    EXPECT_EQ(state.password(), QStringLiteral("demo"));
}

TEST_F(LoginWindowTest, ServerMenuFillsTheServerField) {
    reg.writeString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UsedServers"),
                    QStringLiteral("srv:2;"));
    app::LoginState state(env());
    app::LoginWindow w(state, 12, {});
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

TEST_F(LoginWindowTest, AutoloadLogsInFromTheCommandLineAndCloses) {
    app::LoginState state(env());
    app::LoginWindow w(state, 12, {QStringLiteral("/SERVER=\\") + dir.path(), QStringLiteral("/AUTOLOAD")});
    w.show();
    // The log-in is queued after the window shows; wait for it, not for a guessed time (the
    // minute only keeps a broken window from hanging the test).
    QElapsedTimer waited;
    waited.start();
    while (sessions.empty() && waited.elapsed() < 60000)
        QTest::qWait(20);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(db.targets.at(0).folderGlobal, dir.path() + QStringLiteral("/"));
    EXPECT_EQ(w.exitCode(), 0);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(prompt.errors.isEmpty());
}

TEST_F(LoginWindowTest, FailedAttemptLeavesTheWindowUsable) {
    app::LoginState state(env());
    app::LoginWindow w(state, 12, {});
    w.show();
    state.setServerText(QStringLiteral("far:2"));
    w.bitBtn2()->click();
    EXPECT_EQ(prompt.errors, QStringList{"Ошибка подключения к серверу!"});
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.centralWidget()->isEnabled());
    EXPECT_TRUE(sessions.empty());
}

// Before, Enter in the password field did nothing: the login window has no default button.
TEST_F(LoginWindowTest, EnterInThePasswordFieldLogsIn) {
    app::LoginState state(env());
    app::LoginWindow w(state, 12, {});
    w.show();
    state.setServerText(QStringLiteral("\\") + dir.path());
    QTest::keyClicks(w.edit2(), QStringLiteral("demo"));
    QTest::keyClick(w.edit2(), Qt::Key_Return);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(state.password(), QStringLiteral("demo"));
    // The local folder was opened directly, without a server host.
    ASSERT_EQ(db.targets.size(), 1u);
    EXPECT_TRUE(db.targets[0].hostPrefix.isEmpty());
}

TEST(PasswordDialogTest, EnterChecksTheTextAndOnlyTheRightOneCloses) {
    int checks = 0;
    base::PasswordRequest request;
    request.caption = QStringLiteral("Введите пароль");
    request.prompt = QStringLiteral("Изменение оплаты");
    request.tag = 43;
    request.accept = [&checks](const QString& t) {
        ++checks;
        return t == QStringLiteral("k43");
    };
    app::PasswordDialog dialog(request);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Введите пароль"));
    EXPECT_EQ(dialog.maskEdit1()->property("tag").toInt(), 43);
    EXPECT_EQ(dialog.maskEdit1()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(dialog.maskEdit1(), QStringLiteral("k4"));
    QTest::keyClick(dialog.maskEdit1(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(checks, 1);
    QTest::keyClicks(dialog.maskEdit1(), QStringLiteral("3"));
    QTest::keyClick(dialog.maskEdit1(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(checks, 2);
}

// Before, every question of the program offered "Yes", "No" and "Cancel": Qt's own texts were not
// translated.
TEST(RussianTranslations, DialogButtonsAndCalendarsSpeakRussian) {
    ASSERT_TRUE(app::installRussianTranslations(*QCoreApplication::instance()));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No | QDialogButtonBox::Close | QDialogButtonBox::Save);
    // "OK" is the same in Russian.
    const QStringList english{"Cancel", "Yes", "No", "Close", "Save", "&Yes", "&No", "&Close", "&Save"};
    for (QAbstractButton* b : box.buttons()) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_FALSE(english.contains(b->text()));
    }
    QStringList texts;
    for (QAbstractButton* b : box.buttons())
        texts << b->text().remove(u'&');
    EXPECT_TRUE(texts.contains(QStringLiteral("Отмена")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Да")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Нет")));
    // The file dialogs' kind column: missing from Qt's own Russian file.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), QStringLiteral("Папка"));
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "%1 File").arg("rmm"),
              QStringLiteral("Файл rmm"));
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Unknown text"),
              QStringLiteral("Unknown text"));
}

// Before, a date field whose window did not set a locale of its own showed "17 Dec 2026" next to
// "17 дек. 2026"; numbers must keep the system's format meanwhile.
TEST(RussianTranslations, EveryDateFieldAndCalendarNamesMonthsInRussian) {
    app::installRussianTranslations(*QCoreApplication::instance());
    app::installRussianTranslations(*QCoreApplication::instance()); // a second call adds nothing
    QWidget window;
    auto* date = new QDateEdit(QDate(2026, 12, 17), &window);
    date->setDisplayFormat(QStringLiteral("d MMMM yyyy"));
    date->setCalendarPopup(true);
    auto* calendar = new QCalendarWidget(&window);
    auto* number = new QDoubleSpinBox(&window);
    window.show();
    EXPECT_EQ(date->text(), QStringLiteral("17 декабря 2026"));
    EXPECT_EQ(calendar->locale().language(), QLocale::Russian);
    EXPECT_EQ(calendar->locale().standaloneMonthName(12, QLocale::LongFormat).toLower(),
              QStringLiteral("декабрь"));
    EXPECT_EQ(number->locale(), QLocale());
    // The popup's calendar is polished when it first drops down.
    ASSERT_NE(date->calendarWidget(), nullptr);
    date->calendarWidget()->ensurePolished();
    EXPECT_EQ(date->calendarWidget()->locale().language(), QLocale::Russian);
}

// Before, a window that asked for more room than the screen has opened with its edges and buttons
// out of reach (no window manager moves it back on every system).
TEST(ScreenFit, AWindowLargerThanItsScreenOpensWithinIt) {
    app::installScreenFit(*qApp);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog large;
    large.resize(area.width() + 400, area.height() + 300);
    large.move(area.topLeft() + QPoint(50, 40));
    large.show();
    EXPECT_TRUE(area.contains(large.frameGeometry())) << large.width() << "x" << large.height();
    EXPECT_EQ(large.frameGeometry().size(), area.size());
    QWidget small;
    small.resize(area.width() / 2, area.height() / 2);
    small.move(area.topLeft() + QPoint(10, 10));
    small.show();
    EXPECT_EQ(small.size(), QSize(area.width() / 2, area.height() / 2));
    EXPECT_EQ(small.frameGeometry().topLeft(), area.topLeft() + QPoint(10, 10));
}

// Before, the program waited for a slow or stuck .xls reader on the window's own thread: nothing
// repainted for 40 s and "Прервать" could not be pressed. The wait window comes up, the other
// windows keep receiving their events, and "Прервать" ends the read at once.
TEST(XlsReadWait, AStuckReaderLeavesTheWindowsAliveAndStopsOnPrervat) {
    QTemporaryDir dir;
    const QString reader = dir.filePath(QStringLiteral("stuck-reader"));
    {
        QFile f(reader);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexec sleep 60\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QString book = dir.filePath(QStringLiteral("act.xls"));
    {
        QFile f(book);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
    }
    app::installXlsReadWait(*qApp);
    workbook::ReadLimits limits;
    limits.xlsReader = reader;
    limits.xlsWallClockMs = 120'000; // only "Прервать" ends this read
    int ticks = 0;
    QTimer other; // stands for the rest of the program's windows
    QObject::connect(&other, &QTimer::timeout, [&ticks] { ++ticks; });
    other.start(20);
    bool waitWindowSeen = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("XlsReadWindow") && w->isVisible())
                if (auto* stop = w->findChild<QPushButton*>(QStringLiteral("stopButton"))) {
                    waitWindowSeen = true;
                    EXPECT_EQ(stop->text(), QStringLiteral("Прервать"));
                    stop->click();
                }
    });
    user.start(100);
    try {
        workbook::Workbook::load(book, limits);
        ADD_FAILURE() << "a stuck reader gave a workbook";
    } catch (const workbook::EWorkbookError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Чтение книги %1 прервано").arg(book));
    }
    EXPECT_TRUE(waitWindowSeen);
    EXPECT_GT(ticks, 0);
    workbook::setReadWatchMaker(nullptr);
}

TEST(PasswordDialogTest, EscapeClosesWithoutGrant) {
    base::PasswordRequest request;
    request.accept = [](const QString&) { return true; };
    app::PasswordDialog dialog(request);
    dialog.show();
    QTest::keyClick(dialog.maskEdit1(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace

// Widgets need an application object, alive until every test is done.
int main(int argc, char** argv) {
    // Listing the tests at build time runs this too, without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
