#ifndef AMITY_VCARDCONTACTSMONITOR_H
#define AMITY_VCARDCONTACTSMONITOR_H

#include "vcard.h"
#include "vcardfolder.h"

#include <amity/allcontactsmonitor.h>

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QSemaphore>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>

#include <atomic>
#include <deque>
#include <memory>
#include <memory_resource>
#include <unordered_map>

class VCardFolderWatcher;

namespace Amity
{
namespace WorkerThreads
{
class Thread;
}
} // namespace Amity

/**
 * All cards of a vCard folder, kept up to date with the folder.
 *
 * A small folder is read in the constructor, so contacts() is complete as
 * soon as the monitor exists and isInitialFetchComplete() is already true
 * (false success when the folder cannot be made or read). A large one is
 * scanned on a thread of the monitor's own and parsed on a few more: its contacts are
 * reported with contactAdded() as they come, a few milliseconds' worth per
 * turn of the event loop, and initialFetchComplete() follows once all are in.
 * A large file that another program rewrites is parsed on that thread too.
 *
 * Afterwards one watch per folder (never per file) triggers a rescan of the
 * folders that changed (debounced, since editors and sync tools touch a file
 * several times in a row); files are re-read when their size or time changed
 * or the watch named them. Cards are matched by contact URI: a changed card is
 * updated in its existing contact object, which is then reported with
 * contactChanged().
 *
 * A file with several names (hard links) is one file: its cards are served
 * once, under the first of its names in folder order, and under another of
 * them once that name goes.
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
    /** A folder with more bytes or files than these is loaded on the monitor's thread. */
    static const qint64 SynchronousLoadBytes = 2 * 1024 * 1024;
    static const int SynchronousLoadFiles = 1000;
    /** A changed file larger than this is parsed on the monitor's thread. */
    static const qint64 BackgroundParseBytes = 512 * 1024;

