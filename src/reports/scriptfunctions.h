#pragma once
// Small routines of the script function library that the rest of the program calls directly.

#include <QByteArray>
#include <QString>

#include "platform/text/strreplace.h"

// Whether a Shift or Ctrl key is held down right now; false without a window system.
bool IsShiftDown();
bool IsCtrlDown();

// Amount in words with the currency words after the whole part and after the kopecks, each entry
// starting with a blank: GetSumName(1234.5) = " одна тысяча двести тридцать четыре грн. 50 коп.".
// The last one and two of the Russian words take the gender of the currency cstr1 names: " один
// руб. 0 коп.", " одна грн. 0 коп.".
QString GetSumName(double f, const QString& cstr1 = QStringLiteral("грн."),
                   const QString& cstr2 = QStringLiteral("коп."));
QString GetSumNameU(double f, const QString& cstr1 = QStringLiteral("грн."),
                    const QString& cstr2 = QStringLiteral("коп."));
// Whether a currency sign or name is masculine in Russian: the rouble, euro, dollar and other names
// that do not end in "а"; the hryvnia ("грн.", "гривна", "UAH", "₴") is feminine.
bool currencyIsMasculine(const QString& sign);
// The Russian words of a whole number n >= 0 with the tables of GetSumName, each word starting with
// a blank, "" for 0. The last one and two take the masculine forms when `masculine` is set
// (" двадцать один" rather than " двадцать одна"); thousands stay feminine.
QString RussianNumberWords(long long n, bool masculine);

// n in base 36 ("0".."9", "A".."Z"), left-padded with "0" to d characters; n <= 0 gives d zeros.
QString IntTo26Z(long long n, int d);
// i in upper-case hexadecimal with at least j digits; a negative i as its 32-bit pattern.
QString IntToHex(long long i, int j);
// Text read as cp1251 that really held UTF-8 bytes, made readable again.
QString Utf8ToAnsiText(const QString& s);
// The default text form of a real in the stored script files: " 1.50000000000000E+0000".
QString DefaultRealText(double x);

// Path pieces the way stored scripts use them; both "\" and "/" separate folders.
QString ZExtractFileName(const QString& s);
QString ZExtractFilePath(const QString& s); // with the final separator
QString ZExtractFileExt(const QString& s);  // with the point
QString ZChangeFileExt(const QString& s, const QString& ext);
