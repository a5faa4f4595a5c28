#ifndef VCARDCONTACT_H
#define VCARDCONTACT_H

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
 */
class VCardContact : public Amity::AbstractEditableContact
{
public:
    VCardContact(const QSharedPointer<VCardFolder> &folder, const QString &contactUri, const VCard &card);
    ~VCardContact() override;

    QVariant customProperty(const QString &key) const override;
    bool setCustomProperty(const QString &key, const QVariant &value) override;

    QString contactUri() const;
    VCard card() const;
    void setCard(const VCard &card);

private:
    // Writing the "vcard" key: the text must parse to one card with the same UID.
    bool replaceCard(const QString &text);

    QSharedPointer<VCardFolder> m_folder;
    QString m_contactUri;
    VCard m_card;
    // Decoding a photo is costly and models ask for it often.
    mutable QVariant m_picture;
    mutable bool m_pictureRead = false;
};

#endif
