#ifndef AMITY_PERSONURI_P_H
#define AMITY_PERSONURI_P_H

#include <QString>

// The rules of person URIs ("amity://" and the person's identifier) and of the
// contact URIs that the store can keep.
const QString &personUriPrefix();
bool isPersonUri(const QString &uri);
QString personIdentifier(const QString &personUri);
QString storedIdentifier(const QString &personUri);
bool isStorableContactUri(const QString &uri);

#endif
