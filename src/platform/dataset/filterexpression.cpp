/*
 * Compiles the text of a row filter into a tree and evaluates that tree against one row at a time.
 * Compiling splits the text into tokens, which a recursive-descent parser turns into nodes,
 * looking up each field name through the caller's resolver. Evaluating walks the tree and fetches
 * field values through the caller's reader, so the tree holds no row data. The nodes keep plain
 * pointers to the fields, which must therefore outlive the compiled filter.
 */
#include "filterexpression.h"

#include "errors.h"
#include "platform/text/text.h"

#include <vector>

namespace dataset {

// And, Or and Compare use both children; Not, IsNull and IsNotNull use only left. The remaining
// kinds are leaves that serve as operands.
struct FilterExpression::Node {
    enum Kind { And, Or, Not, Compare, IsNull, IsNotNull, FieldRef, Literal, NullLiteral } kind;
    QString op; // for Compare
    std::unique_ptr<Node> left, right;
    const Field* field = nullptr;
    QVariant literal;     // as written: QString or double
    bool textual = false; // literal written in quotes
};

namespace {

using Node = FilterExpression::Node;

struct Token {
    enum Kind { End, Name, Text, Number, Op, LParen, RParen } kind = End;
    QString text;
};

// Because this never returns, callers may use it where a value would otherwise have to be
// returned, as at the end of parseOperand.
[[noreturn]] void syntaxError(const QString& filter, const QString& what) {
    throw EDatabaseError(QStringLiteral("Ошибка в условии фильтра «%1»: %2").arg(filter, what));
}

// The list closes with an End token, so the parser can look at the current token without a bounds
// check.
std::vector<Token> tokenize(const QString& s) {
    std::vector<Token> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'(') {
            out.push_back({Token::LParen, QStringLiteral("(")});
            ++i;
        } else if (c == u')') {
            out.push_back({Token::RParen, QStringLiteral(")")});
            ++i;
        } else if (c == u'\'') {
            QString t;
            ++i;
            for (;;) {
                if (i >= n)
                    syntaxError(s, QStringLiteral("не закрыта кавычка"));
                if (s[i] == u'\'') {
                    // A doubled quote stands for one quote and the text goes on: 'a''b' yields
                    // a'b. A single quote ends it.
                    if (i + 1 < n && s[i + 1] == u'\'') {
                        t += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t += s[i++];
            }
            out.push_back({Token::Text, t});
        } else if (c == u'[' || c == u'"') {
            // Everything up to the closing sign is the name, so it may contain spaces or signs
            // that a plain name cannot.
            const QChar close = c == u'[' ? u']' : u'"';
            const qsizetype end = s.indexOf(close, i + 1);
            if (end < 0)
                syntaxError(s, QStringLiteral("не закрыто имя поля"));
            out.push_back({Token::Name, s.mid(i + 1, end - i - 1)});
            i = end + 1;
        } else if (c == u'<' || c == u'>' || c == u'=' || c == u'!') {
            QString op(c);
            if (i + 1 < n && (s[i + 1] == u'=' || (c == u'<' && s[i + 1] == u'>'))) {
                op += s[i + 1];
                ++i;
            }
            ++i;
            if (op == u"!")
                syntaxError(s, QStringLiteral("неизвестный знак «!»"));
            // Both spellings of "not equal" become <>, so the later code has only one to test for.
            out.push_back({Token::Op, op == u"!=" ? QStringLiteral("<>") : op});
        } else if (c.isDigit() ||
                   ((c == u'-' || c == u'+' || c == u'.') && i + 1 < n && s[i + 1].isDigit())) {
            qsizetype j = i + 1;
            while (j < n && (s[j].isDigit() || s[j] == u'.' || s[j] == u'e' || s[j] == u'E'))
                ++j;
            // A sign belongs to the number only when a digit follows it: PID=-5 gives the name
            // PID, the operator = and the number -5.
            out.push_back({Token::Number, s.mid(i, j - i)});
            i = j;
        } else if (c.isLetter() || c == u'_') {
            qsizetype j = i + 1;
            // A dot is part of a plain name, so a qualified name such as T.NAME reaches the
            // resolver whole.
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_' || s[j] == u'$' || s[j] == u'.'))
                ++j;
            out.push_back({Token::Name, s.mid(i, j - i)});
            i = j;
        } else {
            syntaxError(s, QStringLiteral("неожиданный знак «%1»").arg(c));
        }
    }
    out.push_back({Token::End, {}});
    return out;
}

// One method per precedence level: OR binds loosest, then AND, then NOT, then a single comparison
// or a parenthesised condition. The resolver is held by reference, so it must live as long as the
// parser.
class Parser {
public:
    Parser(const QString& text, const FilterExpression::FieldResolver& resolve)
        : text_(text), tokens_(tokenize(text)), resolve_(resolve) {}

