#pragma once
// Opening stored constructions of orders again: "Редактировать" shows the current construction in
// the editor and its panel, "Редактировать с фиксацией цены" does the same keeping its price, and
// "Пересчитать" recalculates every construction of the selected orders without showing them. Each
// construction is written back into its order by the close hooks when its panel is freed; the
// order header the panels start from is the order's own while it runs.

#include "offerbrowserstate.h"

#include <functional>
#include <vector>

namespace app {
class Prompt;
}
namespace catalogue {
struct BatchState;
}
namespace data {
class TDM;
class TRMSRV;
} // namespace data
namespace panel {
struct OrderHeaderVars;
}

namespace offers {

class OrderConstructionRuns : public ConstructionEditor {
public:
    struct Services {
        data::TDM& dm;
        data::TRMSRV& srv;
        app::Prompt& prompt;
        catalogue::BatchState& batch;
        panel::OrderHeaderVars* header = nullptr; // what the panels start from
        // Loads the current construction row into the per-model windows; throws for one that
        // cannot be read.
        std::function<void()> loadCurrent;
        // The browser's selected orders in selection order (the current one when none).
        std::function<std::vector<long long>()> selectedOrders;
    };
    explicit OrderConstructionRuns(Services s) : s_(std::move(s)) {}

    bool handles(const QString& action) const override;
    void openStoredConstruction(const QString& action) override;

    // The current construction shown for editing; false when it could not be opened.
    bool EditModelA(bool fixedPrice = false);
    // Every construction of the selected orders recalculated, the order sums rebuilt from them.
    bool RecalcOfA();

private:
    // The order header values of the current order, for the panels.
    void LoadParFOf();
    // Runs loads; a failure is shown and the load's switches are cleared. False when it failed.
    bool reported(const std::function<void()>& run);

    Services s_;
};

} // namespace offers
