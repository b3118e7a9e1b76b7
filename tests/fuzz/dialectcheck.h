#pragma once
// A script's text from anywhere (a USERPARAMS row, a file in SCRIPTS) compiled and run under the
// bounds the program runs scripts with: it may fail to compile or stop with a message, never crash
// or hang the program.
#include "platform/script/pascalengine.h"

#include <QByteArray>
#include <QString>

namespace fuzzcheck {

// One engine: compile and run, then the engine goes (a sound program is kept for the next one).
inline bool CheckDialectRun(const QByteArray& bytes) {
    namespace pas = script::pascal;
    pas::RunLimits limits;
    // The program's own bounds, less steps and time so that each input is quick; a runaway
    // input stops on them as it would stop in the program.
    limits.steps = 200'000;
    limits.wallClock = std::chrono::seconds(5);
    limits.memoryBytes = 64u * 1024 * 1024;
    pas::Engine engine(limits);
    engine.setSourceName(QStringLiteral("Сценарий 1 (файл SCRIPTS\\fuzz.pas)"));
    if (const auto error = engine.compile(QString::fromUtf8(bytes)))
        return error->startsWith(QStringLiteral("Сценарий 1 (файл SCRIPTS\\fuzz.pas)"));
    try {
        engine.run();
    } catch (const pas::EScriptFailure& f) {
        return f.message().startsWith(QStringLiteral("Сценарий 1 (файл SCRIPTS\\fuzz.pas)"));
    } catch (const pas::ERunFault&) {
        return true; // a value the declared type refuses
    }
    (void)engine.variable(QStringLiteral("R"));
    return true;
}

// Twice, as a script run once per batch is: the second engine takes the program the first kept.
inline bool CheckDialectInput(const QByteArray& bytes) {
    return CheckDialectRun(bytes) && CheckDialectRun(bytes);
}

} // namespace fuzzcheck
