#pragma once
// Lexer, parser and name resolution of the Pascal dialect: source text to a compiled Program.

#include "pascalengine.h"
#include "pascalsyntax.h"

#include <memory>
#include <stdexcept>

namespace script::pascal {

class ECompileError : public std::runtime_error {
public:
    ECompileError(const QString& message, Position where)
        : std::runtime_error(message.toStdString()), message_(message), where_(where) {}
    const QString& message() const { return message_; }
    Position where() const { return where_; }

private:
    QString message_;
    Position where_;
};

// Throws ECompileError. The program's first global is DecimalSeparator.
std::unique_ptr<Program> compileProgram(const QString& source, const SystemNames& names, int maxNesting);

} // namespace script::pascal
