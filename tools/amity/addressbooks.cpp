/*
 * Treats the folders directly below the vCard folder as address books and works out which book a
 * contact belongs to. names() reads the books from disk, while bookOf() derives one from the
 * contact URI alone, without looking at the disk. bookList() and cardCounts() apply bookOf() to
 * many contacts.
 */
#include "addressbooks.h"

#include <vcarduri.h>

#include <QDir>
#include <QStandardPaths>

#include <algorithm>

namespace AmityTool
{

QString AddressBooks::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/amity/vcards");
}

QStringList AddressBooks::names()
{
    QStringList result = QDir(folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    result.erase(std::remove_if(result.begin(), result.end(),
                                [](const QString &name) { return !isValidName(name); }),
                 result.end());
    return result;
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
    // "work/anna.vcf" is in the book "work"; "anna.vcf" has no slash and so no book, as does a URI
    // that cannot be split.
    return slash < 0 ? QString() : relativePath.left(slash);
}

bool AddressBooks::isValidName(const QString &name)
{
    // Keeps a name to one visible folder: "..", "a/b" and " work" are all refused.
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
    for (const QString &name : names()) {
        // Starting at zero keeps books without cards in the result.
        counts.insert(name, 0);
    }
    for (const QString &uri : contactUris) {
        const QString book = bookOf(uri);
        if (!book.isEmpty()) {
            // A book that names() did not list is added here, counting from zero.
            ++counts[book];
        }
    }
    return counts;
}

} // namespace AmityTool
