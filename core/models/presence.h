#ifndef AMITY_PRESENCE_H
#define AMITY_PRESENCE_H

#include <amity/amitycore_export.h>

#include <QString>

namespace Amity
{

/**
 * The themed icon name for a presence state such as "available" or "away".
 *
 * The comparison is exact (case-sensitive, untrimmed). Unknown states,
 * "offline", "unknown" and the empty string all give "user-offline".
 */
AMITYCORE_EXPORT QString iconNameForPresenceString(const QString &presenceName);

/**
 * A sort key for a presence state, from 0 (most reachable, "available") to 7
 * (an unrecognised state, sorted after "offline").
 */
AMITYCORE_EXPORT int presenceSortPriority(const QString &presenceName);

} // namespace Amity

#endif
