// The logged-in run: the program-wide modules made at login in their fixed order.
#include "app/session.h"

#include "base/log.h"
#include "base/appsettings.h"
#include "base/workfolders.h"
#include "calculation/fbmatlistrepository.h"
#include "calculation/matlistdata.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "panel/panelsession.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"
#include "reports/scriptlibrary.h"
#include "reports/scripttable.h"
#include "reports/workbookviewer.h"

#include <QDir>

namespace app {

Session::Session(LoginContext context, std::unique_ptr<LoginDatabase> server, Services services)
    : context_(std::move(context)), services_(std::move(services)), server_(std::move(server)),
      access_(services_.prompt, base::AccessCodes::load(services_.registry)),
      appSettings_(std::make_unique<base::AppSettings>()) {
    access_.setUserRights(base::UserRights::load(services_.registry, context_.userName));
    // Modules join here in the order of the logged-in run: calculation data module, client data
    // module, report centre, order marking, order header, main window.
    progress(5);
    if (data::TRMSRV* srv = RMSRV()) {
        // The calculation data module loads its caches on a thread and connection of its own;
        // a failed load makes the first material-list request fail with its message.
        try {
            UpgradeGoodsTable(srv->database(data::DbGlobal));
            dmr_ = std::make_unique<MatListData>(FbMatListRepository::factory(srv->connectParams(data::DbGlobal)));
        } catch (const std::exception& e) {
            services_.prompt.error(
                QStringLiteral("Расчетная база данных недоступна! Продолжение невозможно!\n") +
                QString::fromUtf8(e.what()));
            failed_ = true;
            return;
        }
        dm_ = std::make_unique<data::TDM>(
            *srv,
            data::TDM::Services{services_.prompt, [this](int v) { progress(v); }, 0, context_.serverSetNo});
        try {
            dm_->DataModuleCreate(); // says itself why it failed
        } catch (const std::exception& e) {
            qCCritical(lcApp) << "client data module failed:" << e.what();
            dm_.reset();
            failed_ = true;
            return;
        }
        access_.setClientNumber(dm_->settings().ClientNumber);

        // The report centre: built-in templates, overridden by USERPARAMS rows, the REPORTS
        // folder and the firm's client folder.
        userParams_ = std::make_unique<reports::UserParamsTable>(*srv);
        reports::ReportFolders folders;
        folders.reportsFolder = QDir::current().filePath(QStringLiteral("REPORTS"));
        folders.clientsFolder = reports::ReportFolders::clientsFolderFromRegistry(services_.registry);
        folders.clientNumber = dm_->settings().ClientNumber;
        reports_ = std::make_unique<reports::TReportsF>(folders, userParams_.get());
        reports_->setAuditLog(reports::auditLogThrough(*srv));
        reports_->setNotice([this](const QString& message) { services_.prompt.warning(message); });
        reports_->firmLogo = reports::loadFirmLogo(QDir::currentPath());
        if (panels_)
            showFirmLogo(*panels_);
        reportVars_ = std::make_unique<reports::ReportVariables>();
        reports::ReportVariableInputs inputs;
        inputs.applySettings(dm_->settings());
        inputs.logoFolder = QDir::currentPath();
        data::TDM* dm = dm_.get();
        inputs.clientName = [dm](int id) { return dm->GetClientName(id); };
        // The order header and the currencies the panels share, as they are at each print.
        inputs.headerNow = [this] { return panels().headerVars.toReportValues(); };
        inputs.currencyNow = [this] {
            const pricing::CurrencySettings& c = panels().currency;
            return reports::ReportCurrency{c.SVALStr,  c.Kurs,  quint8(c.MultKurs ? 1 : 0),
                                           c.DSVALStr, c.DKurs, quint8(c.DMultKurs ? 1 : 0), c.DSDSC};
        };
        reportVars_->SetReportVariables(true, inputs);
        // The stored scripts: they write only below the working folder's BUF, CUTS, EXTREP,
        // REPORTS and SCRIPTS, reach only their own registry keys, and the workbooks they show
        // open from EXTREP.
        const int client = dm_->settings().ClientNumber;
        const QString work = QDir::currentPath();
        scripts_ = std::make_unique<reports::ScriptLibrary>();
        scripts_->paths().setWorkFolders(reports::scriptWorkFolders(work));
        scripts_->paths().setBaseFolder(work);
        scripts_->setUserRegistry(&services_.registry);
        scripts_->setRegistryKeys(reports::scriptRegistryKeys(client));
        base::Prompt* prompt = &services_.prompt;
        scripts_->setShowWorkbook(reports::openWithDesktop(QDir(work).filePath(QStringLiteral("EXTREP")),
                                                           [prompt](const QString& m) { prompt->error(m); }));
        scriptTable_ = std::make_unique<reports::ScriptTable>();
        scriptRunner_ = std::make_unique<reports::ScriptRunner>(*scriptTable_, *scripts_, prompt);
        reports::ScriptOverrides overrides;
        reports::UserParamsTable* params = userParams_.get();
        overrides.userParam = [params](int id) -> std::optional<QString> {
            // Scripts are kept in the row as plain text; rows of earlier installations are cp1251.
            const auto bytes = params->userParam(id);
            return bytes ? std::optional<QString>(reports::decodeScriptText(*bytes)) : std::nullopt;
        };
        overrides.workFolder = work;
        if (!folders.clientsFolder.isEmpty())
            overrides.clientScriptsFolder = reports::clientScriptsFolder(folders.clientsFolder, client);
        scriptRunner_->setOverrides(std::move(overrides));
        // The datasets scripts prepared with the main objects see (offers, mans, status, kompl), and the
        // bar labels' sketches: the cut images of the constructions production recalculated.
        reports::MainScriptServices mainServices;
        mainServices.dataSet = [dm](const QString& name) { return dm->dataSet(name); };
        mainServices.cutImage = [this](const QString& key) { return panels().production.sketch(key); };
        // The report picture I1 becomes the piece's marked drawing; cleared for an unknown piece.
        mainServices.loadIDImageToIMG = [this](const QString& key) {
            panels().pictureRow.I1 = panels().production.markedDrawing(key);
        };
        scriptRunner_->setMainServices(std::move(mainServices));
        // The installations' own templates run their scripts with the same library.
        reports::ScriptRunner* runner = scriptRunner_.get();
        reports_->setTemplateScriptSetup(
            [runner](script::pascal::Engine& engine) { return runner->setUpTemplateEngine(engine); });
        // ... under the same bounds, and the same window shows a long run and stops it.
        reports_->setTemplateScriptBounds([runner] {
            return reports::TemplateScriptBounds{runner->limits(), runner->watch()};
        });
        reports_->setDataSets([dm](const QString& name) { return dm->dataSet(name); });
    }
    progress(90);
    progress(100);
    qCInfo(lcApp) << "session started for" << context_.userName << "on" << context_.serverText;
}

panel::PanelSessionState& Session::panels() {
    if (!panels_) {
        panels_ = std::make_unique<panel::PanelSessionState>(
            base::WorkFolders::make(QDir::currentPath()).Buf);
        showFirmLogo(*panels_);
    }
    return *panels_;
}

void Session::showFirmLogo(panel::PanelSessionState& panels) const {
    // The picture row holds the firm's logo in LOGO and I1 until a print puts another picture there.
    if (!reports_)
        return;
    panels.pictureRow.LOGO = reports_->firmLogo;
    panels.pictureRow.I1 = reports_->firmLogo;
}

Session::~Session() {
    panels_.reset();
    scriptRunner_.reset();
    scriptTable_.reset();
    scripts_.reset();
    reportVars_.reset();
    reports_.reset();
    userParams_.reset();
    dm_.reset();
    dmr_.reset(); // tells the cache loader to stop and waits for it
    qCInfo(lcApp) << "session ended for" << context_.userName;
}

calc::CalcFlags Session::calcFlags() const {
    calc::CalcFlags flags;
    flags.accessSlot0Granted = access_.granted(0);
    return flags;
}

void Session::progress(int value) {
    if (services_.progress)
        services_.progress(value);
}

} // namespace app
