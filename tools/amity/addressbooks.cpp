/*
 * Maps contacts to address books by the path of their files, and keeps a record of which folders
 * on disk those files were in. Everything is static and worked out afresh from the file system,
 * the settings or the contact URIs, so nothing is cached between calls. A contact URI is first
 * turned into a relative path, and the book is that path's first folder. The second half stores
 * the device and inode of each folder: rememberFolders() writes them, and isRememberedFolder()
 * later compares them with what is found under the same name.
 */
#include "addressbooks.h"

#include "command.h"

#include <vcarduri.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>

namespace AmityTool
{

QString AddressBooks::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/amity/vcards");
}

QStringList AddressBooks::names()
{
    // Without QDir::Hidden hidden folders are not listed, and a missing vCard folder gives an
    // empty list. The filter below then drops names that isValidName() refuses, so each listed
    // book can also be given to --book.
    QStringList result = QDir(folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    result.erase(std::remove_if(result.begin(), result.end(),
                                [](const QString &name) { return !isValidName(name); }),
                 result.end());
    return result;
}

QString AddressBooks::defaultBook()
{
    const QStringList books = names();
    // The default book chosen in Amity People, while it is there.
    const QString chosen = QSettings(QStringLiteral("amity"), QStringLiteral("people"))
                               .value(QStringLiteral("contacts/defaultBook"))
                               .toString();
    // An unset setting reads as an empty string, which names() never contains, so it falls through
    // to the first book just like a chosen book that has been removed.
    if (books.contains(chosen)) {
        return chosen;
    }
    return books.isEmpty() ? QString() : books.constFirst();
}

QString AddressBooks::firstBookName()
{
    return QStringLiteral("contacts");
}

QString AddressBooks::missingBookError(const QString &name)
{
    const QStringList books = names();
    if (books.isEmpty()) {
        return translate("there is no address book \"%1\", nor any other; --create-book "
                         "creates it")
            .arg(name);
    }
    // Both values go into one arg() call, so a "%2" inside the name is not taken for the second
    // placeholder. The books "home" and "work" appear as "home", "work", each in its own quotes.
    return translate("there is no address book \"%1\"; the books are %2 (--create-book "
                     "creates a new one)")
        .arg(name, QLatin1Char('"') + books.join(QLatin1String("\", \"")) + QLatin1Char('"'));
}

QString AddressBooks::relativeFileOf(const QString &contactUri)
{
    QString relativePath;
    QString cardKey;
    if (!VCardUri::split(contactUri, &relativePath, &cardKey)) {
        return QString();
    }
    return relativePath;
}

QString AddressBooks::bookOf(const QString &contactUri)
{
    const QString relativePath = relativeFileOf(contactUri);
    const auto slash = relativePath.indexOf(QLatin1Char('/'));
    // Cuts at the first slash, so "work/team/ann.vcf" belongs to "work". "ann.vcf" has no slash
    // and gives no book, and neither does the empty path of a contact from another source.
    return slash < 0 ? QString() : relativePath.left(slash);
}

bool AddressBooks::isValidName(const QString &name)
{
    // Refusing a leading dot also rules out "." and "..", and refusing slashes keeps the name to a
    // single folder right below the vCard folder. Blanks inside are fine, blanks at the ends are
    // not: "my friends" passes, " work" fails.
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && name.trimmed() == name;
}

QString AddressBooks::bookList(const QStringList &contactUris)
{
    QStringList books;
    for (const QString &uri : contactUris) {
        const QString book = bookOf(uri);
        if (!book.isEmpty() && !books.contains(book)) {
            books.append(book);
        }
    }
    std::sort(books.begin(), books.end());
    return books.join(QLatin1String(", "));
}

QMap<QString, int> AddressBooks::cardCounts(const QStringList &contactUris)
{
    QMap<QString, int> counts;
    // Starting each existing book at 0 makes empty books show up. The loop below can still add a
    // book that names() leaves out, as ++counts[book] starts a missing entry at 0.
    for (const QString &name : names()) {
        counts.insert(name, 0);
    }
    for (const QString &uri : contactUris) {
        const QString book = bookOf(uri);
        if (!book.isEmpty()) {
            ++counts[book];
        }
    }
    return counts;
}

namespace
{
// Both numbers are needed, since inode numbers are unique only within one file system.
struct FolderIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FolderIdentity &other) const
    {
        return device == other.device && inode == other.inode;
    }
};

QString rememberedFoldersFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/amity/vcard-folders");
}

