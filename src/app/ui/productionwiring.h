#pragma once
// Production in the logged-in program: the headless reading of stored constructions for
// production, the production windows and "Подготовить чертежи".

#include "production/productionsource.h"
#include "production/ui/productiondialogs.h"

#include <memory>

namespace app {

class Session;
struct BatchWiring;
struct OrderBrowserWiring;
struct OrderDocumentWiring;
struct OrderWiring;
struct PanelWiring;
struct RunSettings;

// Production reads stored constructions as the panels read them, without pricing them.
orders::PanelProductionSource productionSourceOf(const RunSettings& basics, PanelWiring& panelWiring);

// The production windows, with the leftovers' colour picker; none without the client data module.
std::unique_ptr<orders::ProductionWindows>
makeProductionWindows(Session& session, const RunSettings& basics, PanelWiring& panelWiring,
                      OrderBrowserWiring& browserWiring, orders::PanelProductionSource& productionSource);

// "Подготовить чертежи" joins what the production run, the waybill, the glass list, the
// calculation print and the drawing sheets make.
void wireDrawingSet(Session& session, const RunSettings& basics, OrderWiring& orderWiring,
                    BatchWiring& batchWiring, OrderDocumentWiring& documentWiring,
                    orders::PanelProductionSource& productionSource);

} // namespace app
