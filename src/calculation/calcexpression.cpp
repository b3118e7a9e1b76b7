/*
 * Turns the text of a formula into a double. CalcExpression first tries to read the text as a bare
 * number; failing that, the text is converted to CP1251, wrapped in brackets and put through a
 * fixed sequence of replacements that leaves one byte for each operator. The parser then walks
 * those bytes once from left to right and computes as it goes, with one method per level of
 * precedence and a shared read position. Failures leave as exceptions that carry the normalised
 * text, so a caller that tolerates a bad formula has to catch them.
 */
#include "calculation/calcexpression.h"

#include "platform/text/text.h"
#include "platform/text/strreplace.h"

#include <charconv>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// ASCII only and independent of the locale: Cyrillic CP1251 bytes are neither letters nor digits
// here, so primary() refuses them.
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Recursive descent over the normalised text; positions in messages are 1-based.
class Parser {
public:
    // Keeps a pointer and a reference into the text, not a copy, so the text has to outlive the
    // parser. One parser serves one run, since the position is not reset.
    explicit Parser(const QByteArray& text) : s_(text.constData()), n_(text.size()), text_(text) {}

    double run() {
        const double v = disjunction();
        // A complete expression may end before the text does, as in "(1)2"; the rest must not be
        // dropped silently.
        if (i_ < n_)
            fail(QStringLiteral("Некорректный символ в позиции %1").arg(i_ + 1));
        return v;
    }

private:
    [[noreturn]] void fail(const QString& head) const {
        throw ESyntaxError(head + QStringLiteral("\r\r") + text::fromCp1251(text_));
    }
    [[noreturn]] void failArithmetic(const QString& head) const {
        throw EArithmeticError(head + QStringLiteral("\r\r") + text::fromCp1251(text_));
    }
    // Stops overflow at the operator or number that caused it, so values passed upwards are finite
    // and the comparisons need no case for NaN. The position given is 0-based.
    double finite(double v, qsizetype at) const {
        if (!std::isfinite(v))
            failArithmetic(QStringLiteral("Результат вне допустимого диапазона в позиции %1").arg(at + 1));
        return v;
    }
    bool at(char c) const { return i_ < n_ && s_[i_] == c; }

    // Weakest level. Both sides are parsed and computed even when the left one decides, because
    // the position has to move past the right one: "1 OR 1/0" therefore fails.
    double disjunction() {
        double v = conjunction();
        while (at('o')) {
            ++i_;
            const double r = conjunction();
            v = (v != 0 || r != 0) ? 1.0 : 0.0;
        }
        return v;
    }

    // Binds tighter than 'o': "1 OR 0 AND 0" is 1 OR (0 AND 0), which gives 1.
    double conjunction() {
        double v = comparison();
        while (at('a')) {
            ++i_;
            const double r = comparison();
            v = (v != 0 && r != 0) ? 1.0 : 0.0;
        }
        return v;
    }

    // Expects the one-byte forms from the normalisation: '!' is >=, '?' is <= and '#' is <>.
    // Chains run from the left on the 1 or 0 so far, so 3>2>1 becomes 1>1 and gives 0. Equality is
    // exact, without a tolerance.
    double comparison() {
        double v = sum();
        while (i_ < n_) {
            const char op = s_[i_];
            if (op != '<' && op != '=' && op != '>' && op != '!' && op != '?' && op != '#')
                break;
            ++i_;
            const double r = sum();
            bool b = false;
            switch (op) {
            case '<':
                b = v < r;
                break;
            case '=':
                b = v == r;
                break;
            case '>':
                b = v > r;
                break;
            case '!':
                b = v >= r;
                break;
            case '?':
                b = v <= r;
                break;
            default:
                b = v != r;
                break;
            }
            v = b ? 1.0 : 0.0;
        }
        return v;
    }

    double sum() {
        double v = product();
        while (at('+') || at('-')) {
            // Saved before the operand is read, so that an error points at the operator and not
            // behind the operand.
            const qsizetype opAt = i_;
            const bool plus = s_[i_++] == '+';
            const double r = product();
            v = finite(plus ? v + r : v - r, opAt);
        }
        return v;
    }

