#ifndef AMITYCORE_DEBUG_H
#define AMITYCORE_DEBUG_H

#include <QLoggingCategory>

// The core library's logging category "amity.core", enabled from info upward.
Q_DECLARE_LOGGING_CATEGORY(AMITY_LOG)

#endif
