// Production wired into the logged-in program.
#include "app/ui/productionwiring.h"

#include "app/session.h"
#include "app/ui/batchwiring.h"
#include "app/ui/browserwiring.h"
#include "app/ui/documentwiring.h"
#include "app/ui/orderwiring.h"
#include "app/ui/panelwiring.h"
#include "app/ui/settingswiring.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "production/drawingset.h"
#include "production/productionrun.h"
#include "panel/panelsession.h"

namespace app {

orders::PanelProductionSource productionSourceOf(const RunSettings& basics, PanelWiring& panelWiring) {
    return orders::PanelProductionSource(basics.panels, panelWiring.reader(basics.panels));
}

std::unique_ptr<orders::ProductionWindows>
makeProductionWindows(Session& session, const RunSettings& basics, PanelWiring& panelWiring,
                      OrderBrowserWiring& browserWiring, orders::PanelProductionSource& productionSource) {
    data::TDM* dm = session.DM();
    if (!dm)
        return nullptr;
    panel::PanelSessionState& panels = basics.panels;
    auto windows = std::make_unique<orders::ProductionWindows>(orders::ProductionWindows::Services{
        *dm, basics.server, session.prompt(), session.access(), productionSource, panelWiring.recalculator(),
        session.registry(), basics.clientNumber, session.ScriptRunner(), session.Reports(),
        session.ReportVars(), basics.folders.Work, basics.folders.ExtRep, &panels.production});
    windows->setLeftoverDictionary(&browserWiring.dictionary, &panels.LaminationColourNames);
    return windows;
}

void wireDrawingSet(Session& session, const RunSettings& basics, OrderWiring& orderWiring,
                    BatchWiring& batchWiring, OrderDocumentWiring& documentWiring,
                    orders::PanelProductionSource& productionSource) {
    data::TDM* dm = session.DM();
    if (!dm || !orderWiring.orderWindows || !session.Reports() || !session.ReportVars())
        return;
    data::TRMSRV* server = &basics.server;
    orderWiring.orderWindows->printing().drawingSet() = orders::MakeDrawingSetParts(
        {*dm, *server, session.prompt(), *session.Reports(), *session.ReportVars(), productionSource,
         batchWiring.batchActions.get(), documentWiring.documents.get(), &session.registry(),
         basics.clientNumber,
         [server] { return orders::LoadOptProfiles(server->transaction(data::DbGlobal)); }});
}

} // namespace app
