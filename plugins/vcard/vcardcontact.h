#ifndef AMITY_VCARDCONTACT_H
#define AMITY_VCARDCONTACT_H

#include "vcard.h"

#include <amity/abstractcontact.h>

#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class VCardFolder;

/**
 * A contact backed by one card of a .vcf file.
 *
 * setCustomProperty() writes the change into the card's file at once and then
 * updates this object in place. Writing "vcard" replaces the whole card by the
 * given text, which must parse to exactly one card with the same UID; every
 * other key changes only its own properties. The monitor replaces the card in
 * place too when the file changes on disk, so one contact object stands for
 * its URI for as long as the card exists.
 *
 * The contact keeps only the card's text: a folder of many cards then costs
 * little more than its size. The text is a part of the bytes its file was read
 * into, shared by every card of that file, rather than a copy of its own. The
 * name and the picture, which models read all the time, are kept once read.
 * For the other properties the card is parsed when they are read; the last
 * few cards parsed are kept for a while, shared by all contacts, so reading
 * several properties of one person in a row parses its cards once.
 */
class VCardContact : public Amity::AbstractEditableContact
{
public:
    VCardContact(const QSharedPointer<VCardFolder> &folder, const QString &contactUri,
                 const VCard &card);
    /** A contact whose text is @p length bytes of @p file from @p offset on. */
    VCardContact(const QSharedPointer<VCardFolder> &folder, const QString &contactUri,
                 const QByteArray &file, int offset, int length);
    ~VCardContact() override;

    QVariant customProperty(const QString &key) const override;
    bool setCustomProperty(const QString &key, const QVariant &value) override;
    /**
     * Hands out the card's text (shared, not copied) and what the contact
     * has read of it already; the function parses the text once, for just
     * the properties that all of @p keys read.
     */
    PropertyReader propertyReader(const QStringList &keys) const override;

    QString contactUri() const;
    /** The card, parsed in full from its text. */
    VCard card() const;
    /** The card's text as it is in its file. */
    QByteArray rawText() const;
    /** Whether the card's text is exactly @p length bytes at @p text. */
    bool hasText(const char *text, int length) const;
    void setCard(const VCard &card);
    /**
     * Takes @p length bytes of @p file from @p offset on as the card's text.
     * When they are the text the contact has, only the bytes it shares change
     * and what was read of it is kept.
     */
    void setText(const QByteArray &file, int offset, int length);

private:
    // The card with at least its properties @p names (all of them when
    // empty), from the few cards parsed last when it is among them. A card of
    // some properties only is for reading, never for writing back.
    VCard parsedCard(const QStringList &names) const;
    // Writing the "vcard" key: the text must parse to one card with the same UID.
    bool replaceCard(const QString &text);

    // Models ask for these all the time; decoding a photo is costly too. Made
    // on the first read, so that a contact nobody looks at does not carry them.
    struct Cache
    {
        QVariant name;
        QVariant picture;
        bool nameRead = false;
        bool pictureRead = false;
    };
    Cache *cache() const;

    QSharedPointer<VCardFolder> m_folder;
    QString m_contactUri;
    QByteArray m_file;
    int m_offset = 0;
    int m_length = 0;
    mutable std::unique_ptr<Cache> m_cache;
};

#endif
