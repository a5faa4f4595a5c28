/*
 * How the monitor uses threads.
 *
 * Three kinds of thread take part; every piece of state belongs to exactly
 * one of them.
 *
 * 1. The monitor's own thread (the one it was made on, normally the main
 *    thread). It owns every table of the monitor: the contacts, the state of
 *    each file, the names of files with several names, the dirty sets, the
 *    pending results and the waiting batches; the shared VCardFolder, the
 *    timers and the watcher. A small folder is read and parsed right here in
 *    the constructor, a changed file of up to BackgroundParseBytes when the
 *    rescan meets it, and every change this process writes when the folder
 *    reports it (onFileWritten()). Only this thread emits the monitor's
 *    signals and touches a VCardContact.
 *
 * 2. The parser thread, "vCard parser" (m_parser, at low priority, started
 *    on first need). It runs the work posted to it one piece at a time: the
 *    first load of a large folder (listing it by name, handing batches of
 *    files to the pool, then waiting for them) and the parsing of large
 *    changed files. It uses a VCardFolder of its own (m_workerFolder), never
 *    the shared one, and reads nothing of the monitor but the constant
 *    m_watcher pointer, whose addDirectory() takes the watcher's lock.
 *
 * 3. The reading threads of the process's pool (WorkerThreads::pool(),
 *    shared by every source). Each runs one batch of the first load: it
 *    opens, reads and parses the batch's files through their folders held
 *    open for it alone, with the parser thread's const VCardFolder.
 *
 * How results reach the event loop: a worker never changes the monitor. It
 * builds ParsedFile values (bytes, where each card lies in them, URIs) and
 * hands them over by a queued call on the monitor: takeBatch() puts the
 * batches of the first load back into folder order, takeParsed() queues
 * them, and applyPending() takes them over a slice of about 8 ms per turn of
 * the event loop. Every read carries a request number; a result older than
 * the latest read of its file is stale and only undoes what it added.
 *
 * What is shared, and how it is guarded:
 * - m_cancelled, an atomic flag set by the destructor and read by the
 *   parser and reading threads between files;
 * - m_batchBudget, a semaphore of shares: the parser thread takes a batch's
 *   shares before it hands the batch to the pool (polling every 20 ms, so
 *   that it notices cancellation), and the monitor's thread gives them back
 *   once the batch's last file is taken over. It bounds the parsed bytes in
 *   flight; the monitor's thread never waits for it;
 * - a per-load semaphore that every batch releases once when done, which
 *   the parser thread waits for before it reports the load parsed, and two
 *   relaxed atomic counters of the bytes and files read, for batch sizes;
 * - VCardFolder's flag for access times, an atomic;
 * - the watcher's mutex, held only inside the watcher, never while a signal
 *   goes out.
 * No thread holds one of these locks while it waits for another, so there
 * is no order to keep between them. Writes (VCardFolder::changeFile(), with
 * the folder's lock shared between processes) happen on the monitor's
 * thread only.
 *
 * Ending: the destructor sets m_cancelled and destroys m_parser, which ends
 * the parser's event loop after the work it is running and joins it. That
 * work waits for its own batches, which stop at their next file, so no
 * thread of the monitor's runs once the destructor goes on; queued results
 * still on their way are dropped with the monitor.
 */

#include "vcardcontactsmonitor.h"

#include "vcard_debug.h"
#include "vcardcontact.h"
#include "vcardfolderwatcher.h"
#include "vcardparser.h"
#include "vcarduri.h"
#include "workerthreads_p.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <iterator>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using Amity::AbstractContact;

namespace
{

QString parentOf(const QString &relativePath)
{
    const auto slash = relativePath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relativePath.left(slash);
}

// The reading threads of every source in the process are the shared pool's,
// kept from one load to the next: starting a dozen threads for each load and
// joining them when its source goes took up to 15 ms of a load on a busy
// machine. With many small files the time goes into the system calls per
// file, which run side by side on separate cores; beyond a dozen threads they
// mostly wait for each other in the system, which the pool's size allows for.
QThreadPool *readingPool()
{
    return Amity::WorkerThreads::pool();
}

int readingThreads()
{
    return readingPool()->maxThreadCount();
}

bool isOneShotProcess()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && application->property("amityOneShot").toBool();
}

} // namespace

