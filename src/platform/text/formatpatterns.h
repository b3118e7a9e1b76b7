#pragma once
// Numbers and dates written after a pattern, as the installations' scripts and report templates
// write them: FormatFloat's "#,##0.00", FormatDateTime's "dd mmmm yyyy", with Russian month and day
// names, and money with the currency sign of the program's language.

#include <QChar>
#include <QDate>
#include <QString>
#include <QTime>

namespace text {

// The decimal digits of |value| rounded half away from zero to `decimals` places, from its
// fifteen significant digits (so 2.675 is 2.68, as written, not 2.67499… as stored).
struct DecimalDigits {
    QString integer;  // no leading zeros, "0" for zero
    QString fraction; // exactly `decimals` digits
};
DecimalDigits decimalDigits(double value, int decimals);
// "1234567" -> "1 234 567" with the separator given.
QString groupThousands(const QString& digits, QChar separator);
// Thousands stand apart by a space.
inline constexpr QChar kThousandSeparator = u' ';

// FormatFloat: "0" and "#" digits, "." the decimal point (written as `separator`), "," thousands
// apart, "E+00" an exponent, quoted literals, sections "positive;negative;zero".
QString formatFloatPattern(const QString& format, double value, QChar separator);

// FormatDateTime: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes after an hour), yy yyyy,
// h hh, n nn, s ss, z zzz, c, quoted literals. A month name beside a day number is in the
// genitive ("17 декабря 2025"), alone in the nominative ("Декабрь 2025").
QString formatDateTimePattern(const QString& format, const QDate& date, const QTime& time = QTime(0, 0));

// A money amount already written as a number, with the currency sign of the program's language
// after it: "1 234,50 ₽".
QString withCurrencySign(const QString& amount);

} // namespace text
