#include "vcardcardindex.h"

#include "vcard.h"
#include "vcard_debug.h"
#include "vcardcontact.h"
#include "vcardfolder.h"
#include "vcardparser.h"
#include "vcarduri.h"
#include "workerthreads_p.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSharedPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The form of the index file; another one is rebuilt.
const QString s_format = QStringLiteral("amity vCard index 6");
// A file changed less than this before it was listed is read again by the
// next update: a second change within the file system's resolution of times,
// of the same size, would otherwise keep its identity. File systems that keep
// times to the nanosecond take them from the kernel's coarse clock, which
// ticks every few milliseconds; others keep whole seconds or even two.
constexpr qint64 s_fineSettleNs = qint64(100) * 1000 * 1000;
constexpr qint64 s_coarseSettleNs = qint64(3000) * 1000 * 1000;
constexpr qint64 s_secondNs = qint64(1000) * 1000 * 1000;

// One card file as the folder's listing finds it, named by its path
// relative to the folder in the bytes of the file system.
struct FileRecord
{
    // Points into the listing's or the recorded block's bytes.
    std::string_view path;
    qint64 size = -1;
    qint64 modified = 0;
    // The time of the last change of the file's inode: every write, and
    // every change of the modification time, moves it to the present, so a
    // file whose times were set back still shows its change here.
    qint64 statusChanged = 0;
    quint64 device = 0;
    quint64 inode = 0;
    // Recorded long enough after its last change that a later change shows
    // in its identity (see s_settleNs); unsettled files are read again.
    bool settled = false;

    bool sameFile(const FileRecord &other) const
    {
        return size == other.size && modified == other.modified
            && statusChanged == other.statusChanged && device == other.device
            && inode == other.inode;
    }
};

// Whether @p file was recorded long enough after its last change, listed at
// @p listedAt, for a later change to show in its identity. A time with a
// fraction of a second shows a file system with fine times; @p settleNs,
// when not negative, is the time to wait whatever they are.
bool isSettled(const FileRecord &file, qint64 listedAt, qint64 settleNs)
{
    const qint64 changed = std::max(file.modified, file.statusChanged);
    if (settleNs < 0) {
        const bool fineTimes =
            file.modified % s_secondNs != 0 || file.statusChanged % s_secondNs != 0;
        settleNs = fineTimes ? s_fineSettleNs : s_coarseSettleNs;
    }
    return changed < listedAt - settleNs;
}

// The recorded files as one block of bytes: read and compared in one go,
// where a row per file costs a lookup as much as listing the folder. Each
// record is its numbers, the length of its path and the path; the paths of
// the records read back point into the block.
struct RecordHead
{
    qint64 size;
    qint64 modified;
    qint64 statusChanged;
    quint64 device;
    quint64 inode;
    quint32 settled;
    quint32 pathLength;
};

QByteArray encodedRecords(const std::vector<FileRecord> &files)
{
    qsizetype total = 0;
    for (const FileRecord &file : files) {
        total += qsizetype(sizeof(RecordHead) + file.path.size());
    }
    QByteArray bytes(total, Qt::Uninitialized);
    char *out = bytes.data();
    for (const FileRecord &file : files) {
        RecordHead head;
        head.size = file.size;
        head.modified = file.modified;
        head.statusChanged = file.statusChanged;
        head.device = file.device;
        head.inode = file.inode;
        head.settled = file.settled ? 1u : 0u;
        head.pathLength = quint32(file.path.size());
        std::memcpy(out, &head, sizeof head);
        out += sizeof head;
        std::memcpy(out, file.path.data(), file.path.size());
        out += file.path.size();
    }
    return bytes;
}

// Appends the records of @p bytes to @p records, each by where it starts;
// false for bytes that are no such block (a damaged index).
bool decodedRecords(const QByteArray &bytes, std::vector<const char *> *records)
{
    const char *in = bytes.constData();
    const char *const end = in + bytes.size();
    while (in < end) {
        RecordHead head;
        if (end - in < qsizetype(sizeof head)) {
            return false;
        }
        std::memcpy(&head, in, sizeof head);
        if (head.pathLength == 0
            || end - in - qsizetype(sizeof head) < qsizetype(head.pathLength)) {
            return false;
        }
        records->push_back(in);
        in += sizeof head + head.pathLength;
    }
    return true;
}

std::string_view recordPath(const char *record)
{
    RecordHead head;
    std::memcpy(&head, record, sizeof head);
    return std::string_view(record + sizeof head, head.pathLength);
}

FileRecord recordAt(const char *record)
{
    RecordHead head;
    std::memcpy(&head, record, sizeof head);
    FileRecord file;
    file.path = std::string_view(record + sizeof head, head.pathLength);
    file.size = head.size;
    file.modified = head.modified;
    file.statusChanged = head.statusChanged;
    file.device = head.device;
    file.inode = head.inode;
    file.settled = head.settled != 0;
    return file;
}

// The card files of a folder as the listing finds them: every path in one
// block of bytes, so that a hundred thousand files cost no allocation each.
struct Listing
{
    std::string paths;
    struct File
    {
        size_t offset;
        size_t length;
        int folder;
    };
    std::vector<File> files;
    // The folders open for the files in them, with their paths relative to
    // the root ("" for the root) and their identities as they were before
    // their names were read.
    std::vector<int> folders;
    std::vector<std::string> folderPaths;
    std::vector<FileRecord> folderIdentities;
};

FileRecord identityOf(const struct stat &info)
{
    FileRecord record;
    record.size = info.st_size;
    record.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    record.statusChanged = qint64(info.st_ctim.tv_sec) * 1000000000 + qint64(info.st_ctim.tv_nsec);
    record.device = quint64(info.st_dev);
    record.inode = quint64(info.st_ino);
    return record;
}

// How a folder is named in the recorded identities of folders: a record
// needs a path, and no listed folder is named "." (hidden names are skipped).
const std::string_view s_rootFolderRecord(".");

