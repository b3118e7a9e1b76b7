#pragma once
// A value of a record type the script declares. Records are values: an assignment shares the
// fields until one side writes, and the write then gets its own copy (see ownRecord).

#include "pascalsyntax.h"

namespace script::pascal {

class Interpreter;

class RecordObject : public HostObject {
public:
    // Charged to budget (when given) for as long as it lives; throws EStop when it does not fit.
    RecordObject(TypeRef type, Variants values, std::shared_ptr<MemoryBudget> budget);
    ~RecordObject() override;
    RecordObject(const RecordObject&) = delete;
    RecordObject& operator=(const RecordObject&) = delete;
    QString className() const override { return type_->name; }
    bool hasMember(const QString& name) const override { return index(name) >= 0; }
    Variant get(const QString& name, const Variants& args) override;
    void set(const QString& name, const Variants& args, const Variant& value) override;

    const TypeRef& type() const { return type_; }
    // The field itself; throws ERunError naming the record when it has no such field.
    Variant& field(const QString& name);
    const TypeSpec& fieldType(const QString& name) const;
    // A copy whose nested records are copies too.
    std::shared_ptr<RecordObject> clone() const;

private:
    int index(const QString& name) const;
    int checkedIndex(const QString& name) const;
    TypeRef type_;
    Variants values_;
    std::shared_ptr<MemoryBudget> budget_;
    std::size_t charged_ = 0;
};

// The record held in slot, made the slot's own first when another value shares it; a slot that is
// empty becomes a new record of `type` when one is given. Null when the slot holds no record.
RecordObject* ownRecord(Interpreter& in, Variant& slot, const TypeRef& type);

} // namespace script::pascal