VCardContactsMonitor::VCardContactsMonitor(const QSharedPointer<VCardFolder> &folder)
    : m_folder(folder)
    , m_cancelled(std::make_shared<std::atomic<bool>>(false))
    , m_batchBudget(std::make_shared<QSemaphore>(2 * readingThreads() * BatchShares))
{
    m_rescanTimer.setSingleShot(true);
    m_rescanTimer.setInterval(RescanDelay);
    connect(&m_rescanTimer, &QTimer::timeout, this, &VCardContactsMonitor::rescan);
    m_applyTimer.setSingleShot(true);
    m_applyTimer.setInterval(0);
    connect(&m_applyTimer, &QTimer::timeout, this, &VCardContactsMonitor::applyPending);
    if (!isOneShotProcess()) {
        m_watcher = new VCardFolderWatcher(this);
        connect(m_watcher, &VCardFolderWatcher::changed, this,
                &VCardContactsMonitor::onFolderChanged);
    }
    connect(m_folder.data(), &VCardFolder::fileWritten, this, &VCardContactsMonitor::onFileWritten);
    m_folder->setKnownCardLookup([this](const QString &contactUri, VCard *card) {
        const AbstractContact::Ptr contact = m_contacts.value(contactUri);
        if (!contact) {
            return false;
        }
        *card = static_cast<VCardContact *>(contact.data())->card();
        return true;
    });
    initialLoad();
}

VCardContactsMonitor::~VCardContactsMonitor()
{
    *m_cancelled = true;
    m_parser.reset();
    m_folder->setKnownCardLookup(nullptr);
}

QMap<QString, AbstractContact::Ptr> VCardContactsMonitor::contacts()
{
    return m_contacts;
}

bool VCardContactsMonitor::isSmallFolder() const
{
    return !m_folder->holdsMoreThan(SynchronousLoadFiles, SynchronousLoadBytes);
}

void VCardContactsMonitor::initialLoad()
{
    if (!m_folder->ensureExists()) {
        emitInitialFetchComplete(false);
        return;
    }
    if (!isSmallFolder()) {
        startBackgroundLoad();
        return;
    }
    // Local files this small load fast enough to be read at once: consumers
    // such as the persons model read contacts() right after taking the
    // monitor. Nothing is reported: it happens before anyone can listen.
    const QStringList directories = rescanDirectory(QString(), true);
    if (m_watcher) {
        m_watcher->setDirectories(directories);
    }
    m_dirtyFiles.clear();
    m_reporting = true;
    emitInitialFetchComplete(true);
}

VCardContactsMonitor::ParsedFile VCardContactsMonitor::parseFile(const VCardFolder &folder,
                                                                 const VCardFolder::Entry &entry)
{
    ParsedFile parsed;
    parsed.entry = entry;
    QByteArray data;
    if (folder.read(entry.relativePath, &data, &parsed.entry)) {
        parseCards(&parsed, data);
    }
    return parsed;
}

VCardContactsMonitor::ParsedFile
VCardContactsMonitor::parseScannedFile(const VCardFolder &folder,
                                       const VCardFolder::ScannedFile &file)
{
    ParsedFile parsed;
    parsed.entry = file.entry;
    QByteArray data;
    if (folder.readScanned(file, &data, &parsed.entry)) {
        parseCards(&parsed, data);
    }
    return parsed;
}

