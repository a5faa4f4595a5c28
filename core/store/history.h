#ifndef AMITY_HISTORY_H
#define AMITY_HISTORY_H

#include <amity/amitycore_export.h>

#include <QByteArray>
#include <QDateTime>
#include <QFlags>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

class PersonManager;

namespace Amity
{

/**
 * One recorded change of the user's persons or cards: a merge, a bulk merge,
 * an unmerge, a decision that contacts are different people, a card added,
 * changed, deleted, moved or copied, a repair, an import, a sync or an undo.
 *
 * Threads: a value; different copies may be used on different threads at once.
 */
class AMITYCORE_EXPORT HistoryEntry
{
public:
    /** Whether this is a valid entry (a positive identifier). */
    bool isValid() const;
    /** Whether a later undo reversed this entry. */
    bool isUndone() const;
    /** Whether this entry is itself an undo. */
    bool isUndo() const;
    /**
     * What the entry did, for one line of a list: "312 merges", "1 card
     * changed, 1 merge", "undo of 3 changes". Translated.
     */
    QString summary() const;

    /** The entry's number, increasing with time. */
    qint64 id = 0;
    /** When the change was stored. */
    QDateTime time;
    /** The program that made it ("amity", "amity-people"). */
    QString program;
    /** What the user asked for, such as "duplicates --merge --all". */
    QString request;
    /**
     * The kind of change: "merge", "unmerge", "dissolve", "keepApart",
     * "clearKeptApart", "card", "undo" or the name a batch gave (such as
     * "import" or "sync").
     */
    QString operation;
    /** How many operations of each kind the entry holds ("merge" → 312). */
    QMap<QString, int> counts;
    /** The bytes of card text the entry keeps. */
    qint64 cardBytes = 0;
    /** The undo entry that reversed this one, or 0. */
    qint64 undoneBy = 0;
    /** For an undo: the entries it reversed. */
    QVector<qint64> undoes;
};

/**
 * What an undo did, or why it did nothing.
 *
 * Threads: a value; different copies may be used on different threads at once.
 */
class AMITYCORE_EXPORT HistoryUndoResult
{
public:
    /** What became of the undo. */
    enum Status {
        /** The entries were undone; undoEntry records it. */
        Done,
        /** There is no entry to undo (or no such entry). */
        NothingToUndo,
        /** The entry was undone already. */
        AlreadyUndone,
        /** Later entries change what the entry changed; see dependents. */
        HasDependents,
        /** A card file is no longer what the entry wrote; see changedCardPath. */
        CardChanged,
        /** A stored person changed outside the history; see changedContact. */
        PersonChanged,
        /** The database or a file could not be written; see errorString. */
        Failed,
    };

    /** Whether the undo was carried out. */
    bool isSuccess() const
    {
        return status == Done;
    }
    /** One translated sentence on what was done or why not. */
    QString message() const;

    /** What became of the undo. */
    Status status = NothingToUndo;
    /** The new entry that records the undo. */
    qint64 undoEntry = 0;
    /** The entries reversed, newest first. */
    QVector<qint64> undone;
    /** With HasDependents: the later entries that would have to be undone too. */
    QVector<qint64> dependents;
    /** With CardChanged: the file of the card that changed. */
    QString changedCardPath;
    /** With CardChanged: the contact URI of the card that changed, when known. */
    QString changedCardUri;
    /** With CardChanged: the entry whose version of the card is not on the disk. */
    qint64 changedCardEntry = 0;
    /** With PersonChanged: the contact whose stored person is not what the entry left. */
    QString changedContact;
    /** With Failed: why. */
    QString errorString;
    /** The number of contacts whose person or decision was put back. */
    int contactsRestored = 0;
    /** The number of card files put back. */
    int cardsRestored = 0;
};

/**
 * One card file as an entry found and left it.
 *
 * Threads: a value; different copies may be used on different threads at once.
 */
class AMITYCORE_EXPORT HistoryCardVersion
{
public:
    /** The card file, an absolute path. */
    QString path;
    /** The contact URI of the card changed, when known. */
    QString contactUri;
    /** The file's bytes before the change; null when there was no file. */
    QByteArray before;
    /** The file's bytes after the change; null when the file was removed. */
    QByteArray after;
    /** Whether there was a file before the change. */
    bool existedBefore = false;
    /** Whether there is a file after the change. */
    bool existsAfter = false;
};

class HistoryCardStore;
class HistoryPrivate;

/**
 * The history of the changes to the persons database and to the cards, and
 * the way back: every change of the store (merges, unmerges, keeping apart)
 * and every card a data source writes is recorded with enough to reverse it
 * exactly, in the store's database, in the same transaction as the change.
 *
 * Undoing an entry is itself an entry, so it can be undone. A card is put
 * back only when its file still holds exactly the bytes the entry left;
 * otherwise nothing at all is changed and the result names the card.
 *
 * Entries older than maximumAgeDays() or beyond maximumCardBytes() of card
 * text (counting from the newest) are dropped, oldest first.
 *
 * Every change of the history is broadcast on the session bus, so every
 * History object of the user's processes emits changed().
 *
 * Threads: used on the thread of its person store; recordCardChange() refuses to
 * record from any other.
 */
class AMITYCORE_EXPORT History : public QObject
{
    Q_OBJECT
public:
    /** How undo() goes about later changes. */
    enum UndoOption {
        /** Only the entry itself. */
        NoUndoOption = 0,
        /** Also undo the later entries that change what the entry changed. */
        UndoDependents = 1,
    };
    Q_DECLARE_FLAGS(UndoOptions, UndoOption)