// Lists the card files under a folder the way VCardFolder::scan() does
// (hidden names left out, links not followed, regular *.vcf files only,
// names the file-name encoding cannot represent skipped), with the folder
// each lies in, held open for the files to be examined in it.
void listFiles(int folderFd, const QByteArray &relativeFolder, Listing *listing)
{
    const int listingFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR *dir = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (!dir) {
        if (listingFd >= 0) {
            ::close(listingFd);
        }
        ::close(folderFd);
        return;
    }
    // Taken before the names are read: a name added or removed later
    // changes the folder's times, so the next update lists it again.
    struct stat folderInfo;
    if (::fstat(folderFd, &folderInfo) != 0) {
        ::closedir(dir);
        ::close(folderFd);
        return;
    }
    const int folderIndex = int(listing->folders.size());
    listing->folders.push_back(folderFd);
    listing->folderPaths.push_back(relativeFolder.toStdString());
    listing->folderIdentities.push_back(identityOf(folderInfo));
    const QByteArray prefix = relativeFolder.isEmpty() ? QByteArray() : relativeFolder + '/';
    std::vector<QByteArray> subfolders;
    while (const struct dirent *item = ::readdir(dir)) {
        const char *name = item->d_name;
        if (name[0] == '.') {
            continue; // hidden, and "." and ".."
        }
        const size_t length = std::strlen(name);
        const bool ascii = std::all_of(name, name + length, [](char c) { return uchar(c) < 0x80; });
        if (!ascii) {
            const QByteArray raw(name, int(length));
            if (QFile::encodeName(QFile::decodeName(raw)) != raw) {
                continue;
            }
        }
        unsigned char type = item->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info;
            if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            subfolders.push_back(prefix + QByteArray(name, int(length)));
            continue;
        }
        const bool cardFile = ascii ? length >= 4 && qstrnicmp(name + length - 4, ".vcf", 4) == 0
                                    : QFile::decodeName(QByteArray(name, int(length)))
                                          .endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive);
        if (type != DT_REG || !cardFile) {
            continue;
        }
        const size_t offset = listing->paths.size();
        listing->paths.append(prefix.constData(), size_t(prefix.size()));
        listing->paths.append(name, length);
        listing->files.push_back({offset, listing->paths.size() - offset, folderIndex});
    }
    ::closedir(dir);
    for (const QByteArray &subfolder : subfolders) {
        const QByteArray name = subfolder.mid(subfolder.lastIndexOf('/') + 1);
        const int fd =
            ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            listFiles(fd, subfolder, listing);
        }
    }
}

// The recorded files as the listing of folders that are all as they were
// recorded, each then recorded long enough after its last change: a name
// added, removed or renamed in a folder changes its times, so its names are
// still those recorded, and only the files need a look. False when a folder
// changed, or its record is not yet trusted; @p listing then holds the
// folders opened so far.
bool listRecordedFiles(int rootFd, const std::vector<FileRecord> &knownFolders,
                       const std::vector<const char *> &recorded, Listing *listing)
{
    if (knownFolders.empty()) {
        return false;
    }
    std::unordered_map<std::string_view, int> folderIndex;
    for (const FileRecord &known : knownFolders) {
        if (!known.settled) {
            return false;
        }
        const bool root = known.path == s_rootFolderRecord;
        const std::string relative = root ? std::string() : std::string(known.path);
        const int fd = root
            ? ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0)
            : ::openat(rootFd, relative.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        listing->folders.push_back(fd);
        struct stat info;
        if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
            return false;
        }
        FileRecord identity = identityOf(info);
        if (!identity.sameFile(known)) {
            return false;
        }
        identity.settled = true;
        folderIndex.emplace(root ? std::string_view() : known.path,
                            int(listing->folderPaths.size()));
        listing->folderPaths.push_back(relative);
        listing->folderIdentities.push_back(identity);
    }
    listing->files.reserve(recorded.size());
    for (const char *record : recorded) {
        const std::string_view path = recordPath(record);
        const size_t slash = path.rfind('/');
        const auto folder = folderIndex.find(
            slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
        if (folder == folderIndex.end()) {
            return false;
        }
        const size_t offset = listing->paths.size();
        listing->paths.append(path.data(), path.size());
        listing->files.push_back({offset, path.size(), folder->second});
    }
    return true;
}

// Every card file under @p root with its size, time and identity, the paths
// pointing into @p paths. The folders are listed in one pass, unless all of
// them are as @p knownFolders recorded them: then the files are those of
// @p recorded. The lstat of each file, most of the time of a lookup that
// reads nothing else, is spread over a few threads, while this one runs
// @p meanwhile. @p folders receives the folders' paths and identities,
// @p listed whether they were listed.
std::vector<FileRecord> examineFolder(const QString &root,
                                      const std::vector<FileRecord> &knownFolders,
                                      const std::vector<const char *> &recorded,
                                      const std::function<void()> &meanwhile, std::string *paths,
                                      Listing *folders, bool *listed)
{
    Listing listing;
    std::vector<FileRecord> files;
    const int rootFd =
        ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        if (meanwhile) {
            meanwhile();
        }
        return files;
    }
    *listed = !listRecordedFiles(rootFd, knownFolders, recorded, &listing);
    if (*listed) {
        for (const int fd : listing.folders) {
            ::close(fd);
        }
        listing = Listing();
        listFiles(rootFd, QByteArray(), &listing);
    } else {
        ::close(rootFd);
    }
    *paths = std::move(listing.paths);
    files.resize(listing.files.size());
    const auto examineRange = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const Listing::File &listed = listing.files[i];
            FileRecord &file = files[i];
            file.path = std::string_view(paths->data() + listed.offset, listed.length);
            // The name within its folder, which is held open; '\0' follows
            // the name unless another path does, so it is copied when needed.
            const size_t slash = file.path.rfind('/');
            const std::string_view base =
                slash == std::string_view::npos ? file.path : file.path.substr(slash + 1);
            char name[NAME_MAX + 1];
            if (base.size() > NAME_MAX) {
                file.size = -1;
                continue;
            }
            std::memcpy(name, base.data(), base.size());
            name[base.size()] = '\0';
            struct stat info;
            if (::fstatat(listing.folders[size_t(listed.folder)], name, &info, AT_SYMLINK_NOFOLLOW)
                    != 0
                || !S_ISREG(info.st_mode)) {
                file.size = -1; // gone or replaced since the listing
                continue;
            }
            const std::string_view path = file.path;
            file = identityOf(info);
            file.path = path;
        }
    };
    const auto count = qsizetype(files.size());
    const auto threads = int(std::clamp<qsizetype>(count / 4096, 1, 8));
    if (meanwhile) {
        // With work to do meanwhile, this thread does that and leaves the
        // files to the others.
        Amity::WorkerThreads::onThreads(threads + 1, [&](int thread) {
            if (thread == 0) {
                meanwhile();
                return;
            }
            examineRange(size_t(count * (thread - 1) / threads), size_t(count * thread / threads));
        });
    } else {
        Amity::WorkerThreads::inRanges(count, threads, [&](int, qsizetype from, qsizetype to) {
            examineRange(size_t(from), size_t(to));
        });
    }
    for (const int fd : listing.folders) {
        ::close(fd);
    }
    folders->folderPaths = std::move(listing.folderPaths);
    folders->folderIdentities = std::move(listing.folderIdentities);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const FileRecord &file) { return file.size < 0; }),
                files.end());
    return files;
}

