/*
 * Turns one dataset change, or a command text with named parameters, into SQL with "?" marks and a
 * list of values. Both paths build text and list together, because the database matches marks and
 * values purely by position. statementFor writes names into the text, since they cannot be bound,
 * and passes each through checked first. bindParams scans the caller's text once and copies quoted
 * parts and comments untouched.
 */
#include "sqlstatement.h"

#include "errors.h"
#include "platform/text/text.h"

namespace dataset {

bool isPlainIdentifier(const QString& name) { return text::isPlainIdentifier(name); }

namespace {

// Returns its own argument, so a name can be checked in the middle of the expression that adds it
// to the SQL.
const QString& checked(const QString& name) {
    if (!isPlainIdentifier(name))
        throw EDatabaseError(QStringLiteral("Недопустимое имя в запросе: «%1»").arg(name), name);
    return name;
}

void appendWhere(Statement& st, const Change& change) {
    // Without this refusal the UPDATE or DELETE would go out with no key condition and could touch
    // the whole table.
    if (change.key.empty())
        throw EDatabaseError(QStringLiteral("Изменение без ключа записи не может быть сохранено"));
    st.sql += QStringLiteral(" WHERE ");
    for (std::size_t i = 0; i < change.key.size(); ++i) {
        const FieldValue& k = change.key[i];
        if (i > 0)
            st.sql += QStringLiteral(" AND ");
        st.sql += checked(k.field);
        // In SQL "= NULL" is never true, so a null key value needs IS NULL; it then adds no mark
        // and no parameter.
        if (isNullValue(k.value)) {
            st.sql += QStringLiteral(" IS NULL");
        } else {
            st.sql += QStringLiteral(" = ?");
            st.params.push_back(k.value);
        }
    }
}

} // namespace

Statement statementFor(const QString& table, const Change& change) {
    checked(table);
    Statement st;
    switch (change.kind) {
    case ChangeKind::Insert: {
        QStringList columns, marks;
        for (const FieldValue& v : change.values) {
            columns << checked(v.field);
            marks << QStringLiteral("?");
            st.params.push_back(v.value);
        }
        if (columns.isEmpty())
            throw EDatabaseError(QStringLiteral("Пустая запись не может быть сохранена в %1").arg(table));
        st.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        return st;
    }
    case ChangeKind::Update: {
        if (change.values.empty())
            return {};
        QStringList sets;
        for (const FieldValue& v : change.values) {
            sets << checked(v.field) + QStringLiteral(" = ?");
            st.params.push_back(v.value);
        }
        st.sql = QStringLiteral("UPDATE %1 SET %2").arg(table, sets.join(QStringLiteral(", ")));
        // Values go in as SET, then key, then previous. Changing NAME from A to B for ID 7 gives
        // "SET NAME = ? WHERE ID = ? AND NAME = ?" with B, 7, A.
        appendWhere(st, change);
        // Only while the changed columns still hold what was read: another user's change is
        // never overwritten unseen.
        for (const FieldValue& p : change.previous) {
            st.sql += QStringLiteral(" AND ") + checked(p.field);
            if (isNullValue(p.value)) {
                st.sql += QStringLiteral(" IS NULL");
            } else {
                st.sql += QStringLiteral(" = ?");
                st.params.push_back(p.value);
            }
        }
        return st;
    }
    case ChangeKind::Delete:
        st.sql = QStringLiteral("DELETE FROM %1").arg(table);
        appendWhere(st, change);
        return st;
    }
    return st;
}

Statement bindParams(const QString& sql, const std::vector<Param>& params) {
    Statement st;
    st.sql.reserve(sql.size());
    std::size_t positional = 0;
    // Steps over named parameters, so both kinds may be mixed in one list. With X=1, an unnamed 2
    // and an unnamed 3, the first "?" takes 2 and the second 3; a further "?" throws.
    auto nextPositional = [&]() -> QVariant {
        while (positional < params.size() && !params[positional].name.isEmpty())
            ++positional;
        if (positional >= params.size())
            throw EDatabaseError(QStringLiteral("Не хватает значения параметра запроса"));
        return params[positional++].value;
    };
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // Quoted text or identifier, copied as it stands.
            const qsizetype j = text::sqlClosingQuote(sql, i);
            st.sql += sql.mid(i, j + 1 - i);
            i = j + 1;
        } else if (const qsizetype end = text::sqlCommentEnd(sql, i); end > i) {
            st.sql += sql.mid(i, end - i);
            i = end;
        } else if (c == u'?') {
            st.params.push_back(nextPositional());
            st.sql += c;
            ++i;
        } else if (c == u':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            // The name runs on through letters, digits, "_" and "$". A name used twice adds its
            // value twice, because each use becomes a "?" of its own.
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$'))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            const Param* found = nullptr;
            for (const Param& p : params)
                if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
                    found = &p;
                    break;
                }
            if (!found)
                throw EDatabaseError(QStringLiteral("Не задан параметр запроса «%1»").arg(name), name);
            st.params.push_back(found->value);
            st.sql += u'?';
            i = j;
        } else {
            // A colon not followed by a letter or "_" also lands here and stays in the text.
            st.sql += c;
            ++i;
        }
    }
    return st;
}

} // namespace dataset
