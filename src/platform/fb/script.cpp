/*
 * Turns an SQL script into separate statements and runs them one by one in the caller's
 * transaction. The whole text is split before the first statement runs, so the runner sees only
 * trimmed statements, free of comments and terminators. Data changes made after the last commit
 * stay pending, and the caller has to commit them.
 */
#include "script.h"

#include "platform/text/text.h"

#include <QRegularExpression>

namespace fb {

namespace {

// Matched against a whole statement whose own terminator is already cut off: under ";" the line
// "SET TERM ^ ;" arrives as "SET TERM ^" and captures "^". The new terminator has at least one
// character, which the splitter needs to move forward.
const QRegularExpression& setTermPattern()
{
    static const QRegularExpression re(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

QStringList splitScript(const QString& script, const QString& terminator)
{
    QStringList out;
    QString term = terminator;
    QString current;
    const int n = int(script.size());
    auto flush = [&] {
        const QString statement = current.trimmed();
        current.clear();
        if (statement.isEmpty())
            return;
        const auto m = setTermPattern().match(statement);
        if (m.hasMatch()) {
            term = m.captured(1);
            return;
        }
        out << statement;
    };
    for (int i = 0; i < n;) {
        const QChar c = script[i];
        // Quotes are tested first, so a ";" or "--" inside a literal is copied as it stands.
        if (c == u'\'' || c == u'"') {
            const int j = int(text::sqlClosingQuote(script, i));
            current += script.mid(i, j - i + 1);
            i = j + 1;
        } else if (const int end = int(text::sqlCommentEnd(script, i)); end > i) {
            // Comments do not reach the server; a block comment still parts the words around it
            // (a line comment's line break does that).
            if (script[i + 1] == u'*')
                current += u' ';
            i = end;
        } else if (script.mid(i, term.size()) == term) {
            flush();
            i += int(term.size());
        } else {
            current += c;
            ++i;
        }
    }
    // A last statement without a terminator still counts.
    flush();
    return out;
}

void ScriptRunner::run(const QString& script)
{
    static const QRegularExpression skip(QStringLiteral("^SET\\s+(SQL\\s+DIALECT|NAMES|AUTODDL)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ddl(
        QStringLiteral("^(CREATE|ALTER|DROP|RECREATE|DECLARE|GRANT|REVOKE|COMMENT|SET\\s+GENERATOR)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& statement : splitScript(script)) {
        if (onStatement)
            onStatement(statement);
        const QString upper = statement.toUpper();
        if (upper == u"COMMIT" || upper == u"COMMIT WORK") {
            transaction_.commitRetaining();
            continue;
        }
        if (upper == u"ROLLBACK" || upper == u"ROLLBACK WORK") {
            transaction_.rollback();
            transaction_.start();
            continue;
        }
        if (skip.match(statement).hasMatch())
            continue;
        // The commit sits inside the try so that an error raised only at commit also carries the
        // statement's text. It makes earlier data changes permanent too: a later ROLLBACK cannot
        // undo an INSERT that came before a CREATE.
        try {
            transaction_.database().executeImmediate(transaction_, statement);
            // Metadata changes are committed at once, as isql's auto-DDL does, so that later
            // statements of the same script can use them.
            if (ddl.match(statement).hasMatch())
                transaction_.commitRetaining();
        } catch (const EDatabaseError& e) {
            throw EDatabaseError(e.message() + QStringLiteral("\n") + statement, e.gdsCode());
        }
    }
}

} // namespace fb
