#ifndef AMITY_VCARDFOLDER_H
#define AMITY_VCARDFOLDER_H

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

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
 * *.vcf cannot block or flood the source.
 *
 * Every change goes through changeFile(): it holds the advisory lock of the
 * file's folder (a hidden lock file there, shared by every process that uses
 * this class) for the whole read-modify-write cycle, re-reads the file under
 * the lock and applies only its own change to what it read. A file that did
 * not parse completely is never written, nor is a result that does not parse
 * back to exactly the intended cards. The new text goes to a temporary file
 * whose every step (write, flush, size, close) is checked before it is renamed
 * over the old one, so a failure (a full disk, say) leaves the old file as it
 * was and nothing behind.
 *
 * The first time a file is written, each card without a UID gets one equal to
 * its current card key ("card-N"): its contact URI stays what it was, and no
 * later insertion, deletion or reordering of cards can hand that URI to
 * another card.
 */
class VCardFolder : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        QString relativePath;
        qint64 size = 0;
        // The time of the last change, in nanoseconds since the epoch: a plain
        // number, since a date in local time costs a time-zone look-up.
        qint64 modified = 0;
        // The file itself: two names with the same device and inode are hard
        // links to one file. Zero until the file was examined.
        quint64 device = 0;
        quint64 inode = 0;
        // The number of names the file has; zero until the file was examined.
        quint64 links = 0;
    };

    /** How much scan() finds out about each file. */
    enum class ScanDetail {
        Full, ///< size, time and identity of each file
        /**
         * Only the names, as the folder lists them: no call per file. Size,
         * time and identity come from read() on the open file instead.
         */
        Names,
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

    /**
     * Every regular .vcf file under the folder; @p directories receives every
     * folder scanned (absolute paths). Symbolic links are not followed: a link
     * to a file inside the folder would show that file's cards twice, and one
     * to anything outside it must not be read. A name that is not valid in the
     * file-name encoding is skipped with a warning.
     */
    QVector<Entry> scan(QStringList *directories = nullptr,
                        ScanDetail detail = ScanDetail::Full) const;
    /**
     * The files of one folder, @p relativeDirectory (empty for the top), and
     * with @p recursive those of the folders below it, as scan() finds them.
     */
    QVector<Entry> scanDirectory(const QString &relativeDirectory, bool recursive,
                                 QStringList *directories,
                                 ScanDetail detail = ScanDetail::Full) const;
    /**
     * Whether the folder holds more than @p maxFiles .vcf files (as scan()
     * finds them), or more than @p maxBytes bytes in them. Counting stops at
     * the limits, and the files are examined only when there are no more of
     * them than @p maxFiles: a large folder costs little here.
     */
    bool holdsMoreThan(int maxFiles, qint64 maxBytes) const;
    /**
     * One folder of the tree held open while its files are read: they are then
     * opened by name within it, which costs the system one name to look up
     * rather than the whole path, and needs no check that the file lies inside
     * the folder, since the folder itself was reached one real folder at a time.
     */
    class OpenDirectory
    {
    public:
        /** Takes over the descriptor @p fd and closes it when destroyed. */
        explicit OpenDirectory(int fd);
        ~OpenDirectory();
        OpenDirectory(const OpenDirectory &) = delete;
        OpenDirectory &operator=(const OpenDirectory &) = delete;

        /** The open folder. */
        int descriptor() const;
        /**
         * @p directory opened once more, with a descriptor of its own: threads
         * that open files relative to one shared descriptor contend for it in
         * the system. @p directory itself when that fails.
         */
        static std::shared_ptr<const OpenDirectory>
        reopened(const std::shared_ptr<const OpenDirectory> &directory);

    private:
        const int m_fd;
    };

    /** A file that scanOpen() found: its folder, held open, its name there and its entry. */
    struct ScannedFile
    {
        std::shared_ptr<const OpenDirectory> directory;
        QByteArray name;
        Entry entry;
    };

    /**
     * Every regular .vcf file under the folder, in the order scan() gives them,
     * handed to @p found one at a time while the scan goes on, so that they can
     * be read before it ends; @p found returns false to stop it. Only the names
     * are read, as with ScanDetail::Names. Each folder is opened by name within
     * the one above it and never through a symbolic link, and is held open for
     * readScanned(): a folder on the way that is swapped for a link meanwhile
     * leads nowhere else.
     */
    void scanOpen(const std::function<bool(ScannedFile &&file)> &found,
                  QStringList *directories) const;
    /**
     * Reads a file that scanOpen() found, by its name in its open folder; as
     * read() otherwise, and with the same results.
     */
    bool readScanned(const ScannedFile &file, QByteArray *data, Entry *found) const;

    /** The file's size and time, or an entry with an empty path when it is no file inside the
     * folder. */
    Entry entry(const QString &relativePath) const;

    /**
     * The canonical path of @p relativePath when that is a plain relative path
     * naming a regular .vcf file inside the folder; empty otherwise.
     */
    QString resolve(const QString &relativePath) const;

    /**
     * Reads a file of the folder; false when it is not a regular file inside it
     * or is too large. @p found, when given, receives the size, time and
     * identity of the file that was read (from the open file, so they belong
     * to exactly these bytes).
     */
    bool read(const QString &relativePath, QByteArray *data, Entry *found = nullptr) const;

    /**
     * A change of the cards of one file, made under the lock. @p document holds
     * the file as just read (empty for a new file), @p keys the card key of each
     * of its cards. Returns false with @p error set to refuse the change.
     */
    typedef std::function<bool(VCardDocument *document, const QStringList &keys, QString *error)>
        Edit;

    /** Whether changeFile() may create the file or must find it. */
    enum class FileMode {
        Existing,
        New
    };

    /**
     * The one way cards are written: locks the folder of @p relativePath,
     * reads and parses the file, gives its UID-less cards their UIDs, applies
     * @p edit, checks that the result parses back to the edited cards and
     * writes it (or removes the file when no card and no text is left). On
     * success @p written receives the text now on disk (empty when the file
     * was removed) and fileWritten() is emitted with @p changedUri. False, with
     * one warning and the file untouched, on any failure.
     */
    bool changeFile(const QString &relativePath, FileMode mode, const Edit &edit,
                    QByteArray *written, const QString &changedUri = QString());

    /**
     * How the source last saw a card: set by the monitor so that deleting or
     * changing a card that another program changed since then is refused.
     */
    void
    setKnownCardLookup(const std::function<bool(const QString &contactUri, VCard *card)> &lookup);

    /**
     * Applies @p change to the card @p contactUri in its file and writes the file
     * back; @p updated receives the card as written. @p expected, when it is a
     * card read before, must still match the card in the file. False when the
     * URI names no card of the folder, the card changed since @p expected was
     * read, the file does not parse completely, the change is refused or the
     * file cannot be written.
     */
    bool updateCard(const QString &contactUri, const VCard &expected,
                    const std::function<bool(VCard *)> &change, VCard *updated);
    /**
     * Removes the card @p contactUri from its file (and the file when nothing
     * else is left); refused when the card differs from how the source last saw it.
     */
    bool removeCard(const QString &contactUri);
    /**
     * Writes @p card into a new file of its own in the subfolder @p book (created
     * when missing; the folder itself when empty), named after the card's UID
     * when that makes a plain file name. Returns its contact URI, or an empty
     * string on failure.
     */
    QString addCard(const VCard &card, const QString &book = QString());

    /**
     * The temporary files, as paths relative to the folder, that writes which
     * never finished left beside the card files (each a whole copy of a file):
     * unchanged for longer than any writer may hold a folder's lock. The next
     * change of a file in the same folder removes them.
     */
    QStringList leftoverTemporaryFiles() const;

    /**
     * Whether a change of @p relativePath could be written now: its folder can
     * be locked, the file read and a new file made beside it, and the file
     * could keep its owner. False with @p error set otherwise. Nothing is
     * changed; a later write can still fail (a disk that fills meanwhile).
     */
    bool checkWritable(const QString &relativePath, QString *error) const;

    /**
     * For tests: @p hook is called with the path of each written file right
     * before it takes its place (by link() for a new file, by rename() over
     * the old one otherwise), so that a test can act as another program would
     * at that moment. An empty function removes it.
     */
    static void setBeforeCommitHook(const std::function<void(const QString &target)> &hook);

    /** The largest .vcf file that is read. */
    static const qint64 MaxFileBytes = 64 * 1024 * 1024;

Q_SIGNALS:
    /** This source wrote @p relativePath; @p changedUri is the card it changed in place, if any. */
    void fileWritten(const QString &relativePath, const QString &changedUri);

private:
    bool isInside(const QString &canonicalPath) const;
    void scanInto(const QString &relativeDirectory, bool recursive, ScanDetail detail,
                  QVector<Entry> *entries, QStringList *directories) const;
    // Scans one open folder for scanOpen(); false once @p found stopped the scan.
    bool scanOpenInto(const std::shared_ptr<const OpenDirectory> &directory,
                      const QString &relativeDirectory,
                      const std::function<bool(ScannedFile &&)> &found,
                      QStringList *directories) const;
    // Examines and reads the open file @p fd (closing it) for read() and readScanned().
    bool readOpenFile(int fd, const QString &relativePath, QByteArray *data, Entry *found) const;
    // The path a new file would get: inside the folder, in an existing folder, not there yet.
    QString newFilePath(const QString &relativePath) const;
    static void recordInHistory(const QString &target, const QString &relativePath,
                                const QString &changedUri, const QStringList &keysBefore,
                                const VCardDocument &after, const QByteArray *before,
                                const QByteArray *written);

    QString m_path;
    QString m_canonicalPath;
    std::function<bool(const QString &, VCard *)> m_knownCard;
    // Whether readScanned() still asks the system to leave the access times
    // alone; cleared, for every thread, once the system refuses (files of
    // another user).
    mutable std::atomic<bool> m_keepAccessTimes{true};
};

#endif
