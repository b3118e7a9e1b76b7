#pragma once
// Pieces of the standard library the program's own script functions reuse.

#include "pascalengine.h"

namespace script::pascal {

// Format('%d: %s', [args]) with the run's decimal separator.
QString formatWithArguments(CallContext& c, const QString& format, const Variant& args);
// FormatFloat('#,##0.00', value).
QString formatFloatText(CallContext& c, const QString& format, double value);

} // namespace script::pascal
