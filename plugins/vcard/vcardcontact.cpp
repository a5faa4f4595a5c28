#include "vcardcontact.h"

#include "vcardfields.h"
#include "vcardfolder.h"

VCardContact::VCardContact(const QSharedPointer<VCardFolder> &folder, const QString &contactUri, const VCard &card)
    : m_folder(folder)
    , m_contactUri(contactUri)
    , m_card(card)
{
}

VCardContact::~VCardContact() = default;

QVariant VCardContact::customProperty(const QString &key) const
{
    if (key == PictureProperty) {
        if (!m_pictureRead) {
            m_picture = VCardFields::picture(m_card);
            m_pictureRead = true;
        }
        return m_picture;
    }
    return VCardFields::read(m_card, key);
}

bool VCardContact::setCustomProperty(const QString &key, const QVariant &value)
{
    if (!VCardFields::writableKeys().contains(key)) {
        return false;
    }
    VCard updated;
    const auto change = [&key, &value](VCard *card) { return VCardFields::write(card, key, value); };
    // The card as this contact shows it must still be the one in the file: an
    // edit is never made on top of a version the user has not seen.
    if (!m_folder->updateCard(m_contactUri, m_card, change, &updated)) {
        return false;
    }
    setCard(updated);
    return true;
}

QString VCardContact::contactUri() const
{
    return m_contactUri;
}

VCard VCardContact::card() const
{
    return m_card;
}

void VCardContact::setCard(const VCard &card)
{
    m_card = card;
    m_picture = QVariant();
    m_pictureRead = false;
}
