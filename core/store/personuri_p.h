#ifndef AMITY_PERSONURI_P_H
#define AMITY_PERSONURI_P_H

#include <amity/amitycore_export.h>

#include <QString>

namespace Amity
{
/*
 * The rules of person URIs: "amity://" followed by the person's identifier,
 * which the store hands out as a canonical decimal number that fits its
 * integer column. Rows written by older or foreign writers may hold any text
 * after the prefix; such a URI is still a person URI (it names a stored row),
 * but not a well-formed one. Everything else that the libraries, the command
 * and the app are given is a contact URI.
 *
 * isPersonUri() and personUriFor() are exported for the command, the app and
 * the QML module, which tell persons from contacts by the same rule; the
 * rest is the library's own. None of it is part of the installed interface.
 */

/** "amity://", the beginning of every person URI. */
const QString &personUriPrefix();

/** Whether @p uri names a person (well-formed or not) rather than a contact. */
AMITYCORE_EXPORT bool isPersonUri(const QString &uri);

/** The identifier of a well-formed person URI, or a null string. */
QString personIdentifier(const QString &personUri);

/** Whatever follows the prefix of a person URI, canonical or not. */
QString storedIdentifier(const QString &personUri);

/** The person URI of the identifier @p identifier, as the store writes it. */
AMITYCORE_EXPORT QString personUriFor(const QString &identifier);

/**
 * Whether a contact URI survives the store's table and the session bus
 * unchanged: not empty, no NUL character, no unpaired surrogate.
 */
bool isStorableContactUri(const QString &uri);
} // namespace Amity

#endif
