#pragma once
// One run of a stored script in Lua 5.4. A host is made for one run and dropped after it, so
// nothing a script leaves behind reaches the next one. The script sees the base, string, table,
// math, utf8 and coroutine libraries, without io, os, package, debug or code loading, and the
// functions the program registers. Instructions (in every coroutine), memory (the script's own and
// what the program keeps for it) and time are capped, so a runaway script stops with an error that
// no pcall or coroutine.resume can catch. Time spent inside the program's functions (a dialog
// waiting for the user, a query) does not count against the script.

#include "value.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

struct lua_State;

namespace script {

using Function = std::function<Values(const Values& args)>;

struct Limits {
    long long instructions = 2'000'000'000; // VM instructions per run
    std::size_t memoryBytes = 512u * 1024 * 1024;
    std::chrono::milliseconds wallClock = std::chrono::minutes(10); // from the start of run()
};

class Host {
public:
    explicit Host(Limits limits = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Compiles the text. On a syntax error gives the message, which names the line.
    std::optional<QString> compile(const QString& source,
                                   const QString& chunkName = QStringLiteral("script"));

    // Global variables; set before run, read after it.
    void setVariable(const QString& name, const Value& value);
    Value variable(const QString& name);

    void registerFunction(const QString& name, Function f);

    // Runs what compile() accepted. Throws EScriptError with the script's error, or with the limit
    // that stopped it.
    void run();

    // Lines the script printed with print().
    const QStringList& output() const { return output_; }
    long long instructionsUsed() const { return instructions_; }

    // Memory the program keeps on the script's behalf (string lists, workbook cells) counts against
    // the same cap as the script's own. A positive change past the cap stops the run and throws
    // EScriptError; a negative one gives memory back.
    void accountKeptMemory(std::ptrdiff_t bytes);
    // The host whose run() is under way on this thread, or null: lets the program's functions
    // charge what they keep without being handed the host.
    static Host* running();

    struct State; // shared with the C side of the bridge

private:
    std::unique_ptr<State> state_;
    lua_State* L_ = nullptr;
    bool compiled_ = false;
    QStringList output_;
    long long instructions_ = 0;
};

} // namespace script
