#include "vcardcontact.h"

#include "vcard_debug.h"
#include "vcardfields.h"
#include "vcardparser.h"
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

bool VCardContact::replaceCard(const QString &text)
{
    const VCard current = card();
    QByteArray data = text.toUtf8();
    if (!data.endsWith('\n')) {
        data += current.lineEnding();
    }
    VCard replacement;
    QString error;
    if (!VCardParser::parseSingleCard(data, &replacement, &error)) {
        qCWarning(VCARD_LOG) << "Not replacing the card" << m_contactUri << ":" << error;
        return false;
    }
    if (replacement.uid() != current.uid()) {
        qCWarning(VCARD_LOG) << "Not replacing the card" << m_contactUri << ": its UID" << current.uid()
                             << "would change to" << replacement.uid();
        return false;
    }
    // The same locked, verified write as every other change: refused when the
    // card changed on disk since this contact read it.
    const auto replace = [&replacement](VCard *card) {
        *card = replacement;
        return true;
    };
    VCard updated;
    if (!m_folder->updateCard(m_contactUri, current, replace, &updated)) {
        return false;
    }
    setCard(updated);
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
