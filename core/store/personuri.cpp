#include "personuri_p.h"

#include <QString>

namespace Amity
{
const QString &personUriPrefix()
{
    static const QString prefix = QStringLiteral("amity://");
    return prefix;
}

bool isPersonUri(const QString &uri)
{
    return uri.startsWith(personUriPrefix());
}

// The identifier part of a well-formed person URI, or a null string. Only
// canonical decimal numbers that fit the table's integer column are accepted:
// anything else would be stored as text or as a real number, after which
// MAX(personID) no longer yields the highest identifier.
QString personIdentifier(const QString &personUri)
{
    if (!isPersonUri(personUri)) {
        return QString();
    }
    const QString identifier = personUri.mid(personUriPrefix().size());
    if (identifier.isEmpty()) {
        return QString();
    }
    for (const QChar c : identifier) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return QString();
        }
    }
    if (identifier.size() > 1 && identifier.at(0) == QLatin1Char('0')) {
        return QString();
    }
    bool fits = false;
    identifier.toLongLong(&fits);
    return fits ? identifier : QString();
}

// The identifier part of any person URI, canonical or not: the text that
// allPersons() puts after the prefix for a stored row.
QString storedIdentifier(const QString &personUri)
{
    return personUri.mid(personUriPrefix().size());
}

// Whether a contact URI survives the round trip through the table (UTF-8) and
// the session bus (UTF-8 without NUL) unchanged. A URI with a NUL character
// would be stored whole but announced cut short, and an unpaired surrogate
// would be stored and announced as a replacement character, so every process
// would move a contact other than the one stored.
bool isStorableContactUri(const QString &uri)
{
    if (uri.isEmpty()) {
        return false;
    }
    for (int i = 0; i < uri.size(); ++i) {
        const QChar c = uri.at(i);
        if (c.isNull()) {
            return false;
        }
        if (c.isHighSurrogate() && i + 1 < uri.size() && uri.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) {
            return false;
        }
    }
    return true;
}

QString personUriFor(const QString &identifier)
{
    return personUriPrefix() + identifier;
}
} // namespace Amity
