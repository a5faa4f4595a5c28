#ifndef VCARDFOLDER_H
#define VCARDFOLDER_H

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class VCard;
class VCardDocument;

/**
 * The folder of .vcf files that one vCard source serves: finding the files
 * (recursively, leaving out hidden files and folders), reading them and
 * changing cards in them.
 *
 * Nothing outside the folder is ever read or written: relative paths with "."
 * or ".." are refused, and a path whose canonical form (symbolic links
 * resolved) leaves the folder is neither followed while scanning nor accepted
 * for a change. Only regular files are opened, so a FIFO or a device named
 * *.vcf cannot block or flood the source. Files are written atomically
 * (QSaveFile), and never when they did not parse completely.
 */
class VCardFolder : public QObject
{
    Q_OBJECT
public:
    struct Entry {
        QString relativePath;
        qint64 size = 0;
        QDateTime modified;
    };

    explicit VCardFolder(const QString &path, QObject *parent = nullptr);
    ~VCardFolder() override;

    /** The folder as given, absolute and without a trailing slash. */
    QString path() const;
    /** Creates the folder when it is missing; false when it cannot be made or read. */
    bool ensureExists();
    /** The canonical path of the folder, once ensureExists() succeeded. */
    QString canonicalPath() const;
    /** The absolute path of a file given relative to the folder (not checked). */
    QString absolutePath(const QString &relativePath) const;

    /** Every regular .vcf file under the folder; @p directories receives every folder scanned. */
    QVector<Entry> scan(QStringList *directories = nullptr) const;
    /** The file's size and time, or an entry with an empty path when it is no file inside the folder. */
    Entry entry(const QString &relativePath) const;

    /**
     * The canonical path of @p relativePath when that is a plain relative path
     * naming a regular .vcf file inside the folder; empty otherwise.
     */
    QString resolve(const QString &relativePath) const;

    /** Reads a file of the folder; false when it is not a regular file inside it or is too large. */
    bool read(const QString &relativePath, QByteArray *data) const;

    /**
     * Applies @p change to the card @p contactUri in its file and writes the file
     * back; @p updated receives the card as written. False when the URI names no
     * card of the folder, the file does not parse completely, the change is
     * refused or the file cannot be written.
     */
    bool updateCard(const QString &contactUri, const std::function<bool(VCard *)> &change, VCard *updated);
    /** Removes the card @p contactUri from its file (and the file when nothing else is left). */
    bool removeCard(const QString &contactUri);
    /**
     * Writes @p card into a new file of its own in the subfolder @p book (created
     * when missing; the folder itself when empty), named after the card's UID
     * when that makes a plain file name. Returns its contact URI, or an empty
     * string on failure.
     */
    QString addCard(const VCard &card, const QString &book = QString());
    /** Replaces the card @p contactUri in its file by @p card, as a whole; @p updated receives it as written. */
    bool replaceCard(const QString &contactUri, const VCard &card, VCard *updated);

    /** Emits fileWritten() for a change that was made through updateCard(). */
    void announceWrite(const QString &relativePath, const QString &changedUri);

    /** The largest .vcf file that is read. */
    static const qint64 MaxFileBytes = 64 * 1024 * 1024;

Q_SIGNALS:
    /** This source wrote @p relativePath; @p changedUri is the card it changed in place, if any. */
    void fileWritten(const QString &relativePath, const QString &changedUri);

private:
    bool isInside(const QString &canonicalPath) const;
    void scanDirectory(const QString &directory, QVector<Entry> *entries, QStringList *directories) const;
    bool writeFile(const QString &canonicalPath, const QByteArray &data) const;
    // Reads and parses the file of contactUri; false (with a warning) when it must not be changed.
    bool loadForChange(const QString &contactUri, QString *relativePath, QString *canonicalPath,
                       VCardDocument *document, int *cardIndex) const;

    QString m_path;
    QString m_canonicalPath;
};

#endif