    /** The history of @p store, or of PersonManager::instance() when null. */
    explicit History(PersonManager *store = nullptr, QObject *parent = nullptr);
    ~History() override;

    /** The entries since @p since (all when invalid), newest first. */
    QVector<HistoryEntry> entries(const QDateTime &since = QDateTime()) const;
    /** The entry @p id, or an invalid entry. */
    HistoryEntry entry(qint64 id) const;
    /** The newest entry that is not undone, or an invalid entry. */
    HistoryEntry lastUndoable() const;
    /** The later entries, not undone, that change what @p id changed, oldest first. */
    QVector<qint64> dependents(qint64 id) const;
    /** The card files the entry @p id changed. */
    QVector<HistoryCardVersion> cardVersions(qint64 id) const;

    /**
     * Undoes the entry @p id, or the newest one not undone when @p id is 0.
     * Refused (HasDependents) when later entries change the same contacts or
     * cards, unless @p options hold UndoDependents.
     */
    HistoryUndoResult undo(qint64 id = 0, UndoOptions options = NoUndoOption);
    /** Reverses every change made after @p time, newest first, as one undo. */
    HistoryUndoResult undoTo(const QDateTime &time);

    /** Entries older than this many days are dropped (90 unless set). */
    int maximumAgeDays() const;
    /**
     * Keeps entries for @p days days (1 or more) from the next change on, for
     * every program that uses the database; false when it cannot be stored.
     */
    bool setMaximumAgeDays(int days);
    /** The card text kept, in bytes, beyond which the oldest entries are dropped (50 MiB). */
    qint64 maximumCardBytes() const;
    /** Keeps at most @p bytes of card text from the next change on; false when it cannot be
     * stored. */
    bool setMaximumCardBytes(qint64 bytes);

    /**
     * What the user asked for, stored with each entry this process records
     * (such as "duplicates --merge --all"); by default the program's
     * arguments.
     */
    static void setRequest(const QString &request);
    /** What setRequest() set, or the program's arguments. */
    static QString request();

    /**
     * The hook for everything that writes cards (data sources, an import, a
     * sync): records that the file @p path, holding the card @p contactUri,
     * went from @p before to @p after. A null pointer stands for no file
     * (before a card was added, after the last card was deleted). Call it
     * right after the file was written, on the thread of the store. Returns
     * false, with a warning, when it could not be recorded.
     */
    static bool recordCardChange(const QString &path, const QString &contactUri,
                                 const QByteArray *before, const QByteArray *after);

    /**
     * Records the changes of many cards as one entry, in one transaction
     * (a sync that applied a server's changes to a local copy). Each
     * version's path is the card's file or the key of its HistoryCardStore.
     * Versions that changed nothing are left out; false, with a warning, when
     * they could not be recorded. Call it on the thread of the store.
     * @p operation names the entry's kind ("sync") unless a Batch names it.
     */
    static bool recordCardChanges(const QVector<HistoryCardVersion> &changes,
                                  const QString &operation = QStringLiteral("card"));

    /**
     * Lets undo restore the cards kept by @p store (those whose key starts
     * with its scheme and a colon). The store stays owned by the caller, who
     * removes it with removeCardStore() before deleting it.
     */
    static void addCardStore(HistoryCardStore *store);
    /** Undoes addCardStore(). */
    static void removeCardStore(HistoryCardStore *store);

    /**
     * Whether a change of @p changedPersons of the @p totalPersons persons is
     * large enough to ask the user first: more than a tenth of them and more
     * than 20. A bulk merge, an import or a sync asks before such a change
     * (at a terminal, or by a confirmation in the application).
     */
    static bool isLargeChange(int changedPersons, int totalPersons);

    /**
     * Records every change made while it exists, by this process, as one
     * entry: a command's run, an import, a sync. @p operation names the kind
     * ("import", "sync"; empty to take that of the first change).
     *
     * Threads: made and destroyed on the thread of its person store.
     */
    class AMITYCORE_EXPORT Batch
    {
    public:
        /**
         * Starts the batch on @p store (PersonManager::instance() when null);
         * @p request, when not null, replaces request() for its entry.
         */
        explicit Batch(const QString &operation = QString(), const QString &request = QString(),
                       PersonManager *store = nullptr);
        /** Ends the batch: later changes are entries of their own again. */
        ~Batch();

    private:
        Q_DISABLE_COPY(Batch)
        PersonManager *m_store;
    };

Q_SIGNALS:
    /** The history changed, by this process or another; @p entry is the entry written. */
    void changed(qint64 entry);

private:
    Q_DECLARE_PRIVATE(History)
    const std::unique_ptr<HistoryPrivate> d_ptr;
};

} // namespace Amity

Q_DECLARE_OPERATORS_FOR_FLAGS(Amity::History::UndoOptions)
Q_DECLARE_METATYPE(Amity::HistoryEntry)

#endif
