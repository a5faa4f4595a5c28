/*
 * Defines the category behind AMITY_LOG once; its qCDebug messages stay silent unless logging
 * rules enable them.
 */
#include "amitycore_debug.h"

Q_LOGGING_CATEGORY(AMITY_LOG, "amity.core", QtInfoMsg)
