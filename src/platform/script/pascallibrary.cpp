// The standard library the installations' scripts use: texts, numbers, dates, variant arrays,
// dialogs, string lists, exceptions and the one automation server they create.

#include "pascalengine.h"
#include "pascalinterpreter.h"
#include "pascallibrary.h"

#include "platform/text/formatpatterns.h"
#include "platform/text/text.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <limits>

namespace script::pascal {

namespace {

using Body = std::function<Variant(CallContext&, Variants&)>;

// Registers a function under its name in lower case, so scripts may write it in any letter case,
// while NativeFunction keeps the spelling given here. Adding a name a second time replaces the
// earlier entry. The flags in varParams stand for the arguments by position: {false, true} marks
// the second one as a variable the body writes to by assigning a[1]; an empty list marks none.
void add(SystemNames& names, const char* name, int minArgs, int maxArgs, Body body, bool isFunction = true,
         std::vector<bool> varParams = {}) {
    auto f = std::make_shared<NativeFunction>();
    f->name = QString::fromLatin1(name);
    f->minArgs = minArgs;
    f->maxArgs = maxArgs;
    f->isFunction = isFunction;
    f->varParams = std::move(varParams);
    f->body = std::move(body);
    SystemSymbol s;
    s.kind = SystemSymbol::Kind::Native;
    s.native = std::move(f);
    // The key has to be lower-cased in the same way in each helper that fills the table, since an
    // entry stored as "Copy" would be a different key from "copy".
    names[QString::fromLatin1(name).toLower()] = std::move(s);
}

// Stores a ready value under the lower-cased name. The value lives in the table itself, so for the
// shared library it must not hold anything that belongs to one run.
void constant(SystemNames& names, const char* name, Variant v) {
    SystemSymbol s;
    s.kind = SystemSymbol::Kind::Constant;
    s.value = std::move(v);
    names[QString::fromLatin1(name).toLower()] = std::move(s);
}

void type(SystemNames& names, const char* name, TypeSpec::Kind k) {
    SystemSymbol s;
    s.kind = SystemSymbol::Kind::Type;
    s.type = TypeSpec::of(k);
    names[QString::fromLatin1(name).toLower()] = std::move(s);
}

// Builds an array with bounds 0 to count - 1, so {0, 1, 3} has bounds 0..2. It passes no memory
// budget, because these arrays are constants of the library that every engine shares and no single
// run may be charged for them.
Variant intArray(std::initializer_list<long long> values) {
    auto a = std::make_shared<ArrayData>(
        std::vector<ArrayData::Bound>{{0, static_cast<long long>(values.size()) - 1}}, nullptr);
    std::size_t i = 0;
    for (long long v : values)
        a->setElement(i++, v);
    return Variant(std::move(a));
}

// The counterpart of intArray for values made while a script runs: the array gets the run's budget
// pointer, so its memory counts against that run. An empty list gives the bounds 0..-1, an array
// without elements.
Variant newArray(CallContext& c, Variants values) {
    auto a = std::make_shared<ArrayData>(
        std::vector<ArrayData::Bound>{{0, static_cast<long long>(values.size()) - 1}}, c.budgetPointer());
    for (std::size_t i = 0; i < values.size(); ++i)
        a->setElement(i, std::move(values[i]));
    return Variant(std::move(a));
}

// Raises a run error under the class name EConvertError. It does not return, which is why callers
// may use an optional or a number directly after the failed check without an else branch.
[[noreturn]] void convertError(const QString& message) {
    throw ERunError(message, {}, QStringLiteral("EConvertError"));
}

// Turns a value into text with the run's decimal separator. Library functions read their text
// arguments through it, so a number passed where a text is expected looks the same as when the
// script prints it.
QString str(CallContext& c, const Variant& v) {
    return v.toString(c.decimalSeparator());
}

// Elements of an open-array argument ([a, b]); a single value counts as one element.
Variants elements(const Variant& v) {
    // An empty value that is not an array gives no elements at all, so an omitted set of flags
    // reads as an empty one. Format, StringReplace, MessageDlg and VarArrayOf all take their lists
    // through here and so accept a lone value as well as [a, b].
    Variants out;
    if (!v.isArray()) {
        if (!v.isEmpty())
            out.push_back(v);
        return out;
    }
    const ArrayData& a = *v.array();
    for (std::size_t i = 0; i < a.size(); ++i)
        out.push_back(a.element(i));
    return out;
}

// Shifts only the Latin letters a to z by 32 (97 becomes 65) and leaves other letters as they are,
// so "abж" becomes "ABж". UpperCase, CompareText and SameText depend on this; the Ansi functions
// use Qt's full case conversion.
QString asciiUpper(QString s) {
    for (QChar& ch : s)
        if (ch >= u'a' && ch <= u'z')
            ch = QChar(ch.unicode() - 32);
    return s;
}

QString asciiLower(QString s) {
    for (QChar& ch : s)
        if (ch >= u'A' && ch <= u'Z')
            ch = QChar(ch.unicode() + 32);
    return s;
}

// QString::compare promises only the sign of its result, not its size. Scripts may test for
// exactly -1 or 1, so the comparison functions pass their result through here.
int sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Takes away characters with codes up to 32, which includes tabs, line ends and #0. A non-breaking
// space has code 160 and stays, unlike with QString::trimmed.
QString trimLeft(const QString& s) {
    int i = 0;
    while (i < s.size() && s[i].unicode() <= 32)
        ++i;
    return s.mid(i);
}

QString trimRight(const QString& s) {
    int j = static_cast<int>(s.size());
    while (j > 0 && s[j - 1].unicode() <= 32)
        --j;
    return s.left(j);
}

// Reads a whole number and reports through ok whether the text was one. "$1F" and "0x1F" give 31,
// "-$10" gives -16, and other texts are read as decimal. A text that is empty, holds foreign
// characters or exceeds 64 bits leaves ok false, and callers must look at ok because the returned
// 0 is also a valid number.
long long strictInteger(const QString& s, bool& ok) {
    QString t = trimLeft(s);
    ok = false;
    if (t.isEmpty())
        return 0;
    if (t.startsWith(u'$') || t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const long long v = t.mid(t.startsWith(u'$') ? 1 : 2).toLongLong(&ok, 16);
        return v;
    }
    // The minus before "$" needs its own branch, as the sign stands ahead of the prefix: the
    // digits after "-$" are read as hexadecimal and the result is negated.
    if (t.startsWith(u'-') && t.size() > 1 && t[1] == u'$') {
        const long long v = t.mid(2).toLongLong(&ok, 16);
        return -v;
    }
    return t.toLongLong(&ok, 10);
}

// ------------------------------------------------------------ decimal text of reals

using text::decimalDigits;
using text::groupThousands;
using Decimal = text::DecimalDigits;

constexpr QChar ThousandSeparator = u' ';

// Works on the digits of the value without its sign: the integer part is grouped first, the
// fraction is joined with the separator, and the minus goes in front last, so it takes no part in
// the grouping. With decimals 0 neither separator nor fraction is written.
QString formatFixed(double value, int decimals, QChar sep, bool thousands) {
    const Decimal d = decimalDigits(value, decimals);
    QString out = thousands ? groupThousands(d.integer, ThousandSeparator) : d.integer;
    if (decimals > 0)
        out += sep + d.fraction;
    // A negative value that rounds to nothing must not show a minus: -0.001 with two decimals has
    // the digits 0 and 00, so it is written as zero without a sign. One digit from 1 to 9 in the
    // fraction is enough to bring the minus back.
    const bool zero = !(d.integer != QLatin1String("0") || d.fraction.contains(QRegularExpression(QStringLiteral("[1-9]"))));
    if (value < 0 && !zero)
        out.prepend(u'-');
    return out;
}

// 1.5 with 15 digits: "1.50000000000000E+000" (the mantissa digits of the precision).
QString formatScientific(double value, int precision, QChar sep, int exponentDigits) {
    // The precision counts significant digits and is held between 1 and 18, since below it is
    // reduced by one and must not become negative.
    if (precision < 1)
        precision = 1;
    if (precision > 18)
        precision = 18;
    // Qt's 'e' format counts the digits after the point, hence precision - 1. The text is then cut
    // at the "e" and put together again with our separator and a padded exponent: -1234.5 with
    // precision 3 and three exponent digits passes through "1.23e+03" and ends as "-1.23E+003".
    QString e = QString::number(std::fabs(value), 'e', precision - 1);
    const int ePos = static_cast<int>(e.indexOf(u'e'));
    const int exponent = e.mid(ePos + 1).toInt();
    QString mantissa = e.left(ePos);
    mantissa.replace(u'.', sep);
    QString exp = QString::number(std::abs(exponent)).rightJustified(exponentDigits, u'0');
    return (value < 0 ? QStringLiteral("-") : QString()) + mantissa + QStringLiteral("E") +
           (exponent < 0 ? QStringLiteral("-") : QStringLiteral("+")) + exp;
}

// ------------------------------------------------------------ Format

QString formatText(CallContext& c, const QString& fmt, const Variants& args) {
    // Copies plain characters and replaces each specification of the form
    // %[index:][-][width][.precision]type by one argument. The cursor next names the argument to
    // use and moves on after each use, so arguments are taken in order unless an index moves it.
    QString out;
    std::size_t next = 0;
    const QChar sep = c.decimalSeparator();
    // Reports the faulty specification and leaves by an exception, so the code after a call to bad
    // can rely on the condition that was just tested.
    auto bad = [&](const QString& spec) {
        convertError(QStringLiteral("Формат '%1' неверен или не подходит для значения").arg(spec));
    };
    for (int i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != u'%') {
            out += fmt[i];
            continue;
        }
        const int start = i;
        ++i;
        // A doubled percent sign stands for one percent sign and takes no argument.
        if (i < fmt.size() && fmt[i] == u'%') {
            out += u'%';
            continue;
        }
        auto number = [&](int& value) -> bool {
            if (i < fmt.size() && fmt[i] == u'*') {
                ++i;
                if (next >= args.size())
                    bad(fmt.mid(start, i - start));
                value = static_cast<int>(args[next++].toInteger());
                return true;
            }
            // Without a digit at this place the number counts as absent: false is returned and the
            // caller's variable keeps its -1, which later means "use the default of the type".
            if (i >= fmt.size() || !fmt[i].isDigit())
                return false;
            value = 0;
            while (i < fmt.size() && fmt[i].isDigit()) {
                value = value * 10 + fmt[i].digitValue();
                // The limit is tested at each digit, so a long row of digits is refused before the
                // int can overflow, and a width cannot ask for more than 100000 characters.
                if (value > 100000)
                    bad(fmt.mid(start, i - start));
                ++i;
            }
            return true;
        };
        int index = -1;
        int width = -1;
        int precision = -1;
        bool left = false;
        int n = 0;
        // Digits after the percent sign may be an argument index or a width, and only a colon
        // behind them tells which. In "%1:s" they select argument 1; in "%10s" no colon follows,
        // so reading goes back to this place and the same digits are read again as the width.
        const int save = i;
        if (number(n) && i < fmt.size() && fmt[i] == u':') {
            index = n;
            ++i;
        } else {
            i = save;
        }
        if (i < fmt.size() && fmt[i] == u'-') {
            left = true;
            ++i;
        }
        number(width);
        if (i < fmt.size() && fmt[i] == u'.') {
            // A point without digits means precision 0, which differs from no point at all: "%.f"
            // writes no decimals, while "%f" writes the default two.
            ++i;
            if (!number(precision))
                precision = 0;
        }
        // The format text ended before a type letter came, as in "abc %5", and there is nothing to
        // convert by.
        if (i >= fmt.size())
            bad(fmt.mid(start));
        const QChar type = fmt[i].toLower();
        const QString spec = fmt.mid(start, i - start + 1);
        // An index moves the cursor for good, not for one specification: in "%1:s %s" the second
        // one goes on with argument 2. Indexes count from 0.
        if (index >= 0)
            next = static_cast<std::size_t>(index);
        // Covers both too few arguments and an index beyond the list; the element is read only
        // after this test.
        if (next >= args.size())
            bad(spec);
        const Variant& v = args[next++];
        QString piece;
        switch (type.unicode()) {
        case u'd':
        case u'u': {
            // A real is accepted for a whole-number format only when it has no fraction: 3.0 is
            // written as 3 and 3.5 raises the conversion error instead of being rounded silently.
            if (v.isReal() && v.toReal() != std::trunc(v.toReal()))
                bad(spec);
            if (v.isString() || v.isBool())
                bad(spec);
            long long x = v.toInteger();
            piece = QString::number(std::llabs(x));
            // For whole numbers the precision is the least count of digits. The minus is added
            // after the zeros, so -5 with "%.3d" gives "-005" and not "0-5".
            if (precision > 0 && piece.size() < precision)
                piece = piece.rightJustified(precision, u'0');
            if (x < 0)
                piece.prepend(u'-');
            break;
        }
        case u'x': {
            if (v.isString() || v.isReal())
                bad(spec);
            // Negative numbers are written as their 64-bit two's complement, so -1 gives sixteen
            // letters F.
            piece = QString::number(static_cast<qulonglong>(v.toInteger()), 16).toUpper();
            if (precision > 0 && piece.size() < precision)
                piece = piece.rightJustified(precision, u'0');
            break;
        }
        case u'f':
            if (v.isString())
                bad(spec);
            // Two decimals are the default for the f, n and m types. The n and m types differ from
            // f by the grouped thousands, and m adds the currency sign afterwards.
            piece = formatFixed(v.toReal(), precision < 0 ? 2 : precision, sep, false);
            break;
        case u'n':
        case u'm':
            if (v.isString())
                bad(spec);
            piece = formatFixed(v.toReal(), precision < 0 ? 2 : precision, sep, true);
            if (type == u'm')
                piece = text::withCurrencySign(piece);
            break;
        case u'e':
            if (v.isString())
                bad(spec);
            // Fifteen significant digits by default, and the exponent is padded to three digits.
            piece = formatScientific(v.toReal(), precision < 0 ? 15 : precision, sep, 3);
            break;
        case u'g':
            if (v.isString())
                bad(spec);
            piece = realToText(v.toReal(), sep);
            break;
        case u's':
            piece = str(c, v);
            // For texts the precision is an upper limit: "%.3s" with "abcdef" gives "abc". A
            // missing precision is -1 and leaves the text whole.
            if (precision >= 0)
                piece = piece.left(precision);
            break;
        default:
            bad(spec);
        }
        // The width only pads and never cuts. Blanks go in front unless the specification has a
        // minus, which puts them behind.
        if (width > piece.size())
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        // The length to come is checked before the piece is joined, so a format that grows too
        // large stops before the memory for it is taken.
        c.checkText(static_cast<std::size_t>(out.size() + piece.size()));
        out += piece;
    }
    return out;
}

// ------------------------------------------------------------ FormatFloat

QString formatFloat(CallContext& c, const QString& format, double value) {
    return text::formatFloatPattern(format, value, c.decimalSeparator());
}

// ------------------------------------------------------------ dates

const QDate DateZero(1899, 12, 30);

} // namespace

// A moment is a real number: whole days since 30 December 1899 plus the part of the day that has
// passed. 1 January 1900, 06:00 is 2 + 0.25 = 2.25. The time is added for days before the zero day
// too: 29 December 1899, 06:00 is -1 + 0.25 = -0.75, and dateOf and timeOf undo exactly this.
double toDateTime(const QDate& d, const QTime& t) {
    return static_cast<double>(DateZero.daysTo(d)) + t.msecsSinceStartOfDay() / 86400000.0;
}

// Rounds down rather than toward zero, so -0.75 belongs to day -1 and not to day 0.
QDate dateOf(double v) {
    return DateZero.addDays(static_cast<qint64>(std::floor(v)));
}

