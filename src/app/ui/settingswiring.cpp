// The settings and folders every subsystem's wiring reads.
#include "app/ui/settingswiring.h"

#include "app/buildinfo.h"
#include "app/mainwindowstate.h"
#include "app/session.h"
#include "app/ui/mainwindowrun.h"
#include "data/settingsrows.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "pricing/currencysettings.h"
#include "panel/panelservices.h"
#include "panel/panelsession.h"
#include "platform/dataset/dataset.h"
#include "reports/scripttable.h"
#include "reports/ui/scriptrunwindow.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <exception>

namespace app {

// Collects what the later wiring needs in one RunSettings, and fills the session's shared settings
// and panel state on the way. The steps depend on each other: the client number and base currency
// come from the client data module, LoadParams needs both, and the panels' currencies are copied
// from the settings it has loaded. Problems with the buffer folder or the cost rates only warn,
// and the start goes on. saveRunSettings later writes the same settings object back.
RunSettings loadRunSettings(Session& session, const MainWindowRun& run) {
    data::TRMSRV& server = *session.RMSRV();
    const int setNo = session.context().serverSetNo;
    // Set before the first possible warning, because the prompt's message boxes take their title
    // from this name.
    QApplication::setApplicationDisplayName(mainTitle(QString::fromLatin1(ApplicationTitle), setNo));

    bool bufferReady = false;
    const base::WorkFolders folders = base::WorkFolders::make(QDir::currentPath(), &bufferReady);
    if (!bufferReady)
        session.prompt().warning(QStringLiteral("Не удалось создать папку буфера %1").arg(folders.Buf));

    int clientNumber = 0;
    int baseCurrency = 0;
    bool productionData = false;
    // Without a client data module the number and currency stay 0 and productionData stays false.
    if (data::TDM* dm = session.DM()) {
        clientNumber = dm->settings().ClientNumber;
        baseCurrency = dm->settings().CfgBaseCurrency;
        productionData = dm->offers.unopened()->findField(QStringLiteral("MANDATA")) != nullptr;
    }
    // A stored script that runs long shows its window, where the user can stop it.
    if (reports::ScriptRunner* scripts = session.ScriptRunner())
        scripts->setWatch(reports::ScriptRunWindow::watch());

    base::AppSettings& settings = session.appSettings();
    base::LoadParams(settings, session.registry(), clientNumber, baseCurrency);

    // What the panels share: the currencies as the main window keeps them and the cost rates.
    panel::PanelSessionState& panels = session.panels();
    // The values are given by position, so their order must match the fields of the currency
    // structure. The multiplier settings are numbers, and any value but 0 counts as true.
    panels.currency = {settings.SVALStr, settings.Kurs,           settings.MultKurs != 0, settings.DSVALStr,
                       settings.DKurs,   settings.DMultKurs != 0, settings.DSDSC};
    // If reading throws, the assignment is not reached and the panels keep the cost rates they
    // had.
    try {
        data::SettingsTable userconfig = data::SettingsTable::userconfig(server);
        panels.costRates = panel::loadCostRates(userconfig);
    } catch (const std::exception& e) {
        session.prompt().warning(QStringLiteral("Курсы валют для расчета стоимости не прочитаны: %1")
                                     .arg(QString::fromUtf8(e.what())));
    }
    // The function keeps a reference to run and is returned inside RunSettings, so run must live
    // as long as the result. Cancelling a Qt dialog gives an empty name.
    const auto fileName = [&run](const QString& caption, const QString& filter, bool save) {
        if (run.fileName)
            return run.fileName(caption, filter, save);
        return save ? QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, QString(), filter)
                    : QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, QString(), filter);
    };
    return {server, setNo, folders, clientNumber, baseCurrency, productionData, settings, panels, fileName};
}

void saveRunSettings(Session& session, const RunSettings& basics) {
    // basics.settings refers to the session's own settings, so changes made while the window ran
    // are included.
    base::SaveParams(basics.settings, session.registry(), basics.clientNumber);
}

} // namespace app
