// The login window's values read from and written to the registry stand-in.
#include "app/loginsettings.h"

#include "platform/text/text.h"

namespace app {

namespace {

// An empty stored text counts as absent, so the caller keeps its own default instead of blanking
// it.
std::optional<QString> nonEmpty(const settings::Registry& registry, const QString& name) {
    auto v = registry.readString(LoginKey, name);
    if (!v || v->isEmpty())
        return std::nullopt;
    return v;
}

} // namespace

StoredLogin loadStoredLogin(const settings::Registry& registry) {
    StoredLogin s;
    if (!registry.keyExists(LoginKey))
        return s;
    s.userName = nonEmpty(registry, QStringLiteral("UserName"));
    s.serverName = nonEmpty(registry, QStringLiteral("ServerName_d"));
    if (const auto ib = nonEmpty(registry, QStringLiteral("IgnorBuffer"))) {
        const auto n = text::parseInteger(*ib);
        // A stored text that is no integer reads as false, not as absent.
        s.ignoreBuffer = n && *n != 0;
    }
    if (const auto used = nonEmpty(registry, QStringLiteral("UsedServers"))) {
        // "A;LOCALHOST;B;" splits into four pieces, the last one empty, and leaves A and B. The
        // split yields at least one piece, so removeLast always has something to take.
        QStringList pieces = used->split(QLatin1Char(';'));
        pieces.removeLast(); // text after the last ";" is not an entry
        QStringList list;
        for (const QString& p : pieces)
            if (p.compare(QStringLiteral("LOCALHOST"), Qt::CaseInsensitive) != 0)
                list << p;
        // The list can be present yet empty, as for "LOCALHOST;", which differs from no stored
        // list at all.
        s.usedServers = list;
    }
    return s;
}

void saveStoredLogin(settings::Registry& registry, const QString& userName, const QString& serverName,
                     bool ignoreBuffer, const QStringList& usedServers) {
    registry.writeString(LoginKey, QStringLiteral("UserName"), userName);
    registry.writeString(LoginKey, QStringLiteral("ServerName_d"), serverName);
    registry.writeString(LoginKey, QStringLiteral("IgnorBuffer"),
                         ignoreBuffer ? QStringLiteral("1") : QStringLiteral("0"));
    // Each entry, the last included, ends with ";", because loadStoredLogin drops whatever follows
    // the last one.
    QString joined;
    for (const QString& s : usedServers)
        joined += s + QLatin1Char(';');
    registry.writeString(LoginKey, QStringLiteral("UsedServers"), joined);
    registry.flush();
}

QString localAdminPassword(const settings::Registry& registry) {
    const auto v = registry.readString(LoginKey, QStringLiteral("LocalAdminPassword"));
    // A missing value and an empty one both give the default.
    return v && !v->isEmpty() ? *v : QStringLiteral("masterkey");
}

} // namespace app
