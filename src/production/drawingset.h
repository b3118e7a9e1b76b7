#pragma once
// The parts of the order browser's production drawing set ("Подготовить чертежи"), each made by
// the code that makes it elsewhere: the profile requisition of the production run, the combined
// waybill, the glass list, the calculation print and the drawing sheets of the constructions.

#include "orders/orderprinting.h"
#include "productionrun.h"

#include <functional>
#include <vector>

namespace settings {
class Registry;
}
namespace reports {
class TReportsF;
class ReportVariables;
} // namespace reports

namespace orders {

class OrderBatchActions;
class OrderDocuments;

struct DrawingSetSources {
    data::TDM& dm;
    data::TRMSRV& srv;
    base::Prompt& prompt;
    reports::TReportsF& reports;
    reports::ReportVariables& vars;
    // Stored constructions recalculated without being shown: their colours, panes and drawings.
    ProductionSource& production;
    OrderBatchActions* batches = nullptr; // the combined waybill
    OrderDocuments* documents = nullptr;  // the calculation print
    settings::Registry* registry = nullptr; // the production window's settings
    int clientNumber = 0;
    std::function<std::vector<OptProfileRow>()> profiles = {}; // the optimised profiles
};

OrderPrinting::DrawingSetParts MakeDrawingSetParts(DrawingSetSources sources);

// The glass list of one order (the report "Panes"): its glazing units and panels, equal ones merged.
report::PreparedReport PrepareOrderGlassList(reports::TReportsF& centre, reports::ReportVariables& vars,
                                             const ProductionOrder& order,
                                             const std::vector<ProductionConstruction>& constructions,
                                             const PaneGrouping& grouping);

} // namespace orders
