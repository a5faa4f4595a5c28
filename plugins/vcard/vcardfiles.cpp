#include "vcardfiles.h"

#include "vcard_debug.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThread>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace VCardFiles
{

QString errnoText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

FolderLock::FolderLock(const QString &directory)
{
    const QByteArray path = QFile::encodeName(directory + QLatin1String("/.amity-lock"));
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        m_error = errnoText(errno);
        return;
    }
    // Polled rather than blocking, so that a process that hangs while it holds
    // the lock costs the others an error instead of their whole session.
    QElapsedTimer waited;
    waited.start();
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK || waited.elapsed() > TimeoutMs) {
            m_error = error == EWOULDBLOCK ? QStringLiteral("another program holds its lock")
                                           : errnoText(error);
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        QThread::msleep(2);
    }
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0) {
        ::close(m_fd); // releases the lock
    }
}

namespace
{

// Whether @p name is one that writeFileSafely() gives its temporary files:
// "." and the card file's name, then "." and the six letters or digits of mkostemp().
bool isTemporaryFileName(const char *name)
{
    static const int Suffix = 7; // ".XXXXXX"
    const auto length = int(std::strlen(name));
    if (name[0] != '.' || length < 1 + 5 + Suffix || name[length - Suffix] != '.') {
        return false;
    }
    for (int i = length - Suffix + 1; i < length; ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return qstrnicmp(name + length - Suffix - 4, ".vcf", 4) == 0;
}

} // namespace

// The temporary files in @p directory that writes which never finished (the
// writer killed, the machine stopped) left behind: named as writeFileSafely()
// names them and unchanged for longer than any writer may hold the folder's
// lock, so that no write still under way is among them. Names only, sorted.
QStringList leftoverTemporaryFilesIn(const QString &directory)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir) {
        return names;
    }
    const qint64 now = qint64(::time(nullptr));
    while (const struct dirent *item = ::readdir(dir)) {
        if (!isTemporaryFileName(item->d_name)) {
            continue;
        }
        struct stat info;
        if (::fstatat(::dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode)
            && now - qint64(info.st_mtim.tv_sec) > FolderLock::TimeoutMs / 1000) {
            names.append(QFile::decodeName(item->d_name));
        }
    }
    ::closedir(dir);
    names.sort();
    return names;
}

namespace
{

// Whether @p directory is to be looked through for leftovers now: once per
// folder and process within the lock's timeout. A temporary file becomes a
// leftover only after that long anyway, and a book written card after card (an
// import of thousands) would otherwise read its whole folder on every write,
// which made the writes together grow with the square of the book.
bool leftoverSweepIsDue(const QString &directory)
{
    static QMutex mutex;
    static QHash<QString, QElapsedTimer> lastSweeps;
    const QMutexLocker locker(&mutex);
    QElapsedTimer &last = lastSweeps[directory];
    if (last.isValid() && !last.hasExpired(FolderLock::TimeoutMs)) {
        return false;
    }
    last.start();
    return true;
}

} // namespace

// Removes what leftoverTemporaryFilesIn() finds in @p directory; called with
// the folder's lock held, so that no other writer is at work there.
void removeLeftoverTemporaryFiles(const FolderLock &lock, const QString &directory)
{
    Q_ASSERT(lock.isLocked());
    if (!leftoverSweepIsDue(directory)) {
        return;
    }
    for (const QString &name : leftoverTemporaryFilesIn(directory)) {
        const QString path = directory + QLatin1Char('/') + name;
        if (::unlink(QFile::encodeName(path).constData()) == 0) {
            qCInfo(VCARD_LOG) << "Removed" << path << "(left behind by a write that never ended)";
        } else {
            qCWarning(VCARD_LOG) << "Cannot remove" << path
                                 << "(left behind by a write that never ended):"
                                 << errnoText(errno);
        }
    }
}

void setStat(VCardFolder::Entry *entry, const struct stat &info)
{
    entry->size = info.st_size;
    entry->modified = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    entry->device = quint64(info.st_dev);
    entry->inode = quint64(info.st_ino);
    entry->links = quint64(info.st_nlink);
}

namespace
{

// The name of a folder entry, and whether the file-name encoding represents
// it (encoding the name gives these bytes back).
QString fileName(const QByteArray &raw, bool *representable)
{
    // Plain ASCII reads the same in every file-name encoding, and most names are.
    if (std::all_of(raw.cbegin(), raw.cend(), [](char c) { return uchar(c) < 0x80; })) {
        *representable = true;
        return QString::fromLatin1(raw);
    }
    const QString name = QFile::decodeName(raw);
    *representable = QFile::encodeName(name) == raw;
    return name;
}

// @p prefix followed by the plain ASCII @p name of @p length bytes.
QString withAsciiName(const QString &prefix, const char *name, std::size_t length)
{
    QString path(int(prefix.size() + qsizetype(length)), Qt::Uninitialized);
    QChar *end = std::copy(prefix.cbegin(), prefix.cend(), path.begin());
    std::transform(name, name + length, end, [](char c) { return QLatin1Char(c); });
    return path;
}

// The name of an entry of @p directory, or a null string, after one warning,
// for a name the file-name encoding cannot represent: such a file could not be
// opened again by its name.
QString readableEntryName(const QByteArray &raw, const QString &directory)
{
    bool representable = false;
    const QString name = fileName(raw, &representable);
    if (representable) {
        return name;
    }
    qCWarning(VCARD_LOG)
        << "Skipping" << QString::fromLatin1(raw.toPercentEncoding("/")) << "in" << directory
        << ": its name is not valid in the file-name encoding; rename it to read its cards";
    return QString();
}

} // namespace

