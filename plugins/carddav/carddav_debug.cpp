/*
 * Defines the CardDAV logging category, which drops debug messages by default.
 */
#include "carddav_debug.h"

Q_LOGGING_CATEGORY(CARDDAV_LOG, "amity.carddav", QtInfoMsg)
