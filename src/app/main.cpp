// The program: the login window first; the logged-in session runs inside it.

#include "app/accesscheck.h"
#include "app/buildinfo.h"
#include "app/informerclient.h"
#include "app/log.h"
#include "app/loginstate.h"
#include "app/session.h"
#include "app/ui/qtprompt.h"
#include "app/ui/tloginf.h"
#include "platform/settings/registry.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <memory>

namespace {

// Stands in for the server data module until the database layer is linked in.
class NoDatabase : public app::LoginDatabase {
public:
    void setTarget(const app::ConnectionTarget&) override {}
    bool login(const QString&, const QString&) override {
        throw std::runtime_error("Модуль доступа к базам данных не подключен к этой сборке.");
    }
};

std::unique_ptr<app::LoginDatabase> createServerModule() {
    return std::make_unique<NoDatabase>();
}

// Starts the informer service of this computer when it is installed beside the program.
bool startLocalInformer() {
    const QString cwd = QDir::currentPath();
    QString program = cwd + QStringLiteral("/ramoset-informer");
    if (!QFileInfo(program).isExecutable())
        program = QCoreApplication::applicationDirPath() + QStringLiteral("/ramoset-informer");
    const QString config = cwd + QStringLiteral("/informer.ini");
    if (!QFileInfo(program).isExecutable() || !QFileInfo::exists(config))
        return false;
    if (!QProcess::startDetached(program, {QStringLiteral("--config"), config}))
        return false;
    qCInfo(lcApp) << "started" << program;
    QThread::msleep(1000);
    return true;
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
    app::AccessCodes::store(registry, tag, code);
    std::fputs(code.isEmpty() ? "access code removed\n" : "access code stored\n", stdout);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const int buildNo = app::readBuildNo(QDir::currentPath());
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ramoset"));
    QApplication::setApplicationDisplayName(QString::fromLatin1(app::ApplicationTitle));
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (arguments.contains(QStringLiteral("--set-access-code")))
        return setAccessCode(arguments);

    settings::Registry registry;
    QtPrompt prompt;
    std::unique_ptr<app::LoginDatabase> server = createServerModule();
    app::LoginDatabase& serverRef = *server;
    std::unique_ptr<app::Session> session;
    TLoginF* window = nullptr;

    const app::InformerClient informer;
    app::LoginState state({
        .registry = registry,
        .prompt = prompt,
        .database = serverRef,
        .informer = [&informer](const QString& host, int set,
                                int offers) { return informer.exchange(host, set, offers); },
        .currentFolder = QDir::currentPath(),
        .computerName = QSysInfo::machineHostName(),
        .buildNo = buildNo,
        .startLocalInformer = startLocalInformer,
        .startMainSession =
            [&](const app::LoginContext& context) {
                session = std::make_unique<app::Session>(
                    context, std::move(server),
                    app::Session::Services{prompt, registry, [&state](int v) { state.setGauge(v); }});
                if (window)
                    window->hide();
                QApplication::processEvents();
                // The session's main window runs its modal loop here once it exists.
                session.reset();
            },
        .processEvents = [] { QApplication::processEvents(); },
    });

    TLoginF loginWindow(state, buildNo, arguments);
    window = &loginWindow;
    prompt.setParent(&loginWindow);
    loginWindow.show();
    const int rc = QApplication::exec();
    return loginWindow.exitCode() != 0 ? loginWindow.exitCode() : rc;
}
