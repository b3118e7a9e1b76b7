#pragma once
// A provider over a table held in memory: for local datasets, tests and benchmarks.

#include "provider.h"

#include <functional>
#include <optional>

namespace dataset {

class InMemoryProvider : public Provider {
public:
    InMemoryProvider(QString name, std::vector<FieldDef> fields,
                     std::vector<std::vector<QVariant>> rows = {});

    QString name() const override { return name_; }
    bool allowsCommandText() const override { return bool(query); }
    FetchResult fetch(const FetchRequest& request) override;
    std::vector<ApplyResult> apply(const std::vector<Change>& changes) override;
    int execute(const FetchRequest& request) override;

    const std::vector<FieldDef>& fields() const { return fields_; }
    const std::vector<std::vector<QVariant>>& rows() const { return rows_; }
    std::vector<std::vector<QVariant>>& rows() { return rows_; }
    void addRow(std::vector<QVariant> row);
    // The value of a column in the row whose first key column equals key.
    std::optional<QVariant> valueOf(const QVariant& key, const QString& field) const;

    // Lets a test refuse a change as a database would: return an error text to refuse it.
    std::function<std::optional<QString>(const Change&)> rejectChange;
    // Answers command texts; without it the provider serves only its own table.
    std::function<FetchResult(const FetchRequest&)> query;
    // Counts of apply calls and of changes received, for tests.
    int applyCalls = 0;

private:
    int column(const QString& name) const;
    std::optional<std::size_t> findRow(const std::vector<FieldValue>& key) const;
    QString applyOne(const Change& c);

    QString name_;
    std::vector<FieldDef> fields_;
    std::vector<std::vector<QVariant>> rows_;
};

} // namespace dataset
