#pragma once
// Stored constructions recalculated for the order exports: what production reads of them, and
// beyond it their sashes, sizes and, when asked, their price at another size. The construction is run through the construction panel without being shown and
// is never written back.

#include "productionrun.h"

#include <functional>
#include <vector>

namespace panel {
class ConstructionPanel;
struct PanelSessionState;
} // namespace panel

namespace orders {

class ConstructionRecalculator;

struct ExportRequest {
    bool panels = false;  // the panes are the construction's panels
    bool noGlass = false; // ... or its cells without a glazing unit
    bool priced = false;  // priced as the order would store it (its price is read)
    int width = 0, height = 0; // above 0: the construction is recalculated at this size, mm
};

struct ExportSash {
    int cell = 0;
    double width = 0, height = 0; // mm
    int openingCode = 0;          // of its cell
    bool withHardware = true;     // the cell's sash is calculated with hardware
};

struct ExportConstruction {
    ProductionConstruction production; // its panes by the request's selection
    std::vector<ExportSash> sashes;
    int modelType = 0;
    QString modelName;
    double width = 0, height = 0; // mm
    double price = 0;             // only for a priced request
};

// What the exports read of a calculated panel.
ExportConstruction ExportFromPanel(const panel::ConstructionPanel& panel, const ExportRequest& request);

class ExportSource {
public:
    virtual ~ExportSource() = default;
    // Raises the calculation's error.
    virtual ExportConstruction recalculate(const QByteArray& model, long long orderId, const ExportRequest& request) = 0;
};

class PanelExportSource : public ExportSource {
public:
    // load: reads the stored bytes into the per-model windows without showing them and frees them;
    // priced: the order's own recalculation, for the priced requests.
    PanelExportSource(panel::PanelSessionState& session, std::function<void(const QByteArray&)> load,
                      ConstructionRecalculator* priced)
        : session_(session), load_(std::move(load)), priced_(priced) {}

    ExportConstruction recalculate(const QByteArray& model, long long orderId, const ExportRequest& request) override;

private:
    panel::PanelSessionState& session_;
    std::function<void(const QByteArray&)> load_;
    ConstructionRecalculator* priced_;
};

} // namespace orders
