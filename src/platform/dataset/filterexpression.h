#pragma once
// Text filters of client datasets, such as "PID=5", "MAT_Type<>0" or
// "PID='3' AND (NAME='Ок*' OR NAME IS NULL)".
//
// Operands are field names (plain, in [brackets] or "double quotes"), numbers, 'texts' (a doubled
// quote inside) and NULL; operators are = <> != < > <= >=, IS [NOT] NULL, AND, OR, NOT and
// parentheses. A text compared for equality that ends in "*" matches by prefix. A literal compared
// with a field is read as that field's type; a null field fails every comparison but IS NULL, except
// that a null text field equals ''.

#include "field.h"

#include <functional>
#include <memory>

namespace dataset {

class FilterExpression {
public:
    struct Node;
    using FieldResolver = std::function<const Field*(const QString& name)>;
    using ValueReader = std::function<QVariant(const Field& field)>;

    // Throws EDatabaseError with a message for a malformed text or an unknown field.
    static std::unique_ptr<FilterExpression> compile(const QString& text, const FieldResolver& resolve);
    ~FilterExpression();

    bool evaluate(const ValueReader& read, bool caseInsensitive) const;

    explicit FilterExpression(std::unique_ptr<Node> root);

private:
    std::unique_ptr<Node> root_;
};

} // namespace dataset
