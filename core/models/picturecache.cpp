#include "picturecache_p.h"

#include "amitycore_debug.h"

#include <QBuffer>
#include <QByteArray>
#include <QCache>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Amity
{

namespace
{

// What identifies one version of a file: a rewrite or replacement changes at
// least one of these.
struct FileVersion
{
    qint64 size = -1;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    quint64 inode = 0;
    quint64 device = 0;

    bool operator==(const FileVersion &other) const
    {
        return size == other.size && modifiedSeconds == other.modifiedSeconds
            && modifiedNanoseconds == other.modifiedNanoseconds && inode == other.inode
            && device == other.device;
    }
};

FileVersion versionOf(const struct stat &info)
{
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec),
            quint64(info.st_ino), quint64(info.st_dev)};
}

bool isUsableFile(const struct stat &info)
{
    return S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= PictureCache::MaxFileBytes;
}

struct CachedPicture
{
    FileVersion version;
    QPixmap pixmap; // null: the file is not usable
};

QCache<QString, CachedPicture> &cache()
{
    // Costs in KiB, so that the bound fits an int.
    static QCache<QString, CachedPicture> pictures(int(PictureCache::CacheBytes / 1024));
    return pictures;
}

// Reads the whole file, or nothing when it is not a regular file of usable
// size once open. Never blocks on a FIFO or a device: it is opened with
// O_NONBLOCK and refused by its fstat() before anything is read.
bool readFile(const QByteArray &path, QByteArray *contents, FileVersion *version)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && isUsableFile(info);
    if (ok) {
        *version = versionOf(info);
        QFile file;
        // One byte more than allowed, to notice a file that grew meanwhile.
        ok = file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
        if (ok) {
            *contents = file.read(PictureCache::MaxFileBytes + 1);
            ok = !contents->isEmpty() && contents->size() <= PictureCache::MaxFileBytes;
        }
    }
    ::close(fd);
    return ok;
}

QImage decode(QByteArray contents)
{
    QBuffer buffer(&contents);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        return QImage();
    }
    const qint64 pixels = qint64(size.width()) * size.height();
    // A reader that cannot decode scaled decodes in full first.
    if (pixels > 4 * PictureCache::MaxPixels
        && !reader.supportsOption(QImageIOHandler::ScaledSize)) {
        return QImage();
    }
    if (pixels > PictureCache::MaxPixels) {
        const double scale = std::sqrt(double(PictureCache::MaxPixels) / double(pixels));
        reader.setScaledSize(
            QSize(qMax(1, int(size.width() * scale)), qMax(1, int(size.height() * scale))));
    }
    return reader.read();
}

} // namespace

QPixmap PictureCache::pixmap(const QUrl &url)
{
    if (!url.isLocalFile()) {
        return QPixmap();
    }
    const QString path = url.toLocalFile();
    const QByteArray encodedPath = QFile::encodeName(path);
    struct stat info;
    if (path.isEmpty() || ::stat(encodedPath.constData(), &info) != 0) {
        cache().remove(path);
        return QPixmap();
    }
    if (const CachedPicture *cached = cache().object(path)) {
        if (cached->version == versionOf(info)) {
            return cached->pixmap;
        }
    }

    auto *entry = new CachedPicture;
    entry->version = versionOf(info);
    QByteArray contents;
    if (!isUsableFile(info) || !readFile(encodedPath, &contents, &entry->version)) {
        qCDebug(AMITY_LOG) << "Not loading the picture" << path << "- not a regular file of at most"
                           << MaxFileBytes << "bytes";
    } else {
        entry->pixmap = QPixmap::fromImage(decode(contents));
    }
    const QPixmap result = entry->pixmap;
    const qint64 bytes = qint64(result.width()) * result.height() * qMax(1, result.depth() / 8);
    cache().insert(path, entry, int(qMax<qint64>(1, bytes / 1024)));
    return result;
}

} // namespace Amity
