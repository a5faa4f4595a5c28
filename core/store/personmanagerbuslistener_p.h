#ifndef AMITY_PERSONMANAGERBUSLISTENER_P_H
#define AMITY_PERSONMANAGERBUSLISTENER_P_H

#include "personmanager.h"
#include "personmanager_p.h"
#include "personuri_p.h"

#include "amitycore_debug.h"

#include <QObject>
#include <QString>
#include <QTimer>

// Takes in the broadcasts of every process and passes on, as the manager's
// signals, only those that name a contact and a canonical person and that the
// database holds: any process on the bus can send them, and a model that took
// in an empty, a contact or a malformed person URI as a person would show a
// row without a person or fold unrelated contacts together, while one that
// took in a well-formed but false change would differ from the database.
class PersonManagerBusListener : public QObject
{
    Q_OBJECT
public:
    PersonManagerBusListener(PersonManager *manager, const PersonManagerPrivate *store)
        : QObject(manager)
        , m_manager(manager)
        , m_store(store)
    {
        m_heldTimer.setSingleShot(true);
        m_heldTimer.setInterval(2000);
        connect(&m_heldTimer, &QTimer::timeout, this, &PersonManagerBusListener::dropHeldRemoval);
    }

public Q_SLOTS:
    // Every change is committed before it is announced, so the database holds
    // what a true announcement says, unless a later change has superseded it,
    // whose own announcement then follows. One indexed read per broadcast.
    void onContactAddedToPerson(const QString &contactUri, const QString &personUri)
    {
        if (!isAnnouncedContact(contactUri) || personIdentifier(personUri).isNull()) {
            qCWarning(AMITY_LOG) << "Ignoring an announced merge of" << contactUri.left(200)
                                 << "into" << personUri.left(200)
                                 << "- not a contact and a person URI";
            return;
        }
        bool read = false;
        const QString stored = m_store->storedPersonOf(contactUri, &read);
        if (!read) {
            // Not to be checked now (the table stayed locked for the whole busy
            // timeout): the announcement stands, as it did before checks.
            qCWarning(AMITY_LOG) << "Could not check the announced merge of" << contactUri.left(200)
                                 << "against the database";
            if (m_heldContact == contactUri) {
                passHeldRemoval();
            } else {
                dropHeldRemoval();
            }
            Q_EMIT m_manager->contactAddedToPerson(contactUri, personUri);
            return;
        }
        const bool pairsHeld = m_heldContact == contactUri && stored == personUri;
        if (!pairsHeld) {
            dropHeldRemoval();
        }
        if (stored != personUri) {
            qCWarning(AMITY_LOG) << "Ignoring an announced merge of" << contactUri.left(200)
                                 << "into" << personUri.left(200) << "- the database has it in"
                                 << (stored.isNull() ? QStringLiteral("no person") : stored);
            return;
        }
        if (pairsHeld) {
            m_heldContact.clear();
            m_heldTimer.stop();
            Q_EMIT m_manager->contactRemovedFromPerson(contactUri);
        }
        Q_EMIT m_manager->contactAddedToPerson(contactUri, personUri);
    }

    void onContactRemovedFromPerson(const QString &contactUri)
    {
        if (!isAnnouncedContact(contactUri)) {
            qCWarning(AMITY_LOG) << "Ignoring an announced unmerge of" << contactUri.left(200)
                                 << "- not a contact URI";
            return;
        }
        dropHeldRemoval();
        // A contact that the database still has in a person either moved to
        // it, and the merge's announcement that it joined comes right after
        // this one, or never left. So the removal is held until the next
        // announcement and passed on only when that is the matching join.
        bool read = false;
        const QString stored = m_store->storedPersonOf(contactUri, &read);
        if (read && !stored.isNull()) {
            m_heldContact = contactUri;
            m_heldPerson = stored;
            m_heldTimer.start();
            return;
        }
        Q_EMIT m_manager->contactRemovedFromPerson(contactUri);
    }

private:
    static bool isAnnouncedContact(const QString &uri)
    {
        return !isPersonUri(uri) && isStorableContactUri(uri);
    }

    // The held removal, when its join came but could not be checked.
    void passHeldRemoval()
    {
        if (m_heldContact.isNull()) {
            return;
        }
        m_heldTimer.stop();
        const QString contactUri = m_heldContact;
        m_heldContact.clear();
        Q_EMIT m_manager->contactRemovedFromPerson(contactUri);
    }

    void dropHeldRemoval()
    {
        if (m_heldContact.isNull()) {
            return;
        }
        m_heldTimer.stop();
        qCWarning(AMITY_LOG) << "Ignoring an announced unmerge of" << m_heldContact.left(200)
                             << "- the database has it in" << m_heldPerson;
        m_heldContact.clear();
    }

    PersonManager *const m_manager;
    const PersonManagerPrivate *const m_store;
    // A removal that the database contradicts, waiting for its join.
    QString m_heldContact;
    QString m_heldPerson;
    // The join is sent right after the removal; a removal without one is
    // let go after this long even when nothing else is announced.
    QTimer m_heldTimer;
};

#endif