void VCardContactsMonitor::parseCards(ParsedFile *file, QByteArray data)
{
    ParsedFile &parsed = *file;
    const VCardFolder::Entry &entry = parsed.entry;
    parsed.read = true;
    // Only what naming a card takes is kept of it while the file is parsed (a
    // file may hold a great many), and its text stays where it is in the
    // file's bytes.
    QVector<VCardUri::CardFacts> facts;
    parsed.problems = VCardParser::parseOutline(data, [&](const VCard &card) {
        const QByteArray text = card.rawText();
        parsed.cards.append({int(text.constData() - data.constData()), int(text.size())});
        facts.append({card.isValid(), card.isValid() ? card.uid() : QString(), card.line()});
    });
    const auto textOf = [&parsed, &data](qsizetype i) {
        const CardText &card = parsed.cards.at(i);
        return QByteArray::fromRawData(data.constData() + card.offset, card.length);
    };
    parsed.uris = VCardUri::cardKeys(facts, textOf, &parsed.problems);
    facts = QVector<VCardUri::CardFacts>();
    qint64 kept = 0;
    for (qsizetype i = 0; i < parsed.uris.size(); ++i) {
        QString &uri = parsed.uris[i];
        if (!uri.isEmpty()) {
            uri = VCardUri::contactUri(entry.relativePath, uri); // the key becomes the URI
            kept += parsed.cards.at(i).length;
        }
    }
    if (kept * 2 < data.size()) {
        // Mostly text that no contact keeps: the named cards get their own
        // copies rather than keep all of it alive.
        QByteArray compact;
        compact.reserve(qsizetype(kept));
        for (qsizetype i = 0; i < parsed.cards.size(); ++i) {
            CardText &card = parsed.cards[i];
            if (parsed.uris.at(i).isEmpty()) {
                card = CardText();
                continue;
            }
            const int offset = int(compact.size());
            compact.append(data.constData() + card.offset, card.length);
            card.offset = offset;
        }
        data = compact;
    }
    parsed.data = data;
#ifdef __GLIBC__
    if (data.size() > BackgroundParseBytes) {
        // Parsing a large file took memory of this thread's own heap, which the
        // thread that makes the contacts cannot reuse: it goes back now rather
        // than add to the process's peak.
        ::malloc_trim(0);
    }
#endif
}

