#include "catalogue/ui/mainwindowrun.h"

#include "app/buildinfo.h"
#include "app/session.h"
#include "app/ui/taboutbox.h"
#include "catalogue/storedmodel.h"
#include "catalogue/ui/modeleditorwindow.h"
#include "catalogue/ui/tmain.h"
#include "catalogue/workfolders.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "geometry/modelgeometry.h"
#include "components/ui/tdictfrm.h"
#include "offers/offerbrowserstate.h"
#include "offers/ordermarking.h"
#include "offers/ui/tviewoffersf.h"
#include "platform/dataset/dataset.h"
#include "reports/reportcentre.h"
#include "reports/ui/reportdesignerwindow.h"
#include "reports/ui/reportpreview.h"

#include <QApplication>
#include <QDir>
#include <exception>

namespace catalogue {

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
        productionData = dm->offers && dm->offers->findField(QStringLiteral("MANDATA")) != nullptr;
    }
    AppSettings settings;
    LoadParams(settings, session.registry(), clientNumber, baseCurrency);

    ModelCatalogue models(*server);
    try {
        models.refresh();
    } catch (const std::exception& e) {
        session.prompt().error(
            QStringLiteral("Каталог моделей недоступен: %1").arg(QString::fromUtf8(e.what())));
    }

    // The construction being edited lives while the main window runs; the per-model windows work on it.
    geometry::ModelGeometry model;
    PerModelWindows perModel(*server, model, nullptr);

    offers::BrowserOptions browserOptions;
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
    MainWindowState* statePtr = nullptr;
    auto showBrowser = [&](offers::BrowserEntry entry) {
        data::TDM* dm = session.DM();
        if (!dm)
            return;
        offers::TViewOffersF::Services services{*dm,         *server,        session.prompt(), session.access(),
                                                browserOptions, offers::ViewOrders, {},       &marking,
                                                &dictionary, nullptr};
        services.viewMode = statePtr ? statePtr->OffersViewMode() : offers::ViewOrders;
        services.firstActivation = &firstBrowser;
        offers::ShowOffersBrowser(services, entry, QApplication::activeWindow());
    };

    MainWindows windows;
    windows.offers = [&] {
        const bool calculations = statePtr && statePtr->OffersViewMode() == offers::ViewCalculations;
        showBrowser(calculations ? offers::BrowserEntry::Calculations : offers::BrowserEntry::Orders);
    };
    windows.production = [&] { showBrowser(offers::BrowserEntry::Production); };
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
        TAboutBox box(run.buildNo, QApplication::activeWindow());
        box.exec();
    };
    MainWindowState state(std::move(windows),
                          [&session](int slot) { return session.access().CheckAccess(slot); });
    state.setProductionDataPresent(productionData);
    statePtr = &state;

    TmainSetup setup{models,
                     state,
                     settings,
                     session.prompt(),
                     &perModel,
                     StandardModelGenerator(*server),
                     [] { return 0; },
                     setNo,
                     run.buildNo,
                     server->DbHostPrefix.isEmpty(),
                     updateStampFromParams(*server)};
    if (run.inspect) {
        Tmain window(std::move(setup));
        run.inspect(window);
    } else if (!run.unattended) {
        Tmain window(std::move(setup));
        window.execModal(run.autoHide);
    }
    SaveParams(settings, session.registry(), clientNumber);
}

} // namespace catalogue
