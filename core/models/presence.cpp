/*
 * Maps presence names to a themed icon name and to a sort rank, in two independent functions that
 * keep no state. A state added to one needs adding to the other too, or it gets that function's
 * fallback there.
 */
#include "presence.h"

#include <QLatin1String>

namespace Amity
{

QString iconNameForPresenceString(const QString &presenceName)
{
    if (presenceName == QLatin1String("available")) {
        return QStringLiteral("user-online");
    }
    if (presenceName == QLatin1String("away")) {
        return QStringLiteral("user-away");
    }
    if (presenceName == QLatin1String("busy") || presenceName == QLatin1String("dnd")) {
        return QStringLiteral("user-busy");
    }
    if (presenceName == QLatin1String("xa")) {
        return QStringLiteral("user-away-extended");
    }
    if (presenceName == QLatin1String("hidden")) {
        return QStringLiteral("user-invisible");
    }
    return QStringLiteral("user-offline");
}

int presenceSortPriority(const QString &presenceName)
{
    struct Entry
    {
        const char *name;
        int priority;
    };
    // Busy and do-not-disturb come before hidden and away: such a person is at
    // the keyboard, only not to be disturbed lightly.
    static const Entry order[] = {
        {"available", 0}, {"busy", 1}, {"dnd", 1},     {"hidden", 2},
        {"away", 3},      {"xa", 4},   {"unknown", 5}, {"offline", 6},
    };
    // Equal priorities make states sort as equals: "busy" and "dnd" both give 1. A name in other
    // case, such as "Away", matches no entry and gets 7.
    for (const Entry &entry : order) {
        if (presenceName == QLatin1String(entry.name)) {
            return entry.priority;
        }
    }
    return 7;
}

} // namespace Amity
