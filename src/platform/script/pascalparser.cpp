#include "pascalparser.h"

#include "pascalinterpreter.h"
#include "pascalnodes.h"
#include "pascalrecord.h"

#include <QSet>
#include <limits>
#include <unordered_map>

namespace script::pascal {

namespace {

// ---------------------------------------------------------------- lexer

enum class Tok { Ident, Keyword, Integer, Real, String, Symbol, End };

struct Token {
    Tok kind = Tok::End;
    QString text; // identifiers as written, keywords and symbols in lower case
    Variant value;
    Position pos;
};

const QSet<QString>& keywords() {
    static const QSet<QString> k = {
        QStringLiteral("and"),       QStringLiteral("array"),     QStringLiteral("as"),
        QStringLiteral("begin"),     QStringLiteral("case"),      QStringLiteral("const"),
        QStringLiteral("div"),       QStringLiteral("do"),        QStringLiteral("downto"),
        QStringLiteral("else"),      QStringLiteral("end"),       QStringLiteral("except"),
        QStringLiteral("finally"),   QStringLiteral("for"),       QStringLiteral("function"),
        QStringLiteral("if"),        QStringLiteral("in"),        QStringLiteral("is"),
        QStringLiteral("mod"),       QStringLiteral("nil"),       QStringLiteral("not"),
        QStringLiteral("of"),        QStringLiteral("on"),        QStringLiteral("or"),
        QStringLiteral("procedure"), QStringLiteral("program"),   QStringLiteral("raise"),
        QStringLiteral("record"),    QStringLiteral("repeat"),    QStringLiteral("set"),
        QStringLiteral("shl"),       QStringLiteral("shr"),       QStringLiteral("then"),
        QStringLiteral("to"),        QStringLiteral("try"),       QStringLiteral("type"),
        QStringLiteral("until"),     QStringLiteral("uses"),      QStringLiteral("var"),
        QStringLiteral("while"),     QStringLiteral("with"),      QStringLiteral("xor"),
        QStringLiteral("label"),     QStringLiteral("goto"),      QStringLiteral("class"),
    };
    return k;
}

class Lexer {
public:
    explicit Lexer(const QString& s) : src_(s) {}

    std::vector<Token> all() {
        std::vector<Token> out;
        for (;;) {
            Token t = next();
            const bool end = t.kind == Tok::End;
            out.push_back(std::move(t));
            if (end)
                return out;
        }
    }

private:
    QChar peek(int k = 0) const { return i_ + k < src_.size() ? src_[i_ + k] : QChar(); }
    Position here() const { return {line_, i_ - lineStart_ + 1}; }
    void advance() {
        if (src_[i_] == u'\n') {
            ++line_;
            lineStart_ = i_ + 1;
        }
        ++i_;
    }
    [[noreturn]] void fail(const QString& msg, Position p) { throw ECompileError(msg, p); }

    void skipBlanks() {
        for (;;) {
            while (i_ < src_.size() && peek().isSpace())
                advance();
            const Position p = here();
            if (peek() == u'{') {
                while (i_ < src_.size() && peek() != u'}')
                    advance();
                if (i_ >= src_.size())
                    fail(QStringLiteral("Незакрытый комментарий"), p);
                advance();
            } else if (peek() == u'(' && peek(1) == u'*') {
                advance();
                advance();
                while (i_ < src_.size() && !(peek() == u'*' && peek(1) == u')'))
                    advance();
                if (i_ >= src_.size())
                    fail(QStringLiteral("Незакрытый комментарий"), p);
                advance();
                advance();
            } else if (peek() == u'/' && peek(1) == u'/') {
                while (i_ < src_.size() && peek() != u'\n')
                    advance();
            } else {
                return;
            }
        }
    }

    Token next() {
        skipBlanks();
        Token t;
        t.pos = here();
        if (i_ >= src_.size())
            return t;
        const QChar c = peek();
        if (c.isLetter() || c == u'_') {
            const int start = i_;
            while (i_ < src_.size() && (peek().isLetterOrNumber() || peek() == u'_'))
                advance();
            t.text = src_.mid(start, i_ - start);
            const QString lower = t.text.toLower();
            if (keywords().contains(lower)) {
                t.kind = Tok::Keyword;
                t.text = lower;
            } else {
                t.kind = Tok::Ident;
            }
            return t;
        }
        if (c.isDigit() || (c == u'$' && isHex(peek(1))))
            return number(t);
        if (c == u'\'' || c == u'#')
            return string(t);
        static const char* const two[] = {":=", "<=", ">=", "<>", ".."};
        for (const char* s : two) {
            if (c == QLatin1Char(s[0]) && peek(1) == QLatin1Char(s[1])) {
                advance();
                advance();
                t.kind = Tok::Symbol;
                t.text = QString::fromLatin1(s);
                return t;
            }
        }
        if (QStringLiteral("()[],;:.+-*/=<>@^").contains(c)) {
            advance();
            t.kind = Tok::Symbol;
            t.text = c;
            return t;
        }
        fail(QStringLiteral("Недопустимый символ '%1'").arg(c), t.pos);
    }

    static bool isHex(QChar c) {
        return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
    }

    Token number(Token& t) {
        const int start = i_;
        if (peek() == u'$') {
            advance();
            while (isHex(peek()))
                advance();
            bool ok = false;
            const qulonglong v = src_.mid(start + 1, i_ - start - 1).toULongLong(&ok, 16);
            if (!ok)
                fail(QStringLiteral("Слишком большое число"), t.pos);
            t.kind = Tok::Integer;
            t.value = static_cast<long long>(v);
            return t;
        }
        while (peek().isDigit())
            advance();
        bool real = false;
        if (peek() == u'.' && peek(1).isDigit()) {
            real = true;
            advance();
            while (peek().isDigit())
                advance();
        }
        if ((peek() == u'e' || peek() == u'E') &&
            (peek(1).isDigit() || ((peek(1) == u'+' || peek(1) == u'-') && peek(2).isDigit()))) {
            real = true;
            advance();
            advance();
            while (peek().isDigit())
                advance();
        }
        const QString s = src_.mid(start, i_ - start);
        if (!real) {
            bool ok = false;
            const long long v = s.toLongLong(&ok);
            if (ok) {
                t.kind = Tok::Integer;
                t.value = v;
                return t;
            }
        }
        t.kind = Tok::Real;
        t.value = s.toDouble();
        return t;
    }

    Token string(Token& t) {
        QString out;
        for (;;) {
            if (peek() == u'\'') {
                const Position p = here();
                advance();
                for (;;) {
                    if (i_ >= src_.size() || peek() == u'\n' || peek() == u'\r')
                        fail(QStringLiteral("Незакрытая строка"), p);
                    if (peek() == u'\'') {
                        if (peek(1) == u'\'') {
                            out += u'\'';
                            advance();
                            advance();
                            continue;
                        }
                        advance();
                        break;
                    }
                    out += peek();
                    advance();
                }
            } else if (peek() == u'#') {
                const Position p = here();
                advance();
                const int start = i_;
                bool ok = false;
                uint code = 0;
                if (peek() == u'$') {
                    advance();
                    while (isHex(peek()))
                        advance();
                    code = src_.mid(start + 1, i_ - start - 1).toUInt(&ok, 16);
                } else {
                    while (peek().isDigit())
                        advance();
                    code = src_.mid(start, i_ - start).toUInt(&ok);
                }
                if (!ok || code > 0xFFFF)
                    fail(QStringLiteral("Неверный код символа"), p);
                out += QChar(static_cast<char16_t>(code));
            } else {
                break;
            }
        }
        t.kind = Tok::String;
        t.value = out;
        return t;
    }

    const QString& src_;
    int i_ = 0;
    int line_ = 1;
    int lineStart_ = 0;
};

// ---------------------------------------------------------------- parser

struct Symbol {
    enum class Kind { Var, Const, Routine, Native, Type } kind = Kind::Const;
    int level = 0;
    int index = 0;
    TypeRef type;
    Variant value;
    Routine* routine = nullptr;
    std::shared_ptr<NativeFunction> native;
    Position where; // of its declaration, for the message about a second one
    QString systemKey; // the engine's name this symbol stands for, lower case; empty for the script's own
    // Routines declared with "overload" under this name, the call's arguments choose one.
    std::vector<Routine*> overloads;
};

struct Scope {
    std::unordered_map<QString, Symbol> names;
    int level = 0;
    Routine* routine = nullptr;         // null for the program
    std::vector<TypeRef>* types = nullptr;
    std::vector<std::pair<int, int>> withSlots; // innermost last
};

class Parser {
public:
    Parser(const QString& source, const SystemNames& system, int maxNesting)
        : tokens_(Lexer(source).all()), system_(system), maxNesting_(maxNesting) {}

