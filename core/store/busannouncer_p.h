#ifndef AMITY_BUSANNOUNCER_P_H
#define AMITY_BUSANNOUNCER_P_H

#include <QMutex>
#include <QStringList>
#include <QVector>
#include <QWaitCondition>

#include <deque>
#include <memory>

namespace Amity
{
namespace WorkerThreads
{
class Thread;
}
} // namespace Amity

// Sends the person store's broadcasts on the session bus from a thread of its
// own, in the order they were handed over. Turning a change into a bus message
// and handing it to the bus costs about ten microseconds; a merge of a thousand
// accepted suggestions announces two thousand changes, which would otherwise
// hold up the caller ten times longer than storing them. Whatever was handed
// over is sent before the announcer is destroyed or the application's
// destruction goes past its post routines, so a command that merges and exits
// at once still tells every other process.
class BusAnnouncer
{
public:
    // A contact joined personUri, or left its person when personUri is null.
    struct ContactChange
    {
        QString contactUri;
        QString personUri;
    };

    BusAnnouncer();
    ~BusAnnouncer();
    BusAnnouncer(const BusAnnouncer &) = delete;
    BusAnnouncer &operator=(const BusAnnouncer &) = delete;

    void announceContactChanges(QVector<ContactChange> changes);
    void announceKeptApart(QStringList contactUris);
    // Returns once everything handed over so far is on its way.
    void flush();

private:
    struct Announcement
    {
        QVector<ContactChange> changes;
        QStringList keptApart;
    };

    void enqueue(Announcement announcement);
    static void send(const Announcement &announcement);
    static void flushAll();
    // Takes the announcements from the queue and sends them, until stopped.
    void run();

    QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_idle;
    std::deque<Announcement> m_queue;
    bool m_sending = false;
    bool m_stopping = false;
    // Runs run(); started last in the constructor, joined first in the destructor.
    std::unique_ptr<Amity::WorkerThreads::Thread> m_thread;
};

#endif