// Runs @p work over [0, count) in ranges on a few threads, this one among them.
void inRanges(size_t count, size_t minimumPerThread,
              const std::function<void(size_t from, size_t to)> &work)
{
    const int threads = Amity::WorkerThreads::threadsFor(
        qsizetype(count), qsizetype(std::max<size_t>(minimumPerThread, 1)), 8);
    Amity::WorkerThreads::inRanges(
        qsizetype(count), threads,
        [&](int, qsizetype from, qsizetype to) { work(size_t(from), size_t(to)); });
}

// A file read for the index: its cards as the source names them.
struct ReadFile
{
    QString relativePath;
    VCardFolder::Entry entry;
    bool read = false;
    QByteArray data;
    struct Card
    {
        QString uri;
        int offset = 0;
        int length = 0;
    };
    QVector<Card> cards;
};

// A card ready to be stored.
struct StoredCard
{
    QString uri;
    QString relativePath;
    QString search;
    QString numbers;
    QByteArray values;
    qint64 present = 0;
};

// Reads and names the cards of @p file as VCardContactsMonitor does.
void readCards(const VCardFolder &folder, ReadFile *file)
{
    file->read = folder.read(file->relativePath, &file->data, &file->entry);
    if (!file->read) {
        return;
    }
    const QByteArray &data = file->data;
    QVector<VCardUri::CardFacts> facts;
    QVector<ReadFile::Card> texts;
    VCardParser::parseOutline(data, [&](const VCard &card) {
        const QByteArray text = card.rawText();
        texts.append({QString(), int(text.constData() - data.constData()), int(text.size())});
        facts.append({card.isValid(), card.isValid() ? card.uid() : QString(), card.line()});
    });
    const QStringList keys = VCardUri::cardKeys(facts, [&](qsizetype i) {
        return QByteArray::fromRawData(data.constData() + texts.at(i).offset, texts.at(i).length);
    });
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (!keys.at(i).isEmpty()) {
            ReadFile::Card card = texts.at(i);
            card.uri = VCardUri::contactUri(file->relativePath, keys.at(i));
            file->cards.append(card);
        }
    }
}

} // namespace

class VCardCardIndexPrivate
{
public:
    // What the index file holds.
    enum class State {
        Ours,    // an index of this folder in this form
        Empty,   // a new file
        Foreign, // damaged, another program's, or of another folder or form
        Busy,    // in use by another process for longer than the wait
    };
    bool open(QString *error);
    bool openFile();
    bool createSchema();
    State state();
    State createInEmpty();
    void closeAndRemove();
    bool refresh(QString *error, const std::function<void()> &meanwhile);
    bool readRecords(std::vector<const char *> *records) const;
    static std::vector<ReadFile> filesToRead(const std::vector<FileRecord> &files,
                                             const std::vector<size_t> &toRead);
    // Reads @p files and makes their cards ready to be stored.
    std::vector<StoredCard> readFiles(std::vector<ReadFile> *files) const;
    QVariantList decodedValues(const QByteArray &bytes) const;
    bool readFolders(std::vector<FileRecord> *folders) const;
    // The count of updates written, -1 when it cannot be read.
    qint64 generation() const;
    QVector<VCardCardIndex::Card> select(const QString &where, const QVariantList &bound) const;
    bool visit(const QString &where, const QVariantList &bound,
               const std::function<void(VCardCardIndex::Card &card)> &visitor) const;
    // The condition of cards() on the search table.
    static QString searchCondition(const QStringList &texts, const QStringList &numbers,
                                   QVariantList *bound);
    QString version() const;
    QSqlDatabase database() const;

    QString folderPath;
    QString indexPath;
    QStringList keys;
    VCardCardIndex::SearchText searchText;
    QString connectionName;
    QSharedPointer<VCardFolder> folder;
    int filesRead = 0;
    // Whether the last update changed the index, or could not tell.
    bool changed = true;
    // Whether the last update ran its work meanwhile, on what it read.
    bool meanwhileRan = false;
    bool listedFolders = false;
    // What the last update changed since the work it ran meanwhile, when known.
    bool changesKnown = false;
    QStringList changedFiles;
    // The cards of files the last update read but did not record, by file.
    QHash<QString, QVector<VCardCardIndex::Card>> unwritten;
    bool holdsRecentChanges = false;
    // Whether the last refresh() failed for what the index file holds (and
    // not because the folder cannot be read or another process holds it).
    bool indexDamaged = false;
    // Negative for the time the file system's resolution of times asks for.
    qint64 settleNs = -1;
    bool opened = false;
    // The stored parts of the records last read, in order, which they point into.
    mutable std::vector<QByteArray> recordParts;
    // The recorded identities of the folders, as stored.
    mutable QByteArray folderBytes;
};

QSqlDatabase VCardCardIndexPrivate::database() const
{
    return QSqlDatabase::database(connectionName, false);
}

QString VCardCardIndexPrivate::version() const
{
    return s_format + QLatin1Char('\n') + QDir(folderPath).absolutePath() + QLatin1Char('\n')
        + keys.join(QLatin1Char(',')) + QLatin1Char('\n') + searchText.version;
}

