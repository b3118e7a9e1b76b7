#pragma once
// The orders in the logged-in program: what the order browser keeps for the session, the order
// windows, and the main window's "Заказы", "Просчеты", "Производство" and "Буфер", which open the
// browser on the order, batch, document and production subsystems.

#include "components/dictionary.h"
#include "components/ui/dictionarywindow.h"
#include "orders/offerbrowserstate.h"
#include "orders/ordermarking.h"
#include "orders/ui/orderwindows.h"

#include <memory>

namespace orders {
class PanelProductionSource;
class ProductionWindows;
} // namespace orders

namespace app {

class MainWindowState;
class Session;
struct BatchWiring;
struct MainWindowRun;
struct MainWindows;
struct OrderDocumentWiring;
struct PanelWiring;
struct RunSettings;

// What the order browser keeps for the session. Made before the subsystems that use its pickers.
struct OrderBrowserWiring {
    OrderBrowserWiring(Session& session, const RunSettings& basics);
    OrderBrowserWiring(const OrderBrowserWiring&) = delete;
    OrderBrowserWiring& operator=(const OrderBrowserWiring&) = delete;

    // The browser's options live in the main window's settings.
    orders::BrowserOptions browserOptions;
    bool firstBrowser = true;
    // The order-marking list and the pickers of the client and maker columns live for the session.
    orders::TMrkState marking;
    components::DictionaryContext dictionaryContext;
    components::DictionaryServices dictionary;
    // The main window's state once it exists: the browser opens in its view mode.
    MainWindowState* mainState = nullptr;
};

// The order windows: the buffer, the order files and prints; none without the client data
// module, the panels or the reports.
struct OrderWiring {
    OrderWiring(Session& session, const MainWindowRun& run, const RunSettings& basics,
                PanelWiring& panelWiring, OrderBrowserWiring& browserWiring,
                orders::PanelProductionSource& productionSource);
    OrderWiring(const OrderWiring&) = delete;
    OrderWiring& operator=(const OrderWiring&) = delete;

    std::unique_ptr<orders::OrderWindows> orderWindows;
};

// The subsystems the order browser's actions go to.
struct OrderSubsystems {
    OrderWiring& orderWiring;
    BatchWiring& batchWiring;
    OrderDocumentWiring& documentWiring;
    orders::ProductionWindows* production;
};

// "Заказы", "Просчеты", "Производство" and "Буфер" of the main window's menu.
void wireOrderWindows(MainWindows& windows, Session& session, const MainWindowRun& run, RunSettings& basics,
                      PanelWiring& panelWiring, OrderBrowserWiring& browserWiring,
                      OrderSubsystems subsystems);

} // namespace app
