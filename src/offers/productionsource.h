#pragma once
// Stored constructions recalculated for production through the construction panel, loaded
// without being shown. What production reads of a calculated panel is in one function, so that
// the reading can change without touching the production run.

#include "orderfileexchange.h"
#include "productionrun.h"

#include <functional>

namespace panel {
class ConstructionPanel;
class ProductionSession;
struct PanelSessionState;
} // namespace panel

namespace offers {

// The one reading of a calculated construction for production. With the session's production
// open, also what the run left there: the production data and, per piece identifier of its lists,
// the marks the cut images keep.
ProductionConstruction ProductionFromPanel(const panel::ConstructionPanel& panel,
                                           const panel::ProductionSession* production = nullptr);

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

} // namespace offers
