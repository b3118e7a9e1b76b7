// The batch changes of stored orders wired into the logged-in program.
#include "app/ui/batchwiring.h"

#include "app/session.h"
#include "app/ui/cataloguewiring.h"
#include "app/ui/mainwindowrun.h"
#include "app/ui/orderwiring.h"
#include "app/ui/panelwiring.h"
#include "app/ui/settingswiring.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "orders/browsercommon.h"
#include "orders/ui/batchwindows.h"
#include "orders/waybillrun.h"
#include "panel/panelsession.h"
#include "platform/dataset/dataset.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"
#include "reports/scripttable.h"
#include "reports/ui/reportpreview.h"

#include <QApplication>
#include <QInputDialog>
#include <stdexcept>

namespace app {

namespace {

std::unique_ptr<orders::PanelBatchEngine> makeBatchEngine(const MainWindowRun& run, const RunSettings& basics,
                                                          PanelWiring& panelWiring) {
    if (!panelWiring.sessionPanels)
        return nullptr;
    panel::PanelSessionState& panels = basics.panels;
    SessionPanels& sessionPanels = *panelWiring.sessionPanels;
    return std::make_unique<orders::PanelBatchEngine>(orders::PanelBatchEngine::Services{
        panels.batch, sessionPanels.closeHooks(), panels.headerVars, panelWiring.perModel.reloadWindows(),
        run.batchEditor, [&sessionPanels](bool running) { sessionPanels.setBatchRunning(running); },
        [&panels](panel::WaybillLists* lines) { panels.waybill = lines; }});
}

// The windows a batch change asks through: its progress, text inputs, stores and the model.
void batchDialogs(orders::OrderBatchActions::Services& s, const MainWindowRun& run,
                  CatalogueWiring& catalogueWiring) {
    s.progress = [&run]() -> std::unique_ptr<orders::BatchProgress> {
        if (run.batchProgress)
            return run.batchProgress();
        return std::make_unique<orders::BatchProgressWindow>(QApplication::activeWindow());
    };
    s.input = [&run](const QString& caption, const QString& label,
                     const QString& value) -> std::optional<QString> {
        if (run.input)
            return run.input(caption, label);
        bool ok = false;
        const QString t = QInputDialog::getText(QApplication::activeWindow(), caption, label,
                                                QLineEdit::Normal, value, &ok);
        return ok ? std::optional<QString>(t) : std::nullopt;
    };
    s.chooseStores = [](orders::StoreChoice& choice) {
        orders::TSelectStoresF dialog(choice, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    };
    s.chooseModel = chooseModelWindow(catalogueWiring.models, run);
}

// The scripts a batch action runs and the waybill it prints.
void batchScriptsAndWaybill(orders::OrderBatchActions::Services& s, Session& session,
                            const MainWindowRun& run, data::TRMSRV* server) {
    s.runScript = [&session](int slot, const QString& file,
                             const std::vector<std::pair<QString, script::Value>>& vars) {
        reports::ScriptRunner* runner = session.ScriptRunner();
        if (!runner)
            throw std::runtime_error("Скрипты недоступны.");
        reports::ScriptRun r;
        r.tag = slot;
        r.fileName = file;
        r.registration = reports::RegisterLibrary;
        r.in = vars;
        runner->run(r);
    };
    s.waybillHistory = [server, &session](orders::WaybillHistory& history, orders::WaybillLists& lists) {
        const long long order = session.DM() ? orders::currentOrderId(*session.DM()->offers) : 0;
        orders::TTNHistoryF dialog(
            history, lists, [server, order] { orders::clearWaybillHistory(*server, order); },
            session.prompt(), QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    };
    s.showWaybill = [&session, &run, server](const QString& family, const orders::WaybillLists& lists,
                                             long long orderId) {
        reports::TReportsF* centre = session.Reports();
        reports::ReportVariables* vars = session.ReportVars();
        if (!centre || !vars)
            throw std::runtime_error("Отчеты недоступны: накладная не напечатана.");
        const report::PreparedReport pages = orders::prepareWaybill(
            *centre, *vars, lists, family, orders::orderReportHeaderOf(*server, session.DM(), orderId));
        if (run.showReport) {
            run.showReport(pages);
            return;
        }
        reports::ReportPreview preview(pages, QApplication::activeWindow());
        preview.setWindowTitle(QStringLiteral("Общая накладная"));
        preview.exec();
    };
    s.prepareWaybill = [&session, server](const QString& family, const orders::WaybillLists& lists,
                                          long long orderId) {
        if (!session.Reports() || !session.ReportVars())
            throw std::runtime_error("Отчеты недоступны: накладная не напечатана.");
        return orders::prepareWaybill(*session.Reports(), *session.ReportVars(), lists, family,
                                      orders::orderReportHeaderOf(*server, session.DM(), orderId));
    };
}

} // namespace

BatchWiring::BatchWiring(Session& session, const MainWindowRun& run, const RunSettings& basics,
                         CatalogueWiring& catalogueWiring, PanelWiring& panelWiring, OrderWiring& orderWiring)
    : batchEngine(makeBatchEngine(run, basics, panelWiring)) {
    data::TDM* dm = session.DM();
    if (!dm || !orderWiring.orderWindows)
        return;
    data::TRMSRV* server = &basics.server;
    storeDb = std::make_unique<orders::DbStoreDatabase>(*server);
    orders::OrderBatchActions::Services s{
        *dm, *server, session.prompt(), session.access(), orderWiring.orderWindows->store(), *batchEngine};
    batchDialogs(s, run, catalogueWiring);
    s.storeDb = storeDb.get();
    batchScriptsAndWaybill(s, session, run, server);
    s.computerName = server->ComputerName;
    batchActions = std::make_unique<orders::OrderBatchActions>(std::move(s));
}

} // namespace app
