#include "base/log.h"

Q_LOGGING_CATEGORY(lcApp, "ramoset.app")
