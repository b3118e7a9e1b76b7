#include "app/ui/mainwindowrun.h"

#include "app/buildinfo.h"
#include "app/session.h"
#include "app/ui/aboutbox.h"
#include "app/mainwindowstate.h"
#include "catalogue/storedmodel.h"
#include "catalogue/ui/modeleditorwindow.h"
#include "app/ui/sessionpanels.h"
#include "app/ui/mainwindow.h"
#include "catalogue/constructionreload.h"
#include "base/workfolders.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "geometry/modelgeometry.h"
#include "components/ui/dictionarywindow.h"
#include "orders/offerbrowserstate.h"
#include "orders/browsercommon.h"
#include "orders/ordersave.h"
#include "orders/bufferrecalculator.h"
#include "orders/orderbatch.h"
#include "orders/orderbatchactions.h"
#include "orders/orderexports.h"
#include "orders/waybillrun.h"
#include "orders/ui/batchwindows.h"
#include "reports/scripttable.h"
#include "orders/ordermarking.h"
#include "orders/orderdocuments.h"
#include "orders/drawingset.h"
#include "orders/ui/orderwindows.h"
#include "orders/ui/productiondialogs.h"
#include "orders/ui/orderbrowserwindow.h"
#include "pricing/currencysettings.h"
#include "panel/panelservices.h"
#include "panel/panelsession.h"
#include "panel/ui/panelwindow.h"
#include "panel/ui/currencywindow.h"
#include "panel/ui/pricegroupwindow.h"
#include "reports/reportvariables.h"
#include "platform/dataset/dataset.h"
#include "data/settingsrows.h"
#include "reports/reportcentre.h"
#include "reports/ui/reportdesignerwindow.h"
#include "reports/ui/reportpreview.h"
#include "reports/ui/scriptrunwindow.h"
#include "reports/ui/glasscuttingdialog.h"
#include "reports/ui/workbookwindow.h"
#include "platform/workbook/workbook.h"
#include "reports/scripttable.h"
#include "reports/scriptlibrary.h"
#include "reports/gridexport.h"
#include "components/gridcolumns.h"
#include "components/ui/datagrid.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <exception>

