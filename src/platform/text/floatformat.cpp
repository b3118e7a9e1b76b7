#include "floatformat.h"

#include <charconv>
#include <cmath>
#include <string>

namespace text {

namespace {
constexpr int kPrecision = 15;
}

namespace {

// The general layout of a real given as its significant digits and decimal exponent
// (value = d.ddd x 10^exponent): fixed notation while the exponent lies in [-4, 14], otherwise
// mantissa "E" exponent.
QString layoutDigits(bool negative, std::string digits, int exponent, QChar separator) {
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    QString out;
    if (negative)
        out += u'-';
    const int pointPos = exponent + 1; // digits before the decimal point
    if (pointPos <= 0) {
        out += u'0';
        out += separator;
        out += QString(-pointPos, u'0');
        out += QString::fromLatin1(digits.data(), qsizetype(digits.size()));
        return out;
    }
    if (std::size_t(pointPos) >= digits.size()) {
        out += QString::fromLatin1(digits.data(), qsizetype(digits.size()));
        out += QString(qsizetype(pointPos - digits.size()), u'0');
        return out;
    }
    out += QString::fromLatin1(digits.data(), pointPos);
    out += separator;
    out += QString::fromLatin1(digits.data() + pointPos, qsizetype(digits.size() - pointPos));
    return out;
}

// Lays out the text of std::to_chars in scientific form ("-d.ddde+xx").
QString layoutScientific(const char* first, const char* last, QChar separator) {
    const std::string s(first, last);
    const bool negative = s[0] == '-';
    const std::size_t ePos = s.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i)
        if (s[i] != '.')
            digits.push_back(s[i]);
    return layoutDigits(negative, std::move(digits), std::stoi(s.substr(ePos + 1)), separator);
}

QString specialValue(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    return QStringLiteral("0");
}

} // namespace

QString formatFloatGeneral(double value, QChar separator) {
    if (!std::isfinite(value) || value == 0)
        return specialValue(value);
    // d.dddddddddddddde±x, correctly rounded to fifteen significant digits, whatever the C locale.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, kPrecision - 1);
    return layoutScientific(buf, r.ptr, separator);
}

QString formatFloatShortest(double value, QChar separator) {
    if (!std::isfinite(value) || value == 0)
        return specialValue(value);
    // Without a precision to_chars gives the fewest digits that read back as the same double.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return layoutScientific(buf, r.ptr, separator);
}

std::optional<double> parseFloatWithSeparator(QStringView s, QChar separator) {
    const QStringView t = s.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    std::string a;
    a.reserve(std::size_t(t.size()));
    for (QChar ch : t) {
        if (ch == separator) {
            a.push_back('.');
            continue;
        }
        const char16_t u = ch.unicode();
        const bool allowed = (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u == u'e' || u == u'E';
        if (!allowed)
            return std::nullopt;
        a.push_back(char(u));
    }
    const char* first = a.data();
    const char* last = a.data() + a.size();
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-' || *first == '+')
            return std::nullopt;
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace text
