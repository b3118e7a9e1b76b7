#pragma once
// SIGTERM, SIGHUP and SIGINT end the program as closing its windows does: pending changes applied or
// reported, settings saved. The database client library would otherwise take these signals,
// shut every attachment and leave the program running with dead connections.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace app {

class SignalQuit : public QObject {
public:
    // `onSignal` runs in the event loop, once per signal received.
    explicit SignalQuit(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~SignalQuit() override;
    SignalQuit(const SignalQuit&) = delete;
    SignalQuit& operator=(const SignalQuit&) = delete;

    // Takes the signals back; called again after a library may have put handlers of its own.
    static void install();
    // How many signals arrived so far.
    static int received();

private:
    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace app
