#pragma once
// The order documents, report scripts and exports in the logged-in program, and the list the
// order browser's document actions go through.

#include "production/exportsource.h"
#include "orders/orderdocuments.h"
#include "production/orderexports.h"

#include <memory>

namespace app {

class Session;
struct BatchWiring;
struct MainWindowRun;
struct OrderWiring;
struct PanelWiring;
struct ReportWiring;
struct RunSettings;

struct OrderDocumentWiring {
    OrderDocumentWiring(Session& session, const MainWindowRun& run, const RunSettings& basics,
                        PanelWiring& panelWiring, OrderWiring& orderWiring, BatchWiring& batchWiring,
                        const ReportWiring& reportWiring);
    OrderDocumentWiring(const OrderDocumentWiring&) = delete;
    OrderDocumentWiring& operator=(const OrderDocumentWiring&) = delete;

    std::unique_ptr<orders::OrderDocuments> documents;
    // The exports that recalculate the orders' constructions for a stored script.
    orders::PanelExportSource exportSource;
    std::unique_ptr<orders::OrderExports> exports;
    orders::DocumentActionList documentActions;
};

} // namespace app
