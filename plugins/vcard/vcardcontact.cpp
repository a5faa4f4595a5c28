#include "vcardcontact.h"

#include "vcard_debug.h"
#include "vcardfields.h"
#include "vcardparser.h"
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

bool VCardContact::replaceCard(const QString &text)
{
    QByteArray data = text.toUtf8();
    if (!data.endsWith('\n')) {
        data += m_card.lineEnding();
    }
    VCard card;
    QString error;
    if (!VCardParser::parseSingleCard(data, &card, &error)) {
        qCWarning(VCARD_LOG) << "Not replacing the card" << m_contactUri << ":" << error;
        return false;
    }
    if (card.uid() != m_card.uid()) {
        qCWarning(VCARD_LOG) << "Not replacing the card" << m_contactUri << ": its UID" << m_card.uid()
                             << "would change to" << card.uid();
        return false;
    }
    VCard updated;
    if (!m_folder->replaceCard(m_contactUri, card, &updated)) {
        return false;
    }
    setCard(updated);
    QString relativePath;
    QString cardKey;
    VCardUri::split(m_contactUri, &relativePath, &cardKey);
    m_folder->announceWrite(relativePath, m_contactUri);
    return true;
}

bool VCardContact::setCustomProperty(const QString &key, const QVariant &value)
{
    if (key == Amity::AbstractContact::VCardProperty) {
        return value.userType() == QMetaType::QString && replaceCard(value.toString());
    }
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