    std::unique_ptr<Program> program() {
        program_ = std::make_unique<Program>();
        Scope global;
        global.level = 0;
        global.types = &program_->globalTypes;
        scopes_.push_back(std::move(global));
        // The run's own variable: declared nowhere in the text, so a second one names no line.
        declareVar(QStringLiteral("DecimalSeparator"), TypeSpec::of(TypeSpec::Kind::String), Position{});

        if (isKeyword("program")) {
            next();
            expectIdent();
            expectSymbol(";");
        }
        if (isKeyword("uses")) {
            next();
            do {
                expectIdent();
                if (isKeyword("in")) { // uses X in 'file'
                    next();
                    expectKind(Tok::String);
                }
            } while (acceptSymbol(","));
            expectSymbol(";");
        }
        declarations();
        if (isKeyword("begin")) {
            program_->main = compound();
            if (!acceptSymbol("."))
                acceptSymbol(";");
        } else {
            program_->main = std::make_unique<CompoundStmt>();
        }
        if (cur().kind != Tok::End)
            fail(QStringLiteral("Лишний текст после конца программы"));
        for (const auto& r : program_->routines)
            if (!r->body)
                throw ECompileError(QStringLiteral("Не описано тело подпрограммы %1").arg(r->name), r->pos);
        return std::move(program_);
    }

    // "function Name(params): type;" of the program's functions.
    NativeFunction declaration() {
        NativeFunction f;
        program_ = std::make_unique<Program>(); // what the declaration's names record goes nowhere
        if (isKeyword("function"))
            f.isFunction = true;
        else if (isKeyword("procedure"))
            f.isFunction = false;
        else
            fail(QStringLiteral("Ожидается procedure или function"));
        next();
        f.name = expectIdent();
        Routine r;
        Scope s;
        s.level = 1;
        s.routine = &r;
        s.types = &r.slotTypes;
        scopes_.push_back(std::move(s));
        if (acceptSymbol("("))
            paramList(r, /*declarationOnly=*/true);
        if (f.isFunction) {
            expectSymbol(":");
            f.resultType = typeSpec();
        }
        acceptSymbol(";");
        f.maxArgs = static_cast<int>(r.params.size());
        f.minArgs = f.maxArgs;
        bool defaults = false;
        for (std::size_t i = 0; i < r.params.size(); ++i) {
            const Param& p = r.params[i];
            f.varParams.push_back(p.mode == Param::Mode::Var || p.mode == Param::Mode::Out);
            f.paramTypes.push_back(p.type);
            if (p.defaultValue) {
                if (!defaults)
                    f.minArgs = static_cast<int>(i);
                defaults = true;
                f.defaults.push_back(constantValue(*p.defaultValue));
            } else if (defaults) {
                fail(QStringLiteral("Параметр без значения по умолчанию после параметров со значениями"));
            }
        }
        if (cur().kind != Tok::End)
            fail(QStringLiteral("Лишний текст после описания"));
        return f;
    }

private:
    // ------------------------------------------------ tokens
    const Token& cur() const { return tokens_[pos_]; }
    const Token& ahead(int k) const { return tokens_[std::min(pos_ + k, tokens_.size() - 1)]; }
    Position here() const { return cur().pos; }
    void next() {
        if (pos_ + 1 < tokens_.size())
            ++pos_;
    }
    bool isKeyword(const char* k) const { return cur().kind == Tok::Keyword && cur().text == QLatin1String(k); }
    bool isSymbol(const char* s) const { return cur().kind == Tok::Symbol && cur().text == QLatin1String(s); }
    bool acceptSymbol(const char* s) {
        if (!isSymbol(s))
            return false;
        next();
        return true;
    }
    bool acceptKeyword(const char* k) {
        if (!isKeyword(k))
            return false;
        next();
        return true;
    }
    QString describeCurrent() const {
        switch (cur().kind) {
        case Tok::End:
            return QStringLiteral("конец текста");
        case Tok::String:
            return QStringLiteral("строка");
        case Tok::Integer:
        case Tok::Real:
            return QStringLiteral("число");
        default:
            return QStringLiteral("'%1'").arg(cur().text);
        }
    }
    [[noreturn]] void fail(const QString& msg) const { throw ECompileError(msg, here()); }
    [[noreturn]] void expected(const QString& what) const {
        fail(QStringLiteral("Ожидается %1, а найдено %2").arg(what, describeCurrent()));
    }
    void expectSymbol(const char* s) {
        if (!acceptSymbol(s))
            expected(QStringLiteral("'%1'").arg(QLatin1String(s)));
    }
    void expectKeyword(const char* k) {
        if (!acceptKeyword(k))
            expected(QLatin1String(k));
    }
    QString expectIdent() {
        if (cur().kind != Tok::Ident)
            expected(QStringLiteral("имя"));
        QString s = cur().text;
        next();
        return s;
    }
    void expectKind(Tok k) {
        if (cur().kind != k)
            expected(QStringLiteral("строка"));
        next();
    }

    struct Nest {
        Parser& p;
        explicit Nest(Parser& parser) : p(parser) {
            if (++p.depth_ > p.maxNesting_)
                p.fail(QStringLiteral("Слишком глубокая вложенность (больше %1 уровней)").arg(p.maxNesting_));
        }
        ~Nest() { --p.depth_; }
    };

    // ------------------------------------------------ names
    Scope& scope() { return scopes_.back(); }

    int declareVar(const QString& name, TypeRef type, Position where) {
        Scope& s = scope();
        const QString key = name.toLower();
        if (const auto it = s.names.find(key); it != s.names.end())
            duplicate(name, it->second, where);
        Symbol sym;
        sym.kind = Symbol::Kind::Var;
        sym.level = s.level;
        sym.index = static_cast<int>(s.types->size());
        sym.type = type;
        sym.where = where;
        s.types->push_back(std::move(type));
        if (s.level == 0) {
            program_->globalNames.push_back(name);
            program_->globalPlaces.push_back(where);
        }
        s.names.emplace(key, sym);
        return sym.index;
    }

    // A slot of the current frame that no name reaches (with objects, exception variables).
    int hiddenSlot() {
        Scope& s = scope();
        s.types->push_back(TypeSpec::of(TypeSpec::Kind::Variant));
        if (s.level == 0) {
            program_->globalNames.push_back(QString());
            program_->globalPlaces.push_back(Position{});
        }
        return static_cast<int>(s.types->size()) - 1;
    }

    void declareSymbol(const QString& name, Symbol sym, Position where) {
        const QString key = name.toLower();
        if (const auto it = scope().names.find(key); it != scope().names.end())
            duplicate(name, it->second, where);
        sym.where = where;
        scope().names.emplace(key, std::move(sym));
    }

    // A second declaration of a name in one scope: both places are named, so the user sees which
    // copy of a pasted routine or which variable the name already belongs to.
    [[noreturn]] void duplicate(const QString& name, const Symbol& first, Position where) const {
        if (first.where.line > 0)
            throw ECompileError(QStringLiteral("Повторное описание имени: %1 (уже описано в строке %2)")
                                    .arg(name)
                                    .arg(first.where.line),
                                where);
        throw ECompileError(QStringLiteral("Повторное описание имени: %1").arg(name), where);
    }

    std::optional<Symbol> lookup(const QString& name) const {
        const QString key = name.toLower();
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
            auto f = it->names.find(key);
            if (f != it->names.end())
                return f->second;
        }
        const SystemSymbol* found = system_.find(key);
        // Whatever the engine's names answer, found or not, decides the program.
        program_->systemNames.push_back(key);
        if (!found)
            return std::nullopt;
        Symbol sym;
        sym.systemKey = key;
        switch (found->kind) {
        case SystemSymbol::Kind::Native:
            sym.kind = Symbol::Kind::Native;
            sym.native = found->native;
            break;
        case SystemSymbol::Kind::Constant:
            sym.kind = Symbol::Kind::Const;
            sym.value = found->value;
            sym.type = found->type;
            break;
        case SystemSymbol::Kind::Type:
            sym.kind = Symbol::Kind::Type;
            sym.type = found->type;
            break;
        }
        return sym;
    }

    [[noreturn]] void unknown(const QString& name, Position where) const {
        throw ECompileError(QStringLiteral("Неизвестный идентификатор: %1").arg(name), where);
    }

    // ------------------------------------------------ declarations
    void declarations() {
        for (;;) {
            if (acceptKeyword("const"))
                constSection();
            else if (acceptKeyword("var"))
                varSection();
            else if (acceptKeyword("type"))
                typeSection();
            else if (isKeyword("procedure") || isKeyword("function"))
                routine();
            else if (acceptKeyword("label")) {
                while (!isSymbol(";") && cur().kind != Tok::End)
                    next();
                expectSymbol(";");
            } else
                return;
        }
    }

    void constSection() {
        while (cur().kind == Tok::Ident) {
            const Position where = here();
            const QString name = expectIdent();
            TypeRef type;
            if (acceptSymbol(":"))
                type = typeSpec();
            expectSymbol("=");
            Symbol sym;
            sym.kind = Symbol::Kind::Const;
            sym.value = type ? typedConstant(type) : constantValue(*constExpression());
            declareSymbol(name, std::move(sym), where);
            expectSymbol(";");
        }
    }

