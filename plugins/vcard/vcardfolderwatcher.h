#ifndef AMITY_VCARDFOLDERWATCHER_H
#define AMITY_VCARDFOLDERWATCHER_H

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

class QFileSystemWatcher;
class QSocketNotifier;

/**
 * Watches folders, not files: one watch per folder reports every file created,
 * written, renamed or removed in it, so a folder of 100,000 files costs one
 * watch and not 100,000 (adding per-file watches grows quadratically and runs
 * out of the user's inotify watches).
 *
 * On Linux it uses inotify directly, which also names the file and reports
 * writes in place; elsewhere it falls back to QFileSystemWatcher on the
 * folders, which names only the folder.
 */
class VCardFolderWatcher : public QObject
{
    Q_OBJECT
public:
    explicit VCardFolderWatcher(QObject *parent = nullptr);
    ~VCardFolderWatcher() override;

    /** Watches exactly @p directories (absolute paths) from now on. */
    void setDirectories(const QStringList &directories);
    /**
     * Adds the watch of one folder. May be called from any thread: with the
     * system's watches it is in place when this returns; otherwise it is
     * added on the watcher's thread.
     */
    void addDirectory(const QString &directory);

Q_SIGNALS:
    /**
     * Something in @p directory changed: the file @p name (empty when the
     * folder itself or an unknown part of it changed), a sub-folder when
     * @p isDirectory.
     */
    void changed(const QString &directory, const QString &name, bool isDirectory);

private:
    void readEvents();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QFileSystemWatcher *m_fallback = nullptr;
    // Guards the two tables below when the system's watches are used.
    QMutex m_mutex;
    QHash<int, QString> m_directoryOfWatch;
    QHash<QString, int> m_watchOfDirectory;
};

#endif
