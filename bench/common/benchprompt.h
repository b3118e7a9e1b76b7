#pragma once
// The program's questions and messages in a benchmark: nobody is there to answer, so every question
// gets one fixed answer; warnings and errors go to stderr and errors are counted, so that a run that
// went wrong is not reported as a measurement.

#include "base/prompt.h"

namespace bench {

class BenchPrompt : public base::Prompt {
public:
    explicit BenchPrompt(bool answer) : answer_(answer) {}

    int errors = 0;
    QString lastInfo; // the last message shown, such as a price

    void info(const QString& m) override { lastInfo = m; }
    void warning(const QString& m) override;
    void error(const QString& m) override;
    bool question(const QString&) override { return answer_; }
    bool password(const base::PasswordRequest&) override { return answer_; }

private:
    bool answer_;
};

} // namespace bench