    // The value of a typed constant: "(a, b, c)" for each dimension of an array, "(Len: 1; Qty: 2)"
    // for a record, a constant expression converted to its type for the rest.
    Variant typedConstant(const TypeRef& type) {
        Nest nest(*this);
        if (type->kind == TypeSpec::Kind::StaticArray) {
            auto array = std::make_shared<ArrayData>(type->bounds, nullptr);
            std::size_t at = 0;
            arrayConstant(*type, 0, *array, at);
            return Variant(std::move(array));
        }
        if (type->kind == TypeSpec::Kind::Record) {
            expectSymbol("(");
            Interpreter scratch;
            Variants values;
            for (const auto& f : type->fields)
                values.push_back(scratch.defaultValue(*f.second));
            while (!isSymbol(")")) {
                const Position where = here();
                const QString field = expectIdent();
                std::size_t i = 0;
                while (i < type->fields.size() && type->fields[i].first.compare(field, Qt::CaseInsensitive) != 0)
                    ++i;
                if (i == type->fields.size())
                    throw ECompileError(QStringLiteral("В записи %1 нет поля %2").arg(type->name, field), where);
                expectSymbol(":");
                values[i] = typedConstant(type->fields[i].second);
                if (!acceptSymbol(";"))
                    break;
            }
            expectSymbol(")");
            return Variant(std::make_shared<RecordObject>(type, std::move(values), nullptr));
        }
        ExprPtr e = constExpression();
        const Variant v = constantValue(*e);
        try {
            return Interpreter::coerce(*type, v, nullptr);
        } catch (const ERunFault& err) {
            throw ECompileError(err.message(), e->pos);
        }
    }
    // One dimension of an array constant, its elements written from `at` on.
    void arrayConstant(const TypeSpec& type, std::size_t dimension, ArrayData& out, std::size_t& at) {
        const long long count = type.bounds[dimension].count();
        const Position start = here();
        expectSymbol("(");
        for (long long k = 0; k < count; ++k) {
            if (k > 0 && !acceptSymbol(","))
                throw ECompileError(QStringLiteral("Мало значений в константе-массиве: нужно %1").arg(count), start);
            if (dimension + 1 < type.bounds.size())
                arrayConstant(type, dimension + 1, out, at);
            else
                out.setElement(at++, typedConstant(type.element));
        }
        if (!isSymbol(")"))
            throw ECompileError(QStringLiteral("Много значений в константе-массиве: нужно %1").arg(count), here());
        next();
    }

    void varSection() {
        while (cur().kind == Tok::Ident) {
            std::vector<std::pair<QString, Position>> names;
            do {
                const Position where = here();
                names.emplace_back(expectIdent(), where);
            } while (acceptSymbol(","));
            expectSymbol(":");
            TypeRef type = typeSpec();
            ExprPtr init;
            if (isSymbol("=") && scope().level > 0)
                fail(QStringLiteral("Начальные значения локальных переменных не поддерживаются"));
            if (acceptSymbol("="))
                init = constExpression();
            expectSymbol(";");
            for (const auto& [n, where] : names) {
                const int slot = declareVar(n, type, where);
                if (init)
                    initialValues_.emplace_back(scope().level, slot, constantValue(*init));
            }
        }
    }

    void typeSection() {
        while (cur().kind == Tok::Ident) {
            const Position where = here();
            const QString name = expectIdent();
            expectSymbol("=");
            Symbol sym;
            sym.kind = Symbol::Kind::Type;
            sym.type = typeSpec(name);
            declareSymbol(name, std::move(sym), where);
            expectSymbol(";");
        }
    }

    // "record a, b: integer; s: string; end" after its keyword.
    TypeRef recordType(const QString& name) {
        auto t = std::make_shared<TypeSpec>();
        t->kind = TypeSpec::Kind::Record;
        t->name = name.isEmpty() ? QStringLiteral("record") : name;
        QSet<QString> seen;
        while (!isKeyword("end")) {
            if (isKeyword("case"))
                fail(QStringLiteral("Вариантные части записей (case) не поддерживаются"));
            std::vector<std::pair<QString, Position>> names;
            do {
                const Position where = here();
                names.emplace_back(expectIdent(), where);
            } while (acceptSymbol(","));
            expectSymbol(":");
            const TypeRef type = typeSpec();
            for (const auto& [field, where] : names) {
                if (seen.contains(field.toLower()))
                    throw ECompileError(QStringLiteral("Повторное описание поля: %1").arg(field), where);
                seen.insert(field.toLower());
                t->fields.emplace_back(field, type);
            }
            t->depth = std::max(t->depth, type->depth + 1);
            if (!acceptSymbol(";"))
                break;
        }
        expectKeyword("end");
        return t;
    }

    // Types are made, copied and freed by walking into their elements and fields: one nested
    // deeper than statements may be would use up the stack of the compile or of the run, so it is
    // refused as the run refuses calls too deep for its stack.
    [[noreturn]] void typeTooDeep(Position where) const {
        throw ECompileError(Interpreter::stackMessage(), where);
    }
    TypeRef checkedDepth(TypeRef t, Position where) const {
        if (t->depth > maxNesting_)
            typeTooDeep(where);
        return t;
    }

    // name: the type's name for messages, empty for a type written in place.
    TypeRef typeSpec(const QString& typeName = {}) {
        const Position start = here();
        struct Depth {
            Parser& p;
            Depth(Parser& parser, Position where) : p(parser) {
                if (++p.typeNesting_ > p.maxNesting_) {
                    --p.typeNesting_;
                    p.typeTooDeep(where);
                }
            }
            ~Depth() { --p.typeNesting_; }
        } depth(*this, start);
        return checkedDepth(typeBody(typeName), start);
    }

    TypeRef typeBody(const QString& typeName) {
        if (acceptKeyword("array")) {
            auto t = std::make_shared<TypeSpec>();
            if (acceptSymbol("[")) {
                t->kind = TypeSpec::Kind::StaticArray;
                do {
                    if (const auto range = indexType()) { // array[TDays] of …
                        t->bounds.push_back(*range);
                        continue;
                    }
                    const Variant lo = constantValue(*constExpression(/*stopAtRange=*/true));
                    expectSymbol("..");
                    const Variant hi = constantValue(*constExpression(true));
                    t->bounds.push_back({lo.toInteger(), hi.toInteger()});
                } while (acceptSymbol(","));
                expectSymbol("]");
            } else {
                t->kind = TypeSpec::Kind::DynamicArray;
            }
            expectKeyword("of");
            if (acceptKeyword("const")) // array of const
                t->element = TypeSpec::of(TypeSpec::Kind::Variant);
            else
                t->element = typeSpec();
            t->depth = t->element->depth + 1;
            return t;
        }
        if (acceptKeyword("set")) {
            expectKeyword("of");
            typeSpec();
            return TypeSpec::of(TypeSpec::Kind::Variant);
        }
        if (cur().kind == Tok::Ident && cur().text.compare(QLatin1String("packed"), Qt::CaseInsensitive) == 0 &&
            ahead(1).kind == Tok::Keyword && (ahead(1).text == QLatin1String("record") || ahead(1).text == QLatin1String("array")))
            next();
        if (acceptKeyword("record"))
            return recordType(typeName);
        if (isSymbol("(")) { // enumeration: its names become integer constants
            next();
            long long n = 0;
            auto t = std::make_shared<TypeSpec>();
            t->kind = TypeSpec::Kind::Integer;
            ArrayData::Bound range{std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min()};
            do {
                const Position where = here();
                const QString name = expectIdent();
                if (acceptSymbol("=")) // (fkFrame = 1, fkSash = 4)
                    n = constantValue(*constExpression()).toInteger();
                range.low = std::min(range.low, n);
                range.high = std::max(range.high, n);
                Symbol sym;
                sym.kind = Symbol::Kind::Const;
                sym.value = n++;
                declareSymbol(name, std::move(sym), where);
            } while (acceptSymbol(","));
            expectSymbol(")");
            t->range = range;
            return t;
        }
        if (cur().kind == Tok::Integer || isSymbol("-") || cur().kind == Tok::String) { // subrange
            const Variant lo = constantValue(*constExpression(true));
            expectSymbol("..");
            const Variant hi = constantValue(*constExpression(true));
            auto t = std::make_shared<TypeSpec>();
            t->kind = TypeSpec::Kind::Integer;
            if (lo.isInteger() && hi.isInteger())
                t->range = ArrayData::Bound{lo.toInteger(), hi.toInteger()};
            return t;
        }
        acceptSymbol("^");
        const Position where = here();
        const QString name = expectIdent();
        const auto sym = lookup(name);
        if (!sym || !(sym->kind == Symbol::Kind::Type || (sym->kind == Symbol::Kind::Const && sym->type)))
            throw ECompileError(QStringLiteral("Неизвестный тип: %1").arg(name), where);
        if (acceptSymbol("[")) { // string[20]
            constExpression();
            expectSymbol("]");
        }
        return sym->type;
    }

