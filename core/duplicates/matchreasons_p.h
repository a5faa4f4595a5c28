#ifndef AMITY_MATCHREASONS_P_H
#define AMITY_MATCHREASONS_P_H

#include <amity/amitycore_export.h>
#include <amity/match.h>

#include <QString>

namespace Amity
{
/*
 * The reasons of @p match as one line of text, each with the values both
 * persons share: "Name, E-mail amelie@example.org, Phone +16175550140". The
 * merge delegate and the command's listing of duplicates show the same text,
 * translated alike; a reason this version does not know is left out with its
 * values. Exported for the widgets library and the command, not installed.
 */
AMITYCORE_EXPORT QString reasonsWithValues(const Match &match);
} // namespace Amity

#endif
