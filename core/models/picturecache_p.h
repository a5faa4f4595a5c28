#ifndef AMITY_PICTURECACHE_P_H
#define AMITY_PICTURECACHE_P_H

#include <QPixmap>
#include <QUrl>

namespace Amity
{

// The pictures that contacts name by a local file URL, loaded safely and
// kept for later calls.
//
// A data source hands out whatever URL its contact holds, so the file may be a
// FIFO or a device, whose reading blocks or never ends, or be huge. Only a
// regular file of at most MaxFileBytes is read, opened without blocking and
// checked again once open, so that a file swapped for a FIFO in between is
// refused too. An image whose header reports more than MaxPixels pixels is
// decoded scaled down to that many, keeping its aspect ratio; one whose size
// is unknown before decoding is refused, and so is one of more than four times
// MaxPixels in a format that can only be decoded in full before scaling.
//
// Item views ask for a picture on every repaint: a file is read again only
// when its modification time, size or inode changed, which costs one stat()
// per call. The cache is bounded by CacheBytes of decoded pixels, the least
// recently used pictures going first; a refused or unreadable file is
// remembered too, so it is not read again on every call either.
//
// Used from the thread of the models (the application's main thread) only:
// pixmaps belong to that thread.
class PictureCache
{
public:
    static constexpr qint64 MaxFileBytes = 20 * 1024 * 1024;
    static constexpr qint64 MaxPixels = 8 * 1024 * 1024;
    static constexpr qint64 CacheBytes = 64 * 1024 * 1024;

    // The picture in the local file @p url, or a null pixmap when it is no
    // local file or cannot be used.
    static QPixmap pixmap(const QUrl &url);
};

} // namespace Amity

#endif