    // A type name with a range (an enumeration or subrange) as the bounds of an array: the range,
    // with the name read; nullopt, with nothing read, for anything else.
    std::optional<ArrayData::Bound> indexType() {
        if (cur().kind != Tok::Ident || !(ahead(1).kind == Tok::Symbol && (ahead(1).text == QLatin1String(",") ||
                                                                            ahead(1).text == QLatin1String("]"))))
            return std::nullopt;
        const auto sym = lookup(cur().text);
        if (!sym || sym->kind != Symbol::Kind::Type || !sym->type || !sym->type->range)
            return std::nullopt;
        next();
        return sym->type->range;
    }

    void paramList(Routine& r, bool declarationOnly) {
        if (acceptSymbol(")"))
            return;
        for (;;) {
            if (isSymbol(")")) // "procedure P(a: integer;);" as the program's own declarations have it
                break;
            Param::Mode mode = Param::Mode::Value;
            if (acceptKeyword("var"))
                mode = Param::Mode::Var;
            else if (acceptKeyword("const"))
                mode = Param::Mode::Const;
            else if (cur().kind == Tok::Ident && cur().text.compare(QLatin1String("out"), Qt::CaseInsensitive) == 0 &&
                     ahead(1).kind == Tok::Ident)
                next(), mode = Param::Mode::Out;
            std::vector<std::pair<QString, Position>> names;
            do {
                const Position where = here();
                names.emplace_back(expectIdent(), where);
            } while (acceptSymbol(","));
            TypeRef type = TypeSpec::of(TypeSpec::Kind::Variant);
            if (acceptSymbol(":")) {
                type = typeSpec();
                if (type->kind == TypeSpec::Kind::DynamicArray) { // open array: whatever array is passed
                    // The element type stays known, so L[i].Field of an array of records makes
                    // the record an element grown by SetLength has not got yet.
                    auto open = std::make_shared<TypeSpec>();
                    open->kind = TypeSpec::Kind::Variant;
                    open->element = type->element;
                    type = open;
                }
            }
            ExprPtr def;
            if (acceptSymbol("="))
                def = constExpression();
            for (std::size_t k = 0; k < names.size(); ++k) {
                Param p;
                p.name = names[k].first;
                p.mode = mode;
                p.type = type;
                if (def) {
                    auto lit = std::make_unique<LiteralExpr>();
                    lit->value = constantValue(*def);
                    p.defaultValue = std::move(lit);
                }
                if (!declarationOnly)
                    declareVar(p.name, type, names[k].second);
                r.params.push_back(std::move(p));
            }
            if (!acceptSymbol(";"))
                break;
        }
        expectSymbol(")");
    }

    // Whether two routines take the same kinds of parameters in the same order (then a call could
    // not tell them apart).
    static bool sameParameters(const Routine& a, const Routine& b) {
        if (a.params.size() != b.params.size())
            return false;
        for (std::size_t i = 0; i < a.params.size(); ++i)
            if (kindOf(a.params[i].type) != kindOf(b.params[i].type))
                return false;
        return true;
    }
    static TypeSpec::Kind kindOf(const TypeRef& t) {
        if (!t)
            return TypeSpec::Kind::Variant;
        return t->kind == TypeSpec::Kind::Char ? TypeSpec::Kind::String : t->kind;
    }

    // The kind an argument is known to have before the run: literals, declared variables and
    // results of the script's functions; Variant where only the run can tell.
    TypeSpec::Kind staticKind(const Expr& e) const {
        if (const auto* l = dynamic_cast<const LiteralExpr*>(&e)) {
            switch (l->value.kind()) {
            case Variant::Kind::Integer:
                return TypeSpec::Kind::Integer;
            case Variant::Kind::Real:
                return TypeSpec::Kind::Real;
            case Variant::Kind::String:
                return TypeSpec::Kind::String;
            case Variant::Kind::Boolean:
                return TypeSpec::Kind::Boolean;
            default:
                return TypeSpec::Kind::Variant;
            }
        }
        if (const auto* c = dynamic_cast<const RoutineCallExpr*>(&e))
            return c->routine->isFunction ? kindOf(c->routine->resultType) : TypeSpec::Kind::Variant;
        if (const auto* n = dynamic_cast<const NativeCallExpr*>(&e))
            return kindOf(n->fn->resultType);
        if (const auto* b = dynamic_cast<const BinaryExpr*>(&e)) // 'a' + s: a text
            return b->op == Op::Add && staticKind(*b->left) == TypeSpec::Kind::String &&
                           staticKind(*b->right) == TypeSpec::Kind::String
                       ? TypeSpec::Kind::String
                       : TypeSpec::Kind::Variant;
        if (const auto* u = dynamic_cast<const UnaryExpr*>(&e)) {
            const TypeSpec::Kind k = staticKind(*u->operand);
            return (u->op == Op::Neg || u->op == Op::Plus) &&
                           (k == TypeSpec::Kind::Integer || k == TypeSpec::Kind::Real)
                       ? k
                       : TypeSpec::Kind::Variant;
        }
        return kindOf(declaredType(e));
    }

    // The routine of an overloaded name whose parameters fit the arguments best: an argument of the
    // parameter's own kind fits better than one converted (an integer to a real), and that better
    // than one only the run can tell; a text for a number does not fit at all.
    const Routine* chooseOverload(const Symbol& sym, const std::vector<ExprPtr>& args, const QString& name,
                                  Position where) const {
        const Routine* best = nullptr;
        int bestScore = -1;
        bool tie = false;
        for (const Routine* r : sym.overloads) {
            std::size_t required = 0;
            for (const Param& p : r->params)
                if (!p.defaultValue)
                    ++required;
            if (args.size() < required || args.size() > r->params.size())
                continue;
            int score = 0;
            bool fits = true;
            for (std::size_t i = 0; i < args.size() && fits; ++i) {
                const TypeSpec::Kind want = kindOf(r->params[i].type);
                const TypeSpec::Kind have = staticKind(*args[i]);
                if (want == TypeSpec::Kind::Variant || have == TypeSpec::Kind::Variant)
                    score += 1;
                else if (want == have)
                    score += 3;
                else if (want == TypeSpec::Kind::Real && have == TypeSpec::Kind::Integer)
                    score += 2;
                else
                    fits = false;
            }
            if (!fits)
                continue;
            if (score > bestScore) {
                best = r;
                bestScore = score;
                tie = false;
            } else if (score == bestScore) {
                tie = true;
            }
        }
        if (!best)
            throw ECompileError(QStringLiteral("Нет варианта подпрограммы %1 с такими параметрами").arg(name),
                                where);
        if (tie)
            throw ECompileError(
                QStringLiteral("Неоднозначный вызов: параметрам подходят несколько вариантов подпрограммы %1")
                    .arg(name),
                where);
        return best;
    }