    std::unique_ptr<Node> parse() {
        auto n = parseOr();
        // A complete condition may be followed by more tokens: in "PID=5 6" parsing stops after
        // the 5, and without this test the rest would be dropped silently.
        if (peek().kind != Token::End)
            syntaxError(text_, QStringLiteral("лишний текст «%1»").arg(peek().text));
        return n;
    }

private:
    const Token& peek() const { return tokens_[pos_]; }
    // End is taken only in parseOperand, which then throws, so pos_ never runs past the list and
    // is used again.
    Token take() { return tokens_[pos_++]; }
    bool isWord(const char* w) const {
        return peek().kind == Token::Name && peek().text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }

    static std::unique_ptr<Node> make(Node::Kind k) {
        auto n = std::make_unique<Node>();
        n->kind = k;
        return n;
    }

    // Operands joined left to right by the word `op`.
    std::unique_ptr<Node> parseChain(const char* op, Node::Kind kind,
                                     std::unique_ptr<Node> (Parser::*operand)()) {
        // The tree grows to the left: "a OR b OR c" becomes Or(Or(a, b), c), which eval then tests
        // in written order.
        auto left = (this->*operand)();
        while (isWord(op)) {
            take();
            auto n = make(kind);
            n->left = std::move(left);
            n->right = (this->*operand)();
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<Node> parseOr() { return parseChain("or", Node::Or, &Parser::parseAnd); }
    std::unique_ptr<Node> parseAnd() { return parseChain("and", Node::And, &Parser::parseNot); }

    std::unique_ptr<Node> parseNot() {
        if (isWord("not")) {
            take();
            auto n = make(Node::Not);
            // Calling itself allows repeated NOT. Since AND sits one level above, "NOT A=1 AND
            // B=2" means (NOT A=1) AND B=2.
            n->left = parseNot();
            return n;
        }
        return parsePrimary();
    }

    std::unique_ptr<Node> parsePrimary() {
        // Parentheses enclose a whole condition, never an operand: "(PID)=5" is refused, because a
        // comparison sign is expected right after PID.
        if (peek().kind == Token::LParen) {
            take();
            auto n = parseOr();
            if (peek().kind != Token::RParen)
                syntaxError(text_, QStringLiteral("ожидалась «)»"));
            take();
            return n;
        }
        auto left = parseOperand();
        if (isWord("is")) {
            take();
            bool negate = false;
            if (isWord("not")) {
                take();
                negate = true;
            }
            if (!isWord("null"))
                syntaxError(text_, QStringLiteral("ожидалось NULL"));
            take();
            auto n = make(negate ? Node::IsNotNull : Node::IsNull);
            n->left = std::move(left);
            return n;
        }
        if (peek().kind != Token::Op)
            syntaxError(text_, QStringLiteral("ожидался знак сравнения"));
        auto n = make(Node::Compare);
        n->op = take().text;
        n->left = std::move(left);
        n->right = parseOperand();
        return n;
    }

    std::unique_ptr<Node> parseOperand() {
        const Token t = take();
        switch (t.kind) {
        case Token::Text: {
            auto n = make(Node::Literal);
            n->literal = t.text;
            n->textual = true;
            return n;
        }
        case Token::Number: {
            const auto d = text::parseNumber(t.text);
            if (!d)
                syntaxError(text_, QStringLiteral("неверное число «%1»").arg(t.text));
            auto n = make(Node::Literal);
            // The parsed number serves only as a check. The literal keeps its spelling, so
            // comparing a text field with 007 looks for "007" and not "7"; compare converts it
            // when the field is of another type.
            n->literal = t.text;
            return n;
        }
        case Token::Name: {
            if (t.text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
                return make(Node::NullLiteral);
            // Names are resolved while compiling, so an unknown field is reported once, before any
            // row is tested.
            const Field* f = resolve_(t.text);
            if (!f)
                throw EDatabaseError(
                    QStringLiteral("Ошибка в условии фильтра «%1»: поле «%2» не найдено").arg(text_, t.text),
                    t.text);
            auto n = make(Node::FieldRef);
            n->field = f;
            return n;
        }
        default:
            syntaxError(text_, t.kind == Token::End ? QStringLiteral("неожиданный конец")
                                                    : QStringLiteral("неожиданное «%1»").arg(t.text));
        }
    }

    QString text_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    const FilterExpression::FieldResolver& resolve_;
};

// A value with the type it is compared as.
struct Operand {
    QVariant value;
    FieldType type = FieldType::String;
    bool isField = false;
};

// A NULL literal falls to the default branch and yields an invalid value. Callers tell it apart by
// the node's kind.
Operand readOperand(const Node& n, const FilterExpression::ValueReader& read) {
    switch (n.kind) {
    case Node::FieldRef:
        return {read(*n.field), n.field->type(), true};
    case Node::Literal:
        return {n.literal, n.textual ? FieldType::String : FieldType::Double, false};
    default:
        return {};
    }
}

// Whether the comparison operator holds for a three-way result c (<0, 0, >0).
bool holds(const QString& op, int c) {
    if (op == u"=")
        return c == 0;
    if (op == u"<>")
        return c != 0;
    if (op == u"<")
        return c < 0;
    if (op == u">")
        return c > 0;
    if (op == u"<=")
        return c <= 0;
    return c >= 0;
}

bool compare(const Node& n, const FilterExpression::ValueReader& read, bool caseInsensitive) {
    Operand a = readOperand(*n.left, read);
    Operand b = readOperand(*n.right, read);
    // NULL written as an operand makes every comparison false, so PID=NULL and PID<>NULL both
    // select nothing; IS NULL is the way to ask.
    if (n.left->kind == Node::NullLiteral || n.right->kind == Node::NullLiteral)
        return false;
    // A literal takes the type of the field it is compared with.
    FieldType type = a.isField ? a.type : b.type;
    // With no field to give the type, one number is enough to compare both sides as numbers:
    // '5.0'=5 holds, while '5.0'='5' compares texts and does not.
    if (!a.isField && !b.isField && (a.type == FieldType::Double || b.type == FieldType::Double))
        type = FieldType::Double;
    bool prefix = false;
    // Brings a literal to the comparison type and leaves field values as they are. It returns
    // false when the literal cannot be read as that type.
    auto convert = [&](Operand& o) -> bool {
        if (o.isField)
            return true;
        if (isTextType(type)) {
            QString s = o.value.toString();
            // Only = and <> give the star a meaning; with the ordering operators it stays an
            // ordinary character of the text.
            if ((n.op == u"=" || n.op == u"<>") && s.endsWith(u'*')) {
                prefix = true;
                s.chop(1);
            }
            o.value = s;
            return true;
        }
        try {
            o.value = convertValue(o.value, type, QString());
            return true;
        } catch (const EDatabaseError&) {
            return false;
        }
    };
    // A literal that does not fit the field's type equals no value, so for an Integer PID the test
    // PID='abc' is false and PID<>'abc' is true. The filter itself still works.
    if (!convert(a) || !convert(b))
        return n.op == u"<>";
    if (isTextType(type)) {
        // An empty text and a null text are the same to the user.
        if (isNullValue(a.value))
            a.value = QString();
        if (isNullValue(b.value))
            b.value = QString();
        QString sa = a.value.toString(), sb = b.value.toString();
        const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        int c;
        // A matching prefix counts as equality: for NAME 'Окно' and the pattern 'Ок*' c is 0, so =
        // holds and <> does not.
        if (prefix)
            c = sa.startsWith(sb, cs) ? 0 : sa.compare(sb, cs);
        else
            c = sa.compare(sb, cs);
        return holds(n.op, c);
    }
    // For types other than text a null on either side fails even <>. This also covers an empty
    // literal, which convertValue turns into null: PID='' selects nothing.
    if (isNullValue(a.value) || isNullValue(b.value))
        return false;
    return holds(n.op, compareValues(a.value, b.value, type));
}

// Logic has two values, not SQL's three: a comparison with a null is plain false, so NOT PID=5
// holds for a row whose PID is null. AND and OR skip the right side, and its field reads, once the
// left decides.
bool eval(const Node& n, const FilterExpression::ValueReader& read, bool ci) {
    switch (n.kind) {
    case Node::And:
        return eval(*n.left, read, ci) && eval(*n.right, read, ci);
    case Node::Or:
        return eval(*n.left, read, ci) || eval(*n.right, read, ci);
    case Node::Not:
        return !eval(*n.left, read, ci);
    case Node::Compare:
        return compare(n, read, ci);
    case Node::IsNull:
    case Node::IsNotNull: {
        const Operand o = readOperand(*n.left, read);
        const bool null = n.left->kind == Node::NullLiteral || isNullValue(o.value);
        return n.kind == Node::IsNull ? null : !null;
    }
    // Operand nodes are not conditions. The parser puts them only under Compare, IsNull and
    // IsNotNull, which read them through readOperand.
    default:
        return false;
    }
}

} // namespace

FilterExpression::FilterExpression(std::unique_ptr<Node> root) : root_(std::move(root)) {}
// Defined here because destroying root_ needs the complete Node, which the header only declares.
FilterExpression::~FilterExpression() = default;

std::unique_ptr<FilterExpression> FilterExpression::compile(const QString& text,
                                                            const FieldResolver& resolve) {
    // The parser lives only for this call and the tree keeps no reference to the resolver, so a
    // temporary resolver is enough. Any error throws before a filter object exists.
    Parser p(text, resolve);
    return std::make_unique<FilterExpression>(p.parse());
}

bool FilterExpression::evaluate(const ValueReader& read, bool caseInsensitive) const {
    return eval(*root_, read, caseInsensitive);
}

} // namespace dataset
