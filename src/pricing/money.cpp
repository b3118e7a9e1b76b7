#include "pricing/money.h"

#include "platform/text/text.h"

#include <QLocale>
#include <cfenv>
#include <cmath>

namespace pricing {

double RoundTo2(double x) {
    // nearbyint follows the current rounding mode; the program never leaves to-nearest-even, but a
    // library that changed it must not change money.
    const int mode = std::fegetround();
    if (mode != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(x * 100) / 100;
    if (mode != FE_TONEAREST)
        std::fesetround(mode);
    return r == 0 ? 0.0 : r; // no "-0.00"
}

QChar systemDecimalSeparator() {
    const QString p = QLocale().decimalPoint();
    return p.isEmpty() ? u'.' : p.front();
}

QString formatMoneyValue(double value, QChar separator) {
    const double v = RoundTo2(value);
    return text::formatNumber(v == 0 ? 0.0 : v, 2, separator);
}

QString FormatMoney(const QString& typed, QChar separator) {
    const auto v = text::parseNumber(typed);
    return formatMoneyValue(v && std::isfinite(*v) ? *v : 0.0, separator);
}

QString formatRateValue(double value, QChar separator) {
    QString s = text::formatNumber(value, 6, separator);
    // Keep at least two decimals.
    const int dot = s.indexOf(separator);
    if (dot < 0)
        return s;
    while (s.size() > dot + 3 && s.endsWith(u'0'))
        s.chop(1);
    return s;
}

std::optional<QString> FormatRate(const QString& typed, QChar separator) {
    const auto v = text::parseNumber(typed);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return formatRateValue(*v, separator);
}

} // namespace pricing
