// Before, a dialog whose place was restored before it was shown came back a title bar higher each
// time under a real window manager: the place was stored as the frame's corner and restored as the
// window's own. The test asks the X server where the manager put each frame, since Qt does not
// always hear of a frame, and fails when a dialog does not come back where the user left it.
#include "components/ui/placementkeeper.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

namespace {

constexpr int Reopenings = 20;
constexpr int NoWindowManager = 77;
// Only a limit for a manager that never answers: the test fails then, it does not skip.
constexpr int ManagerLimitMs = 60000;

// Waits for a state the window manager brings about, the program's events running meanwhile.
bool waitUntil(const std::function<bool()>& done, int ms = ManagerLimitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5); // the server's state is asked again: no need to spin
    }
    return true;
}

// What the X server says of a window, not what Qt has heard of it: Qt does not always learn a
// window's frame, so its frame geometry cannot tell whether the manager framed a window.
class Server {
public:
    Server() : c_(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection()) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }

    // A window manager announces itself on the root window once it manages the screen.
    bool managed() const {
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        auto* reply =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool yes = reply && xcb_get_property_value_length(reply) > 0;
        std::free(reply);
        return yes;
    }

    // The corner of the frame the manager put the window in; nothing while it is not framed.
    std::optional<QPoint> frameCorner(const QWidget& w) const {
        xcb_window_t top = static_cast<xcb_window_t>(w.winId());
        for (;;) {
            auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, top), nullptr);
            if (!tree)
                return std::nullopt;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root_ || parent == XCB_NONE)
                break;
            top = parent;
        }
        if (top == static_cast<xcb_window_t>(w.winId()))
            return std::nullopt;
        auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, top), nullptr);
        if (!g)
            return std::nullopt;
        const QPoint at(g->x, g->y);
        std::free(g);
        return at;
    }

    // How far below its frame's corner the window's own corner lies: the title bar and border.
    std::optional<QPoint> frameOffset(const QWidget& w) const {
        const auto corner = frameCorner(w);
        if (!corner)
            return std::nullopt;
        auto* t = xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, static_cast<xcb_window_t>(w.winId()), root_, 0, 0), nullptr);
        if (!t)
            return std::nullopt;
        const QPoint inside(t->dst_x, t->dst_y);
        std::free(t);
        return inside - *corner;
    }

    // The user drags the window: asked of the manager as a pager or a title-bar drag asks it,
    // for the frame's corner.
    void dragFrameTo(const QWidget& w, QPoint to) const {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = static_cast<xcb_window_t>(w.winId());
        e.type = atom("_NET_MOVERESIZE_WINDOW");
        // North-west gravity, x and y given, asked by the user (source 2).
        e.data.data32[0] = XCB_GRAVITY_NORTH_WEST | (1u << 8) | (1u << 9) | (2u << 12);
        e.data.data32[1] = static_cast<uint32_t>(to.x());
        e.data.data32[2] = static_cast<uint32_t>(to.y());
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
        xcb_flush(c_);
    }

private:
    xcb_atom_t atom(const char* name) const {
        auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        std::free(r);
        return a;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_NONE;
};

// Run in a child on the virtual screen: the editor's way of asking, a modal dialog opened from
// within another modal window, its place kept by a PlacementKeeper. Each time it opens, the user
// drags it somewhere else and closes it. Prints one line a time it opened.
int runScenario(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    settings::Registry registry(dir.filePath(QStringLiteral("registry.ini")));
    const Server server;
    if (!waitUntil([&] { return server.managed(); }))
        return NoWindowManager;
    QWidget main;
    main.resize(600, 400);
    // The manager announces itself before it takes over the windows: one mapped in that moment
    // stays unframed, so the window is shown again until the manager frames it. The frame gets
    // its title bar after it is made: on a busy machine the window can be seen in a bare frame.
    const auto titled = [&] {
        const auto offset = server.frameOffset(main);
        return offset && offset->y() > 0;
    };
    const bool mainFramed = waitUntil([&] {
        main.hide();
        main.show();
        return waitUntil(titled, 2000);
    });
    if (!mainFramed) {
        std::printf("the main window was never framed with a title bar\n");
        return 1;
    }
    std::printf("title bar %d\n", server.frameOffset(main)->y());
    QDialog editor(&main);
    editor.resize(500, 300);
    int failures = 0;
    QTimer::singleShot(0, &editor, [&] {
        QPoint left;
        for (int i = 0; i < Reopenings && failures == 0; ++i) {
            QDialog dialog(&editor);
            dialog.setObjectName(QStringLiteral("TEnterSZ"));
            auto* layout = new QVBoxLayout(&dialog);
            layout->addWidget(new QLineEdit(&dialog));
            new components::PlacementKeeper(dialog, &registry, QStringLiteral("placementtest"));
            QTimer::singleShot(0, &dialog, [&] {
                if (!waitUntil([&] { return server.frameCorner(dialog).has_value(); })) {
                    std::printf("open %d: never framed\n", i);
                    ++failures;
                    dialog.accept();
                    return;
                }
                // The keeper may correct the place once the frame is known: the place counts
                // when it has settled where it was left, or when the manager has nothing more
                // to do with the dialog.
                if (i > 0)
                    waitUntil([&] { return server.frameCorner(dialog) == left; }, 3000);
                const QPoint at = *server.frameCorner(dialog);
                std::printf("open %d at %d,%d left %d,%d frame %d\n", i, at.x(), at.y(), left.x(), left.y(),
                            server.frameOffset(dialog).value_or(QPoint()).y());
                // The user drags it to a new place, a different one each time.
                left = QPoint(200 + 11 * i, 450 - 13 * i);
                // Qt hears of the move before the dialog closes: the keeper stores what Qt knows.
                // A manager still busy mapping the dialog may drop the request: the user drags again.
                const auto moved = [&] {
                    const auto offset = server.frameOffset(dialog);
                    return server.frameCorner(dialog) == left && offset &&
                           dialog.geometry().topLeft() == left + *offset;
                };
                bool dragged = false;
                for (int attempt = 0; attempt < 100 && !dragged; ++attempt) {
                    server.dragFrameTo(dialog, left);
                    dragged = waitUntil(moved, 600);
                }
                if (!dragged) {
                    const QPoint at = server.frameCorner(dialog).value_or(QPoint(-1, -1));
                    std::printf("open %d: the window manager did not move it to %d,%d (frame at %d,%d, Qt at "
                                "%d,%d)\n",
                                i, left.x(), left.y(), at.x(), at.y(), dialog.geometry().x(),
                                dialog.geometry().y());
                    ++failures;
                }
                dialog.accept();
            });
            dialog.exec();
        }
        editor.accept();
    });
    editor.exec();
    std::fflush(stdout);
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
    ASSERT_GE(display.size(), 2) << "Xvfb started no screen: "
                                 << screen.p.readAllStandardError().toStdString();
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
    ASSERT_NE(scenario.p.exitCode(), NoWindowManager)
        << "openbox did not take the screen " << display.toStdString() << ": "
        << manager.p.readAllStandardError().toStdString();
    EXPECT_EQ(scenario.p.exitCode(), 0) << out.toStdString();
    const QRegularExpression line(
        QStringLiteral("open (\\d+) at (-?\\d+),(-?\\d+) left (-?\\d+),(-?\\d+) frame (\\d+)"));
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