namespace catalogue {

namespace {

// The file dialogs stored scripts open, through the program's file choice (tests replace it).
class ScriptDialogs : public reports::ScriptFileDialogs {
public:
    using Choose = std::function<QString(const QString& caption, const QString& filter, bool save)>;
    explicit ScriptDialogs(Choose choose) : choose_(std::move(choose)) {}
    QString saveFileName(const QString& ext, const QString& filter) override {
        return choose_(QStringLiteral("Сохранить"), qtFilter(ext, filter), true);
    }
    QString openFileName(const QString& ext, const QString& filter) override {
        return choose_(QStringLiteral("Открыть"), qtFilter(ext, filter), false);
    }
    QStringList openFileNames(const QString& ext, const QString& filter) override {
        const QString one = openFileName(ext, filter);
        return one.isEmpty() ? QStringList{} : QStringList{one};
    }

private:
    // "Файлы Excel|*.xls" as the dialogs write it: "Файлы Excel (*.xls)".
    static QString qtFilter(const QString& ext, const QString& filter) {
        const QString name = filter.section(u'|', 0, 0);
        QString pattern = filter.section(u'|', 1).isEmpty() ? ext : filter.section(u'|', 1);
        if (!pattern.startsWith(u'*'))
            pattern.prepend(pattern.startsWith(u'.') ? QStringLiteral("*") : QStringLiteral("*."));
        return (name.isEmpty() ? pattern : name) + QStringLiteral(" (") + pattern + u')';
    }
    Choose choose_;
};

} // namespace

void runMainWindow(app::Session& session, const MainWindowRun& run) {
    data::TRMSRV* server = session.RMSRV();
    if (!server)
        return;
    const int setNo = session.context().serverSetNo;
    QApplication::setApplicationDisplayName(mainTitle(QString::fromLatin1(app::ApplicationTitle), setNo));

    bool bufferReady = false;
    const WorkFolders folders = WorkFolders::make(QDir::currentPath(), &bufferReady);
    if (!bufferReady)
        session.prompt().warning(QStringLiteral("Не удалось создать папку буфера %1").arg(folders.Buf));

    int clientNumber = 0;
    int baseCurrency = 0;
    bool productionData = false;
    if (data::TDM* dm = session.DM()) {
        clientNumber = dm->settings().ClientNumber;
        baseCurrency = dm->settings().CfgBaseCurrency;
        productionData = dm->offers.unopened()->findField(QStringLiteral("MANDATA")) != nullptr;
    }
    // A stored script that runs long shows its window, where the user can stop it.
    if (reports::ScriptRunner* scripts = session.ScriptRunner())
        scripts->setWatch(reports::ScriptRunWindow::watch());

    AppSettings& settings = session.appSettings();
    LoadParams(settings, session.registry(), clientNumber, baseCurrency);

    // What the panels share: the currencies as the main window keeps them and the cost rates.
    panel::PanelSessionState& panels = session.panels();
    panels.currency = {settings.SVALStr, settings.Kurs, settings.MultKurs != 0, settings.DSVALStr,
                       settings.DKurs,   settings.DMultKurs != 0, settings.DSDSC};
    try {
        data::SettingsTable userconfig = data::SettingsTable::userconfig(*server);
        panels.costRates = panel::loadCostRates(userconfig);
    } catch (const std::exception& e) {
        session.prompt().warning(QStringLiteral("Курсы валют для расчета стоимости не прочитаны: %1")
                                     .arg(QString::fromUtf8(e.what())));
    }
    const auto fileName = [&run](const QString& caption, const QString& filter, bool save) {
        if (run.fileName)
            return run.fileName(caption, filter, save);
        return save ? QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, QString(), filter)
                    : QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, QString(), filter);
    };

    ModelCatalogue models(*server);
    try {
        models.refresh();
    } catch (const std::exception& e) {
        session.prompt().error(
            QStringLiteral("Каталог моделей недоступен: %1").arg(QString::fromUtf8(e.what())));
    }

    // The construction being edited lives while the main window runs; the per-model windows work on it.
    geometry::ModelGeometry model;
    std::function<void()> currencyDialog;
    std::function<void()> settingsDialog;
    std::function<void()> bufferWindow; // made once the order windows exist
    // The requisites "Настройки" prints on documents for this run.
    QString firmRequisites = session.DM() ? session.DM()->settings().CfgRequisites : QString();
    const QString referenceUpdate = updateStampFromParams(*server);
    // The documents print the main window's two labels at the top right.
    if (session.ReportVars()) {
        session.ReportVars()->inputs().databaseLabel = referenceUpdate;
        session.ReportVars()->inputs().versionLabel = versionLabel(run.buildNo);
    }
    std::unique_ptr<SessionPanels> sessionPanels;
    if (session.DM()) {
        SessionPanels::Options o;
        o.clientNumber = clientNumber;
        o.buildNo = run.buildNo;
        o.referenceUpdate = referenceUpdate;
        o.groupDiscounts = &settings.GroupDiscounts;
        o.groupMarkups = &settings.GroupMarkups;
        o.currency = [&currencyDialog] {
            if (currencyDialog)
                currencyDialog();
        };
        o.settings = [&settingsDialog] {
            if (settingsDialog)
                settingsDialog();
        };
        o.viewBuffer = [&bufferWindow] {
            if (bufferWindow)
                bufferWindow();
        };
        o.showReport = run.showReport;
        o.saveFileName = [&fileName](const QString& caption, const QString& filter) {
            return fileName(caption, filter, true);
        };
        sessionPanels = std::make_unique<SessionPanels>(session, model, std::move(o));
    }
    // Without the client data module there is no panel: the editor alone.
    PerModelWindows bare(*server, model, nullptr);
    PerModelWindows& perModel = sessionPanels ? sessionPanels->perModel() : bare;

    // The browser's options live in the main window's settings.
    orders::BrowserOptions browserOptions{settings.ColCountInOffers, quint8(settings.ViewByReady),
                                          settings.ShowPDays, settings.ViewQTY, quint8(settings.StartFromCurrent)};
    bool firstBrowser = true;
    // The order-marking list and the pickers of the client and maker columns live for the session.
    orders::TMrkState marking(session.prompt());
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
    MainWindowState* statePtr = nullptr;
    // Production reads stored constructions the same way, without pricing them.
    orders::PanelProductionSource productionSource(panels, [&](const QByteArray& stored) {
        ConstructionReloader(panels.batch).load(stored, perModel.reloadWindows());
    });
    std::unique_ptr<orders::OrderWindows> orderWindows;
    if (data::TDM* dm = session.DM(); dm && sessionPanels && session.Reports() && session.ReportVars()) {
        orders::OrderWindows::Services s{*dm,     *server, session.prompt(), panels.buffer, *session.Reports(),
                                         *session.ReportVars(), nullptr, {}, nullptr, {}, {}, nullptr, {}};
        s.currency = &panels.currency;
        s.reloadCurrency = [&] { panel::LoadCurrencySettings(session.registry(), clientNumber, panels.currency); };
        s.header = &panels.headerVars;
        s.viewMode = [&statePtr] { return statePtr ? statePtr->OffersViewMode() : orders::ViewOrders; };
        s.recalc = &sessionPanels->recalculator();
        s.production = &productionSource;
        s.showReport = run.showReport;
        s.pickClient = [&dictionary, dm](QWidget* parent) {
            return components::ShowDictionary(dictionary, nullptr, dm->Clients, true, nullptr,
                                              QStringLiteral("clients"), {}, false, QString(), nullptr, true,
                                              parent);
        };
        s.priceIntoBuffer = [&panels, &sessionPanels, server](long long orderId, const QByteArray& model) {
            // Priced with the order's own header (customer, manager, ready date); the user's is back after.
            struct KeepHeader {
                panel::OrderHeaderVars& vars;
                const panel::OrderHeaderVars kept;
                ~KeepHeader() { vars = kept; }
            } keep{panels.headerVars, panels.headerVars};
            panels.headerVars = orders::orderHeaderOf(*server, orderId);
            return sessionPanels->loadIntoBuffer(model);
        };
        orderWindows = std::make_unique<orders::OrderWindows>(std::move(s));
    }
    // The batch changes of stored orders run every construction through the same windows, headless.
    // The session's close hooks write each construction back as its panel is freed.
    std::unique_ptr<orders::PanelBatchEngine> batchEngine;
    if (sessionPanels)
        batchEngine = std::make_unique<orders::PanelBatchEngine>(orders::PanelBatchEngine::Services{
            panels.batch, sessionPanels->closeHooks(), panels.headerVars, perModel.reloadWindows(), run.batchEditor,
            [&sessionPanels](bool running) { sessionPanels->setBatchRunning(running); },
            [&panels](panel::WaybillLists* lines) { panels.waybill = lines; }});
    std::unique_ptr<orders::DbStoreDatabase> storeDb;
    std::unique_ptr<orders::OrderBatchActions> batchActions;
    if (data::TDM* dm = session.DM(); dm && orderWindows) {
        storeDb = std::make_unique<orders::DbStoreDatabase>(*server);
        orders::OrderBatchActions::Services s{*dm, *server, session.prompt(), session.access(),
                                              orderWindows->store(), *batchEngine};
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
            const QString t =
                QInputDialog::getText(QApplication::activeWindow(), caption, label, QLineEdit::Normal, value, &ok);
            return ok ? std::optional<QString>(t) : std::nullopt;
        };
        s.chooseStores = [](orders::StoreChoice& choice) {
            orders::TSelectStoresF dialog(choice, QApplication::activeWindow());
            return dialog.exec() == QDialog::Accepted;
        };
        s.storeDb = storeDb.get();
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
                history, lists, [server, order] { orders::clearWaybillHistory(*server, order); }, session.prompt(),
                QApplication::activeWindow());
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
        s.computerName = server->ComputerName;
        s.chooseModel = [&models, &run]() -> std::optional<int> {
            if (run.chooseModel)
                return run.chooseModel(models);
            return ChooseCatalogueModel(models, QApplication::activeWindow());
        };
        batchActions = std::make_unique<orders::OrderBatchActions>(std::move(s));
    }
    // The order documents, report scripts and exports; the workbooks scripts show open in the
    // program's viewer from the EXTREP folder.
    const QString extrep = QDir::current().filePath(QStringLiteral("EXTREP"));
    if (reports::ScriptLibrary* scripts = session.Scripts())
        scripts->setShowWorkbook([&session, extrep](const std::shared_ptr<workbook::Workbook>& wb) {
            reports::showWorkbookWindow(*wb, extrep, QStringLiteral("книга"),
                                        [&session](const QString& m) { session.prompt().error(m); },
                                        QApplication::activeWindow());
        });
    // The dictionary picker's "Печать": the visible columns of its item grid into a workbook.
    dictionary.exportGrid = [&session, extrep](components::DataGrid& grid, dataset::DataSet& ds) {
        QWidget* window = grid.window();
        reports::GridExportRequest r;
        r.title1 = window ? window->windowTitle() : QString();
        r.title2 = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        r.grid1.dataSet = &ds;
        for (int i = 0; i < grid.Columns().count(); ++i)
            if (const components::TKColumn* c = grid.Columns().GetColumn(i); c && c->Visible())
                r.grid1.columns.push_back({c->FieldName(), c->Title().GetCaption(), {}});
        try {
            const std::shared_ptr<workbook::Workbook> wb = reports::ExportGridsToExcel(r);
            reports::showWorkbookWindow(*wb, extrep, QStringLiteral("справочник"),
                                        [&session](const QString& m) { session.prompt().error(m); }, window);
        } catch (const std::exception& e) {
            session.prompt().error(QString::fromUtf8(e.what()));
        }
    };
    ScriptDialogs scriptDialogs(fileName);
    if (reports::ScriptLibrary* scripts = session.Scripts()) {
        scripts->setFileDialogs(&scriptDialogs);
        // The glass cutting exports ask their options through ShowPaneExpD1/D2.
        scripts->setPaneCuttingDialog([&session](const reports::PaneCuttingRequest& r) {
            return reports::AskPaneCutting(r, session.registry(), QApplication::activeWindow());
        });
    }
    struct DialogsOff {
        reports::ScriptLibrary* l;
        ~DialogsOff() {
            if (l) {
                l->setFileDialogs(nullptr);
                l->setPaneCuttingDialog({});
            }
        }
    } dialogsOff{session.Scripts()};
    std::unique_ptr<orders::OrderDocuments> documents;
    if (data::TDM* dm = session.DM(); dm && orderWindows) {
        orders::OrderDocuments::Services s{*dm, *server, session.prompt(), orderWindows->store()};
        s.checkAccess = [&session](int slot) { return session.access().CheckAccess(slot); };
        s.reports = session.Reports();
        s.scripts = session.ScriptRunner();
        s.showReport = run.showReport ? run.showReport : [](const report::PreparedReport& pages) {
            reports::ReportPreview preview(pages, QApplication::activeWindow());
            preview.exec();
        };
        s.recalc = &sessionPanels->recalculator();
        s.model = [&orderWindows](long long id) { return orderWindows->store().model(id); };
        s.extrepFolder = extrep;
        s.showWorkbook = [](const workbook::Workbook& wb, const QString& path) {
            reports::WorkbookWindow window(wb, path, QApplication::activeWindow());
            window.exec();
        };
        s.clipboard = [](const QString& line) {
            if (QClipboard* c = QGuiApplication::clipboard())
                c->setText(line);
        };
        s.calculate = [&panels, &sessionPanels, &orderWindows](long long orderId, long long constructionId) {
            orders::CalculatedConstruction out;
            auto saved = std::move(panels.calculated);
            panels.calculated = [&out](const calc::CalculationRun& run) { out = orders::calculatedFrom(run); };
            struct Restore {
                panel::PanelSessionState& p;
                std::function<void(const calc::CalculationRun&)>& saved;
                ~Restore() { p.calculated = std::move(saved); }
            } restore{panels, saved};
            orders::StoredConstruction stored =
                sessionPanels->recalculator().recalculate(orderWindows->store().model(constructionId), orderId);
            out.stored = std::move(stored);
            return out;
        };
        s.saveFileName = [&fileName](const QString& caption, const QString& filter) {
            return fileName(caption, filter, true);
        };
        s.offerCurrency = [&panels] { return std::pair<double, bool>{panels.currency.DKurs, panels.currency.DMultKurs}; };
        s.header = &panels.headerVars;
        documents = std::make_unique<orders::OrderDocuments>(std::move(s));
    }
    // The exports that recalculate the orders' constructions for a stored script.
    orders::PanelExportSource exportSource(
        panels,
        [&](const QByteArray& stored) { ConstructionReloader(panels.batch).load(stored, perModel.reloadWindows()); },
        sessionPanels ? &sessionPanels->recalculator() : nullptr);
    std::unique_ptr<orders::OrderExports> exports;
    if (data::TDM* dm = session.DM(); dm && documents) {
        orders::OrderExports::Services s{*dm, *server, session.prompt(), orderWindows->store()};
        s.source = &exportSource;
        s.engine = batchEngine.get();
        s.model = [&orderWindows](long long id) { return orderWindows->store().model(id); };
        s.scripts = session.ScriptRunner();
        s.selectedOrders = [&documents] { return documents->selectedOrders(); };
        s.currentOrder = [&documents] { return documents->currentOrder(); };
        // Asked every time: a grant remembered from before does not open the office sheet.
        s.checkAccess = [&session](int slot) {
            auto& granted = session.access().AccessGrantedFlags();
            granted[std::size_t(slot)] = 0;
            const bool ok = session.access().CheckAccess(slot);
            granted[std::size_t(slot)] = 0;
            return ok;
        };
        s.extrepFolder = extrep;
        s.workFolder = QDir::currentPath();
        s.showWorkbook = [](const workbook::Workbook& wb, const QString& path) {
            reports::WorkbookWindow window(wb, path, QApplication::activeWindow());
            window.exec();
        };
        s.officeNames = [&session, clientNumber] {
            return orders::OfficeNames(session.registry(), clientNumber);
        };
        s.currency = &panels.currency;
        s.priceMessage = [&orderWindows] { orderWindows->run(QStringLiteral("USDA")); };
        s.processEvents = [] { QCoreApplication::processEvents(); };
        exports = std::make_unique<orders::OrderExports>(std::move(s));
    }
    orders::DocumentActionList documentActions({documents.get(), exports.get()});
    std::unique_ptr<orders::ProductionWindows> productionWindows;
    if (data::TDM* dm = session.DM())
        productionWindows = std::make_unique<orders::ProductionWindows>(orders::ProductionWindows::Services{
            *dm, *server, session.prompt(), session.access(), productionSource, &sessionPanels->recalculator(), session.registry(),
            clientNumber, session.ScriptRunner(), session.Reports(), session.ReportVars(), folders.Work,
            folders.ExtRep, &panels.production});
    if (productionWindows)
        productionWindows->setLeftoverDictionary(&dictionary, &panels.LaminationColourNames);
    // "Подготовить чертежи" joins what the production run, the waybill, the glass list, the
    // calculation print and the drawing sheets make.
    if (data::TDM* dm = session.DM(); dm && orderWindows && session.Reports() && session.ReportVars())
        orderWindows->printing().drawingSet() = orders::MakeDrawingSetParts(
            {*dm, *server, session.prompt(), *session.Reports(), *session.ReportVars(), productionSource,
             batchActions.get(), documents.get(), &session.registry(), clientNumber,
             [server] { return orders::LoadOptProfiles(server->transaction(data::DbGlobal)); }});
    auto showBrowser = [&](orders::BrowserEntry entry) {
        data::TDM* dm = session.DM();
        if (!dm)
            return;
        orders::OrderBrowserWindow::Services services{*dm,         *server,        session.prompt(), session.access(),
                                                browserOptions, orders::ViewOrders, {},       &marking,
                                                &dictionary, nullptr};
        services.viewMode = statePtr ? statePtr->OffersViewMode() : orders::ViewOrders;
        services.firstActivation = &firstBrowser;
        services.marking = &marking;
        services.subsystems = {batchActions.get(), orderWindows.get(), nullptr, orderWindows.get(), orderWindows.get(),
                               batchActions.get()};
        services.shown = run.browserShown;
        services.subsystems.documents = &documentActions;
        services.subsystems.manufacture = productionWindows.get();
        orders::ShowOffersBrowser(services, entry, QApplication::activeWindow());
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
            panel::CurrencyDialogState state(panels.currency, panels.costRates,
                                             dm->settings().CfgPriceViaCurrencies != 0, services);
            panel::CurrencyWindow dialog(state, QApplication::activeWindow());
            if (dialog.exec() != QDialog::Accepted)
                return;
            panel::SaveCurrencySettings(session.registry(), clientNumber, panels.currency);
            settings.SVALStr = panels.currency.SVALStr;
            settings.Kurs = panels.currency.Kurs;
            settings.MultKurs = panels.currency.MultKurs ? 1 : 0;
            settings.DSVALStr = panels.currency.DSVALStr;
            settings.DKurs = panels.currency.DKurs;
            settings.DMultKurs = panels.currency.DMultKurs ? 1 : 0;
            settings.DSDSC = panels.currency.DSDSC;
        };
        windows.currency = currencyDialog;
        settingsDialog = [&] {
            const panel::PriceGroupSettingsInputs in{*server,        session.DM(),   settings.GroupDiscounts,
                                                     settings.GroupMarkups, firmRequisites, {}};
            if (panel::ShowPriceGroupSettings(in, session.prompt(), QApplication::activeWindow()) &&
                session.ReportVars()) {
                session.ReportVars()->inputs().FirmRequisitesText = firmRequisites;
                session.ReportVars()->set(QStringLiteral("RekV"), firmRequisites);
            }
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
                ConstructionReloader(panels.batch).openUserFile(name, perModel.reloadWindows());
            } catch (const EConstructionFile& e) {
                session.prompt().error(e.message());
            }
        };
    }
    windows.offers = [&] {
        const bool calculations = statePtr && statePtr->OffersViewMode() == orders::ViewCalculations;
        showBrowser(calculations ? orders::BrowserEntry::Calculations : orders::BrowserEntry::Orders);
    };
    windows.production = [&] { showBrowser(orders::BrowserEntry::Production); };
    if (orderWindows)
        windows.offerBuffer = [&] {
            orderWindows->showBuffer(QApplication::activeWindow());
            if (panels.bufferChanged)
                panels.bufferChanged();
        };
    bufferWindow = windows.offerBuffer;
    if (reports::TReportsF* centre = session.Reports()) {
        // The report editor: the main window's own collector in a preview whose texts can be edited,
        // where saved pages are opened, changed and saved again.
        windows.reportPreview = [centre](bool allowEdit) {
            reports::ReportPreview preview(centre->collector(reports::Collector::TREP3), QApplication::activeWindow());
            preview.setWindowTitle(QStringLiteral("Редактор отчета"));
            preview.setEditable(allowEdit);
            preview.exec();
            centre->collector(reports::Collector::TREP3) = preview.pages();
        };
        windows.reportDesigner = [centre] {
            reports::ReportDesignerWindow designer(centre, QApplication::activeWindow());
            designer.exec();
        };
    }
    windows.about = [&run] {
        AboutBox box(run.buildNo, QApplication::activeWindow());
        box.exec();
    };
    MainWindowState state(std::move(windows),
                          [&session](int slot) { return session.access().CheckAccess(slot); });
    state.setProductionDataPresent(productionData);
    statePtr = &state;

    // Buffer files of the previous run go back into the offer buffer, each recalculated.
    if (!run.unattended && session.DM())
        reloadBufferFiles(folders.Buf, run.ignoreBuffer, session.prompt(), [&](const QString& path) {
            return sessionPanels && sessionPanels->loadFileIntoBuffer(path);
        });

    MainWindowSetup setup{models,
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
    if (run.inspect) {
        MainWindow window(std::move(setup));
        run.inspect(window);
    } else if (!run.unattended) {
        MainWindow window(std::move(setup));
        if (run.started)
            run.started(window);
        window.execModal(run.autoHide);
    }
    SaveParams(settings, session.registry(), clientNumber);
}

} // namespace catalogue
