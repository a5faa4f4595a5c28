#ifndef VCARDCONTACTSMONITOR_H
#define VCARDCONTACTSMONITOR_H

#include "vcardfolder.h"

class VCardFolderWatcher;

#include <amity/allcontactsmonitor.h>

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
 * success when the folder cannot be made or read). Afterwards one watch per
 * folder (never per file) triggers a rescan of the folders that changed
 * (debounced, since editors and sync tools touch a file several times in a
 * row); files are re-read when their size or time changed or the watch named
 * them. Cards are matched by contact URI: a changed card is updated in its
 * existing contact object, which is then reported with contactChanged().
 *
 * A process that reads the contacts once and exits sets the application
 * property "amityOneShot" to true before the monitor is made: it then sets
 * up no watches at all. Changes this process makes itself are followed all
 * the same.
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
    void onFolderChanged(const QString &directory, const QString &name, bool isDirectory);
    // Rescans @p relativeDirectory (recursively or only its own files); returns the folders scanned.
    QStringList rescanDirectory(const QString &relativeDirectory, bool recursive);
    void onFileWritten(const QString &relativePath, const QString &changedUri);
    // Re-reads one file and reports what changed; returns the URIs reported as changed.
    QSet<QString> reloadFile(const VCardFolder::Entry &entry);
    void forgetFile(const QString &relativePath);

    QSharedPointer<VCardFolder> m_folder;
    VCardFolderWatcher *m_watcher = nullptr;
    QTimer m_rescanTimer;
    QHash<QString, FileState> m_files;
    QSet<QString> m_dirtyFiles;
    QSet<QString> m_dirtyDirectories;
    QSet<QString> m_dirtyTrees;
    QMap<QString, Amity::AbstractContact::Ptr> m_contacts;
    bool m_loaded = false;
};

#endif
