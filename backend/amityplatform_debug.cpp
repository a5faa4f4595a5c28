/*
 * Defines the platform layer's logging category; debug messages stay off unless enabled by logging
 * rules.
 */
#include "amityplatform_debug.h"

Q_LOGGING_CATEGORY(AMITY_PLATFORM_LOG, "amity.platform", QtInfoMsg)