// The folder's identity, when it is a folder that can be listed to the end; a
// dangling link, a file or an unreadable folder has none.
bool identityOf(const QString &path, FolderIdentity *identity)
{
    struct stat status;
    const QByteArray native = QFile::encodeName(path);
    // stat() follows links, so a link to a folder yields the identity of its target.
    if (::stat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    DIR *dir = ::opendir(native.constData());
    if (!dir) {
        return false;
    }
    // readdir() returns null at the end and on an error alike, and only errno tells them apart, so
    // it must be cleared before the loop and read before closedir() can change it.
    errno = 0;
    while (::readdir(dir)) {}
    const bool listed = errno == 0;
    ::closedir(dir);
    // Filled in even when the listing broke off, so callers must go by the return value and not by
    // the identity.
    identity->device = quint64(status.st_dev);
    identity->inode = quint64(status.st_ino);
    return listed;
}

// "DEVICE INODE FOLDER" per line.
QHash<QString, FolderIdentity> readRememberedFolders()
{
    QHash<QString, FolderIdentity> folders;
    QFile file(rememberedFoldersFile());
    if (!file.open(QIODevice::ReadOnly)) {
        return folders;
    }
    while (!file.atEnd()) {
        QByteArray raw = file.readLine();
        // Only the line break is removed; trimming the line would damage a folder name that ends
        // in blanks.
        if (raw.endsWith('\n')) {
            raw.chop(1);
        }
        const QString line = QString::fromUtf8(raw);
        const QString device = line.section(QLatin1Char(' '), 0, 0);
        const QString inode = line.section(QLatin1Char(' '), 1, 1);
        bool deviceOk = false;
        bool inodeOk = false;
        FolderIdentity identity{device.toULongLong(&deviceOk), inode.toULongLong(&inodeOk)};
        if (deviceOk && inodeOk) {
            // Takes everything from the third field on, so a name with blanks survives: "2049 77
            // my friends" gives "my friends". The vCard folder itself is stored with an empty
            // name. Lines whose numbers do not parse are skipped.
            folders.insert(line.section(QLatin1Char(' '), 2), identity);
        }
    }
    return folders;
}

QString folderOfFile(const QString &relativeFile)
{
    // The last slash counts here, unlike in bookOf(): "work/team/ann.vcf" gives "work/team", the
    // folder that really holds the file.
    const auto slash = relativeFile.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relativeFile.left(slash);
}

QString absoluteFolder(const QString &relativeFolder)
{
    return relativeFolder.isEmpty() ? AddressBooks::folder()
                                    : AddressBooks::folder() + QLatin1Char('/') + relativeFolder;
}
} // namespace

void AddressBooks::rememberFolders(const QStringList &contactUris)
{
    // Starts from what is already stored, so folders that none of the given contacts use keep
    // their entries.
    QHash<QString, FolderIdentity> folders = readRememberedFolders();
    bool changed = false;
    QSet<QString> seen;
    for (const QString &uri : contactUris) {
        const QString relativeFile = relativeFileOf(uri);
        if (relativeFile.isEmpty()) {
            continue;
        }
        const QString relativeFolder = folderOfFile(relativeFile);
        if (seen.contains(relativeFolder)) {
            continue;
        }
        // Marked before the folder is examined, so one that cannot be read is tried once and not
        // again for each of its cards.
        seen.insert(relativeFolder);
        FolderIdentity identity;
        // A folder that cannot be listed now keeps the identity stored earlier, if there is one.
        if (!identityOf(absoluteFolder(relativeFolder), &identity)) {
            continue;
        }
        const auto known = folders.constFind(relativeFolder);
        if (known == folders.cend() || !(known.value() == identity)) {
            folders.insert(relativeFolder, identity);
            changed = true;
        }
    }
    if (!changed) {
        return;
    }
    QStringList names = folders.keys();
    // A QHash has no fixed order; sorting gives the same text for the same folders.
    std::sort(names.begin(), names.end());
    QByteArray text;
    for (const QString &name : qAsConst(names)) {
        const FolderIdentity &identity = folders[name];
        text += QByteArray::number(identity.device) + ' ' + QByteArray::number(identity.inode) + ' '
            + name.toUtf8() + '\n';
    }
    // Losing it only keeps rows that could have gone: no need to report a failure.
    QSaveFile file(rememberedFoldersFile());
    // QSaveFile replaces the old file only on commit(), so after a failed or short write the
    // previous record stays whole.
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size()) {
        file.commit();
    }
}

bool AddressBooks::isRememberedFolder(const QString &relativeFolder)
{
    FolderIdentity identity;
    // The folder is examined as it is now and then compared with the record. If a drive is
    // unmounted and its empty mount point remains, the path still exists but the device differs,
    // so the answer is false. A folder that was never recorded gives false as well.
    if (!identityOf(absoluteFolder(relativeFolder), &identity)) {
        return false;
    }
    const QHash<QString, FolderIdentity> folders = readRememberedFolders();
    const auto known = folders.constFind(relativeFolder);
    return known != folders.cend() && known.value() == identity;
}

} // namespace AmityTool
