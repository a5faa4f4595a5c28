#include "vcardfolder.h"

#include "vcard.h"
#include "vcard_debug.h"
#include "vcarddocument.h"
#include "vcardfiles.h"
#include "vcardparser.h"
#include "vcarduri.h"
#include "vcardwriter.h"

#include <amity/history.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using VCardFiles::beforeCommitHook;
using VCardFiles::errnoText;
using VCardFiles::FolderLock;
using VCardFiles::leftoverTemporaryFilesIn;
using VCardFiles::ListedEntry;
using VCardFiles::listFolder;
using VCardFiles::removeLeftoverTemporaryFiles;
using VCardFiles::setStat;
using VCardFiles::writeFileSafely;

namespace
{

// True when @p current is the card @p expected was read as, allowing for the
// UID that a write gave a card that had none (its key @p key).
bool isSameCard(const VCard &expected, const VCard &current, const QString &key)
{
    if (!expected.isModified() && !current.isModified()
        && expected.rawText() == current.rawText()) {
        return true;
    }
    if (!expected.uid().isEmpty() || current.uid() != key) {
        return false;
    }
    // The card as it was before a write gave it its UID.
    VCard reduced = current;
    reduced.removeProperties(QStringLiteral("UID"));
    return VCardWriter::write(reduced) == VCardWriter::write(expected);
}

} // namespace

VCardFolder::VCardFolder(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(QDir::cleanPath(QDir(path).absolutePath()))
{
}

VCardFolder::~VCardFolder() = default;

QString VCardFolder::path() const
{
    return m_path;
}

bool VCardFolder::ensureExists()
{
    if (!QDir().mkpath(m_path)) {
        qCWarning(VCARD_LOG) << "Cannot create the vCard folder" << m_path;
        return false;
    }
    const QFileInfo info(m_path);
    if (!info.isDir() || !info.isReadable()) {
        qCWarning(VCARD_LOG) << "Cannot read the vCard folder" << m_path;
        return false;
    }
    m_canonicalPath = info.canonicalFilePath();
    return !m_canonicalPath.isEmpty();
}

QString VCardFolder::canonicalPath() const
{
    return m_canonicalPath;
}

QString VCardFolder::absolutePath(const QString &relativePath) const
{
    return (m_canonicalPath.isEmpty() ? m_path : m_canonicalPath) + QLatin1Char('/') + relativePath;
}

bool VCardFolder::isInside(const QString &canonicalPath) const
{
    return !m_canonicalPath.isEmpty()
        && canonicalPath.startsWith(m_canonicalPath + QLatin1Char('/'));
}

QVector<VCardFolder::Entry> VCardFolder::scan(QStringList *directories, ScanDetail detail) const
{
    return scanDirectory(QString(), true, directories, detail);
}

QVector<VCardFolder::Entry> VCardFolder::scanDirectory(const QString &relativeDirectory,
                                                       bool recursive, QStringList *directories,
                                                       ScanDetail detail) const
{
    QVector<Entry> entries;
    if (m_canonicalPath.isEmpty()) {
        return entries;
    }
    if (!relativeDirectory.isEmpty()) {
        const QStringList segments = relativeDirectory.split(QLatin1Char('/'));
        for (const QString &segment : segments) {
            if (segment.isEmpty() || segment == QLatin1String(".")
                || segment == QLatin1String("..")) {
                return entries;
            }
        }
    }
    scanInto(relativeDirectory, recursive, detail, &entries, directories);
    return entries;
}

void VCardFolder::scanInto(const QString &relativeDirectory, bool recursive, ScanDetail detail,
                           QVector<Entry> *entries, QStringList *directories) const
{
    const QString path = relativeDirectory.isEmpty()
        ? m_canonicalPath
        : m_canonicalPath + QLatin1Char('/') + relativeDirectory;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return; // removed while the folder was being read, or not a folder
    }
    QVector<ListedEntry> children;
    const bool listed =
        listFolder(fd, path, relativeDirectory, detail == ScanDetail::Full, recursive, &children);
    ::close(fd);
    if (!listed) {
        return;
    }
    if (directories) {
        directories->append(path);
    }
    for (ListedEntry &child : children) {
        if (child.isDirectory) {
            scanInto(child.relativePath, recursive, detail, entries, directories);
        } else {
            child.entry.relativePath = std::move(child.relativePath);
            entries->append(child.entry);
        }
    }
}

