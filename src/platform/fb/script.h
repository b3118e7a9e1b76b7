#pragma once
// SQL scripts: statements ended by a terminator, with "SET TERM" changing it, as isql reads them.

#include "fb.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace fb {

// Splits a script into statements. The terminator starts as ";" (or the one given) and is
// changed by "SET TERM x ;" lines; quotes and comments never end a statement. Empty statements
// and the SET TERM lines themselves are dropped.
QStringList splitScript(const QString& script, const QString& terminator = QStringLiteral(";"));

class ScriptRunner {
public:
    explicit ScriptRunner(Transaction& transaction) : transaction_(transaction) {}

    // Runs every statement in turn, committing (retaining) after each metadata change; "COMMIT" and "ROLLBACK" act on the transaction; "SET SQL
    // DIALECT" and "SET NAMES" are accepted and skipped (the connection fixes both). The first
    // failing statement raises its error with the statement's text appended.
    void run(const QString& script);

    // Called before each statement; used for progress and logs.
    std::function<void(const QString& statement)> onStatement;

private:
    Transaction& transaction_;
};

} // namespace fb
