#include "sqlprovider.h"

namespace data {

const QString& checkedIdentifier(const QString& name)
{
    if (!fb::isPlainIdentifier(name))
        throw fb::EDatabaseError(QStringLiteral("Недопустимое имя в запросе: %1").arg(name));
    return name;
}

SqlProvider::SqlProvider(QString name, Kind kind, QString source, int databaseNumber, bool commitAfterApply,
                         bool allowCommandText)
    : name_(std::move(name)), kind_(kind), source_(std::move(source)), databaseNumber_(databaseNumber),
      commitAfterApply_(commitAfterApply), allowCommandText_(allowCommandText)
{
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
    if (filter_)
        sql += QStringLiteral(" where %1 = ?").arg(checkedIdentifier(filter_->field));
    return sql;
}

void SqlProvider::bindParams(fb::Statement& s, const SqlParams& params, int firstPositional)
{
    int position = firstPositional;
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

QString SqlProvider::whereClause(const std::map<QString, QVariant>& key, std::vector<QVariant>& binds)
{
    QStringList parts;
    for (const auto& [field, value] : key) {
        if (value.isNull()) {
            parts << QStringLiteral("%1 is null").arg(checkedIdentifier(field));
        } else {
            parts << QStringLiteral("%1 = ?").arg(checkedIdentifier(field));
            binds.push_back(value);
        }
    }
    if (parts.isEmpty())
        throw fb::EDatabaseError(QStringLiteral("Нет ключа для изменения записи"));
    return parts.join(QStringLiteral(" and "));
}

namespace {

// Tables without a key field identify a row by all its old values; blob columns cannot be
// compared, so they are left out of the condition.
std::map<QString, QVariant> comparableKey(const std::map<QString, QVariant>& key)
{
    std::map<QString, QVariant> out;
    for (const auto& [field, value] : key)
        if (value.typeId() != QMetaType::QByteArray)
            out.emplace(field, value);
    return out;
}

QString targetTable(const SqlProvider& p)
{
    if (p.kind() != SqlProvider::Kind::Table)
        throw fb::EDatabaseError(QStringLiteral("Провайдер %1 не принимает изменения").arg(p.name()));
    return p.tableName();
}

} // namespace

long long SqlProvider::applyInsert(fb::Transaction& transaction, const std::map<QString, QVariant>& values) const
{
    const QString table = targetTable(*this);
    QStringList fields, marks;
    std::vector<QVariant> binds;
    for (const auto& [field, value] : values) {
        fields << checkedIdentifier(field);
        marks << QStringLiteral("?");
        binds.push_back(value);
    }
    if (fields.isEmpty())
        return 0;
    fb::Statement s(transaction, QStringLiteral("insert into %1 (%2) values (%3)")
                                     .arg(table, fields.join(u','), marks.join(u',')));
    for (size_t i = 0; i < binds.size(); ++i)
        s.bind(int(i), binds[i]);
    s.execute();
    return s.rowsAffected();
}

long long SqlProvider::applyUpdate(fb::Transaction& transaction, const std::map<QString, QVariant>& key,
                                   const std::map<QString, QVariant>& values) const
{
    const QString table = targetTable(*this);
    if (values.empty())
        return 0;
    QStringList sets;
    std::vector<QVariant> binds;
    for (const auto& [field, value] : values) {
        sets << QStringLiteral("%1 = ?").arg(checkedIdentifier(field));
        binds.push_back(value);
    }
    const QString where = whereClause(comparableKey(key), binds);
    fb::Statement s(transaction, QStringLiteral("update %1 set %2 where %3").arg(table, sets.join(u','), where));
    for (size_t i = 0; i < binds.size(); ++i)
        s.bind(int(i), binds[i]);
    s.execute();
    return s.rowsAffected();
}

long long SqlProvider::applyDelete(fb::Transaction& transaction, const std::map<QString, QVariant>& key) const
{
    const QString table = targetTable(*this);
    std::vector<QVariant> binds;
    const QString where = whereClause(comparableKey(key), binds);
    fb::Statement s(transaction, QStringLiteral("delete from %1 where %2").arg(table, where));
    for (size_t i = 0; i < binds.size(); ++i)
        s.bind(int(i), binds[i]);
    s.execute();
    return s.rowsAffected();
}

} // namespace data
