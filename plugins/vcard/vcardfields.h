#ifndef AMITY_VCARDFIELDS_H
#define AMITY_VCARDFIELDS_H

#include <QString>
#include <QStringList>
#include <QVariant>

class VCard;

/**
 * Maps the contact property keys onto vCard properties, both ways.
 *
 * Read: "name" (FN, else built from N), "email" / "phoneNumber" (the preferred
 * one, else the first), "all-email", "all-phoneNumber", "picture", "all-groups"
 * (CATEGORIES), "vcard" (the card's text), "uid", "nickname", "organization",
 * "title", "birthday" (a QDate, or the text when it is no full date), "note",
 * "all-address" and "all-url".
 *
 * Write: every key above except "vcard", "uid" and "all-address". A list key
 * replaces the card's properties of that kind in order, keeping their
 * parameters; a single key changes the preferred (or first) one. An invalid
 * value or an empty text removes the property, except for "name", which a
 * card needs.
 */
class VCardFields
{
public:
    static QVariant read(const VCard &card, const QString &key);
    /**
     * The vCard properties that read() looks at for @p key, for a parse of
     * just those (VCardParser::parseProperties()); empty when read() needs
     * more than a few, or the whole card.
     */
    static QStringList propertiesRead(const QString &key);
    /** Changes @p card; false (and @p card untouched) for a key or value that cannot be stored. */
    static bool write(VCard *card, const QString &key, const QVariant &value);
    /** Adds an N built from FN when the card has none: vCard 2.1 and 3.0 require it. */
    static void addStructuredName(VCard *card);
    /** The keys that write() accepts. */
    static QStringList writableKeys();

    /** The "picture" value: a QImage for an embedded photo, a QUrl for a local photo file, or
     * invalid. */
    static QVariant picture(const VCard &card);

    /** The largest photo, embedded or in a local file, that is ever read. */
    static const qint64 MaxPhotoBytes = 10 * 1024 * 1024;
};

#endif
