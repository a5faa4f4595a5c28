#ifndef AMITY_CARDDAV_DEBUG_H
#define AMITY_CARDDAV_DEBUG_H

#include <QLoggingCategory>

// The CardDAV data source's logging category "amity.carddav", enabled from info upward.
Q_DECLARE_LOGGING_CATEGORY(CARDDAV_LOG)

#endif
