#pragma once
// SQL text for providers that talk to a database: the parameterised INSERT, UPDATE or DELETE of one
// dataset change, and named parameters (:NAME) turned into positional ones ("?").
// Values never enter the text; they travel in Statement::params in the order of the "?" marks.

#include "provider.h"

namespace dataset {

struct Statement {
    QString sql;
    std::vector<QVariant> params;
};

// Throws EDatabaseError when the table or a column name is not a plain identifier (letters, digits,
// "_" and "$", not starting with a digit), or when an update or delete has no key.
// A null key value is matched with IS NULL. An update without values gives an empty sql.
Statement statementFor(const QString& table, const Change& change);

// Replaces each :NAME outside quotes and comments with "?" and lists the values in that order.
// Parameters without a name fill the "?" marks already in the text, in order. Throws
// EDatabaseError naming a parameter the text uses but params lacks.
Statement bindParams(const QString& sql, const std::vector<Param>& params);

bool isPlainIdentifier(const QString& name);

} // namespace dataset
