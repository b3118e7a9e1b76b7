/*
 * Keeps a table in memory and serves it as a dataset provider: it hands out the rows, answers
 * command texts through the replaceable query function and applies changes to the stored rows.
 * Every stored row has one value per entry of fields_, in the same order and in that column's
 * storage form. Lookups compare values by column type and rely on this. Changes are applied one by
 * one, each with its own result, and no change is undone when another fails.
 */
#include "inmemoryprovider.h"

#include "errors.h"

namespace dataset {

// The default for providers that do not override it: commands are refused with an exception.
int Provider::execute(const FetchRequest&) {
    throw EDatabaseError(QStringLiteral("Провайдер %1 не выполняет команды").arg(name()));
}

InMemoryProvider::InMemoryProvider(QString name, std::vector<FieldDef> fields,
                                   std::vector<std::vector<QVariant>> rows)
    : name_(std::move(name)), fields_(std::move(fields)) {
    rows_.reserve(rows.size());
    // addRow converts by fields_, which the initializer list has already filled.
    for (auto& r : rows)
        addRow(std::move(r));
}

void InMemoryProvider::addRow(std::vector<QVariant> row) {
    // A short row is filled up with nulls and a long one is cut: with three fields, {1} becomes 1,
    // null, null. A value that does not convert throws before the row is stored.
    row.resize(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i)
        row[i] = convertValue(row[i], fields_[i].type, fields_[i].name);
    rows_.push_back(std::move(row));
}

int InMemoryProvider::column(const QString& name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    // Callers must test for -1 before using the result as an index.
    return -1;
}

FetchResult InMemoryProvider::fetch(const FetchRequest& request) {
    // An empty command text asks for the table itself; any other text needs the query function.
    if (!request.commandText.isEmpty()) {
        if (!query)
            throw EDatabaseError(QStringLiteral("Провайдер %1 не принимает текст запроса").arg(name_));
        return query(request);
    }
    return FetchResult{fields_, rows_};
}

int InMemoryProvider::execute(const FetchRequest& request) {
    if (!query)
        return Provider::execute(request);
    // The number of rows the query function returns stands for the number of affected rows.
    return int(query(request).rows.size());
}

std::optional<std::size_t> InMemoryProvider::findRow(const std::vector<FieldValue>& key) const {
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        // An empty key matches no row; otherwise a change without key values would hit the first
        // row of the table.
        bool match = !key.empty();
        for (const FieldValue& k : key) {
            const int c = column(k.field);
            if (c < 0 || compareValues(rows_[r][c], convertValue(k.value, fields_[c].type, k.field),
                                       fields_[c].type) != 0) {
                match = false;
                break;
            }
        }
        if (match)
            return r;
    }
    return std::nullopt;
}

std::optional<QVariant> InMemoryProvider::valueOf(const QVariant& key, const QString& field) const {
    // The search uses the first key column, or column 0 when none is marked as key. With a key of
    // several columns this finds the first row that has the given value in the first of them.
    int keyColumn = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].key) {
            keyColumn = int(i);
            break;
        }
    const int c = column(field);
    if (c < 0 || fields_.empty())
        return std::nullopt;
    const auto r = findRow({{fields_[keyColumn].name, key}});
    if (!r)
        return std::nullopt;
    // A null cell comes back as a present but invalid QVariant, while nullopt means that the row
    // or the column was not found.
    return rows_[*r][c];
}

// Carries out one change and returns an empty text on success, otherwise the error message. Rows
// are built or altered in a local copy and stored last, so a refused change leaves the table as it
// was.
QString InMemoryProvider::applyOne(const Change& c) {
    try {
        switch (c.kind) {
        case ChangeKind::Insert: {
            // Columns the change does not name stay null, so the required check below catches
            // omitted columns as well as empty ones.
            std::vector<QVariant> row(fields_.size());
            for (const FieldValue& v : c.values) {
                const int col = column(v.field);
                if (col < 0)
                    return QStringLiteral("Столбец %1 не найден").arg(v.field);
                row[col] = convertValue(v.value, fields_[col].type, v.field);
            }
            std::vector<FieldValue> key;
            for (std::size_t i = 0; i < fields_.size(); ++i) {
                if (fields_[i].required && isNullValue(row[i]))
                    return QStringLiteral("Столбец %1 не может быть пустым").arg(fields_[i].name);
                if (fields_[i].key)
                    key.push_back({fields_[i].name, row[i]});
            }
            // A table without key columns accepts duplicates, as there is nothing to compare.
            if (!key.empty() && findRow(key))
                return QStringLiteral("Нарушение уникального ключа таблицы %1").arg(name_);
            rows_.push_back(std::move(row));
            return {};
        }
        case ChangeKind::Update: {
            // The row must still hold the previous values as well as the key. If the change was
            // made from NAME 'A' and the row now has 'B', nothing is found and the update is
            // refused instead of overwriting the other edit.
            std::vector<FieldValue> unchanged = c.key;
            unchanged.insert(unchanged.end(), c.previous.begin(), c.previous.end());
            const auto r = findRow(unchanged);
            if (!r)
                return QStringLiteral("Запись не найдена или изменена другим пользователем");
            std::vector<QVariant> row = rows_[*r];
            for (const FieldValue& v : c.values) {
                const int col = column(v.field);
                if (col < 0)
                    return QStringLiteral("Столбец %1 не найден").arg(v.field);
                row[col] = convertValue(v.value, fields_[col].type, v.field);
                if (fields_[col].required && isNullValue(row[col]))
                    return QStringLiteral("Столбец %1 не может быть пустым").arg(fields_[col].name);
            }
            rows_[*r] = std::move(row);
            return {};
        }
        case ChangeKind::Delete: {
            const auto r = findRow(c.key);
            if (!r)
                return QStringLiteral("Запись не найдена или изменена другим пользователем");
            rows_.erase(rows_.begin() + std::ptrdiff_t(*r));
            return {};
        }
        }
    } catch (const EDatabaseError& e) {
        // A value that does not convert becomes the error of this change alone, so the rest of the
        // batch still runs.
        return e.message();
    }
    return {};
}

// Gives one result per change, in the same order. Later changes see the effect of earlier ones: a
// row inserted first can be updated by the next change.
std::vector<ApplyResult> InMemoryProvider::apply(const std::vector<Change>& changes) {
    ++applyCalls;
    std::vector<ApplyResult> results;
    results.reserve(changes.size());
    for (const Change& c : changes) {
        if (rejectChange) {
            // A refusal from rejectChange takes the place of applying, so the table is not touched
            // for that change.
            if (auto refusal = rejectChange(c)) {
                results.push_back({false, *refusal});
                continue;
            }
        }
        const QString error = applyOne(c);
        results.push_back({error.isEmpty(), error});
    }
    return results;
}

} // namespace dataset
