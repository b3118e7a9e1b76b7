#pragma once
// The formula evaluator of the material database: quantity formulas, link conditions,
// manufacturability rules and parameter values, after their parameter references have become numbers.

#include "base/errors.h"

#include <QByteArray>
#include <QString>

// Normalises Text (brackets, blanks, OR/AND, decimal separators, two-letter comparisons) and
// evaluates it. Both "." and "," are decimal separators whatever the process locale says.
// Throws ESyntaxError (or EArithmeticError) with a message ending in CR CR and the normalised text.
double CalcExpression(const QString& Text);

// True when CalcExpression of Text is not 0.
bool CalcCondition(const QString& Text);

// Evaluates an already normalised text (one byte per character, "." as the decimal separator).
double EvalExpression(const QByteArray& Text);

// The decimal separator of normalised texts.
inline constexpr char kCalcDecimalSeparator = '.';
