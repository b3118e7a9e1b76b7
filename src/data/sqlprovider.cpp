/*
 * Turns a provider's settings into statements and runs them in a transaction the caller supplies;
 * nothing here commits. Reading goes from selectSql through bindParams to fetch, which copies all
 * rows into memory, while apply writes one change back to a table source. Positional parameters
 * share one numbering with the parent filter, so selectSql and fetch must agree on its place.
 */
#include "sqlprovider.h"

#include "platform/dataset/errors.h"
#include "platform/dataset/sqlstatement.h"
#include "platform/text/text.h"

namespace data {

// Returns its own argument, so a check can stand inside the expression that builds the SQL. The
// reference lives as long as the name passed in.
const QString& checkedIdentifier(const QString& name)
{
    if (!text::isPlainIdentifier(name))
        throw fb::EDatabaseError(QStringLiteral("Недопустимое имя в запросе: %1").arg(name));
    return name;
}

SqlProvider::SqlProvider(QString name, Kind kind, QString source, int databaseNumber, bool commitAfterApply,
                         bool allowCommandText)
    : name_(std::move(name)), kind_(kind), source_(std::move(source)), databaseNumber_(databaseNumber),
      commitAfterApply_(commitAfterApply), allowCommandText_(allowCommandText)
{
    // A table name is checked once here, which is why selectSql can insert source_ without a
    // further check.
    if (kind_ == Kind::Table)
        checkedIdentifier(source_);
    else
        commandText_ = source_;
}

void SqlProvider::setCommandText(const QString& sql)
{
    if (!allowCommandText_)
        throw fb::EDatabaseError(QStringLiteral("Провайдер %1 не принимает текст запроса").arg(name_));
    commandText_ = sql;
}

QString SqlProvider::selectSql() const
{
    if (kind_ == Kind::Query)
        return commandText_;
    QString sql = QStringLiteral("select * from %1").arg(source_);
    // The value stays out of the text: fetch binds it to this question mark as parameter 0.
    if (filter_)
        sql += QStringLiteral(" where %1 = ?").arg(checkedIdentifier(filter_->field));
    return sql;
}

void SqlProvider::bindParams(fb::Statement& s, const SqlParams& params, int firstPositional)
{
    int position = firstPositional;
    // Named values do not use up a position, and a name the statement lacks is skipped. Starting
    // at 1, the list unnamed A, named X, unnamed B puts A at 1 and B at 2.
    for (const SqlParam& p : params) {
        if (p.name.isEmpty())
            s.bind(position++, p.value);
        else if (s.hasParameter(p.name))
            s.bind(p.name, p.value);
    }
}

FetchedRows SqlProvider::fetch(fb::Transaction& transaction, const SqlParams& params) const
{
    const QString sql = selectSql();
    if (sql.trimmed().isEmpty())
        throw fb::EDatabaseError(QStringLiteral("Провайдер %1: пустой текст запроса").arg(name_));
    fb::Statement s(transaction, sql);
    const bool filtered = kind_ == Kind::Table && filter_;
    if (filtered)
        s.bind(0, filter_->value);
    bindParams(s, params, filtered ? 1 : 0);
    s.execute();
    FetchedRows out;
    for (int i = 0; i < s.columnCount(); ++i)
        out.columns.push_back(s.column(i));
    while (s.next()) {
        std::vector<QVariant> row(size_t(s.columnCount()));
        for (int i = 0; i < s.columnCount(); ++i)
            row[size_t(i)] = s.value(i);
        out.rows.push_back(std::move(row));
    }
    return out;
}

long long SqlProvider::executeCommand(fb::Transaction& transaction, const SqlParams& params) const
{
    if (commandText_.trimmed().isEmpty())
        throw fb::EDatabaseError(QStringLiteral("Провайдер %1: пустой текст запроса").arg(name_));
    fb::Statement s(transaction, commandText_);
    bindParams(s, params, 0);
    s.execute();
    return s.rowsAffected();
}

long long SqlProvider::apply(fb::Transaction& transaction, const dataset::Change& change) const
{
    if (kind_ != Kind::Table)
        throw fb::EDatabaseError(QStringLiteral("Провайдер %1 не принимает изменения").arg(name_));
    dataset::Statement st;
    try {
        st = dataset::statementFor(source_, change);
    } catch (const dataset::EDatabaseError& e) {
        // Translated so that callers meet the same exception type as for errors of the engine.
        throw fb::EDatabaseError(e.message());
    }
    // An empty statement means the change has nothing to write, reported as 0 rows.
    if (st.sql.isEmpty())
        return 0;
    fb::Statement s(transaction, st.sql);
    for (size_t i = 0; i < st.params.size(); ++i)
        s.bind(int(i), st.params[i]);
    s.execute();
    return s.rowsAffected();
}

} // namespace data
