#ifndef AMITYWIDGETS_DEBUG_H
#define AMITYWIDGETS_DEBUG_H

#include <QLoggingCategory>

// The widgets library's logging category "amity.widgets", enabled from info upward.
Q_DECLARE_LOGGING_CATEGORY(AMITY_WIDGETS_LOG)

#endif
