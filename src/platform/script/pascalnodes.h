#pragma once
// The nodes of a compiled script. The parser builds them; pascalinterpreter.cpp runs them.

#include "pascalsyntax.h"

namespace script::pascal {

struct LiteralExpr : Expr {
    Variant value;
    Variant eval(Interpreter&) const override { return value; }
    const Variant* peek(Interpreter&) const override { return &value; }
    bool sideEffectFree() const override { return true; }
};

struct VarExpr : Expr {
    int level = 0;
    int index = 0;
    TypeRef type;
    QString name;
    Variant eval(Interpreter& in) const override;
    bool assignable() const override { return true; }
    void assign(Interpreter& in, Variant v) const override;
    Variant* ref(Interpreter& in) const override;
    const Variant* peek(Interpreter& in) const override;
    bool sideEffectFree() const override { return true; }
};

// Stands for an expression parsed once but used by two nodes (a name inside "with").
struct SharedExpr : Expr {
    std::shared_ptr<Expr> target;
    Variant eval(Interpreter& in) const override { return target->eval(in); }
    bool assignable() const override { return target->assignable(); }
    void assign(Interpreter& in, Variant v) const override { target->assign(in, std::move(v)); }
    Variant* ref(Interpreter& in) const override { return target->ref(in); }
};

enum class MemberKind { Get, Call, Indexed };

// A bare name inside "with": a member of the innermost object that has it, else what the name
// means outside (fallback, null when it means nothing there).
struct WithNameExpr : Expr {
    QString name;
    std::vector<std::shared_ptr<Expr>> args;
    std::vector<QString> argNames; // as MemberExpr's
    MemberKind kind = MemberKind::Get;
    std::vector<std::pair<int, int>> withSlots; // (level, slot), innermost first
    ExprPtr fallback;
    Variant eval(Interpreter& in) const override;
    bool assignable() const override { return true; }
    void assign(Interpreter& in, Variant v) const override;
    Variant* ref(Interpreter& in) const override;
    std::shared_ptr<HostObject> owner(Interpreter& in) const;
    Variants evalArgs(Interpreter& in) const;
};

struct NativeCallExpr : Expr {
    std::shared_ptr<NativeFunction> fn;
    std::vector<ExprPtr> args;
    Variant eval(Interpreter& in) const override;
};

struct RoutineCallExpr : Expr {
    const Routine* routine = nullptr;
    std::vector<ExprPtr> args;
    Variant eval(Interpreter& in) const override;
};

struct MemberExpr : Expr {
    ExprPtr base;
    QString name;
    std::vector<ExprPtr> args;
    // Names of arguments given as "FileName := …", empty for those given by position; empty when
    // the call names none.
    std::vector<QString> argNames;
    MemberKind kind = MemberKind::Get;
    // The record type the base is declared with, when the parser knows it: an element of an
    // array of records starts empty and becomes a record at its first field write.
    TypeRef baseRecord;
    // Whether the base can be reached in place, told at the first run: -1 until then.
    mutable signed char inPlace = -1;
    Variant eval(Interpreter& in) const override;
    bool assignable() const override { return true; }
    void assign(Interpreter& in, Variant v) const override;
    Variant* ref(Interpreter& in) const override;
};

struct IndexExpr : Expr {
    ExprPtr base;
    std::vector<ExprPtr> indices;
    // Whether the indices change nothing, so that the base can be read where it is after them,
    // told at the first run: -1 until then.
    mutable signed char plainIndices = -1;
    Variant eval(Interpreter& in) const override;
    bool assignable() const override { return true; }
    void assign(Interpreter& in, Variant v) const override;
    Variant* ref(Interpreter& in) const override;
};

enum class Op {
    Add, Sub, Mul, Divide, IntDiv, Mod, And, Or, Xor, Shl, Shr,
    Eq, Ne, Lt, Le, Gt, Ge, In, Neg, Plus, Not
};

struct UnaryExpr : Expr {
    Op op = Op::Neg;
    ExprPtr operand;
    Variant eval(Interpreter& in) const override;
    bool sideEffectFree() const override { return operand->sideEffectFree(); }
};

struct BinaryExpr : Expr {
    Op op = Op::Add;
    ExprPtr left;
    ExprPtr right;
    ~BinaryExpr() override;
    Variant eval(Interpreter& in) const override;
    // Walks down the chain that leans left in a loop, as eval does.
    bool sideEffectFree() const override;
    // a + b + c …: the nodes of the chain that leans left from this one, this first; found at the
    // first run (the tree does not change after compile), empty when the left operand is no link.
    mutable std::vector<const BinaryExpr*> chain;
    mutable bool chainFound = false;
};

// [a, b..c]: a set where "in" asks for membership, an open array elsewhere.
struct SetExpr : Expr {
    std::vector<std::pair<ExprPtr, ExprPtr>> items; // second is null for single elements
    Variant eval(Interpreter& in) const override;
    bool contains(Interpreter& in, const Variant& v) const;
};

struct CompoundStmt : Stmt {
    std::vector<StmtPtr> body;
    Flow exec(Interpreter& in) const override;
};

struct EmptyStmt : Stmt {
    Flow exec(Interpreter&) const override { return Flow::Normal; }
};

struct AssignStmt : Stmt {
    ExprPtr target;
    ExprPtr value;
    Flow exec(Interpreter& in) const override;
    // Whether the statement has the form "s := s + a + b ...", told on its first run.
    mutable signed char appendForm = -1;
};

// Runs "s := s + a + b ..." by appending to the text s holds; false, with nothing evaluated, when
// the statement is not of that form or s holds no text.
bool appendToText(Interpreter& in, const AssignStmt& statement);
// Whether the statement is of that form, whatever its variable holds.
bool appendsToItself(const AssignStmt& statement);

struct ExprStmt : Stmt {
    ExprPtr expr;
    Flow exec(Interpreter& in) const override;
};

struct IfStmt : Stmt {
    ExprPtr condition;
    StmtPtr thenBranch;
    StmtPtr elseBranch;
    Flow exec(Interpreter& in) const override;
};

struct CaseStmt : Stmt {
    struct Branch {
        std::vector<std::pair<ExprPtr, ExprPtr>> labels;
        StmtPtr body;
    };
    ExprPtr selector;
    std::vector<Branch> branches;
    StmtPtr elseBranch;
    Flow exec(Interpreter& in) const override;
};

struct ForStmt : Stmt {
    ExprPtr variable;
    ExprPtr from;
    ExprPtr to;
    bool down = false;
    StmtPtr body;
    Flow exec(Interpreter& in) const override;
};

struct WhileStmt : Stmt {
    ExprPtr condition;
    StmtPtr body;
    Flow exec(Interpreter& in) const override;
};

struct RepeatStmt : Stmt {
    std::vector<StmtPtr> body;
    ExprPtr condition;
    Flow exec(Interpreter& in) const override;
};

struct WithStmt : Stmt {
    std::vector<std::pair<int, ExprPtr>> objects; // slot of the routine's frame, object
    // Per object, the record type it is declared with, if any: an element SetLength grew becomes
    // a record when "with" names it.
    std::vector<TypeRef> recordTypes;
    int level = 0;
    StmtPtr body;
    Flow exec(Interpreter& in) const override;
};

struct TryExceptStmt : Stmt {
    struct Handler {
        QString className; // lower case
        int level = 0;
        int slot = -1; // the "E" of "on E: Exception do", -1 without a name
        StmtPtr body;
    };
    StmtPtr body;
    std::vector<Handler> handlers;
    StmtPtr elseBranch;   // "else" after the handlers
    StmtPtr catchAll;     // a plain except block without "on"
    Flow exec(Interpreter& in) const override;
};

struct TryFinallyStmt : Stmt {
    StmtPtr body;
    StmtPtr finallyBranch;
    Flow exec(Interpreter& in) const override;
};

struct RaiseStmt : Stmt {
    ExprPtr value; // null: raise again the error being handled
    Flow exec(Interpreter& in) const override;
};

struct ExitStmt : Stmt {
    ExprPtr value;
    ExprPtr result; // the function's result variable when a value is given
    Flow exec(Interpreter& in) const override;
};

struct JumpStmt : Stmt {
    Flow flow = Flow::Break;
    Flow exec(Interpreter& in) const override;
};

} // namespace script::pascal
