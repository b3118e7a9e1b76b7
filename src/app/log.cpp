/*
 * Defines the logging category lcApp, whose messages carry the name "ramoset.app".
 */
#include "app/log.h"

Q_LOGGING_CATEGORY(lcApp, "ramoset.app")
