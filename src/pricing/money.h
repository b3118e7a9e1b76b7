#pragma once
// Money and rate texts. Every money sum of the program is rounded by RoundTo2; the texts are
// read with either "," or "." and written with the decimal separator the caller shows.

#include <QChar>
#include <QString>
#include <optional>

namespace pricing {

// Hundredths, exact halves to the even neighbour: 0.125 -> 0.12, 0.375 -> 0.38.
double RoundTo2(double x);

// The decimal separator of the user's locale (QLocale's default), used for texts shown to him.
QChar systemDecimalSeparator();

// A typed amount as "0.00"; anything that is not a number gives the zero amount.
QString FormatMoney(const QString& text, QChar separator = systemDecimalSeparator());
// A money value as "0.00".
QString formatMoneyValue(double value, QChar separator = systemDecimalSeparator());

// A typed rate as "0.00####" (two to six decimals); nullopt when the text is not a number.
std::optional<QString> FormatRate(const QString& text, QChar separator = systemDecimalSeparator());
QString formatRateValue(double value, QChar separator = systemDecimalSeparator());

} // namespace pricing