void VCardContactsMonitor::startBackgroundLoad()
{
    m_initialLoadRunning = true;
    m_reporting = true; // contacts are reported as they come
    const quint64 request = m_nextRequest++;
    parseInBackground({}, 0); // starts the thread
    const auto cancelled = m_cancelled;
    const auto batchBudget = m_batchBudget;
    const VCardFolder *folder = m_workerFolder.get();
    QThreadPool *pool = readingPool();
    // The folder is scanned on the monitor's thread, by name only; its files
    // are opened, examined, read and parsed in batches on the pool, since with
    // many small files the time goes into the calls per file rather than into
    // parsing.
    m_parser->post([this, folder, pool, cancelled, batchBudget, request] {
        // What the files read so far held, for the size of the batches still
        // to come: the scan lists names only, so until a file is read its
        // size is unknown. These outlive every batch: the batches are waited for below.
        std::atomic<qint64> bytesRead{0};
        std::atomic<qint64> filesRead{0};
        // Each batch counts here once it is done, cancelled or not.
        const auto finished = std::make_shared<QSemaphore>(0);
        const auto parseBatch = [this, folder, cancelled, request, &bytesRead,
                                 &filesRead](const QVector<VCardFolder::ScannedFile> &batch,
                                             int sequence, int shares) {
            QVector<ParsedFile> parsed;
            parsed.reserve(batch.size());
            qint64 bytes = 0;
            for (const VCardFolder::ScannedFile &file : batch) {
                if (*cancelled) {
                    return;
                }
                parsed.append(parseScannedFile(*folder, file));
                parsed.last().request = request;
                bytes += std::max<qint64>(parsed.last().entry.size, 0);
            }
            bytesRead.fetch_add(bytes, std::memory_order_relaxed);
            filesRead.fetch_add(batch.size(), std::memory_order_relaxed);
            parsed.last().batchShares = shares;
            QMetaObject::invokeMethod(
                this,
                [this, parsed = std::move(parsed), sequence]() mutable {
                    takeBatch(sequence, std::move(parsed));
                },
                Qt::QueuedConnection);
        };
        // A batch takes its shares before it is parsed, in folder order, so the
        // batch the event loop waits for next always has them. Batches go to
        // the pool while the scan goes on, so reading starts with the first
        // folder listed. Each batch holds its folders open until it is read,
        // so it spans only a few of them.
        int sequence = 0;
        QVector<VCardFolder::ScannedFile> batch;
        qint64 batchBytes = 0;
        int batchDirectories = 0;
        QStringList directories;
        qsizetype watched = 0;
        // The folders listed so far are watched before their files are read,
        // so that a change made after a file was read is not missed.
        const auto watchListed = [&] {
            for (; watched < directories.size(); ++watched) {
                if (m_watcher) {
                    m_watcher->addDirectory(directories.at(watched));
                }
            }
        };
        const auto submit = [&] {
            // A batch holds its share of the budget from now until the event
            // loop took it over: by its bytes, so that many batches of small
            // files keep the threads busy while the next folder is listed, and
            // few of large files bound the memory in flight.
            const qint64 shareBytes = BatchBytes / BatchShares;
            const int shares =
                int(std::clamp<qint64>((batchBytes + shareBytes - 1) / shareBytes, 1, BatchShares));
            while (!batchBudget->tryAcquire(shares, 20)) {
                if (*cancelled) {
                    return false;
                }
            }
            watchListed();
            // Each batch reads through folders opened for it alone, since the
            // system counts every use of a descriptor on the descriptor itself.
            std::shared_ptr<const VCardFolder::OpenDirectory> shared;
            std::shared_ptr<const VCardFolder::OpenDirectory> own;
            for (VCardFolder::ScannedFile &file : batch) {
                if (file.directory != shared) {
                    shared = file.directory;
                    own = VCardFolder::OpenDirectory::reopened(shared);
                }
                file.directory = own;
            }
            pool->start([parseBatch, batch = std::move(batch), sequence, shares, finished] {
                parseBatch(batch, sequence, shares);
                finished->release();
            });
            ++sequence;
            batch = QVector<VCardFolder::ScannedFile>();
            batch.reserve(BatchFiles);
            batchBytes = 0;
            batchDirectories = 0;
            return true;
        };
        batch.reserve(BatchFiles);
        folder->scanOpen(
            [&](VCardFolder::ScannedFile &&file) {
                if (*cancelled) {
                    return false; // the monitor is going: the rest of the tree is not listed
                }
                if (batch.isEmpty() || batch.last().directory != file.directory) {
                    ++batchDirectories;
                }
                // Batches of about equal work keep every reading thread busy to
                // the end: a folder of a thousand files of a hundred cards each
                // is otherwise a handful of batches, and as many threads at work.
                const qint64 files = filesRead.load(std::memory_order_relaxed);
                const qint64 averageBytes =
                    files > 0 ? bytesRead.load(std::memory_order_relaxed) / files : 0;
                batchBytes += file.entry.size >= 0 ? file.entry.size : averageBytes;
                batch.append(std::move(file));
                const bool full = batch.size() >= (files > 0 ? BatchFiles : FirstBatchFiles)
                    || batchBytes >= BatchBytes || batchDirectories >= BatchDirectories;
                return !full || submit();
            },
            &directories);
        if (!batch.isEmpty() && !*cancelled) {
            submit();
        }
        QMetaObject::invokeMethod(
            this,
            [this, directories] {
                if (m_watcher) {
                    m_watcher->setDirectories(directories);
                }
            },
            Qt::QueuedConnection);
        // The pool is shared: only this load's batches are waited for.
        finished->acquire(sequence);
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_initialParseDone = true;
                finishInitialLoadIfDone();
            },
            Qt::QueuedConnection);
    });
}

