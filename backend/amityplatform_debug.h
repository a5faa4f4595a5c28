#ifndef AMITYPLATFORM_DEBUG_H
#define AMITYPLATFORM_DEBUG_H

#include <QLoggingCategory>

// The platform layer's own messages: "amity.platform", info and up by default.
Q_DECLARE_LOGGING_CATEGORY(AMITY_PLATFORM_LOG)

#endif
