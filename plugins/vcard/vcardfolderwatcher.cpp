/*
 * Turns changes in a set of folders into the changed() signal, through one of two backends picked
 * in the constructor. With a valid inotify descriptor, a socket notifier wakes readEvents(), which
 * maps watch descriptors back to folder paths; otherwise a QFileSystemWatcher reports the folder
 * alone. Two hash tables, one for each direction between path and watch, must stay in step, and a
 * mutex guards them because a scan thread may add folders while events are being read.
 */
#include "vcardfolderwatcher.h"

#include "vcard_debug.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QMutexLocker>
#include <QSet>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

VCardFolderWatcher::VCardFolderWatcher(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_LINUX
    // Non-blocking mode is what lets readEvents() read until nothing is left; a blocking
    // descriptor would hang its thread on the last read.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &VCardFolderWatcher::readEvents);
        return;
    }
    qCWarning(VCARD_LOG) << "Cannot watch the vCard folder for changes:"
                         << QString::fromLocal8Bit(strerror(errno));
#endif
    m_fallback = new QFileSystemWatcher(this);
    connect(m_fallback, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString &directory) { Q_EMIT changed(directory, QString(), false); });
}

VCardFolderWatcher::~VCardFolderWatcher()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        // The notifier goes first, so that it never monitors a closed descriptor.
        delete m_notifier;
        ::close(m_fd); // drops every watch at once
    }
#endif
}

void VCardFolderWatcher::addDirectory(const QString &directory)
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        // Adding a watch makes the system visit every file of the folder it
        // knows, a few milliseconds for a folder of 10,000 files: the scan adds
        // them from its own thread.
        const QMutexLocker locker(&m_mutex);
        // The lock spans this check, the system call and both inserts, so readEvents() cannot look
        // up a new watch before its folder is recorded.
        if (m_watchOfDirectory.contains(directory)) {
            return;
        }
        const uint32_t events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE
            | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        const int watch =
            ::inotify_add_watch(m_fd, QFile::encodeName(directory).constData(), events);
        if (watch < 0) {
            qCWarning(VCARD_LOG) << "Cannot watch the folder" << directory
                                 << "for changes:" << QString::fromLocal8Bit(strerror(errno));
            // Nothing was recorded, so a later call for the same folder tries again.
            return;
        }
        m_directoryOfWatch.insert(watch, directory);
        m_watchOfDirectory.insert(directory, watch);
        return;
    }
#endif
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(
            this, [this, directory] { addDirectory(directory); }, Qt::QueuedConnection);
        return;
    }
    if (m_watchOfDirectory.contains(directory)) {
        return;
    }
    if (m_fallback->addPath(directory)) {
        // The fallback has no watch descriptors: the key marks the folder as watched and the 0 is
        // unused.
        m_watchOfDirectory.insert(directory, 0);
    }
}

void VCardFolderWatcher::setDirectories(const QStringList &directories)
{
    // Folders already watched keep their watch, so no change is missed in between.
    const QSet<QString> wanted(directories.cbegin(), directories.cend());
    {
        const QMutexLocker locker(&m_mutex);
        const QStringList watched = m_watchOfDirectory.keys();
        for (const QString &directory : watched) {
            if (wanted.contains(directory)) {
                continue;
            }
            const int watch = m_watchOfDirectory.take(directory);
#ifdef Q_OS_LINUX
            if (m_fd >= 0) {
                // Events still queued for this watch then find no folder in readEvents() and are
                // dropped.
                m_directoryOfWatch.remove(watch);
                ::inotify_rm_watch(m_fd, watch);
                continue;
            }
#else
            Q_UNUSED(watch)
#endif
            m_fallback->removePath(directory);
        }
    }
    // The mutex is released by now: addDirectory() locks it itself, and it is not recursive.
    for (const QString &directory : directories) {
        addDirectory(directory);
    }
}

void VCardFolderWatcher::readEvents()
{
#ifdef Q_OS_LINUX
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0) {
            if (length < 0 && errno == EINTR) {
                continue;
            }
            return; // EAGAIN: all read
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
            // Moves on before the event is handled, so each "continue" below reaches the next one.
            // A 16-byte header with a len of 16 advances by 32.
            offset += ssize_t(sizeof(struct inotify_event) + event->len);
            // Tested before the look-up, since an overflow event carries the watch descriptor -1,
            // which belongs to no folder.
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: whatever changed is found by a full rescan.
                QList<QString> directories;
                {
                    const QMutexLocker locker(&m_mutex);
                    directories = m_directoryOfWatch.values();
                }
                for (const QString &directory : qAsConst(directories)) {
                    Q_EMIT changed(directory, QString(), true);
                }
                continue;
            }
            QString directory;
            {
                // The lock is not held while the signal goes out: its receiver may add watches.
                const QMutexLocker locker(&m_mutex);
                const auto found = m_directoryOfWatch.constFind(event->wd);
                if (found == m_directoryOfWatch.constEnd()) {
                    continue;
                }
                directory = *found;
                // The system has dropped this watch, for instance because the folder was deleted;
                // forgetting it lets addDirectory() watch the same path again.
                if (event->mask & IN_IGNORED) {
                    m_directoryOfWatch.remove(event->wd);
                    m_watchOfDirectory.remove(directory);
                    continue;
                }
            }
            const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
            // A write to a.vcf gives that name and false; an event on the folder itself has no
            // name and gives true.
            Q_EMIT changed(directory, name, (event->mask & IN_ISDIR) != 0 || name.isEmpty());
        }
    }
#endif
}
