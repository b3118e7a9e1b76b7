/*
 * Stateless helpers that give scripts the modifier keys, numbers as text and the parts of file
 * names; they can be called in any order. For a sum in words the public functions choose a
 * language table and a gender, then the number is split into sign, whole part and hundredths, the
 * whole part into millions, thousands and units, and each group of up to three digits is worded by
 * one shared routine. The file name functions all rest on one search for the last separator.
 */
#include "scriptfunctions.h"

#include "platform/text/text.h"

#include <QGuiApplication>
#include <cmath>

// Without a GUI application, as in a console program, there is no keyboard state to ask for and
// the key counts as not pressed.
bool IsShiftDown() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool IsCtrlDown() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    // Qt asks the system for the state at this moment, so the answer does not depend on the last
    // key event the program has handled.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

namespace {

// Entry i stands for i + 1 of its rank: hundreds[0] is 100, units[18] is 19. Each word begins with
// a space, so words are joined by plain concatenation and a result begins with a space too. One
// and two are feminine in units, to agree with thousands.
struct NumberWords {
    const char* hundreds[9];
    const char* tens[9];
    const char* units[19];
    // One thousand; two to four thousand; five and more (and eleven to nineteen).
    const char* thousandOne;
    const char* thousandFew;
    const char* thousandMany;
    // Millions lie beyond the old tables; they take the masculine one and two and the three forms.
    const char* millionOne;
    const char* millionFew;
    const char* millionMany;
    // These replace the first two units when the counted noun is masculine.
    const char* oneMasculine;
    const char* twoMasculine;
    const char* minus;
};

const NumberWords Russian = {{" сто", " двести", " триста", " четыреста", " пятьсот", " шестьсот", " семьсот",
                              " восемьсот", " девятьсот"},
                             {" десять", " двадцать", " тридцать", " сорок", " пятьдесят", " шестьдесят",
                              " семьдесят", " восемьдесят", " девяносто"},
                             {" одна", " две", " три", " четыре", " пять", " шесть", " семь", " восемь",
                              " девять", " десять", " одиннадцать", " двенадцать", " тринадцать",
                              " четырнадцать", " пятнадцать", " шестнадцать", " семнадцать", " восемнадцать",
                              " девятнадцать"},
                             " тысяча",
                             " тысячи",
                             " тысяч",
                             " миллион",
                             " миллиона",
                             " миллионов",
                             " один",
                             " два",
                             " минус"};

const NumberWords Ukrainian = {{" сто", " двісті", " триста", " чотириста", " п'ятсот", " шістсот", " сімсот",
                                " вісімсот", " дев'ятсот"},
                               {" десять", " двадцять", " тридцять", " сорок", " п'ятдесят", " шістдесят",
                                " сімдесят", " вісімдесят", " дев'яносто"},
                               {" одна", " дві", " три", " чотири", " п'ять", " шість", " сім", " вісім",
                                " дев'ять", " десять", " одинадцять", " дванадцять", " тринадцять",
                                " чотирнадцять", " п'ятнадцять", " шістнадцять", " сімнадцять",
                                " вісімнадцять", " дев'ятнадцять"},
                               " тисяча",
                               " тисячі",
                               " тисяч",
                               " мільйон",
                               " мільйони",
                               " мільйонів",
                               " один",
                               " два",
                               " мінус"};

// Words of 0..999 and the last table index used (0 when none).
QString hundredsWords(const NumberWords& w, long long v, int& last, bool masculine = false) {
    // The value must be within 0..999, as the hundreds table has nine entries. Zero gives an empty
    // string.
    QString s;
    last = 0;
    if (v > 99)
        s += QString::fromUtf8(w.hundreds[v / 100 - 1]);
    const int rest = int(v % 100);
    // Numbers below twenty have words of their own: 215 leaves 15, taken whole from units. 342
    // leaves 42, which gives forty from tens and then last = 2.
    if (rest < 20) {
        last = rest;
    } else {
        s += QString::fromUtf8(w.tens[rest / 10 - 1]);
        last = rest % 10;
    }
    if (last > 0) {
        if (masculine && last == 1)
            s += QString::fromUtf8(w.oneMasculine);
        else if (masculine && last == 2)
            s += QString::fromUtf8(w.twoMasculine);
        else
            s += QString::fromUtf8(w.units[last - 1]);
    }
    return s;
}

// Splits the number by thousands: 1234567 is 1 million, 234 thousands and 567 units. The gender
// applies to the units group alone, as millions are masculine and thousands feminine. Zero gives
// an empty string.
QString wholeInWords(const NumberWords& w, long long whole, bool masculine) {
    QString s;
    const long long millions = whole / 1000000;
    const long long thousands = (whole / 1000) % 1000;
    const long long units = whole % 1000;
    int last = 0;
    if (millions > 0) {
        // Above 999 millions the millions count is written whole, digit groups as they come.
        const QString m = millions > 999 ? QStringLiteral(" ") + QString::number(millions)
                                         : hundredsWords(w, millions, last, true);
        s += m;
        // The form is chosen from the count itself, since last is not set when the count is
        // written in digits. The last two digits are tested first: 12 and 112 take the many form
        // although they end in 2, while 22 takes the few form.
        const int tail = int(millions % 100);
        s += QString::fromUtf8(tail >= 11 && tail <= 19                   ? w.millionMany
                               : millions % 10 == 1                       ? w.millionOne
                               : millions % 10 >= 2 && millions % 10 <= 4 ? w.millionFew
                                                                          : w.millionMany);
    }
    const QString t = hundredsWords(w, thousands, last);
    // A zero group adds no word for thousands. Here last is enough to choose the form: it is 1 for
    // 21 thousand, but 11 for 11 thousand, which falls to the many form.
    if (!t.isEmpty())
        s += t + QString::fromUtf8(last == 1                ? w.thousandOne
                                   : last >= 2 && last <= 4 ? w.thousandFew
                                                            : w.thousandMany);
    s += hundredsWords(w, units, last, masculine);
    return s;
}

// Builds sign, whole part in words, first unit name, hundredths in digits, second unit name. The
// sign is taken off first, so the rest works with a non-negative number.
QString sumInWords(const NumberWords& w, double f, const QString& cstr1, const QString& cstr2,
                   bool masculine = false) {
    QString s;
    if (f < 0) {
        s += QString::fromUtf8(w.minus);
        f = -f;
    }
    auto whole = static_cast<long long>(std::trunc(f));
    // Kopecks that round up to a whole unit carry into it instead of reading "100".
    auto kopecks = static_cast<long long>(std::nearbyint((f - double(whole)) * 100));
    // For 1.999 the fraction rounds to 100 hundredths, which become a whole part of 2 and 0
    // hundredths.
    if (kopecks >= 100) {
        ++whole;
        kopecks -= 100;
    }
    s += wholeInWords(w, whole, masculine);
    s += QStringLiteral(" ") + cstr1 + QStringLiteral(" ") + QString::number(kopecks) + QStringLiteral(" ") +
         cstr2;
    return s;
}

} // namespace

