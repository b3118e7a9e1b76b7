// The construction panels of a logged-in session.
#include "app/ui/sessionpanels.h"

#include "app/session.h"
#include "catalogue/constructionreload.h"
#include "components/formplacement.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "orders/browsercommon.h"
#include "orders/ordersave.h"
#include "panel/panelsession.h"
#include "panel/ui/panelwindow.h"
#include "platform/dataset/dataset.h"
#include "platform/settings/registry.h"

#include <QApplication>

namespace app {

// Builds the chain that prices constructions in panels: the store, the close hooks that use it,
// the per-model windows whose panels call those hooks, and the recalculator that loads stored
// constructions through those windows. Each part uses the ones made before it, and the members are
// destroyed in the reverse order. A construction loaded for the buffer runs with the session's
// shared batch state switched to buffer mode, and that mode is cleared afterwards. The callbacks
// hold this object and the session's data modules by reference or pointer, so those must outlive
// the panels.
SessionPanels::SessionPanels(Session& session, geometry::ModelGeometry& model, Options options)
    : session_(session), options_(std::move(options)) {
    data::TRMSRV& server = *session.RMSRV();
    data::TDM& dm = *session.DM();
    panel::PanelSessionState& panels = session.panels();
    store_ = std::make_unique<orders::DbConstructionStore>(server);

    orders::PanelCloseHooks::Services hs{panels.batch, counters_, session.prompt(), panels.buffer, nullptr, nullptr, {}, {}, {}, {}};
    hs.srv = &server;
    hs.store = store_.get();
    // The construction opened from an order is the browser's current one.
    hs.order = [&dm] {
        orders::ClosingOrder o;
        o.orderId = orders::currentOrderId(*dm.offers);
        dataset::DataSet& c = *dm.constructions;
        // A closed or empty list has no current row to read, so only the order number is filled in
        // and the construction fields keep their defaults.
        if (c.active() && !c.isEmpty()) {
            o.constructionId = c.value(QStringLiteral("ID")).toLongLong();
            o.recNo = c.recNo();
            o.rowCount = c.recordCount();
        }
        return o;
    };
    // A batch run names each order once: its number and client do not change while it runs.
    hs.auditName = [this, &dm, &server](long long orderId) {
        // Outside a batch the name is looked up each time, since the order may have been edited
        // between two panels.
        if (!batchRunning_)
            return orders::orderAuditName(dm, server, orderId);
        auto it = auditNames_.find(orderId);
        if (it == auditNames_.end())
            it = auditNames_.emplace(orderId, orders::orderAuditName(dm, server, orderId)).first;
        return it->second;
    };
    // The browser shows the order's new sums and the construction's new picture.
    hs.written = [&dm, &session](const orders::ClosingOrder& o) {
        // The order's row is found again after the refresh, and its construction only after the
        // data change call. This runs while a panel closes, so a failure becomes a message and
        // does not break the closing.
        try {
            dm.offers->refresh();
            dm.offers->locate(QStringLiteral("ID"), o.orderId);
            dm.ds_offersDataChange();
            dm.constructions->locate(QStringLiteral("ID"), o.constructionId);
        } catch (const std::exception& e) {
            session.prompt().error(QString::fromUtf8(e.what()));
        }
    };
    // Asked at the moment of closing, so a capture set after this constructor has run is still
    // seen.
    hs.calculationTaken = [&panels] { return bool(panels.productionCapture); };
    closeHooks_ = std::make_unique<orders::PanelCloseHooks>(std::move(hs));

    // Runs for each panel made, so the session's services and the active window are taken as they
    // are at that time.
    catalogue::ConstructionPanelFactory factory = [this, &dm, &server](const catalogue::PanelFor& f) -> std::unique_ptr<catalogue::ConstructionPanelHost> {
        Session& s = session_;
        panel::PanelWindowServices w{dm, server, s.prompt(), s.registry(), s.panels()};
        w.dmr = s.DMr();
        w.checkAccess = [&s](int slot) { return s.access().CheckAccess(slot); };
        w.calcFlags = [&s] { return s.calcFlags(); };
        w.reports = s.Reports();
        w.reportVars = s.ReportVars();
        w.groupDiscounts = options_.groupDiscounts;
        w.groupMarkups = options_.groupMarkups;
        w.clientNumber = options_.clientNumber;
        w.buildNo = options_.buildNo;
        w.referenceUpdate = options_.referenceUpdate;
        w.currency = options_.currency;
        w.settings = options_.settings;
        w.viewBuffer = options_.viewBuffer;
        w.showReport = options_.showReport;
        w.saveFileName = options_.saveFileName;
        // The panel calls back into closeHooks_, so the hooks must exist for as long as any panel
        // does; perModel_ is declared after them and therefore goes first.
        w.closing = [this](panel::ClosingPanel& p) { closeHooks_->close(p); };
        w.parent = QApplication::activeWindow();
        return std::make_unique<panel::PanelWindow>(panel::PanelModel{f.model, f.sizesForm, f.side, f.startBarDrawing, f.redrawEditor},
                                                    std::move(w));
    };
    perModel_ = std::make_unique<catalogue::PerModelWindows>(
        server, model, nullptr, std::move(factory),
        catalogue::EditorSettings{&session.registry(), options_.clientNumber, components::programFileName()});

    // Stored constructions are priced by the panel into the next buffer entry, which the order takes.
    recalculator_ = std::make_unique<orders::BufferRecalculator>(panels.buffer, [this](const QByteArray& stored) {
        catalogue::BatchState& batch = session_.panels().batch;
        batch.calcMode.buffer = batch.calcMode.batch = true;
        batch.flags.RecalcOnClose = true;
        // Clears the mode even when the load throws. Otherwise the next panel the user opens would
        // still work in buffer and batch mode. The exception itself goes on to the recalculator's
        // caller.
        struct Reset {
            catalogue::BatchState& b;
            ~Reset() { b.calcMode = {}; }
        } reset{batch};
        catalogue::ConstructionReloader(batch).load(stored, perModel_->reloadWindows());
    });
}

// Ends a batch still running, so that held settings are released; without one the call does
// nothing.
SessionPanels::~SessionPanels() {
    setBatchRunning(false);
}

void SessionPanels::setBatchRunning(bool running) {
    // Keeps holdFlush and releaseFlush in pairs: a repeated call with the same value must not hold
    // or release twice.
    if (running == batchRunning_)
        return;
    batchRunning_ = running;
    // Cleared at both ends, so a new batch never starts with names from an earlier one.
    auditNames_.clear();
    if (running) {
        session_.registry().holdFlush();
    } else if (!session_.registry().releaseFlush()) {
        session_.prompt().error(QStringLiteral("Не удалось записать настройки в файл ") + session_.registry().filePath());
    }
}

bool SessionPanels::loadIntoBuffer(const QByteArray& stored) {
    return priceIntoBuffer([&](catalogue::ConstructionReloader& r) { r.load(stored, perModel_->reloadWindows()); });
}

bool SessionPanels::loadFileIntoBuffer(const QString& path) {
    return priceIntoBuffer([&](catalogue::ConstructionReloader& r) { r.loadFile(path, perModel_->reloadWindows()); });
}

// Success is judged by the buffer itself: if it held 3 entries and holds 4 after the load, the
// construction was priced; if it still holds 3, the answer is false.
bool SessionPanels::priceIntoBuffer(const std::function<void(catalogue::ConstructionReloader&)>& load) {
    panel::PanelSessionState& panels = session_.panels();
    const int before = panels.buffer.count();
    catalogue::BatchState& batch = panels.batch;
    batch.calcMode.buffer = batch.calcMode.batch = true;
    batch.flags.RecalcOnClose = true;
    try {
        catalogue::ConstructionReloader reloader(batch);
        load(reloader);
    } catch (const catalogue::EConstructionFile& e) {
        session_.prompt().error(e.message());
    }
    batch.calcMode = {};
    return panels.buffer.count() > before;
}

} // namespace app
