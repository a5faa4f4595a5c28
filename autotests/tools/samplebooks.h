#ifndef AMITY_SAMPLEBOOKS_H
#define AMITY_SAMPLEBOOKS_H

// Puts a fresh copy of the sample address books where the vCard source reads
// them ($XDG_DATA_HOME/amity/vcards, a private folder of the test process) and
// removes the person store, so that every test starts from the samples alone.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

namespace SampleBooks
{

inline QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/amity");
}

inline QString vcardFolder()
{
    return dataFolder() + QStringLiteral("/vcards");
}

inline bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to)) {
        return false;
    }
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target)) {
            return false;
        }
    }
    return true;
}

/** Copies "personal" and "work" from @p samples; false when something could not be copied. */
inline bool install(const QString &samples)
{
    // Only ever below the test's own temporary data folder.
    if (!qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
        return false;
    }
    QDir(dataFolder()).removeRecursively();
    return copyTree(samples + QStringLiteral("/personal"), vcardFolder() + QStringLiteral("/personal"))
        && copyTree(samples + QStringLiteral("/work"), vcardFolder() + QStringLiteral("/work"));
}

/** The number of cards in the sample books. */
inline int cardCount(const QString &samples)
{
    int count = 0;
    QDirIterator it(samples, {QStringLiteral("*.vcf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        while (!file.atEnd()) {
            if (file.readLine().trimmed().compare("BEGIN:VCARD", Qt::CaseInsensitive) == 0) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace SampleBooks

#endif
