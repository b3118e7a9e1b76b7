/*
 * Shows a modal window while a script runs and passes the user's wish to stop on to the run. The
 * watch builds a WindowView around the window, and the run ends the window by destroying that
 * view, not by closing the dialog. The button, Esc and the cross all lead to stopRun, which calls
 * the stop callback at most once.
 */
#include "scriptrunwindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace reports {

ScriptRunWindow::ScriptRunWindow(const QString& text, std::function<void()> stop, QWidget* parent)
    : QDialog(parent), stop_(std::move(stop)) {
    setWindowTitle(QStringLiteral("Сценарий"));
    setObjectName(QStringLiteral("ScriptRunWindow"));
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(text, this);
    label_->setWordWrap(true);
    label_->setMinimumWidth(320);
    layout->addWidget(label_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    stopButton_ = new QPushButton(QStringLiteral("Прервать"), this);
    stopButton_->setObjectName(QStringLiteral("stopButton"));
    buttons->addWidget(stopButton_);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(stopButton_, &QPushButton::clicked, this, &ScriptRunWindow::stopRun);
    setModal(true);
}

void ScriptRunWindow::reject() {
    stopRun(); // the window stays until the run has ended
}

// The disabled button doubles as the "already asked" flag, so a later Esc or close neither adds
// the message again nor calls the callback twice.
void ScriptRunWindow::stopRun() {
    if (!stopButton_->isEnabled())
        return;
    stopButton_->setEnabled(false);
    label_->setText(label_->text() + QStringLiteral("\nСценарий прерывается…"));
    if (stop_)
        stop_();
}

namespace {

class WindowView : public ScriptRunView {
public:
    WindowView(const QString& text, std::function<void()> stop)
        : window_(new ScriptRunWindow(text, std::move(stop), QApplication::activeWindow())) {
        // show() returns at once, unlike exec(), so the script can go on running behind the modal
        // window.
        window_->show();
        window_->raise();
    }
    ~WindowView() override { delete window_; }

private:
    ScriptRunWindow* window_;
};

} // namespace

std::shared_ptr<ScriptRunWatch> ScriptRunWindow::watch() {
    return std::make_shared<DelayedScriptRunWatch>([](const QString& text, std::function<void()> stop) {
        return std::make_unique<WindowView>(text, std::move(stop));
    });
}

} // namespace reports