void VCardContactsMonitor::parseInBackground(const QVector<VCardFolder::Entry> &entries,
                                             quint64 request)
{
    if (!m_parser) {
        m_workerFolder = std::make_unique<VCardFolder>(m_folder->path());
        m_workerFolder->ensureExists();
        m_parser = std::make_unique<Amity::WorkerThreads::Thread>(QStringLiteral("vCard parser"),
                                                                  QThread::LowPriority);
    }
    if (entries.isEmpty()) {
        return;
    }
    const auto cancelled = m_cancelled;
    const VCardFolder *folder = m_workerFolder.get();
    m_parser->post([this, folder, cancelled, entries, request] {
        QVector<ParsedFile> parsed;
        for (const VCardFolder::Entry &entry : entries) {
            if (*cancelled) {
                return;
            }
            parsed.append(parseFile(*folder, entry));
            parsed.last().request = request;
        }
        QMetaObject::invokeMethod(
            this, [this, parsed = std::move(parsed)]() mutable { takeParsed(std::move(parsed)); },
            Qt::QueuedConnection);
    });
}

void VCardContactsMonitor::takeBatch(int sequence, QVector<ParsedFile> &&files)
{
    // Batches are parsed side by side but taken over in folder order, so that
    // contacts arrive in the same order whatever thread was fastest.
    if (sequence != m_nextBatch) {
        m_waitingBatches.insert(sequence, std::move(files));
        return;
    }
    takeParsed(std::move(files));
    for (auto next = m_waitingBatches.find(++m_nextBatch); next != m_waitingBatches.end();
         next = m_waitingBatches.find(++m_nextBatch)) {
        QVector<ParsedFile> waiting = std::move(*next);
        m_waitingBatches.erase(next);
        takeParsed(std::move(waiting));
    }
}

void VCardContactsMonitor::takeParsed(QVector<ParsedFile> files)
{
    Q_ASSERT(QThread::currentThread() == thread()); // results are taken over on this thread
    // Moved rather than copied: each file holds several shared values whose
    // counts would otherwise go up and down once more per file.
    for (ParsedFile &file : files) {
        Applying applying;
        applying.file = std::move(file);
        m_pending.push_back(std::move(applying));
    }
    if (!m_pending.empty()) {
        m_applyTimer.start();
    }
}

void VCardContactsMonitor::applyPending()
{
    // A slice of a few milliseconds per turn of the event loop keeps it responsive.
    QElapsedTimer budget;
    budget.start();
    while (!m_pending.empty() && budget.elapsed() < 8) {
        Applying &applying = m_pending.front();
        const QString &path = applying.file.entry.relativePath;
        const auto state = m_files.find(path);
        const quint64 readAt = state != m_files.end() ? state->second.readAt : m_readAt.value(path);
        if (readAt > applying.file.request) {
            // Read again since: what this result already added goes unless the newer read has it.
            const QStringList currentList =
                state != m_files.end() ? state->second.contactUris() : QStringList();
            const QSet<QString> current(currentList.cbegin(), currentList.cend());
            const QStringList added = namedUris(applying.file.uris, applying.next);
            for (const QString &uri : added) {
                if (!current.contains(uri) && m_contacts.remove(uri) > 0) {
                    Q_EMIT contactRemoved(uri);
                }
            }
            if (applying.file.batchShares > 0) {
                m_batchBudget->release(applying.file.batchShares);
            }
            m_pending.pop_front();
            continue;
        }
        if (!applyCards(&applying, &budget)) {
            break;
        }
        if (applying.file.batchShares > 0) {
            m_batchBudget->release(applying.file.batchShares);
        }
        m_pending.pop_front();
    }
    if (!m_pending.empty()) {
        m_applyTimer.start();
        return;
    }
    finishInitialLoadIfDone();
}

