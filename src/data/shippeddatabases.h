#pragma once
// Creation of the shipped databases RMGlobal.fdb, RMOffers.fdb and RMStore.fdb with their
// schema and demo reference data, from the SQL files that travel inside the program.

#include <QString>
#include <QStringList>
#include <functional>

namespace data {

struct ShippedDatabaseOptions {
    QString hostPrefix; // empty: the embedded engine; "host:" through a server
    QString user;
    QString password;
};

// The SQL files in the order they run; each names its database in its first line
// ("-- database: global", "offers" or "store"; global when it names none).
QStringList shippedScriptNames();
QString shippedScript(const QString& name);
// "global", "offers" or "store" for a script's text.
QString scriptDatabase(const QString& scriptText);

// Creates the three databases in the folder and runs the scripts on them. Refuses, changing
// nothing, when any of the three files is already there. Errors are raised as fb::EDatabaseError.
void createShippedDatabases(const QString& folder, const ShippedDatabaseOptions& options = {},
                            const std::function<void(const QString&)>& log = {});

} // namespace data
