#include "vcardcontact.h"

#include "vcardfields.h"
#include "vcardfolder.h"
#include "vcarduri.h"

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
    if (!m_folder->updateCard(m_contactUri, change, &updated)) {
        return false;
    }
    setCard(updated);
    QString relativePath;
    QString cardKey;
    VCardUri::split(m_contactUri, &relativePath, &cardKey);
    m_folder->announceWrite(relativePath, m_contactUri);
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