void VCardContactsMonitor::finishInitialLoadIfDone()
{
    if (!m_initialLoadRunning || !m_initialParseDone || !m_pending.empty()) {
        return;
    }
    m_initialLoadRunning = false;
    m_dirtyFiles.clear();
    if (!m_dirtyDirectories.isEmpty() || !m_dirtyTrees.isEmpty()) {
        scheduleRescan();
    }
    emitInitialFetchComplete(true);
}

bool VCardContactsMonitor::applyCards(Applying *applying, const QElapsedTimer *budget)
{
    ParsedFile &file = applying->file;
    const QString &relativePath = file.entry.relativePath;
    if (applying->next == 0) {
        if (!file.read || isAnotherName(file)) {
            forgetFile(relativePath);
            m_readAt.insert(relativePath, file.request);
            return true;
        }
        if (!file.problems.isEmpty()) {
            // One line per broken file, however many of its lines are broken.
            const auto count = file.problems.size();
            const QString summary =
                QStringLiteral("- skipping %1 broken %2 in %3; amity check %3 for details")
                    .arg(count)
                    .arg(count == 1 ? QStringLiteral("card") : QStringLiteral("cards"),
                         relativePath);
            qCWarning(VCARD_LOG) << "Skipping part of the vCard file"
                                 << m_folder->absolutePath(relativePath) << ":"
                                 << file.problems.first() << qUtf8Printable(summary);
        }
    }
    const qsizetype first = applying->next;
    for (; applying->next < file.cards.size(); ++applying->next) {
        const qsizetype i = applying->next;
        if (budget && i > first && i % 128 == 0 && budget->elapsed() >= 8) {
            return false;
        }
        const QString &uri = file.uris.at(i);
        if (uri.isEmpty()) {
            continue;
        }
        const CardText &text = file.cards.at(i);
        // A first load meets the URIs mostly in order: one comparison with the
        // last one then saves the search, and the new contact goes in at the end.
        const bool beyondAll = m_contacts.isEmpty() || std::prev(m_contacts.cend()).key() < uri;
        const auto existing = beyondAll ? m_contacts.constEnd() : m_contacts.constFind(uri);
        if (existing == m_contacts.constEnd()) {
            const AbstractContact::Ptr contact(
                new VCardContact(m_folder, uri, file.data, text.offset, text.length));
            if (beyondAll) {
                m_contacts.insert(m_contacts.cend(), uri, contact);
            } else {
                m_contacts.insert(uri, contact);
            }
            if (m_reporting) {
                Q_EMIT contactAdded(uri, contact);
            }
            continue;
        }
        auto *contact = static_cast<VCardContact *>(existing->data());
        const bool same = contact->hasText(file.data.constData() + text.offset, text.length);
        // Taken over even when it is the same text, so that no contact keeps the
        // bytes of an older version of its file alive.
        contact->setText(file.data, text.offset, text.length);
        if (!same) {
            applying->changed.insert(uri);
            if (m_reporting) {
                Q_EMIT contactChanged(uri, *existing);
            }
        }
    }

    auto found = m_files.find(relativePath);
    if (found == m_files.end()) {
        found = m_files.emplace(relativePath, FileState()).first;
        if (!m_readAt.isEmpty()) {
            m_readAt.remove(relativePath); // kept in the file's state from now on
        }
    }
    FileState &state = found->second;
    const QStringList previousUris = state.contactUris();
    const FileId id(file.entry.device, file.entry.inode);
    if (state.id != id) {
        const FileId previousId = state.id;
        state.id = id;
        releaseFileId(relativePath, previousId);
        if (m_indexingFileIds) {
            m_fileNames.insert(id, relativePath);
        }
    }
    state.size = file.entry.size;
    state.modified = file.entry.modified;
    state.readAt = file.request;
    const QStringList currentList = namedUris(file.uris, file.uris.size());
    state.setContactUris(currentList);
    if (previousUris == currentList || previousUris.isEmpty()) {
        return true; // the same cards, as when a rewrite changed some of them, or a new file
    }
    const QSet<QString> currentUris(currentList.cbegin(), currentList.cend());
    for (const QString &uri : previousUris) {
        if (!currentUris.contains(uri)) {
            m_contacts.remove(uri);
            if (m_reporting) {
                Q_EMIT contactRemoved(uri);
            }
        }
    }
    return true;
}

