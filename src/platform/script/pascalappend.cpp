// s := s + a + b + ...: the statement that builds a text row by row. Made as written, every "+"
// copies the whole text, so a text of n rows costs n² characters copied; here the pieces are
// appended to the variable's own text, which grows in place.
#include "pascalinterpreter.h"
#include "pascalnodes.h"

#include <algorithm>

namespace script::pascal {

namespace {

// False when the text cannot be a number, found at its first character that no number has;
// true means only "maybe" (the caller asks textToNumber).
bool mayBeNumber(const QString& s) {
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        const bool digitOrHex =
            (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!digitOrHex && !c.isSpace() && u != u'+' && u != u'-' && u != u'.' && u != u',' && u != u'$' &&
            u != u'x' && u != u'X')
            return false;
    }
    return true;
}

// Whether text + v is a plain concatenation, as Interpreter::binary makes it: a number after a
// text that reads as a number is added instead.
bool concatenates(const QString& text, const QString& tail, const Variant& v) {
    switch (v.kind()) {
    case Variant::Kind::String:
    case Variant::Kind::Empty:
    case Variant::Kind::Boolean:
        return true;
    case Variant::Kind::Integer:
    case Variant::Kind::Real: {
        if (!mayBeNumber(text) || !mayBeNumber(tail))
            return true;
        Variant n;
        return !textToNumber(text + tail, n);
    }
    default:
        return false; // Null, arrays and objects: the operator decides (or fails)
    }
}

// a + b as the "+" at that place makes it, with its faults placed there.
Variant add(Interpreter& in, const Variant& a, const Variant& b, const BinaryExpr& at) {
    try {
        return in.binary(Op::Add, a, b, at.pos);
    } catch (ERunFault& e) {
        e.place(at.pos);
        throw;
    }
}

} // namespace

bool appendsToItself(const AssignStmt& statement) {
    const auto* var = dynamic_cast<const VarExpr*>(statement.target.get());
    if (!var)
        return false;
    const Expr* e = statement.value.get();
    const auto* outer = dynamic_cast<const BinaryExpr*>(e);
    if (!outer || outer->op != Op::Add)
        return false;
    while (const auto* b = dynamic_cast<const BinaryExpr*>(e)) {
        if (b->op != Op::Add)
            return false;
        e = b->left.get();
    }
    const auto* first = dynamic_cast<const VarExpr*>(e);
    return first && first->level == var->level && first->index == var->index;
}

bool appendToText(Interpreter& in, const AssignStmt& statement) {
    const auto* var = dynamic_cast<const VarExpr*>(statement.target.get());
    if (!var)
        return false;
    const auto* outer = dynamic_cast<const BinaryExpr*>(statement.value.get());
    if (!outer || outer->op != Op::Add)
        return false;
    // The additions innermost first; the leftmost operand must be the variable itself.
    std::vector<const BinaryExpr*> chain;
    const Expr* e = outer;
    while (const auto* b = dynamic_cast<const BinaryExpr*>(e)) {
        if (b->op != Op::Add)
            return false;
        chain.push_back(b);
        e = b->left.get();
    }
    const auto* first = dynamic_cast<const VarExpr*>(e);
    if (!first || first->level != var->level || first->index != var->index)
        return false;
    Variant& slot = in.slot(var->level, var->index);
    if (!slot.isString())
        return false;
    std::reverse(chain.begin(), chain.end());

    // The operands see the variable as it was, as they would with the copy the first "+" makes;
    // holding that copy also keeps its characters from being reused while they are evaluated.
    QString original = slot.string();
    QString tail;
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const BinaryExpr& at = *chain[k];
        const Variant v = at.right->eval(in);
        const Variant plain = plainValue(v);
        if (!concatenates(original, tail, plain)) {
            // No text to append: from here the operator makes the rest, step by step.
            Variant acc = add(in, original + tail, v, at);
            for (++k; k < chain.size(); ++k) {
                const Variant w = chain[k]->right->eval(in);
                acc = add(in, acc, w, *chain[k]);
            }
            var->assign(in, std::move(acc));
            return true;
        }
        const QString piece = plain.toString(in.decimalSeparator());
        in.checkText(static_cast<std::size_t>(original.size()) + static_cast<std::size_t>(tail.size()) +
                         static_cast<std::size_t>(piece.size()),
                     at.pos);
        tail += piece;
    }
    // The variable gets the pieces in place unless an operand changed it; then the statement
    // overwrites that change, as it would have.
    Variant& now = in.slot(var->level, var->index);
    if (now.isString() && now.string().constData() == original.constData() &&
        now.string().size() == original.size()) {
        original = QString();
        now.appendText(tail);
    } else {
        var->assign(in, Variant(original + tail));
    }
    return true;
}

} // namespace script::pascal