bool VCardCardIndexPrivate::createSchema()
{
    QSqlQuery query(database());
    const QStringList statements{
        QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value BLOB)"),
        QStringLiteral("CREATE TABLE files (part INTEGER PRIMARY KEY, records BLOB)"),
        // What a search scans is a narrow table of its own, so that a search
        // reads a few megabytes rather than every card's values.
        QStringLiteral("CREATE TABLE cards (id INTEGER PRIMARY KEY, uri TEXT UNIQUE NOT NULL, "
                       "path TEXT NOT NULL, present INTEGER, card BLOB)"),
        QStringLiteral("CREATE INDEX cards_by_path ON cards (path)"),
        QStringLiteral("CREATE TABLE search (id INTEGER PRIMARY KEY, text TEXT, numbers TEXT, "
                       "present INTEGER)"),
    };
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            return false;
        }
    }
    query.prepare(QStringLiteral("INSERT INTO meta (key, value) VALUES ('version', ?)"));
    query.addBindValue(version());
    return query.exec();
}

VCardCardIndexPrivate::State VCardCardIndexPrivate::state()
{
    QSqlQuery query(database());
    if (query.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'version'"))) {
        return query.next() && query.value(0).toString() == version() ? State::Ours
                                                                      : State::Foreign;
    }
    // SQLite's own codes: the file is in use for longer than the wait, or it
    // is no database; the rest (no such table) needs a look at its tables.
    const QString code = query.lastError().nativeErrorCode();
    if (code == QLatin1String("5") || code == QLatin1String("6")) {
        return State::Busy;
    }
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next()) {
        const QString tablesCode = query.lastError().nativeErrorCode();
        return tablesCode == QLatin1String("5") || tablesCode == QLatin1String("6")
            ? State::Busy
            : State::Foreign;
    }
    return query.value(0).toInt() == 0 ? State::Empty : State::Foreign;
}

void VCardCardIndexPrivate::closeAndRemove()
{
    opened = false;
    database().close();
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        QFile::remove(indexPath + QLatin1String(suffix));
    }
}

bool VCardCardIndexPrivate::openFile()
{
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
        ? database()
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(indexPath);
    // Another process updating the index holds its write lock for as long as
    // its update takes: wait for it rather than fail.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=60000"));
    if (!db.open()) {
        return false;
    }
    // Readers never wait for a writer; and a cache need not outlive a power
    // cut in every detail: what a crash loses is read again from the files.
    // Either may not be possible at once (another process is making the
    // file); the index works without them too.
    QSqlQuery query(db);
    query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    return true;
}

// Makes the tables in an empty file, unless another process made them
// first: then that one's are taken as they are.
VCardCardIndexPrivate::State VCardCardIndexPrivate::createInEmpty()
{
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        return State::Busy;
    }
    State now = state();
    if (now == State::Empty) {
        now = createSchema() ? State::Ours : State::Foreign;
    }
    query.exec(now == State::Ours ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    return now;
}

bool VCardCardIndexPrivate::open(QString *error)
{
    if (opened) {
        return true;
    }
    QDir().mkpath(QFileInfo(indexPath).absolutePath());
    State now = openFile() ? state() : State::Foreign;
    if (now == State::Empty) {
        now = createInEmpty();
    }
    if (now == State::Foreign) {
        // Never a file that is only busy: another process may be writing it.
        qCWarning(VCARD_LOG) << "The index of the vCard folder" << folderPath << "at" << indexPath
                             << "is damaged or was made for something else; it is made anew";
        closeAndRemove();
        now = openFile() ? state() : State::Foreign;
        if (now == State::Empty) {
            now = createInEmpty();
        }
    }
    if (now == State::Ours) {
        opened = true;
        return true;
    }
    database().close();
    *error = now == State::Busy
        ? QStringLiteral("the index of the vCard folder at %1 is in use").arg(indexPath)
        : QStringLiteral("cannot write the index of the vCard folder at %1").arg(indexPath);
    return false;
}

qint64 VCardCardIndexPrivate::generation() const
{
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'generation'"))) {
        return -1;
    }
    return query.next() ? query.value(0).toLongLong() : 0;
}

bool VCardCardIndexPrivate::readFolders(std::vector<FileRecord> *folders) const
{
    folders->clear();
    folderBytes.clear();
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'folders'"))) {
        return false;
    }
    if (!query.next()) {
        return true; // none recorded yet: the folders are listed
    }
    folderBytes = query.value(0).toByteArray();
    std::vector<const char *> records;
    if (!decodedRecords(folderBytes, &records)) {
        return false;
    }
    for (const char *record : records) {
        folders->push_back(recordAt(record));
    }
    return true;
}

bool VCardCardIndexPrivate::readRecords(std::vector<const char *> *records) const
{
    records->clear();
    recordParts.clear();
    // In parts of a few hundred files, each kept as SQLite hands it over:
    // one value of many megabytes would be held twice while it is read, and
    // rewritten whole for one file that changed.
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT records FROM files ORDER BY part"))) {
        return false;
    }
    while (query.next()) {
        recordParts.push_back(query.value(0).toByteArray());
        if (!decodedRecords(recordParts.back(), records)) {
            return false;
        }
    }
    return true;
}
std::vector<ReadFile> VCardCardIndexPrivate::filesToRead(const std::vector<FileRecord> &files,
                                                         const std::vector<size_t> &toRead)
{
    std::vector<ReadFile> read(toRead.size());
    for (size_t i = 0; i < toRead.size(); ++i) {
        const std::string_view path = files[toRead[i]].path;
        read[i].relativePath = QFile::decodeName(QByteArray(path.data(), int(path.size())));
    }
    return read;
}

