#include "app/session.h"

#include "app/log.h"

namespace app {

Session::Session(LoginContext context, std::unique_ptr<LoginDatabase> server, Services services)
    : context_(std::move(context)), services_(std::move(services)), server_(std::move(server)),
      access_(services_.prompt, AccessCodes::load(services_.registry)) {
    // Modules join here in the order of the logged-in run: calculation data module, client data
    // module, report centre, order marking, order header, main window.
    progress(5);
    progress(100);
    qCInfo(lcApp) << "session started for" << context_.userName << "on" << context_.serverText;
}

Session::~Session() {
    qCInfo(lcApp) << "session ended for" << context_.userName;
}

void Session::progress(int value) {
    if (services_.progress)
        services_.progress(value);
}

} // namespace app
