#pragma once
// One run of a stored script in Lua 5.4. A host is made for one run and dropped after it, so
// nothing a script leaves behind reaches the next one. The script sees the base, string, table,
// math and utf8 libraries, without io, os, package, debug or code loading, and the functions the
// program registers. Instructions and memory are capped, so a runaway script stops with an error.

#include "value.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

struct lua_State;

namespace script {

using Function = std::function<Values(const Values& args)>;

struct Limits {
    long long instructions = 2'000'000'000; // VM instructions per run
    std::size_t memoryBytes = 512u * 1024 * 1024;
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

    struct State; // shared with the C side of the bridge

private:
    std::unique_ptr<State> state_;
    lua_State* L_ = nullptr;
    bool compiled_ = false;
    QStringList output_;
    long long instructions_ = 0;
};

} // namespace script
