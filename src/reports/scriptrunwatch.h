#pragma once
// Lets the user see that a stored script runs and stop it. The engine runs the script on the
// window's own thread and calls poll() now and then; the watch shows its window after a short
// delay and lets the program answer events meanwhile. Batch runs set no watch.

#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace reports {

class ScriptRunWatch {
public:
    virtual ~ScriptRunWatch() = default;
    // The run of the script begins; text says which ("Выполняется сценарий 604 (файл …)"); stop
    // ends the run at its next step.
    virtual void begin(const QString& text, std::function<void()> stop) = 0;
    // Called about every tenth of a second while the script runs.
    virtual void poll() = 0;
    // The run ended, however it ended.
    virtual void end() = 0;
};

// The small window of a watched run, with its button that stops the run.
class ScriptRunView {
public:
    virtual ~ScriptRunView() = default;
};

// Shows the window only for runs longer than the delay, so short scripts flash nothing. Until the
// window shows, the program's other windows get no input (no second action starts inside the
// running one); once it shows it is modal, and only its button is answered.
class DelayedScriptRunWatch : public ScriptRunWatch {
public:
    // makeView shows the window for the text and calls stop when the user asks; its result closes
    // the window when destroyed.
    using MakeView = std::function<std::unique_ptr<ScriptRunView>(const QString& text, std::function<void()> stop)>;
    explicit DelayedScriptRunWatch(MakeView makeView, std::chrono::milliseconds delay = std::chrono::seconds(1));

    void begin(const QString& text, std::function<void()> stop) override;
    void poll() override;
    void end() override;
    bool showing() const { return view_ != nullptr; }

private:
    MakeView makeView_;
    std::chrono::milliseconds delay_;
    QString text_;
    std::function<void()> stop_;
    QElapsedTimer started_;
    std::unique_ptr<ScriptRunView> view_;
};

} // namespace reports
