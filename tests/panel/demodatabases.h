#pragma once
// The shipped databases in a temporary folder, logged in as DEMO, with the data module, the panel's
// reference over it and the calculation's material data of the global database.

#include "calculation/fbmatlistrepository.h"
#include "calculation/matlistdata.h"
#include "data/shippeddatabases.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "panel/tdmpanelreference.h"
#include "support/tempdb.h"

#include <gtest/gtest.h>

#include <memory>

namespace paneltest {

class SilentPrompt : public base::Prompt {
public:
    QStringList warnings;
    void info(const QString&) override {}
    void warning(const QString& m) override { warnings << m; }
    void error(const QString&) override {}
    bool question(const QString&) override { return true; }
    bool password(const base::PasswordRequest&) override { return false; }
};

struct DemoDatabases {
    testsupport::TempFolder dir;
    data::TRMSRV srv;
    SilentPrompt prompt;
    std::unique_ptr<data::TDM> dm;
    std::unique_ptr<panel::TdmPanelReference> reference;
    std::unique_ptr<MatListData> dmr;

    // Creates and opens them; a failure is a fatal test failure.
    void openDemoDatabases() {
        data::createShippedDatabases(dir.path());
        srv.DbFolderGlobal = dir.path();
        srv.DbFolderOffers = dir.path();
        ASSERT_EQ(srv.Login("DEMO", "demo"), 0);
        dm = std::make_unique<data::TDM>(srv, data::TDM::Services{prompt, {}, 0, 1});
        dm->DataModuleCreate();
        reference = std::make_unique<panel::TdmPanelReference>(*dm);
        dmr = std::make_unique<MatListData>(FbMatListRepository::factory(globalParams()));
    }

    fb::ConnectParams globalParams() const {
        fb::ConnectParams params;
        params.database = dir.file("RMGlobal.fdb");
        params.dialect = 1;
        return params;
    }
};

} // namespace paneltest
