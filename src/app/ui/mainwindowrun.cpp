// The logged-in program: every subsystem wired on the session's modules in turn, then the main
// window run as the user's working loop.
#include "app/ui/mainwindowrun.h"

#include "app/mainwindowstate.h"
#include "app/session.h"
#include "app/ui/aboutbox.h"
#include "app/ui/batchwiring.h"
#include "app/ui/browserwiring.h"
#include "app/ui/cataloguewiring.h"
#include "app/ui/documentwiring.h"
#include "app/ui/mainwindow.h"
#include "app/ui/orderwiring.h"
#include "app/ui/panelwiring.h"
#include "app/ui/productionwiring.h"
#include "app/ui/reportwiring.h"
#include "app/ui/settingswiring.h"
#include "catalogue/storedmodel.h"
#include "data/trmsrv.h"
#include "panel/panelsession.h"

#include <QApplication>

namespace app {

namespace {

void keepBufferHeader(Session& session) {
    try {
        session.panels().buffer.keepHeader(session.panels().headerVars);
    } catch (const std::exception& e) {
        session.prompt().error(QString::fromUtf8(e.what()));
    }
}

// What the main window's menu opens.
MainWindows mainWindows(Session& session, const MainWindowRun& run, RunSettings& basics,
                        PanelWiring& panelWiring, OrderBrowserWiring& browserWiring,
                        const OrderSubsystems& subsystems) {
    MainWindows windows;
    if (session.DM()) {
        wirePanelWindows(panelWiring, session, basics, windows);
        windows.loadFromFile = loadFromFileWindow(session, basics, panelWiring.perModel);
    }
    wireOrderBrowser(windows, session, run, basics, browserWiring, subsystems);
    wireOrderBuffer(windows, basics, panelWiring, subsystems.orderWiring);
    wireReportWindows(session, windows);
    windows.about = [&run] {
        AboutBox box(run.buildNo, QApplication::activeWindow());
        box.exec();
    };
    return windows;
}

// The main window on its state: shown and run until closed, or handed to the tests to look at.
void showMainWindow(Session& session, const MainWindowRun& run, RunSettings& basics,
                    CatalogueWiring& catalogueWiring, PanelWiring& panelWiring, MainWindowState& state) {
    data::TRMSRV& server = basics.server;
    MainWindowSetup setup{catalogueWiring.models,
                          state,
                          basics.settings,
                          session.prompt(),
                          &panelWiring.perModel,
                          catalogue::StandardModelGenerator(server),
                          [&panels = basics.panels] { return panels.buffer.count(); },
                          basics.setNo,
                          run.buildNo,
                          server.DbHostPrefix.isEmpty(),
                          updateStampFromParams(server)};
    if (run.inspect) {
        MainWindow window(std::move(setup));
        run.inspect(window);
    } else if (!run.unattended) {
        MainWindow window(std::move(setup));
        if (run.started)
            run.started(window);
        window.execModal(run.autoHide);
    }
}

} // namespace

// The units are made in this order and freed in the reverse one: each keeps references to those
// made before it.
void runMainWindow(Session& session, const MainWindowRun& run) {
    if (!session.RMSRV())
        return;
    RunSettings basics = loadRunSettings(session, run);
    CatalogueWiring catalogueWiring(session, basics.server);
    PanelWiring panelWiring(session, run, basics, catalogueWiring);
    OrderBrowserWiring browserWiring(session, basics);
    orders::PanelProductionSource productionSource = productionSourceOf(basics, panelWiring);
    OrderWiring orderWiring(session, run, basics, panelWiring, browserWiring, productionSource);
    BatchWiring batchWiring(session, run, basics, catalogueWiring, panelWiring, orderWiring);
    ReportWiring reportWiring(session, basics, browserWiring.dictionary);
    OrderDocumentWiring documentWiring(session, run, basics, panelWiring, orderWiring, batchWiring,
                                       reportWiring);
    const std::unique_ptr<orders::ProductionWindows> productionWindows =
        makeProductionWindows(session, basics, panelWiring, browserWiring, productionSource);
    wireDrawingSet(session, basics, orderWiring, batchWiring, documentWiring, productionSource);

    MainWindowState state(mainWindows(session, run, basics, panelWiring, browserWiring,
                                      {orderWiring, batchWiring, documentWiring, productionWindows.get()}),
                          [&session](int slot) { return session.access().CheckAccess(slot); });
    state.setProductionDataPresent(basics.productionData);
    browserWiring.mainState = &state;

    // Buffer files of the previous run go back into the offer buffer, each recalculated.
    if (!run.unattended && session.DM())
        reloadBufferFiles(
            basics.folders.Buf, run.ignoreBuffer, session.prompt(), [&panelWiring](const QString& path) {
                return panelWiring.sessionPanels && panelWiring.sessionPanels->loadFileIntoBuffer(path);
            },
            &session.panels().headerVars);

    showMainWindow(session, run, basics, catalogueWiring, panelWiring, state);
    // The header typed since the last construction was buffered goes with the buffer to the next start.
    if (!run.unattended)
        keepBufferHeader(session);
    saveRunSettings(session, basics);
}

} // namespace app
