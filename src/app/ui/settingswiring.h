#pragma once
// The first step after login: the main window's registry settings, the work folders and what the
// session's databases say of this client, read once for every subsystem's wiring.

#include "base/appsettings.h"
#include "base/workfolders.h"

#include <QString>
#include <functional>

namespace data {
class TRMSRV;
}
namespace panel {
struct PanelSessionState;
}

namespace app {

class Session;
struct MainWindowRun;

// The program's file choice: the run's replacement (tests) or the file dialogs.
using FileChoice = std::function<QString(const QString& caption, const QString& filter, bool save)>;

// Lives while the main window runs; the wiring's functions keep references to its members.
struct RunSettings {
    data::TRMSRV& server;
    int setNo = 1;
    base::WorkFolders folders;
    int clientNumber = 0;
    int baseCurrency = 0;
    bool productionData = false; // the orders have the production field "MANDATA"
    base::AppSettings& settings;
    panel::PanelSessionState& panels; // what the panels share: currencies, cost rates, the buffer
    FileChoice fileName;
};

// Names the application after the database set, makes the work folders, reads the settings and
// gives the panels the currencies and the cost rates. The session has its server data module.
RunSettings loadRunSettings(Session& session, const MainWindowRun& run);

// The settings go back to the registry when the main window has closed.
void saveRunSettings(Session& session, const RunSettings& basics);

} // namespace app
