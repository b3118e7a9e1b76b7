// The order browser wired into the logged-in program.
#include "app/ui/browserwiring.h"

#include "app/mainwindowstate.h"
#include "app/session.h"
#include "app/ui/batchwiring.h"
#include "app/ui/documentwiring.h"
#include "app/ui/mainwindowrun.h"
#include "app/ui/orderwiring.h"
#include "app/ui/settingswiring.h"
#include "components/formplacement.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "orders/ui/orderbrowserwindow.h"
#include "production/ui/productiondialogs.h"

#include <QApplication>
#include <QDir>

namespace app {

namespace {

// The order browser opened at `entry` over the active window; its options go back to the settings.
void showOrderBrowser(Session& session, const MainWindowRun& run, RunSettings& basics,
                      OrderBrowserWiring& browserWiring, const OrderSubsystems& subsystems,
                      orders::BrowserEntry entry) {
    data::TDM* dm = session.DM();
    if (!dm)
        return;
    orders::BrowserOptions& options = browserWiring.browserOptions;
    OrderWiring& orderWiring = subsystems.orderWiring;
    orders::OrderBrowserWindow::Services services{
        *dm, basics.server,          session.prompt(),          session.access(), options, orders::ViewOrders,
        {},  &browserWiring.marking, &browserWiring.dictionary, nullptr};
    services.viewMode =
        browserWiring.mainState ? browserWiring.mainState->OffersViewMode() : orders::ViewOrders;
    services.firstActivation = &browserWiring.firstBrowser;
    services.marking = &browserWiring.marking;
    orders::OrderBatchActions* batchActions = subsystems.batchWiring.batchActions.get();
    services.subsystems = {batchActions,
                           orderWiring.orderWindows.get(),
                           nullptr,
                           orderWiring.orderWindows.get(),
                           orderWiring.orderWindows.get(),
                           batchActions};
    services.shown = run.browserShown;
    services.subsystems.documents = &subsystems.documentWiring.documentActions;
    services.subsystems.manufacture = subsystems.production;
    orders::ShowOffersBrowser(services, entry, QApplication::activeWindow());
    base::AppSettings& settings = basics.settings;
    settings.ColCountInOffers = options.ColCountInOffers;
    settings.ViewByReady = options.ViewByReady;
    settings.ShowPDays = options.ShowPDays;
    settings.ViewQTY = options.ViewQTY;
    settings.StartFromCurrent = options.StartFromCurrent;
}

} // namespace

OrderBrowserWiring::OrderBrowserWiring(Session& session, const RunSettings& basics)
    : browserOptions{basics.settings.ColCountInOffers, quint8(basics.settings.ViewByReady),
                     basics.settings.ShowPDays, basics.settings.ViewQTY,
                     quint8(basics.settings.StartFromCurrent)},
      marking(session.prompt()),
      dictionary{dictionaryContext,
                 session.prompt(),
                 {[server = &basics.server](const QString& table) { return server->GenIdStore(table); },
                  [server = &basics.server](const QString& table) { return server->GenIdOffers(table); }},
                 {&session.registry(), components::programFileName(), QDir::currentPath(),
                  [&session] { return session.DM() ? session.DM()->GridLayoutProfile() : QString(); }},
                 {},
                 {}} {}

void wireOrderBrowser(MainWindows& windows, Session& session, const MainWindowRun& run, RunSettings& basics,
                      OrderBrowserWiring& browserWiring, OrderSubsystems subsystems) {
    const auto showBrowser = [&session, &run, &basics, &browserWiring,
                              subsystems](orders::BrowserEntry entry) {
        showOrderBrowser(session, run, basics, browserWiring, subsystems, entry);
    };
    windows.offers = [showBrowser, &browserWiring] {
        const MainWindowState* state = browserWiring.mainState;
        const bool calculations = state && state->OffersViewMode() == orders::ViewCalculations;
        showBrowser(calculations ? orders::BrowserEntry::Calculations : orders::BrowserEntry::Orders);
    };
    windows.production = [showBrowser] { showBrowser(orders::BrowserEntry::Production); };
}

} // namespace app
