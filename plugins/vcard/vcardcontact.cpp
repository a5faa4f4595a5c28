#include "vcardcontact.h"

#include "vcard_debug.h"
#include "vcardfields.h"
#include "vcardfolder.h"
#include "vcardparser.h"
#include "vcardwriter.h"

#include <cstring>

VCardContact::VCardContact(const QSharedPointer<VCardFolder> &folder, const QString &contactUri,
                           const VCard &card)
    : m_folder(folder)
    , m_contactUri(contactUri)
{
    setCard(card);
}

VCardContact::VCardContact(const QSharedPointer<VCardFolder> &folder, const QString &contactUri,
                           const QByteArray &file, int offset, int length)
    : m_folder(folder)
    , m_contactUri(contactUri)
    , m_file(file)
    , m_offset(offset)
    , m_length(length)
{
}

VCardContact::~VCardContact() = default;

QVariant VCardContact::customProperty(const QString &key) const
{
    if (key == PictureProperty) {
        Cache *cached = cache();
        if (!cached->pictureRead) {
            cached->picture = VCardFields::picture(card());
            cached->pictureRead = true;
        }
        return cached->picture;
    }
    if (key == NameProperty) {
        Cache *cached = cache();
        if (!cached->nameRead) {
            cached->name = VCardFields::read(card(), key);
            cached->nameRead = true;
        }
        return cached->name;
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
        qCWarning(VCARD_LOG) << "Not replacing the card" << m_contactUri << ": its UID"
                             << current.uid() << "would change to" << replacement.uid();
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
    const auto change = [&key, &value](VCard *card) {
        return VCardFields::write(card, key, value);
    };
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

VCardContact::Cache *VCardContact::cache() const
{
    if (!m_cache) {
        m_cache = std::make_unique<Cache>();
    }
    return m_cache.get();
}

VCard VCardContact::card() const
{
    return VCardParser::parse(rawText()).card(0);
}

QByteArray VCardContact::rawText() const
{
    if (m_offset == 0 && m_length == m_file.size()) {
        return m_file;
    }
    return QByteArray(m_file.constData() + m_offset, m_length);
}

bool VCardContact::hasText(const char *text, int length) const
{
    return length == m_length
        && std::memcmp(text, m_file.constData() + m_offset, size_t(length)) == 0;
}

void VCardContact::setCard(const VCard &card)
{
    m_file = card.isModified() ? VCardWriter::write(card) : card.rawText();
    m_offset = 0;
    m_length = int(m_file.size());
    m_cache.reset();
}

void VCardContact::setText(const QByteArray &file, int offset, int length)
{
    const bool same = hasText(file.constData() + offset, length);
    m_file = file;
    m_offset = offset;
    m_length = length;
    if (!same) {
        m_cache.reset();
    }
}
