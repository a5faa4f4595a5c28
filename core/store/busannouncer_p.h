#ifndef AMITY_BUSANNOUNCER_P_H
#define AMITY_BUSANNOUNCER_P_H

#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <deque>

// Sends the person store's broadcasts on the session bus from a thread of its
// own, in the order they were handed over. Turning a change into a bus message
// and handing it to the bus costs about ten microseconds; a merge of a thousand
// accepted suggestions announces two thousand changes, which would otherwise
// hold up the caller ten times longer than storing them. Whatever was handed
// over is sent before the announcer is destroyed or the application's
// destruction goes past its post routines, so a command that merges and exits
// at once still tells every other process.
class BusAnnouncer : public QThread
{
public:
    // A contact joined personUri, or left its person when personUri is null.
    struct ContactChange
    {
        QString contactUri;
        QString personUri;
    };

    BusAnnouncer();
    ~BusAnnouncer() override;

    void announceContactChanges(QVector<ContactChange> changes);
    void announceKeptApart(QStringList contactUris);
    // Returns once everything handed over so far is on its way.
    void flush();

protected:
    void run() override;

private:
    struct Announcement
    {
        QVector<ContactChange> changes;
        QStringList keptApart;
    };

    void enqueue(Announcement announcement);
    static void send(const Announcement &announcement);
    static void flushAll();

    QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_idle;
    std::deque<Announcement> m_queue;
    bool m_sending = false;
    bool m_stopping = false;
};

#endif
