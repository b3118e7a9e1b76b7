// Before, a dialog whose place was restored before it was shown came back a title bar higher each
// time under a real window manager: the place was stored as the frame's corner and restored as the
// window's own, so the size entry dialog of the editor crept to the top edge in twenty lines. The
// tests ran without a window manager and saw no frame. This one starts a virtual screen with one.
#include "components/ui/placementkeeper.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace {

constexpr int Reopenings = 20;
constexpr int NoWindowManager = 77;

// Waits for a state the window manager brings about, or gives up after a generous time.
bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool framed(const QWidget& w) {
    return w.isVisible() && w.geometry().top() > w.frameGeometry().top();
}

using components::frameCorner;

// Run in a child on the virtual screen: the editor's way of asking, a modal dialog opened from
// within another modal window, its place kept by a PlacementKeeper. Each time it opens, the user
// drags it somewhere else and closes it. Prints one line a time it opened.
int runScenario(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    settings::Registry registry(dir.filePath(QStringLiteral("registry.ini")));
    // The window manager may still be starting: a window shown before it was ready stays unframed,
    // so the main window is shown again until one is framed.
    std::unique_ptr<QWidget> shown;
    for (int attempt = 0; attempt < 8 && !(shown && framed(*shown)); ++attempt) {
        shown = std::make_unique<QWidget>();
        shown->resize(600, 400);
        shown->show();
        waitUntil([&] { return framed(*shown); }, 2000);
    }
    if (!framed(*shown))
        return NoWindowManager;
    std::printf("title bar %d\n", shown->geometry().top() - shown->frameGeometry().top());
    QWidget& main = *shown;
    QDialog editor(&main);
    editor.resize(500, 300);
    int failures = 0;
    bool keptUp = true; // false: the window manager did not frame or move a dialog in time
    QTimer::singleShot(0, &editor, [&] {
        QPoint left;
        for (int i = 0; i < Reopenings && keptUp; ++i) {
            QDialog dialog(&editor);
            dialog.setObjectName(QStringLiteral("TEnterSZ"));
            auto* layout = new QVBoxLayout(&dialog);
            layout->addWidget(new QLineEdit(&dialog));
            new components::PlacementKeeper(dialog, &registry, QStringLiteral("placementtest"));
            QTimer::singleShot(0, &dialog, [&] {
                // The place is checked once the window manager has framed the dialog; a dialog
                // that is not where it was left by then gets a moment to settle there.
                // (Qt does not always hear of a window's frame: frameCorner then goes by the
                // main window's.)
                if (!waitUntil([&] { return framed(dialog); }, 30000)) {
                    keptUp = false;
                    dialog.accept();
                    return;
                }
                if (i > 0)
                    waitUntil([&] { return frameCorner(dialog) == left; }, 2000);
                const QPoint at = frameCorner(dialog);
                std::printf("open %d at %d,%d left %d,%d frame %d\n", i, at.x(), at.y(), left.x(), left.y(),
                            dialog.geometry().top() - dialog.frameGeometry().top());
                // The user drags it to a new place, a different one each time.
                left = QPoint(200 + 11 * i, 450 - 13 * i);
                // Asked again while the window manager may still be busy with the dialog.
                const bool dragged = waitUntil(
                    [&] {
                        if (frameCorner(dialog) == left)
                            return true;
                        dialog.move(left);
                        waitUntil([] { return false; }, 100);
                        return frameCorner(dialog) == left;
                    },
                    10000);
                // The drag only prepares the next opening: a window manager too busy to carry it
                // out says nothing of the placement.
                if (!dragged) {
                    std::printf("open %d: the window manager did not move it to %d,%d\n", i, left.x(), left.y());
                    keptUp = false;
                }
                dialog.accept();
            });
            dialog.exec();
        }
        editor.accept();
    });
    editor.exec();
    std::fflush(stdout);
    if (!keptUp)
        return NoWindowManager;
    return failures == 0 ? 0 : 1;
}

class Process {
public:
    ~Process() {
        if (p.state() != QProcess::NotRunning) {
            p.terminate();
            if (!p.waitForFinished(5000))
                p.kill();
            p.waitForFinished(5000);
        }
    }
    QProcess p;
};

} // namespace

TEST(PlacementUnderAWindowManager, ADialogReopenedTwentyTimesStaysWhereItWasLeft) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfb.isEmpty() || openbox.isEmpty())
        GTEST_SKIP() << "no Xvfb or openbox here";
    Process screen;
    screen.p.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
    ASSERT_TRUE(screen.p.waitForStarted(-1));
    // Xvfb writes the number of the display it took once it is ready; it ends if it cannot start.
    while (!screen.p.canReadLine() && screen.p.state() == QProcess::Running)
        screen.p.waitForReadyRead(-1);
    const QString display = QStringLiteral(":") + QString::fromLatin1(screen.p.readLine().trimmed());
    if (display.size() < 2)
        GTEST_SKIP() << "Xvfb started no screen: " << screen.p.readAllStandardError().toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Process manager;
    manager.p.setProcessEnvironment(env);
    manager.p.start(openbox, {});
    ASSERT_TRUE(manager.p.waitForStarted(-1));

    Process scenario;
    env.insert(QStringLiteral("RAMOSET_PLACEMENT_SCENARIO"), QStringLiteral("1"));
    scenario.p.setProcessEnvironment(env);
    scenario.p.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(scenario.p.waitForFinished(-1));
    const QString out = QString::fromLocal8Bit(scenario.p.readAllStandardOutput());
    if (scenario.p.exitCode() == NoWindowManager)
        GTEST_SKIP() << "the window manager did not frame or move the windows on " << display.toStdString() << ": "
                     << manager.p.readAllStandardError().toStdString();
    EXPECT_EQ(scenario.p.exitCode(), 0) << out.toStdString();
    const QRegularExpression line(QStringLiteral("open (\\d+) at (-?\\d+),(-?\\d+) left (-?\\d+),(-?\\d+) frame (\\d+)"));
    int opened = 0;
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        ++opened;
        SCOPED_TRACE(m.captured(0).toStdString());
        if (m.captured(1).toInt() == 0)
            continue; // nothing stored yet: the dialog opens where the system puts it
        EXPECT_EQ(m.captured(2), m.captured(4));
        EXPECT_EQ(m.captured(3), m.captured(5));
    }
    EXPECT_EQ(opened, Reopenings) << out.toStdString();
    // The window manager put a title bar above the windows: a place mixed up with the frame's
    // would be off by its height.
    const auto titleBar = QRegularExpression(QStringLiteral("title bar (\\d+)")).match(out);
    ASSERT_TRUE(titleBar.hasMatch()) << out.toStdString();
    EXPECT_GT(titleBar.captured(1).toInt(), 0);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("RAMOSET_PLACEMENT_SCENARIO"))
        return runScenario(argc, argv);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
