#pragma once
// Pieces of the standard library the program's own script functions reuse.

#include "pascalengine.h"

#include <QDate>
#include <QTime>

namespace script::pascal {

// Format('%d: %s', [args]) with the run's decimal separator.
QString formatWithArguments(CallContext& c, const QString& format, const Variant& args);
// FormatFloat('#,##0.00', value).
QString formatFloatText(CallContext& c, const QString& format, double value);

// The dialect's date and time values: whole days since 30.12.1899, the time of day as the fraction.
double toDateTime(const QDate& d, const QTime& t = QTime(0, 0));
QDate dateOf(double v);
// To the millisecond; a fraction that rounds up to the next midnight stays at 23:59:59.999.
QTime timeOf(double v);

} // namespace script::pascal
