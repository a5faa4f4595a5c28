#ifndef AMITY_VCARDCONTACT_H
#define AMITY_VCARDCONTACT_H

#include "vcard.h"

#include <amity/abstractcontact.h>

#include <QSharedPointer>
#include <QString>
#include <QVariant>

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
 * little more than its size. The card is parsed again for each property read,
 * except for the name and the picture, which models read all the time and
 * which are kept once read.
 */
class VCardContact : public Amity::AbstractEditableContact
{
public:
    VCardContact(const QSharedPointer<VCardFolder> &folder, const QString &contactUri, const VCard &card);
    ~VCardContact() override;

    QVariant customProperty(const QString &key) const override;
    bool setCustomProperty(const QString &key, const QVariant &value) override;

    QString contactUri() const;
    /** The card, parsed in full from its text. */
    VCard card() const;
    /** The card's text as it is in its file. */
    QByteArray rawText() const;
    void setCard(const VCard &card);

private:
    // Writing the "vcard" key: the text must parse to one card with the same UID.
    bool replaceCard(const QString &text);

    QSharedPointer<VCardFolder> m_folder;
    QString m_contactUri;
    QByteArray m_raw;
    // Models ask for these all the time; decoding a photo is costly too.
    mutable QVariant m_name;
    mutable QVariant m_picture;
    mutable bool m_nameRead = false;
    mutable bool m_pictureRead = false;
};

#endif
