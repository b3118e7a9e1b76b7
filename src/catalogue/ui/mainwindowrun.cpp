/*
 * Assembles the main window for an open session, runs it and saves the settings once it has
 * closed. Settings, currency state and the model list are loaded first, then the panel factory,
 * the buffer and production readers and the order windows are built over them, and last the menu
 * commands that open these. The parts share one edited model and the session's panel state, and
 * most are joined by lambdas holding references to locals, so those locals have to live until the
 * window is gone. Without a data module the panel, order, production and currency parts are left
 * out and the rest still runs.
 */
#include "catalogue/ui/mainwindowrun.h"

#include "app/buildinfo.h"
#include "app/session.h"
#include "app/ui/taboutbox.h"
#include "catalogue/storedmodel.h"
#include "catalogue/ui/modeleditorwindow.h"
#include "catalogue/ui/tmain.h"
#include "catalogue/constructionreload.h"
#include "catalogue/workfolders.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "geometry/modelgeometry.h"
#include "components/ui/tdictfrm.h"
#include "offers/offerbrowserstate.h"
#include "offers/bufferrecalculator.h"
#include "offers/ordermarking.h"
#include "offers/ui/orderwindows.h"
#include "offers/ui/productionwindows.h"
#include "offers/ui/tviewoffersf.h"
#include "panel/currencysettings.h"
#include "panel/panelservices.h"
#include "panel/panelsession.h"
#include "panel/ui/panelwindow.h"
#include "panel/ui/toverstf.h"
#include "panel/ui/tsettingsf.h"
#include "reports/reportvariables.h"
#include "platform/dataset/dataset.h"
#include "data/settingsrows.h"
#include "reports/reportcentre.h"
#include "reports/ui/reportdesignerwindow.h"
#include "reports/ui/reportpreview.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <exception>

