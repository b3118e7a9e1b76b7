// The prompts of unattended runs and of a program that is ending.
#include "app/streamprompt.h"

#include <cstdio>

namespace app {

namespace {
void say(const char* kind, const QString& message) {
    std::fprintf(stderr, "%s: %s\n", kind, message.toUtf8().constData());
    std::fflush(stderr);
}
} // namespace

void StreamPrompt::info(const QString& message) {
    say("info", message);
}
void StreamPrompt::warning(const QString& message) {
    say("warning", message);
}
void StreamPrompt::error(const QString& message) {
    say("error", message);
}
bool StreamPrompt::question(const QString& message) {
    say("question (answered no)", message);
    return false;
}
bool StreamPrompt::password(const base::PasswordRequest& request) {
    say("password refused, nobody to type it", request.caption);
    return false;
}

void EndingPrompt::info(const QString& message) {
    ending_ ? stream_.info(message) : normal_.info(message);
}
void EndingPrompt::warning(const QString& message) {
    ending_ ? stream_.warning(message) : normal_.warning(message);
}
void EndingPrompt::error(const QString& message) {
    ending_ ? stream_.error(message) : normal_.error(message);
}
bool EndingPrompt::question(const QString& message) {
    if (!ending_)
        return normal_.question(message);
    say("question while the program ends (answered yes)", message);
    return true;
}
bool EndingPrompt::password(const base::PasswordRequest& request) {
    return ending_ ? stream_.password(request) : normal_.password(request);
}
std::optional<QString> EndingPrompt::textInput(const QString& caption, const QString& label,
                                               const QString& text) {
    return ending_ ? stream_.textInput(caption, label, text) : normal_.textInput(caption, label, text);
}
// A choice asked while the program ends counts as closed: nothing goes on unattended.
int EndingPrompt::choice(const QString& message, const QStringList& buttons) {
    if (!ending_)
        return normal_.choice(message, buttons);
    say("question while the program ends (answered with a stop)", message);
    return -1;
}

} // namespace app
