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
bool StreamPrompt::password(const PasswordRequest& request) {
    say("password refused, nobody to type it", request.caption);
    return false;
}

} // namespace app