    void routine() {
        const bool isFunction = isKeyword("function");
        next();
        const Position where = here();
        const QString name = expectIdent();
        if (acceptSymbol(".")) // a method body of a class: not part of the dialect we run
            fail(QStringLiteral("Описание методов классов не поддерживается"));

        // A body for a routine declared forward reuses its declaration.
        Routine* r = nullptr;
        auto existing = scope().names.find(name.toLower());
        const bool forwardDeclared = existing != scope().names.end() &&
                                     existing->second.kind == Symbol::Kind::Routine &&
                                     existing->second.overloads.empty() && !existing->second.routine->body;
        auto fresh = std::make_unique<Routine>();
        r = fresh.get();
        r->name = name;
        r->pos = where;
        r->isFunction = isFunction;
        r->level = scope().level + 1;

        Scope s;
        s.level = r->level;
        s.routine = r;
        s.types = &r->slotTypes;
        scopes_.push_back(std::move(s));
        if (isFunction) {
            r->resultSlot = 0;
            r->slotTypes.push_back(TypeSpec::of(TypeSpec::Kind::Variant));
            Symbol result;
            result.kind = Symbol::Kind::Var;
            result.level = r->level;
            result.index = 0;
            scope().names.emplace(QStringLiteral("result"), result);
        }
        r->firstParamSlot = static_cast<int>(r->slotTypes.size());
        if (acceptSymbol("("))
            paramList(*r, false);
        if (isFunction) {
            if (acceptSymbol(":")) {
                r->resultType = typeSpec();
                r->slotTypes[0] = r->resultType;
                scope().names[QStringLiteral("result")].type = r->resultType;
            } else if (!forwardDeclared) {
                expected(QStringLiteral("':'"));
            }
        }
        expectSymbol(";");
        bool forward = false;
        bool overload = false;
        while (cur().kind == Tok::Ident) {
            const QString d = cur().text.toLower();
            if (d == QLatin1String("forward"))
                forward = true;
            else if (d == QLatin1String("overload"))
                overload = true;
            else if (d != QLatin1String("register") && d != QLatin1String("stdcall") &&
                     d != QLatin1String("cdecl") && d != QLatin1String("pascal") &&
                     d != QLatin1String("inline"))
                break;
            next();
            expectSymbol(";");
        }

        Routine* target = r;
        bool completesForward = forwardDeclared;
        if (completesForward && overload && existing->second.routine->overload && !r->params.empty() &&
            !sameParameters(*existing->second.routine, *r))
            completesForward = false; // another routine of an overloaded name, not the forward one's body
        if (completesForward) {
            Routine* fwd = existing->second.routine;
            if (r->params.empty() && !fwd->params.empty()) {
                // "procedure P;" after "procedure P(a: integer); forward;": the first list counts
                scopes_.pop_back();
                Scope again;
                again.level = fwd->level;
                again.routine = fwd;
                again.types = &fwd->slotTypes;
                fwd->slotTypes.resize(fwd->firstParamSlot);
                if (fwd->isFunction) {
                    Symbol result;
                    result.kind = Symbol::Kind::Var;
                    result.level = fwd->level;
                    result.index = 0;
                    result.type = fwd->resultType;
                    again.names.emplace(QStringLiteral("result"), result);
                }
                for (const Param& p : fwd->params) {
                    again.types->push_back(p.type);
                    Symbol sym;
                    sym.kind = Symbol::Kind::Var;
                    sym.level = fwd->level;
                    sym.index = static_cast<int>(again.types->size()) - 1;
                    sym.type = p.type;
                    again.names.emplace(p.name.toLower(), sym);
                }
                scopes_.push_back(std::move(again));
            } else {
                fwd->params = std::move(r->params);
                fwd->slotTypes = std::move(r->slotTypes);
                scope().routine = fwd;
                scope().types = &fwd->slotTypes;
            }
            target = fwd;
        } else {
            r->overload = overload;
            Scope& outer = scopes_[scopes_.size() - 2];
            const auto known = outer.names.find(name.toLower());
            if (known != outer.names.end()) {
                // A routine of the same name with "overload" on both and other parameters joins
                // the set the call's arguments choose from; any other second declaration is refused.
                Symbol& first = known->second;
                if (first.kind != Symbol::Kind::Routine || !overload || !first.routine->overload)
                    duplicate(name, first, where);
                if (first.overloads.empty())
                    first.overloads.push_back(first.routine);
                for (const Routine* o : first.overloads)
                    if (sameParameters(*o, *r)) {
                        Symbol earlier;
                        earlier.where = o->pos;
                        duplicate(name, earlier, where);
                    }
                first.overloads.push_back(r);
                first.routine = r;
            } else {
                Symbol sym;
                sym.kind = Symbol::Kind::Routine;
                sym.routine = r;
                sym.where = where;
                // The routine's name is visible to itself (recursion) and after it.
                outer.names[name.toLower()] = sym;
            }
            program_->routines.push_back(std::move(fresh));
        }
        if (forward) {
            scopes_.pop_back();
            return;
        }
        declarations();
        if (!isKeyword("begin"))
            expected(QStringLiteral("begin"));
        target->body = compound();
        expectSymbol(";");
        scopes_.pop_back();
    }

    // ------------------------------------------------ statements
    std::unique_ptr<CompoundStmt> compound() {
        auto c = std::make_unique<CompoundStmt>();
        c->pos = here();
        expectKeyword("begin");
        c->body = statementList("end");
        expectKeyword("end");
        return c;
    }

    std::vector<StmtPtr> statementList(const char* terminator, const char* other = nullptr,
                                       const char* third = nullptr) {
        std::vector<StmtPtr> list;
        for (;;) {
            if (isKeyword(terminator) || (other && isKeyword(other)) || (third && isKeyword(third)))
                break;
            if (acceptSymbol(";"))
                continue;
            list.push_back(statement());
            if (isKeyword(terminator) || (other && isKeyword(other)) || (third && isKeyword(third)))
                break;
            if (!acceptSymbol(";"))
                expected(QStringLiteral("';'"));
        }
        return list;
    }

    StmtPtr statement() {
        Nest nest(*this);
        const Position where = here();
        StmtPtr s = statementBody();
        s->pos = where;
        return s;
    }

    StmtPtr statementBody() {
        if (isSymbol(";") || isKeyword("end") || isKeyword("until") || isKeyword("else") ||
            isKeyword("except") || isKeyword("finally"))
            return std::make_unique<EmptyStmt>();
        if (cur().kind == Tok::Keyword) {
            const QString k = cur().text;
            if (k == QLatin1String("begin"))
                return compound();
            if (k == QLatin1String("if"))
                return ifStatement();
            if (k == QLatin1String("case"))
                return caseStatement();
            if (k == QLatin1String("for"))
                return forStatement();
            if (k == QLatin1String("while")) {
                next();
                auto w = std::make_unique<WhileStmt>();
                w->condition = expression();
                expectKeyword("do");
                ++loops_;
                w->body = statement();
                --loops_;
                return w;
            }
            if (k == QLatin1String("repeat")) {
                next();
                auto r = std::make_unique<RepeatStmt>();
                ++loops_;
                r->body = statementList("until");
                --loops_;
                expectKeyword("until");
                r->condition = expression();
                return r;
            }
            if (k == QLatin1String("with"))
                return withStatement();
            if (k == QLatin1String("try"))
                return tryStatement();
            if (k == QLatin1String("raise")) {
                next();
                auto r = std::make_unique<RaiseStmt>();
                if (!isSymbol(";") && !isKeyword("end") && !isKeyword("else") && !isKeyword("until") &&
                    !isKeyword("except") && !isKeyword("finally"))
                    r->value = expression();
                return r;
            }
            if (k == QLatin1String("goto"))
                fail(QStringLiteral("Оператор goto не поддерживается"));
            expected(QStringLiteral("оператор"));
        }
        if (cur().kind == Tok::Ident) {
            const QString lower = cur().text.toLower();
            const auto sym = lookup(cur().text);
            const bool shadowed = sym && sym->kind != Symbol::Kind::Native;
            if (!shadowed && (lower == QLatin1String("break") || lower == QLatin1String("continue"))) {
                if (loops_ == 0)
                    fail(QStringLiteral("%1 вне цикла").arg(cur().text));
                next();
                auto j = std::make_unique<JumpStmt>();
                j->flow = lower == QLatin1String("break") ? Flow::Break : Flow::Continue;
                return j;
            }
            if (!shadowed && lower == QLatin1String("exit")) {
                next();
                auto e = std::make_unique<ExitStmt>();
                if (acceptSymbol("(")) {
                    if (!acceptSymbol(")")) {
                        Routine* r = currentRoutine();
                        if (!r || !r->isFunction)
                            fail(QStringLiteral("Exit со значением возможен только в функции"));
                        e->value = expression();
                        e->result = resultVar(*r);
                        expectSymbol(")");
                    }
                }
                return e;
            }
            // Assignment to the function's own name sets its result.
            const Routine* own = sym && sym->kind == Symbol::Kind::Routine ? enclosingOf(*sym) : nullptr;
            if (own && ahead(1).kind == Tok::Symbol && ahead(1).text == QLatin1String(":=") &&
                withDepth() == 0) {
                auto a = std::make_unique<AssignStmt>();
                const Position at = here();
                a->target = resultVar(*own);
                next();
                next();
                a->value = expression();
                checkAssigned(*a->target, *a->value, at);
                return a;
            }
        }
        const Position where = here();
        ExprPtr target = designatorOrPrimary();
        if (acceptSymbol(":=")) {
            if (!target->assignable())
                throw ECompileError(QStringLiteral("Этому выражению нельзя присвоить значение"), where);
            auto a = std::make_unique<AssignStmt>();
            a->target = std::move(target);
            a->value = expression();
            checkAssigned(*a->target, *a->value, where);
            return a;
        }
        if (!dynamic_cast<NativeCallExpr*>(target.get()) && !dynamic_cast<RoutineCallExpr*>(target.get()) &&
            !dynamic_cast<MemberExpr*>(target.get()) && !dynamic_cast<WithNameExpr*>(target.get()) &&
            !dynamic_cast<IndexExpr*>(target.get()))
            throw ECompileError(QStringLiteral("Ожидается оператор"), where);
        auto e = std::make_unique<ExprStmt>();
        e->expr = std::move(target);
        return e;
    }

    Routine* currentRoutine() const {
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it)
            if (it->routine)
                return it->routine;
        return nullptr;
    }
    bool isEnclosing(const Routine* r) const {
        for (const Scope& s : scopes_)
            if (s.routine == r)
                return true;
        return false;
    }
    // The routine of this name whose body is being read, if any (one of an overloaded name's).
    const Routine* enclosingOf(const Symbol& sym) const {
        if (sym.overloads.empty())
            return isEnclosing(sym.routine) ? sym.routine : nullptr;
        for (const Routine* r : sym.overloads)
            if (isEnclosing(r))
                return r;
        return nullptr;
    }
    int withDepth() const { return static_cast<int>(scopes_.back().withSlots.size()); }

    ExprPtr resultVar(const Routine& r) {
        auto v = std::make_unique<VarExpr>();
        v->pos = here();
        v->level = r.level;
        v->index = r.resultSlot;
        v->type = r.slotTypes[0];
        v->name = QStringLiteral("Result");
        return v;
    }