QStringList VCardContactsMonitor::namedUris(const QStringList &uris, qsizetype count)
{
    const auto end = uris.cbegin() + count;
    if (count == uris.size()
        && std::none_of(uris.cbegin(), end, [](const QString &uri) { return uri.isEmpty(); })) {
        return uris; // shared, as with nearly every file
    }
    QStringList named;
    std::copy_if(uris.cbegin(), end, std::back_inserter(named),
                 [](const QString &uri) { return !uri.isEmpty(); });
    return named;
}

bool VCardContactsMonitor::isAnotherName(const ParsedFile &file)
{
    if (!m_indexingFileIds) {
        if (file.entry.links <= 1) {
            // One name only: no file loaded before can be this one.
            return false;
        }
        // The first file with several names: from now on every file's
        // identity is looked up.
        m_indexingFileIds = true;
        for (const auto &state : m_files) {
            if (!m_fileNames.contains(state.second.id)) {
                m_fileNames.insert(state.second.id, state.first);
            }
        }
    }
    const FileId id(file.entry.device, file.entry.inode);
    const QString &relativePath = file.entry.relativePath;
    const auto name = m_fileNames.constFind(id);
    if (name == m_fileNames.constEnd() || *name == relativePath || m_files.count(*name) == 0) {
        return false;
    }
    // One file under two names would show each of its cards twice.
    if (!m_otherNames.contains(id, relativePath)) {
        m_otherNames.insert(id, relativePath);
    }
    return true;
}

void VCardContactsMonitor::releaseFileId(const QString &relativePath, const FileId &id)
{
    if (m_fileNames.isEmpty()) {
        return;
    }
    const auto name = m_fileNames.find(id);
    if (name == m_fileNames.end() || *name != relativePath) {
        return;
    }
    m_fileNames.erase(name);
    // The file is still there under its other names: the first of them that is
    // still there serves its cards now.
    const QStringList others = m_otherNames.values(id);
    m_otherNames.remove(id);
    for (const QString &other : others) {
        m_dirtyFiles.insert(other);
        m_dirtyDirectories.insert(parentOf(other));
    }
    if (!others.isEmpty()) {
        scheduleRescan();
    }
}

void VCardContactsMonitor::scheduleRescan()
{
    m_rescanTimer.start();
}

void VCardContactsMonitor::onFolderChanged(const QString &directory, const QString &name,
                                           bool isDirectory)
{
    const QString root = m_folder->canonicalPath();
    QString relativeDirectory;
    if (directory != root) {
        if (!directory.startsWith(root + QLatin1Char('/'))) {
            return;
        }
        relativeDirectory = directory.mid(root.size() + 1);
    }
    const QString path = relativeDirectory.isEmpty() || name.isEmpty()
        ? name
        : relativeDirectory + QLatin1Char('/') + name;
    if (isDirectory) {
        // A folder appeared, went or was renamed: what is under it is read anew.
        m_dirtyTrees.insert(name.isEmpty() ? relativeDirectory : path);
    } else {
        m_dirtyFiles.insert(path);
        m_dirtyDirectories.insert(relativeDirectory);
    }
    scheduleRescan();
}

void VCardContactsMonitor::onFileWritten(const QString &relativePath, const QString &changedUri)
{
    if (!m_reporting) {
        return; // the folder could not be read at first; nothing to follow
    }
    const VCardFolder::Entry entry = m_folder->entry(relativePath);
    QSet<QString> reported;
    if (entry.relativePath.isEmpty()) {
        forgetFile(relativePath);
    } else {
        reported = reloadFile(entry);
    }
    // The contact that made the change already holds the new card, so the reload
    // found nothing to update for it; it is reported here instead.
    const AbstractContact::Ptr contact = m_contacts.value(changedUri);
    if (contact && !reported.contains(changedUri)) {
        Q_EMIT contactChanged(changedUri, contact);
    }
    m_dirtyFiles.remove(relativePath);
}

