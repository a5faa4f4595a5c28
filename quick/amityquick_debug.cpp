/*
 * Holds the one definition of the category that the header declares.
 */
#include "amityquick_debug.h"

Q_LOGGING_CATEGORY(AMITY_QUICK_LOG, "amity.quick", QtInfoMsg)
