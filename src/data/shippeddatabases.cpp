/*
 * Builds the program's databases from SQL scripts stored in its resources. createShippedDatabases
 * first checks that no target exists, then creates all the files, and then walks the sorted script
 * list, sending each script to the database that scriptDatabase reads from its heading. Script
 * names therefore decide the run order, and a script that needs another's tables must sort after
 * it.
 */
#include "shippeddatabases.h"

#include "data/trmsrv.h"
#include "platform/fb/script.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <map>

namespace data {

QStringList shippedScriptNames()
{
    QStringList names = QDir(QStringLiteral(":/db")).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    names.sort();
    return names;
}

QString shippedScript(const QString& name)
{
    QFile f(QStringLiteral(":/db/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QString scriptDatabase(const QString& scriptText)
{
    // Without the multiline option the caret matches at the start of the text alone, so a marker
    // further down is ignored. "-- Database: Offers" gives "offers".
    static const QRegularExpression re(QStringLiteral("^\\s*--\\s*database:\\s*(\\w+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(scriptText);
    return m.hasMatch() ? m.captured(1).toLower() : QStringLiteral("global");
}

void createShippedDatabases(const QString& folder, const ShippedDatabaseOptions& options,
                            const std::function<void(const QString&)>& log)
{
    const std::map<QString, QString> files = {
        {QStringLiteral("global"), kGlobalFile},
        {QStringLiteral("offers"), kOffersFile},
        {QStringLiteral("store"), kStoreFile},
    };
    auto pathOf = [&](const QString& file) {
        QString dir = folder;
        if (!dir.endsWith(u'/') && !dir.endsWith(u'\\'))
            dir += u'/';
        return dir + file;
    };
    auto paramsOf = [&](const QString& file) {
        fb::ConnectParams p;
        p.database = options.hostPrefix + pathOf(file);
        p.user = options.user;
        p.password = options.password;
        p.dialect = 1;
        return p;
    };
    for (const auto& [key, file] : files) {
        // A local file can be looked up directly. With a host prefix the path belongs to the
        // server, so existence is probed by attaching, and a failed attach counts as absent.
        bool exists = options.hostPrefix.isEmpty() && QFileInfo::exists(pathOf(file));
        if (!exists && !options.hostPrefix.isEmpty()) {
            try {
                fb::Database probe;
                probe.attach(paramsOf(file));
                exists = true;
            } catch (const fb::EDatabaseError&) {
            }
        }
        if (exists)
            throw fb::EDatabaseError(QStringLiteral("База данных %1 уже существует; ничего не изменено").arg(pathOf(file)));
    }
    if (options.hostPrefix.isEmpty() && !QDir().mkpath(folder))
        throw fb::EDatabaseError(QStringLiteral("Не удалось создать папку %1").arg(folder));

    // Stays alive through the script loop, because each transaction below works on one of these
    // connections.
    std::map<QString, fb::Database> dbs;
    for (const auto& [key, file] : files) {
        if (log)
            log(QStringLiteral("creating %1").arg(pathOf(file)));
        dbs[key].create(paramsOf(file));
    }
    for (const QString& name : shippedScriptNames()) {
        const QString sql = shippedScript(name);
        const QString target = scriptDatabase(sql);
        auto it = dbs.find(target);
        if (it == dbs.end())
            throw fb::EDatabaseError(QStringLiteral("%1: неизвестная база данных \"%2\"").arg(name, target));
        if (log)
            log(QStringLiteral("%1 -> %2").arg(name, files.at(target)));
        // One transaction per script, committed after the run returns. When a script fails, the
        // ones before it are already committed.
        fb::Transaction tr(it->second);
        fb::ScriptRunner runner(tr);
        try {
            runner.run(sql);
        } catch (const fb::EDatabaseError& e) {
            // Puts the script's name before the message and keeps the engine's error code for the
            // caller.
            throw fb::EDatabaseError(name + QStringLiteral(": ") + e.message(), e.gdsCode());
        }
        tr.commit();
    }
}

} // namespace data
