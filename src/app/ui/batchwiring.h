#pragma once
// The batch changes of stored orders in the logged-in program: the engine that runs every
// construction through the panels headless, and the batch actions of the order browser with the
// windows, scripts and waybills they use.

#include "orders/batchengine.h"
#include "orders/orderbatchactions.h"
#include "orders/storechecks.h"

#include <memory>

namespace app {

class Session;
struct CatalogueWiring;
struct MainWindowRun;
struct OrderWiring;
struct PanelWiring;
struct RunSettings;

struct BatchWiring {
    BatchWiring(Session& session, const MainWindowRun& run, const RunSettings& basics,
                CatalogueWiring& catalogueWiring, PanelWiring& panelWiring, OrderWiring& orderWiring);
    BatchWiring(const BatchWiring&) = delete;
    BatchWiring& operator=(const BatchWiring&) = delete;

    // The batch changes of stored orders run every construction through the same windows, headless.
    // The session's close hooks write each construction back as its panel is freed.
    std::unique_ptr<orders::PanelBatchEngine> batchEngine;
    std::unique_ptr<orders::DbStoreDatabase> storeDb;
    std::unique_ptr<orders::OrderBatchActions> batchActions;
};

} // namespace app