    StmtPtr ifStatement() {
        next();
        auto s = std::make_unique<IfStmt>();
        s->condition = expression();
        expectKeyword("then");
        s->thenBranch = statement();
        if (acceptKeyword("else"))
            s->elseBranch = statement();
        return s;
    }

    StmtPtr caseStatement() {
        next();
        auto s = std::make_unique<CaseStmt>();
        s->selector = expression();
        expectKeyword("of");
        while (!isKeyword("else") && !isKeyword("end") &&
               !(cur().kind == Tok::Ident && cur().text.compare(QLatin1String("otherwise"), Qt::CaseInsensitive) == 0)) {
            CaseStmt::Branch b;
            do {
                ExprPtr lo = constExpression(true);
                ExprPtr hi;
                if (acceptSymbol(".."))
                    hi = constExpression(true);
                b.labels.emplace_back(std::move(lo), std::move(hi));
            } while (acceptSymbol(","));
            expectSymbol(":");
            b.body = statement();
            s->branches.push_back(std::move(b));
            if (!acceptSymbol(";"))
                break;
        }
        if (isKeyword("else") ||
            (cur().kind == Tok::Ident && cur().text.compare(QLatin1String("otherwise"), Qt::CaseInsensitive) == 0)) {
            next();
            auto c = std::make_unique<CompoundStmt>();
            c->pos = here();
            c->body = statementList("end");
            s->elseBranch = std::move(c);
        }
        expectKeyword("end");
        return s;
    }

    StmtPtr forStatement() {
        next();
        auto s = std::make_unique<ForStmt>();
        const Position where = here();
        // The loop variable is the script's own, even inside "with".
        const QString name = expectIdent();
        const auto sym = lookup(name);
        if (!sym)
            unknown(name, where);
        if (sym->kind != Symbol::Kind::Var)
            throw ECompileError(QStringLiteral("Переменная цикла должна быть простой переменной"), where);
        s->variable = fromSymbol(*sym, name, where, {}, false);
        expectSymbol(":=");
        s->from = expression();
        if (acceptKeyword("downto"))
            s->down = true;
        else
            expectKeyword("to");
        s->to = expression();
        expectKeyword("do");
        ++loops_;
        s->body = statement();
        --loops_;
        return s;
    }

    StmtPtr withStatement() {
        next();
        auto s = std::make_unique<WithStmt>();
        s->level = scope().level;
        std::size_t added = 0;
        do {
            ExprPtr obj = expression();
            s->recordTypes.push_back(recordTypeOf(*obj));
            const int slot = hiddenSlot();
            s->objects.emplace_back(slot, std::move(obj));
            scope().withSlots.emplace_back(scope().level, slot);
            ++added;
        } while (acceptSymbol(","));
        expectKeyword("do");
        s->body = statement();
        scope().withSlots.resize(scope().withSlots.size() - added);
        return s;
    }

    StmtPtr tryStatement() {
        next();
        auto body = std::make_unique<CompoundStmt>();
        body->pos = here();
        body->body = statementList("except", "finally");
        if (acceptKeyword("finally")) {
            auto s = std::make_unique<TryFinallyStmt>();
            s->body = std::move(body);
            auto fin = std::make_unique<CompoundStmt>();
            fin->pos = here();
            fin->body = statementList("end");
            expectKeyword("end");
            s->finallyBranch = std::move(fin);
            return s;
        }
        expectKeyword("except");
        auto s = std::make_unique<TryExceptStmt>();
        s->body = std::move(body);
        if (isKeyword("on")) {
            while (acceptKeyword("on")) {
                TryExceptStmt::Handler h;
                h.level = scope().level;
                QString first = expectIdent();
                QString cls = first;
                std::optional<std::pair<QString, Position>> var;
                if (acceptSymbol(":")) {
                    var = std::make_pair(first, here());
                    cls = expectIdent();
                }
                h.className = cls.toLower();
                expectKeyword("do");
                if (var) {
                    // The name lives only inside its handler.
                    h.slot = hiddenSlot();
                    Scope inner;
                    inner.level = scope().level;
                    inner.routine = nullptr;
                    inner.types = scope().types;
                    inner.withSlots = scope().withSlots;
                    Symbol sym;
                    sym.kind = Symbol::Kind::Var;
                    sym.level = scope().level;
                    sym.index = h.slot;
                    sym.type = exceptionType(cls);
                    inner.names.emplace(var->first.toLower(), sym);
                    const bool global = scope().level == 0;
                    scopes_.push_back(std::move(inner));
                    (void)global;
                    h.body = statement();
                    scopes_.pop_back();
                } else {
                    h.body = statement();
                }
                s->handlers.push_back(std::move(h));
                if (!acceptSymbol(";"))
                    break;
            }
            if (acceptKeyword("else")) {
                auto c = std::make_unique<CompoundStmt>();
                c->pos = here();
                c->body = statementList("end");
                s->elseBranch = std::move(c);
            }
        } else {
            auto c = std::make_unique<CompoundStmt>();
            c->pos = here();
            c->body = statementList("end");
            s->catchAll = std::move(c);
        }
        expectKeyword("end");
        return s;
    }

    // The type of the "E" of "on E: EConvertError do": an exception object, whose members are known.
    static TypeRef exceptionType(const QString& className) {
        auto t = std::make_shared<TypeSpec>();
        t->name = className;
        t->hasMember = [](const QString& name) { return isOneOfMembers(name, {"Message", "ClassName"}); };
        return t;
    }

    // ------------------------------------------------ expressions
    ExprPtr constExpression(bool stopAtRange = false) {
        const bool was = constOnly_;
        constOnly_ = true;
        ExprPtr e = stopAtRange ? simpleExpression() : expression();
        constOnly_ = was;
        return e;
    }

    Variant constantValue(const Expr& e) {
        try {
            Interpreter scratch;
            return e.eval(scratch);
        } catch (const ERunFault& err) {
            throw ECompileError(err.message(), e.pos);
        }
    }

    static bool isRelational(const Token& t, Op& op) {
        if (t.kind == Tok::Keyword && t.text == QLatin1String("in")) {
            op = Op::In;
            return true;
        }
        if (t.kind != Tok::Symbol)
            return false;
        static const std::pair<const char*, Op> ops[] = {{"=", Op::Eq},  {"<>", Op::Ne}, {"<", Op::Lt},
                                                         {"<=", Op::Le}, {">", Op::Gt},  {">=", Op::Ge}};
        for (const auto& [s, o] : ops)
            if (t.text == QLatin1String(s)) {
                op = o;
                return true;
            }
        return false;
    }

    ExprPtr binary(Op op, ExprPtr l, ExprPtr r, Position where) {
        auto b = std::make_unique<BinaryExpr>();
        b->pos = where;
        b->op = op;
        b->left = std::move(l);
        b->right = std::move(r);
        return b;
    }

    ExprPtr expression() {
        Nest nest(*this);
        ExprPtr left = simpleExpression();
        Op op;
        while (isRelational(cur(), op)) {
            const Position where = here();
            next();
            left = binary(op, std::move(left), simpleExpression(), where);
        }
        if (isKeyword("is") || isKeyword("as"))
            fail(QStringLiteral("Операции is и as не поддерживаются"));
        return left;
    }

    ExprPtr simpleExpression() {
        ExprPtr left = term();
        for (;;) {
            Op op;
            if (isSymbol("+"))
                op = Op::Add;
            else if (isSymbol("-"))
                op = Op::Sub;
            else if (isKeyword("or"))
                op = Op::Or;
            else if (isKeyword("xor"))
                op = Op::Xor;
            else
                return left;
            const Position where = here();
            next();
            left = binary(op, std::move(left), term(), where);
        }
    }

    ExprPtr term() {
        ExprPtr left = factor();
        for (;;) {
            Op op;
            if (isSymbol("*"))
                op = Op::Mul;
            else if (isSymbol("/"))
                op = Op::Divide;
            else if (isKeyword("div"))
                op = Op::IntDiv;
            else if (isKeyword("mod"))
                op = Op::Mod;
            else if (isKeyword("and"))
                op = Op::And;
            else if (isKeyword("shl"))
                op = Op::Shl;
            else if (isKeyword("shr"))
                op = Op::Shr;
            else
                return left;
            const Position where = here();
            next();
            left = binary(op, std::move(left), factor(), where);
        }
    }

    ExprPtr factor() {
        Nest nest(*this);
        const Position where = here();
        auto unary = [&](Op op) {
            next();
            auto u = std::make_unique<UnaryExpr>();
            u->pos = where;
            u->op = op;
            u->operand = factor();
            return u;
        };
        if (isKeyword("not"))
            return unary(Op::Not);
        if (isSymbol("-"))
            return unary(Op::Neg);
        if (isSymbol("+"))
            return unary(Op::Plus);
        if (acceptSymbol("@"))
            return factor();
        ExprPtr e = designatorOrPrimary();
        needsValue(*e);
        return e;
    }

