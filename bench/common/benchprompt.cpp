/*
 * Prints messages as UTF-8 lines on stderr; a warning leaves the error count unchanged.
 */
#include "benchprompt.h"

#include <cstdio>

namespace bench {

void BenchPrompt::warning(const QString& m) {
    std::fprintf(stderr, "%s\n", m.toUtf8().constData());
}

void BenchPrompt::error(const QString& m) {
    ++errors;
    std::fprintf(stderr, "%s\n", m.toUtf8().constData());
}

} // namespace bench
