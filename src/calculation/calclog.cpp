/*
 * Defines the log category that takes calculation warnings when there is no prompt.
 */
#include "calculation/calclog.h"

Q_LOGGING_CATEGORY(lcCalculation, "ramoset.calculation")