std::vector<StoredCard> VCardCardIndexPrivate::readFiles(std::vector<ReadFile> *files) const
{
    // The files read and their cards named on several threads...
    std::vector<ReadFile> &read = *files;
    inRanges(read.size(), 64, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            readCards(*folder, &read[i]);
        }
    });
    // ...their contacts made here, and their values read on the threads
    // again, through the contacts' readers, which parse each card once.
    std::vector<StoredCard> cards;
    std::vector<VCardContact::PropertyReader> readers;
    for (const ReadFile &file : read) {
        for (const ReadFile::Card &card : file.cards) {
            const VCardContact contact(folder, card.uri, file.data, card.offset, card.length);
            readers.push_back(contact.propertyReader(keys));
            cards.push_back({card.uri, file.relativePath, QString(), QString(), QByteArray(), 0});
        }
    }
    inRanges(cards.size(), 512, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            QVariantList values = readers[i] ? readers[i]() : QVariantList();
            readers[i] = nullptr;
            while (values.size() < keys.size()) {
                values.append(QVariant());
            }
            StoredCard &card = cards[i];
            for (int k = 0; k < keys.size(); ++k) {
                if (values.at(k).isValid()) {
                    card.present |= qint64(1) << k;
                }
            }
            card.search = searchText.text ? searchText.text(values) : QString();
            card.numbers = searchText.numbers ? searchText.numbers(values) : QString();
            QDataStream stream(&card.values, QIODevice::WriteOnly);
            stream.setVersion(QDataStream::Qt_5_15);
            stream << values;
        }
    });
    return cards;
}

QVariantList VCardCardIndexPrivate::decodedValues(const QByteArray &bytes) const
{
    QVariantList values;
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_15);
    stream >> values;
    while (values.size() < keys.size()) {
        values.append(QVariant());
    }
    return values;
}