bool VCardFolder::holdsMoreThan(int maxFiles, qint64 maxBytes) const
{
    if (m_canonicalPath.isEmpty()) {
        return false;
    }
    // The names first, as the folders list them: a folder of many small files
    // is then told by their number alone, without a call per file. The files
    // found are examined only when there are few enough of them.
    QVector<QByteArray> unexamined;
    qint64 bytes = 0;
    int files = 0;
    QVector<QByteArray> pending{QFile::encodeName(m_canonicalPath)};
    while (!pending.isEmpty()) {
        const QByteArray directory = pending.takeLast();
        DIR *dir = ::opendir(directory.constData());
        if (!dir) {
            continue;
        }
        while (const struct dirent *item = ::readdir(dir)) {
            const char *name = item->d_name;
            if (name[0] == '.') {
                continue; // hidden, and "." and ".."
            }
            const QByteArray path = directory + '/' + name;
            unsigned char type = item->d_type;
            struct stat info;
            bool examined = false;
            if (type == DT_UNKNOWN) {
                if (::lstat(path.constData(), &info) != 0) {
                    continue;
                }
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
                examined = true;
            }
            if (type == DT_DIR) {
                pending.append(path);
                continue;
            }
            const auto length = std::strlen(name);
            if (type != DT_REG || length < 4 || qstrnicmp(name + length - 4, ".vcf", 4) != 0) {
                continue;
            }
            if (++files > maxFiles) {
                ::closedir(dir);
                return true;
            }
            if (examined) {
                bytes += info.st_size;
            } else {
                unexamined.append(path);
            }
        }
        ::closedir(dir);
    }
    for (const QByteArray &path : qAsConst(unexamined)) {
        if (bytes > maxBytes) {
            break;
        }
        struct stat info;
        if (::lstat(path.constData(), &info) == 0) {
            bytes += info.st_size;
        }
    }
    return bytes > maxBytes;
}

VCardFolder::OpenDirectory::OpenDirectory(int fd)
    : m_fd(fd)
{
    Q_ASSERT(fd >= 0);
}

VCardFolder::OpenDirectory::~OpenDirectory()
{
    ::close(m_fd);
}

int VCardFolder::OpenDirectory::descriptor() const
{
    return m_fd;
}

