#include "text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace text {

namespace {

// Unicode code points of the bytes 0x80..0xFF; 0xFFFD marks the one unused byte (0x98).
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,};

} // namespace

QByteArray toCp1251(QStringView s) {
    QByteArray out;
    out.reserve(s.size());
    for (QChar ch : s) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        char byte = '?';
        for (std::size_t i = 0; i < kHigh.size(); ++i) {
            if (kHigh[i] == u && u != 0xFFFD) {
                byte = char(0x80 + i);
                break;
            }
        }
        out.append(byte);
    }
    return out;
}

QString fromCp1251(QByteArrayView bytes) {
    // One character per byte: written in place rather than appended one at a time.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *d++ = b < 0x80 ? QChar(b) : QChar(kHigh[b - 0x80]);
    }
    return out;
}

namespace {

// Numbers are mostly stored as plain texts ("1250", "-37.5", "0,25"): an optional "-", digits and
// at most one point, with no more than 19 digits. When the digits make an integer below 2^53 and
// there are at most 22 of them after the point, the integer and the power of ten are both exact
// doubles, so their quotient, rounded once, is the double nearest the text, as the general
// parse gives it. Anything else is left to that parse (nullopt here).
std::optional<double> plainDecimal(QStringView t) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char16_t* p = t.utf16();
    const char16_t* const end = p + t.size();
    const bool negative = *p == u'-';
    if (negative)
        ++p;
    if (end - p > 20) // 19 digits and a point at most
        return std::nullopt;
    // Twenty digits may wrap around; they are refused below.
    std::uint64_t digits = 0;
    const char16_t* const whole = p;
    while (p != end && unsigned(*p - u'0') <= 9)
        digits = digits * 10 + unsigned(*p++ - u'0');
    const qsizetype before = p - whole;
    qsizetype after = 0;
    if (p != end) {
        if (*p != u'.' && *p != u',')
            return std::nullopt;
        const char16_t* const fraction = ++p;
        while (p != end && unsigned(*p - u'0') <= 9)
            digits = digits * 10 + unsigned(*p++ - u'0');
        if (p != end)
            return std::nullopt;
        after = p - fraction;
    }
    if (before + after == 0 || before + after > 19 || digits > (std::uint64_t(1) << 53) || after > 22)
        return std::nullopt;
    const double v = after > 0 ? double(digits) / powers[after] : double(digits);
    return negative ? -v : v;
}

} // namespace

std::optional<double> parseNumber(QStringView s) {
    // Printable ASCII at both ends is never a blank: most texts need no trimming.
    const auto printable = [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x7f; };
    const QStringView t = !s.isEmpty() && printable(s.front()) && printable(s.back()) ? s : s.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    {
        // One "+" may lead, as below.
        const QStringView unsigned_ = t[0] == u'+' ? t.sliced(1) : t;
        if (!unsigned_.isEmpty())
            if (const auto v = plainDecimal(unsigned_))
                return v;
    }
    // Numbers are short: they are copied to the stack. A character outside ASCII is never part of
    // a number, so it stops the parse as its UTF-8 bytes would.
    char small[64];
    std::string large;
    char* a = small;
    if (t.size() > qsizetype(sizeof small)) {
        large.resize(std::size_t(t.size()));
        a = large.data();
    }
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        a[i] = c == u',' ? '.' : c < 0x80 ? char(c) : '\x80';
    }
    const char* const end = a + t.size();
    double v = 0;
    const char* first = a;
    if (*first == '+')
        ++first;
    const auto [ptr, ec] = std::from_chars(first, end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v))
        return std::nullopt;
    return v;
}

namespace {

// An optional '+', then what from_chars takes as a whole decimal integer.
std::optional<long long> parseIntegerText(std::string_view a) {
    if (a.empty())
        return std::nullopt;
    long long v = 0;
    const char* first = a.data();
    const char* const last = a.data() + a.size();
    if (*first == '+')
        ++first;
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last)
        return std::nullopt;
    return v;
}

} // namespace

std::optional<long long> parseInteger(QStringView s) {
    // Files and tables give thousands of short numbers: they are read from a copy on the stack.
    // Any character outside ASCII is no digit, so such a text is no number.
    const QStringView t = s.trimmed();
    char buf[64];
    const qsizetype n = t.size();
    if (n == 0 || n > qsizetype(sizeof buf))
        return n == 0 ? std::nullopt : parseIntegerText(t.toString().toStdString());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = t[i].unicode();
        if (c > 0x7f)
            return std::nullopt;
        buf[i] = char(c);
    }
    return parseIntegerText(std::string_view(buf, std::size_t(n)));
}

QString formatNumber(double value, int decimals, QChar separator) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Always plain digits: a user, a report or a file never gets "1e+06". The largest double
    // takes 309 digits before the point.
    if (value == 0)
        value = 0; // no "-0"
    char buf[512];
    std::to_chars_result r;
    if (decimals < 0)
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    else
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::min(decimals, 100));
    if (r.ec != std::errc())
        return QStringLiteral("0");
    QString out = QString::fromLatin1(buf, int(r.ptr - buf));
    if (separator != u'.')
        out.replace(u'.', separator);
    return out;
}

bool isPlainIdentifier(QStringView name)
{
    if (name.isEmpty() || name.size() > 63)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!(letter || (i > 0 && (digit || c == u'$'))))
            return false;
    }
    return true;
}

qsizetype sqlClosingQuote(QStringView sql, qsizetype open)
{
    const QChar quote = sql[open];
    const qsizetype n = sql.size();
    qsizetype j = open + 1;
    while (j < n) {
        if (sql[j] == quote) {
            if (j + 1 < n && sql[j + 1] == quote) {
                j += 2;
                continue;
            }
            break;
        }
        ++j;
    }
    return j;
}

qsizetype sqlCommentEnd(QStringView sql, qsizetype i)
{
    const qsizetype n = sql.size();
    if (i + 1 >= n)
        return i;
    if (sql[i] == u'-' && sql[i + 1] == u'-') {
        const qsizetype end = sql.indexOf(u'\n', i);
        return end < 0 ? n : end;
    }
    if (sql[i] == u'/' && sql[i + 1] == u'*') {
        const qsizetype end = sql.indexOf(u"*/", i + 2);
        return end < 0 ? n : end + 2;
    }
    return i;
}

QString systemErrorText(int code) {
    switch (code) {
    case EACCES:
    case EPERM:
        return QStringLiteral("нет доступа");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("нет места на диске");
    case EROFS:
        return QStringLiteral("диск только для чтения");
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case EISDIR:
        return QStringLiteral("на этом месте папка");
    case ENOTDIR:
        return QStringLiteral("часть пути не является папкой");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("файл занят");
    case ENOMEM:
        return QStringLiteral("не хватает памяти");
    default:
        return QString::fromLocal8Bit(std::strerror(code));
    }
}

} // namespace text
