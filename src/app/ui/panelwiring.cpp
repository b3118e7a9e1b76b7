// The construction panels wired into the logged-in program.
#include "app/ui/panelwiring.h"

#include "app/mainwindowstate.h"
#include "app/session.h"
#include "app/ui/cataloguewiring.h"
#include "app/ui/mainwindowrun.h"
#include "app/ui/settingswiring.h"
#include "catalogue/constructionreload.h"
#include "data/settingsrows.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "pricing/currencysettings.h"
#include "panel/panelservices.h"
#include "panel/panelsession.h"
#include "panel/ui/currencywindow.h"
#include "panel/ui/pricegroupwindow.h"
#include "reports/reportvariables.h"

#include <QApplication>

namespace app {

namespace {

// The reference data's update stamp. The documents print it and the version at the top right,
// as the main window shows them.
QString labelDocuments(Session& session, data::TRMSRV& server, int buildNo) {
    const QString referenceUpdate = updateStampFromParams(server);
    if (session.ReportVars()) {
        session.ReportVars()->inputs().databaseLabel = referenceUpdate;
        session.ReportVars()->inputs().versionLabel = versionLabel(buildNo);
    }
    return referenceUpdate;
}

std::unique_ptr<SessionPanels> makeSessionPanels(PanelWiring& wiring, Session& session,
                                                 const MainWindowRun& run, const RunSettings& basics,
                                                 geometry::ModelGeometry& model) {
    if (!session.DM())
        return nullptr;
    SessionPanels::Options o;
    o.clientNumber = basics.clientNumber;
    o.buildNo = run.buildNo;
    o.referenceUpdate = wiring.referenceUpdate;
    o.groupDiscounts = &basics.settings.GroupDiscounts;
    o.groupMarkups = &basics.settings.GroupMarkups;
    o.currency = [&wiring] {
        if (wiring.currencyDialog)
            wiring.currencyDialog();
    };
    o.settings = [&wiring] {
        if (wiring.settingsDialog)
            wiring.settingsDialog();
    };
    o.viewBuffer = [&wiring] {
        if (wiring.bufferWindow)
            wiring.bufferWindow();
    };
    o.showReport = run.showReport;
    o.saveFileName = [&basics](const QString& caption, const QString& filter) {
        return basics.fileName(caption, filter, true);
    };
    return std::make_unique<SessionPanels>(session, model, std::move(o));
}

} // namespace

PanelWiring::PanelWiring(Session& session, const MainWindowRun& run, const RunSettings& basics,
                         CatalogueWiring& catalogueWiring)
    : firmRequisites(session.DM() ? session.DM()->settings().CfgRequisites : QString()),
      referenceUpdate(labelDocuments(session, basics.server, run.buildNo)),
      sessionPanels(makeSessionPanels(*this, session, run, basics, catalogueWiring.model)),
      bare(basics.server, catalogueWiring.model, nullptr),
      perModel(sessionPanels ? sessionPanels->perModel() : bare) {}

std::function<void(const QByteArray&)> PanelWiring::reader(panel::PanelSessionState& panels) {
    return [&panels, this](const QByteArray& stored) {
        catalogue::ConstructionReloader(panels.batch).load(stored, perModel.reloadWindows());
    };
}

void wirePanelWindows(PanelWiring& wiring, Session& session, RunSettings& basics, MainWindows& windows) {
    data::TRMSRV* server = &basics.server;
    // "Валюта": what OK stores is also what the main window saves when it closes.
    wiring.currencyDialog = [&session, &basics, server] {
        panel::PanelSessionState& panels = basics.panels;
        base::AppSettings& settings = basics.settings;
        pricing::CurrencyDialogState::Services services{
            session.prompt(),
            [server](const pricing::RateAudit& audit) { panel::logRateChange(*server, audit); },
            [server](const pricing::CostRates& rates) {
                data::SettingsTable userconfig = data::SettingsTable::userconfig(*server);
                panel::storeCostRates(userconfig, rates);
            },
            {}};
        pricing::CurrencyDialogState state(panels.currency, panels.costRates,
                                           session.DM()->settings().CfgPriceViaCurrencies != 0, services);
        panel::CurrencyWindow dialog(state, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return;
        pricing::SaveCurrencySettings(session.registry(), basics.clientNumber, panels.currency);
        settings.SVALStr = panels.currency.SVALStr;
        settings.Kurs = panels.currency.Kurs;
        settings.MultKurs = panels.currency.MultKurs ? 1 : 0;
        settings.DSVALStr = panels.currency.DSVALStr;
        settings.DKurs = panels.currency.DKurs;
        settings.DMultKurs = panels.currency.DMultKurs ? 1 : 0;
        settings.DSDSC = panels.currency.DSDSC;
    };
    windows.currency = wiring.currencyDialog;
    wiring.settingsDialog = [&session, &basics, &wiring] {
        const panel::PriceGroupSettingsInputs in{basics.server,
                                                 session.DM(),
                                                 basics.settings.GroupDiscounts,
                                                 basics.settings.GroupMarkups,
                                                 wiring.firmRequisites,
                                                 {}};
        if (panel::ShowPriceGroupSettings(in, session.prompt(), QApplication::activeWindow()) &&
            session.ReportVars()) {
            session.ReportVars()->inputs().FirmRequisitesText = wiring.firmRequisites;
            session.ReportVars()->set(QStringLiteral("RekV"), wiring.firmRequisites);
        }
    };
    windows.settings = wiring.settingsDialog;
}

} // namespace app