void VCardContactsMonitor::rescan()
{
    if (m_initialLoadRunning) {
        return; // picked up once the first load is in
    }
    const QSet<QString> trees = m_dirtyTrees;
    const QSet<QString> directories = m_dirtyDirectories;
    m_dirtyTrees.clear();
    m_dirtyDirectories.clear();
    // Whether @p directory lies in one of the trees, other than @p except.
    const auto coveredByTree = [&trees](const QString &directory, const QString &except) {
        for (const QString &tree : trees) {
            if (tree != except
                && (tree.isEmpty() || directory == tree
                    || directory.startsWith(tree + QLatin1Char('/')))) {
                return true;
            }
        }
        return false;
    };
    for (const QString &tree : trees) {
        if (coveredByTree(tree, tree)) {
            continue; // rescanned with a folder above it
        }
        const QStringList scanned = rescanDirectory(tree, true);
        if (m_watcher) {
            for (const QString &directory : scanned) {
                m_watcher->addDirectory(directory);
            }
        }
    }
    for (const QString &directory : directories) {
        if (!coveredByTree(directory, QString(QChar(0)))) {
            rescanDirectory(directory, false);
        }
    }
    m_dirtyFiles.clear();
}

QStringList VCardContactsMonitor::rescanDirectory(const QString &relativeDirectory, bool recursive)
{
    Q_ASSERT(QThread::currentThread() == thread()); // the shared folder is used here only
    QStringList directories;
    const QVector<VCardFolder::Entry> entries =
        m_folder->scanDirectory(relativeDirectory, recursive, &directories);
    QSet<QString> seen;
    for (const VCardFolder::Entry &entry : entries) {
        seen.insert(entry.relativePath);
        const auto state = m_files.find(entry.relativePath);
        const bool unchanged = state != m_files.end() && state->second.size == entry.size
            && state->second.modified == entry.modified
            && !m_dirtyFiles.contains(entry.relativePath);
        if (unchanged) {
            continue;
        }
        if (entry.size > BackgroundParseBytes) {
            // Parsed on the monitor's thread; the file keeps its old state until then.
            parseInBackground({entry}, m_nextRequest++);
        } else {
            reloadFile(entry);
        }
    }
    const QString prefix =
        relativeDirectory.isEmpty() ? QString() : relativeDirectory + QLatin1Char('/');
    QStringList gone;
    for (const auto &file : m_files) {
        const QString &path = file.first;
        const bool below =
            recursive ? path.startsWith(prefix) : parentOf(path) == relativeDirectory;
        if (below && !seen.contains(path)) {
            gone.append(path);
        }
    }
    for (const QString &path : qAsConst(gone)) {
        forgetFile(path);
    }
    return directories;
}

QSet<QString> VCardContactsMonitor::reloadFile(const VCardFolder::Entry &entry)
{
    Q_ASSERT(QThread::currentThread() == thread()); // the shared folder is used here only
    const quint64 request = m_nextRequest++;
    Applying applying;
    applying.file = parseFile(*m_folder, entry);
    applying.file.request = request;
    applyCards(&applying, nullptr);
    return applying.changed;
}

void VCardContactsMonitor::forgetFile(const QString &relativePath)
{
    // Results of earlier reads are stale now.
    m_readAt.insert(relativePath, m_nextRequest++);
    const auto state = m_files.find(relativePath);
    if (state == m_files.end()) {
        return;
    }
    const QStringList uris = state->second.contactUris();
    const FileId id = state->second.id;
    m_files.erase(state);
    releaseFileId(relativePath, id);
    for (const QString &uri : uris) {
        m_contacts.remove(uri);
        if (m_reporting) {
            Q_EMIT contactRemoved(uri);
        }
    }
}
