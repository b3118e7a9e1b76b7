/*
 * Builds the session in steps: the demo databases are made and entered, the login runs against
 * them, and only a login that succeeds hands its server module on to the session.
 */
#include "demosession.h"

#include "app/serverlogin.h"
#include "data/shippeddatabases.h"

#include <QDir>

#include <cstdio>

namespace bench {

namespace {

// Makes the demo databases in the folder and makes it current; gives the folder that was current.
QString enterFreshDatabases(const QTemporaryDir& dir) {
    data::createShippedDatabases(dir.path());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    return previous;
}

} // namespace

void useOffscreenPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The initializers rely on the member order: dir_ exists before previous_ is set by filling and
// entering it.
DemoSession::DemoSession()
    : previous_(enterFreshDatabases(dir_)), registry_(dir_.filePath(QStringLiteral("registry.ini"))) {
    auto db = std::make_unique<app::ServerModuleLogin>();
    app::ConnectionTarget target;
    target.folderGlobal = dir_.path();
    target.folderOffers = dir_.path();
    db->setTarget(target);
    if (!db->login("DEMO", "demo")) {
        std::fprintf(stderr, "login failed\n");
        return;
    }
    app::LoginContext context;
    context.userName = QStringLiteral("DEMO");
    session_ = std::make_unique<app::Session>(context, std::move(db),
                                              app::Session::Services{prompt_, registry_, {}});
}

DemoSession::~DemoSession() {
    // The body runs before the members are destroyed, so the process has left dir_ before it is
    // removed.
    QDir::setCurrent(previous_);
}

} // namespace bench