    // A procedure where a value is wanted (s := DeleteStr(s, 1, 1), s := P) would give nothing.
    static void needsValue(const Expr& e) {
        QString procedure;
        if (const auto* c = dynamic_cast<const RoutineCallExpr*>(&e); c && !c->routine->isFunction)
            procedure = c->routine->name;
        else if (const auto* n = dynamic_cast<const NativeCallExpr*>(&e); n && !n->fn->isFunction)
            procedure = n->fn->name;
        else
            return;
        throw ECompileError(QStringLiteral("%1 - процедура, она не возвращает значения").arg(procedure), e.pos);
    }

    // A text assigned where the declared type is a number or a boolean is refused before the run,
    // as the compiler of the language refuses it.
    void checkAssigned(const Expr& target, const Expr& value, Position where) const {
        const TypeRef t = declaredType(target);
        if (!t || staticKind(value) != TypeSpec::Kind::String)
            return;
        const char* name = t->kind == TypeSpec::Kind::Integer   ? "Integer"
                           : t->kind == TypeSpec::Kind::Real    ? "Real"
                           : t->kind == TypeSpec::Kind::Boolean ? "Boolean"
                                                                : nullptr;
        if (name)
            throw ECompileError(QStringLiteral("Несовместимые типы: %1 и String").arg(QLatin1String(name)), where);
    }

    ExprPtr literal(Variant v, Position where) {
        auto l = std::make_unique<LiteralExpr>();
        l->pos = where;
        l->value = std::move(v);
        return l;
    }

    // A method's arguments up to ")", some of them perhaps given by name ("FileName := …") after
    // those given by position; names gets one entry per argument when any is named.
    std::vector<ExprPtr> memberArguments(std::vector<QString>& names) {
        std::vector<ExprPtr> args;
        if (acceptSymbol(")"))
            return args;
        std::vector<QString> given;
        bool named = false;
        do {
            QString name;
            if (cur().kind == Tok::Ident && ahead(1).kind == Tok::Symbol && ahead(1).text == QLatin1String(":=")) {
                name = cur().text;
                next();
                next();
                named = true;
            } else if (named) {
                fail(QStringLiteral("После именованного параметра возможны только именованные"));
            }
            given.push_back(name);
            args.push_back(expression());
        } while (acceptSymbol(","));
        expectSymbol(")");
        if (named)
            names = std::move(given);
        return args;
    }

    // The record type an expression is declared with, when it has one: a variable, an element of
    // an array of records, a field of a record.
    TypeRef recordTypeOf(const Expr& e) const {
        const TypeRef t = declaredType(e);
        return t && t->kind == TypeSpec::Kind::Record ? t : nullptr;
    }
    TypeRef declaredType(const Expr& e) const {
        if (const auto* v = dynamic_cast<const VarExpr*>(&e))
            return v->type;
        if (const auto* ix = dynamic_cast<const IndexExpr*>(&e))
            return indexedType(declaredType(*ix->base), ix->indices.size());
        if (const auto* m = dynamic_cast<const MemberExpr*>(&e)) {
            if (!m->baseRecord || m->kind == MemberKind::Call)
                return nullptr;
            for (const auto& [name, type] : m->baseRecord->fields)
                if (name.compare(m->name, Qt::CaseInsensitive) == 0)
                    return indexedType(type, m->args.size()); // r.Pieces[2]: a piece
        }
        return nullptr;
    }
    // The type of an element of an array of type t reached by this many indices; each static
    // array takes one per dimension. Null when the indices do not end on an element of a known type.
    static TypeRef indexedType(TypeRef t, std::size_t indices) {
        while (t && indices > 0) {
            if (!t->element)
                return nullptr;
            const std::size_t takes = t->kind == TypeSpec::Kind::StaticArray ? t->bounds.size() : 1;
            if (indices < takes ||
                !(t->kind == TypeSpec::Kind::StaticArray || t->kind == TypeSpec::Kind::DynamicArray ||
                  t->kind == TypeSpec::Kind::Variant))
                return nullptr;
            indices -= takes;
            t = t->element;
        }
        return t;
    }

    // A member the record or the library's object does not have, where the parser knows which
    // one it is: a compile error, not a fault a script could catch as its own exception.
    void checkMember(const MemberExpr& m, Position where) const {
        if (m.baseRecord) {
            for (const auto& f : m.baseRecord->fields)
                if (f.first.compare(m.name, Qt::CaseInsensitive) == 0)
                    return;
            throw ECompileError(QStringLiteral("В записи %1 нет поля %2").arg(m.baseRecord->name, m.name), where);
        }
        if (const auto* l = dynamic_cast<const LiteralExpr*>(m.base.get()); l && l->value.isObject()) {
            const bool knowsAll = l->value.object()->knowsAllMembers();
            const bool has = knowsAll && l->value.object()->hasMember(m.name);
            for (const auto& [key, site] : program_->constantSites)
                if (site == l)
                    program_->memberChecks.push_back({key, m.name, knowsAll, has});
        }
        if (const auto* l = dynamic_cast<const LiteralExpr*>(m.base.get());
            l && l->value.isObject() && l->value.object()->knowsAllMembers() && !l->value.object()->hasMember(m.name))
            throw ECompileError(
                QStringLiteral("У %1 нет свойства или метода %2").arg(l->value.object()->className(), m.name), where);
        if (const TypeRef t = declaredType(*m.base); t && t->hasMember && !t->hasMember(m.name))
            throw ECompileError(QStringLiteral("У %1 нет свойства или метода %2").arg(t->name, m.name), where);
    }

    std::vector<ExprPtr> argumentList(const char* close) {
        std::vector<ExprPtr> args;
        if (acceptSymbol(close))
            return args;
        do {
            if (cur().kind == Tok::Ident && ahead(1).kind == Tok::Symbol && ahead(1).text == QLatin1String(":="))
                fail(QStringLiteral("Параметры по имени (%1 := …) задаются только при вызове методов объектов")
                         .arg(cur().text));
            args.push_back(expression());
        } while (acceptSymbol(","));
        expectSymbol(close);
        return args;
    }

    ExprPtr primary() {
        const Position where = here();
        switch (cur().kind) {
        case Tok::Integer:
        case Tok::Real:
        case Tok::String: {
            Variant v = cur().value;
            next();
            return literal(std::move(v), where);
        }
        case Tok::Symbol:
            if (acceptSymbol("(")) {
                ExprPtr e = expression();
                expectSymbol(")");
                return e;
            }
            if (acceptSymbol("[")) {
                auto s = std::make_unique<SetExpr>();
                s->pos = where;
                if (!acceptSymbol("]")) {
                    do {
                        ExprPtr lo = expression();
                        ExprPtr hi;
                        if (acceptSymbol(".."))
                            hi = expression();
                        s->items.emplace_back(std::move(lo), std::move(hi));
                    } while (acceptSymbol(","));
                    expectSymbol("]");
                }
                return s;
            }
            break;
        case Tok::Keyword:
            if (acceptKeyword("nil"))
                return literal(Variant(), where);
            break;
        case Tok::Ident:
            return identifier();
        case Tok::End:
            break;
        }
        expected(QStringLiteral("выражение"));
    }

    // A name and what follows it directly: a call's arguments or an index.
    ExprPtr identifier() {
        const Position where = here();
        const QString name = expectIdent();
        const auto sym = lookup(name);
        const bool inWith = !scope().withSlots.empty() && !constOnly_;
        if (inWith) {
            auto w = std::make_unique<WithNameExpr>();
            w->pos = where;
            w->name = name;
            for (auto it = scope().withSlots.rbegin(); it != scope().withSlots.rend(); ++it)
                w->withSlots.push_back(*it);
            std::vector<ExprPtr> args;
            if (isSymbol("(")) {
                next();
                w->kind = MemberKind::Call;
                args = memberArguments(w->argNames);
            } else if (isSymbol("[") && !(sym && (sym->kind == Symbol::Kind::Var))) {
                next();
                w->kind = MemberKind::Indexed;
                args = argumentList("]");
            }
            for (auto& a : args)
                w->args.push_back(std::shared_ptr<Expr>(std::move(a)));
            if (sym) {
                std::vector<ExprPtr> shared;
                for (const auto& a : w->args) {
                    auto s = std::make_unique<SharedExpr>();
                    s->pos = a->pos;
                    s->target = a;
                    shared.push_back(std::move(s));
                }
                if (w->kind == MemberKind::Indexed) {
                    auto ix = std::make_unique<IndexExpr>();
                    ix->pos = where;
                    ix->base = fromSymbol(*sym, name, where, {}, false);
                    ix->indices = std::move(shared);
                    w->fallback = std::move(ix);
                } else {
                    w->fallback = fromSymbol(*sym, name, where, std::move(shared), w->kind == MemberKind::Call);
                }
            }
            return w;
        }
        if (!sym)
            unknown(name, where);
        if (auto bound = boundOfType(*sym, name))
            return literal(*bound, where);
        std::vector<ExprPtr> args;
        bool parens = false;
        const bool cast = sym->kind == Symbol::Kind::Type || (sym->kind == Symbol::Kind::Const && sym->type);
        if ((sym->kind == Symbol::Kind::Routine || sym->kind == Symbol::Kind::Native || cast) && isSymbol("(")) {
            next();
            parens = true;
            args = argumentList(")");
        }
        return fromSymbol(*sym, name, where, std::move(args), parens);
    }