// The fraction above the rounded-down day is the time, for negative moments too: -0.75 gives 0.25,
// which is 06:00. Rounding to whole milliseconds hides the small errors of the real number.
QTime timeOf(double v) {
    const double frac = v - std::floor(v);
    long long ms = std::llround(frac * 86400000.0);
    // A fraction just below 1 can round up to a full day, which is no valid time of day. It is
    // held at 23:59:59.999, because dateOf has already settled on the earlier day.
    if (ms >= 86400000)
        ms = 86399999;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

namespace {

QString formatDateTime(const QString& f, double v) {
    return text::formatDateTimePattern(f, dateOf(v), timeOf(v));
}

// Reads day, month and an optional year, separated by a point, a slash or a hyphen. The order is
// fixed: "2024-01-15" would take 2024 as the day and gives nothing. Failure is returned as an
// empty optional, so each caller chooses between an error, a default and False.
std::optional<QDate> parseDate(const QString& s) {
    const QStringList parts = s.trimmed().split(QRegularExpression(QStringLiteral("[./\\-]")));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    bool okD = false, okM = false, okY = true;
    const int day = parts[0].trimmed().toInt(&okD);
    const int month = parts[1].trimmed().toInt(&okM);
    // A date of two parts, such as "15.03", falls in the current year.
    int year = QDate::currentDate().year();
    if (parts.size() == 3) {
        const QString y = parts[2].trimmed();
        year = y.toInt(&okY);
        // Only a year written with one or two characters is completed: "49" becomes 2049, "50"
        // becomes 1950, and "0049" stays the year 49.
        if (okY && y.size() <= 2)
            year += year < 50 ? 2000 : 1900;
    }
    if (!okD || !okM || !okY)
        return std::nullopt;
    // The parts may be numbers and still be no date; 31.02 is refused here rather than moved into
    // March.
    const QDate d(year, month, day);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// Reads hours and minutes with optional seconds. Parts must be whole numbers, so "10:30" is read
// and "10:30:15.5" is not.
std::optional<QTime> parseTime(const QString& s) {
    const QStringList parts = s.trimmed().split(u':');
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    bool ok1 = false, ok2 = false, ok3 = true;
    const int h = parts[0].toInt(&ok1);
    const int m = parts[1].toInt(&ok2);
    const int sec = parts.size() == 3 ? parts[2].toInt(&ok3) : 0;
    const QTime t(h, m, sec);
    // The flags are needed beside isValid: a part that is no number converts to 0, and "x:30"
    // would otherwise pass as 00:30.
    if (!ok1 || !ok2 || !ok3 || !t.isValid())
        return std::nullopt;
    return t;
}

// The Gregorian rule: 2000 is a leap year as a multiple of 400, 1900 is not.
bool isLeapYear(long long year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int daysInMonth(long long year, long long month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it serves as an index into the table; a value outside 1 to 12
    // raises the conversion error.
    if (month < 1 || month > 12)
        convertError(QStringLiteral("Неверный номер месяца: %1").arg(month));
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Each word begins with a capital letter and goes on in small ones; a word is a run of letters, so
// "римский-корсаков" becomes "Римский-Корсаков".
QString nameCase(const QString& s) {
    // The whole text is made small first, so capitals inside a word go away: "ИВАНОВ" becomes
    // "Иванов".
    QString out = s.toLower();
    bool start = true;
    for (QChar& ch : out) {
        if (ch.isLetter()) {
            if (start)
                ch = ch.toUpper();
            start = false;
        } else {
            // After a digit no new word begins, so "3rd" keeps its small r, while a letter after a
            // blank, a hyphen or another sign becomes a capital.
            start = !ch.isDigit();
        }
    }
    return out;
}

// An edit mask applied to a value: "!(999)000-0000;0;_" and "5551234567" give "(555)123-4567".
// The mask's second field '0' means the value holds only what is typed (the mask's literals are
// put in), anything else that the value holds the literals too; places the value does not fill
// stay blank.
QString formatMaskText(const QString& editMask, const QString& value) {
    // The mask is split at semicolons before anything else is read, so a semicolon cannot be a
    // literal even after a backslash. Without a second field the value is taken to hold the
    // literals.
    const QStringList fields = editMask.split(u';');
    const QString mask = fields.value(0);
    const bool valueHasLiterals = fields.size() < 2 || fields[1].trimmed() != QLatin1String("0");
    struct Place {
        bool literal = false;
        QChar ch;           // the literal
        int letterCase = 0; // 1 upper, -1 lower
    };
    // The mask is first translated into a list of places, literals and inputs, and the value is
    // laid over that list afterwards. Marks such as "!" and "<" change the state of the
    // translation and take no place in the result.
    std::vector<Place> places;
    bool leadingBlanks = false;
    int letterCase = 0;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar m = mask[i];
        if (m == u'!') {
            leadingBlanks = true;
        } else if (m == u'<' && i + 1 < mask.size() && mask[i + 1] == u'>') {
            // The pair "<>" ends forced letter case. It is tested before the single marks and both
            // characters are consumed here, otherwise its ">" would be read next and switch to
            // capitals.
            letterCase = 0;
            ++i;
        } else if (m == u'>') {
            letterCase = 1;
        } else if (m == u'<') {
            letterCase = -1;
        } else if (m == u'\\' && i + 1 < mask.size()) {
            // A backslash makes the next character a literal, so "\0" stands for the digit 0 and
            // not for an input place.
            places.push_back({true, mask[++i], 0});
        } else if (QStringLiteral("LlAaCc09#").contains(m)) {
            // Each of these letters opens one input place and remembers the letter case in force.
            // The kinds are not told apart: "0" and "9" accept the same characters, since the text
            // is only formatted and not checked.
            places.push_back({false, QChar(), letterCase});
        } else {
            // Other characters stand for themselves, except the slash, which is written as a
            // point, as in the dates of this library.
            places.push_back({true, m == u'/' ? QChar(u'.') : m, 0});
        }
    }
    auto cased = [](QChar c, int how) { return how > 0 ? c.toUpper() : how < 0 ? c.toLower() : c; };
    QString out;
    if (valueHasLiterals) {
        // Literals are written from the mask, and the value's character is skipped only where it
        // is the same literal. With the mask "00.00" both "12.34" and "1234" therefore give
        // "12.34".
        qsizetype k = 0;
        for (const Place& p : places) {
            if (p.literal) {
                out += p.ch;
                if (k < value.size() && value[k] == p.ch)
                    ++k;
            } else {
                out += k < value.size() ? cased(value[k++], p.letterCase) : QChar(u' ');
            }
        }
        return out;
    }
    const qsizetype inputs =
        std::count_if(places.begin(), places.end(), [](const Place& p) { return !p.literal; });
    // Typed text is brought to exactly as many characters as there are input places: a longer one
    // is cut here, a shorter one is padded below. The last loop can then read typed without
    // testing its end.
    QString typed = value.left(inputs);
    // With "!" the blanks go in front, so the text fills the last places. "5551234" in the mask
    // "!(999)000-0000;0;_" gives "(   )555-1234"; without the mark it would give "(555)123-4   ".
    if (typed.size() < inputs)
        typed = leadingBlanks ? typed.rightJustified(inputs, u' ') : typed.leftJustified(inputs, u' ');
    qsizetype k = 0;
    for (const Place& p : places)
        out += p.literal ? p.ch : cased(typed[k++], p.letterCase);
    return out;
}

// The parts of a path as the dialect's file-name functions see them: "\", "/" and a drive's ":"
// end a folder, the last "." after them starts the extension.
qsizetype pathEnd(const QString& path) {
    // Returns the position just after the last separator: 0 for a bare file name, and the full
    // length for a path that ends with a separator. Folder and name are then left(pathEnd) and
    // mid(pathEnd), which together make the whole path again.
    qsizetype i = path.size();
    while (i > 0 && path[i - 1] != u'\\' && path[i - 1] != u'/' && path[i - 1] != u':')
        --i;
    return i;
}
qsizetype extensionStart(const QString& path) {
    // A point inside a folder's name is no extension: in "C:\a.b\file" the last point is at 4 and
    // the name starts at 7, so the end of the text is returned. The same happens without a point,
    // where lastIndexOf gives -1, so callers can cut at the result without a special case.
    const qsizetype folder = pathEnd(path);
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot >= folder ? dot : path.size();
}

// ------------------------------------------------------------ objects of the library

// The list's lines split as a comma text: items separated by the delimiter or by blanks, an item
// in double quotes keeps its blanks and delimiters ("" stands for one quote).
// With strict (StrictDelimiter) only the delimiter separates, and blanks belong to the items.
QStringList splitDelimited(const QString& text, QChar delimiter, bool strict = false) {
    // One pass over the text with a single position i; each turn of the main loop takes one item
    // and then its separator. The text 'a, "b c",,d' gives four items: a, b c, an empty one
    // between the two commas, and d.
    QStringList out;
    const auto n = text.size();
    qsizetype i = 0;
    // Control characters, #0 among them, separate as blanks do, so every step moves on.
    auto blank = [&](qsizetype k) { return !strict && k < n && text[k].unicode() <= 32; };
    auto inItem = [&](qsizetype k) { return text[k] != delimiter && (strict || text[k].unicode() > 32); };
    while (blank(i))
        ++i;
    while (i < n) {
        QString item;
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                // Inside quotes two quotes in a row give one and the item goes on; a single one
                // closes it. A quote that is never closed takes the rest of the text.
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            // What follows the closing quote up to the next separator belongs to no item.
            while (i < n && inItem(i))
                ++i;
        } else {
            const qsizetype from = i;
            while (i < n && inItem(i))
                ++i;
            item = text.mid(from, i - from);
        }
        out << item;
        // Blanks around a delimiter belong to it, so "a , b" gives two items and not three. Blanks
        // without a delimiter separate as well, so "a b" also gives two.
        while (blank(i))
            ++i;
        if (i < n && text[i] == delimiter) {
            if (i + 1 == n)
                out << QString(); // "a," ends with an empty item
            ++i;
            while (blank(i))
                ++i;
        }
    }
    return out;
}

// Lines of a text file: CR LF, LF or CR end a line; a last line without an end counts.
QStringList splitLines(const QString& text) {
    // Collects the text between line ends; from marks where the current line began. "a\r\nb\rc"
    // gives a, b and c, an empty text gives no lines, and two line ends in a row give an empty
    // line.
    QStringList out;
    qsizetype from = 0;
    const auto n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        out << text.mid(from, i - from);
        // CR followed by LF is one line end; without this step each line of such a file would be
        // followed by an empty one.
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        from = i + 1;
    }
    // Text after the last line end is a line too, but a file that ends with a line end gets no
    // extra empty line.
    if (from < n)
        out << text.mid(from);
    return out;
}

// The members of a TStringList, for "with" and for the compiler's check of a member's name.
bool isStringListMember(const QString& name) {
    // This list and the branches of StringListObject's call and set must be kept in step:
    // knowsAllMembers is true for the list, so a member handled there and not named here would be
    // reported as unknown.
    static const QStringList members = {
        QStringLiteral("Add"),           QStringLiteral("Append"),          QStringLiteral("Count"),
        QStringLiteral("Strings"),       QStringLiteral("IndexOf"),         QStringLiteral("Clear"),
        QStringLiteral("Delete"),        QStringLiteral("Insert"),          QStringLiteral("Sort"),
        QStringLiteral("Sorted"),        QStringLiteral("Text"),            QStringLiteral("CommaText"),
        QStringLiteral("Free"),          QStringLiteral("Destroy"),         QStringLiteral("Values"),
        QStringLiteral("Names"),         QStringLiteral("Exchange"),        QStringLiteral("Move"),
        QStringLiteral("IndexOfName"),   QStringLiteral("SaveToFile"),      QStringLiteral("LoadFromFile"),
        QStringLiteral("DelimitedText"), QStringLiteral("Delimiter"),       QStringLiteral("ValueFromIndex"),
        QStringLiteral("Objects"),       QStringLiteral("AddObject"),       QStringLiteral("IndexOfObject"),
        QStringLiteral("Find"),          QStringLiteral("Duplicates"),      QStringLiteral("NameValueSeparator"),
        QStringLiteral("CaseSensitive"), QStringLiteral("AddStrings"),      QStringLiteral("Assign"),
        QStringLiteral("BeginUpdate"),   QStringLiteral("EndUpdate"),       QStringLiteral("InsertObject"),
        QStringLiteral("StrictDelimiter")};
    return members.contains(name, Qt::CaseInsensitive);
}

// TStringList.Duplicates: what Add does, in a sorted list, with a line it already holds.
enum Duplicates : long long { DupIgnore = 0, DupAccept = 1, DupError = 2 };

// The script's TStringList. Members are reached by name through call for reading and running and
// through set for assigning. Each line's text is counted in charged_ and against the run's budget,
// so code that changes lines_ has to go through add, remove, replace, replaceLines or clear, or
// charge the text itself as insert does.
class StringListObject : public HostObject {
public:
    StringListObject(std::shared_ptr<MemoryBudget> budget, std::shared_ptr<const FilePathCheck> files)
        : budget_(std::move(budget)), files_(std::move(files)) {}
    // Gives back what the remaining lines still hold. The budget is held by a shared pointer, so
    // it is alive here even when the list outlasts the rest of the run.
    ~StringListObject() override {
        if (budget_)
            budget_->release(charged_);
    }
    QString className() const override { return QStringLiteral("TStringList"); }
    bool hasMember(const QString& name) const override { return isStringListMember(name); }
    bool knowsAllMembers() const override { return true; }
    // Positions count from 0: the second argument of Find is the one that call fills in with the
    // place found.
    bool writesBack(const QString& method, std::size_t position) const override {
        return position == 1 && method.compare(QLatin1String("Find"), Qt::CaseInsensitive) == 0;
    }

    // Reading a property and calling a method without side effects on the arguments run through
    // the same code. The arguments are copied because call may write into them.
    Variant get(const QString& name, const Variants& args) override {
        Variants a = args;
        return call(name, a);
    }

    Variant call(const QString& rawName, Variants& args) override {
        const QString name = rawName.toLower();
        // Checks only for too few arguments, before any of them is read; further ones are ignored.
        auto need = [&](std::size_t n) {
            if (args.size() < n)
                throw ERunError(QStringLiteral("TStringList.%1: не хватает параметров").arg(rawName));
        };
        // The empty name is the default property, so list[i] and list.Strings[i] come to the same
        // branch.
        if (name.isEmpty() || name == QLatin1String("strings")) {
            need(1);
            return lines_[index(args[0])].text;
        }
        if (name == QLatin1String("add") || name == QLatin1String("append")) {
            need(1);
            return add(args[0].toString(), {});
        }
        if (name == QLatin1String("addobject")) {
            need(2);
            return add(args[0].toString(), args[1]);
        }
        if (name == QLatin1String("count"))
            return static_cast<long long>(lines_.size());
        // Searches from the start even when the list is sorted, so the first equal line is
        // returned. Letter case counts only when CaseSensitive is set, and -1 means no such line.
        if (name == QLatin1String("indexof")) {
            need(1);
            const QString s = args[0].toString();
            for (std::size_t i = 0; i < lines_.size(); ++i)
                if (lines_[i].text.compare(s, sensitivity()) == 0)
                    return static_cast<long long>(i);
            return -1LL;
        }
        if (name == QLatin1String("indexofobject")) {
            need(1);
            for (std::size_t i = 0; i < lines_.size(); ++i)
                if (sameObject(lines_[i].object, args[0]))
                    return static_cast<long long>(i);
            return -1LL;
        }
        if (name == QLatin1String("objects")) {
            need(1);
            return lines_[index(args[0])].object;
        }
        if (name == QLatin1String("find")) { // Find(s, var Index): whether s is there, and where it is or would go
            // The script may leave out the second argument; the place is written back only when
            // there is somewhere to put it.
            need(1);
            const auto [at, found] = find(args[0].toString());
            if (args.size() > 1)
                args[1] = static_cast<long long>(at);
            return found;
        }
        if (name == QLatin1String("clear")) {
            clear();
            return {};
        }
        if (name == QLatin1String("delete")) {
            need(1);
            remove(index(args[0]));
            return {};
        }
        if (name == QLatin1String("insert") || name == QLatin1String("insertobject")) {
            need(name == QLatin1String("insert") ? 2 : 3);
            const long long i = args[0].toInteger();
            // A position equal to the count is allowed here and puts the line at the end. That is
            // why the range is tested directly: index() would refuse it.
            if (i < 0 || i > static_cast<long long>(lines_.size()))
                outOfRange(i);
            const QString s = args[1].toString();
            // The text is charged before the list changes, so a run out of memory stops with the
            // list as it was.
            charge(s);
            lines_.insert(lines_.begin() + static_cast<long>(i), Line{s, args.size() > 2 ? args[2] : Variant()});
            return {};
        }
        if (name == QLatin1String("exchange")) {
            need(2);
            std::swap(lines_[index(args[0])], lines_[index(args[1])]);
            return {};
        }
        if (name == QLatin1String("move")) { // Move(from, to): the line taken out and put back at `to`
            need(2);
            // Both positions are checked before a line is taken out. The target counts in the list
            // without the moved line: Move(0, 2) on a, b, c leaves b, c and puts a behind them.
            const std::size_t from = index(args[0]), to = index(args[1]);
            Line line = std::move(lines_[from]);
            lines_.erase(lines_.begin() + static_cast<long>(from));
            lines_.insert(lines_.begin() + static_cast<long>(to), std::move(line));
            return {};
        }
        if (name == QLatin1String("sort")) {
            sort();
            return {};
        }
        if (name == QLatin1String("sorted"))
            return sorted_;
        if (name == QLatin1String("duplicates"))
            return static_cast<long long>(duplicates_);
        if (name == QLatin1String("casesensitive"))
            return caseSensitive_;
        if (name == QLatin1String("strictdelimiter"))
            return strictDelimiter_;
        if (name == QLatin1String("text")) {
            // Each line is followed by CR LF, the last one too. Assigning Text drops one final
            // line end, so a text read and assigned back gives the same lines.
            QString t;
            for (const Line& l : lines_)
                t += l.text + QStringLiteral("\r\n");
            return t;
        }
        if (name == QLatin1String("commatext"))
            return delimitedText(u',', false);
        if (name == QLatin1String("delimitedtext"))
            return delimitedText(delimiter_, strictDelimiter_);
        if (name == QLatin1String("delimiter"))
            return QString(delimiter_);
        if (name == QLatin1String("namevalueseparator"))
            return QString(separator_);
        if (name == QLatin1String("savetofile")) {
            need(1);
            saveToFile(args[0].toString());
            return {};
        }
        if (name == QLatin1String("loadfromfile")) {
            need(1);
            loadFromFile(args[0].toString());
            return {};
        }
        if (name == QLatin1String("values")) {
            need(1);
            // A missing name and a name with nothing after the separator both read as an empty
            // text; IndexOfName tells them apart.
            const int i = indexOfName(args[0].toString());
            return i < 0 ? QString() : valueOf(lines_[static_cast<std::size_t>(i)].text);
        }
        if (name == QLatin1String("valuefromindex")) {
            need(1);
            return valueOf(lines_[index(args[0])].text);
        }
        if (name == QLatin1String("indexofname")) {
            need(1);
            return static_cast<long long>(indexOfName(args[0].toString()));
        }
        if (name == QLatin1String("names")) {
            need(1);
            const QString& l = lines_[index(args[0])].text;
            const auto eq = l.indexOf(separator_);
            return eq < 0 ? QString() : l.left(eq);
        }
        if (name == QLatin1String("addstrings") || name == QLatin1String("assign")) {
            need(1);
            const StringListObject& other = listArgument(rawName, args[0]);
            const std::vector<Line> lines = other.lines_; // the list may be added to itself
            if (name == QLatin1String("assign"))
                clear();
            // The lines pass through add, so the sort order and Duplicates of this list decide
            // their places and whether repeated ones are kept. The copy above is also needed for
            // Assign, which clears this list before reading the other.
            for (const Line& l : lines)
                add(l.text, l.object);
            return {};
        }
        // Free and Destroy do not take the lines away: the object goes when its last reference
        // does. The update calls have nothing to hold back, as no display is attached to the list.
        if (name == QLatin1String("free") || name == QLatin1String("destroy") ||
            name == QLatin1String("beginupdate") || name == QLatin1String("endupdate"))
            return {};
        unknownMember(*this, rawName);
    }

    void set(const QString& rawName, const Variants& args, const Variant& value) override {
        const QString name = rawName.toLower();
        if (name.isEmpty() || name == QLatin1String("strings")) {
            if (args.empty())
                throw ERunError(QStringLiteral("TStringList.Strings: нужен индекс"));
            replace(index(args[0]), value.toString());
            return;
        }
        if (name == QLatin1String("objects")) {
            if (args.empty())
                throw ERunError(QStringLiteral("TStringList.Objects: нужен индекс"));
            lines_[index(args[0])].object = value;
            return;
        }
        if (name == QLatin1String("sorted")) {
            // Switching sorting on orders the lines at once, because find relies on a binary
            // search from then on. Switching it off keeps the present order.
            sorted_ = value.toBool();
            if (sorted_)
                sort();
            return;
        }
        if (name == QLatin1String("duplicates")) {
            const long long d = value.toInteger();
            // The number is tested before it is cast, so the field holds one of the three named
            // values and add needs no further case.
            if (d < DupIgnore || d > DupError)
                throw ERunError(QStringLiteral("TStringList.Duplicates: неверное значение %1").arg(d));
            duplicates_ = static_cast<Duplicates>(d);
            return;
        }
        if (name == QLatin1String("casesensitive")) {
            // The order of the lines depends on letter case, so a sorted list must be put in order
            // again; otherwise the search would use one order and the lines stand in another.
            caseSensitive_ = value.toBool();
            if (sorted_)
                sort();
            return;
        }
        if (name == QLatin1String("strictdelimiter")) {
            strictDelimiter_ = value.toBool();
            return;
        }
        if (name == QLatin1String("commatext")) {
            // CommaText uses the comma and the non-strict rules whatever Delimiter and
            // StrictDelimiter say; DelimitedText follows both settings.
            replaceLines(splitDelimited(value.toString(), u','));
            return;
        }
        if (name == QLatin1String("delimitedtext")) {
            replaceLines(splitDelimited(value.toString(), delimiter_, strictDelimiter_));
            return;
        }
        if (name == QLatin1String("delimiter") || name == QLatin1String("namevalueseparator")) {
            const QString d = value.toString();
            // Exactly one character is required, since both settings are stored as a single QChar;
            // the text in the message is cut to 20 characters.
            if (d.size() != 1)
                throw ERunError(QStringLiteral("TStringList.%1: нужен один символ, а не '%2'").arg(rawName, d.left(20)));
            (name == QLatin1String("delimiter") ? delimiter_ : separator_) = d[0];
            return;
        }
        if (name == QLatin1String("text")) {
            QString t = value.toString();
            // CR LF becomes LF and one final LF is dropped, so "a\r\nb\r\n" gives two lines and
            // not three. A CR that stands alone stays part of its line here, unlike in
            // LoadFromFile.
            t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            if (t.endsWith(u'\n'))
                t.chop(1);
            // Splitting an empty text would give one empty line, so the empty case is handled
            // apart. The value as assigned is tested, not the shortened one: a lone CR LF still
            // makes one empty line.
            replaceLines(value.toString().isEmpty() ? QStringList() : t.split(u'\n'));
            return;
        }
        if (name == QLatin1String("values")) {
            if (args.empty())
                throw ERunError(QStringLiteral("TStringList.Values: нужно имя"));
            const QString key = args[0].toString();
            const int i = indexOfName(key);
            // An empty value takes the line away, as the list does in the language's library.
            if (value.toString().isEmpty()) {
                if (i >= 0)
                    remove(static_cast<std::size_t>(i));
                return;
            }
            // The line is put together as name, separator and value. An existing line with the
            // name is replaced at its place; otherwise the line is added by the rules of add.
            const QString line = key + separator_ + value.toString();
            if (i >= 0)
                replace(static_cast<std::size_t>(i), line);
            else
                add(line, {});
            return;
        }
        if (name == QLatin1String("valuefromindex")) {
            if (args.empty())
                throw ERunError(QStringLiteral("TStringList.ValueFromIndex: нужен индекс"));
            const std::size_t i = index(args[0]);
            if (value.toString().isEmpty()) {
                // As with Values, an empty value removes the whole line, so the lines behind it
                // move up by one.
                remove(i);
                return;
            }
            const QString& l = lines_[i].text;
            const auto eq = l.indexOf(separator_);
            // The part before the first separator stays and the rest is replaced: "name=old" with
            // "new" gives "name=new". A line without a separator has no name, so it becomes
            // "=new".
            replace(i, (eq < 0 ? QString() : l.left(eq)) + separator_ + value.toString());
            return;
        }
        unknownMember(*this, rawName);
    }

private:
    // A text with the value the script attached to it through AddObject, InsertObject or Objects.
    // Only the text is counted against the budget.
    struct Line {
        QString text;
        Variant object;
    };

    // The one place that turns CaseSensitive into Qt's flag. Searching, sorting, name lookup and
    // the duplicate test all use it, so they agree on which lines are equal.
    Qt::CaseSensitivity sensitivity() const { return caseSensitive_ ? Qt::CaseSensitive : Qt::CaseInsensitive; }
    bool less(const QString& a, const QString& b) const { return a.compare(b, sensitivity()) < 0; }
    // A stable sort keeps lines that compare as equal, such as "A" and "a" without CaseSensitive,
    // in the order they had.
    void sort() {
        std::stable_sort(lines_.begin(), lines_.end(), [this](const Line& a, const Line& b) { return less(a.text, b.text); });
    }
    // Objects are the same only when they are one and the same object; empty equals only empty.
    // Other values must agree in both kind and text, so the number 1 and the text '1' are
    // different.
    static bool sameObject(const Variant& a, const Variant& b) {
        if (a.isObject() || b.isObject())
            return a.isObject() && b.isObject() && a.object() == b.object();
        if (a.isEmpty() || b.isEmpty())
            return a.isEmpty() && b.isEmpty();
        return a.kind() == b.kind() && a.toString() == b.toString();
    }

    // Where s is in the list or would be put: the first line not before it, in a sorted list; the
    // first equal line, or the end, in one that is not sorted.
    std::pair<std::size_t, bool> find(const QString& s) const {
        if (sorted_) {
            // The binary search is valid only while the lines stand in the order of less, which
            // set keeps by sorting again after a change of Sorted or CaseSensitive. In a sorted
            // list a, c the text b gives place 1 and false.
            const auto it = std::lower_bound(lines_.begin(), lines_.end(), s,
                                             [this](const Line& l, const QString& v) { return less(l.text, v); });
            const auto at = static_cast<std::size_t>(it - lines_.begin());
            return {at, it != lines_.end() && it->text.compare(s, sensitivity()) == 0};
        }
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].text.compare(s, sensitivity()) == 0)
                return {i, true};
        return {lines_.size(), false};
    }

    // A sorted list puts the line in its place and, unless Duplicates accepts them, keeps one of
    // equal lines (dupIgnore) or refuses the second (dupError).
    Variant add(const QString& s, const Variant& object) {
        // Without sorting the new line goes to the end and Duplicates plays no part. With sorting,
        // find gives the place in front of the first line that is not smaller.
        std::size_t at = lines_.size();
        if (sorted_) {
            const auto [place, found] = find(s);
            // The existing line stays with its own object, the new object is dropped, and the
            // caller gets the place of the line already there.
            if (found && duplicates_ == DupIgnore)
                return static_cast<long long>(place);
            if (found && duplicates_ == DupError)
                throw ERunError(QStringLiteral("Список не допускает повторяющихся строк: '%1'").arg(s.left(100)), {},
                                QStringLiteral("EStringListError"));
            at = place;
        }
        // Charged only once the line is sure to go in, so an ignored or refused duplicate costs
        // nothing.
        charge(s);
        lines_.insert(lines_.begin() + static_cast<long>(at), Line{s, object});
        return static_cast<long long>(at);
    }
    void remove(std::size_t i) {
        // The text has to be released before the line is erased, since its length decides how much
        // is given back.
        release(lines_[i].text);
        lines_.erase(lines_.begin() + static_cast<long>(i));
    }
    void replace(std::size_t i, const QString& s) {
        // The new text is charged before the old one is released. If the budget refuses, the line
        // keeps its old text and the count is still right; the price is that there must be room
        // for both for a moment.
        charge(s);
        release(lines_[i].text);
        lines_[i].text = s;
    }
    QString valueOf(const QString& line) const {
        // Only the first separator counts, so the value in "a=b=c" is "b=c".
        const auto eq = line.indexOf(separator_);
        return eq < 0 ? QString() : line.mid(eq + 1);
    }
    const StringListObject& listArgument(const QString& method, const Variant& v) const {
        // The argument must be an object of this very class; other objects, texts and empty values
        // end in the same error rather than in a null pointer.
        const auto* other = v.isObject() ? dynamic_cast<const StringListObject*>(v.object().get()) : nullptr;
        if (!other)
            throw ERunError(QStringLiteral("TStringList.%1: ожидается список строк").arg(method));
        return *other;
    }

    // Items quoted where reading them back would split them: at the delimiter, a quote and, unless
    // strict, blanks and empty items.
    QString delimitedText(QChar delimiter, bool strict) const {
        QStringList parts;
        for (const Line& line : lines_) {
            const QString& l = line.text;
            // A quoted item has its own quotes doubled, which splitDelimited turns back into one.
            // The lines a b and c"d are written as "a b","c""d" with the default settings.
            const bool quote = l.contains(delimiter) || l.contains(u'"') ||
                               (!strict && (l.isEmpty() || std::any_of(l.begin(), l.end(), [](QChar ch) {
                                                return ch.unicode() <= 32;
                                            })));
            parts << (quote ? u'"' + QString(l).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"'
                            : l);
        }
        return parts.join(delimiter);
    }

    // The lines replaced by new ones, charged before the old ones go: a text too large for the run
    // leaves the list as it was.
    void replaceLines(const QStringList& lines) {
        // The same price per line as in charge and release: 32 bytes and two for each character,
        // so "ab" costs 36. The three places must agree, otherwise charged_ would drift away from
        // what the lines hold.
        std::size_t bytes = 0;
        for (const QString& l : lines)
            bytes += 32 + static_cast<std::size_t>(l.size()) * sizeof(QChar);
        if (budget_)
            budget_->charge(bytes);
        // clear releases the whole old amount and sets charged_ to 0, so the new total has to be
        // entered after it and not before.
        clear();
        charged_ = bytes;
        lines_.clear();
        for (const QString& l : lines)
            lines_.push_back(Line{l, {}});
        // The new lines come in the order of the text, and a sorted list has to be put in order
        // before the next search.
        if (sorted_)
            sort();
    }

    // Turns the script's path into the one to open, through the check given to the library. Both
    // the pointer and the function inside it may be missing, and either case means that this run
    // has no access to files.
    QString checkedPath(const QString& path) const {
        if (!files_ || !*files_)
            throw ERunError(QStringLiteral("Работа с файлами здесь недоступна: %1").arg(path));
        return (*files_)(path);
    }

    // The lines, each ended by CR LF, in the program's file code page (Windows-1251); the file
    // takes its new text only when all of it is written.
    void saveToFile(const QString& name) const {
        const QString path = checkedPath(name);
        QString text;
        for (const Line& l : lines_)
            text += l.text + QStringLiteral("\r\n");
        const QByteArray bytes = text::toCp1251(text);
        QSaveFile f(path);
        // The steps stop at the first failure, so a short write is never committed and the
        // existing file stays. The message names the path as the script gave it, not the checked
        // one.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            throw ERunError(QStringLiteral("Ошибка ввода-вывода: не удалось записать файл \"%1\": %2")
                                .arg(name, f.errorString()),
                            {}, QStringLiteral("EFCreateError"));
    }

    // UTF-8 when the bytes are valid UTF-8 (a byte order mark is dropped), Windows-1251 otherwise.
    void loadFromFile(const QString& name) {
        const QString path = checkedPath(name);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw ERunError(QStringLiteral("Ошибка ввода-вывода: не удалось открыть файл \"%1\": %2")
                                .arg(name, f.errorString()),
                            {}, QStringLiteral("EFOpenError"));
        // A file is read whole: one larger than the run's memory is refused before it is read.
        if (budget_)
            budget_->checkFits(static_cast<std::size_t>(f.size()) * 2 * sizeof(QChar));
        QByteArray bytes = f.readAll();
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        // Without state between calls, a character cut off at the end of the bytes counts as an
        // error at once instead of being kept for a next part, and the text then falls back to
        // Windows-1251.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Decoding happens when the result is turned into a QString, so the type must be written
        // out and hasError may be asked only after this line.
        QString text = utf8.decode(bytes);
        if (utf8.hasError())
            text = text::fromCp1251(bytes);
        replaceLines(splitLines(text));
    }
    [[noreturn]] void outOfRange(long long i) const {
        throw ERunError(QStringLiteral("Индекс списка вне границ (%1)").arg(i), {}, QStringLiteral("EStringListError"));
    }
    // Checks a position against the present lines and returns it ready for use; negative ones and
    // those from the count upward raise EStringListError. With an empty list every position is
    // refused.
    std::size_t index(const Variant& v) const {
        const long long i = v.toInteger();
        if (i < 0 || i >= static_cast<long long>(lines_.size()))
            outOfRange(i);
        return static_cast<std::size_t>(i);
    }
    int indexOfName(const QString& key) const {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            // Lines without a separator have no name and are passed over, so a line "a" is not
            // found under the name a, while "a=" is.
            const auto eq = lines_[i].text.indexOf(separator_);
            if (eq >= 0 && lines_[i].text.left(eq).compare(key, sensitivity()) == 0)
                return static_cast<int>(i);
        }
        return -1;
    }
    void charge(const QString& s) {
        // The flat 32 bytes stand beside the text so that a great many empty lines are not free.
        // charged_ grows only after the budget has agreed, so a refusal leaves both counts equal.
        const std::size_t bytes = 32 + static_cast<std::size_t>(s.size()) * sizeof(QChar);
        if (budget_)
            budget_->charge(bytes);
        charged_ += bytes;
    }
    void release(const QString& s) {
        // Limited to what is still charged, so the unsigned count cannot run below zero and no
        // more is given back than was taken.
        const std::size_t bytes = std::min(charged_, 32 + static_cast<std::size_t>(s.size()) * sizeof(QChar));
        if (budget_)
            budget_->release(bytes);
        charged_ -= bytes;
    }
    void clear() {
        if (budget_)
            budget_->release(charged_);
        charged_ = 0;
        lines_.clear();
    }

    // May be null: then nothing is limited, while charged_ is still kept.
    std::shared_ptr<MemoryBudget> budget_;
    std::shared_ptr<const FilePathCheck> files_;
    std::vector<Line> lines_;
    // The sum charged for the lines now held; the destructor and clear release exactly this amount
    // in one step.
    std::size_t charged_ = 0;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    bool strictDelimiter_ = false;
    Duplicates duplicates_ = DupIgnore; // as the language's own list starts
    QChar delimiter_ = u',';
    QChar separator_ = u'=';
};

