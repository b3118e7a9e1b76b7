#pragma once
// The provider interface: what a client dataset needs from the database side.
//
// A provider reads one table or query and applies a dataset's pending changes to it. The dataset
// calls only fetch, apply and execute; how the provider talks to the database, which transaction it
// uses and whether it commits after applying are its own business.
//
// Contract for implementers:
// - fetch returns the column definitions and every row; each row holds one value per column, in the
//   storage form of the column's type (see FieldType: int, qlonglong, double, QString, QDate, QTime,
//   QDateTime, QByteArray, bool; an invalid QVariant is NULL). Mark primary-key columns with
//   FieldDef::key so that updates and deletes find their row; without any, the dataset uses a
//   column named ID, and without that every non-blob column.
// - apply receives the changes in the order they were made and returns one ApplyResult per change,
//   in the same order. A change that fails (including an update or delete that touched no row:
//   the row was changed or deleted by another user) carries the database's error text; the others
//   are done. The provider never builds SQL text out of values: it binds them as parameters.
// - Field names in changes are the dataset's; match them with the columns ignoring case.
// - Errors that stop a fetch or execute as a whole are thrown as dataset::EDatabaseError with the
//   database's own message.

#include "field.h"

#include <QString>
#include <QVariant>
#include <vector>

namespace dataset {

// A value bound to a parameter of a command text. Command texts name parameters as :NAME; a
// parameter without a name binds the next "?" in order.
struct Param {
    QString name;
    QVariant value;
};

struct FetchRequest {
    QString commandText; // empty: the provider's own table or query
    std::vector<Param> params;
};

struct FetchResult {
    std::vector<FieldDef> fields;
    std::vector<std::vector<QVariant>> rows;
};

struct FieldValue {
    QString field;
    QVariant value;
};

enum class ChangeKind { Insert, Update, Delete };

struct Change {
    ChangeKind kind = ChangeKind::Update;
    // Update and delete: the key columns with the values the row had when it was read.
    // A null value means the column IS NULL.
    std::vector<FieldValue> key;
    // Insert: every column with a non-null value. Update: the columns that changed, with the
    // new values (a null value sets the column to NULL). Delete: empty.
    std::vector<FieldValue> values;
    // Update: the changed columns (texts and pictures too) with the values they had when the row
    // was read. The row is written only while it still holds them: a row another user changed
    // meanwhile is refused, never overwritten.
    std::vector<FieldValue> previous{};
};

struct ApplyResult {
    bool ok = true;
    QString error; // the database's message when !ok
    // Not written because another change of the same apply failed: one apply is saved whole or
    // not at all, so the change stays pending for the next apply.
    bool heldBack = false;
    bool connectionLost = false; // the database could not be reached; nothing is wrong with the row
    bool changedByOthers = false; // the row is no longer as it was read (or is gone)
};

class Provider {
public:
    virtual ~Provider() = default;

    // The provider's name, "dsp_" followed by its table or query name.
    virtual QString name() const = 0;
    // Whether fetch and execute accept a command text of the caller's.
    virtual bool allowsCommandText() const { return false; }

    virtual FetchResult fetch(const FetchRequest& request) = 0;
    virtual std::vector<ApplyResult> apply(const std::vector<Change>& changes) = 0;
    // Runs a statement that returns no rows; returns the number of rows it touched.
    // Providers that do not accept command texts throw EDatabaseError.
    virtual int execute(const FetchRequest& request);
};

} // namespace dataset
