#include "exportsource.h"

#include "calculation/calculationrun.h"
#include "orders/orderdocuments.h"
#include "orders/orderfileexchange.h"
#include "panel/constructionpanel.h"
#include "panel/panelsession.h"
#include "productionsource.h"

#include <stdexcept>

namespace orders {

ExportConstruction ExportFromPanel(const panel::ConstructionPanel& p, const ExportRequest& request) {
    ExportConstruction e;
    e.production = ProductionFromPanel(p);
    e.production.panes = ConstructionPanes(p, e.production.quantity, request.panels, request.noGlass);
    const geometry::ModelGeometry& m = p.model;
    e.modelType = m.ModelType;
    e.modelName = m.ModelName;
    const calc::CalculationRun* run = p.lastRun;
    if (!run)
        return e;
    e.width = run->sizes.summary.Width;
    e.height = run->sizes.summary.Height;
    for (const calc::SashRecord& s : run->SashRecords) {
        if (s.Cell < 1 || s.Cell > m.ModelCellCount)
            continue;
        ExportSash sash;
        sash.cell = s.Cell;
        sash.width = s.Width;
        sash.height = s.Height;
        sash.openingCode = m.OpeningCode[s.Cell];
        // A cell that is not right-angled gets its sash without hardware.
        sash.withHardware = m.CellIsOrthogonal[s.Cell] != 0;
        e.sashes.push_back(sash);
    }
    return e;
}

namespace {

// Sets the capture and the size for one load and takes them away again, also when the load fails.
class ExportCapture {
public:
    ExportCapture(panel::PanelSessionState& session, const ExportRequest& request, ExportConstruction& out,
                  QString& error, bool& seen)
        : session_(session) {
        session_.productionCapture = [&out, &error, &seen, request](panel::ConstructionPanel* p, const QString& e) {
            seen = true;
            error = e;
            if (p)
                out = ExportFromPanel(*p, request);
        };
        catalogue::BatchState& batch = session_.batch;
        batch.apply.Resize = request.width > 0 && request.height > 0;
        batch.BatchNewWidth = request.width;
        batch.BatchNewHeight = request.height;
    }
    ~ExportCapture() {
        session_.productionCapture = nullptr;
        session_.batch.apply.Resize = false;
        session_.batch.BatchNewWidth = session_.batch.BatchNewHeight = 0;
    }
    ExportCapture(const ExportCapture&) = delete;
    ExportCapture& operator=(const ExportCapture&) = delete;

private:
    panel::PanelSessionState& session_;
};

} // namespace

ExportConstruction PanelExportSource::recalculate(const QByteArray& model, long long orderId,
                                                  const ExportRequest& request) {
    ExportConstruction c;
    QString error;
    bool seen = false;
    StoredConstruction stored;
    {
        ExportCapture capture(session_, request, c, error, seen);
        if (request.priced) {
            if (!priced_)
                throw std::runtime_error("Пересчет конструкций заказа недоступен.");
            stored = priced_->recalculate(model, orderId);
        } else {
            LoadForReading(session_.batch, load_, model, 0);
        }
    }
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    if (!seen)
        throw std::runtime_error("Конструкция заказа не пересчитана.");
    if (request.priced)
        c.price = constructionAmount(stored.lists);
    return c;
}

} // namespace orders
