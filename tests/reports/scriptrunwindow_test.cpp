// The window of a long script run. The engine runs on the window's own thread, so without the
// engine's hook the window would never paint nor answer its button, and a firm's script that
// never ends would freeze the program until the wall clock ran out.
#include "base/prompt.h"
#include "platform/text/text.h"
#include "reports/scriptlibrary.h"
#include "reports/scriptrunwatch.h"
#include "reports/scripttable.h"
#include "reports/ui/scriptrunwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace reports;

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

ScriptRunWindow* shownRunWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<ScriptRunWindow*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

class ScriptRunWindowTest : public ::testing::Test {
protected:
    QTemporaryDir work;
    ScriptTable table;
    ScriptLibrary library;
    SilentPrompt prompt;
    ScriptRunner runner{table, library, &prompt};

    void SetUp() override {
        library.paths().setWorkFolders({work.path()});
        ScriptOverrides o;
        o.workFolder = work.path();
        runner.setOverrides(o);
    }

    // The firm's override of the file-name script (615), in cp1251 as installations keep it.
    void writeScript(const QString& text) {
        const QString path = work.path() + QStringLiteral("/SCRIPTS/getfnono.pas");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text::toCp1251(text));
    }

    std::map<QString, script::Value> run() {
        ScriptRun r;
        r.tag = 615;
        r.fileName = QStringLiteral("getfnono.txt");
        r.registration = RegisterMain;
        r.in = {{QStringLiteral("FDIR"), script::Value(work.path() + u'/')}};
        r.out = {QStringLiteral("filename")};
        return runner.run(r).value_or(std::map<QString, script::Value>{});
    }
};

} // namespace

TEST_F(ScriptRunWindowTest, PressingStopEndsANeverEndingScriptWithAMessageNamingIt) {
    writeScript(QStringLiteral("var FDIR, filename: variant;\r\n  i: integer;\r\nbegin\r\n"
                               "  while True do\r\n    i := i + 1;\r\nend.\r\n"));
    runner.setWatch(ScriptRunWindow::watch()); // the program's own watch: the window after a second
    QString windowText;
    bool pressed = false;
    // What the user does: waits for the window, reads it and presses its button.
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        ScriptRunWindow* window = shownRunWindow();
        if (!window || pressed)
            return;
        for (QLabel* label : window->findChildren<QLabel*>())
            windowText += label->text();
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Прервать")) {
                QTest::mouseClick(button, Qt::LeftButton);
                pressed = true;
            }
    });
    user.start();
    QElapsedTimer clock;
    clock.start();
    QString message;
    try {
        run();
        ADD_FAILURE() << "the script ended on its own";
    } catch (const script::EScriptError& e) {
        message = e.message();
    }
    user.stop();
    const qint64 took = clock.elapsed();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(windowText.startsWith(QStringLiteral("Выполняется сценарий 615 (файл SCRIPTS\\getfnono.pas)")))
        << windowText.toStdString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Сценарий 615 (файл SCRIPTS\\getfnono.pas), строка 5, позиция ")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Сценарий остановлен пользователем"))) << message.toStdString();
    // The window shows only after one second. The user's stop message (not the wall clock's)
    // shows that the button ended the run, however slow the machine.
    EXPECT_GE(took, 1000);
    EXPECT_EQ(shownRunWindow(), nullptr); // the window went with the run
    EXPECT_TRUE(prompt.errors.isEmpty()); // the caller reports the stop, once
}

TEST_F(ScriptRunWindowTest, AShortScriptShowsNoWindowAndKeepsItsResult) {
    writeScript(QStringLiteral("var FDIR, filename: variant;\r\nbegin\r\n  filename := FDIR + 'N-1.txt';\r\nend.\r\n"));
    runner.setWatch(ScriptRunWindow::watch());
    bool windowSeen = false;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, [&] { windowSeen = windowSeen || shownRunWindow(); });
    look.start();
    const auto out = run();
    look.stop();
    EXPECT_FALSE(windowSeen);
    ASSERT_EQ(out.count(QStringLiteral("filename")), 1u);
    EXPECT_EQ(out.at(QStringLiteral("filename")).toString(), work.path() + QStringLiteral("/N-1.txt"));
}

TEST(DelayedScriptRunWatch, ShowsItsWindowOnlyAfterTheDelayAndClosesItAtTheEnd) {
    int made = 0, closed = 0;
    QString shownText;
    struct View : ScriptRunView {
        int* closed;
        explicit View(int* c) : closed(c) {}
        ~View() override { ++*closed; }
    };
    DelayedScriptRunWatch watch(
        [&](const QString& text, std::function<void()>) {
            ++made;
            shownText = text;
            return std::make_unique<View>(&closed);
        },
        std::chrono::milliseconds(150));
    bool stopped = false;
    watch.begin(QStringLiteral("Выполняется сценарий 7…"), [&] { stopped = true; });
    watch.poll(); // at once: no window yet
    EXPECT_EQ(made, 0);
    QTest::qWait(200);
    watch.poll(); // 200 ms >= 150 ms: the window
    watch.poll(); // only one window per run
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(watch.showing());
    EXPECT_EQ(shownText, QStringLiteral("Выполняется сценарий 7…"));
    watch.end();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(watch.showing());
    EXPECT_FALSE(stopped); // nobody pressed the button
}
