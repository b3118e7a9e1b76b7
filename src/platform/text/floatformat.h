#pragma once
// Reals in the text form of the program's stored files: the general format of fifteen significant
// digits with an explicit decimal separator, and its strict reader.

#include <QChar>
#include <QString>
#include <QStringView>
#include <optional>

namespace text {

// 1234.5 -> "1234.5" (or "1234,5"), 0.0001 -> "0.0001", 0.00001 -> "0.00001", 1e15 ->
// "1000000000000000". Always fixed notation: exponent forms ("1E-5") are read, never written, as
// the people and programs reading the files expect plain numbers.
QString formatFloatGeneral(double value, QChar separator = u'.');

// The same layout with the fewest significant digits (up to 17) that read back as exactly the same
// double: 1.9599999999999989 stays "1.9599999999999989" where the fifteen-digit form gives "1.96".
// Every value of fifteen digits or fewer is written as formatFloatGeneral writes it.
QString formatFloatShortest(double value, QChar separator = u'.');

// Reads a real written with the given decimal separator (exponent forms included). A text that uses
// any other separator, holds anything else or is not finite gives nullopt. Surrounding blanks are ignored.
std::optional<double> parseFloatWithSeparator(QStringView s, QChar separator);

} // namespace text
