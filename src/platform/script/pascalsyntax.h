#pragma once
// The compiled form of a Pascal script: a tree of statements and expressions whose names are
// already resolved to variable slots, routines, library functions and constants. The tree walks
// itself (eval/exec); the run's state lives in the Interpreter.

#include "pascalvalue.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace script::pascal {

class Interpreter;
struct CallContext;

// A declared type: what a variable starts with and what an assignment to it converts to.
struct TypeSpec : std::enable_shared_from_this<TypeSpec> {
    enum class Kind { Variant, Integer, Real, String, Char, Boolean, StaticArray, DynamicArray, Record };
    Kind kind = Kind::Variant;
    std::vector<ArrayData::Bound> bounds; // static arrays
    std::shared_ptr<const TypeSpec> element;
    QString name; // records: the type's name, as declared
    std::vector<std::pair<QString, std::shared_ptr<const TypeSpec>>> fields; // records, in order
    int depth = 1; // levels of arrays and records in it, itself included
    // Enumerations and subranges: their first and last values, for Low, High and array bounds.
    std::optional<ArrayData::Bound> range;
    // Objects of the library (TStringList): whether a value of the type has this member, so that
    // a misspelt one is a compile error. Null where the members are not known.
    std::function<bool(const QString&)> hasMember;
    static std::shared_ptr<const TypeSpec> of(Kind k) {
        auto t = std::make_shared<TypeSpec>();
        t->kind = k;
        return t;
    }
};
using TypeRef = std::shared_ptr<const TypeSpec>;

// A function of the library or of the program. Arguments arrive converted to the declared types;
// the handler may change the var ones, which are then written back to the caller's variables.
struct NativeFunction {
    QString name;
    int minArgs = 0;
    int maxArgs = 0;            // -1: any number
    std::vector<bool> varParams; // per position; missing entries are value parameters
    std::vector<TypeRef> paramTypes;
    std::vector<Variant> defaults; // for positions minArgs .. maxArgs-1
    bool isFunction = true;
    TypeRef resultType; // when known, for the compiler's checks of what is assigned
    std::function<Variant(CallContext&, Variants&)> body;
    bool isVar(std::size_t i) const { return i < varParams.size() && varParams[i]; }
};

struct Expr {
    Position pos;
    virtual ~Expr() = default;
    virtual Variant eval(Interpreter& in) const = 0;
    // Variables, array elements and object members can be assigned to.
    virtual bool assignable() const { return false; }
    virtual void assign(Interpreter& in, Variant v) const;
    // The variable or array element itself, when there is one (for in-place array writes).
    virtual Variant* ref(Interpreter&) const { return nullptr; }
    // The value where it is kept, to be read before anything else runs; null when the expression
    // keeps none (it is then evaluated).
    virtual const Variant* peek(Interpreter&) const { return nullptr; }
    // Whether evaluating it can change no variable and call nothing of the script or the program.
    virtual bool sideEffectFree() const { return false; }
};
using ExprPtr = std::unique_ptr<Expr>;

enum class Flow { Normal, Break, Continue, Exit };

struct Stmt {
    Position pos;
    virtual ~Stmt() = default;
    virtual Flow exec(Interpreter& in) const = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;

struct Param {
    QString name;
    enum class Mode { Value, Var, Const, Out } mode = Mode::Value;
    TypeRef type;
    ExprPtr defaultValue;
};

struct Routine {
    QString name;
    Position pos;
    int level = 1; // of its own frame; the program's globals are level 0
    bool isFunction = false;
    bool overload = false; // declared with the "overload" directive
    TypeRef resultType;
    std::vector<Param> params;
    int resultSlot = -1;                     // functions: slot 0
    int firstParamSlot = 0;
    std::vector<TypeRef> slotTypes;          // every slot of its frame, for the starting values
    std::unique_ptr<Stmt> body;              // null while only declared forward
};

struct Program {
    std::vector<std::unique_ptr<Routine>> routines;
    std::vector<TypeRef> globalTypes;
    std::vector<QString> globalNames; // as declared, in slot order
    std::vector<Position> globalPlaces; // of each global's declaration, in slot order
    std::vector<std::pair<int, Variant>> globalInitial; // "var x: integer = 5;"
    std::unique_ptr<Stmt> main;
    std::vector<std::shared_ptr<NativeFunction>> natives; // kept alive for the tree

    // What the tree took from the engine's names, so that a program kept for the same text can be
    // given the functions and objects of another engine that has the same names (pascalengine.cpp).
    // The names looked up there, found or not, lower case (repeats possible).
    std::vector<QString> systemNames;
    // The calls of the engine's functions (NativeCallExpr) and the constants' literals
    // (LiteralExpr), each with the name it came from.
    std::vector<std::pair<QString, Expr*>> nativeSites;
    std::vector<std::pair<QString, Expr*>> constantSites;
    // Members of the engine's objects the compiler checked: object's name, member, whether the
    // object knew all its members and whether it has this one.
    struct MemberCheck {
        QString object;
        QString member;
        bool knowsAll = false;
        bool has = false;
    };
    std::vector<MemberCheck> memberChecks;
    // False when a constant expression worked something out of the engine's functions or objects
    // while compiling: then only a new compile gives the right program.
    bool relinkable = true;
};

} // namespace script::pascal
