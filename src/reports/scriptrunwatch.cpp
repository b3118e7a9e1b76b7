/*
 * Holds back the window of a running script until the delay has passed: begin() starts the clock,
 * poll() checks it and handles waiting events, and end() drops the window.
 */
#include "scriptrunwatch.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace reports {

DelayedScriptRunWatch::DelayedScriptRunWatch(MakeView makeView, std::chrono::milliseconds delay)
    : makeView_(std::move(makeView)), delay_(delay) {}

void DelayedScriptRunWatch::begin(const QString& text, std::function<void()> stop) {
    view_.reset();
    text_ = text;
    stop_ = std::move(stop);
    started_.start();
}

void DelayedScriptRunWatch::poll() {
    if (!view_ && makeView_ && started_.isValid() && started_.elapsed() >= delay_.count())
        view_ = makeView_(text_, stop_);
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::processEvents(view_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void DelayedScriptRunWatch::end() {
    view_.reset();
    stop_ = nullptr;
    // An invalid clock keeps a late poll() from showing the window again.
    started_.invalidate();
}

} // namespace reports