private:
    // A batch of the first load is read and parsed on one thread of the pool;
    // it ends after this many files or bytes, or once it spans this many
    // folders, each of which it holds open until it is read. Until the first
    // batch is read the size of the files is unknown: the batches are smaller.
    static const int BatchFiles = 256;
    static const int FirstBatchFiles = 16;
    static const qint64 BatchBytes = 256 * 1024;
    // The batches in flight share a budget of this many shares per two
    // batches of BatchBytes per reading thread; a batch takes one share per
    // BatchBytes / BatchShares bytes it is expected to hold.
    static const int BatchShares = 16;
    static const int BatchDirectories = 4;

    // A file as a device and inode: hard links to one file share it.
    typedef QPair<quint64, quint64> FileId;
    struct FileState
    {
        qint64 size = -1;
        qint64 modified = 0;
        FileId id;
        // The request the file was last read at: older results for it are stale.
        quint64 readAt = 0;

        QStringList contactUris() const
        {
            return soleUri.isEmpty() ? moreUris : QStringList{soleUri};
        }
        void setContactUris(const QStringList &uris)
        {
            // Most files hold one card: its URI is kept without a list around it,
            // one block less per file to keep and to free when the source goes.
            soleUri = uris.size() == 1 ? uris.first() : QString();
            moreUris = uris.size() == 1 ? QStringList() : uris;
        }

        QString soleUri;
        QStringList moreUris;
    };
    // Where one card's text lies in its file's bytes.
    struct CardText
    {
        int offset = 0;
        int length = 0;
    };
    // One file as the parser left it, waiting to be taken over: its bytes,
    // where each card lies in them and each card's contact URI (empty for a
    // card that cannot be named), worked out on the parser's thread.
    struct ParsedFile
    {
        VCardFolder::Entry entry;
        bool read = false;
        QByteArray data;
        QVector<CardText> cards;
        QStringList uris;
        QStringList problems;
        quint64 request = 0;
        // The last file of a batch of the first load gives its batch's shares back.
        int batchShares = 0;
    };
    // A parsed file being taken over, a slice of its cards at a time.
    struct Applying
    {
        ParsedFile file;
        qsizetype next = 0;
        QSet<QString> changed;
    };

    static ParsedFile parseFile(const VCardFolder &folder, const VCardFolder::Entry &entry);
    static ParsedFile parseScannedFile(const VCardFolder &folder,
                                       const VCardFolder::ScannedFile &file);
    // Splits the bytes of @p file, just read, into its cards and names them.
    static void parseCards(ParsedFile *file, QByteArray data);
    bool isSmallFolder() const;
    void initialLoad();
    void startBackgroundLoad();
    void parseInBackground(const QVector<VCardFolder::Entry> &entries, quint64 request);
    void takeBatch(int sequence, QVector<ParsedFile> &&files);
    void takeParsed(QVector<ParsedFile> files);
    void applyPending();
    // Takes over the cards of @p applying from its cursor on; true once the whole file is in.
    bool applyCards(Applying *applying, const QElapsedTimer *budget);
    void finishInitialLoadIfDone();
    // The non-empty ones of the first @p count of @p uris.
    static QStringList namedUris(const QStringList &uris, qsizetype count);
    // Whether @p file is another name (a hard link) of a file already loaded;
    // such a name is then remembered, to be read once that file is gone.
    bool isAnotherName(const ParsedFile &file);
    // Gives up @p relativePath's claim on its file; another name of it is read instead.
    void releaseFileId(const QString &relativePath, const FileId &id);

    void rescan();
    void scheduleRescan();
    void onFolderChanged(const QString &directory, const QString &name, bool isDirectory);
    // Rescans @p relativeDirectory (recursively or only its own files); returns the folders
    // scanned.
    QStringList rescanDirectory(const QString &relativeDirectory, bool recursive);
    void onFileWritten(const QString &relativePath, const QString &changedUri);
    // Re-reads one file at once and reports what changed; returns the URIs reported as changed.
    QSet<QString> reloadFile(const VCardFolder::Entry &entry);
    void forgetFile(const QString &relativePath);

    QSharedPointer<VCardFolder> m_folder;
    VCardFolderWatcher *m_watcher = nullptr;
    QTimer m_rescanTimer;
    QTimer m_applyTimer;
    // The loaded name of each file, and the names that are hard links to it.
    // Files with one name only are the rule: the names are indexed only once a
    // file with several has been read, which saves an entry per file until then.
    QHash<FileId, QString> m_fileNames;
    bool m_indexingFileIds = false;
    QMultiHash<FileId, QString> m_otherNames;
    QSet<QString> m_dirtyFiles;
    QSet<QString> m_dirtyDirectories;
    QSet<QString> m_dirtyTrees;
    QMap<QString, Amity::AbstractContact::Ptr> m_contacts;
    // One record per file, a folder of 100,000 one-card files has as many.
    // Their nodes come from a pool of large blocks, returned whole when the
    // monitor goes: freeing them one by one took longer than the rest of
    // taking the records apart. Declared after the contacts, so that the pool
    // goes first: returning a large block makes the allocator sort every small
    // free block it holds, which after the contacts would be one per card.
    struct PathHash
    {
        size_t operator()(const QString &path) const
        {
            return size_t(qHash(path));
        }
    };
    std::pmr::unsynchronized_pool_resource m_fileNodes;
    std::pmr::unordered_map<QString, FileState, PathHash> m_files{&m_fileNodes};
    // Whether contacts are reported as they come: once anyone may be listening.
    bool m_reporting = false;
    bool m_initialLoadRunning = false;
    bool m_initialParseDone = false;

    // The background parser: a thread running the work posted to it, and a
    // folder of its own (the shared one is used on this thread only), deleted
    // only after the thread has stopped.
    std::unique_ptr<Amity::WorkerThreads::Thread> m_parser;
    std::unique_ptr<VCardFolder> m_workerFolder;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    // Batches of the first load parsed but not yet taken over: the parser
    // waits for their shares of this budget, so memory in flight stays bounded.
    std::shared_ptr<QSemaphore> m_batchBudget;
    QHash<int, QVector<ParsedFile>> m_waitingBatches;
    int m_nextBatch = 0;
    quint64 m_nextRequest = 1;
    // The request each file that has no state (any more) was last read at;
    // a file's state holds its own.
    QHash<QString, quint64> m_readAt;
    std::deque<Applying> m_pending;
};

#endif