// A class name used as a value: TStringList.Create, Exception.Create('…').
class ClassObject : public HostObject {
public:
    using Factory = std::function<Variant(CallContext* run, const QString& method, Variants& args)>;
    ClassObject(QString name, QStringList constructors, Factory f)
        : name_(std::move(name)), constructors_(std::move(constructors)), factory_(std::move(f)) {}
    QString className() const override { return name_; }
    // Only the constructors count as members of a class name, so the compiler's check refuses
    // anything else after the point.
    bool hasMember(const QString& name) const override { return constructors_.contains(name, Qt::CaseInsensitive); }
    bool knowsAllMembers() const override { return true; }
    Variant get(const QString& name, const Variants& args) override {
        Variants a = args;
        return call(name, a);
    }
    // Without a run the factory gets a null pointer. TStringList does not look at it;
    // Exception.CreateFmt needs one and raises an error without it, so that constructor works only
    // through callIn.
    Variant call(const QString& name, Variants& args) override { return make(nullptr, name, args); }
    Variant callIn(CallContext& run, const QString& name, Variants& args) override { return make(&run, name, args); }
    void set(const QString& name, const Variants&, const Variant&) override { unknownMember(*this, name); }

private:
    Variant make(CallContext* run, const QString& name, Variants& args) {
        // The name is checked before the factory runs, so a factory has to deal only with the
        // constructors it was registered with, though in whatever letter case the script used.
        if (!hasMember(name))
            unknownMember(*this, name);
        return factory_(run, name, args);
    }
    QString name_;
    QStringList constructors_;
    Factory factory_;
};

