#ifndef AMITYQUICK_DEBUG_H
#define AMITYQUICK_DEBUG_H

#include <QLoggingCategory>

// The QML module's logging category "amity.quick", enabled from info upward.
Q_DECLARE_LOGGING_CATEGORY(AMITY_QUICK_LOG)

#endif
