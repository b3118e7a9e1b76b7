#pragma once
// Starting the informer service of this computer when the login finds none listening: the
// program "ramoset-informer" in the working folder or beside the program, with "informer.ini"
// from the working folder.

#include <QString>
#include <cstdint>
#include <optional>

namespace app {

struct LocalInformer {
    QString program;
    QString config;
};

std::optional<LocalInformer> findLocalInformer(const QString& workFolder, const QString& programFolder);

// Starts it on the loopback address and gives it waitMs to begin listening; the process id, or
// nullopt when it could not be started.
std::optional<qint64> startLocalInformer(const LocalInformer& informer, std::uint16_t port,
                                         int waitMs = 1000);

} // namespace app
