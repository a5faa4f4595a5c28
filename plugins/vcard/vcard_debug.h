#ifndef AMITY_VCARD_DEBUG_H
#define AMITY_VCARD_DEBUG_H

#include <QLoggingCategory>

// The vCard data source's logging category "amity.vcard", enabled from info upward.
Q_DECLARE_LOGGING_CATEGORY(VCARD_LOG)

#endif
