#ifndef AMITY_VCARDFILES_H
#define AMITY_VCARDFILES_H

#include "vcardfolder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

#include <sys/stat.h>

// The POSIX file layer under VCardFolder: the folder lock, listing an open
// folder, the temporary files of unfinished writes and the checked atomic
// write. Everything here works on paths and descriptors it is given; which
// paths lie inside the folder, and so may be touched at all, is decided by
// VCardFolder before it calls in.
namespace VCardFiles
{

// The system's text for the error number @p error.
QString errnoText(int error);

// The advisory lock of one folder of cards, held from construction to
// destruction. It lives on a hidden file of its own that is never removed or
// replaced: a lock on a card file itself would be lost whenever that file is
// replaced by renaming a new one over it.
class FolderLock
{
public:
    explicit FolderLock(const QString &directory);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    bool isLocked() const
    {
        return m_fd >= 0;
    }
    QString errorString() const
    {
        return m_error;
    }

    static const int TimeoutMs = 10000;

private:
    int m_fd = -1;
    QString m_error;
};

// The temporary files that writes which never finished left in @p directory
// (names only, sorted).
QStringList leftoverTemporaryFilesIn(const QString &directory);
// Removes them; @p lock is the folder's lock, held meanwhile.
void removeLeftoverTemporaryFiles(const FolderLock &lock, const QString &directory);

// Fills in the size, time and identity of @p entry from @p info.
void setStat(VCardFolder::Entry *entry, const struct stat &info);

// A card file or a folder that a scan found in a folder.
struct ListedEntry
{
    QString relativePath;
    QByteArray rawName;
    bool isDirectory = false;
    VCardFolder::Entry entry;
};

// The .vcf files and, with @p withFolders, the folders of the open folder @p fd,
// sorted by name; false when it cannot be listed.
bool listFolder(int fd, const QString &path, const QString &relativeDirectory, bool examine,
                bool withFolders, QVector<ListedEntry> *entries);

// The hook VCardFolder::setBeforeCommitHook() sets.
std::function<void(const QString &)> &beforeCommitHook();

// Writes @p data to @p target through a checked temporary file renamed (or,
// when @p isNew, linked) into place; false with @p error set, @p target untouched.
bool writeFileSafely(const QString &target, const QByteArray &data, bool isNew, QString *error);

} // namespace VCardFiles

#endif
