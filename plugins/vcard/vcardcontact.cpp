#include "vcardcontact.h"

#include "vcard_debug.h"
#include "vcardfields.h"
#include "vcardfolder.h"
#include "vcardparser.h"
#include "vcardwriter.h"

#include <QMutex>
#include <QMutexLocker>

#include <array>
#include <cstring>
#include <vector>

namespace
{

// The cards parsed last, by their contact. Whoever reads a person reads
// several of its properties in a row (a listing reads the e-mail addresses
// and the numbers, a merged person reads each of its few contacts in turn),
// and every read would parse the card again. A handful of slots shared by
// all contacts, so that no contact carries a parsed card of its own: the
// cost per contact stays its text. Large cards (an embedded photo) are never
// kept. Any thread may read a contact, hence the lock; it is held only to
// look up or store a slot, never while parsing.
class RecentCards
{
public:
    // A card of @p contact with at least the properties @p names, or the
    // whole card when @p names is empty.
    bool find(const VCardContact *contact, const QStringList &names, VCard *card)
    {
        const QMutexLocker locker(&m_mutex);
        for (const Slot &slot : m_slots) {
            if (slot.contact == contact && (slot.names.isEmpty() || slot.names == names)) {
                *card = slot.card;
                return true;
            }
        }
        return false;
    }

    void store(const VCardContact *contact, const QStringList &names, const VCard &card)
    {
        const QMutexLocker locker(&m_mutex);
        Slot &slot = m_slots[m_next];
        m_next = (m_next + 1) % int(m_slots.size());
        slot.contact = contact;
        slot.names = names;
        slot.card = card;
    }

    void forget(const VCardContact *contact)
    {
        const QMutexLocker locker(&m_mutex);
        for (Slot &slot : m_slots) {
            if (slot.contact == contact) {
                slot.contact = nullptr;
                slot.names.clear();
                slot.card = VCard();
            }
        }
    }

    static const int MaxCardBytes = 64 * 1024;

private:
    struct Slot
    {
        const VCardContact *contact = nullptr;
        QStringList names; // the properties parsed; empty for the whole card
        VCard card;
    };
    QMutex m_mutex;
    std::array<Slot, 4> m_slots;
    int m_next = 0;
};

// Global, not a function's static: contacts that end after it (at exit)
// find it gone and have nothing to forget.
Q_GLOBAL_STATIC(RecentCards, recentCards)

// The card of @p text with the properties @p names, or whole when @p names is empty.
VCard parseCardText(const QByteArray &text, const QStringList &names)
{
    return names.isEmpty() ? VCardParser::parse(text).card(0)
                           : VCardParser::parseProperties(text, names);
}

void forgetParsedCard(const VCardContact *contact)
{
    if (RecentCards *cards = recentCards()) {
        cards->forget(contact);
    }
}

} // namespace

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
    Q_ASSERT(offset >= 0 && length >= 0 && offset <= file.size() - length);
}

VCardContact::~VCardContact()
{
    forgetParsedCard(this);
}

QVariant VCardContact::customProperty(const QString &key) const
{
    if (key == PictureProperty) {
        Cache *cached = cache();
        if (!cached->pictureRead) {
            cached->picture = VCardFields::picture(parsedCard(VCardFields::propertiesRead(key)));
            cached->pictureRead = true;
        }
        return cached->picture;
    }
    if (key == NameProperty) {
        Cache *cached = cache();
        if (!cached->nameRead) {
            cached->name = VCardFields::read(parsedCard(VCardFields::propertiesRead(key)), key);
            cached->nameRead = true;
        }
        return cached->name;
    }
    return VCardFields::read(parsedCard(VCardFields::propertiesRead(key)), key);
}

Amity::AbstractContact::PropertyReader VCardContact::propertyReader(const QStringList &keys) const
{
    // Only the text (shared) and what is kept of it are taken here; which
    // properties to parse is worked out by the reader, off this thread.
    return [file = m_file, offset = m_offset, length = m_length, keys,
            kept = m_cache ? *m_cache : Cache()] {
        QVariantList values;
        values.reserve(keys.size());
        std::vector<qsizetype> pending;
        QStringList names;
        bool wholeCard = false;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QString &key = keys.at(i);
            // The name and the picture the contact keeps once read are given as they are.
            if (key == NameProperty && kept.nameRead) {
                values.append(kept.name);
                continue;
            }
            if (key == PictureProperty && kept.pictureRead) {
                values.append(kept.picture);
                continue;
            }
            values.append(QVariant());
            pending.push_back(i);
            const QStringList read = VCardFields::propertiesRead(key);
            wholeCard = wholeCard || read.isEmpty();
            for (const QString &name : read) {
                if (!names.contains(name)) {
                    names.append(name);
                }
            }
        }
        if (pending.empty()) {
            return values;
        }
        const QByteArray text = offset == 0 && length == file.size()
            ? file
            : QByteArray::fromRawData(file.constData() + offset, length);
        // A partial parse keeps exactly the properties of its names that a
        // full parse keeps, so one parse of all the names serves every key.
        const VCard card = parseCardText(text, wholeCard ? QStringList() : names);
        for (const qsizetype i : pending) {
            const QString &key = keys.at(i);
            values[i] =
                key == PictureProperty ? VCardFields::picture(card) : VCardFields::read(card, key);
        }
        return values;
    };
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
    return parsedCard(QStringList());
}

VCard VCardContact::parsedCard(const QStringList &names) const
{
    RecentCards *recent = m_length <= RecentCards::MaxCardBytes ? recentCards() : nullptr;
    VCard parsed;
    if (recent && recent->find(this, names, &parsed)) {
        return parsed;
    }
    parsed = parseCardText(rawText(), names);
    if (recent) {
        recent->store(this, names, parsed);
    }
    return parsed;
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
    forgetParsedCard(this);
}

void VCardContact::setText(const QByteArray &file, int offset, int length)
{
    Q_ASSERT(offset >= 0 && length >= 0 && offset <= file.size() - length);
    const bool same = hasText(file.constData() + offset, length);
    m_file = file;
    m_offset = offset;
    m_length = length;
    if (!same) {
        m_cache.reset();
        forgetParsedCard(this);
    }
}