    double product() {
        double v = unary();
        while (at('*') || at('/')) {
            const qsizetype opAt = i_;
            const bool times = s_[i_++] == '*';
            const double r = unary();
            // Tested before dividing, otherwise the infinity would be reported as a value out of
            // range.
            if (!times && r == 0)
                failArithmetic(QStringLiteral("Деление на ноль в позиции %1").arg(opAt + 1));
            v = finite(times ? v * r : v / r, opAt);
        }
        return v;
    }

    // Guards the stack against pathological nesting in stored formulas.
    struct Depth {
        Parser& p;
        explicit Depth(Parser& parser) : p(parser) {
            // When this throws, the destructor does not run and the count stays raised; that does
            // no harm, as the exception also ends the run.
            if (++p.depth_ > kMaxDepth)
                p.fail(QStringLiteral("Слишком глубокая вложенность в позиции %1").arg(p.i_ + 1));
        }
        ~Depth() { --p.depth_; }
    };
    static constexpr int kMaxDepth = 500;

    // Brackets and function arguments come back here through disjunction(), and each sign calls it
    // again, so counting at this one place bounds the whole recursion. A sign may follow an
    // operator: 2*-3 gives -6, and 3--2 gives 5, as happens when a negative value is substituted.
    double unary() {
        const Depth guard(*this);
        if (at('+')) {
            ++i_;
            return unary();
        }
        if (at('-')) {
            ++i_;
            return -unary();
        }
        return primary();
    }

    double primary() {
        if (i_ >= n_)
            fail(QStringLiteral("Неожиданный конец строки"));
        const char c = s_[i_];
        if (c == '(') {
            ++i_;
            const double v = disjunction();
            expectClose();
            return v;
        }
        if (isDigit(c))
            return number();
        if (isLetter(c))
            return call();
        // Also the end of an empty formula: it arrives as "()" and the ")" at position 2 is
        // refused.
        fail(QStringLiteral("Некорректный символ в позиции %1").arg(i_ + 1));
    }

    void expectClose() {
        if (!at(')'))
            fail(QStringLiteral("Ожидается \")\" в позиции %1").arg(i_ + 1));
        ++i_;
    }

    void digits() {
        if (i_ >= n_ || !isDigit(s_[i_]))
            fail(QStringLiteral("Ожидается цифра в позиции %1").arg(i_ + 1));
        while (i_ < n_ && isDigit(s_[i_]))
            ++i_;
    }

    // Checks the form first and converts afterwards. Digits are required on both sides of the
    // separator, so ".5" and "5." are errors, while "1.5E-3" passes.
    double number() {
        const qsizetype start = i_;
        digits();
        if (at(kCalcDecimalSeparator)) {
            ++i_;
            digits();
        }
        if (at('E') || at('e')) {
            ++i_;
            if (i_ >= n_)
                fail(QStringLiteral("Неожиданный конец строки"));
            if (at('+') || at('-'))
                ++i_;
            digits();
        }
        double v = 0;
        const auto [ptr, ec] = std::from_chars(s_ + start, s_ + i_, v);
        // The form is already valid here, so a failure means a magnitude a double cannot hold,
        // such as 1E400.
        if (ec != std::errc() || ptr != s_ + i_)
            failArithmetic(QStringLiteral("Число вне допустимого диапазона в позиции %1").arg(start + 1));
        return finite(v, start);
    }

