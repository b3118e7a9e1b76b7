#pragma once
// A session logged in as DEMO on demo databases made afresh in a temporary folder. The folder is
// the current one while the session lives, as the program's own work folder is.

#include "app/session.h"
#include "benchprompt.h"
#include "platform/settings/registry.h"

#include <QTemporaryDir>

#include <memory>

namespace bench {

// The benchmarks paint offscreen unless QT_QPA_PLATFORM says otherwise; call before the
// application object is made.
void useOffscreenPlatform();

class DemoSession {
public:
    // Prints why when the login is refused; loggedIn() then says false.
    DemoSession();
    // The previous current folder comes back before the session closes.
    ~DemoSession();
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;

    bool loggedIn() const { return session_ != nullptr; }
    app::Session& session() { return *session_; }
    settings::Registry& registry() { return registry_; }
    // Questions are answered yes.
    BenchPrompt& prompt() { return prompt_; }
    // A file in the temporary folder.
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString previous_;
    settings::Registry registry_;
    BenchPrompt prompt_{true};
    std::unique_ptr<app::Session> session_;
};

} // namespace bench
