#pragma once
// The order browser in the logged-in program: what it keeps for the session, and the main window's
// "Заказы", "Просчеты" and "Производство", which open it on the order, batch, document and
// production subsystems.

#include "components/dictionary.h"
#include "components/ui/dictionarywindow.h"
#include "orders/offerbrowserstate.h"
#include "orders/ordermarking.h"

namespace orders {
class ProductionWindows;
}

namespace app {

class MainWindowState;
class Session;
struct BatchWiring;
struct MainWindowRun;
struct MainWindows;
struct OrderDocumentWiring;
struct OrderWiring;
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

// The subsystems the order browser's actions go to.
struct OrderSubsystems {
    OrderWiring& orderWiring;
    BatchWiring& batchWiring;
    OrderDocumentWiring& documentWiring;
    orders::ProductionWindows* production;
};

// "Заказы", "Просчеты" and "Производство" of the main window's menu.
void wireOrderBrowser(MainWindows& windows, Session& session, const MainWindowRun& run, RunSettings& basics,
                      OrderBrowserWiring& browserWiring, OrderSubsystems subsystems);

} // namespace app
