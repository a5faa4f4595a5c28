/*
 * Defines the category object; debug messages stay off unless logging rules enable them.
 */
#include "amitywidgets_debug.h"

Q_LOGGING_CATEGORY(AMITY_WIDGETS_LOG, "amity.widgets", QtInfoMsg)
