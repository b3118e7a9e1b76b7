#pragma once
// Prompt for unattended runs: messages go to the error stream, questions get "no", and no
// password is ever typed.

#include "base/prompt.h"

#include <QStringList>

namespace app {

class StreamPrompt : public base::Prompt {
public:
    void info(const QString& message) override;
    void warning(const QString& message) override;
    void error(const QString& message) override;
    bool question(const QString& message) override;
    bool password(const base::PasswordRequest& request) override;
};

// The program's prompt: dialogs (or the stream) until the program is asked to end by a signal.
// From then on nobody is there to answer: messages go to the error stream, the questions that
// closing asks ("exit anyway?", "save?") are answered yes so that it ends with everything saved,
// and no password is typed.
class EndingPrompt : public base::Prompt {
public:
    explicit EndingPrompt(Prompt& normal) : normal_(normal) {}
    void startEnding() { ending_ = true; }
    bool ending() const { return ending_; }

    void info(const QString& message) override;
    void warning(const QString& message) override;
    void error(const QString& message) override;
    bool question(const QString& message) override;
    bool password(const base::PasswordRequest& request) override;
    std::optional<QString> textInput(const QString& caption, const QString& label,
                                     const QString& text) override;
    int choice(const QString& message, const QStringList& buttons) override;

private:
    Prompt& normal_;
    StreamPrompt stream_;
    bool ending_ = false;
};

} // namespace app