bool VCardCardIndexPrivate::refresh(QString *error, const std::function<void()> &meanwhile)
{
    filesRead = 0;
    changed = true;
    meanwhileRan = false;
    changesKnown = false;
    changedFiles.clear();
    unwritten.clear();
    indexDamaged = true;
    if (!folder->ensureExists()) {
        *error = QStringLiteral("cannot read the vCard folder %1").arg(folderPath);
        indexDamaged = false;
        return false;
    }
    // What was recorded, read as one snapshot of the index: the files, the
    // folders they were listed from, and the count of updates written.
    std::vector<const char *> recorded;
    std::vector<FileRecord> knownFolders;
    QSqlQuery snapshot(database());
    snapshot.exec(QStringLiteral("BEGIN"));
    const qint64 readGeneration = generation();
    const bool recordsRead =
        readGeneration >= 0 && readRecords(&recorded) && readFolders(&knownFolders);
    if (!recordsRead) {
        snapshot.exec(QStringLiteral("COMMIT"));
        *error = QStringLiteral("the list of files cannot be read");
        return false;
    }
    // Taken before the files are examined: their changes are measured
    // against a time that is certainly not before their lstat.
    const qint64 listedAt = QDateTime::currentMSecsSinceEpoch() * 1000 * 1000;
    std::string paths;
    Listing folders;
    bool listed = true;
    // What runs meanwhile reads the same snapshot as the records.
    meanwhileRan = bool(meanwhile);
    std::vector<FileRecord> files = examineFolder(folder->canonicalPath(), knownFolders, recorded,
                                                  meanwhile, &paths, &folders, &listed);
    snapshot.exec(QStringLiteral("COMMIT"));
    listedFolders = listed;
    // Which files to read, by the records of @p recorded; the others keep
    // theirs. @c wasRecorded tells the files found among the records.
    std::vector<size_t> toRead;
    std::vector<bool> wasRecorded;
    bool anyGone = false;
    const auto compare = [&](const std::vector<const char *> &recorded) {
        toRead.clear();
        wasRecorded.assign(files.size(), false);
        // The listing of an unchanged folder comes in the same order as last
        // time, so most files are found at the next record; the others by name.
        std::unordered_map<std::string_view, size_t> byPath;
        size_t next = 0;
        size_t matched = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            FileRecord &file = files[i];
            file.settled = false;
            const char *old = nullptr;
            if (next < recorded.size() && recordPath(recorded[next]) == file.path) {
                old = recorded[next++];
            } else {
                if (byPath.empty()) {
                    byPath.reserve(recorded.size());
                    for (size_t r = 0; r < recorded.size(); ++r) {
                        byPath.emplace(recordPath(recorded[r]), r);
                    }
                }
                const auto found = byPath.find(file.path);
                if (found != byPath.end()) {
                    old = recorded[found->second];
                    next = found->second + 1;
                }
            }
            if (old) {
                ++matched;
                wasRecorded[i] = true;
            }
            const FileRecord oldFile = old ? recordAt(old) : FileRecord();
            if (old && oldFile.settled && oldFile.sameFile(file)) {
                file.settled = true;
            } else {
                toRead.push_back(i);
            }
        }
        anyGone = matched < recorded.size();
    };
    compare(recorded);
    // A folder listed anew is recorded, to be trusted by the next update
    // once it has settled.
    for (FileRecord &identity : folders.folderIdentities) {
        if (listed) {
            identity.settled = isSettled(identity, listedAt, settleNs);
        }
    }
    const auto encodedFolders = [&folders](bool trusted) {
        std::vector<FileRecord> records = folders.folderIdentities;
        for (size_t i = 0; i < records.size(); ++i) {
            const std::string &path = folders.folderPaths[i];
            records[i].path = path.empty() ? s_rootFolderRecord : std::string_view(path);
            records[i].settled = records[i].settled && trusted;
        }
        return encodedRecords(records);
    };
    if (toRead.empty() && !anyGone && encodedFolders(true) == folderBytes) {
        changed = false;
        return true;
    }
    // A file changed just now is read again by every update until its
    // change is old enough to be trusted (isSettled()): recording it now
    // saves no later reading. When a few such files are all that changed,
    // the index is left as it is and their cards are held for this process
    // (cardsInFiles()), which saves the write and the flushes to disk that
    // closing a written index costs.
    constexpr size_t fewFiles = 64;
    const bool onlyUnsettled =
        holdsRecentChanges && !listed && !anyGone && toRead.size() <= fewFiles
        && encodedFolders(true) == folderBytes
        && std::all_of(toRead.cbegin(), toRead.cend(), [&](size_t i) {
               return wasRecorded[i] && !isSettled(files[i], listedAt, settleNs);
           });
    if (onlyUnsettled) {
        std::vector<ReadFile> read = filesToRead(files, toRead);
        filesRead = int(read.size());
        const std::vector<StoredCard> cards = readFiles(&read);
        for (const ReadFile &file : read) {
            unwritten.insert(file.relativePath, {});
            changedFiles.append(file.relativePath);
        }
        for (const StoredCard &card : cards) {
            unwritten[card.relativePath].append({card.uri, decodedValues(card.values)});
        }
        changesKnown = meanwhileRan;
        return true;
    }
    // One write transaction: another process updating at the same time
    // waits for it, and then compares with what this one recorded.
    QSqlDatabase db = database();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        *error = query.lastError().text();
        indexDamaged = false; // only busy, or the disk refuses to write
        return false;
    }
    // Another process may have written since the records were read: then
    // the comparison is made again with what it recorded.
    const qint64 writtenGeneration = generation();
    bool ok = writtenGeneration >= 0;
    if (ok && writtenGeneration != readGeneration) {
        ok = readRecords(&recorded);
        compare(recorded);
    }

    std::vector<ReadFile> read = filesToRead(files, toRead);
    filesRead = int(read.size());
    std::vector<StoredCard> cards = readFiles(&read);

    // What is gone or changed leaves the index, what was read comes in.
    QStringList leaving;
    if (anyGone) {
        std::unordered_set<std::string_view> found;
        for (const FileRecord &file : files) {
            found.insert(file.path);
        }
        for (const char *old : recorded) {
            const std::string_view oldPath = recordPath(old);
            if (found.count(oldPath) == 0) {
                leaving.append(QFile::decodeName(QByteArray(oldPath.data(), int(oldPath.size()))));
            }
        }
    }
    for (size_t i = 0; i < read.size(); ++i) {
        if (wasRecorded[toRead[i]]) {
            leaving.append(read[i].relativePath);
        }
    }
    // Against what was read meanwhile: unknown when another process wrote since.
    changesKnown = meanwhileRan && writtenGeneration == readGeneration;
    if (changesKnown) {
        changedFiles = leaving;
        for (const ReadFile &file : read) {
            changedFiles.append(file.relativePath);
        }
        changedFiles.removeDuplicates();
    }
    QSqlQuery removeSearch(db);
    removeSearch.prepare(
        QStringLiteral("DELETE FROM search WHERE id IN (SELECT id FROM cards WHERE path = ?)"));
    query.prepare(QStringLiteral("DELETE FROM cards WHERE path = ?"));
    for (const QString &path : qAsConst(leaving)) {
        if (!ok) {
            break;
        }
        removeSearch.addBindValue(path);
        query.addBindValue(path);
        ok = removeSearch.exec() && query.exec();
    }
    if (!recorded.empty()) {
        // A card that moved to another file (its URI names the file, so only
        // by a change of the source's naming) is replaced whole.
        QSqlQuery removeMoved(db);
        removeMoved.prepare(
            QStringLiteral("DELETE FROM search WHERE id IN (SELECT id FROM cards WHERE uri = ?)"));
        QSqlQuery removeCard(db);
        removeCard.prepare(QStringLiteral("DELETE FROM cards WHERE uri = ?"));
        for (const StoredCard &card : cards) {
            if (!ok) {
                break;
            }
            removeMoved.addBindValue(card.uri);
            removeCard.addBindValue(card.uri);
            ok = removeMoved.exec() && removeCard.exec();
        }
    }
    // In URI order, so that the rows and the index of URIs grow at their
    // ends, and with room for the pages a large update changes: otherwise
    // SQLite writes the same pages out again and again as they leave its cache.
    std::sort(cards.begin(), cards.end(),
              [](const StoredCard &a, const StoredCard &b) { return a.uri < b.uri; });
    if (cards.size() > 1000) {
        query.exec(QStringLiteral("PRAGMA cache_size=-262144"));
    }
    qint64 nextId = 1;
    if (ok && query.exec(QStringLiteral("SELECT coalesce(max(id), 0) + 1 FROM cards"))
        && query.next()) {
        nextId = query.value(0).toLongLong();
    }
    // Many rows per statement: a statement per card would be most of the
    // time of a first update.
    constexpr size_t rowsPerStatement = 64;
    const auto statement = [](const char *table, const char *row, size_t rows) {
        QString text = QStringLiteral("INSERT INTO %1 VALUES ").arg(QLatin1String(table));
        for (size_t i = 0; i < rows; ++i) {
            text += (i ? QStringLiteral(",") : QString()) + QLatin1String(row);
        }
        return text;
    };
    QSqlQuery insertCards(db);
    QSqlQuery insertSearch(db);
    size_t prepared = 0;
    for (size_t first = 0; ok && first < cards.size(); first += rowsPerStatement) {
        const size_t rows = std::min(rowsPerStatement, cards.size() - first);
        if (rows != prepared) {
            insertCards.prepare(statement("cards", "(?, ?, ?, ?, ?)", rows));
            insertSearch.prepare(statement("search", "(?, ?, ?, ?)", rows));
            prepared = rows;
        }
        for (size_t i = first; i < first + rows; ++i) {
            const StoredCard &card = cards[i];
            const qint64 id = nextId + qint64(i);
            insertCards.addBindValue(id);
            insertCards.addBindValue(card.uri);
            insertCards.addBindValue(card.relativePath);
            insertCards.addBindValue(card.present);
            insertCards.addBindValue(card.values);
            insertSearch.addBindValue(id);
            insertSearch.addBindValue(card.search);
            insertSearch.addBindValue(card.numbers);
            insertSearch.addBindValue(card.present);
        }
        ok = insertCards.exec() && insertSearch.exec();
    }
    // Each file read is recorded with the identity the listing found before
    // it was read: a change after that gives it another identity (its status
    // time at least), so the next update reads it again. One that could not
    // be read is left out, to be tried again.
    std::vector<FileRecord> records;
    records.reserve(files.size());
    size_t nextRead = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        FileRecord record = files[i];
        if (nextRead < toRead.size() && toRead[nextRead] == i) {
            if (!read[nextRead++].read) {
                continue;
            }
            record.settled = isSettled(record, listedAt, settleNs);
        }
        records.push_back(record);
    }
    // Only the parts that differ are written: one file changed in a folder of
    // 100,000 rewrites one part of 256 records (about 16 KiB), not all of them.
    // When the files are the recorded ones in their order, each read again,
    // only the parts holding a file read again can differ: the others are
    // not even encoded.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO files (part, records) VALUES (?, ?)"));
    constexpr size_t recordsPerPart = 256;
    const bool allRead =
        std::all_of(read.cbegin(), read.cend(), [](const ReadFile &file) { return file.read; });
    const bool sameFiles = !listed && !anyGone && allRead && writtenGeneration == readGeneration
        && records.size() == recorded.size();
    std::vector<bool> partRead;
    if (sameFiles) {
        partRead.assign(records.size() / recordsPerPart + 1, false);
        for (const size_t i : toRead) {
            partRead[i / recordsPerPart] = true;
        }
    }
    qint64 parts = 0;
    for (size_t first = 0; ok && first < records.size(); first += recordsPerPart, ++parts) {
        if (sameFiles && !partRead[size_t(parts)]) {
            continue;
        }
        const auto from = records.cbegin() + qsizetype(first);
        const auto to =
            records.cbegin() + qsizetype(std::min(records.size(), first + recordsPerPart));
        const QByteArray bytes = encodedRecords(std::vector<FileRecord>(from, to));
        if (size_t(parts) < recordParts.size() && recordParts[size_t(parts)] == bytes) {
            continue;
        }
        query.addBindValue(parts);
        query.addBindValue(bytes);
        ok = query.exec();
    }
    if (ok) {
        query.prepare(QStringLiteral("DELETE FROM files WHERE part >= ?"));
        query.addBindValue(parts);
        ok = query.exec();
    }
    // A file that could not be read is not recorded: its folder must be
    // listed again for it to be tried again.
    if (ok) {
        query.prepare(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES "
                                     "('folders', ?), ('generation', ?)"));
        query.addBindValue(encodedFolders(allRead));
        query.addBindValue(writtenGeneration + 1);
        ok = query.exec();
    }
    if (!ok || !query.exec(QStringLiteral("COMMIT"))) {
        *error = query.lastError().text();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

bool VCardCardIndexPrivate::visit(
    const QString &where, const QVariantList &bound,
    const std::function<void(VCardCardIndex::Card &card)> &visitor) const
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT c.uri, c.card %1").arg(where));
    for (const QVariant &value : bound) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        qCWarning(VCARD_LOG) << "Cannot read the index of the vCard folder" << folderPath << ":"
                             << query.lastError().text();
        return false;
    }
    while (query.next()) {
        VCardCardIndex::Card card;
        card.uri = query.value(0).toString();
        const QByteArray bytes = query.value(1).toByteArray();
        QDataStream stream(bytes);
        stream.setVersion(QDataStream::Qt_5_15);
        stream >> card.values;
        while (card.values.size() < keys.size()) {
            card.values.append(QVariant());
        }
        visitor(card);
    }
    return true;
}

