#ifndef AMITY_SYNCCONTROLLER_H
#define AMITY_SYNCCONTROLLER_H

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class SyncControllerPrivate;

/**
 * Syncs every CardDAV account in the background: on syncNow() and every
 * interval() milliseconds while the app runs, on a thread of its own so that
 * the window never waits for a server. The contacts follow by themselves:
 * the CardDAV source watches its local copy.
 */
class SyncController : public QObject
{
    Q_OBJECT
public:
    /** @p cachePath: the CardDAV source's local copy; empty for the default one. */
    explicit SyncController(const QString &cachePath = QString(), QObject *parent = nullptr);
    ~SyncController() override;

    bool isSyncing() const;
    /** What the status bar shows: how far a sync is, or how the last one ended. */
    QString stateText() const;
    /** The clashes of the last sync that kept both values, one line each. */
    QStringList conflicts() const;
    /** The errors of the last sync, one line each. */
    QStringList errors() const;

    int interval() const;
    /** Milliseconds between background syncs; 0 stops them. */
    void setInterval(int milliseconds);

    /**
     * Asked, on the controller's thread, before a sync applies the server's
     * changes to @p changes cards of @p book when they are many (more than 20
     * in a book that holds cards here already): true lets them in, false
     * leaves the book as it is until the next sync. Unset: always applied.
     */
    void setConfirmation(const std::function<bool(const QString &book, int changes)> &confirm);

    /** Five minutes: often enough to see a change from the phone soon, rarely enough for a server.
     */
    static const int DefaultInterval = 5 * 60 * 1000;

public Q_SLOTS:
    /** Starts a sync of every account unless one runs already or there is no account. */
    void syncNow();

Q_SIGNALS:
    void stateChanged(const QString &text);
    /** A sync ended; @p complete when every book of every account synced. */
    void finished(bool complete);

private:
    Q_DECLARE_PRIVATE(SyncController)
    const std::unique_ptr<SyncControllerPrivate> d_ptr;
};

#endif
