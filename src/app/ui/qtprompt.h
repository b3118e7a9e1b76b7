#pragma once
// The program's prompt as dialogs: questions and messages over a parent window.

#include "base/prompt.h"

class QWidget;

namespace app {

// Questions and messages shown as dialogs over a parent window.
class QtPrompt : public base::Prompt {
public:
    explicit QtPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void info(const QString& message) override;
    void confirmation(const QString& message) override;
    void warning(const QString& message) override;
    void error(const QString& message) override;
    bool question(const QString& message) override;
    bool password(const base::PasswordRequest& request) override;
    Answer questionForAll(const QString& message) override;
    int choice(const QString& message, const QStringList& buttons) override;
    std::optional<QString> textInput(const QString& caption, const QString& label,
                                     const QString& text) override;

private:
    QWidget* parent_;
};

} // namespace app