std::shared_ptr<const VCardFolder::OpenDirectory>
VCardFolder::OpenDirectory::reopened(const std::shared_ptr<const OpenDirectory> &directory)
{
    const int fd = ::openat(directory->m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 ? std::make_shared<const OpenDirectory>(fd) : directory;
}

void VCardFolder::scanOpen(const std::function<bool(ScannedFile &&)> &found,
                           QStringList *directories) const
{
    if (m_canonicalPath.isEmpty()) {
        return;
    }
    const int fd =
        ::open(QFile::encodeName(m_canonicalPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        scanOpenInto(std::make_shared<const OpenDirectory>(fd), QString(), found, directories);
    }
}

bool VCardFolder::scanOpenInto(const std::shared_ptr<const OpenDirectory> &directory,
                               const QString &relativeDirectory,
                               const std::function<bool(ScannedFile &&)> &found,
                               QStringList *directories) const
{
    const QString path = relativeDirectory.isEmpty()
        ? m_canonicalPath
        : m_canonicalPath + QLatin1Char('/') + relativeDirectory;
    QVector<ListedEntry> children;
    if (!listFolder(directory->descriptor(), path, relativeDirectory, false, true, &children)) {
        return true;
    }
    if (directories) {
        directories->append(path);
    }
    for (ListedEntry &child : children) {
        const QString &relativePath = child.relativePath;
        if (child.isDirectory) {
            const int fd = ::openat(directory->descriptor(), child.rawName.constData(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int error = fd < 0 ? errno : 0;
            if (error == EMFILE || error == ENFILE) {
                // Out of descriptors: unlike a folder that went or became a link,
                // not something to pass over without a word.
                qCWarning(VCARD_LOG) << "Cannot read the folder" << absolutePath(relativePath)
                                     << ":" << errnoText(error);
            }
            if (fd >= 0
                && !scanOpenInto(std::make_shared<const OpenDirectory>(fd), relativePath, found,
                                 directories)) {
                return false;
            }
            continue;
        }
        ScannedFile file;
        file.directory = directory;
        file.name = std::move(child.rawName);
        file.entry = child.entry;
        file.entry.relativePath = std::move(child.relativePath);
        if (!found(std::move(file))) {
            return false;
        }
    }
    return true;
}

VCardFolder::Entry VCardFolder::entry(const QString &relativePath) const
{
    Entry entry;
    const QString canonical = resolve(relativePath);
    struct stat info;
    if (!canonical.isEmpty() && ::stat(QFile::encodeName(canonical).constData(), &info) == 0) {
        entry.relativePath = relativePath;
        setStat(&entry, info);
    }
    return entry;
}

QString VCardFolder::resolve(const QString &relativePath) const
{
    if (m_canonicalPath.isEmpty() || !VCardUri::isPlainRelativePath(relativePath)) {
        return QString();
    }
    const QFileInfo info(m_canonicalPath + QLatin1Char('/') + relativePath);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !isInside(canonical) || !info.isFile()) {
        return QString();
    }
    return canonical;
}

bool VCardFolder::read(const QString &relativePath, QByteArray *data, Entry *found) const
{
    if (m_canonicalPath.isEmpty() || !VCardUri::isPlainRelativePath(relativePath)) {
        return false;
    }
    // Opened without blocking and checked on the open descriptor: the path may have
    // been replaced by a FIFO or a device since it was listed. Where the system
    // names what a descriptor opened, that name is checked to lie inside the
    // folder, which is both cheaper than resolving the path first and immune to
    // a folder on the way being swapped for a link in between; otherwise the
    // path is resolved first.
    QString canonical = m_canonicalPath + QLatin1Char('/') + relativePath;
    int fd = ::open(QFile::encodeName(canonical).constData(),
                    O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        char opened[4096];
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t length = ::readlink(self.constData(), opened, sizeof opened);
        if (length > 0 && size_t(length) < sizeof opened) {
            if (!isInside(QFile::decodeName(QByteArray(opened, int(length))))) {
                ::close(fd);
                return false;
            }
        } else {
            ::close(fd);
            fd = -1;
            errno = ELOOP; // resolve the path instead
        }
    }
    if (fd < 0 && errno == ELOOP) {
        // A link (allowed to a file inside the folder), or no name for the descriptor.
        canonical = resolve(relativePath);
        if (canonical.isEmpty()) {
            return false;
        }
        fd = ::open(QFile::encodeName(canonical).constData(),
                    O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR) {
            qCWarning(VCARD_LOG) << "Cannot read the vCard file" << canonical << ":"
                                 << errnoText(error);
        }
        return false;
    }
    return readOpenFile(fd, relativePath, data, found);
}

bool VCardFolder::readScanned(const ScannedFile &file, QByteArray *data, Entry *found) const
{
    Q_ASSERT(file.directory);
    // Reading a whole folder to load it is what the system's flag for indexing
    // programs is for: without it, the first read of each file after a change
    // (or once a day) writes the file's access time back to the disk, about an
    // eighth of what opening and reading a small file costs the system. Only the
    // owner of a file may ask for it; once refused, it is asked for no more.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
    const bool keepAccessTime = m_keepAccessTimes.load(std::memory_order_relaxed);
    int fd = ::openat(file.directory->descriptor(), file.name.constData(),
                      keepAccessTime ? flags | O_NOATIME : flags);
    if (fd < 0 && keepAccessTime && errno == EPERM) {
        m_keepAccessTimes.store(false, std::memory_order_relaxed);
        fd = ::openat(file.directory->descriptor(), file.name.constData(), flags);
    }
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) {
            // Replaced by a link since the scan: read() decides whether it may be followed.
            return read(file.entry.relativePath, data, found);
        }
        if (error != ENOENT && error != ENOTDIR) {
            qCWarning(VCARD_LOG) << "Cannot read the vCard file"
                                 << absolutePath(file.entry.relativePath) << ":"
                                 << errnoText(error);
        }
        return false;
    }
    return readOpenFile(fd, file.entry.relativePath, data, found);
}

bool VCardFolder::readOpenFile(int fd, const QString &relativePath, QByteArray *data,
                               Entry *found) const
{
    Q_ASSERT(fd >= 0);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    if (info.st_size > MaxFileBytes) {
        ::close(fd);
        qCWarning(VCARD_LOG) << "Skipping the vCard file" << absolutePath(relativePath) << "of"
                             << qint64(info.st_size) << "bytes, more than" << MaxFileBytes;
        return false;
    }
    // Read at the size the file has (plus what it may grow by meanwhile, up to
    // the limit), never into a buffer sized to the limit: a folder of many small
    // files must not cost the limit per file. A read that stops exactly at that
    // size, one byte short of the buffer, met the end of the file: asking again
    // only to be told so would cost a further call per file.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qint64 filled = 0;
    bool ok = true;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > MaxFileBytes) {
                ok = false;
                qCWarning(VCARD_LOG)
                    << "Skipping the vCard file" << absolutePath(relativePath) << ": it grew beyond"
                    << MaxFileBytes << "bytes while it was read";
                break;
            }
            bytes.resize(qsizetype(qMin<qint64>(bytes.size() * 2, MaxFileBytes + 1)));
        }
        const qint64 wanted = bytes.size() - filled;
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(wanted));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            qCWarning(VCARD_LOG) << "Cannot read the vCard file" << absolutePath(relativePath)
                                 << ":" << errnoText(errno);
            break;
        }
        if (got == 0) {
            break;
        }
        filled += got;
        if (filled == info.st_size && got < wanted) {
            break;
        }
    }
    ::close(fd);
    if (!ok) {
        return false;
    }
    bytes.resize(qsizetype(filled));
    if (bytes.capacity() - bytes.size() > 1) {
        bytes.squeeze(); // it grew or shrank while it was read
    }
    *data = bytes;
    if (found) {
        found->relativePath = relativePath;
        setStat(found, info);
    }
    return true;
}

