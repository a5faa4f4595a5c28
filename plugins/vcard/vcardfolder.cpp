#include "vcardfolder.h"

#include "vcard.h"
#include "vcard_debug.h"
#include "vcarddocument.h"
#include "vcardparser.h"
#include "vcarduri.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    return !m_canonicalPath.isEmpty() && canonicalPath.startsWith(m_canonicalPath + QLatin1Char('/'));
}

QVector<VCardFolder::Entry> VCardFolder::scan(QStringList *directories) const
{
    QVector<Entry> entries;
    if (!m_canonicalPath.isEmpty()) {
        scanDirectory(m_canonicalPath, &entries, directories);
    }
    return entries;
}

void VCardFolder::scanDirectory(const QString &directory, QVector<Entry> *entries, QStringList *directories) const
{
    if (!QFileInfo(directory).isDir()) {
        return; // removed while the folder was being read
    }
    if (directories) {
        directories->append(directory);
    }
    // Without QDir::System, FIFOs, sockets, devices and dangling links are not listed.
    const QFileInfoList children =
        QDir(directory).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &child : children) {
        if (child.isSymLink()) {
            // A link is followed only to a file inside the folder; links to folders
            // are never followed, which also rules out cycles.
            if (child.isDir() || !isInside(child.canonicalFilePath())) {
                continue;
            }
        }
        if (child.isDir()) {
            scanDirectory(child.filePath(), entries, directories);
        } else if (child.isFile() && child.suffix().compare(QLatin1String("vcf"), Qt::CaseInsensitive) == 0) {
            Entry entry;
            entry.relativePath = child.filePath().mid(m_canonicalPath.size() + 1);
            entry.size = child.size();
            entry.modified = child.lastModified();
            entries->append(entry);
        }
    }
}

