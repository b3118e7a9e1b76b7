#include "formatpatterns.h"

#include "floatformat.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace text {

DecimalDigits decimalDigits(double value, int decimals) {
    value = std::fabs(value);
    QString e = QString::number(value, 'e', 14); // d.dddddddddddddde±xx
    const int ePos = static_cast<int>(e.indexOf(u'e'));
    const int exponent = e.mid(ePos + 1).toInt();
    QString digits = e.left(ePos);
    digits.remove(u'.');
    // Digits of the number with the point after position pointAt.
    int pointAt = exponent + 1;
    if (pointAt < 0) {
        digits = QString(-pointAt, u'0') + digits;
        pointAt = 0;
    }
    if (digits.size() < pointAt + decimals + 1)
        digits += QString(pointAt + decimals + 1 - digits.size(), u'0');
    const int keep = pointAt + decimals;
    QString kept = digits.left(keep);
    if (digits[keep] >= u'5') {
        int i = keep - 1;
        while (i >= 0 && kept[i] == u'9') {
            kept[i] = u'0';
            --i;
        }
        if (i >= 0)
            kept[i] = QChar(kept[i].unicode() + 1);
        else {
            kept.prepend(u'1');
            ++pointAt;
        }
    }
    DecimalDigits d;
    d.integer = kept.left(pointAt);
    d.fraction = kept.mid(pointAt);
    while (d.integer.size() > 1 && d.integer[0] == u'0')
        d.integer.remove(0, 1);
    if (d.integer.isEmpty())
        d.integer = QStringLiteral("0");
    return d;
}

QString groupThousands(const QString& digits, QChar separator) {
    QString out;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

namespace {
constexpr QChar ThousandSeparator = kThousandSeparator;
} // namespace

QString formatFloatPattern(const QString& format, double value, QChar sep) {
    // Sections: positive;negative;zero.
    QStringList sections;
    {
        QString cur;
        QChar quote;
        for (QChar ch : format) {
            if (!quote.isNull()) {
                if (ch == quote)
                    quote = QChar();
                cur += ch;
            } else if (ch == u'"' || ch == u'\'') {
                quote = ch;
                cur += ch;
            } else if (ch == u';') {
                sections << cur;
                cur.clear();
            } else {
                cur += ch;
            }
        }
        sections << cur;
    }
    QString section = sections[0];
    bool minusInFormat = false;
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        minusInFormat = true;
    }
    if (section.isEmpty())
        return formatFloatGeneral(value, sep);

    // The layout of the number: placeholders, the point, grouping, an exponent.
    int firstPlaceholder = -1, lastPlaceholder = -1, point = -1;
    int intZeros = -1; // position of the first '0' before the point
    int intCount = 0, decMin = 0, decMax = 0;
    bool thousands = false;
    int expAt = -1, expDigits = 0;
    bool expPlus = false;
    QChar quote;
    for (int i = 0; i < section.size(); ++i) {
        const QChar ch = section[i];
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
            continue;
        }
        if (ch == u'"' || ch == u'\'') {
            quote = ch;
            continue;
        }
        if (expAt >= 0)
            continue;
        if (ch == u'0' || ch == u'#') {
            if (firstPlaceholder < 0)
                firstPlaceholder = i;
            lastPlaceholder = i;
            if (point < 0) {
                ++intCount;
                if (ch == u'0' && intZeros < 0)
                    intZeros = intCount;
            } else {
                ++decMax;
                if (ch == u'0')
                    decMin = decMax;
            }
        } else if (ch == u'.') {
            if (point < 0)
                point = i;
            if (firstPlaceholder < 0)
                firstPlaceholder = i;
            lastPlaceholder = std::max(lastPlaceholder, i);
        } else if (ch == u',') {
            if (point < 0 && firstPlaceholder >= 0)
                thousands = true;
        } else if ((ch == u'E' || ch == u'e') && i + 1 < section.size() &&
                   (section[i + 1] == u'+' || section[i + 1] == u'-') && firstPlaceholder >= 0) {
            expAt = i;
            expPlus = section[i + 1] == u'+';
            int k = i + 2;
            while (k < section.size() && section[k] == u'0') {
                ++expDigits;
                ++k;
            }
            lastPlaceholder = k - 1;
        }
    }
    auto literal = [](const QString& s) {
        QString out;
        QChar q;
        for (QChar ch : s) {
            if (!q.isNull()) {
                if (ch == q)
                    q = QChar();
                else
                    out += ch;
            } else if (ch == u'"' || ch == u'\'') {
                q = ch;
            } else if (ch != u',') {
                out += ch;
            }
        }
        return out;
    };
    if (firstPlaceholder < 0)
        return literal(section);
    const int minInt = intZeros < 0 ? 0 : intCount - intZeros + 1;
    double v = std::fabs(value);
    QString number;
    if (expAt >= 0) {
        int exponent = 0;
        if (v != 0) {
            exponent = static_cast<int>(std::floor(std::log10(v))) - std::max(1, intCount) + 1;
            v /= std::pow(10.0, exponent);
            if (decimalDigits(v, decMax).integer.size() > static_cast<qsizetype>(std::max(1, intCount))) {
                ++exponent;
                v /= 10;
            }
        }
        DecimalDigits d = decimalDigits(v, decMax);
        while (d.fraction.size() > decMin && d.fraction.endsWith(u'0'))
            d.fraction.chop(1);
        number = d.integer;
        if (!d.fraction.isEmpty())
            number += sep + d.fraction;
        number += QStringLiteral("E") + (exponent < 0 ? QStringLiteral("-") : (expPlus ? QStringLiteral("+") : QString())) +
                  QString::number(std::abs(exponent)).rightJustified(expDigits, u'0');
    } else {
        DecimalDigits d = decimalDigits(v, decMax);
        while (d.fraction.size() > decMin && d.fraction.endsWith(u'0'))
            d.fraction.chop(1);
        QString integer = d.integer;
        if (integer == QLatin1String("0") && minInt == 0)
            integer.clear();
        if (integer.size() < minInt)
            integer = integer.rightJustified(minInt, u'0');
        if (thousands)
            integer = groupThousands(integer, ThousandSeparator);
        number = integer;
        if (!d.fraction.isEmpty())
            number += sep + d.fraction;
        if (number.isEmpty())
            number = QStringLiteral("0");
        const bool zero = !d.integer.contains(QRegularExpression(QStringLiteral("[1-9]"))) &&
                          !d.fraction.contains(QRegularExpression(QStringLiteral("[1-9]")));
        if (zero && sections.size() > 2 && !sections[2].isEmpty())
            return formatFloatPattern(sections[2], 0, sep);
        if (zero)
            minusInFormat = true; // no "-0"
    }
    QString out = literal(section.left(firstPlaceholder));
    if (value < 0 && !minusInFormat)
        out += u'-';
    out += number;
    out += literal(section.mid(lastPlaceholder + 1));
    return out;
}

