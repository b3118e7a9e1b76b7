// The program: the login window first; the logged-in session runs inside it.

#include "base/accesscheck.h"
#include "app/buildinfo.h"
#include "app/localinformer.h"
#include "base/log.h"
#include "app/loginstate.h"
#include "app/serverlogin.h"
#include "app/session.h"
#include "app/signalquit.h"
#include "panel/panelsession.h"
#include "app/streamprompt.h"
#include "app/ui/qtprompt.h"
#include "app/ui/russiantranslations.h"
#include "app/ui/screenfit.h"
#include "app/ui/xlsreadwait.h"
#include "app/ui/loginwindow.h"
#include "app/ui/mainwindowrun.h"
#include "platform/informer/informerclient.h"
#include "platform/settings/registry.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Starts the informer service of this computer when it is installed beside the program.
bool startInformerHere() {
    const auto informer = app::findLocalInformer(QDir::currentPath(), QCoreApplication::applicationDirPath());
    return informer && app::startLocalInformer(*informer, informer::InformerPort).has_value();
}

// ramoset --set-access-code TAG: reads the code from the standard input and stores its digest.
int setAccessCode(const QStringList& args) {
    const int i = args.indexOf(QStringLiteral("--set-access-code"));
    bool ok = false;
    const int tag = args.value(i + 1).toInt(&ok);
    if (!ok || tag < 0) {
        std::fputs("usage: ramoset --set-access-code TAG  (the code is read from the standard input)\n",
                   stderr);
        return 2;
    }
    QTextStream in(stdin);
    const QString code = in.readLine().trimmed();
    settings::Registry registry;
    if (!base::AccessCodes::store(registry, tag, code)) {
        // The action stays open to anyone: the administrator must know.
        const QString why = QStringLiteral("Код доступа не сохранён: %1\n").arg(registry.writeFailure());
        std::fputs(why.toUtf8().constData(), stderr);
        return 1;
    }
    std::fputs(code.isEmpty() ? "access code removed\n" : "access code stored\n", stdout);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const int buildNo = app::readBuildNo(QDir::currentPath());
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ramoset"));
    QApplication::setApplicationDisplayName(QString::fromLatin1(app::ApplicationTitle));
    app::installRussianTranslations(application);
    app::installScreenFit(application);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (arguments.contains(QStringLiteral("--set-access-code")))
        return setAccessCode(arguments);

    settings::Registry registry;
    // RAMOSET_BATCH=1: unattended run, messages go to the error stream instead of dialogs.
    const bool batch = qEnvironmentVariableIntValue("RAMOSET_BATCH") != 0;
    if (!batch)
        app::installXlsReadWait(application);
    app::QtPrompt dialogs;
    app::StreamPrompt stream;
    app::EndingPrompt prompt(batch ? static_cast<base::Prompt&>(stream) : dialogs);
    // The server data module exists before any login; the session takes it over afterwards.
    std::unique_ptr<app::LoginDatabase> server = std::make_unique<app::ServerModuleLogin>();
    app::LoginDatabase& serverRef = *server;
    std::unique_ptr<app::Session> session;
    app::LoginWindow* window = nullptr;
    int sessionExitCode = 0; // 1 when the session could not start: the program ends

    const informer::InformerClient informer;
    app::LoginState state({
        .registry = registry,
        .prompt = prompt,
        .database = serverRef,
        .informer = [&informer](const QString& host, int set,
                                int offers) { return informer.exchange(host, set, offers); },
        .currentFolder = QDir::currentPath(),
        .computerName = QSysInfo::machineHostName(),
        .buildNo = buildNo,
        .startLocalInformer = startInformerHere,
        .startMainSession =
            [&](const app::LoginContext& context) {
                session = std::make_unique<app::Session>(
                    context, std::move(server),
                    app::Session::Services{prompt, registry, [&state](int v) { state.setGauge(v); }});
                app::SignalQuit::install(); // the database library may have taken the signals
                if (session->failed()) {
                    // The user has been told why; nothing more runs.
                    session.reset();
                    sessionExitCode = 1;
                    return;
                }
                session->panels().ending = [&prompt] { return prompt.ending(); };
                if (window)
                    window->hide();
                QApplication::processEvents();
                if (prompt.ending()) {
                    session.reset();
                    return;
                }
                // The main window's modal loop is the user's working loop; when it closes, the
                // login window closes and the program ends.
                app::runMainWindow(*session, {.buildNo = buildNo,
                                                    .ignoreBuffer = state.ignoreBuffer(),
                                                    .autoHide = context.autoHide,
                                                    .unattended = batch});
                session.reset();
            },
        .processEvents = [] { QApplication::processEvents(); },
    });

    app::LoginWindow loginWindow(state, buildNo, arguments);
    window = &loginWindow;
    // SIGTERM, SIGHUP or SIGINT: every window closes as if the user closed it, open questions first, and
    // so does any window that opens afterwards while the program is ending.
    QTimer closeAgain;
    closeAgain.setInterval(500);
    const auto closeWindows = [] {
        for (int i = 0; i < 32; ++i) {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->close())
                break;
        }
        QApplication::closeAllWindows();
    };
    QObject::connect(&closeAgain, &QTimer::timeout, closeWindows);
    const app::SignalQuit signalQuit([&](int signal) {
        prompt.startEnding();
        if (app::SignalQuit::received() > 2)
            std::_Exit(128 + signal); // asked three times: nothing is left to wait for
        closeWindows();
        closeAgain.start();
    });
    dialogs.setParent(&loginWindow);
    loginWindow.show();
    const int rc = QApplication::exec();
    if (sessionExitCode != 0)
        return sessionExitCode;
    return loginWindow.exitCode() != 0 ? loginWindow.exitCode() : rc;
}
