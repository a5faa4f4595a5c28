/*
 * Passes bus broadcasts of merges and unmerges on as the manager's signals after comparing them
 * with the database. A join goes out when the stored person matches or the table cannot be read. A
 * removal goes out at once unless the database still has the contact in a person; then it is held,
 * one at a time, for the next well-formed announcement or a timeout to settle. A contact that
 * moves is thus reported as removed first, then added.
 */
#include "personmanager.h"
#include "personmanager_p.h"
#include "personmanagerbuslistener_p.h"
#include "personuri_p.h"

#include "amitycore_debug.h"

PersonManagerBusListener::PersonManagerBusListener(PersonManager *manager,
                                                   const PersonManagerPrivate *store)
    : QObject(manager)
    , m_manager(manager)
    , m_store(store)
{
    // One expiry per held removal: if no matching join settles it within 2000 ms, it is dropped
    // with a warning.
    m_heldTimer.setSingleShot(true);
    m_heldTimer.setInterval(2000);
    connect(&m_heldTimer, &QTimer::timeout, this, &PersonManagerBusListener::dropHeldRemoval);
}

void PersonManagerBusListener::onContactAddedToPerson(const QString &contactUri,
                                                      const QString &personUri)
{
    if (!isAnnouncedContact(contactUri) || Amity::personIdentifier(personUri).isNull()) {
        qCWarning(AMITY_LOG) << "Ignoring an announced merge of" << contactUri.left(200) << "into"
                             << personUri.left(200) << "- not a contact and a person URI";
        return;
    }
    bool read = false;
    const QString stored = m_store->storedPersonOf(contactUri, &read);
    if (!read) {
        // Not to be checked now (the table stayed locked for the whole busy
        // timeout): the announcement stands, as it did before checks.
        qCWarning(AMITY_LOG) << "Could not check the announced merge of" << contactUri.left(200)
                             << "against the database";
        // Without a readable table, the contact name alone pairs the join with the held removal,
        // which must still go out before the join.
        if (m_heldContact == contactUri) {
            passHeldRemoval();
        } else {
            dropHeldRemoval();
        }
        Q_EMIT m_manager->contactAddedToPerson(contactUri, personUri);
        return;
    }
    // Worked out before dropHeldRemoval() can clear m_heldContact. With a removal of X held and X
    // stored in P2, a join of X to P2 emits both signals; a join to P1 drops the removal and is
    // ignored.
    const bool pairsHeld = m_heldContact == contactUri && stored == personUri;
    if (!pairsHeld) {
        dropHeldRemoval();
    }
    if (stored != personUri) {
        qCWarning(AMITY_LOG) << "Ignoring an announced merge of" << contactUri.left(200) << "into"
                             << personUri.left(200) << "- the database has it in"
                             << (stored.isNull() ? QStringLiteral("no person") : stored);
        return;
    }
    if (pairsHeld) {
        // Cleared before emitting, so a directly connected slot that gets back here finds nothing
        // held.
        m_heldContact.clear();
        m_heldTimer.stop();
        Q_EMIT m_manager->contactRemovedFromPerson(contactUri);
    }
    Q_EMIT m_manager->contactAddedToPerson(contactUri, personUri);
}

void PersonManagerBusListener::onContactRemovedFromPerson(const QString &contactUri)
{
    if (!isAnnouncedContact(contactUri)) {
        qCWarning(AMITY_LOG) << "Ignoring an announced unmerge of" << contactUri.left(200)
                             << "- not a contact URI";
        return;
    }
    // There is room for one held removal, so an earlier one still waiting is given up here.
    dropHeldRemoval();
    // A contact that the database still has in a person either moved to
    // it, and the merge's announcement that it joined comes right after
    // this one, or never left. So the removal is held until the next
    // announcement and passed on only when that is the matching join.
    bool read = false;
    const QString stored = m_store->storedPersonOf(contactUri, &read);
    if (read && !stored.isNull()) {
        m_heldContact = contactUri;
        // Serves only the warning in dropHeldRemoval(); pairing looks the person up again.
        m_heldPerson = stored;
        m_heldTimer.start();
        return;
    }
    Q_EMIT m_manager->contactRemovedFromPerson(contactUri);
}

bool PersonManagerBusListener::isAnnouncedContact(const QString &uri)
{
    return !Amity::isPersonUri(uri) && Amity::isStorableContactUri(uri);
}

void PersonManagerBusListener::passHeldRemoval()
{
    // A null m_heldContact is the mark for nothing held.
    if (m_heldContact.isNull()) {
        return;
    }
    m_heldTimer.stop();
    // Copied because the member is cleared before the signal needs the URI.
    const QString contactUri = m_heldContact;
    m_heldContact.clear();
    Q_EMIT m_manager->contactRemovedFromPerson(contactUri);
}

void PersonManagerBusListener::dropHeldRemoval()
{
    if (m_heldContact.isNull()) {
        return;
    }
    m_heldTimer.stop();
    qCWarning(AMITY_LOG) << "Ignoring an announced unmerge of" << m_heldContact.left(200)
                         << "- the database has it in" << m_heldPerson;
    m_heldContact.clear();
}
