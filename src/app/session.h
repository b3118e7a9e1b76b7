#pragma once
// The logged-in run. It owns the program-wide modules, created at login in their fixed order;
// code reaches them through it.

#include "base/accesscheck.h"
#include "app/loginstate.h"
#include "calculation/calcsettings.h"

#include <functional>
#include <memory>

class MatListData;

namespace data {
class TDM;
}
namespace panel {
struct PanelSessionState;
}
namespace base {
struct AppSettings;
}
namespace reports {
class TReportsF;
class ReportVariables;
class ScriptLibrary;
class ScriptRunner;
class ScriptTable;
class UserParamsTable;
} // namespace reports

namespace app {

class Session {
public:
    struct Services {
        base::Prompt& prompt;
        settings::Registry& registry;
        std::function<void(int)> progress; // the login window's gauge
    };

    // Creates the modules. A module that cannot start has told the user why; the session is then
    // failed() and the program ends.
    Session(LoginContext context, std::unique_ptr<LoginDatabase> server, Services services);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool failed() const { return failed_; }
    const LoginContext& context() const { return context_; }
    LoginDatabase& server() { return *server_; }
    // The server data module; null only when the login ran without one (tests).
    data::TRMSRV* RMSRV() { return server_->serverModule(); }
    // The calculation data module with its cache loader; null without a server data module.
    MatListData* DMr() { return dmr_.get(); }
    // The client data module; null without a server data module or when it could not start.
    data::TDM* DM() { return dm_.get(); }
    // The report centre, the report variables every report asks first, and the stored scripts'
    // function library; null when the session failed.
    reports::TReportsF* Reports() { return reports_.get(); }
    reports::ReportVariables* ReportVars() { return reportVars_.get(); }
    reports::ScriptLibrary* Scripts() { return scripts_.get(); }
    // Runs the stored scripts (with their overrides) on the library above; null when the session
    // failed.
    reports::ScriptRunner* ScriptRunner() { return scriptRunner_.get(); }
    base::AccessCheck& access() { return access_; }
    // The offer buffer and what the construction panels keep between constructions; made on first
    // use with the buffer folder below the working folder.
    panel::PanelSessionState& panels();
    // The main window's settings kept in the registry (loaded and saved by the main window).
    base::AppSettings& appSettings() { return *appSettings_; }
    // The session flags a calculation run reads: a grant of slot 0 lets some checks warn
    // instead of ending the run.
    calc::CalcFlags calcFlags() const;
    base::Prompt& prompt() { return services_.prompt; }
    settings::Registry& registry() { return services_.registry; }

private:
    void progress(int value);
    void showFirmLogo(panel::PanelSessionState& panels) const;

    LoginContext context_;
    Services services_;
    std::unique_ptr<LoginDatabase> server_;
    base::AccessCheck access_;
    // After the server module: the datasets and the loader go before the connections they read through.
    std::unique_ptr<MatListData> dmr_;
    std::unique_ptr<data::TDM> dm_;
    std::unique_ptr<reports::UserParamsTable> userParams_;
    std::unique_ptr<reports::TReportsF> reports_;
    std::unique_ptr<reports::ReportVariables> reportVars_;
    std::unique_ptr<reports::ScriptLibrary> scripts_;
    std::unique_ptr<reports::ScriptTable> scriptTable_;
    std::unique_ptr<reports::ScriptRunner> scriptRunner_;
    std::unique_ptr<base::AppSettings> appSettings_;
    std::unique_ptr<panel::PanelSessionState> panels_;
    bool failed_ = false;
};

} // namespace app