namespace {

const char* const ShortMonths[] = {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};
const char* const LongMonths[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                  "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const char* const GenitiveMonths[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                      "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
const char* const ShortDays[] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
const char* const LongDays[] = {"воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"};

} // namespace

QString formatDateTimePattern(const QString& f, const QDate& d, const QTime& t) {
    QString out;
    bool afterHour = false;
    // "17 декабря", but "Декабрь 2025": a month named beside the day number takes its case.
    bool withDay = false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (f[i] == u'"' || f[i] == u'\'') {
            const qsizetype end = f.indexOf(f[i], i + 1);
            i = end < 0 ? f.size() : end;
            continue;
        }
        if (f[i].toLower() == u'd') {
            qsizetype n = 1;
            while (i + n < f.size() && f[i + n].toLower() == u'd')
                ++n;
            withDay = withDay || n <= 2;
            i += n - 1;
        }
    }
    auto count = [&](int i, QChar ch) {
        int n = 0;
        while (i + n < f.size() && f[i + n].toLower() == ch)
            ++n;
        return n;
    };
    for (int i = 0; i < f.size();) {
        const QChar ch = f[i];
        const QChar lc = ch.toLower();
        if (ch == u'"' || ch == u'\'') {
            const int end = static_cast<int>(f.indexOf(ch, i + 1));
            out += f.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? static_cast<int>(f.size()) : end + 1;
            continue;
        }
        if (lc == u'c') {
            out += formatDateTimePattern(QStringLiteral("dd.mm.yyyy"), d, t);
            if (t.msecsSinceStartOfDay() != 0)
                out += u' ' + formatDateTimePattern(QStringLiteral("hh:nn:ss"), d, t);
            ++i;
            continue;
        }
        if (lc == u'd') {
            const int n = count(i, u'd');
            const int dow = d.dayOfWeek() % 7;
            out += n == 1   ? QString::number(d.day())
                   : n == 2 ? QString::number(d.day()).rightJustified(2, u'0')
                   : n == 3 ? QString::fromUtf8(ShortDays[dow])
                   : n == 4 ? QString::fromUtf8(LongDays[dow])
                   : n == 5 ? formatDateTimePattern(QStringLiteral("dd.mm.yyyy"), d, t)
                            : formatDateTimePattern(QStringLiteral("d mmmm yyyy 'г.'"), d, t);
            i += n;
            continue;
        }
        if (lc == u'm') {
            const int n = count(i, u'm');
            if (afterHour && n <= 2) {
                out += n == 1 ? QString::number(t.minute()) : QString::number(t.minute()).rightJustified(2, u'0');
                afterHour = false;
            } else {
                out += n == 1   ? QString::number(d.month())
                       : n == 2 ? QString::number(d.month()).rightJustified(2, u'0')
                       : n == 3 ? QString::fromUtf8(ShortMonths[d.month() - 1])
                       : withDay    ? QString::fromUtf8(GenitiveMonths[d.month() - 1])
                                    : QString::fromUtf8(LongMonths[d.month() - 1]);
            }
            i += n;
            continue;
        }
        if (lc == u'y') {
            const int n = count(i, u'y');
            out += n <= 2 ? QString::number(d.year() % 100).rightJustified(2, u'0') : QString::number(d.year());
            i += n;
            continue;
        }
        if (lc == u'h') {
            const int n = count(i, u'h');
            out += n == 1 ? QString::number(t.hour()) : QString::number(t.hour()).rightJustified(2, u'0');
            afterHour = true;
            i += n;
            continue;
        }
        if (lc == u'n') {
            const int n = count(i, u'n');
            out += n == 1 ? QString::number(t.minute()) : QString::number(t.minute()).rightJustified(2, u'0');
            i += n;
            continue;
        }
        if (lc == u's') {
            const int n = count(i, u's');
            out += n == 1 ? QString::number(t.second()) : QString::number(t.second()).rightJustified(2, u'0');
            i += n;
            continue;
        }
        if (lc == u'z') {
            const int n = count(i, u'z');
            out += n >= 3 ? QString::number(t.msec()).rightJustified(3, u'0') : QString::number(t.msec());
            i += n;
            continue;
        }
        out += ch == u'/' ? QChar(u'.') : ch;
        ++i;
    }
    return out;
}

QString withCurrencySign(const QString& amount) {
    static const QString sign = QLocale(QLocale::Russian, QLocale::Russia).currencySymbol(QLocale::CurrencySymbol);
    return amount + u' ' + sign;
}

} // namespace text
