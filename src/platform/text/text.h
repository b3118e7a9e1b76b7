#pragma once
// Text helpers shared by every file format of the program: the Windows-1251 codec
// (the program's files are cp1251 with CR LF) and locale-free numbers.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace text {

// Characters that have no cp1251 byte become '?'.
QByteArray toCp1251(QStringView s);
QString fromCp1251(QByteArrayView bytes);

// Parses a real typed or stored with either "," or "." as the decimal separator.
// Surrounding blanks are ignored; anything else that is not part of the number gives nullopt.
std::optional<double> parseNumber(QStringView s);
std::optional<long long> parseInteger(QStringView s);

// The program's one rule for numbers shown to the user or written into reports and files: the given
// separator, never the process locale, never exponent form (100000, not "1e+05").
// decimals < 0: the shortest such text that reads back as the same double.
QString formatNumber(double value, int decimals = -1, QChar separator = u'.');

// A name that may be put into SQL text: letters, digits, "_" and "$", starting with a letter or
// "_", at most 63 characters.
bool isPlainIdentifier(QStringView name);

// Scanning SQL text. The index of the quote that closes the quoted text or name opened at `open`
// (a doubled quote inside stands for itself), or the text's size when it is never closed.
qsizetype sqlClosingQuote(QStringView sql, qsizetype open);
// Just past the comment that starts at i ("--" up to its line break, which stays outside;
// "/* */" with its end), or i itself when no comment starts there.
qsizetype sqlCommentEnd(QStringView sql, qsizetype i);

// What a failed system call says to the user, in the program's language for the failures a user
// meets (no access, no room, a folder where a file should be …); the system's own text otherwise.
QString systemErrorText(int code);

} // namespace text