void VCardFolder::setKnownCardLookup(const std::function<bool(const QString &, VCard *)> &lookup)
{
    m_knownCard = lookup;
}

QString VCardFolder::newFilePath(const QString &relativePath) const
{
    if (m_canonicalPath.isEmpty() || !VCardUri::isPlainRelativePath(relativePath)) {
        return QString();
    }
    const QFileInfo info(m_canonicalPath + QLatin1Char('/') + relativePath);
    const QString directory = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (directory.isEmpty() || (directory != m_canonicalPath && !isInside(directory))) {
        return QString();
    }
    return directory + QLatin1Char('/') + info.fileName();
}

bool VCardFolder::changeFile(const QString &relativePath, FileMode mode, const Edit &edit,
                             QByteArray *written, const QString &changedUri)
{
    Q_ASSERT(edit);
    const bool isNew = mode == FileMode::New;
    const QString target = isNew ? newFilePath(relativePath) : resolve(relativePath);
    if (target.isEmpty()) {
        qCWarning(VCARD_LOG) << "Refusing to write" << relativePath
                             << ": it names no file of the vCard folder" << m_path;
        return false;
    }
    const FolderLock lock(QFileInfo(target).absolutePath());
    if (!lock.isLocked()) {
        qCWarning(VCARD_LOG) << "Not changing the vCard file" << target
                             << ": cannot lock its folder:" << lock.errorString();
        return false;
    }
    removeLeftoverTemporaryFiles(lock, QFileInfo(target).absolutePath());

    // Read again under the lock: whatever another process wrote before it
    // released the lock is what this change applies to.
    QByteArray before;
    if (isNew) {
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            qCWarning(VCARD_LOG) << "Not writing the new vCard file" << target
                                 << ": it exists already";
            return false;
        }
    } else if (resolve(relativePath) != target || !read(relativePath, &before)) {
        qCWarning(VCARD_LOG) << "Cannot read the vCard file" << target;
        return false;
    }
    VCardDocument document = VCardParser::parse(before);
    if (document.hasErrors()) {
        qCWarning(VCARD_LOG) << "Not changing the vCard file" << target
                             << "because parts of it cannot be parsed:"
                             << document.errors().join(QLatin1String("; "));
        return false;
    }
    const QStringList keys = VCardUri::cardKeys(document);
    // Cards without a UID are named by their place in the file; pinning that name
    // as their UID now keeps it theirs whatever happens to the cards around them.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        VCard card = document.card(i);
        if (card.isValid() && card.uid().isEmpty() && !keys.at(i).isEmpty()) {
            card.setProperties(QStringLiteral("UID"),
                               {VCardProperty(QStringLiteral("UID"), keys.at(i))});
            document.setCard(i, card);
        }
    }
    QString refusal;
    if (!edit(&document, keys, &refusal)) {
        qCWarning(VCARD_LOG).noquote() << refusal;
        return false;
    }

    QByteArray data;
    QString problem;
    if (!document.verifiedText(&data, &problem)) {
        qCWarning(VCARD_LOG) << "Not changing the vCard file" << target
                             << ": the changed text would not read back as"
                             << "the changed cards (" << problem << ")";
        return false;
    }
    if (!isNew && data == before) {
        // Nothing to write; the file stays exactly as it is.
    } else if (!isNew && document.cardCount() == 0 && data.trimmed().isEmpty()) {
        if (::unlink(QFile::encodeName(target).constData()) != 0) {
            qCWarning(VCARD_LOG) << "Cannot remove the vCard file" << target << ":"
                                 << errnoText(errno);
            return false;
        }
        data.clear();
    } else {
        QString error;
        if (!writeFileSafely(target, data, isNew, &error)) {
            qCWarning(VCARD_LOG).nospace()
                << "Cannot write the vCard file " << target << ": " << error
                << (isNew ? "; nothing was created" : "; the file is unchanged");
            return false;
        }
    }
    if (isNew || data != before) {
        recordInHistory(target, relativePath, changedUri, keys, document, isNew ? nullptr : &before,
                        data.isEmpty() && !isNew ? nullptr : &data);
    }
    if (written) {
        *written = data;
    }
    Q_EMIT fileWritten(relativePath, changedUri);
    return true;
}