QVector<VCardCardIndex::Card> VCardCardIndexPrivate::select(const QString &where,
                                                            const QVariantList &bound) const
{
    QVector<VCardCardIndex::Card> cards;
    visit(where, bound, [&cards](VCardCardIndex::Card &card) { cards.append(std::move(card)); });
    // Sorted here: ordering by URI in SQL would walk the cards in URI order
    // and test every one.
    std::sort(
        cards.begin(), cards.end(),
        [](const VCardCardIndex::Card &a, const VCardCardIndex::Card &b) { return a.uri < b.uri; });
    return cards;
}

VCardCardIndex::VCardCardIndex(const QString &folderPath, const QString &indexPath,
                               const QStringList &keys, const SearchText &searchText)
    : d(std::make_unique<VCardCardIndexPrivate>())
{
    d->folderPath = folderPath;
    d->indexPath = indexPath;
    d->keys = keys;
    d->searchText = searchText;
    d->connectionName = QStringLiteral("amity-vcard-index-%1").arg(quintptr(this), 0, 16);
    d->folder.reset(new VCardFolder(folderPath));
}

VCardCardIndex::~VCardCardIndex()
{
    if (QSqlDatabase::contains(d->connectionName)) {
        QSqlDatabase::database(d->connectionName, false).close();
        QSqlDatabase::removeDatabase(d->connectionName);
    }
}

