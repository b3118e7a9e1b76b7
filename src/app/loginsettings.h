#pragma once
// The login window's values in the registry stand-in, under the key and value names the
// program has always used.

#include "platform/settings/registry.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace app {

inline const QString LoginKey = QStringLiteral("\\Software\\K\\Ramoset");

struct StoredLogin {
    std::optional<QString> userName;        // "UserName"
    std::optional<QString> serverName;      // "ServerName_d"
    std::optional<bool> ignoreBuffer;       // "IgnorBuffer"
    std::optional<QStringList> usedServers; // "UsedServers", without "localhost"
};

// Reads only the non-empty values; a missing key reads as all absent.
StoredLogin loadStoredLogin(const settings::Registry& registry);

void saveStoredLogin(settings::Registry& registry, const QString& userName, const QString& serverName,
                     bool ignoreBuffer, const QStringList& usedServers);

// The administrator password that opens local databases. Kept in the settings, never in the code;
// "masterkey" until the installation sets another.
QString localAdminPassword(const settings::Registry& registry);

} // namespace app
