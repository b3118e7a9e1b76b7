// SIGTERM, SIGHUP and SIGINT turned into the program's own orderly ending.
#include "app/signalquit.h"

#include "base/log.h"
#include "platform/fb/fb.h"

#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace app {

namespace {

// SIGHUP comes when the user logs out or a remote session is lost: the program ends as it does on
// SIGTERM, with everything saved, instead of being killed at once.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The write end of a pipe the handler writes the signal number into; the event loop reads it.
int signalPipe[2] = {-1, -1};
std::atomic<int> signalsReceived{0};

void relay(int signal) {
    ++signalsReceived;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (signalPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    }
}

void handler(int signal) {
    const int saved = errno;
    relay(signal);
    errno = saved;
}

// The client library asks before it shuts its attachments down on a signal: it is told no, and
// the program ends itself instead.
void relayFromDatabaseLibrary() {
    relay(SIGTERM);
}

} // namespace

SignalQuit::SignalQuit(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcApp) << "no pipe for signals; SIGTERM ends the program without saving";
        return;
    }
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(signalPipe[0], &byte, 1) == 1) {
            qCInfo(lcApp) << "signal" << int(byte) << "received: the program ends";
            if (onSignal_)
                onSignal_(int(byte));
        }
    });
    fb::keepAttachmentsOnSignals(&relayFromDatabaseLibrary);
    install();
}

SignalQuit::~SignalQuit() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int signal : kEndingSignals)
        ::sigaction(signal, &dfl, nullptr);
}

void SignalQuit::install() {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kEndingSignals)
        ::sigaction(signal, &action, nullptr);
}

int SignalQuit::received() {
    return signalsReceived.load();
}

} // namespace app
