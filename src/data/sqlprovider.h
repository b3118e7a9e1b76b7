#pragma once
// The server side of one provider ("dsp_" + name): the SQL source that fills a client dataset
// and the target that applies its inserts, updates and deletes. Values always travel as bound
// parameters; names that go into SQL text are checked to be plain identifiers.

#include "platform/dataset/provider.h"
#include "platform/fb/fb.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace data {

struct FetchedRows {
    std::vector<fb::ColumnInfo> columns;
    std::vector<std::vector<QVariant>> rows;
};

// A value for a parameter of a statement: by name (":NAME"), or, with an empty name, the next
// positional "?".
struct SqlParam {
    QString name;
    QVariant value;
};
using SqlParams = std::vector<SqlParam>;

// One parent filter "FIELD=value" of a table component.
struct ParentFilter {
    QString field;
    QVariant value;
};

class SqlProvider {
public:
    enum class Kind { Table, Query };

    // Table provider over `tableName`, or query provider with a fixed or empty SQL text.
    SqlProvider(QString name, Kind kind, QString source, int databaseNumber, bool commitAfterApply,
                bool allowCommandText);

    const QString& name() const { return name_; }
    Kind kind() const { return kind_; }
    int databaseNumber() const { return databaseNumber_; }
    const QString& tableName() const { return source_; } // for tables
    bool commitAfterApply() const { return commitAfterApply_; }
    bool allowCommandText() const { return allowCommandText_; }

    // The SQL that a command-text client dataset passes in (only where allowed).
    void setCommandText(const QString& sql);
    const QString& commandText() const { return commandText_; }

    // A filter expression over the rows read (the syntax of client dataset filters), kept on the
    // server side so that the client datasets never see the other rows. It never becomes SQL.
    void setRowFilter(const QString& expression) { rowFilter_ = expression; }
    const QString& rowFilter() const { return rowFilter_; }

    void setParentFilter(std::optional<ParentFilter> filter) { filter_ = std::move(filter); }
    const std::optional<ParentFilter>& parentFilter() const { return filter_; }

    // The statement that fills the dataset.
    QString selectSql() const;

    FetchedRows fetch(fb::Transaction& transaction, const SqlParams& params = {}) const;
    // Runs the command text (an update or DDL through a query provider).
    long long executeCommand(fb::Transaction& transaction, const SqlParams& params = {}) const;

    // Applies one change of a client dataset to the table; returns the rows it touched.
    long long apply(fb::Transaction& transaction, const dataset::Change& change) const;

private:
    static void bindParams(fb::Statement& s, const SqlParams& params, int firstPositional);

    QString name_;
    Kind kind_;
    QString source_;
    int databaseNumber_;
    bool commitAfterApply_;
    bool allowCommandText_;
    QString commandText_;
    std::optional<ParentFilter> filter_;
    QString rowFilter_;
};

// Checks a name before it becomes part of SQL text; throws fb::EDatabaseError otherwise.
const QString& checkedIdentifier(const QString& name);

} // namespace data
