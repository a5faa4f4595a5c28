/*
 * Holds the single definition behind VCARD_LOG(); logging rules can override its threshold.
 */
#include "vcard_debug.h"

Q_LOGGING_CATEGORY(VCARD_LOG, "amity.vcard", QtInfoMsg)