QString VCardCardIndex::defaultIndexPath(const QString &folderPath)
{
    // One index per folder, named by its path, so that sources of different
    // folders never share one.
    const QByteArray digest =
        QCryptographicHash::hash(QDir(folderPath).absolutePath().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/amity/vcard-index-") + QString::fromLatin1(digest)
        + QStringLiteral(".sqlite");
}

bool VCardCardIndex::update(QString *error, const std::function<void()> &meanwhile)
{
    d->changed = true;
    d->meanwhileRan = false;
    if (!d->open(error)) {
        return false;
    }
    const bool refreshed = d->refresh(error, meanwhile);
    // The records are needed while the files are compared only: a lookup
    // that goes on to read many cards does so without them.
    std::vector<QByteArray>().swap(d->recordParts);
    if (refreshed) {
        return true;
    }
    if (!d->indexDamaged) {
        return false;
    }
    // Unreadable in a way the first look did not show: start over once.
    qCWarning(VCARD_LOG) << "The index of the vCard folder" << d->folderPath << "at" << d->indexPath
                         << "cannot be used (" << *error << "); it is made anew";
    d->opened = false;
    d->closeAndRemove();
    error->clear();
    if (!d->open(error)) {
        return false;
    }
    if (!d->refresh(error, {})) {
        *error = QStringLiteral("cannot write the index of the vCard folder at %1: %2")
                     .arg(d->indexPath, *error);
        return false;
    }
    return true;
}

QVector<QPair<QString, Amity::AbstractContact::Ptr>>
VCardCardIndex::readFile(const QString &relativePath) const
{
    QVector<QPair<QString, Amity::AbstractContact::Ptr>> contacts;
    if (d->folder->canonicalPath().isEmpty() && !d->folder->ensureExists()) {
        return contacts;
    }
    ReadFile file;
    file.relativePath = relativePath;
    readCards(*d->folder, &file);
    for (const ReadFile::Card &card : qAsConst(file.cards)) {
        contacts.append({card.uri,
                         Amity::AbstractContact::Ptr(new VCardContact(
                             d->folder, card.uri, file.data, card.offset, card.length))});
    }
    return contacts;
}

void VCardCardIndex::setSettleTime(qint64 milliseconds)
{
    d->settleNs = milliseconds < 0 ? -1 : milliseconds * 1000 * 1000;
}

int VCardCardIndex::filesRead() const
{
    return d->filesRead;
}

bool VCardCardIndex::listedFolders() const
{
    return d->listedFolders;
}

bool VCardCardIndex::changedSinceMeanwhile(QStringList *relativePaths) const
{
    if (!d->changesKnown) {
        return false;
    }
    *relativePaths = d->changedFiles;
    return true;
}

bool VCardCardIndex::holdsUnwrittenChanges() const
{
    return !d->unwritten.isEmpty();
}

void VCardCardIndex::setHoldsRecentChanges(bool holds)
{
    d->holdsRecentChanges = holds;
}

bool VCardCardIndex::meanwhileSawUpdate() const
{
    return d->meanwhileRan && !d->changed;
}

QString VCardCardIndexPrivate::searchCondition(const QStringList &texts, const QStringList &numbers,
                                               QVariantList *bound)
{
    if (texts.isEmpty() && numbers.isEmpty()) {
        return QStringLiteral("FROM cards c");
    }
    QStringList conditions;
    for (const QString &text : texts) {
        conditions.append(QStringLiteral("instr(text, ?) > 0"));
        bound->append(text);
    }
    for (const QString &number : numbers) {
        conditions.append(QStringLiteral("instr(numbers, ?) > 0"));
        bound->append(number);
    }
    // The narrow search table read first (CROSS JOIN keeps that order), each
    // row found leading to its card by its id.
    return QStringLiteral("FROM search s CROSS JOIN cards c ON c.id = s.id WHERE %1")
        .arg(conditions.join(QLatin1String(" OR ")));
}

QVector<VCardCardIndex::Card> VCardCardIndex::cards(const QStringList &texts,
                                                    const QStringList &numbers) const
{
    QVariantList bound;
    const QString where = VCardCardIndexPrivate::searchCondition(texts, numbers, &bound);
    return d->select(where, bound);
}

bool VCardCardIndex::forEachCard(const QStringList &texts, const QStringList &numbers,
                                 const std::function<void(Card &card)> &visitor) const
{
    QVariantList bound;
    const QString where = VCardCardIndexPrivate::searchCondition(texts, numbers, &bound);
    return d->visit(where, bound, visitor);
}

bool VCardCardIndex::forEachCard(const QStringList &texts, const QStringList &numbers,
                                 const Wanted &wanted,
                                 const std::function<void(Card &card)> &visitor) const
{
    if (texts.isEmpty() && numbers.isEmpty()) {
        return forEachCard(texts, numbers, visitor); // every card: no text to tell them by
    }
    QVariantList bound;
    const QString where = VCardCardIndexPrivate::searchCondition(texts, numbers, &bound);
    QSqlQuery query(d->database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT s.id, c.uri, s.text, s.numbers %1").arg(where));
    for (const QVariant &value : qAsConst(bound)) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        qCWarning(VCARD_LOG) << "Cannot read the index of the vCard folder" << d->folderPath << ":"
                             << query.lastError().text();
        return false;
    }
    QVariantList ids;
    while (query.next()) {
        if (wanted(query.value(1).toString(), query.value(2).toString(),
                   query.value(3).toString())) {
            ids.append(query.value(0));
        }
    }
    query.finish();
    // In parts, within SQLite's limit of bound values per statement.
    constexpr int part = 500;
    for (int from = 0; from < ids.size(); from += part) {
        const QVariantList some = ids.mid(from, part);
        const QString marks = QStringLiteral("?,").repeated(some.size()).chopped(1);
        if (!d->visit(QStringLiteral("FROM cards c WHERE c.id IN (%1)").arg(marks), some,
                      visitor)) {
            return false;
        }
    }
    return true;
}

QVector<VCardCardIndex::Card> VCardCardIndex::cardsInFiles(const QStringList &relativePaths) const
{
    QVector<Card> cards;
    QStringList stored;
    for (const QString &path : relativePaths) {
        const auto held = d->unwritten.constFind(path);
        if (held != d->unwritten.cend()) {
            cards += *held;
        } else {
            stored.append(path);
        }
    }
    // In parts, within SQLite's limit of bound values per statement.
    constexpr int part = 500;
    for (int from = 0; from < stored.size(); from += part) {
        QVariantList bound;
        for (const QString &path : stored.mid(from, part)) {
            bound.append(path);
        }
        const QString marks = QStringLiteral("?,").repeated(bound.size()).chopped(1);
        cards += d->select(QStringLiteral("FROM cards c WHERE c.path IN (%1)").arg(marks), bound);
    }
    std::sort(cards.begin(), cards.end(),
              [](const Card &a, const Card &b) { return a.uri < b.uri; });
    return cards;
}

QVector<VCardCardIndex::Card> VCardCardIndex::cardsByUri(const QStringList &uris) const
{
    QVector<Card> cards;
    // In parts, within SQLite's limit of bound values per statement.
    constexpr int part = 500;
    for (int from = 0; from < uris.size(); from += part) {
        const QStringList some = uris.mid(from, part);
        QStringList marks;
        QVariantList bound;
        for (const QString &uri : some) {
            marks.append(QStringLiteral("?"));
            bound.append(uri);
        }
        cards += d->select(
            QStringLiteral("FROM cards c WHERE c.uri IN (%1)").arg(marks.join(QLatin1Char(','))),
            bound);
    }
    std::sort(cards.begin(), cards.end(),
              [](const Card &a, const Card &b) { return a.uri < b.uri; });
    return cards;
}

QVector<VCardCardIndex::Card> VCardCardIndex::cardsWith(const QString &key) const
{
    const qsizetype column = d->keys.indexOf(key);
    if (column < 0) {
        return {};
    }
    return d->select(
        QStringLiteral("FROM search s CROSS JOIN cards c ON c.id = s.id WHERE s.present & %1")
            .arg(qint64(1) << column),
        {});
}