    // Takes letters and digits greedily, so the 'a' of "abs" is part of a name and not the AND
    // operator: operators are looked for only after a complete operand. A name without "(" is
    // reported as an undeclared variable.
    double call() {
        const qsizetype start = i_;
        while (i_ < n_ && (isLetter(s_[i_]) || isDigit(s_[i_])))
            ++i_;
        const QByteArray name(s_ + start, i_ - start);
        if (!at('('))
            fail(QStringLiteral("Необъявленная переменная %1 в позиции %2")
                     .arg(QString::fromLatin1(name))
                     .arg(i_ + 1));
        ++i_;
        const double arg = disjunction();
        // Function names ignore case. The argument has been parsed by now, so an error inside it
        // is reported before an unknown function name.
        const QByteArray key = name.toLower();
        double v = 0;
        if (key == "sin") {
            v = std::sin(arg * std::numbers::pi / 180.0);
        } else if (key == "cos") {
            v = std::cos(arg * std::numbers::pi / 180.0);
        } else if (key == "rup") {
            // Rounds up towards positive infinity: 2.1 gives 3 and -2.5 gives -2.
            const double c = std::ceil(arg);
            if (c < double(std::numeric_limits<std::int32_t>::min()) ||
                c > double(std::numeric_limits<std::int32_t>::max()))
                failArithmetic(
                    QStringLiteral("Результат rup вне диапазона целых чисел в позиции %1").arg(start + 1));
            v = c;
        } else if (key == "round") {
            v = roundHalfEven(arg);
            if (!(std::fabs(v) < 9.2e18))
                failArithmetic(
                    QStringLiteral("Результат round вне диапазона целых чисел в позиции %1").arg(start + 1));
        } else if (key == "abs") {
            v = std::fabs(arg);
        } else if (key == "not") {
            v = arg == 0 ? 1.0 : 0.0;
        } else if (key == "ln") {
            if (!(arg > 0))
                failArithmetic(QStringLiteral("Логарифм неположительного числа в позиции %1").arg(start + 1));
            v = std::log(arg);
        } else if (key == "min" || key == "max") {
            ++i_; // the argument separator, whatever it is
            // disjunction() stops at a character it cannot use, so in "min(3;5)" it returns 3 at
            // the ";", which is then skipped, and the second call reads 5.
            const double second = disjunction();
            if (key == "min")
                v = arg >= second ? second : arg;
            else
                v = arg > second ? arg : second;
        } else {
            fail(QStringLiteral("Неизвестная функция %1").arg(QString::fromLatin1(name)));
        }
        expectClose();
        return finite(v, start);
    }

    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. For -2.5 the floor is -3, which
    // is odd, so the result is -2.
    static double roundHalfEven(double x) {
        const double f = std::floor(x);
        const double d = x - f;
        if (d > 0.5)
            return f + 1;
        if (d < 0.5)
            return f;
        return std::fmod(f, 2.0) == 0 ? f : f + 1;
    }

    const char* s_;
    qsizetype n_;
    const QByteArray& text_;
    qsizetype i_ = 0;
    int depth_ = 0;
};

} // namespace

double EvalExpression(const QByteArray& Text) {
    return Parser(Text).run();
}

namespace {

// The rewrites in their order, each over the whole text. The texts are made once: the rules
// evaluate thousands of formulas per construction.
const std::array<std::pair<QByteArray, QByteArray>, 10>& normalisingSteps() {
    static const std::array<std::pair<QByteArray, QByteArray>, 10> steps = {{
        {" ", ""},
        {"OR", ")^("},
        {"AND", ")&("},
        // Both separators become ours; the process locale is never asked.
        {".", QByteArray(1, kCalcDecimalSeparator)},
        {",", QByteArray(1, kCalcDecimalSeparator)},
        {">=", "!"},
        {"<=", "?"},
        {"<>", "#"},
        {")^(", "o"},
        {")&(", "a"},
    }};
    return steps;
}

double normaliseAndEvaluate(QByteArray s) {
    s.prepend('(').append(')');
    for (const auto& [from, to] : normalisingSteps())
        if (s.contains(from))
            s = StrReplaceAll(from, to, std::move(s));
    return EvalExpression(s);
}

// Most texts the rules evaluate are values already: an optional minus, digits and an optional
// fraction. Read directly they give what the parser gives; anything else goes the whole way.
std::optional<double> plainNumber(const QString& text) {
    const qsizetype n = text.size();
    // The limit keeps the characters inside the fixed buffer; longer texts still get evaluated by
    // the parser.
    if (n == 0 || n > 40)
        return std::nullopt;
    char buffer[41];
    qsizetype i = 0;
    if (text[0] == u'-')
        buffer[i++] = '-';
    const qsizetype digitsFrom = i;
    bool point = false;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            buffer[i] = char(c);
        } else if (c == u'.' && !point && i > digitsFrom && i + 1 < n) {
            buffer[i] = '.';
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // A lone "-" has no digits and must go on to the parser, which reports it.
    if (i == digitsFrom)
        return std::nullopt;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(buffer, buffer + n, v);
    if (ec != std::errc() || ptr != buffer + n || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

double CalcExpression(const QString& Text) {
    if (const std::optional<double> v = plainNumber(Text))
        return *v;
    return normaliseAndEvaluate(text::toCp1251(Text));
}

bool CalcCondition(const QString& Text) {
    return CalcExpression(Text) != 0;
}
