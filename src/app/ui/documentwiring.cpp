// The order documents and exports wired into the logged-in program.
#include "app/ui/documentwiring.h"

#include "app/session.h"
#include "app/ui/batchwiring.h"
#include "app/ui/mainwindowrun.h"
#include "app/ui/orderwiring.h"
#include "app/ui/panelwiring.h"
#include "app/ui/reportwiring.h"
#include "app/ui/settingswiring.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "orders/bufferrecalculator.h"
#include "orders/ordersave.h"
#include "panel/panelsession.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

namespace app {

namespace {

// Recalculates a stored construction headless, reporting what the calculation run showed.
std::function<orders::CalculatedConstruction(long long, long long)>
calculateStored(panel::PanelSessionState& panels, PanelWiring& panelWiring, OrderWiring& orderWiring) {
    return [&panels, &panelWiring, &orderWiring](long long orderId, long long constructionId) {
        orders::CalculatedConstruction out;
        auto saved = std::move(panels.calculated);
        panels.calculated = [&out](const calc::CalculationRun& run) { out = orders::calculatedFrom(run); };
        struct Restore {
            panel::PanelSessionState& p;
            std::function<void(const calc::CalculationRun&)>& saved;
            ~Restore() { p.calculated = std::move(saved); }
        } restore{panels, saved};
        orders::StoredConstruction stored = panelWiring.sessionPanels->recalculator().recalculate(
            orderWiring.orderWindows->store().model(constructionId), orderId);
        out.stored = std::move(stored);
        return out;
    };
}

std::unique_ptr<orders::OrderDocuments> makeDocuments(Session& session, const MainWindowRun& run,
                                                      const RunSettings& basics, PanelWiring& panelWiring,
                                                      OrderWiring& orderWiring,
                                                      const ReportWiring& reportWiring) {
    data::TDM* dm = session.DM();
    if (!dm || !orderWiring.orderWindows)
        return nullptr;
    panel::PanelSessionState& panels = basics.panels;
    orders::OrderDocuments::Services s{*dm, basics.server, session.prompt(),
                                       orderWiring.orderWindows->store()};
    s.checkAccess = [&session](int slot) { return session.access().CheckAccess(slot); };
    s.reports = session.Reports();
    s.scripts = session.ScriptRunner();
    s.showReport =
        run.showReport ? run.showReport : std::function<void(const report::PreparedReport&)>(previewReport);
    s.recalc = panelWiring.recalculator();
    s.model = [&orderWiring](long long id) { return orderWiring.orderWindows->store().model(id); };
    s.extrepFolder = reportWiring.extrep;
    s.showWorkbook = showWorkbookModal;
    s.clipboard = [](const QString& line) {
        if (QClipboard* c = QGuiApplication::clipboard())
            c->setText(line);
    };
    s.calculate = calculateStored(panels, panelWiring, orderWiring);
    s.saveFileName = [&basics](const QString& caption, const QString& filter) {
        return basics.fileName(caption, filter, true);
    };
    s.offerCurrency = [&panels] {
        return std::pair<double, bool>{panels.currency.DKurs, panels.currency.DMultKurs};
    };
    s.header = &panels.headerVars;
    return std::make_unique<orders::OrderDocuments>(std::move(s));
}

std::unique_ptr<orders::OrderExports> makeExports(Session& session, const RunSettings& basics,
                                                  OrderWiring& orderWiring, BatchWiring& batchWiring,
                                                  const ReportWiring& reportWiring,
                                                  OrderDocumentWiring& documentWiring) {
    data::TDM* dm = session.DM();
    if (!dm || !documentWiring.documents)
        return nullptr;
    orders::OrderExports::Services s{*dm, basics.server, session.prompt(), orderWiring.orderWindows->store()};
    s.source = &documentWiring.exportSource;
    s.engine = batchWiring.batchEngine.get();
    s.model = [&orderWiring](long long id) { return orderWiring.orderWindows->store().model(id); };
    s.scripts = session.ScriptRunner();
    s.selectedOrders = [&documentWiring] { return documentWiring.documents->selectedOrders(); };
    s.currentOrder = [&documentWiring] { return documentWiring.documents->currentOrder(); };
    // Asked every time: a grant remembered from before does not open the office sheet.
    s.checkAccess = [&session](int slot) {
        auto& granted = session.access().AccessGrantedFlags();
        granted[std::size_t(slot)] = 0;
        const bool ok = session.access().CheckAccess(slot);
        granted[std::size_t(slot)] = 0;
        return ok;
    };
    s.extrepFolder = reportWiring.extrep;
    s.workFolder = QDir::currentPath();
    s.showWorkbook = showWorkbookModal;
    s.officeNames = [&session, clientNumber = basics.clientNumber] {
        return orders::OfficeNames(session.registry(), clientNumber);
    };
    s.currency = &basics.panels.currency;
    s.priceMessage = [&orderWiring] { orderWiring.orderWindows->run(QStringLiteral("USDA")); };
    s.processEvents = [] { QCoreApplication::processEvents(); };
    return std::make_unique<orders::OrderExports>(std::move(s));
}

} // namespace

OrderDocumentWiring::OrderDocumentWiring(Session& session, const MainWindowRun& run,
                                         const RunSettings& basics, PanelWiring& panelWiring,
                                         OrderWiring& orderWiring, BatchWiring& batchWiring,
                                         const ReportWiring& reportWiring)
    : documents(makeDocuments(session, run, basics, panelWiring, orderWiring, reportWiring)),
      exportSource(basics.panels, panelWiring.reader(basics.panels), panelWiring.recalculator()),
      exports(makeExports(session, basics, orderWiring, batchWiring, reportWiring, *this)),
      documentActions({documents.get(), exports.get()}) {}

} // namespace app
