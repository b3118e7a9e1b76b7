#include "fbdatasetprovider.h"

#include "data/trmsrv.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/errors.h"
#include "platform/dataset/filterexpression.h"

#include <algorithm>

namespace data {

namespace {

SqlParams toSqlParams(const std::vector<dataset::Param>& params)
{
    SqlParams out;
    out.reserve(params.size());
    for (const auto& p : params)
        out.push_back({p.name, p.value});
    return out;
}

// Errors of the database layer reach the dataset in its own exception type.
template <typename F>
auto translated(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const fb::EDatabaseError& e) {
        throw dataset::EDatabaseError(e.message());
    }
}

} // namespace

template <typename F>
auto FbDataSetProvider::againOnANewConnection(F&& action) -> decltype(action())
{
    // A server restarted since the last action left a dead attachment the program has not noticed
    // yet. An action that meets it before anything of its transaction was written loses nothing:
    // it is made once more, and the next call attaches anew.
    const bool clean = !server_.hasUncommittedWrites(provider_.databaseNumber());
    try {
        return action();
    } catch (const fb::EDatabaseError& e) {
        if (!clean || !fb::isConnectionLost(e.gdsCode()))
            throw;
    }
    return action();
}

QString changedByOthersMessage(const QString& table) {
    if (table.compare(QLatin1String("OFFERS"), Qt::CaseInsensitive) == 0 ||
        table.compare(QLatin1String("CONSTRUCTIONS"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Заказ изменен другим пользователем. Обновите данные и повторите.");
    return QStringLiteral("Запись изменена или удалена другим пользователем. Обновите данные и повторите.");
}

dataset::FieldDef FbDataSetProvider::fieldDef(const fb::ColumnInfo& column)
{
    dataset::FieldDef def;
    def.name = column.alias.isEmpty() ? column.name : column.alias;
    def.required = !column.nullable;
    switch (column.type) {
    case fb::ColumnType::Integer:
        def.type = dataset::FieldType::Integer;
        break;
    case fb::ColumnType::BigInt:
        def.type = dataset::FieldType::BigInt;
        break;
    case fb::ColumnType::Double:
        def.type = dataset::FieldType::Double;
        break;
    case fb::ColumnType::String:
        def.type = dataset::FieldType::String;
        def.size = column.size;
        break;
    case fb::ColumnType::Date:
        def.type = dataset::FieldType::Date;
        break;
    case fb::ColumnType::Time:
        def.type = dataset::FieldType::Time;
        break;
    case fb::ColumnType::TimeStamp:
        def.type = dataset::FieldType::DateTime;
        break;
    case fb::ColumnType::Blob:
        def.type = dataset::FieldType::Blob;
        break;
    case fb::ColumnType::Text:
        def.type = dataset::FieldType::Memo;
        break;
    case fb::ColumnType::Boolean:
        def.type = dataset::FieldType::Boolean;
        break;
    }
    return def;
}

void FbDataSetProvider::takeCommandText(const dataset::FetchRequest& request)
{
    if (!request.commandText.isEmpty() && request.commandText != provider_.commandText())
        provider_.setCommandText(request.commandText);
}

dataset::FetchResult FbDataSetProvider::fetch(const dataset::FetchRequest& request)
{
    return translated([&] {
        takeCommandText(request);
        FetchedRows rows = againOnANewConnection([&] {
            return provider_.fetch(server_.transaction(provider_.databaseNumber()), toSqlParams(request.params));
        });
        dataset::FetchResult out;
        out.fields.reserve(rows.columns.size());
        for (const auto& c : rows.columns)
            out.fields.push_back(fieldDef(c));
        if (provider_.rowFilter().trimmed().isEmpty()) {
            out.rows = std::move(rows.rows);
            return out;
        }
        // The fields of a scratch dataset give the expression its names and types.
        dataset::DataSet scratch(QStringLiteral("rowfilter"));
        for (const auto& f : out.fields)
            scratch.addField(f);
        const auto expression = dataset::FilterExpression::compile(
            provider_.rowFilter(), [&scratch](const QString& n) { return scratch.findField(n); });
        for (auto& row : rows.rows) {
            const auto read = [&](const dataset::Field& f) {
                const int i = scratch.fieldIndex(f);
                return i >= 0 && size_t(i) < row.size() ? row[size_t(i)] : QVariant();
            };
            if (expression->evaluate(read, false))
                out.rows.push_back(std::move(row));
        }
        return out;
    });
}

std::vector<dataset::ApplyResult> FbDataSetProvider::apply(const std::vector<dataset::Change>& changes)
{
    // An apply is whole or nothing, and a failed one keeps every change pending: when the
    // attachment was found dead before the commit (the server dropped whatever the apply had done),
    // the apply is made again once over a new attachment and writes each change once. A commit
    // whose answer was lost is not repeated: it may have been done.
    const bool clean = !server_.hasUncommittedWrites(provider_.databaseNumber());
    bool lostBeforeCommit = false;
    std::vector<dataset::ApplyResult> results = applyOnce(changes, lostBeforeCommit);
    if (clean && lostBeforeCommit) {
        bool again = false;
        results = applyOnce(changes, again);
    }
    return results;
}

std::vector<dataset::ApplyResult> FbDataSetProvider::applyOnce(const std::vector<dataset::Change>& changes,
                                                               bool& lostBeforeCommit)
{
    std::vector<dataset::ApplyResult> results;
    results.reserve(changes.size());
    fb::Transaction* tr = nullptr;
    try {
        tr = &server_.transaction(provider_.databaseNumber());
        // A failed commit must not leave the applied statements in the open transaction, where a
        // retry would write them a second time.
        fb::execute(*tr, QStringLiteral("SAVEPOINT RM_APPLY"));
    } catch (const fb::EDatabaseError& e) {
        lostBeforeCommit = fb::isConnectionLost(e.gdsCode());
        for (size_t i = 0; i < changes.size(); ++i)
            results.push_back({false, e.message(), false, fb::isConnectionLost(e.gdsCode())});
        return results;
    }
    bool any = false;
    for (const auto& change : changes) {
        try {
            const long long touched = provider_.apply(*tr, change);
            const bool emptyUpdate = change.kind == dataset::ChangeKind::Update && change.values.empty();
            if (touched == 0 && change.kind != dataset::ChangeKind::Insert && !emptyUpdate) {
                dataset::ApplyResult r{false, changedByOthersMessage(provider_.tableName())};
                r.changedByOthers = true;
                results.push_back(std::move(r));
                continue;
            }
            results.push_back({true, {}});
            any = true;
        } catch (const fb::EDatabaseError& e) {
            lostBeforeCommit = lostBeforeCommit || fb::isConnectionLost(e.gdsCode());
            results.push_back({false, e.message(), false, fb::isConnectionLost(e.gdsCode())});
        }
    }
    const bool allWritten =
        std::all_of(results.begin(), results.end(), [](const dataset::ApplyResult& r) { return r.ok; });
    if (!allWritten) {
        // One apply is one user action: saved whole or not at all. The changes that went through
        // are taken back and stay pending with the failed ones.
        try {
            fb::execute(*tr, QStringLiteral("ROLLBACK TO SAVEPOINT RM_APPLY"));
            fb::execute(*tr, QStringLiteral("RELEASE SAVEPOINT RM_APPLY"));
        } catch (const fb::EDatabaseError& e) {
            for (auto& r : results)
                if (r.ok)
                    r = {false, e.message(), false, fb::isConnectionLost(e.gdsCode())};
            return results;
        }
        for (auto& r : results)
            if (r.ok)
                r = {false, {}, true};
        return results;
    }
    try {
        // A commit ends the savepoint along with the rest; without one the savepoint is released.
        if (any && provider_.commitAfterApply())
            server_.afterApply(provider_);
        else
            fb::execute(*tr, QStringLiteral("RELEASE SAVEPOINT RM_APPLY"));
    } catch (const fb::EDatabaseError& e) {
        try {
            fb::execute(*tr, QStringLiteral("ROLLBACK TO SAVEPOINT RM_APPLY"));
        } catch (const fb::EDatabaseError&) {
        }
        for (auto& r : results)
            r = {false, e.message(), false, fb::isConnectionLost(e.gdsCode())};
    }
    return results;
}

int FbDataSetProvider::execute(const dataset::FetchRequest& request)
{
    return translated([&] {
        if (!provider_.allowCommandText())
            throw fb::EDatabaseError(QStringLiteral("Провайдер %1 не принимает текст запроса").arg(provider_.name()));
        takeCommandText(request);
        const long long touched = againOnANewConnection([&] {
            return provider_.executeCommand(server_.transaction(provider_.databaseNumber()),
                                            toSqlParams(request.params));
        });
        server_.afterApply(provider_);
        return int(touched);
    });
}

} // namespace data