VCardFolder::Entry VCardFolder::entry(const QString &relativePath) const
{
    Entry entry;
    const QString canonical = resolve(relativePath);
    if (!canonical.isEmpty()) {
        const QFileInfo info(canonical);
        entry.relativePath = relativePath;
        entry.size = info.size();
        entry.modified = info.lastModified();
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

bool VCardFolder::read(const QString &relativePath, QByteArray *data) const
{
    const QString canonical = resolve(relativePath);
    if (canonical.isEmpty()) {
        return false;
    }
    // Opened without blocking and checked on the open descriptor: the path may have
    // been replaced by a FIFO or a device since it was listed.
    const int fd = ::open(QFile::encodeName(canonical).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT) {
            qCWarning(VCARD_LOG) << "Cannot read the vCard file" << canonical << ":" << QString::fromLocal8Bit(strerror(error));
        }
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    if (info.st_size > MaxFileBytes) {
        ::close(fd);
        qCWarning(VCARD_LOG) << "Skipping the vCard file" << canonical << "of" << qint64(info.st_size)
                             << "bytes, more than" << MaxFileBytes;
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    *data = file.read(MaxFileBytes + 1);
    return data->size() <= MaxFileBytes;
}

bool VCardFolder::writeFile(const QString &canonicalPath, const QByteArray &data) const
{
    QSaveFile file(canonicalPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        qCWarning(VCARD_LOG) << "Cannot write the vCard file" << canonicalPath << ":" << file.errorString();
        return false;
    }
    return true;
}

bool VCardFolder::loadForChange(const QString &contactUri, QString *relativePath, QString *canonicalPath,
                                VCardDocument *document, int *cardIndex) const
{
    QString cardKey;
    if (!VCardUri::split(contactUri, relativePath, &cardKey)) {
        qCWarning(VCARD_LOG) << "Refusing the contact URI" << contactUri << ": it names no file of the vCard folder";
        return false;
    }
    *canonicalPath = resolve(*relativePath);
    if (canonicalPath->isEmpty()) {
        qCWarning(VCARD_LOG) << "Refusing the contact URI" << contactUri << ": it names no file of the vCard folder"
                             << m_path;
        return false;
    }
    QByteArray data;
    if (!read(*relativePath, &data)) {
        qCWarning(VCARD_LOG) << "Cannot read the vCard file" << *canonicalPath;
        return false;
    }
    *document = VCardParser::parse(data);
    if (document->hasErrors()) {
        qCWarning(VCARD_LOG) << "Not changing the vCard file" << *canonicalPath
                             << "because parts of it cannot be parsed:" << document->errors().join(QLatin1String("; "));
        return false;
    }
    *cardIndex = VCardUri::cardKeys(*document).indexOf(cardKey);
    if (*cardIndex < 0) {
        qCWarning(VCARD_LOG) << "No card" << contactUri << "in the vCard file" << *canonicalPath;
        return false;
    }
    return true;
}

bool VCardFolder::updateCard(const QString &contactUri, const std::function<bool(VCard *)> &change, VCard *updated)
{
    QString relativePath;
    QString canonicalPath;
    VCardDocument document;
    int index = -1;
    if (!loadForChange(contactUri, &relativePath, &canonicalPath, &document, &index)) {
        return false;
    }
    VCard card = document.card(index);
    if (!change(&card)) {
        return false;
    }
    if (!card.isModified()) {
        *updated = card;
        return true;
    }
    document.setCard(index, card);
    const QByteArray data = document.toByteArray();
    if (!writeFile(canonicalPath, data)) {
        return false;
    }
    // Parsed again so that the card carries the source bytes it now has on disk.
    *updated = VCardParser::parse(data).card(index);
    return true;
}

bool VCardFolder::removeCard(const QString &contactUri)
{
    QString relativePath;
    QString canonicalPath;
    VCardDocument document;
    int index = -1;
    if (!loadForChange(contactUri, &relativePath, &canonicalPath, &document, &index)) {
        return false;
    }
    document.removeCard(index);
    const QByteArray data = document.toByteArray();
    if (document.cardCount() == 0 && data.trimmed().isEmpty()) {
        if (!QFile::remove(canonicalPath)) {
            qCWarning(VCARD_LOG) << "Cannot remove the vCard file" << canonicalPath;
            return false;
        }
    } else if (!writeFile(canonicalPath, data)) {
        return false;
    }
    Q_EMIT fileWritten(relativePath, QString());
    return true;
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
        if (!VCardUri::isPlainRelativePath(book + QLatin1String("/x.vcf")) || book.contains(QLatin1Char('/'))
            || book.startsWith(QLatin1Char('.'))) {
            qCWarning(VCARD_LOG) << "Not adding a contact to the address book" << book << ": not a folder name";
            return QString();
        }
        const QString bookPath = m_canonicalPath + QLatin1Char('/') + book;
        const QFileInfo bookInfo(bookPath);
        if ((bookInfo.exists() && (!bookInfo.isDir() || bookInfo.isSymLink())) || !QDir().mkpath(bookPath)) {
            qCWarning(VCARD_LOG) << "Cannot use the address book folder" << bookPath;
            return QString();
        }
        directory = book + QLatin1Char('/');
    }
    const QString uid = card.uid();
    QString relativePath = directory + (isFileNameSafe(uid) ? uid : QUuid::createUuid().toString(QUuid::WithoutBraces))
        + QLatin1String(".vcf");
    if (QFileInfo::exists(m_canonicalPath + QLatin1Char('/') + relativePath)) {
        relativePath = directory + QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1String(".vcf");
    }
    const QString path = m_canonicalPath + QLatin1Char('/') + relativePath;
    if (QFileInfo::exists(path)) {
        return QString();
    }
    VCardDocument document;
    document.appendCard(card);
    const QByteArray data = document.toByteArray();
    if (!writeFile(path, data)) {
        return QString();
    }
    const QStringList keys = VCardUri::cardKeys(VCardParser::parse(data));
    if (keys.value(0).isEmpty()) {
        return QString();
    }
    Q_EMIT fileWritten(relativePath, QString());
    return VCardUri::contactUri(relativePath, keys.first());
}

bool VCardFolder::replaceCard(const QString &contactUri, const VCard &card, VCard *updated)
{
    QString relativePath;
    QString canonicalPath;
    VCardDocument document;
    int index = -1;
    if (!loadForChange(contactUri, &relativePath, &canonicalPath, &document, &index)) {
        return false;
    }
    document.setCard(index, card);
    const QByteArray data = document.toByteArray();
    const VCardDocument written = VCardParser::parse(data);
    if (written.hasErrors() || written.cardCount() != document.cardCount()) {
        qCWarning(VCARD_LOG) << "Not replacing the card" << contactUri << ": the file would not parse any more";
        return false;
    }
    if (!writeFile(canonicalPath, data)) {
        return false;
    }
    *updated = written.card(index);
    return true;
}

void VCardFolder::announceWrite(const QString &relativePath, const QString &changedUri)
{
    Q_EMIT fileWritten(relativePath, changedUri);
}