    // Low(TDays), High(TKind), Low(TArray) of a type with a range or an array type: the bound,
    // with "(T)" read; nullopt, with nothing read, for any other use of the name.
    std::optional<Variant> boundOfType(const Symbol& sym, const QString& name) {
        const bool low = name.compare(QLatin1String("Low"), Qt::CaseInsensitive) == 0;
        if (sym.kind != Symbol::Kind::Native || !(low || name.compare(QLatin1String("High"), Qt::CaseInsensitive) == 0) ||
            !isSymbol("(") || ahead(1).kind != Tok::Ident || ahead(2).kind != Tok::Symbol ||
            ahead(2).text != QLatin1String(")"))
            return std::nullopt;
        const auto type = lookup(ahead(1).text);
        if (!type || type->kind != Symbol::Kind::Type || !type->type)
            return std::nullopt;
        std::optional<ArrayData::Bound> range = type->type->range;
        if (!range && type->type->kind == TypeSpec::Kind::StaticArray)
            range = type->type->bounds.front();
        if (!range)
            return std::nullopt;
        next();
        next();
        next();
        return Variant(low ? range->low : range->high);
    }

    ExprPtr fromSymbol(const Symbol& sym, const QString& name, Position where, std::vector<ExprPtr> args,
                       bool parens) {
        switch (sym.kind) {
        case Symbol::Kind::Var: {
            if (constOnly_)
                throw ECompileError(QStringLiteral("Ожидается константа, а %1 - переменная").arg(name), where);
            auto v = std::make_unique<VarExpr>();
            v->pos = where;
            v->level = sym.level;
            v->index = sym.index;
            v->type = sym.type;
            v->name = name;
            if (parens || !args.empty())
                throw ECompileError(QStringLiteral("%1 - не функция").arg(name), where);
            return v;
        }
        case Symbol::Kind::Const:
            if (parens && sym.type && args.size() == 1) // TStringList(List.Objects[i]): the object itself
                return std::move(args[0]);
            if (parens)
                throw ECompileError(QStringLiteral("%1 - не функция").arg(name), where);
            if (!sym.systemKey.isEmpty()) {
                // A constant expression keeps what it works out from the engine's objects.
                ExprPtr l = literal(sym.value, where);
                // A constant expression is worked out while compiling and its tree freed: its
                // value stays in the program as it was read. A plain value is checked for change
                // before a kept program is used again; an object or array cannot be.
                if (constOnly_) {
                    if (sym.value.isObject() || sym.value.isArray())
                        program_->relinkable = false;
                } else {
                    program_->constantSites.emplace_back(sym.systemKey, l.get());
                }
                return l;
            }
            return literal(sym.value, where);
        case Symbol::Kind::Type:
            if (parens && args.size() == 1) { // Integer(x), string(x): a conversion
                auto conv = std::make_shared<NativeFunction>();
                conv->name = name;
                conv->minArgs = conv->maxArgs = 1;
                const TypeRef t = sym.type;
                conv->body = [t](CallContext& c, Variants& a) { return Interpreter::coerce(*t, a[0], &c.in); };
                program_->natives.push_back(conv);
                auto call = std::make_unique<NativeCallExpr>();
                call->pos = where;
                call->fn = conv;
                call->args = std::move(args);
                return call;
            }
            throw ECompileError(QStringLiteral("%1 - имя типа, а не значение").arg(name), where);
        case Symbol::Kind::Routine: {
            if (constOnly_)
                throw ECompileError(QStringLiteral("Ожидается константа"), where);
            const Routine& r = sym.overloads.empty() ? *sym.routine : *chooseOverload(sym, args, name, where);
            std::size_t required = 0;
            for (const Param& p : r.params)
                if (!p.defaultValue)
                    ++required;
            if (args.size() < required || args.size() > r.params.size())
                throw ECompileError(QStringLiteral("Неверное число параметров при вызове %1").arg(name), where);
            for (std::size_t i = 0; i < args.size(); ++i)
                if ((r.params[i].mode == Param::Mode::Var || r.params[i].mode == Param::Mode::Out) &&
                    !args[i]->assignable())
                    throw ECompileError(
                        QStringLiteral("Параметр %1 при вызове %2 должен быть переменной").arg(i + 1).arg(name),
                        args[i]->pos);
            auto call = std::make_unique<RoutineCallExpr>();
            call->pos = where;
            call->routine = &r;
            call->args = std::move(args);
            return call;
        }
        case Symbol::Kind::Native: {
            const NativeFunction& f = *sym.native;
            if (static_cast<int>(args.size()) < f.minArgs ||
                (f.maxArgs >= 0 && static_cast<int>(args.size()) > f.maxArgs))
                throw ECompileError(QStringLiteral("Неверное число параметров при вызове %1").arg(name), where);
            for (std::size_t i = 0; i < args.size(); ++i)
                if (f.isVar(i) && !args[i]->assignable())
                    throw ECompileError(
                        QStringLiteral("Параметр %1 при вызове %2 должен быть переменной").arg(i + 1).arg(name),
                        args[i]->pos);
            auto call = std::make_unique<NativeCallExpr>();
            call->pos = where;
            call->fn = sym.native;
            call->args = std::move(args);
            if (!sym.systemKey.isEmpty()) {
                // Called while compiling, its result would stay in the program (and the call's
                // tree is freed).
                if (constOnly_)
                    program_->relinkable = false;
                else
                    program_->nativeSites.emplace_back(sym.systemKey, call.get());
            }
            return call;
        }
        }
        unknown(name, where);
    }

    ExprPtr designatorOrPrimary() {
        ExprPtr e = primary();
        // Each . or [ ] wraps what came before: a link of the chain is a level of nesting, or a
        // script of a.b.b.b… could build a tree too deep to run or free.
        std::vector<std::unique_ptr<Nest>> links;
        for (;;) {
            const Position where = here();
            if (isSymbol(".") || isSymbol("["))
                links.push_back(std::make_unique<Nest>(*this));
            if (acceptSymbol(".")) {
                if (constOnly_) // a member read while compiling stays in the program
                    program_->relinkable = false;
                auto m = std::make_unique<MemberExpr>();
                m->pos = where;
                m->baseRecord = recordTypeOf(*e);
                m->base = std::move(e);
                // An object's members may bear a reserved word's name: Range.End(xlUp).
                const Position namePos = here();
                if (cur().kind == Tok::Keyword) {
                    m->name = cur().text;
                    next();
                } else {
                    m->name = expectIdent();
                }
                checkMember(*m, namePos);
                if (acceptSymbol("(")) {
                    m->kind = MemberKind::Call;
                    m->args = memberArguments(m->argNames);
                } else if (acceptSymbol("[")) {
                    m->kind = MemberKind::Indexed;
                    m->args = argumentList("]");
                }
                e = std::move(m);
            } else if (acceptSymbol("[")) {
                auto ix = std::make_unique<IndexExpr>();
                ix->pos = where;
                ix->base = std::move(e);
                ix->indices = argumentList("]");
                if (ix->indices.empty())
                    throw ECompileError(QStringLiteral("Ожидается индекс"), where);
                e = std::move(ix);
            } else if (isSymbol("(") && (dynamic_cast<IndexExpr*>(e.get()) || dynamic_cast<MemberExpr*>(e.get()))) {
                // Sheets[1](…) is not Pascal, but an object's default method: keep it an error.
                expected(QStringLiteral("оператор"));
            } else if (acceptSymbol("^")) {
                continue;
            } else {
                return e;
            }
        }
    }

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    const SystemNames& system_;
    int maxNesting_;
    int depth_ = 0;
    int typeNesting_ = 0;
    int loops_ = 0;
    bool constOnly_ = false;
    std::vector<Scope> scopes_;
    std::unique_ptr<Program> program_;

public:
    // Starting values given in var sections ("var x: integer = 5;"): (level, slot, value).
    std::vector<std::tuple<int, int, Variant>> initialValues_;
};

} // namespace

std::unique_ptr<Program> compileProgram(const QString& source, const SystemNames& names, int maxNesting) {
    Parser p(source, names, maxNesting);
    auto program = p.program();
    for (auto& [level, slot, value] : p.initialValues_)
        program->globalInitial.emplace_back(slot, value);
    return program;
}

NativeFunction parseDeclaration(const QString& declaration, const SystemNames& names) {
    try {
        Parser p(declaration, names, 50);
        return p.declaration();
    } catch (const ECompileError& e) {
        throw ERunError(QStringLiteral("Описание функции «%1»: %2").arg(declaration, e.message()));
    }
}

} // namespace script::pascal
