#pragma once
// A temporary folder for test databases, removed with everything in it at the end of a test.
// When RAMOSET_FB_SERVER names a Firebird server (scripts/test starts one on the loopback address),
// serverPrefix() gives "host:" so that a test can repeat itself through that server.

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <stdexcept>
#include <gtest/gtest.h>

namespace testsupport {

class TempFolder {
public:
    // A folder that could not be made (a full disk) ends the test: its file names would be empty,
    // and an empty folder name is the current folder, which a test's clean-up would remove.
    TempFolder() : dir_(QDir::tempPath() + QStringLiteral("/ramoset-test-XXXXXX")) {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder: " + dir_.errorString().toStdString());
    }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    bool valid() const { return dir_.isValid(); }

private:
    QTemporaryDir dir_;
};

inline QString serverHost() { return QString::fromLocal8Bit(qgetenv("RAMOSET_FB_SERVER")); }
inline QString serverUser() { return QString::fromLocal8Bit(qgetenv("RAMOSET_FB_USER")); }
inline QString serverPassword() { return QString::fromLocal8Bit(qgetenv("RAMOSET_FB_PASSWORD")); }

// Connection routes a test runs through: the embedded engine always, the server when there is one.
struct Route {
    const char* name;
    bool viaServer;
};

inline std::vector<Route> availableRoutes()
{
    std::vector<Route> routes{{"embedded", false}};
    if (!serverHost().isEmpty())
        routes.push_back({"server", true});
    return routes;
}

} // namespace testsupport