// The .vcf files (regular ones, not hidden) and, with @p withFolders, the
// folders of the open folder @p fd, at @p path and @p relativeDirectory in the
// tree, sorted by name; false when it cannot be listed. Read with readdir()
// rather than QDir: the raw names show which ones the file-name encoding
// cannot represent, and a large folder costs no call per file when the
// listing tells each entry's type. With @p examine, or where it does not,
// each entry is examined without following a link (links, FIFOs, sockets and
// devices are left out either way).
bool listFolder(int fd, const QString &path, const QString &relativeDirectory, bool examine,
                bool withFolders, QVector<ListedEntry> *entries)
{
    // The listing gets a descriptor of its own, since closing it closes that;
    // the caller's stays open, for the folder's files.
    const int listing = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR *dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0) {
            ::close(listing);
        }
        return false;
    }
    // Each entry is named by its relative path at once, one string per file
    // less to make; the paths share the folder's prefix, so they sort as the
    // names do.
    const QString prefix =
        relativeDirectory.isEmpty() ? QString() : relativeDirectory + QLatin1Char('/');
    while (const struct dirent *item = ::readdir(dir)) {
        const char *rawName = item->d_name;
        if (rawName[0] == '.') {
            continue; // hidden, and "." and ".."
        }
        const auto length = std::strlen(rawName);
        // Plain ASCII reads the same in every file-name encoding, and most names are.
        const bool ascii =
            std::all_of(rawName, rawName + length, [](char c) { return uchar(c) < 0x80; });
        QString name;
        if (!ascii) {
            name = readableEntryName(QByteArray(rawName, int(length)), path);
            if (name.isNull()) {
                continue;
            }
        }
        ListedEntry child;
        if (!examine && (item->d_type == DT_REG || item->d_type == DT_DIR)) {
            child.isDirectory = item->d_type == DT_DIR;
            child.entry.size = -1;
        } else if (examine || item->d_type == DT_UNKNOWN) {
            struct stat info;
            if (::fstatat(fd, rawName, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            child.isDirectory = S_ISDIR(info.st_mode);
            if (!child.isDirectory && !S_ISREG(info.st_mode)) {
                continue;
            }
            setStat(&child.entry, info);
        } else {
            continue;
        }
        const bool isCardFile = ascii
            ? length >= 4 && qstrnicmp(rawName + length - 4, ".vcf", 4) == 0
            : name.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive);
        if (child.isDirectory ? !withFolders : !isCardFile) {
            continue;
        }
        child.relativePath = ascii ? withAsciiName(prefix, rawName, length) : prefix + name;
        child.rawName = QByteArray(rawName, int(length));
        entries->append(std::move(child));
    }
    ::closedir(dir);
    std::sort(entries->begin(), entries->end(), [](const ListedEntry &a, const ListedEntry &b) {
        return a.relativePath < b.relativePath;
    });
    return true;
}

namespace
{

mode_t newFileMode()
{
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *next = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

} // namespace

// Called right before a written file takes its place; see VCardFolder::setBeforeCommitHook().
std::function<void(const QString &)> &beforeCommitHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

namespace
{

// Gives the new file @p fd the owner and group of the file it replaces,
// @p old: a file of another user must not become the editor's own. False,
// with @p error set, when the system does not allow it (only root may give a
// file away, and others only to a group of their own).
bool keepOwner(int fd, const struct stat &old, QString *error)
{
    struct stat fresh;
    if (::fstat(fd, &fresh) != 0) {
        *error = errnoText(errno);
        return false;
    }
    if (fresh.st_uid == old.st_uid && fresh.st_gid == old.st_gid) {
        return true;
    }
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        *error = QStringLiteral("its owner (user %1, group %2) cannot be kept: %3")
                     .arg(old.st_uid)
                     .arg(old.st_gid)
                     .arg(errnoText(errno));
        return false;
    }
    return true;
}

} // namespace

// Writes @p data to @p target through a temporary file beside it. Every step
// is checked: the write, the flush to disk, the size of what was written and
// the close; only then is the temporary file renamed over @p target (or, for a
// new file, linked to it, which fails rather than replace a file that
// appeared meanwhile). The new file keeps the mode, owner and group of the
// one it replaces; a rename gives the name a new file, so other names (hard
// links) of the old one keep the old text. On any failure the temporary file
// is removed and @p target is as it was.
bool writeFileSafely(const QString &target, const QByteArray &data, bool isNew, QString *error)
{
    const QFileInfo info(target);
    QByteArray temporary = QFile::encodeName(info.absolutePath() + QLatin1String("/.")
                                             + info.fileName() + QLatin1String(".XXXXXX"));
    const QByteArray targetName = QFile::encodeName(target);
    struct stat old;
    const bool replaces = !isNew && ::stat(targetName.constData(), &old) == 0;
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = errnoText(errno);
        return false;
    }
    if (replaces && !keepOwner(fd, old, error)) {
        ::close(fd);
        ::unlink(temporary.constData());
        return false;
    }
    const mode_t mode = replaces ? (old.st_mode & 07777) : newFileMode();
    struct stat written;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data) && ::fsync(fd) == 0
        && ::fstat(fd, &written) == 0;
    int failure = errno;
    if (ok && written.st_size != data.size()) {
        ok = false;
        failure = EIO;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && beforeCommitHook()) {
        beforeCommitHook()(target);
    }
    if (ok) {
        if (isNew) {
            ok = ::link(temporary.constData(), targetName.constData()) == 0;
            failure = errno;
            ::unlink(temporary.constData());
        } else {
            ok = ::rename(temporary.constData(), targetName.constData()) == 0;
            failure = errno;
        }
    }
    if (!ok) {
        ::unlink(temporary.constData());
        *error = errnoText(failure);
        return false;
    }
    return true;
}

} // namespace VCardFiles
