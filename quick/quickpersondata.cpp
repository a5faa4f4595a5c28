/*
 * Wraps a PersonData for QML and keeps it in step with the store. Both setUri() and reload() go
 * through load(), which replaces the PersonData, caches its contact URIs and avatar URL, and emits
 * the signals. Announcements from the store are compared with that cache, which holds the contacts
 * as last read, and those that concern this person queue a reload. The getters read the current
 * PersonData and return empty values while there is none.
 */
#include "quickpersondata.h"

#include "personuri_p.h"

#include <amity/abstractcontact.h>
#include <amity/persondata.h>
#include <amity/personmanager.h>

#include <QRandomGenerator>

namespace Amity
{

namespace
{

QStringList uniqueStrings(const QVariant &value)
{
    QStringList strings;
    const QVariantList list = value.toList();
    for (const QVariant &item : list) {
        strings.append(item.toString());
    }
    // Keeps the first of equal strings in their order: "a", "b", "a" becomes "a", "b".
    strings.removeDuplicates();
    return strings;
}

// The same form as the persons model's photoImageProviderUri role: a fresh
// number after "#", so that an Image bound to it loads the picture again.
QUrl avatarSourceFor(const QString &personUri)
{
    if (personUri.isEmpty()) {
        return QUrl();
    }
    // Base64 text has no "#", so the fragment starts at the one added here, even when the person
    // URI contains a "#" itself.
    return QUrl(QLatin1String("image://amity-avatar/")
                + QString::fromLatin1(personUri.toUtf8().toBase64()) + QLatin1Char('#')
                + QString::number(QRandomGenerator::global()->generate()));
}
} // namespace

QuickPersonData::QuickPersonData(QObject *parent)
    : QObject(parent)
{
    PersonManager *store = PersonManager::instance();
    connect(store, &PersonManager::contactAddedToPerson, this,
            &QuickPersonData::onContactAddedToPerson);
    connect(store, &PersonManager::contactRemovedFromPerson, this,
            &QuickPersonData::onContactRemovedFromPerson);
}

// Defined here because the unique_ptr needs the complete PersonData to delete it, and the header
// only declares that class.
QuickPersonData::~QuickPersonData() = default;

QString QuickPersonData::uri() const
{
    return m_uri;
}

void QuickPersonData::setUri(const QString &uri)
{
    if (uri == m_uri) {
        return;
    }
    m_uri = uri;
    // Following starts over with each new URI; otherwise a later reload() would return to the
    // person that the previous URI led to.
    m_followed = uri;
    Q_EMIT uriChanged();
    load(uri);
}

void QuickPersonData::load(const QString &id)
{
    // Read before m_person is replaced, since personUri() takes its answer from it.
    const QString oldPersonUri = personUri();
    if (id.isEmpty()) {
        m_person.reset();
    } else {
        m_person = std::make_unique<PersonData>(id);
        // Covers changes within the same PersonData. Replacing m_person destroys the sender and
        // with it this connection, so the lambda finds only the current object.
        connect(m_person.get(), &PersonData::dataChanged, this, [this] {
            const QStringList contacts = m_person->contactUris();
            m_contacts = QSet<QString>(contacts.cbegin(), contacts.cend());
            m_avatarSource = avatarSourceFor(personUri());
            Q_EMIT dataChanged();
        });
    }
    // The cache and the avatar URL are renewed before either signal, so that slots read values
    // that belong together. Without a person both become empty.
    const QStringList contacts = contactUris();
    m_contacts = QSet<QString>(contacts.cbegin(), contacts.cend());
    m_avatarSource = avatarSourceFor(personUri());
    if (personUri() != oldPersonUri) {
        Q_EMIT personUriChanged();
    }
    Q_EMIT dataChanged();
}

// Judges the URI that was set, not the person found: a contact URI gives false even when its
// contact belongs to a person.
bool QuickPersonData::followsPersonUri() const
{
    return isPersonUri(m_uri);
}

void QuickPersonData::onContactAddedToPerson(const QString &contactUri, const QString &newPersonUri)
{
    // Example: set to person P1 with contacts a and b, the object hears that a joined P2. The
    // cache still lists a, so m_followed becomes P2 and the queued reload reads P2.
    const bool ours = m_contacts.contains(contactUri);
    if (ours && followsPersonUri() && newPersonUri != personUri()) {
        // A contact of this person joined another one: so did the person.
        m_followed = newPersonUri;
    }
    if (ours || newPersonUri == personUri() || contactUri == m_uri) {
        scheduleReload();
    }
}

void QuickPersonData::onContactRemovedFromPerson(const QString &contactUri)
{
    if (m_contacts.contains(contactUri) || contactUri == m_uri) {
        scheduleReload();
    }
}

// One merge announces each contact on its own; read the person once they
// have all arrived.
void QuickPersonData::scheduleReload()
{
    // With three announcements in a row, the first queues the reload and the other two return
    // here.
    if (m_reloadPending) {
        return;
    }
    m_reloadPending = true;
    QMetaObject::invokeMethod(this, &QuickPersonData::reload, Qt::QueuedConnection);
}

void QuickPersonData::reload()
{
    // Cleared before load(), so that an announcement arriving while it runs can queue another
    // reload.
    m_reloadPending = false;
    // Set by a contact URI, the object asks the store where that contact is
    // now. Set by a person URI, it follows the person's contacts; a dissolved
    // person keeps its URI and has no contacts, as the store sees it.
    load(followsPersonUri() ? m_followed : m_uri);
}

QString QuickPersonData::personUri() const
{
    return m_person ? m_person->personUri() : QString();
}

bool QuickPersonData::isValid() const
{
    return m_person && m_person->isValid();
}

QStringList QuickPersonData::contactUris() const
{
    return m_person ? m_person->contactUris() : QStringList();
}

QString QuickPersonData::name() const
{
    return m_person ? m_person->name() : QString();
}

QString QuickPersonData::email() const
{
    return m_person ? m_person->email() : QString();
}

QStringList QuickPersonData::allEmails() const
{
    return m_person ? m_person->allEmails() : QStringList();
}

QStringList QuickPersonData::phoneNumbers() const
{
    // A number held by several contacts is listed once; numbers are compared as text, so different
    // spellings both stay.
    return m_person
        ? uniqueStrings(m_person->contactCustomProperty(AbstractContact::AllPhoneNumbersProperty))
        : QStringList();
}

QStringList QuickPersonData::groups() const
{
    return m_person ? m_person->groups() : QStringList();
}

QString QuickPersonData::presence() const
{
    return m_person ? m_person->presence() : QString();
}

QString QuickPersonData::presenceIconName() const
{
    return m_person ? m_person->presenceIconName() : QString();
}

QUrl QuickPersonData::pictureUrl() const
{
    return m_person ? m_person->pictureUrl() : QUrl();
}

QUrl QuickPersonData::avatarSource() const
{
    // Returned from the cache: building it here would give a new random number, and so a different
    // URL, at every read.
    return m_avatarSource;
}

bool QuickPersonData::isEditable() const
{
    return m_person && m_person->isEditable();
}

QVariant QuickPersonData::contactCustomProperty(const QString &key) const
{
    return m_person ? m_person->contactCustomProperty(key) : QVariant();
}

bool QuickPersonData::setContactCustomProperty(const QString &key, const QVariant &value)
{
    return m_person && m_person->setContactCustomProperty(key, value);
}

} // namespace Amity