namespace catalogue {

// Blocks while the window is open in a normal run. The order of the locals matters: the lambdas
// below capture them by reference, so anything a command or panel reaches must be declared before
// it and stay in this scope. With no models server it returns at once, before settings are loaded
// or saved.
void runMainWindow(app::Session& session, const MainWindowRun& run) {
    data::TRMSRV* server = session.RMSRV();
    if (!server)
        return;
    const int setNo = session.context().serverSetNo;
    QApplication::setApplicationDisplayName(mainTitle(QString::fromLatin1(app::ApplicationTitle), setNo));

    bool bufferReady = false;
    const WorkFolders folders = WorkFolders::make(QDir::currentPath(), &bufferReady);
    // A missing buffer folder is reported but does not stop the start; the same folder path is
    // still used further down.
    if (!bufferReady)
        session.prompt().warning(QStringLiteral("Не удалось создать папку буфера %1").arg(folders.Buf));

    // These stay 0 and false when the session has no data module, and LoadParams is then called
    // with client number 0 and base currency 0.
    int clientNumber = 0;
    int baseCurrency = 0;
    bool productionData = false;
    if (data::TDM* dm = session.DM()) {
        clientNumber = dm->settings().ClientNumber;
        baseCurrency = dm->settings().CfgBaseCurrency;
        // Production data counts as present when the offers dataset has a MANDATA field; the
        // field's content is not looked at. The result reaches the window state through
        // setProductionDataPresent.
        productionData = dm->offers && dm->offers->findField(QStringLiteral("MANDATA")) != nullptr;
    }
    AppSettings& settings = session.appSettings();
    // Must come before the currency state, the browser options and the panel services, which all
    // take their values from these settings.
    LoadParams(settings, session.registry(), clientNumber, baseCurrency);

    // What the panels share: the currencies as the main window keeps them and the cost rates.
    panel::PanelSessionState& panels = session.panels();
    // The settings keep the multiply flags as integers and the panels as booleans, so any nonzero
    // value becomes true. The currency command converts them back to 1 or 0.
    panels.currency = {settings.SVALStr, settings.Kurs, settings.MultKurs != 0, settings.DSVALStr,
                       settings.DKurs,   settings.DMultKurs != 0, settings.DSDSC};
    // A failed read costs a warning, not the start: panels.costRates then keeps what it held
    // before.
    try {
        data::SettingsTable userconfig = data::SettingsTable::userconfig(*server);
        panels.costRates = panel::loadCostRates(userconfig);
    } catch (const std::exception& e) {
        session.prompt().warning(QStringLiteral("Курсы валют для расчета стоимости не прочитаны: %1")
                                     .arg(QString::fromUtf8(e.what())));
    }
    // One entry point for file names, so a caller can supply run.fileName and no dialog is shown.
    // An empty result means the user cancelled. The lambda refers to run and is itself captured by
    // reference below.
    const auto fileName = [&run](const QString& caption, const QString& filter, bool save) {
        if (run.fileName)
            return run.fileName(caption, filter, save);
        return save ? QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, QString(), filter)
                    : QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, QString(), filter);
    };

    ModelCatalogue models(*server);
    // The window still opens when the catalogue cannot be read; the user is told and the run goes
    // on with the list as refresh left it.
    try {
        models.refresh();
    } catch (const std::exception& e) {
        session.prompt().error(
            QStringLiteral("Каталог моделей недоступен: %1").arg(QString::fromUtf8(e.what())));
    }

    // The construction being edited lives while the main window runs; the per-model windows work on it.
    geometry::ModelGeometry model;
    // Declared empty here because the panel factory needs to refer to them, while their bodies,
    // filled in further down, need objects that do not exist yet. The factory reads them when a
    // panel is made, by which time they are set.
    std::function<void()> currencyDialog;
    std::function<void()> settingsDialog;
    // The requisites "Настройки" prints on documents for this run.
    QString firmRequisites = session.DM() ? session.DM()->settings().CfgRequisites : QString();
    const QString referenceUpdate = updateStampFromParams(*server);
    ConstructionPanelFactory panelFactory;
    // Without a data module the factory stays an empty function, and PerModelWindows receives it
    // in that state.
    if (data::TDM* dm = session.DM())
        panelFactory = [&, dm](const PanelFor& f) -> std::unique_ptr<ConstructionPanelHost> {
            // Services are put together anew for each panel, so settings, group discounts and the
            // two dialogs are those in force when the panel is made. The panel session state is
            // shared between panels.
            panel::PanelWindowServices s{*dm, *server, session.prompt(), session.registry(), panels};
            s.dmr = session.DMr();
            s.checkAccess = [&session](int slot) { return session.access().CheckAccess(slot); };
            s.calcFlags = [&session] { return session.calcFlags(); };
            s.reports = session.Reports();
            s.reportVars = session.ReportVars();
            s.groupDiscounts = settings.GroupDiscounts;
            s.groupMarkups = settings.GroupMarkups;
            s.clientNumber = clientNumber;
            s.buildNo = run.buildNo;
            s.referenceUpdate = referenceUpdate;
            s.currency = currencyDialog;
            s.settings = settingsDialog;
            s.showReport = run.showReport;
            s.saveFileName = [&fileName](const QString& caption, const QString& filter) {
                return fileName(caption, filter, true);
            };
            // Looked up at creation, so the panel belongs to whichever window is active then, not
            // to one fixed at start.
            s.parent = QApplication::activeWindow();
            return std::make_unique<panel::PanelWindow>(panel::PanelModel{f.model, f.sizesForm, f.side},
                                                        std::move(s));
        };
    PerModelWindows perModel(*server, model, nullptr, panelFactory);

    // The browser's options live in the main window's settings.
    offers::BrowserOptions browserOptions{settings.ColCountInOffers, quint8(settings.ViewByReady),
                                          settings.ShowPDays, settings.ViewQTY, quint8(settings.StartFromCurrent)};
    // Kept outside showBrowser and passed by address, so the browser's first activation is told
    // apart from later ones across openings.
    bool firstBrowser = true;
    // The order-marking list and the pickers of the client and maker columns live for the session.
    offers::TMrkState marking(session.prompt());
    components::DictionaryContext dictionaryContext;
    components::DictionaryServices dictionary{
        dictionaryContext,
        session.prompt(),
        {[server](const QString& table) { return server->GenIdStore(table); },
         [server](const QString& table) { return server->GenIdOffers(table); }},
        {&session.registry(), QStringLiteral("ramoset"), QDir::currentPath(),
         [&session] { return session.DM() ? session.DM()->GridLayoutProfile() : QString(); }},
        {},
        {}};
    // The order windows and the browser ask for the view mode, but the window state is built after
    // them because it takes their commands. They capture this pointer by reference and so see it
    // once it is set; while it is null they fall back to the orders view.
    MainWindowState* statePtr = nullptr;
    // Stored constructions are recalculated by the panel without showing it: priced into the next
    // buffer entry, which the order takes.
    offers::BufferRecalculator recalculator(panels.buffer, [&](const QByteArray& stored) {
        catalogue::BatchState& batch = panels.batch;
        // Both modes are switched on before loading, so the load runs as a batch calculation for
        // the buffer.
        batch.calcMode.buffer = batch.calcMode.batch = true;
        batch.flags.RecalcOnClose = true;
        // Clears the calculation modes when the lambda is left, also by an exception from load.
        // Without it the next construction opened by hand would still find the buffer and batch
        // modes set. RecalcOnClose is not reset here.
        struct Reset {
            catalogue::BatchState& b;
            ~Reset() { b.calcMode = {}; }
        } reset{batch};
        ConstructionReloader(batch).load(stored, perModel.reloadWindows());
    });
    // Production reads stored constructions the same way, without pricing them.
    offers::PanelProductionSource productionSource(panels, [&](const QByteArray& stored) {
        // The calculation modes are left untouched, which is what separates this reading from the
        // recalculation above.
        ConstructionReloader(panels.batch).load(stored, perModel.reloadWindows());
    });
    std::unique_ptr<offers::OrderWindows> orderWindows;
    // Order windows need the data module, the report centre and the report variables together. If
    // one is absent the pointer stays null, and the offer buffer command is not set.
    if (data::TDM* dm = session.DM(); dm && session.Reports() && session.ReportVars()) {
        offers::OrderWindows::Services s{*dm,     *server, session.prompt(), panels.buffer, *session.Reports(),
                                         *session.ReportVars(), nullptr, {}, nullptr, {}, {}, nullptr};
        s.currency = &panels.currency;
        // Rereads the rates from the registry into the shared currency state, so the panels see
        // them too; the main window's settings are not changed by this.
        s.reloadCurrency = [&] { panel::LoadCurrencySettings(session.registry(), clientNumber, panels.currency); };
        s.header = &panels.headerVars;
        s.viewMode = [&statePtr] { return statePtr ? statePtr->OffersViewMode() : offers::ViewOrders; };
        s.recalc = &recalculator;
        orderWindows = std::make_unique<offers::OrderWindows>(std::move(s));
    }
    std::unique_ptr<offers::ProductionWindows> productionWindows;
    // Asks for the data module alone: the report objects are passed as pointers and may be null.
    if (data::TDM* dm = session.DM())
        productionWindows = std::make_unique<offers::ProductionWindows>(offers::ProductionWindows::Services{
            *dm, *server, session.prompt(), session.access(), productionSource, &recalculator, session.registry(),
            clientNumber, session.ScriptRunner(), session.Reports(), session.ReportVars(), folders.Work,
            folders.ExtRep});
    auto showBrowser = [&](offers::BrowserEntry entry) {
        data::TDM* dm = session.DM();
        if (!dm)
            return;
        offers::TViewOffersF::Services services{*dm,         *server,        session.prompt(), session.access(),
                                                browserOptions, offers::ViewOrders, {},       &marking,
                                                &dictionary, nullptr};
        // Taken at the moment of opening, replacing the orders view given as the initial value.
        services.viewMode = statePtr ? statePtr->OffersViewMode() : offers::ViewOrders;
        services.firstActivation = &firstBrowser;
        services.marking = &marking;
        // The order windows serve three of the slots and the production windows the last. A slot
        // is null where its object was not built.
        services.subsystems = {nullptr, orderWindows.get(), nullptr, orderWindows.get(), orderWindows.get(),
                               productionWindows.get()};
        offers::ShowOffersBrowser(services, entry, QApplication::activeWindow());
        // The browser works on browserOptions, so its choices are copied back into the settings
        // here; otherwise SaveParams would store the values from the start of the run.
        settings.ColCountInOffers = browserOptions.ColCountInOffers;
        settings.ViewByReady = browserOptions.ViewByReady;
        settings.ShowPDays = browserOptions.ShowPDays;
        settings.ViewQTY = browserOptions.ViewQTY;
        settings.StartFromCurrent = browserOptions.StartFromCurrent;
    };

    MainWindows windows;
    if (session.DM()) {
        // "Валюта": what OK stores is also what the main window saves when it closes.
        currencyDialog = [&] {
            data::TDM* dm = session.DM();
            panel::CurrencyDialogState::Services services{
                session.prompt(),
                [server](const panel::RateAudit& audit) { panel::logRateChange(*server, audit); },
                [server](const panel::CostRates& rates) {
                    data::SettingsTable userconfig = data::SettingsTable::userconfig(*server);
                    panel::storeCostRates(userconfig, rates);
                },
                {}};
            // The dialog state is given the shared currencies and cost rates themselves, and the
            // two callbacks above write rate changes and cost rates to the models server.
            panel::CurrencyDialogState state(panels.currency, panels.costRates,
                                             dm->settings().CfgPriceViaCurrencies != 0, services);
            panel::TOverStf dialog(state, QApplication::activeWindow());
            if (dialog.exec() != QDialog::Accepted)
                return;
            // Reached on OK alone. The registry is written at once, and the settings are then
            // brought in line so that the final SaveParams does not put the old rates back.
            panel::SaveCurrencySettings(session.registry(), clientNumber, panels.currency);
            settings.SVALStr = panels.currency.SVALStr;
            settings.Kurs = panels.currency.Kurs;
            settings.MultKurs = panels.currency.MultKurs ? 1 : 0;
            settings.DSVALStr = panels.currency.DSVALStr;
            settings.DKurs = panels.currency.DKurs;
            settings.DMultKurs = panels.currency.DMultKurs ? 1 : 0;
            settings.DSDSC = panels.currency.DSDSC;
        };
        // Copies the function, so it has to follow the assignment above; copied earlier, the
        // command would be empty.
        windows.currency = currencyDialog;
        settingsDialog = [&] {
            const panel::PriceGroupSettingsInputs in{*server,        session.DM(),   settings.GroupDiscounts,
                                                     settings.GroupMarkups, firmRequisites, {}};
            // The report variable RekV follows the requisites when the dialog reports success and
            // report variables exist, so reports made later in the run print the new text.
            if (panel::ShowPriceGroupSettings(in, session.prompt(), QApplication::activeWindow()) &&
                session.ReportVars())
                session.ReportVars()->set(QStringLiteral("RekV"), firmRequisites);
        };
        windows.settings = settingsDialog;
        // "Загрузить конструкцию": a construction file of the current format, opened in the editor
        // and the panel.
        windows.loadFromFile = [&] {
            const QString name = fileName(QStringLiteral("Загрузить конструкцию"),
                                          QStringLiteral("Ramoset Model files (*.rmm)"), false);
            if (name.isEmpty())
                return;
            try {
                // Runs without the buffer or batch mode. Construction file errors are shown to the
                // user and the main window goes on.
                ConstructionReloader(panels.batch).openUserFile(name, perModel.reloadWindows());
            } catch (const EConstructionFile& e) {
                session.prompt().error(e.message());
            }
        };
    }
    windows.offers = [&] {
        // Decides when the command is used, not when it is set: in the calculations view the
        // browser opens on calculations, in any other on orders.
        const bool calculations = statePtr && statePtr->OffersViewMode() == offers::ViewCalculations;
        showBrowser(calculations ? offers::BrowserEntry::Calculations : offers::BrowserEntry::Orders);
    };
    windows.production = [&] { showBrowser(offers::BrowserEntry::Production); };
    if (orderWindows)
        windows.offerBuffer = [&] {
            orderWindows->showBuffer(QApplication::activeWindow());
            // Tells the listener, if one is registered, that the buffer may have changed while its
            // window was open; no comparison is made first.
            if (panels.bufferChanged)
                panels.bufferChanged();
        };
    if (reports::TReportsF* centre = session.Reports()) {
        // The report editor: the main window's own collector in a preview whose texts can be edited,
        // where saved pages are opened, changed and saved again.
        windows.reportPreview = [centre](bool allowEdit) {
            reports::ReportPreview preview(centre->collector(reports::Collector::TREP3), QApplication::activeWindow());
            preview.setWindowTitle(QStringLiteral("Редактор отчета"));
            preview.setEditable(allowEdit);
            preview.exec();
            // The pages go back to the collector whatever way the preview was closed, so opened or
            // edited pages are there at the next opening.
            centre->collector(reports::Collector::TREP3) = preview.pages();
        };
        windows.reportDesigner = [centre] {
            reports::ReportDesignerWindow designer(centre, QApplication::activeWindow());
            designer.exec();
        };
    }
    windows.about = [&run] {
        TAboutBox box(run.buildNo, QApplication::activeWindow());
        box.exec();
    };
    // The commands are moved into the state, so all of them must be assigned before this point; a
    // command added to windows afterwards would not reach the window.
    MainWindowState state(std::move(windows),
                          [&session](int slot) { return session.access().CheckAccess(slot); });
    state.setProductionDataPresent(productionData);
    // From here the view mode callbacks answer from the real state. This precedes the reloading of
    // buffer files and the window itself.
    statePtr = &state;

    // Buffer files of the previous run go back into the offer buffer, each recalculated.
    if (!run.unattended && session.DM())
        reloadBufferFiles(folders.Buf, run.ignoreBuffer, session.prompt(), [&](const QString& path) {
            // Success is judged by growth of the buffer: with 3 entries before, 4 afterwards
            // returns true, while 3 again, as after an unreadable file, returns false.
            const int before = panels.buffer.count();
            catalogue::BatchState& batch = panels.batch;
            batch.calcMode.buffer = batch.calcMode.batch = true;
            batch.flags.RecalcOnClose = true;
            try {
                ConstructionReloader(batch).loadFile(path, perModel.reloadWindows());
            } catch (const EConstructionFile& e) {
                session.prompt().error(e.message());
            }
            // Cleared before the next file or the window, so that constructions opened later are
            // not treated as buffer calculations.
            batch.calcMode = {};
            return panels.buffer.count() > before;
        });

    // Handed over by move to one of the two windows below. The count is a function, so the window
    // can ask for the current number of buffer entries rather than the one at start.
    TmainSetup setup{models,
                     state,
                     settings,
                     session.prompt(),
                     &perModel,
                     StandardModelGenerator(*server),
                     [&panels] { return panels.buffer.count(); },
                     setNo,
                     run.buildNo,
                     server->DbHostPrefix.isEmpty(),
                     updateStampFromParams(*server)};
    // Inspection takes precedence over an unattended run: the window is built and handed to the
    // callback but not executed. An unattended run without inspection builds no window at all.
    if (run.inspect) {
        Tmain window(std::move(setup));
        run.inspect(window);
    } else if (!run.unattended) {
        Tmain window(std::move(setup));
        // Called before execModal because that call does not return until the window is closed.
        if (run.started)
            run.started(window);
        window.execModal(run.autoHide);
    }
    // Reached by all three kinds of run, so it also stores what the browser and currency commands
    // copied into the settings.
    SaveParams(settings, session.registry(), clientNumber);
}

} // namespace catalogue
