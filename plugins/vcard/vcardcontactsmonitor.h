#ifndef AMITY_VCARDCONTACTSMONITOR_H
#define AMITY_VCARDCONTACTSMONITOR_H

#include "vcardfolder.h"

#include <amity/allcontactsmonitor.h>

#include <QFileSystemWatcher>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>

/**
 * All cards of a vCard folder, kept up to date with the folder.
 *
 * The first scan runs in the constructor, so contacts() is complete as soon
 * as the monitor exists and isInitialFetchComplete() is already true (false
 * success when the folder cannot be made or read). Afterwards a watcher on every folder and file
 * triggers a rescan (debounced, since editors and sync tools touch a file
 * several times in a row); files are re-read when their size or time changed
 * or the watcher named them. Cards are matched by contact URI: a changed card
 * is updated in its existing contact object, which is then reported with
 * contactChanged().
 */
class VCardContactsMonitor : public Amity::AllContactsMonitor
{
    Q_OBJECT
public:
    explicit VCardContactsMonitor(const QSharedPointer<VCardFolder> &folder);
    ~VCardContactsMonitor() override;

    QMap<QString, Amity::AbstractContact::Ptr> contacts() override;

    /** The time a rescan waits for further changes. */
    static const int RescanDelay = 100;

private:
    struct FileState {
        qint64 size = -1;
        QDateTime modified;
        QStringList contactUris;
    };

    void initialLoad();
    void rescan();
    void scheduleRescan();
    void onFileChanged(const QString &path);
    void onFileWritten(const QString &relativePath, const QString &changedUri);
    // Re-reads one file and reports what changed; returns the URIs reported as changed.
    QSet<QString> reloadFile(const VCardFolder::Entry &entry);
    void forgetFile(const QString &relativePath);
    void updateWatches(const QStringList &directories, const QVector<VCardFolder::Entry> &files);

    QSharedPointer<VCardFolder> m_folder;
    QFileSystemWatcher m_watcher;
    QTimer m_rescanTimer;
    QHash<QString, FileState> m_files;
    QSet<QString> m_dirtyFiles;
    QMap<QString, Amity::AbstractContact::Ptr> m_contacts;
    bool m_loaded = false;
};

#endif
