#pragma once
// The small modal window shown while a stored script runs long: what runs, and "Прервать".

#include "reports/scriptrunwatch.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace reports {

class ScriptRunWindow : public QDialog {
    Q_OBJECT
public:
    ScriptRunWindow(const QString& text, std::function<void()> stop, QWidget* parent = nullptr);

    // Closing the window (its cross, Esc) stops the run as the button does.
    void reject() override;

    // The watch for the program's windows: this window after a second of running.
    static std::shared_ptr<ScriptRunWatch> watch();

private:
    void stopRun();

    std::function<void()> stop_;
    QLabel* label_;
    QPushButton* stopButton_;
};

} // namespace reports
