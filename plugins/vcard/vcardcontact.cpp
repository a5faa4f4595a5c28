#include "vcardcontact.h"

#include "vcardfields.h"
#include "vcardfolder.h"
#include "vcardparser.h"
#include "vcardwriter.h"

VCardContact::VCardContact(const QSharedPointer<VCardFolder> &folder, const QString &contactUri, const VCard &card)
    : m_folder(folder)
    , m_contactUri(contactUri)
{
    setCard(card);
}

VCardContact::~VCardContact() = default;

QVariant VCardContact::customProperty(const QString &key) const
{
    if (key == PictureProperty) {
        if (!m_pictureRead) {
            m_picture = VCardFields::picture(card());
            m_pictureRead = true;
        }
        return m_picture;
    }
    if (key == NameProperty) {
        if (!m_nameRead) {
            m_name = VCardFields::read(card(), key);
            m_nameRead = true;
        }
        return m_name;
    }
    return VCardFields::read(card(), key);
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
    if (!m_folder->updateCard(m_contactUri, card(), change, &updated)) {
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
    return VCardParser::parse(m_raw).card(0);
}

QByteArray VCardContact::rawText() const
{
    return m_raw;
}

void VCardContact::setCard(const VCard &card)
{
    m_raw = card.isModified() ? VCardWriter::write(card) : card.rawText();
    m_name = QVariant();
    m_picture = QVariant();
    m_nameRead = false;
    m_pictureRead = false;
}