// The file's bytes before and after go into the history of changes, so that
// the change can be undone exactly. It is named by the card it changed, or by
// its one card.
void VCardFolder::recordInHistory(const QString &target, const QString &relativePath,
                                  const QString &changedUri, const QStringList &keysBefore,
                                  const VCardDocument &after, const QByteArray *before,
                                  const QByteArray *written)
{
    QString uri = changedUri;
    if (uri.isEmpty()) {
        const QStringList keysAfter = VCardUri::cardKeys(after);
        const QStringList &keys = keysAfter.size() == 1 ? keysAfter : keysBefore;
        if (keys.size() == 1) {
            uri = VCardUri::contactUri(relativePath, keys.constFirst());
        }
    }
    Amity::History::recordCardChange(target, uri, before, written);
}

// Finds the card of @p cardKey for a change and checks it is still the card
// the source last saw; false with @p error set otherwise.
static bool findCardForChange(const VCardDocument &document, const QStringList &keys,
                              const QString &contactUri, const QString &cardKey,
                              const VCard &expected, qsizetype *index, QString *error)
{
    *index = keys.indexOf(cardKey);
    if (*index < 0) {
        *error = QStringLiteral("No card \"%1\" in its vCard file").arg(contactUri);
        return false;
    }
    if (expected.properties().isEmpty()) {
        return true;
    }
    if (!isSameCard(expected, document.card(*index), cardKey)) {
        *error = QStringLiteral(
                     "Not changing the card \"%1\": another program changed it since it was read; "
                     "it is changed once the new version is loaded")
                     .arg(contactUri);
        return false;
    }
    return true;
}

bool VCardFolder::updateCard(const QString &contactUri, const VCard &expected,
                             const std::function<bool(VCard *)> &change, VCard *updated)
{
    QString relativePath;
    QString cardKey;
    if (!VCardUri::split(contactUri, &relativePath, &cardKey) || resolve(relativePath).isEmpty()) {
        qCWarning(VCARD_LOG) << "Refusing the contact URI" << contactUri
                             << ": it names no file of the vCard folder" << m_path;
        return false;
    }
    qsizetype index = -1;
    const Edit edit = [&](VCardDocument *document, const QStringList &keys, QString *error) {
        if (!findCardForChange(*document, keys, contactUri, cardKey, expected, &index, error)) {
            return false;
        }
        VCard card = document->card(index);
        if (!change(&card)) {
            *error = QStringLiteral("Not changing the card \"%1\": the value cannot be stored")
                         .arg(contactUri);
            return false;
        }
        document->setCard(index, card);
        return true;
    };
    QByteArray written;
    if (!changeFile(relativePath, FileMode::Existing, edit, &written, contactUri)) {
        return false;
    }
    // Parsed again so that the card carries the source bytes it now has on disk.
    *updated = VCardParser::parse(written).card(index);
    return true;
}

bool VCardFolder::removeCard(const QString &contactUri)
{
    QString relativePath;
    QString cardKey;
    if (!VCardUri::split(contactUri, &relativePath, &cardKey) || resolve(relativePath).isEmpty()) {
        qCWarning(VCARD_LOG) << "Refusing the contact URI" << contactUri
                             << ": it names no file of the vCard folder" << m_path;
        return false;
    }
    VCard expected;
    if (m_knownCard) {
        m_knownCard(contactUri, &expected);
    }
    const Edit edit = [&](VCardDocument *document, const QStringList &keys, QString *error) {
        qsizetype index = -1;
        if (!findCardForChange(*document, keys, contactUri, cardKey, expected, &index, error)) {
            return false;
        }
        document->removeCard(index);
        return true;
    };
    return changeFile(relativePath, FileMode::Existing, edit, nullptr);
}