// Length, High and Low of texts and arrays.
long long lengthOf(const Variant& v) {
    // An array gives the count of its first dimension, an empty value 0, and anything else the
    // length of its text, so the number 123 has length 3.
    if (v.isArray())
        return v.array()->bound(0).count();
    if (v.isEmpty())
        return 0;
    return v.toString().size();
}

} // namespace

// Gives code outside this file the same formatting that the script's Format has, with a single
// value accepted in place of a list.
QString formatWithArguments(CallContext& c, const QString& format, const Variant& args) {
    return formatText(c, format, elements(args));
}

QString formatFloatText(CallContext& c, const QString& format, double value) {
    return formatFloat(c, format, value);
}

// Colours as the scripts' own library names them: 0x00BBGGRR, the spreadsheet's Color order too.
static void addColours(SystemNames& n) {
    type(n, "TColor", TypeSpec::Kind::Integer);
    const std::pair<const char*, long long> colours[] = {
        {"clBlack", 0x000000},   {"clMaroon", 0x000080}, {"clGreen", 0x008000},      {"clOlive", 0x008080},
        {"clNavy", 0x800000},    {"clPurple", 0x800080}, {"clTeal", 0x808000},       {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0},  {"clRed", 0x0000FF},    {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000},    {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},      {"clWhite", 0xFFFFFF},
        {"clLtGray", 0xC0C0C0},  {"clDkGray", 0x808080}, {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
        {"clCream", 0xF0FBFF},   {"clMedGray", 0xA4A0A0}, {"clNone", 0x1FFFFFFF},    {"clDefault", 0x20000000},
    };
    for (const auto& [name, v] : colours)
        constant(n, name, v);
    // RGB(r, g, b): each part taken modulo 256, red in the lowest byte.
    add(n, "RGB", 3, 3, [](CallContext&, Variants& a) -> Variant {
        // Red stays in the lowest byte, green moves up 8 bits and blue 16: RGB(255, 128, 0) is 255
        // + 128 * 256 = 33023, or 0x0080FF.
        return (a[0].toInteger() & 0xFF) | ((a[1].toInteger() & 0xFF) << 8) | ((a[2].toInteger() & 0xFF) << 16);
    });
}

static void addLibraryOfNoRun(SystemNames& n);

// Fills one table with both halves of the library, for an engine that does not use the shared map.
// The second half gets the budget and the file check, as it makes objects that belong to the run.
void addStandardLibrary(SystemNames& n, const std::shared_ptr<MemoryBudget>& budget,
                        std::shared_ptr<const FilePathCheck> files) {
    addLibraryOfNoRun(n);
    addRunLibrary(n, budget, std::move(files));
}

std::shared_ptr<const SystemNames::Map> sharedStandardLibrary() {
    // Built at the first call and kept until the program ends; C++ guarantees that threads calling
    // at the same time wait for one construction. Because every engine gets the same map, entries
    // tied to a budget or to file access belong in addRunLibrary instead.
    static const std::shared_ptr<const SystemNames::Map> shared = [] {
        SystemNames n;
        addLibraryOfNoRun(n);
        return std::make_shared<const SystemNames::Map>(n.takeOwn());
    }();
    return shared;
}

void addRunLibrary(SystemNames& n, const std::shared_ptr<MemoryBudget>& budget,
                   std::shared_ptr<const FilePathCheck> files) {
    // TStringList is registered as a constant whose value is a class object, so TStringList.Create
    // is an ordinary member call on it. The type beside the value serves declarations such as "var
    // l: TStringList".
    SystemSymbol s;
    s.kind = SystemSymbol::Kind::Constant;
    // A variable declared TStringList is checked for its members' names as the list is.
    auto list = std::make_shared<TypeSpec>();
    list->name = QStringLiteral("TStringList");
    list->hasMember = isStringListMember;
    s.type = list;
    s.value = Variant(
        std::make_shared<ClassObject>(QStringLiteral("TStringList"), QStringList{QStringLiteral("Create")},
                                      [budget, files](CallContext*, const QString&, Variants&) -> Variant {
                                          // Each Create makes a new list. The budget and the file
                                          // check are captured by the factory, so all lists of a
                                          // run draw on the same memory limit and the same rules
                                          // for paths.
                                          return Variant(std::make_shared<StringListObject>(budget, files));
                                      }));
    n[QStringLiteral("tstringlist")] = s;
}

// Everything of the standard library that holds nothing of a run: the same for every engine.
static void addLibraryOfNoRun(SystemNames& n) {
    // ---- types
    for (const char* t : {"Integer", "Cardinal", "Int64", "Word", "Byte", "SmallInt", "LongInt", "ShortInt",
                          "LongWord", "DWord"})
        type(n, t, TypeSpec::Kind::Integer);
    // Dates and times are reals like the others, with days before the point and the part of a day
    // after it, so scripts can add and compare them directly.
    for (const char* t : {"Real", "Double", "Extended", "Single", "Currency", "TDateTime", "TDate", "TTime"})
        type(n, t, TypeSpec::Kind::Real);
    for (const char* t : {"String", "AnsiString", "WideString", "ShortString", "UnicodeString"})
        type(n, t, TypeSpec::Kind::String);
    for (const char* t : {"Char", "AnsiChar", "WideChar"})
        type(n, t, TypeSpec::Kind::Char);
    type(n, "Boolean", TypeSpec::Kind::Boolean);
    // Names that stand for objects or untyped values share the Variant type, which puts no limit
    // on what is assigned.
    for (const char* t : {"Variant", "OleVariant", "TObject", "TStrings", "Pointer"})
        type(n, t, TypeSpec::Kind::Variant);

    // ---- constants
    constant(n, "True", true);
    constant(n, "False", false);
    constant(n, "Null", Variant::null());
    constant(n, "Unassigned", Variant());
    constant(n, "Pi", M_PI);
    // The largest 32-bit integer, as scripts expect, although whole numbers are computed here with
    // 64 bits.
    constant(n, "MaxInt", 2147483647LL);
    // Several of these numbers are relied on elsewhere in this function: the mb values index the
    // result table of MessageDlg, rfReplaceAll and rfIgnoreCase are the 0 and 1 that StringReplace
    // looks for, and the var codes are the ones VarType returns and VarArrayCreate accepts.
    const std::pair<const char*, long long> ints[] = {
        {"mtWarning", 0},     {"mtError", 1},      {"mtInformation", 2}, {"mtConfirmation", 3},
        {"mtCustom", 4},      {"mbYes", 0},        {"mbNo", 1},          {"mbOK", 2},
        {"mbCancel", 3},      {"mbAbort", 4},      {"mbRetry", 5},       {"mbIgnore", 6},
        {"mbAll", 7},         {"mbNoToAll", 8},    {"mbYesToAll", 9},    {"mbHelp", 10},
        {"mrNone", 0},        {"mrOk", 1},         {"mrCancel", 2},      {"mrAbort", 3},
        {"mrRetry", 4},       {"mrIgnore", 5},     {"mrYes", 6},         {"mrNo", 7},
        {"mrAll", 8},         {"mrNoToAll", 9},    {"mrYesToAll", 10},   {"rfReplaceAll", 0},
        {"rfIgnoreCase", 1},  {"varEmpty", 0},     {"varNull", 1},       {"varSmallint", 2},
        {"varInteger", 3},    {"varSingle", 4},    {"varDouble", 5},     {"varCurrency", 6},
        {"varDate", 7},       {"varOleStr", 8},    {"varDispatch", 9},   {"varBoolean", 11},
        {"varVariant", 12},   {"varByte", 17},     {"varInt64", 20},     {"varString", 256},
        {"varArray", 0x2000},
    };
    for (const auto& [name, v] : ints)
        constant(n, name, v);
    addColours(n);
    // Sets of buttons are plain arrays of the mb numbers, so MessageDlg reads mbYesNoCancel in the
    // same way as a written [mbYes, mbNo, mbCancel], which is 0, 1 and 3.
    constant(n, "mbYesNo", intArray({0, 1}));
    constant(n, "mbYesNoCancel", intArray({0, 1, 3}));
    constant(n, "mbOKCancel", intArray({2, 3}));
    constant(n, "mbAbortRetryIgnore", intArray({4, 5, 6}));

    // ---- strings
    add(n, "Length", 1, 1, [](CallContext&, Variants& a) -> Variant { return lengthOf(a[0]); });
    add(n, "Copy", 2, 3, [](CallContext& c, Variants& a) -> Variant {
        const QString s = str(c, a[0]);
        long long from = a[1].toInteger();
        // A missing count means the rest of the text. It is later limited to the length, which
        // also keeps large script numbers within the range of int.
        long long count = a.size() > 2 && !a[2].isEmpty() ? a[2].toInteger() : std::numeric_limits<int>::max();
        // A start below 1 is moved to the first character and the count stays as it is:
        // Copy('abcdef', 0, 2) gives "ab".
        if (from < 1)
            from = 1;
        if (from > s.size() || count <= 0)
            return QString();
        return s.mid(static_cast<int>(from - 1), static_cast<int>(std::min<long long>(count, s.size())));
    });
    add(n, "Pos", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        const QString sub = str(c, a[0]);
        // The empty text is answered first, since indexOf would find it at the very start and give
        // 1. A text that is not found gives -1 + 1 = 0.
        if (sub.isEmpty())
            return 0LL;
        return static_cast<long long>(str(c, a[1]).indexOf(sub)) + 1;
    });
    add(n, "AnsiPos", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        const QString sub = str(c, a[0]);
        if (sub.isEmpty())
            return 0LL;
        return static_cast<long long>(str(c, a[1]).indexOf(sub)) + 1;
    });
    // One body for both names of the procedure. Places count from 1, so deleting 3 characters from
    // place 2 of "abcdef" leaves "aef". A start outside the text or a count below 1 removes
    // nothing, and the result reaches the script through the variable in a[0].
    const Body deleteText = [](CallContext& c, Variants& a) -> Variant {
        QString s = str(c, a[0]);
        const long long from = a[1].toInteger();
        const long long count = a[2].toInteger();
        if (from >= 1 && from <= s.size() && count > 0)
            s.remove(static_cast<int>(from - 1), static_cast<int>(std::min<long long>(count, s.size())));
        a[0] = s;
        return {};
    };
    add(n, "Delete", 3, 3, deleteText, false, {true});
    add(n, "DeleteStr", 3, 3, deleteText, false, {true}); // the dialect's other name for Delete
    add(n, "Insert", 3, 3, [](CallContext& c, Variants& a) -> Variant {
        const QString src = str(c, a[0]);
        QString s = str(c, a[1]);
        long long at = a[2].toInteger();
        // The place is moved into the range from 1 to one past the end: inserting at -5 puts the
        // text in front, at 100 behind. Insert writes to its second argument, hence the flags
        // {false, true}.
        at = std::clamp<long long>(at, 1, s.size() + 1);
        c.checkText(static_cast<std::size_t>(src.size() + s.size()));
        s.insert(static_cast<int>(at - 1), src);
        a[1] = s;
        return {};
    }, false, {false, true});
    add(n, "UpperCase", 1, 1, [](CallContext& c, Variants& a) -> Variant { return asciiUpper(str(c, a[0])); });
    add(n, "LowerCase", 1, 1, [](CallContext& c, Variants& a) -> Variant { return asciiLower(str(c, a[0])); });
    // Converts letters of other alphabets too, so "ж" becomes "Ж", while UpperCase leaves it
    // small.
    add(n, "AnsiUpperCase", 1, 1, [](CallContext& c, Variants& a) -> Variant { return str(c, a[0]).toUpper(); });
    add(n, "AnsiLowerCase", 1, 1, [](CallContext& c, Variants& a) -> Variant { return str(c, a[0]).toLower(); });
    add(n, "UpCase", 1, 1, [](CallContext& c, Variants& a) -> Variant { return str(c, a[0]).toUpper(); });
    add(n, "Trim", 1, 1, [](CallContext& c, Variants& a) -> Variant { return trimRight(trimLeft(str(c, a[0]))); });
    add(n, "TrimLeft", 1, 1, [](CallContext& c, Variants& a) -> Variant { return trimLeft(str(c, a[0])); });
    add(n, "TrimRight", 1, 1, [](CallContext& c, Variants& a) -> Variant { return trimRight(str(c, a[0])); });
    // Folds only the Latin letters before comparing, so "Ж" and "ж" differ here and are equal for
    // AnsiCompareText. The result is -1, 0 or 1.
    add(n, "CompareText", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        return static_cast<long long>(sign(asciiUpper(str(c, a[0])).compare(asciiUpper(str(c, a[1])))));
    });
    // Compares by character codes, so all Latin capitals come before the small letters and "B" is
    // smaller than "a".
    add(n, "CompareStr", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        return static_cast<long long>(sign(str(c, a[0]).compare(str(c, a[1]))));
    });
    add(n, "SameText", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        return asciiUpper(str(c, a[0])) == asciiUpper(str(c, a[1]));
    });
    add(n, "AnsiCompareText", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        return static_cast<long long>(sign(str(c, a[0]).compare(str(c, a[1]), Qt::CaseInsensitive)));
    });
    add(n, "AnsiCompareStr", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        return static_cast<long long>(sign(str(c, a[0]).compare(str(c, a[1]))));
    });
    add(n, "AnsiSameText", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        return str(c, a[0]).compare(str(c, a[1]), Qt::CaseInsensitive) == 0;
    });
    add(n, "QuotedStr", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        QString s = str(c, a[0]);
        // The limit is asked for the worst case, where each character is a quote and doubles, plus
        // the two quotes around the text. "it's" becomes 'it''s'.
        c.checkText(static_cast<std::size_t>(s.size()) * 2 + 2);
        return u'\'' + s.replace(QStringLiteral("'"), QStringLiteral("''")) + u'\'';
    });
    add(n, "StringReplace", 4, 4, [](CallContext& c, Variants& a) -> Variant {
        const QString s = str(c, a[0]);
        const QString from = str(c, a[1]);
        const QString to = str(c, a[2]);
        // The flags come as a list of numbers in any order; an empty list replaces the first hit
        // only and respects letter case.
        bool all = false, ignoreCase = false;
        for (const Variant& f : elements(a[3])) {
            all = all || f.toInteger() == 0;
            ignoreCase = ignoreCase || f.toInteger() == 1;
        }
        // An empty search text would be found at every place without moving forward, so the text
        // is returned as it is.
        if (from.isEmpty())
            return s;
        const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
        QString out;
        // Reads on behind each hit in the original text and writes to out. Text that was put in is
        // not searched again, so replacing "a" by "aa" comes to an end.
        int at = 0;
        for (;;) {
            const auto hit = s.indexOf(from, at, cs);
            if (hit < 0)
                break;
            // Counts the part copied so far, the piece up to the hit, the replacement and the
            // whole original as an upper limit for the tail, before anything is joined.
            c.checkText(static_cast<std::size_t>(out.size() + (hit - at) + to.size() + s.size()));
            out += s.mid(at, hit - at) + to;
            at = static_cast<int>(hit + from.size());
            if (!all)
                break;
        }
        return out + s.mid(at);
    });
    add(n, "NameCase", 1, 1, [](CallContext& c, Variants& a) -> Variant { return nameCase(str(c, a[0])); });
    add(n, "FormatMaskText", 2, 2,
        [](CallContext& c, Variants& a) -> Variant { return formatMaskText(str(c, a[0]), str(c, a[1])); });
    add(n, "ExtractFileName", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        const QString p = str(c, a[0]);
        return p.mid(pathEnd(p));
    });
    // The folder keeps its last separator, so putting the results of ExtractFilePath and
    // ExtractFileName together gives the original path. ExtractFileDir is the form without the
    // separator.
    add(n, "ExtractFilePath", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        const QString p = str(c, a[0]);
        return p.left(pathEnd(p));
    });
    // The extension comes with its point: "report.txt" gives ".txt". A name without one gives an
    // empty text.
    add(n, "ExtractFileExt", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        const QString p = str(c, a[0]);
        return p.mid(extensionStart(p));
    });
    // The new extension is given with its point. A path without an extension gets it at the end:
    // "C:\a.b\file" with ".bak" becomes "C:\a.b\file.bak".
    add(n, "ChangeFileExt", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        const QString p = str(c, a[0]);
        return p.left(extensionStart(p)) + str(c, a[1]);
    });
    // Only the first character of the first argument is repeated; a count below 1 or an empty text
    // gives an empty text. The length is checked before the count is narrowed to int.
    add(n, "StringOfChar", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        const QString ch = str(c, a[0]);
        const long long count = a[1].toInteger();
        if (count <= 0 || ch.isEmpty())
            return QString();
        c.checkText(static_cast<std::size_t>(count));
        return QString(static_cast<int>(count), ch[0]);
    });
    add(n, "Format", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        return formatText(c, str(c, a[0]), elements(a[1]));
    });
    add(n, "FormatFloat", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        return formatFloat(c, str(c, a[0]), a[1].toReal());
    });
    add(n, "IntToStr", 1, 1, [](CallContext&, Variants& a) -> Variant { return QString::number(a[0].toInteger()); });
    // Integers are 64-bit values here: the Int64 forms read the same way.
    const auto strToInt = [](CallContext& c, Variants& a) -> Variant {
        const QString s = str(c, a[0]);
        bool ok = false;
        const long long v = strictInteger(s, ok);
        if (!ok)
            convertError(QStringLiteral("'%1' не является целым числом").arg(s.left(100)));
        return v;
    };
    // The default applies when the text is no whole number; it is converted to an integer only
    // then.
    const auto strToIntDef = [](CallContext& c, Variants& a) -> Variant {
        bool ok = false;
        const long long v = strictInteger(str(c, a[0]), ok);
        return ok ? Variant(v) : Variant(a[1].toInteger());
    };
    add(n, "StrToInt", 1, 1, strToInt);
    add(n, "StrToIntDef", 2, 2, strToIntDef);
    add(n, "StrToInt64", 1, 1, strToInt);
    add(n, "StrToInt64Def", 2, 2, strToIntDef);
    add(n, "FloatToStr", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        return realToText(a[0].toReal(), c.decimalSeparator());
    });
    add(n, "StrToFloat", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        const QString s = str(c, a[0]);
        Variant v;
        // A text that begins with "$" is refused even when textToNumber can read it. ValidFloat
        // makes the same two tests and must change together with this line.
        if (!textToNumber(s, v) || s.trimmed().startsWith(u'$'))
            convertError(QStringLiteral("'%1' не является числом").arg(s.left(100)));
        return v.toReal();
    });
    add(n, "StrToFloatDef", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        Variant v;
        if (!textToNumber(str(c, a[0]), v))
            return a[1].toReal();
        return v.toReal();
    });
    add(n, "Chr", 1, 1, [](CallContext&, Variants& a) -> Variant {
        const long long code = a[0].toInteger();
        // A character here is one 16-bit unit, so 0xFFFF is the largest code. Chr(1046) gives "Ж".
        if (code < 0 || code > 0xFFFF)
            throw ERunError(QStringLiteral("Неверный код символа: %1").arg(code), {}, QStringLiteral("ERangeError"));
        return QString(QChar(static_cast<char16_t>(code)));
    });
    add(n, "Ord", 1, 1, [](CallContext&, Variants& a) -> Variant {
        // A text is taken as a character and not converted as a number, so Ord('5') is 53. A
        // longer text gives the code of its first character, and an empty one has none to give.
        if (a[0].isString()) {
            if (a[0].string().isEmpty())
                throw ERunError(QStringLiteral("Ord: пустая строка"));
            return static_cast<long long>(a[0].string()[0].unicode());
        }
        if (a[0].isBool())
            return a[0].toBool() ? 1LL : 0LL;
        return a[0].toInteger();
    });

    // ---- numbers
    add(n, "Abs", 1, 1, [](CallContext&, Variants& a) -> Variant {
        // The smallest 64-bit integer has no positive counterpart in that type, so it falls
        // through and is returned as a real.
        if (a[0].isInteger() && a[0].toInteger() != std::numeric_limits<long long>::min())
            return std::llabs(a[0].toInteger());
        return std::fabs(a[0].toReal());
    });
    add(n, "Sqr", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        // Uses the interpreter's own multiplication, so the type of the result and the handling of
        // large numbers are those of x * x in the script.
        return c.in.binary(Op::Mul, a[0], a[0], c.pos);
    });
    add(n, "Sqrt", 1, 1, [](CallContext&, Variants& a) -> Variant {
        const double x = a[0].toReal();
        if (x < 0)
            throw ERunError(QStringLiteral("Корень из отрицательного числа"), {}, QStringLiteral("EInvalidOp"));
        return std::sqrt(x);
    });
    // A half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    add(n, "Round", 1, 1, [](CallContext&, Variants& a) -> Variant { return roundHalfEven(a[0].toReal()); });
    add(n, "Trunc", 1, 1, [](CallContext&, Variants& a) -> Variant {
        const double x = a[0].toReal();
        // The cast to a 64-bit integer is undefined outside its range of about 9.22e18 and for
        // infinities and not-a-number, so these are refused before it.
        if (!std::isfinite(x) || std::fabs(x) >= 9.2e18)
            throw ERunError(QStringLiteral("Число вне допустимого диапазона"));
        return static_cast<long long>(std::trunc(x));
    });
    add(n, "Int", 1, 1, [](CallContext&, Variants& a) -> Variant { return std::trunc(a[0].toReal()); });
    // Keeps the sign of the value: Frac(-1.25) is -0.25. TimeOf rounds down instead and gives 0.75
    // for the same number.
    add(n, "Frac", 1, 1, [](CallContext&, Variants& a) -> Variant {
        const double x = a[0].toReal();
        return x - std::trunc(x);
    });
    add(n, "Ceil", 1, 1, [](CallContext&, Variants& a) -> Variant {
        return static_cast<long long>(std::ceil(a[0].toReal()));
    });
    add(n, "Floor", 1, 1, [](CallContext&, Variants& a) -> Variant {
        return static_cast<long long>(std::floor(a[0].toReal()));
    });
    add(n, "Power", 2, 2, [](CallContext&, Variants& a) -> Variant {
        return std::pow(a[0].toReal(), a[1].toReal());
    });
    add(n, "Exp", 1, 1, [](CallContext&, Variants& a) -> Variant { return std::exp(a[0].toReal()); });
    add(n, "Ln", 1, 1, [](CallContext&, Variants& a) -> Variant {
        const double x = a[0].toReal();
        if (x <= 0)
            throw ERunError(QStringLiteral("Логарифм неположительного числа"), {}, QStringLiteral("EInvalidOp"));
        return std::log(x);
    });
    add(n, "Sin", 1, 1, [](CallContext&, Variants& a) -> Variant { return std::sin(a[0].toReal()); });
    add(n, "Cos", 1, 1, [](CallContext&, Variants& a) -> Variant { return std::cos(a[0].toReal()); });
    add(n, "Tan", 1, 1, [](CallContext&, Variants& a) -> Variant { return std::tan(a[0].toReal()); });
    add(n, "ArcTan", 1, 1, [](CallContext&, Variants& a) -> Variant { return std::atan(a[0].toReal()); });
    add(n, "Odd", 1, 1, [](CallContext&, Variants& a) -> Variant { return (a[0].toInteger() & 1) != 0; });
    // Compares as the script's own operators do and returns the chosen argument unchanged, so an
    // integer stays an integer. When both are equal the first one is returned; Min does the same.
    add(n, "Max", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        return c.in.compare(a[0], a[1], c.pos) >= 0 ? a[0] : a[1];
    });
    add(n, "Min", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        return c.in.compare(a[0], a[1], c.pos) <= 0 ? a[0] : a[1];
    });
    add(n, "Random", 0, 1, [](CallContext&, Variants& a) -> Variant {
        // Without an argument the result is a real from 0 up to but not including 1. With a range
        // it is a whole number from 0 to range - 1, and a range below 1 gives 0.
        if (a.empty() || a[0].isEmpty())
            return QRandomGenerator::global()->generateDouble();
        const long long range = a[0].toInteger();
        if (range <= 0)
            return 0LL;
        return static_cast<long long>(QRandomGenerator::global()->bounded(static_cast<quint64>(range)));
    });
    // Does nothing, as Qt's global generator is already seeded; the name exists so that scripts
    // that call it run.
    add(n, "Randomize", 0, 0, [](CallContext&, Variants&) -> Variant { return {}; }, false);

    // ---- ordinals and arrays
    auto incDec = [](bool inc) {
        return [inc](CallContext& c, Variants& a) -> Variant {
            const Variant step = a.size() > 1 && !a[1].isEmpty() ? a[1] : Variant(1LL);
            // A missing step counts as 1. A variable that holds a text is turned into an integer
            // first, so '5' is increased to 6; other values go to the interpreter's addition or
            // subtraction as they are.
            a[0] = c.in.binary(inc ? Op::Add : Op::Sub, a[0].isString() ? Variant(a[0].toInteger()) : a[0], step, c.pos);
            return {};
        };
    };
    add(n, "Inc", 1, 2, incDec(true), false, {true});
    add(n, "Dec", 1, 2, incDec(false), false, {true});
    // For an array this is the upper bound of the first dimension, not its count. For a text it is
    // the length, and Low gives 1, so a loop from Low(s) to High(s) visits the characters by their
    // places.
    add(n, "High", 1, 1, [](CallContext&, Variants& a) -> Variant {
        if (a[0].isArray())
            return a[0].array()->bound(0).high;
        return lengthOf(a[0]);
    });
    add(n, "Low", 1, 1, [](CallContext&, Variants& a) -> Variant {
        if (a[0].isArray())
            return a[0].array()->bound(0).low;
        return 1LL;
    });
    add(n, "SetLength", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        const long long len = a[1].toInteger();
        if (len < 0)
            throw ERunError(QStringLiteral("SetLength: отрицательная длина"), {}, QStringLiteral("ERangeError"));
        if (a[0].isString()) {
            c.checkText(static_cast<std::size_t>(len));
            QString s = a[0].string();
            // Text that grows is filled with blanks; text that shrinks loses its end.
            s.resize(static_cast<int>(len), u' ');
            a[0] = s;
            return {};
        }
        if (a[0].isArray()) {
            // resize takes the new upper bound, so the lower one has to be added: with a lower
            // bound of 1 a length of 5 gives 1..5.
            a[0].arrayForWrite().resize(a[0].array()->bound(0).low + len - 1);
            return {};
        }
        // A variable that holds neither text nor an array becomes a new array with bounds 0 to len
        // - 1. This is how an untyped variable turns into a dynamic array.
        a[0] = std::make_shared<ArrayData>(std::vector<ArrayData::Bound>{{0, len - 1}}, c.budgetPointer());
        return {};
    }, false, {true});

    // ---- variants
    add(n, "VarArrayCreate", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        // The bounds come as one flat list of pairs, low and high for each dimension: [0, 2, 1, 3]
        // means 0..2 by 1..3, nine elements in all. An odd count or an empty list is refused.
        const Variants b = elements(a[0]);
        if (b.empty() || b.size() % 2 != 0)
            throw ERunError(QStringLiteral("VarArrayCreate: границы задаются парами"));
        std::vector<ArrayData::Bound> bounds;
        for (std::size_t i = 0; i < b.size(); i += 2)
            bounds.push_back({b[i].toInteger(), b[i + 1].toInteger()});
        Variant fill;
        // Only the low twelve bits of the type code count, so a code combined with varArray, such
        // as 0x2000 + 3, fills like 3. The start value lets a script add to elements or join them
        // before it has assigned any; codes not listed leave the elements empty.
        switch (a[1].toInteger() & 0xFFF) {
        case 2:
        case 3:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
            fill = 0LL;
            break;
        case 4:
        case 5:
        case 6:
        case 7:
            fill = 0.0;
            break;
        case 8:
        case 256:
            fill = QString();
            break;
        case 11:
            fill = false;
            break;
        default:
            break;
        }
        return std::make_shared<ArrayData>(std::move(bounds), c.budgetPointer(), fill);
    });
    add(n, "VarArrayOf", 1, 1, [](CallContext& c, Variants& a) -> Variant { return newArray(c, elements(a[0])); });
    // Checks the array and the dimension number and turns that number from the script's count from
    // 1 into an index from 0. A missing number means the first dimension.
    auto dimension = [](const Variants& a) {
        if (!a[0].isArray())
            throw ERunError(QStringLiteral("Значение не является массивом"));
        const long long d = a.size() > 1 && !a[1].isEmpty() ? a[1].toInteger() : 1;
        if (d < 1 || d > a[0].array()->dimensions())
            throw ERunError(QStringLiteral("Неверный номер измерения массива: %1").arg(d));
        return static_cast<int>(d - 1);
    };
    add(n, "VarArrayLowBound", 2, 2, [dimension](CallContext&, Variants& a) -> Variant {
        return a[0].array() ? a[0].array()->bound(dimension(a)).low : Variant();
    });
    add(n, "VarArrayHighBound", 2, 2, [dimension](CallContext&, Variants& a) -> Variant {
        return a[0].array()->bound(dimension(a)).high;
    });
    // A value that is no array has 0 dimensions, so scripts can ask without testing first.
    add(n, "VarArrayDimCount", 1, 1, [](CallContext&, Variants& a) -> Variant {
        return a[0].isArray() ? static_cast<long long>(a[0].array()->dimensions()) : 0LL;
    });
    add(n, "VarArrayRedim", 2, 2, [](CallContext&, Variants& a) -> Variant {
        if (!a[0].isArray())
            throw ERunError(QStringLiteral("Значение не является массивом"));
        // The second argument is the new upper bound and not a length, so it is passed on
        // directly; SetLength has to compute the bound first.
        a[0].arrayForWrite().resize(a[1].toInteger());
        return {};
    }, false, {true});
    add(n, "VarIsNull", 1, 1, [](CallContext&, Variants& a) -> Variant { return a[0].isNull(); });
    add(n, "VarIsEmpty", 1, 1, [](CallContext&, Variants& a) -> Variant { return a[0].isEmpty(); });
    add(n, "VarIsArray", 1, 1, [](CallContext&, Variants& a) -> Variant { return a[0].isArray(); });
    add(n, "VarToStr", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        return a[0].isNull() ? QString() : str(c, a[0]);
    });
    // Reports the codes of the var constants. Values have one integer and one real kind, so whole
    // numbers of every declared type give 3 (varInteger), and dates give 5 (varDouble). An array
    // gives 0x2000 + 12, an array of variants.
    add(n, "VarType", 1, 1, [](CallContext&, Variants& a) -> Variant {
        switch (a[0].kind()) {
        case Variant::Kind::Empty:
            return 0LL;
        case Variant::Kind::Null:
            return 1LL;
        case Variant::Kind::Boolean:
            return 11LL;
        case Variant::Kind::Integer:
            return 3LL;
        case Variant::Kind::Real:
            return 5LL;
        case Variant::Kind::String:
            return 256LL;
        case Variant::Kind::Array:
            return 0x2000LL | 12;
        case Variant::Kind::Object:
            return 9LL;
        }
        return 0LL;
    });

    // ---- dates
    add(n, "Date", 0, 0, [](CallContext&, Variants&) -> Variant { return toDateTime(QDate::currentDate()); });
    add(n, "Now", 0, 0, [](CallContext&, Variants&) -> Variant {
        // The clock is read once and both parts are taken from that reading. Two readings around
        // midnight could join the old date with the new time.
        const QDateTime now = QDateTime::currentDateTime();
        return toDateTime(now.date(), now.time());
    });
    add(n, "Time", 0, 0, [](CallContext&, Variants&) -> Variant {
        return QTime::currentTime().msecsSinceStartOfDay() / 86400000.0;
    });
    add(n, "DateToStr", 1, 1, [](CallContext&, Variants& a) -> Variant {
        return formatDateTime(QStringLiteral("dd.mm.yyyy"), a[0].toReal());
    });
    // In these patterns the minutes are "nn", because "mm" is the month, as in the date pattern
    // above.
    add(n, "TimeToStr", 1, 1, [](CallContext&, Variants& a) -> Variant {
        return formatDateTime(QStringLiteral("hh:nn:ss"), a[0].toReal());
    });
    add(n, "DateTimeToStr", 1, 1, [](CallContext&, Variants& a) -> Variant {
        return formatDateTime(QStringLiteral("c"), a[0].toReal());
    });
    add(n, "FormatDateTime", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        return formatDateTime(str(c, a[0]), a[1].toReal());
    });
    add(n, "StrToDate", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        const QString s = str(c, a[0]);
        const auto d = parseDate(s);
        if (!d)
            convertError(QStringLiteral("'%1' не является датой").arg(s.left(100)));
        return toDateTime(*d);
    });
    add(n, "StrToDateTime", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        const QString s = str(c, a[0]).trimmed();
        const auto blank = s.indexOf(u' ');
        const auto d = parseDate(blank < 0 ? s : s.left(blank));
        // The text is split at its first blank. Without one it is a date alone and the time is
        // midnight; with one, both parts must be readable or the whole text is refused.
        const auto t = blank < 0 ? std::optional<QTime>(QTime(0, 0)) : parseTime(s.mid(blank + 1));
        if (!d || !t)
            convertError(QStringLiteral("'%1' не является датой и временем").arg(s.left(100)));
        return toDateTime(*d, *t);
    });
    add(n, "EncodeDate", 3, 3, [](CallContext&, Variants& a) -> Variant {
        const QDate d(static_cast<int>(a[0].toInteger()), static_cast<int>(a[1].toInteger()),
                      static_cast<int>(a[2].toInteger()));
        // The message lists the arguments backwards, so it shows day, month and year in the order
        // of a written date.
        if (!d.isValid())
            convertError(QStringLiteral("Неверная дата: %1.%2.%3").arg(a[2].toInteger()).arg(a[1].toInteger()).arg(a[0].toInteger()));
        return toDateTime(d);
    });
    add(n, "EncodeTime", 4, 4, [](CallContext&, Variants& a) -> Variant {
        const QTime t(static_cast<int>(a[0].toInteger()), static_cast<int>(a[1].toInteger()),
                      static_cast<int>(a[2].toInteger()), static_cast<int>(a[3].toInteger()));
        if (!t.isValid())
            convertError(QStringLiteral("Неверное время"));
        // The result is only the part of a day, without a date: 18:00 gives 0.75.
        return t.msecsSinceStartOfDay() / 86400000.0;
    });
    add(n, "DecodeDate", 4, 4, [](CallContext&, Variants& a) -> Variant {
        // The results go back through the three variables behind the date, which the flags at the
        // end of the registration mark. The fraction of the value plays no part.
        const QDate d = dateOf(a[0].toReal());
        a[1] = static_cast<long long>(d.year());
        a[2] = static_cast<long long>(d.month());
        a[3] = static_cast<long long>(d.day());
        return {};
    }, false, {false, true, true, true});
    add(n, "DecodeTime", 5, 5, [](CallContext&, Variants& a) -> Variant {
        // timeOf rounds to whole milliseconds, so a value slightly below a full second because of
        // binary fractions does not come out as the second before with 999 milliseconds.
        const QTime t = timeOf(a[0].toReal());
        a[1] = static_cast<long long>(t.hour());
        a[2] = static_cast<long long>(t.minute());
        a[3] = static_cast<long long>(t.second());
        a[4] = static_cast<long long>(t.msec());
        return {};
    }, false, {false, true, true, true, true});
    add(n, "IncMonth", 1, 2, [](CallContext&, Variants& a) -> Variant {
        const double v = a[0].toReal();
        const long long months = a.size() > 1 && !a[1].isEmpty() ? a[1].toInteger() : 1;
        // The time of day is taken off, the date is moved, and the time is put back unchanged. Qt
        // holds the day within the new month: 31 January and one month give the last day of
        // February.
        const double time = v - std::floor(v);
        return toDateTime(dateOf(v).addMonths(static_cast<int>(months))) + time;
    });
    add(n, "DayOfWeek", 1, 1, [](CallContext&, Variants& a) -> Variant {
        // Qt counts Monday as 1 and Sunday as 7; the remainder turns Sunday into 0 + 1 and Monday
        // into 1 + 1 = 2.
        return static_cast<long long>(dateOf(a[0].toReal()).dayOfWeek() % 7 + 1); // Sunday is 1
    });
    add(n, "StrToTime", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        const QString s = str(c, a[0]);
        const auto t = parseTime(s);
        if (!t)
            convertError(QStringLiteral("'%1' не является временем").arg(s.left(100)));
        return t->msecsSinceStartOfDay() / 86400000.0;
    });
    add(n, "IsLeapYear", 1, 1,
        [](CallContext&, Variants& a) -> Variant { return isLeapYear(a[0].toInteger()); });
    add(n, "DaysInMonth", 2, 2, [](CallContext&, Variants& a) -> Variant {
        return static_cast<long long>(daysInMonth(a[0].toInteger(), a[1].toInteger()));
    });
    // Whether the text would convert without an error: StrToInt (into the 32-bit Integer),
    // StrToFloat, StrToDate.
    add(n, "ValidInt", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        bool ok = false;
        const long long v = strictInteger(str(c, a[0]), ok);
        // The test is for 32 bits, although StrToInt itself reads 64: "3000000000" converts there
        // and is False here.
        return ok && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
    });
    add(n, "ValidFloat", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        const QString s = str(c, a[0]);
        Variant v;
        return textToNumber(s, v) && !s.trimmed().startsWith(u'$');
    });
    add(n, "ValidDate", 1, 1,
        [](CallContext& c, Variants& a) -> Variant { return parseDate(str(c, a[0])).has_value(); });

    // ---- ordinals: numbers, characters and booleans step by one
    auto step = [](long long by) {
        return [by](CallContext&, Variants& a) -> Variant {
            const Variant& v = a[0];
            // A text of one character steps by its code, so Succ('a') is "b". Even a digit is
            // treated as a character here: Succ('5') is the text "6".
            if (v.isString()) {
                if (v.string().size() != 1)
                    throw ERunError(QStringLiteral("Succ и Pred берут число, символ или логическое значение, а не строку '%1'")
                                        .arg(v.string().left(20)));
                const long long code = v.string()[0].unicode() + by;
                if (code < 0 || code > 0xFFFF)
                    throw ERunError(QStringLiteral("Символ вне допустимого диапазона"), {}, QStringLiteral("ERangeError"));
                return QString(QChar(static_cast<char16_t>(code)));
            }
            if (v.isBool()) {
                // False and True are taken as 0 and 1, and a step outside them is an error:
                // Succ(False) is True, Succ(True) is refused.
                const long long next = (v.toBool() ? 1 : 0) + by;
                if (next < 0 || next > 1)
                    throw ERunError(QStringLiteral("Логическое значение вне допустимого диапазона"), {},
                                    QStringLiteral("ERangeError"));
                return next == 1;
            }
            return v.toInteger() + by;
        };
    };
    add(n, "Succ", 1, 1, step(1));
    add(n, "Pred", 1, 1, step(-1));

    // ---- more texts
    // PosEx(sub, s, offset): the first place of sub in s at or after offset; 0 when there is none
    // or offset is outside s.
    add(n, "PosEx", 2, 3, [](CallContext& c, Variants& a) -> Variant {
        const QString sub = str(c, a[0]);
        const QString s = str(c, a[1]);
        const long long from = a.size() > 2 && !a[2].isEmpty() ? a[2].toInteger() : 1;
        // An empty part would be found at once at the offset, so it is answered with 0 like an
        // offset outside the text.
        if (sub.isEmpty() || from < 1 || from > s.size())
            return 0LL;
        // The result counts from the start of s and not from the offset: PosEx('a', 'banana', 3)
        // is 4.
        return static_cast<long long>(s.indexOf(sub, static_cast<qsizetype>(from - 1))) + 1;
    });
    add(n, "LeftStr", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        // A negative count is raised to 0, because QString::left returns the whole text for a
        // negative one. RightStr has the same guard for the same reason.
        return str(c, a[0]).left(static_cast<qsizetype>(std::max(0LL, a[1].toInteger())));
    });
    add(n, "RightStr", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        return str(c, a[0]).right(static_cast<qsizetype>(std::max(0LL, a[1].toInteger())));
    });
    add(n, "MidStr", 3, 3, [](CallContext& c, Variants& a) -> Variant {
        const QString s = str(c, a[0]);
        // The same rules as Copy: a start below 1 moves to the first character and the count is
        // limited to the length.
        const long long from = std::max(1LL, a[1].toInteger());
        const long long count = a[2].toInteger();
        if (from > s.size() || count <= 0)
            return QString();
        return s.mid(static_cast<qsizetype>(from - 1), static_cast<qsizetype>(std::min<long long>(count, s.size())));
    });
    add(n, "ReverseString", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        QString s = str(c, a[0]);
        std::reverse(s.begin(), s.end());
        return s;
    });
    add(n, "DupeString", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        const QString s = str(c, a[0]);
        const long long count = a[1].toInteger();
        if (count <= 0 || s.isEmpty())
            return QString();
        // The full length is checked before the text is built: "ab" three times asks for 6.
        c.checkText(static_cast<std::size_t>(count) * static_cast<std::size_t>(s.size()));
        return s.repeated(static_cast<qsizetype>(count));
    });
    // Makes one body for each letter-case rule, shared by the name with and without Ansi. The
    // whole text comes first here and the part second, the reverse of the Starts and Ends
    // functions.
    const auto contains = [](Qt::CaseSensitivity cs) {
        return [cs](CallContext& c, Variants& a) -> Variant { return str(c, a[0]).contains(str(c, a[1]), cs); };
    };
    add(n, "AnsiContainsText", 2, 2, contains(Qt::CaseInsensitive));
    add(n, "ContainsText", 2, 2, contains(Qt::CaseInsensitive));
    add(n, "AnsiContainsStr", 2, 2, contains(Qt::CaseSensitive));
    add(n, "ContainsStr", 2, 2, contains(Qt::CaseSensitive));
    // StartsText(sub, s) and the rest take the part first, as the language's library does.
    const auto starts = [](bool atEnd, Qt::CaseSensitivity cs) {
        return [atEnd, cs](CallContext& c, Variants& a) -> Variant {
            const QString sub = str(c, a[0]);
            const QString s = str(c, a[1]);
            return atEnd ? s.endsWith(sub, cs) : s.startsWith(sub, cs);
        };
    };
    add(n, "AnsiStartsText", 2, 2, starts(false, Qt::CaseInsensitive));
    add(n, "StartsText", 2, 2, starts(false, Qt::CaseInsensitive));
    add(n, "AnsiStartsStr", 2, 2, starts(false, Qt::CaseSensitive));
    add(n, "StartsStr", 2, 2, starts(false, Qt::CaseSensitive));
    add(n, "AnsiEndsText", 2, 2, starts(true, Qt::CaseInsensitive));
    add(n, "EndsText", 2, 2, starts(true, Qt::CaseInsensitive));
    add(n, "AnsiEndsStr", 2, 2, starts(true, Qt::CaseSensitive));
    add(n, "EndsStr", 2, 2, starts(true, Qt::CaseSensitive));
    const auto replaceAll = [](Qt::CaseSensitivity cs) {
        return [cs](CallContext& c, Variants& a) -> Variant {
            QString s = str(c, a[0]);
            const QString from = str(c, a[1]);
            const QString to = str(c, a[2]);
            if (from.isEmpty())
                return s;
            // Hits are counted beforehand to check the size of the result. The count includes
            // overlapping ones and the removed text is not subtracted, so the figure is an upper
            // limit: "aaa" holds "aa" twice by this count, though only one is replaced.
            const auto hits = static_cast<std::size_t>(s.count(from, cs));
            c.checkText(static_cast<std::size_t>(s.size()) + hits * static_cast<std::size_t>(to.size()));
            return s.replace(from, to, cs);
        };
    };
    add(n, "AnsiReplaceStr", 3, 3, replaceAll(Qt::CaseSensitive));
    add(n, "ReplaceStr", 3, 3, replaceAll(Qt::CaseSensitive));
    add(n, "AnsiReplaceText", 3, 3, replaceAll(Qt::CaseInsensitive));
    add(n, "ReplaceText", 3, 3, replaceAll(Qt::CaseInsensitive));
    // LastDelimiter('\.', s): the place of the last character of s that is one of the delimiters.
    add(n, "LastDelimiter", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        const QString delimiters = str(c, a[0]);
        const QString s = str(c, a[1]);
        // Walks back from the end, so the first match is the last delimiter. The loop variable is
        // one more than the index, which makes it the place counted from 1: in 'a.b\c' the
        // delimiters '\.' give 4.
        for (qsizetype i = s.size(); i > 0; --i)
            if (delimiters.contains(s[i - 1]))
                return static_cast<long long>(i);
        return 0LL;
    });
    add(n, "AnsiQuotedStr", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        QString s = str(c, a[0]);
        // Only the first character of the second argument serves as the quote, and without one the
        // text stays as it is. As in QuotedStr, the size is checked for a text made of nothing but
        // quotes.
        const QString q = str(c, a[1]).left(1);
        if (q.isEmpty())
            return s;
        c.checkText(static_cast<std::size_t>(s.size()) * 2 + 2);
        return q + s.replace(q, q + q) + q;
    });
    // BoolToStr(b): '-1' or '0'; BoolToStr(b, True): 'True' or 'False'.
    add(n, "BoolToStr", 1, 2, [](CallContext&, Variants& a) -> Variant {
        const bool b = a[0].toBool();
        if (a.size() > 1 && !a[1].isEmpty() && a[1].toBool())
            return b ? QStringLiteral("True") : QStringLiteral("False");
        return b ? QStringLiteral("-1") : QStringLiteral("0");
    });
    // StrToBool: 'True'/'False' in any case, or a number (0 is False), as a text converts.
    const auto textToBool = [](const QString& text, bool& ok) {
        // Relies on the value's own conversion to a boolean and takes its run error as the answer
        // "not a boolean". Other exceptions pass through, since they say nothing about the text.
        try {
            ok = true;
            return Variant(text.trimmed()).toBool();
        } catch (const ERunError&) {
            ok = false;
            return false;
        }
    };
    add(n, "StrToBool", 1, 1, [textToBool](CallContext& c, Variants& a) -> Variant {
        const QString s = str(c, a[0]);
        bool ok = false;
        const bool b = textToBool(s, ok);
        if (!ok)
            convertError(QStringLiteral("'%1' не является логическим значением").arg(s.left(100)));
        return b;
    });
    add(n, "StrToBoolDef", 2, 2, [textToBool](CallContext& c, Variants& a) -> Variant {
        bool ok = false;
        const bool b = textToBool(str(c, a[0]), ok);
        return ok ? b : a[1].toBool();
    });
    // An upper count of -1 lets the function take as many arguments as the script gives. The
    // length is checked at each step, so the joining stops before the part that would exceed the
    // limit.
    add(n, "Concat", 1, -1, [](CallContext& c, Variants& a) -> Variant {
        QString out;
        for (const Variant& v : a) {
            const QString s = str(c, v);
            c.checkText(static_cast<std::size_t>(out.size()) + static_cast<std::size_t>(s.size()));
            out += s;
        }
        return out;
    });
    // IndexText(s, ['a', 'b']): the place of s in the list from 0, -1 when it is not there;
    // MatchText: whether it is there. The Text forms ignore letter case.
    const auto indexIn = [](Qt::CaseSensitivity cs) {
        return [cs](CallContext& c, const Variants& a) -> long long {
            // Goes through the list in order, so the first of several equal items gives the
            // result, counted from 0. Items may be numbers; they are compared by their text.
            const QString s = str(c, a[0]);
            const Variants list = elements(a[1]);
            for (std::size_t i = 0; i < list.size(); ++i)
                if (str(c, list[i]).compare(s, cs) == 0)
                    return static_cast<long long>(i);
            return -1;
        };
    };
    for (const auto& [name, cs] : std::initializer_list<std::pair<const char*, Qt::CaseSensitivity>>{
             {"IndexText", Qt::CaseInsensitive}, {"AnsiIndexText", Qt::CaseInsensitive},
             {"IndexStr", Qt::CaseSensitive}, {"AnsiIndexStr", Qt::CaseSensitive}}) {
        const auto find = indexIn(cs);
        add(n, name, 2, 2, [find](CallContext& c, Variants& a) -> Variant { return find(c, a); });
    }
    // The same search as above, with the place turned into a yes or no, so both families agree on
    // what counts as equal.
    for (const auto& [name, cs] : std::initializer_list<std::pair<const char*, Qt::CaseSensitivity>>{
             {"MatchText", Qt::CaseInsensitive}, {"AnsiMatchText", Qt::CaseInsensitive},
             {"MatchStr", Qt::CaseSensitive}, {"AnsiMatchStr", Qt::CaseSensitive}}) {
        const auto find = indexIn(cs);
        add(n, name, 2, 2, [find](CallContext& c, Variants& a) -> Variant { return find(c, a) >= 0; });
    }
    // Currency is a real here: its conversions are the real ones.
    for (const auto& [alias, of] : std::initializer_list<std::pair<const char*, const char*>>{
             {"CurrToStr", "FloatToStr"}, {"FormatCurr", "FormatFloat"}, {"StrToCurr", "StrToFloat"},
             {"StrToCurrDef", "StrToFloatDef"}, {"AnsiLeftStr", "LeftStr"}, {"AnsiRightStr", "RightStr"},
             {"AnsiMidStr", "MidStr"}, {"AnsiReverseString", "ReverseString"}}) {
        // The original must already be in the table, so this loop has to stay behind the functions
        // it names.
        SystemSymbol s = n.at(QString::fromLatin1(of).toLower());
        // The native function is held by pointer, so it is copied before the name is changed;
        // otherwise the original would be renamed too. A copy also means that what is set later on
        // the original does not reach the alias, which is why the list of text results further
        // down names both.
        auto f = std::make_shared<NativeFunction>(*s.native);
        f->name = QString::fromLatin1(alias);
        s.native = std::move(f);
        n[QString::fromLatin1(alias).toLower()] = std::move(s);
    }
    // Val(s, v, code): v the number s holds and code 0, or v 0 and code the place of the first
    // character that is not part of a number.
    add(n, "Val", 3, 3, [](CallContext& c, Variants& a) -> Variant {
        const QString s = str(c, a[0]);
        Variant v;
        if (textToNumber(s, v)) {
            a[1] = v;
            a[2] = 0LL;
            return {};
        }
        // The whole text has already failed, so the search starts one character shorter and goes
        // down until the beginning is a number. For "12x4" the attempt "12x" fails and "12"
        // succeeds, so the code is 3, the place of the x.
        qsizetype valid = s.size() - 1;
        while (valid > 0 && !textToNumber(s.left(valid), v))
            --valid;
        a[1] = 0LL;
        a[2] = static_cast<long long>(valid) + 1;
        return {};
    }, false, {false, true, true});
    // FloatToStrF(value, format, precision, digits): ffGeneral, ffExponent, ffFixed, ffNumber.
    add(n, "FloatToStrF", 4, 4, [](CallContext& c, Variants& a) -> Variant {
        const double v = a[0].toReal();
        const long long format = a[1].toInteger();
        // Precision and digits are brought into a usable range before they are narrowed to int, so
        // odd script values neither overflow nor ask for endless digits.
        const int precision = static_cast<int>(std::clamp<long long>(a[2].toInteger(), 1, 18));
        const int digits = static_cast<int>(std::clamp<long long>(a[3].toInteger(), 0, 18));
        switch (format) {
        case 1:
            // For the exponent form the last argument is the least count of exponent digits, and
            // at least one is written.
            return formatScientific(v, precision, c.decimalSeparator(), std::max(digits, 1));
        case 2:
            return formatFixed(v, digits, c.decimalSeparator(), false);
        case 3:
        case 4:
            return formatFixed(v, digits, c.decimalSeparator(), true);
        default: // to `precision` significant digits, written as FloatToStr writes
            // Rounds by writing the number with the wanted significant digits and reading it back:
            // 123.456 with precision 4 becomes 123.5. Writing it through realToText keeps the look
            // of FloatToStr.
            return realToText(QString::number(v, 'g', precision).toDouble(), c.decimalSeparator());
        }
    });
    // The ff numbers are the cases of the switch in FloatToStrF. The dup values depend on no run,
    // so they stand here although TStringList itself is added for each run.
    for (const auto& [name, v] : std::initializer_list<std::pair<const char*, long long>>{
             {"ffGeneral", 0}, {"ffExponent", 1}, {"ffFixed", 2}, {"ffNumber", 3}, {"ffCurrency", 4},
             {"dupIgnore", DupIgnore}, {"dupAccept", DupAccept}, {"dupError", DupError}})
        constant(n, name, v);

    // ---- more numbers
    // RoundTo(x, -2): to hundredths, halves to even as Round; SimpleRoundTo: halves away from zero.
    add(n, "RoundTo", 2, 2, [](CallContext&, Variants& a) -> Variant {
        // The second argument is a power of ten: 2 rounds to hundreds and -2 to hundredths.
        // RoundTo(1250, 2) divides to 12.5, rounds to the even 12 and gives 1200.
        const double factor = std::pow(10.0, static_cast<double>(a[1].toInteger()));
        return static_cast<double>(roundHalfEven(a[0].toReal() / factor)) * factor;
    });
    add(n, "SimpleRoundTo", 1, 2, [](CallContext&, Variants& a) -> Variant {
        const long long digit = a.size() > 1 && !a[1].isEmpty() ? a[1].toInteger() : -2;
        const double factor = std::pow(10.0, static_cast<double>(digit));
        const double x = a[0].toReal();
        // Adding a half and rounding down would send negative halves toward zero, so the sign is
        // set aside first: -2.5 with digit 0 is worked out as 2.5, gives 3 and becomes -3. Without
        // a second argument the rounding is to hundredths.
        return (x < 0 ? -std::floor(-x / factor + 0.5) : std::floor(x / factor + 0.5)) * factor;
    });
    add(n, "Log10", 1, 1, [](CallContext&, Variants& a) -> Variant {
        const double x = a[0].toReal();
        if (x <= 0)
            throw ERunError(QStringLiteral("Логарифм неположительного числа"), {}, QStringLiteral("EInvalidOp"));
        return std::log10(x);
    });
    add(n, "Sign", 1, 1, [](CallContext&, Variants& a) -> Variant {
        const double x = a[0].toReal();
        return x < 0 ? -1LL : (x > 0 ? 1LL : 0LL);
    });
    add(n, "IntPower", 2, 2, [](CallContext&, Variants& a) -> Variant {
        return std::pow(a[0].toReal(), static_cast<double>(a[1].toInteger()));
    });
    add(n, "InRange", 3, 3, [](CallContext& c, Variants& a) -> Variant {
        // Both limits belong to the range. The comparison is the interpreter's own, so it treats
        // texts and numbers as the script's operators do.
        return c.in.compare(a[0], a[1], c.pos) >= 0 && c.in.compare(a[0], a[2], c.pos) <= 0;
    });
    add(n, "EnsureRange", 3, 3, [](CallContext& c, Variants& a) -> Variant {
        // The lower limit is tested first and the limit itself is returned, with its own type; a
        // value within the range comes back unchanged.
        if (c.in.compare(a[0], a[1], c.pos) < 0)
            return a[1];
        if (c.in.compare(a[0], a[2], c.pos) > 0)
            return a[2];
        return a[0];
    });
    add(n, "ArcSin", 1, 1, [](CallContext&, Variants& a) -> Variant { return std::asin(a[0].toReal()); });
    add(n, "ArcCos", 1, 1, [](CallContext&, Variants& a) -> Variant { return std::acos(a[0].toReal()); });
    add(n, "DegToRad", 1, 1, [](CallContext&, Variants& a) -> Variant { return a[0].toReal() * M_PI / 180.0; });
    add(n, "RadToDeg", 1, 1, [](CallContext&, Variants& a) -> Variant { return a[0].toReal() * 180.0 / M_PI; });
    // Only empty and Null count as not assigned; 0, False and an empty text are values.
    add(n, "Assigned", 1, 1, [](CallContext&, Variants& a) -> Variant { return !a[0].isEmpty() && !a[0].isNull(); });

    // ---- more dates: the parts of a date, spans between two and steps from one
    const auto datePart = [](auto part) {
        // Wraps a small function of date and time into a library body. Both parts are always
        // worked out, so a function may use whichever it needs, and the rounding of timeOf applies
        // to all of them.
        return [part](CallContext&, Variants& a) -> Variant {
            const double v = a[0].toReal();
            return static_cast<long long>(part(dateOf(v), timeOf(v)));
        };
    };
    add(n, "YearOf", 1, 1, datePart([](const QDate& d, const QTime&) { return d.year(); }));
    add(n, "MonthOf", 1, 1, datePart([](const QDate& d, const QTime&) { return d.month(); }));
    add(n, "DayOf", 1, 1, datePart([](const QDate& d, const QTime&) { return d.day(); }));
    add(n, "HourOf", 1, 1, datePart([](const QDate&, const QTime& t) { return t.hour(); }));
    add(n, "MinuteOf", 1, 1, datePart([](const QDate&, const QTime& t) { return t.minute(); }));
    add(n, "SecondOf", 1, 1, datePart([](const QDate&, const QTime& t) { return t.second(); }));
    add(n, "MilliSecondOf", 1, 1, datePart([](const QDate&, const QTime& t) { return t.msec(); }));
    // Weeks of the year as ISO 8601 counts them (a week begins on Monday; week 1 holds 4 January).
    add(n, "WeekOf", 1, 1, datePart([](const QDate& d, const QTime&) { return d.weekNumber(); }));
    // The first days of January can still belong to the last week of the year before: 1 January
    // 2021 gives 53.
    add(n, "WeekOfTheYear", 1, 1, datePart([](const QDate& d, const QTime&) { return d.weekNumber(); }));
    add(n, "DayOfTheWeek", 1, 1, datePart([](const QDate& d, const QTime&) { return d.dayOfWeek(); })); // Monday is 1
    add(n, "DayOfTheYear", 1, 1, datePart([](const QDate& d, const QTime&) { return d.dayOfYear(); }));
    add(n, "DaysInAMonth", 2, 2, [](CallContext&, Variants& a) -> Variant {
        return static_cast<long long>(daysInMonth(a[0].toInteger(), a[1].toInteger()));
    });
    // Takes a date and looks at its year, while DaysInAYear below takes the number of the year
    // itself.
    add(n, "DaysInYear", 1, 1, [](CallContext&, Variants& a) -> Variant {
        return isLeapYear(dateOf(a[0].toReal()).year()) ? 366LL : 365LL;
    });
    add(n, "DaysInAYear", 1, 1,
        [](CallContext&, Variants& a) -> Variant { return isLeapYear(a[0].toInteger()) ? 366LL : 365LL; });
    // Whole units between two moments, counted in milliseconds so that 1.0 - 0.9 days is not
    // less than the 0.1 of a day it is; never negative.
    const auto between = [](double unitMs) {
        return [unitMs](CallContext&, Variants& a) -> Variant {
            // The order of the two moments does not matter because of the absolute value. Only
            // complete units count: from Monday 00:00 to Tuesday 23:00 is 1 day and 47 hours.
            const double ms = std::fabs(std::round(a[0].toReal() * 86400000.0) - std::round(a[1].toReal() * 86400000.0));
            return static_cast<long long>(std::floor(ms / unitMs));
        };
    };
    add(n, "DaysBetween", 2, 2, between(86400000.0));
    add(n, "WeeksBetween", 2, 2, between(7 * 86400000.0));
    add(n, "HoursBetween", 2, 2, between(3600000.0));
    add(n, "MinutesBetween", 2, 2, between(60000.0));
    add(n, "SecondsBetween", 2, 2, between(1000.0));
    // Months and years between as the language's library approximates them: 30.4375 and 365.25 days.
    add(n, "MonthsBetween", 2, 2, between(30.4375 * 86400000.0));
    add(n, "YearsBetween", 2, 2, between(365.25 * 86400000.0));
    const auto stepDays = [](double days) {
        return [days](CallContext&, Variants& a) -> Variant {
            // The count may have a fraction, so IncHour with 1.5 adds ninety minutes. A missing
            // count is 1, and a negative one goes back.
            const double count = a.size() > 1 && !a[1].isEmpty() ? a[1].toReal() : 1.0;
            return a[0].toReal() + count * days;
        };
    };
    add(n, "IncDay", 1, 2, stepDays(1));
    add(n, "IncWeek", 1, 2, stepDays(7));
    add(n, "IncHour", 1, 2, stepDays(1.0 / 24));
    add(n, "IncMinute", 1, 2, stepDays(1.0 / 1440));
    add(n, "IncSecond", 1, 2, stepDays(1.0 / 86400));
    add(n, "IncYear", 1, 2, [](CallContext&, Variants& a) -> Variant {
        const double v = a[0].toReal();
        const long long years = a.size() > 1 && !a[1].isEmpty() ? a[1].toInteger() : 1;
        // Works as IncMonth does: 29 February in a year without that day becomes 28 February, and
        // the time of day is kept.
        return toDateTime(dateOf(v).addYears(static_cast<int>(years))) + (v - std::floor(v));
    });
    // Rounds down as dateOf does, so DateOf and TimeOf add up to the original value for negative
    // moments too: -0.75 is -1 and 0.25.
    add(n, "DateOf", 1, 1, [](CallContext&, Variants& a) -> Variant { return std::floor(a[0].toReal()); });
    add(n, "TimeOf", 1, 1, [](CallContext&, Variants& a) -> Variant {
        const double v = a[0].toReal();
        return v - std::floor(v);
    });
    add(n, "Today", 0, 0, [](CallContext&, Variants&) -> Variant { return toDateTime(QDate::currentDate()); });
    add(n, "Yesterday", 0, 0,
        [](CallContext&, Variants&) -> Variant { return toDateTime(QDate::currentDate().addDays(-1)); });
    add(n, "Tomorrow", 0, 0,
        [](CallContext&, Variants&) -> Variant { return toDateTime(QDate::currentDate().addDays(1)); });
    add(n, "StartOfTheMonth", 1, 1, [](CallContext&, Variants& a) -> Variant {
        // The date is built anew from its year and month, so the time of day of the argument is
        // dropped and the result is midnight of the first day.
        const QDate d = dateOf(a[0].toReal());
        return toDateTime(QDate(d.year(), d.month(), 1));
    });
    // The last millisecond of the month or year, as the language's library gives it.
    add(n, "EndOfTheMonth", 1, 1, [](CallContext&, Variants& a) -> Variant {
        const QDate d = dateOf(a[0].toReal());
        return toDateTime(QDate(d.year(), d.month(), d.daysInMonth()), QTime(23, 59, 59, 999));
    });
    add(n, "StartOfTheYear", 1, 1, [](CallContext&, Variants& a) -> Variant {
        return toDateTime(QDate(dateOf(a[0].toReal()).year(), 1, 1));
    });
    add(n, "EndOfTheYear", 1, 1, [](CallContext&, Variants& a) -> Variant {
        return toDateTime(QDate(dateOf(a[0].toReal()).year(), 12, 31), QTime(23, 59, 59, 999));
    });
    add(n, "EncodeDateTime", 7, 7, [](CallContext&, Variants& a) -> Variant {
        const QDate d(static_cast<int>(a[0].toInteger()), static_cast<int>(a[1].toInteger()),
                      static_cast<int>(a[2].toInteger()));
        const QTime t(static_cast<int>(a[3].toInteger()), static_cast<int>(a[4].toInteger()),
                      static_cast<int>(a[5].toInteger()), static_cast<int>(a[6].toInteger()));
        // Date and time are checked together and share one message; the value is computed only
        // when both are valid.
        if (!d.isValid() || !t.isValid())
            convertError(QStringLiteral("Неверные дата или время"));
        return toDateTime(d, t);
    });
    // Which of two moments comes first, by the day alone (CompareDate) or to the millisecond.
    const auto compareMoments = [](bool daysOnly) {
        return [daysOnly](CallContext&, Variants& a) -> Variant {
            // Moments are compared in whole milliseconds, so two that differ only by the error of
            // a real number are equal. For days alone the rounding is downward, as in dateOf.
            const double x = daysOnly ? std::floor(a[0].toReal()) : std::round(a[0].toReal() * 86400000.0);
            const double y = daysOnly ? std::floor(a[1].toReal()) : std::round(a[1].toReal() * 86400000.0);
            return x < y ? -1LL : (x > y ? 1LL : 0LL);
        };
    };
    add(n, "CompareDate", 2, 2, compareMoments(true));
    add(n, "CompareDateTime", 2, 2, compareMoments(false));
    add(n, "SameDate", 2, 2, [](CallContext&, Variants& a) -> Variant {
        return std::floor(a[0].toReal()) == std::floor(a[1].toReal());
    });
    add(n, "StrToDateDef", 2, 2, [](CallContext& c, Variants& a) -> Variant {
        const auto d = parseDate(str(c, a[0]));
        return d ? Variant(toDateTime(*d)) : Variant(a[1].toReal());
    });

    // ---- more file names (texts only)
    add(n, "ExtractFileDir", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        const QString p = str(c, a[0]);
        // pathEnd includes the separator, which is then dropped: "C:\dir\f.txt" gives "C:\dir". In
        // "C:\f.txt" the character before the separator is the drive's colon, so "C:\" stays
        // whole, because "C:" alone would mean something else.
        qsizetype end = pathEnd(p);
        // The folder without its last separator, except a root ("C:\", "\").
        if (end > 0 && (p[end - 1] == u'\\' || p[end - 1] == u'/') && end > 1 && p[end - 2] != u':')
            --end;
        return p.left(end);
    });
    const auto trailing = [](bool include) {
        return [include](CallContext& c, Variants& a) -> Variant {
            QString p = str(c, a[0]);
            // Both kinds of slash are recognised, but the one added is a backslash. Including
            // twice changes nothing, and excluding removes a single separator even when several
            // stand at the end.
            const bool has = p.endsWith(u'\\') || p.endsWith(u'/');
            if (include && !has)
                p += u'\\';
            if (!include && has)
                p.chop(1);
            return p;
        };
    };
    add(n, "IncludeTrailingPathDelimiter", 1, 1, trailing(true));
    add(n, "IncludeTrailingBackslash", 1, 1, trailing(true));
    add(n, "ExcludeTrailingPathDelimiter", 1, 1, trailing(false));
    add(n, "ExcludeTrailingBackslash", 1, 1, trailing(false));

    // What the library's text functions give, for the compiler's check of assignments.
    for (const char* name :
         {"Copy", "UpperCase", "LowerCase", "AnsiUpperCase", "AnsiLowerCase", "UpCase", "Trim", "TrimLeft", "TrimRight",
          "QuotedStr", "AnsiQuotedStr", "StringReplace", "NameCase", "FormatMaskText", "ExtractFileName",
          "ExtractFilePath", "ExtractFileExt", "ExtractFileDir", "ChangeFileExt", "StringOfChar", "Format",
          "FormatFloat", "IntToStr", "FloatToStr", "FloatToStrF", "Chr", "DateToStr", "TimeToStr", "DateTimeToStr",
          "FormatDateTime", "LeftStr", "RightStr", "MidStr", "ReverseString", "DupeString", "AnsiReplaceStr",
          "ReplaceStr", "AnsiReplaceText", "ReplaceText", "BoolToStr", "IncludeTrailingPathDelimiter", "Concat",
          "CurrToStr", "FormatCurr", "AnsiLeftStr", "AnsiRightStr", "AnsiMidStr", "AnsiReverseString",
          "IncludeTrailingBackslash", "ExcludeTrailingPathDelimiter", "ExcludeTrailingBackslash"})
        n[QString::fromLatin1(name).toLower()].native->resultType = TypeSpec::of(TypeSpec::Kind::String);

    // ---- dialogs
    add(n, "ShowMessage", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        // A run may have no dialogs, for instance when nobody is there to answer; the message is
        // then dropped and the script goes on.
        if (Dialogs* d = c.dialogs())
            d->showMessage(str(c, a[0]));
        return {};
    }, false);
    add(n, "MessageDlg", 4, 4, [](CallContext& c, Variants& a) -> Variant {
        std::vector<int> buttons;
        for (const Variant& b : elements(a[2]))
            buttons.push_back(static_cast<int>(b.toInteger()));
        if (Dialogs* d = c.dialogs())
            return static_cast<long long>(d->messageDlg(str(c, a[0]), static_cast<int>(a[1].toInteger()), buttons));
        // Without dialogs the first button offered counts as pressed. The table turns the mb
        // number into the mr result: mbYes is 0 and gives 6 (mrYes), mbOK is 2 and gives 1 (mrOk).
        // No buttons, or a number outside the table, give 0 (mrNone).
        static const int results[] = {6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0};
        return static_cast<long long>(buttons.empty() || buttons[0] < 0 || buttons[0] > 10 ? 0 : results[buttons[0]]);
    });
    add(n, "InputQuery", 3, 3,
        [](CallContext& c, Variants& a) -> Variant {
            // A cancelled dialog returns False and leaves the script's variable untouched. Without
            // dialogs the answer is True with the proposed text unchanged, as if it had been
            // accepted.
            if (Dialogs* d = c.dialogs()) {
                const auto answer = d->inputBox(str(c, a[0]), str(c, a[1]), str(c, a[2]));
                if (!answer)
                    return false;
                a[2] = *answer;
            }
            return true;
        },
        true, {false, false, true});
    add(n, "InputBox", 3, 3, [](CallContext& c, Variants& a) -> Variant {
        if (Dialogs* d = c.dialogs()) {
            const auto answer = d->inputBox(str(c, a[0]), str(c, a[1]), str(c, a[2]));
            // InputBox has no way to report a cancelled dialog, so it returns the proposed text,
            // the same as when there are no dialogs.
            return answer ? *answer : str(c, a[2]);
        }
        return str(c, a[2]);
    });

    // ---- objects
    {
        // Exception is a constant holding a class object, as TStringList is, but its factory
        // captures nothing of a run and so it can stand in the shared library.
        SystemSymbol s;
        s.kind = SystemSymbol::Kind::Constant;
        s.type = TypeSpec::of(TypeSpec::Kind::Variant);
        // Exception.Create('…') and Exception.CreateFmt('…', […]) for raise.
        s.value = Variant(std::make_shared<ClassObject>(
            QStringLiteral("Exception"), QStringList{QStringLiteral("Create"), QStringLiteral("CreateFmt")},
            [](CallContext* run, const QString& method, Variants& args) -> Variant {
                QString message = args.empty() ? QString() : args[0].toString();
                if (method.compare(QLatin1String("CreateFmt"), Qt::CaseInsensitive) == 0) {
                    // Formatting needs the run for its decimal separator and its limit on text
                    // length. A call that comes without one is refused here, before the pointer is
                    // used.
                    if (args.size() != 2 || !run)
                        throw ERunError(QStringLiteral("Exception.CreateFmt: нужны формат и массив значений"));
                    message = formatText(*run, message, elements(args[1]));
                }
                return Variant(makeExceptionObject(QStringLiteral("Exception"), message));
            }));
        n[QStringLiteral("exception")] = s;
    }
    // The dialect's own forms of raise and of the handler's "E.Message": RaiseException('…') and,
    // inside except, ExceptionMessage and ExceptionClassName (empty outside a handler).
    add(
        n, "RaiseException", 1, 1,
        [](CallContext& c, Variants& a) -> Variant { throw ERunError(str(c, a[0])); }, false);
    add(n, "ExceptionMessage", 0, 0, [](CallContext& c, Variants&) -> Variant {
        // The exceptions being handled form a stack, and the last one belongs to the innermost
        // handler; the text is empty when no handler is active.
        return c.in.handling.empty() ? QString() : c.in.handling.back().message();
    });
    add(n, "ExceptionClassName", 0, 0, [](CallContext& c, Variants&) -> Variant {
        return c.in.handling.empty() ? QString() : c.in.handling.back().className();
    });
    // IIF(condition, a, b): both values are worked out before the choice, as for any function.
    add(n, "IIF", 3, 3, [](CallContext&, Variants& a) -> Variant { return a[0].toBool() ? a[1] : a[2]; });
    add(n, "CreateOleObject", 1, 1, [](CallContext& c, Variants& a) -> Variant {
        const QString name = str(c, a[0]);
        // Only this one server name is known, in any letter case and with blanks around it. When
        // the engine has no function to create it, control falls through to the same error as for
        // an unknown name, so the script sees one kind of failure.
        if (name.trimmed().compare(QLatin1String("Excel.Application"), Qt::CaseInsensitive) == 0) {
            if (const auto& server = c.in.spreadsheetServer())
                return Variant(server(c));
        }
        throw ERunError(QStringLiteral("Объект автоматизации %1 недоступен").arg(name));
    });
}

} // namespace script::pascal
