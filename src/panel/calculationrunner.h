#pragma once
// The panel's calculating actions run the construction calculation through this runner: Apply's
// profile values, the panel's choices and the reference rows of the chosen system go in, the
// merged material list comes back.

#include "calculation/calcsettings.h"
#include "calculation/glazing.h"
#include "calculation/profileparams.h"
#include "calculation/ruleparams.h"
#include "panel/constructionpanel.h"
#include "panel/panelsession.h"
#include "pricing/pricing.h"

#include <functional>
#include <memory>

class MatListData;
class CalcPrompt;
namespace calc {
class CalculationRun;
class MatListPricing;
class ProductionData;
} // namespace calc
namespace geometry {
class ModelGeometry;
}
namespace drawing {
class ConstructionDrawing;
}

namespace panel {

class PanelMatListPricing;
class ProductionSession;

struct CalculationServices {
    MatListData* dmr = nullptr;
    CalcPrompt* prompt = nullptr;
    calc::CalcSettings settings;           // calcSettingsFrom the settings rows
    calc::GlazingSettings glazingSettings; // glazingSettingsFrom the same rows
    drawing::ConstructionDrawing* drawing = nullptr;
    std::function<calc::CalcFlags()> flags;         // session flags at the time of the run
    std::function<bool()> drawPictures;             // the finished pictures are drawn (by default)
    std::function<bool()> paintPictures;            // and painted, not only laid out (by default)
    std::function<calc::CalcReference()> reference; // rows of the chosen profile system
    std::function<calc::ConstructionSizes()> sizes; // the sizes form's values
    std::function<QString()> hardwareName;          // of the chosen hardware, prefix of its groups
    std::function<void(int)> progress;
    // While its production transfer is open, runs are made for production (piece identifiers,
    // machining operations, production records, cut images) and leave their data there.
    ProductionSession* production = nullptr;
    // Reads the finished run (cut list, glazing units, lists) before it goes away.
    std::function<void(const calc::CalculationRun&)> onCalculated;
    // Where a complete run leaves its finished pictures; a refresh of an unchanged construction
    // leaves them as they are.
    PictureRow* pictureRow = nullptr;
};

// Fills a run from the panel and the services; `pricing` prices its lists and glazing bars and must
// outlive the run.
void prepareCalculationRun(calc::CalculationRun& run, const ConstructionPanel& panel, const CalculationServices& services,
                   calc::MatListPricing& pricing);

// The glazing units of a finished run by cell, as the panel's tabs read them.
std::vector<GlazingUnitBox> glazingUnitBoxes(const calc::CalculationRun& run);

// The calculation of one panel, alive as long as the panel: an unchanged construction only
// refreshes its rule parameters, and the piece counter continues when the batch flags ask for it.
// The last run's results (cut list, glazing units, lists, pictures) stay readable.
class CalculationRun {
public:
    CalculationRun(geometry::ModelGeometry& model, CalculationServices services);
    ~CalculationRun();
    CalculationRun(const CalculationRun&) = delete;
    CalculationRun& operator=(const CalculationRun&) = delete;

    // Runs (or refreshes) the calculation for the panel's applied choices; raises EMathError.
    MaterialList operator()(ConstructionPanel& panel);

    calc::CalculationRun& form() { return *run_; }
    const calc::CalculationRun& form() const { return *run_; }
    // True once a run went through to the end.
    bool done() const { return done_; }
    CalculationServices& services() { return services_; }

private:
    CalculationServices services_;
    std::unique_ptr<calc::CalculationRun> run_;
    std::unique_ptr<PanelMatListPricing> pricing_;
    std::unique_ptr<calc::ProductionData> recorder_;
    bool done_ = false;
};

// A runner over a fresh CalculationRun for each run; the panel's ConstrCalculated follows the run's result, and a
// failed run raises its EMathError to the action.
CalculationRunner makeCalculationRunner(CalculationServices services);

// PrizeOf's rule groups expanded by the material-list service (blank texts, zero angles).
pricing::GroupExpander matListExpander(MatListData& dmr);

} // namespace panel