namespace
{
// A UID becomes the file name when it is one plain, portable name.
bool isFileNameSafe(const QString &uid)
{
    if (uid.isEmpty() || uid.size() > 200 || uid.startsWith(QLatin1Char('.'))) {
        return false;
    }
    for (const QChar c : uid) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && !QStringLiteral("-_.@").contains(c)) {
            return false;
        }
    }
    return true;
}
} // namespace

QString VCardFolder::addCard(const VCard &card, const QString &book)
{
    if (!ensureExists()) {
        return QString();
    }
    QString directory;
    if (!book.isEmpty()) {
        if (!VCardUri::isPlainRelativePath(book + QLatin1String("/x.vcf"))
            || book.contains(QLatin1Char('/')) || book.startsWith(QLatin1Char('.'))) {
            qCWarning(VCARD_LOG) << "Not adding a contact to the address book" << book
                                 << ": not a folder name";
            return QString();
        }
        const QString bookPath = m_canonicalPath + QLatin1Char('/') + book;
        const QFileInfo bookInfo(bookPath);
        if ((bookInfo.exists() && (!bookInfo.isDir() || bookInfo.isSymLink()))
            || !QDir().mkpath(bookPath)) {
            qCWarning(VCARD_LOG) << "Cannot use the address book folder" << bookPath;
            return QString();
        }
        directory = book + QLatin1Char('/');
    }
    // The file is named after the card's UID, the layout other vCard programs
    // expect; a UID that is no portable file name, or whose file exists, gets a
    // fresh name instead.
    const QString uid = card.uid();
    QString relativePath = directory
        + (isFileNameSafe(uid) ? uid : QUuid::createUuid().toString(QUuid::WithoutBraces))
        + QLatin1String(".vcf");
    if (QFileInfo::exists(m_canonicalPath + QLatin1Char('/') + relativePath)) {
        relativePath =
            directory + QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1String(".vcf");
    }
    QString key;
    const Edit edit = [&](VCardDocument *document, const QStringList &, QString *error) {
        document->appendCard(card);
        key = VCardUri::cardKeys(*document).value(0);
        if (key.isEmpty()) {
            *error = QStringLiteral("Not adding a card that cannot be named");
            return false;
        }
        return true;
    };
    if (!changeFile(relativePath, FileMode::New, edit, nullptr)) {
        return QString();
    }
    return VCardUri::contactUri(relativePath, key);
}

QStringList VCardFolder::leftoverTemporaryFiles() const
{
    QStringList directories;
    scan(&directories, ScanDetail::Names);
    QStringList files;
    for (const QString &directory : qAsConst(directories)) {
        const QString prefix = directory == m_canonicalPath
            ? QString()
            : directory.mid(m_canonicalPath.size() + 1) + QLatin1Char('/');
        for (const QString &name : leftoverTemporaryFilesIn(directory)) {
            files.append(prefix + name);
        }
    }
    return files;
}

bool VCardFolder::checkWritable(const QString &relativePath, QString *error) const
{
    const QString target = resolve(relativePath);
    if (target.isEmpty()) {
        *error = QStringLiteral("it names no file of the vCard folder");
        return false;
    }
    const QString directory = QFileInfo(target).absolutePath();
    const FolderLock lock(directory);
    if (!lock.isLocked()) {
        *error = QStringLiteral("cannot lock its folder: %1").arg(lock.errorString());
        return false;
    }
    QByteArray data;
    if (!read(relativePath, &data)) {
        *error = QStringLiteral("it cannot be read");
        return false;
    }
    // A change writes a temporary file beside it and renames that over it: the
    // folder must take a new file, which a permission check alone cannot tell
    // (a file system mounted read-only, a full table of files).
    QByteArray probe = QFile::encodeName(directory + QLatin1String("/.")
                                         + QFileInfo(target).fileName() + QLatin1String(".XXXXXX"));
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("its folder takes no new file: %1").arg(errnoText(errno));
        return false;
    }
    ::close(fd);
    ::unlink(probe.constData());
    struct stat info;
    if (::stat(QFile::encodeName(target).constData(), &info) == 0 && info.st_uid != ::geteuid()
        && ::geteuid() != 0) {
        *error =
            QStringLiteral("it belongs to user %1, and a changed file could not keep its owner")
                .arg(info.st_uid);
        return false;
    }
    return true;
}

void VCardFolder::setBeforeCommitHook(const std::function<void(const QString &target)> &hook)
{
    beforeCommitHook() = hook;
}
