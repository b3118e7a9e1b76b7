// The order windows wired into the logged-in program.
#include "app/ui/orderwiring.h"

#include "app/mainwindowstate.h"
#include "app/session.h"
#include "app/ui/browserwiring.h"
#include "app/ui/mainwindowrun.h"
#include "app/ui/panelwiring.h"
#include "app/ui/settingswiring.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "orders/browsercommon.h"
#include "orders/orderbatch.h"
#include "production/productionsource.h"
#include "panel/panelsession.h"
#include "pricing/currencysettings.h"

#include <QApplication>

namespace app {

namespace {

std::unique_ptr<orders::OrderWindows> makeOrderWindows(Session& session, const MainWindowRun& run,
                                                       const RunSettings& basics, PanelWiring& panelWiring,
                                                       OrderBrowserWiring& browserWiring,
                                                       orders::PanelProductionSource& productionSource) {
    data::TDM* dm = session.DM();
    if (!dm || !panelWiring.sessionPanels || !session.Reports() || !session.ReportVars())
        return nullptr;
    data::TRMSRV* server = &basics.server;
    panel::PanelSessionState& panels = basics.panels;
    orders::OrderWindows::Services s{*dm,
                                     *server,
                                     session.prompt(),
                                     panels.buffer,
                                     *session.Reports(),
                                     *session.ReportVars(),
                                     nullptr,
                                     {},
                                     nullptr,
                                     {},
                                     {},
                                     nullptr,
                                     {}};
    s.currency = &panels.currency;
    s.reloadCurrency = [&session, &basics] {
        pricing::LoadCurrencySettings(session.registry(), basics.clientNumber, basics.panels.currency);
    };
    s.header = &panels.headerVars;
    s.viewMode = [&browserWiring] {
        return browserWiring.mainState ? browserWiring.mainState->OffersViewMode() : orders::ViewOrders;
    };
    s.recalc = panelWiring.recalculator();
    s.partSizes = [&productionSource](long long orderId, long long constructionId, const QByteArray& model) {
        orders::ProductionRequest r;
        r.model = model;
        r.orderId = orderId;
        r.constructionId = constructionId;
        return productionSource.recalculate(r).drawing.parts;
    };
    s.showReport = run.showReport;
    s.pickClient = [&browserWiring, dm](QWidget* parent) {
        return components::ShowDictionary(browserWiring.dictionary, nullptr, dm->Clients, true, nullptr,
                                          QStringLiteral("clients"), {}, false, QString(), nullptr, true,
                                          parent);
    };
    s.priceIntoBuffer = [&panels, &panelWiring, server](long long orderId, const QByteArray& model) {
        // Priced with the order's own header (customer, manager, ready date); the user's is back after.
        struct KeepHeader {
            panel::OrderHeaderVars& vars;
            const panel::OrderHeaderVars kept;
            ~KeepHeader() { vars = kept; }
        } keep{panels.headerVars, panels.headerVars};
        panels.headerVars = orders::orderHeaderOf(*server, orderId);
        return panelWiring.sessionPanels->loadIntoBuffer(model);
    };
    return std::make_unique<orders::OrderWindows>(std::move(s));
}

} // namespace

OrderWiring::OrderWiring(Session& session, const MainWindowRun& run, const RunSettings& basics,
                         PanelWiring& panelWiring, OrderBrowserWiring& browserWiring,
                         orders::PanelProductionSource& productionSource)
    : orderWindows(makeOrderWindows(session, run, basics, panelWiring, browserWiring, productionSource)) {}

void wireOrderBuffer(MainWindows& windows, RunSettings& basics, PanelWiring& panelWiring,
                     OrderWiring& orderWiring) {
    if (orderWiring.orderWindows)
        windows.offerBuffer = [&orderWiring, &panels = basics.panels] {
            orderWiring.orderWindows->showBuffer(QApplication::activeWindow());
            if (panels.bufferChanged)
                panels.bufferChanged();
        };
    panelWiring.bufferWindow = windows.offerBuffer;
}

} // namespace app