QString GetSumName(double f, const QString& cstr1, const QString& cstr2) {
    return sumInWords(Russian, f, cstr1, cstr2, currencyIsMasculine(cstr1));
}

// Judges the gender by the spelling of the currency: "руб." loses its dot, does not end in "а" and
// is masculine, while "марка" is feminine. An empty sign and the hryvnia's spellings count as
// feminine.
bool currencyIsMasculine(const QString& sign) {
    QString c = sign.trimmed().toLower();
    while (c.endsWith(u'.'))
        c.chop(1);
    if (c.isEmpty() || c.startsWith(QStringLiteral("грн")) || c.startsWith(QStringLiteral("гривн")) ||
        c == QStringLiteral("uah") || c == QStringLiteral("₴"))
        return false;
    return !c.endsWith(u'а');
}

// The gender is left at its feminine default whatever the currency, which agrees with the hryvnia.
QString GetSumNameU(double f, const QString& cstr1, const QString& cstr2) {
    return sumInWords(Ukrainian, f, cstr1, cstr2);
}

// Zero and negative numbers give an empty string; other results begin with a space.
QString RussianNumberWords(long long n, bool masculine) {
    return n > 0 ? wholeInWords(Russian, n, masculine) : QString();
}

// Writes the number in base 36 despite the name: 35 is "Z" and 36 is "10". The width d is a
// minimum, filled with zeros on the left, so 36 with d = 4 gives "0010".
QString IntTo26Z(long long n, int d) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString s;
    while (n > 0) {
        s.prepend(QChar::fromLatin1(digits[n % 36]));
        n /= 36;
    }
    while (s.size() < d)
        s.prepend(u'0');
    return s;
}

