/*
 * Sends contact changes as D-Bus signals from a worker thread, so that callers only queue an
 * announcement and go on. The announce methods pass their lists to enqueue(), and run() takes them
 * out in order and hands them to send() with the mutex released. flush() blocks until the queue is
 * empty and nothing is being sent. A static set of announcers lets a post routine of the
 * application flush those that still exist at its end.
 */
#include "busannouncer_p.h"

#include "amitycore_debug.h"
#include "personmanager_p.h"
#include "workerthreads_p.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QMutexLocker>
#include <QSet>

namespace
{
// Every live announcer, so that the application's post routine can flush the
// ones of managers that are never destroyed (the shared instance).
QMutex s_announcersMutex;
QSet<BusAnnouncer *> s_announcers;
bool s_postRoutineAdded = false;

QDBusMessage contactChangeMessage(const BusAnnouncer::ContactChange &change)
{
    // Null, not empty, marks a removal: an empty but non-null person URI would still be announced
    // as an addition.
    const bool added = !change.personUri.isNull();
    QDBusMessage message = QDBusMessage::createSignal(
        Amity::personManagerBusPath(), Amity::personManagerBusInterface(),
        added ? QStringLiteral("ContactAddedToPerson")
              : QStringLiteral("ContactRemovedFromPerson"));
    if (added) {
        message << change.contactUri << change.personUri;
    } else {
        message << change.contactUri;
    }
    return message;
}
} // namespace

BusAnnouncer::BusAnnouncer()
{
    {
        QMutexLocker locker(&s_announcersMutex);
        s_announcers.insert(this);
        // Post routines run first thing in the application's destructor,
        // the latest added first: this one before the bus goes away.
        if (!s_postRoutineAdded && QCoreApplication::instance()) {
            // Without an application object nothing is added here, and the flag stays false so
            // that a later announcer can do it.
            qAddPostRoutine(flushAll);
            s_postRoutineAdded = true;
        }
    }
    m_thread = std::make_unique<Amity::WorkerThreads::Thread>(QStringLiteral("amity bus announcer"),
                                                              [this] { run(); });
}

BusAnnouncer::~BusAnnouncer()
{
    {
        QMutexLocker locker(&s_announcersMutex);
        s_announcers.remove(this);
    }
    {
        QMutexLocker locker(&m_mutex);
        m_stopping = true;
        m_wake.wakeOne();
    }
    // run() returns only once the queue is empty, so announcements queued before m_stopping was
    // set are still sent.
    m_thread.reset();
}

void BusAnnouncer::announceContactChanges(QVector<ContactChange> changes)
{
    if (!changes.isEmpty()) {
        enqueue({std::move(changes), QStringList()});
    }
}

void BusAnnouncer::announceKeptApart(QStringList contactUris)
{
    if (!contactUris.isEmpty()) {
        enqueue({QVector<ContactChange>(), std::move(contactUris)});
    }
}

void BusAnnouncer::enqueue(Announcement announcement)
{
    QMutexLocker locker(&m_mutex);
    m_queue.push_back(std::move(announcement));
    m_wake.wakeOne();
}

void BusAnnouncer::flush()
{
    QMutexLocker locker(&m_mutex);
    // m_sending covers the announcement already taken off the queue. Announcements queued during
    // the wait are waited for too.
    while (!m_queue.empty() || m_sending) {
        m_idle.wait(&m_mutex);
    }
}

void BusAnnouncer::flushAll()
{
    // Held through all the flushes, so a destructor waits at its own removal from the set. The
    // worker never takes this mutex, so it can finish sending.
    QMutexLocker locker(&s_announcersMutex);
    s_postRoutineAdded = false; // a routine runs once; a later application needs its own
    for (BusAnnouncer *announcer : qAsConst(s_announcers)) {
        announcer->flush();
    }
}

void BusAnnouncer::run()
{
    QMutexLocker locker(&m_mutex);
    for (;;) {
        while (m_queue.empty() && !m_stopping) {
            m_wake.wait(&m_mutex);
        }
        if (m_queue.empty()) {
            return; // stopping, and everything is sent
        }
        Announcement announcement = std::move(m_queue.front());
        m_queue.pop_front();
        // Set before unlocking: with one announcement queued, the queue is now empty, and flush()
        // would otherwise return before it is sent.
        m_sending = true;
        locker.unlock();
        send(announcement);
        locker.relock();
        m_sending = false;
        if (m_queue.empty()) {
            m_idle.wakeAll();
        }
    }
}

void BusAnnouncer::send(const Announcement &announcement)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const ContactChange &change : announcement.changes) {
        // A failed signal is logged and dropped; the remaining ones are still tried.
        if (!bus.send(contactChangeMessage(change))) {
            qCWarning(AMITY_LOG) << "Could not announce the change of" << change.contactUri
                                 << bus.lastError().message();
        }
    }
    if (announcement.keptApart.isEmpty()) {
        return;
    }
    QDBusMessage message = QDBusMessage::createSignal(Amity::personManagerBusPath(),
                                                      Amity::personManagerBusInterface(),
                                                      QStringLiteral("KeptApartChanged"));
    message << announcement.keptApart;
    if (!bus.send(message)) {
        qCWarning(AMITY_LOG) << "Could not announce the contacts kept apart:"
                             << bus.lastError().message();
    }
}
