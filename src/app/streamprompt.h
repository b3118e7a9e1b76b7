#pragma once
// Prompt for unattended runs: messages go to the error stream, questions get "no", and no
// password is ever typed.

#include "app/prompt.h"

#include <QStringList>

namespace app {

class StreamPrompt : public Prompt {
public:
    void info(const QString& message) override;
    void warning(const QString& message) override;
    void error(const QString& message) override;
    bool question(const QString& message) override;
    bool password(const PasswordRequest& request) override;
};

} // namespace app