// Negative numbers are cut to 32 bits, so -1 gives "FFFFFFFF" and not sixteen digits; positive
// ones keep all their bits. The width is a minimum: 255 with j = 4 gives "00FF".
QString IntToHex(long long i, int j) {
    const auto bits = i < 0 ? static_cast<unsigned long long>(static_cast<std::uint32_t>(i))
                            : static_cast<unsigned long long>(i);
    return QString::number(bits, 16).toUpper().rightJustified(std::max(0, j), u'0');
}

// Restores UTF-8 text that had been read as CP1251: "Рђ" becomes the bytes D0 90, which read as
// UTF-8 are the letter "А".
QString Utf8ToAnsiText(const QString& s) {
    return QString::fromUtf8(text::toCp1251(s));
}

QString DefaultRealText(double x) {
    if (!std::isfinite(x))
        return std::isnan(x) ? QStringLiteral(" Nan")
                             : (x > 0 ? QStringLiteral(" +Inf") : QStringLiteral("-Inf"));
    // The absolute value is formatted and the sign put in front by hand, so that a positive number
    // gets a space in its place. 1.5 becomes " 1.50000000000000E+0000", the exponent filled to
    // four digits; a negative zero is written as a positive one.
    QString e = QString::number(std::fabs(x), 'e', 14); // "1.50000000000000e+00"
    const qsizetype at = e.indexOf(u'e');
    const QString mantissa = e.left(at);
    const int exponent = e.mid(at + 1).toInt();
    return (std::signbit(x) && x != 0 ? QStringLiteral("-") : QStringLiteral(" ")) + mantissa +
           QStringLiteral("E") + (exponent < 0 ? u'-' : u'+') +
           QString::number(std::abs(exponent)).rightJustified(4, u'0');
}

namespace {
// Gives -1 when there is no separator, so the callers' + 1 makes 0: the whole string is then the
// name and the path is empty. The colon counts, so "C:a.txt" has the name "a.txt".
qsizetype lastSeparator(const QString& s) {
    return std::max(s.lastIndexOf(u'\\'), std::max(s.lastIndexOf(u'/'), s.lastIndexOf(u':')));
}
} // namespace

QString ZExtractFileName(const QString& s) {
    return s.mid(lastSeparator(s) + 1);
}

// The separator stays with the path, so path and name put together give the original string.
QString ZExtractFilePath(const QString& s) {
    return s.left(lastSeparator(s) + 1);
}

QString ZExtractFileExt(const QString& s) {
    const qsizetype dot = s.lastIndexOf(u'.');
    // The dot must come after the last separator: in "C:\v1.2\readme" it belongs to the folder,
    // and the extension is empty. Otherwise the extension includes its dot.
    return dot > lastSeparator(s) ? s.mid(dot) : QString();
}

QString ZChangeFileExt(const QString& s, const QString& ext) {
    const qsizetype dot = s.lastIndexOf(u'.');
    // The new extension brings its own dot: "a.txt" with ".bak" gives "a.bak". A name without an
    // extension just gets it appended.
    return (dot > lastSeparator(s) ? s.left(dot) : s) + ext;
}
