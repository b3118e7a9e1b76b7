#pragma once
// A connection of its own to a test's databases on the Firebird server that scripts/test starts:
// it cuts every other attachment to them, as a restart of the server does to its clients, and reads
// and writes what is committed past the program under test.

#include "data/trmsrv.h"
#include "platform/fb/fb.h"
#include "support/tempdb.h"

#include <QVariant>
#include <vector>

namespace testsupport {

class ConnectionCutter {
public:
    // `folder` holds the test's global and offers databases.
    explicit ConnectionCutter(const QString& folder) {
        srv_.DbHostPrefix = serverHost() + u':';
        srv_.DbFolderGlobal = folder;
        srv_.DbFolderOffers = folder;
        srv_.DbUser = serverUser();
        srv_.DbPassword = serverPassword();
        srv_.SetupConnections();
    }

    // Every attachment to the two databases but this one's own is cut.
    void cutOthers() {
        for (int db : {data::DbGlobal, data::DbOffers}) {
            fb::execute(srv_.transaction(db),
                        "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
            srv_.transaction(db).commit();
        }
    }
    // A committed value of the offers database.
    QVariant value(const QString& sql, const std::vector<QVariant>& values = {}) {
        fb::Transaction& tr = srv_.transaction(data::DbOffers);
        const auto v = fb::selectValue(tr, sql, values);
        tr.commit();
        return v ? *v : QVariant();
    }
    void exec(const QString& sql, const std::vector<QVariant>& values = {}) {
        fb::execute(srv_.transaction(data::DbOffers), sql, values);
        srv_.transaction(data::DbOffers).commit();
    }

private:
    data::TRMSRV srv_;
};

} // namespace testsupport
