#pragma once
// The order windows in the logged-in program: the buffer, the order files and prints, and the main
// window's "Буфер".

#include "orders/ui/orderwindows.h"

#include <memory>

namespace orders {
class PanelProductionSource;
}

namespace app {

class Session;
struct MainWindowRun;
struct MainWindows;
struct OrderBrowserWiring;
struct PanelWiring;
struct RunSettings;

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

// "Буфер" of the main window's menu.
void wireOrderBuffer(MainWindows& windows, RunSettings& basics, PanelWiring& panelWiring,
                     OrderWiring& orderWiring);

} // namespace app
