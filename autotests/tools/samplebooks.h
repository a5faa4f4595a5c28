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
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/amity");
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
    return copyTree(samples + QStringLiteral("/personal"),
                    vcardFolder() + QStringLiteral("/personal"))
        && copyTree(samples + QStringLiteral("/work"), vcardFolder() + QStringLiteral("/work"));
}

/**
 * Like install(), but laid out as sync tools write address books: every card
 * in a file of its own, named after its UID (or its place when it has none).
 */
inline bool installOneCardPerFile(const QString &samples)
{
    if (!install(samples)) {
        return false;
    }
    QDirIterator it(vcardFolder(), {QStringLiteral("*.vcf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext()) {
        files.append(it.next());
    }
    for (const QString &path : qAsConst(files)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QByteArray data = file.readAll();
        file.close();
        QList<QByteArray> cards;
        qsizetype begin = 0;
        while ((begin = data.indexOf("BEGIN:VCARD", begin)) >= 0) {
            const qsizetype end = data.indexOf("END:VCARD", begin);
            const qsizetype lineEnd = end < 0 ? -1 : data.indexOf('\n', end);
            const qsizetype stop = lineEnd < 0 ? data.size() : lineEnd + 1;
            cards.append(data.mid(begin, stop - begin));
            begin = stop;
        }
        if (cards.size() < 2) {
            continue;
        }
        const QString folder = QFileInfo(path).absolutePath();
        for (qsizetype i = 0; i < cards.size(); ++i) {
            QString uid;
            for (const QByteArray &line : cards.at(i).split('\n')) {
                if (line.startsWith("UID:")) {
                    uid = QString::fromUtf8(line.mid(4).trimmed())
                              .replace(QLatin1Char(':'), QLatin1Char('-'));
                }
            }
            const QString name = uid.isEmpty()
                ? QStringLiteral("%1-%2").arg(QFileInfo(path).completeBaseName()).arg(i)
                : uid;
            QFile out(folder + QLatin1Char('/') + name + QStringLiteral(".vcf"));
            if (out.exists() || !out.open(QIODevice::WriteOnly)
                || out.write(cards.at(i)) != cards.at(i).size()) {
                return false;
            }
        }
        if (!QFile::remove(path)) {
            return false;
        }
    }
    return true;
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
