#pragma once
// Stored constructions recalculated for production through the construction panel, loaded
// without being shown. What production reads of a calculated panel is in one function, so that
// the reading can change without touching the production run.

#include "orders/orderfileexchange.h"
#include "productionrun.h"

#include <functional>

namespace catalogue {
struct BatchState;
}
namespace panel {
class ConstructionPanel;
class ProductionSession;
struct PanelSessionState;
} // namespace panel

namespace orders {

// The glazing units of a calculated construction (plain units by default, or its panels, or its
// cells without a unit) and, unless panels are asked for, its spare panes; `quantity` pieces each.
std::vector<OrderPane> ConstructionPanes(const panel::ConstructionPanel& panel, int quantity, bool panels,
                                         bool noGlass);
// Loads a stored construction to be read only: recalculated when its windows are freed, never
// stored back, warnings tolerated; `quantity` > 0 replaces its stored quantity.
void LoadForReading(catalogue::BatchState& batch, const std::function<void(const QByteArray&)>& load,
                    const QByteArray& model, int quantity);
// The one reading of a calculated construction for production. With the session's production
// open, also what the run left there: the production data and, per piece identifier of its lists,
// the marks the cut images keep. For the group list, only what sorts it into groups and batches:
// no drawing sheet, lists or panes.
ProductionConstruction ProductionFromPanel(const panel::ConstructionPanel& panel,
                                           const panel::ProductionSession* production = nullptr,
                                           bool groupOnly = false);

class PanelProductionSource : public ProductionSource {
public:
    // load: reads the stored bytes into the per-model windows without showing them and frees them.
    PanelProductionSource(panel::PanelSessionState& session, std::function<void(const QByteArray&)> load)
        : session_(session), load_(std::move(load)) {}

    ProductionConstruction recalculate(const ProductionRequest& request) override;
    // The same construction priced as the order stores it (for its costs) and read for production.
    ProductionConstruction recalculatePriced(const QByteArray& model, long long orderId,
                                             ConstructionRecalculator& priced, StoredConstruction& stored);

private:
    panel::PanelSessionState& session_;
    std::function<void(const QByteArray&)> load_;
};

} // namespace orders
