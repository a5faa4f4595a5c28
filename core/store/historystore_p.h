#ifndef AMITY_HISTORYSTORE_P_H
#define AMITY_HISTORYSTORE_P_H

#include <amity/amitycore_export.h>
#include <amity/history.h>

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

namespace Amity
{
class HistoryCardStore;
}
class PersonManagerPrivate;
class Transaction;

// The change history of one persons database: tables of their own beside
// `persons` (which they never alter), filled in the same transaction as the
// change they record.
//
// Rows of `persons` and `keptApart` are recorded by temporary triggers of this
// connection while an entry is open (its identifier in the temporary table
// historyCurrent), so every statement of the store is recorded exactly as it
// ran, whichever code path issued it, and nothing is recorded for a change
// that is rolled back. Card files are recorded by the data source that writes
// them, through Amity::History::recordCardChange(): the whole file before and
// after.
//
// Tables:
//   historyEntries (id, time, program, request, operation, counts, cardBytes,
//                   undoneBy, undoes, state)
//   historyRows    (seq, entry, tableName, keyA, keyB, before, after): one
//                  changed row; a NULL side means the row did not exist
//   historySpans   (entry, firstSeq, lastSeq): the rows one transaction of an
//                  entry wrote, by which the entry's rows are found
//   historyCards   (seq, entry, path, contactUri, before, after, beforeExists,
//                   afterExists, pending)
//   historySettings (name, value): the limits
class HistoryStore
{
public:
    struct CardChange
    {
        QString path;
        QString contactUri;
        QByteArray before;
        QByteArray after;
        bool beforeExists = false;
        bool afterExists = false;
    };

    HistoryStore(PersonManagerPrivate *owner, const QSqlDatabase &database);
    ~HistoryStore();

    // Creates the tables when missing, installs the triggers of this
    // connection and completes an undo that was cut short. False, with a
    // warning, when the database cannot hold them; the store then works
    // without a history.
    bool prepare();
    bool isReady() const
    {
        return m_ready;
    }

    // Records the changes made inside one transaction of the store. Nested
    // scopes (a merge inside a bulk merge) record into the outermost one.
    class Scope
    {
    public:
        Scope(HistoryStore *store, const QString &operation);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

        // Counts one more operation of @p kind (or @p count of them) for the
        // entry's summary; counted for the outermost scope only.
        void count(const QString &kind, int count = 1);
        // Closes the entry and commits @p transaction; a history that cannot
        // be written fails the change, which is then rolled back. On success
        // the history's broadcast is sent.
        bool commit(Transaction &transaction);

    private:
        HistoryStore *const m_store;
        bool m_outermost = false;
        bool m_open = false;
        bool m_failed = false;
    };

    // Groups every change until endBatch() into one entry (a command's run,
    // an import, a sync).
    void beginBatch(const QString &operation, const QString &request);
    void endBatch();

    bool recordCard(const CardChange &change);
    // Records many cards as one entry, in one transaction.
    bool recordCards(const QVector<CardChange> &changes, const QString &operation);

    // The stores of cards that are not files, by the scheme of their keys.
    static void addCardStore(Amity::HistoryCardStore *store);
    static void removeCardStore(Amity::HistoryCardStore *store);
    // The store of @p key, or null for a file path or a key no store holds.
    static Amity::HistoryCardStore *cardStoreFor(const QString &key);
    // Whether @p key names a card of a store rather than a file.
    static bool isStoreKey(const QString &key);

    QVector<Amity::HistoryEntry> entries(const QDateTime &since, qint64 id = 0) const;
    QVector<qint64> dependents(qint64 id) const;
    QVector<CardChange> cardChanges(qint64 id) const;
    Amity::HistoryUndoResult undo(qint64 id, bool withDependents);
    Amity::HistoryUndoResult undoTo(const QDateTime &time);

    int maximumAgeDays() const;
    bool setMaximumAgeDays(int days);
    qint64 maximumCardBytes() const;
    bool setMaximumCardBytes(qint64 bytes);

    // For tests: @p hook is called at the steps of an undo: "files-written"
    // (the restored cards are beside the old ones), "committed" (the undo is
    // stored) and "card-restored" (after each card put in place).
    AMITYCORE_EXPORT static void setFaultHook(const std::function<void(const char *step)> &hook);

private:
    struct RowKey
    {
        QString table;
        QString keyA;
        QString keyB;
        bool operator<(const RowKey &other) const;
    };
    struct NetChange
    {
        QVariant before;
        QVariant after;
    };
    struct NetCard
    {
        CardChange change;
    };

    bool openEntry(const QString &operation);
    bool closeEntry();
    void abandonEntry();
    void prune();
    void announceHistory(qint64 entry);
    bool recoverPendingUndos();
    QVariant setting(const QString &name, const QVariant &fallback) const;
    bool setSetting(const QString &name, const QVariant &value);
    Amity::HistoryUndoResult reverse(const QVector<qint64> &targets, const QString &kind,
                                     const QVector<qint64> &markUndone,
                                     const QVector<qint64> &reactivate);
    QMap<RowKey, NetChange> netRows(const QVector<qint64> &targets) const;
    QMap<QString, CardChange> netCards(const QVector<qint64> &targets) const;
    QVariant currentValue(const RowKey &key, bool *ok) const;
    bool restoreRow(const RowKey &key, const QVariant &current, const QVariant &value,
                    QString *error);
    QVector<qint64> activeEntriesAfter(qint64 id) const;
    bool isCancellingUndo(qint64 id) const;
    QSet<QString> keysOf(qint64 id) const;

    PersonManagerPrivate *const m_owner;
    QSqlDatabase m_database;
    bool insertCard(const CardChange &change);
    bool isRowsIndexed() const;
    QString rowsOf(const QString &entries) const;

    bool m_ready = false;
    // The open entry and how deep the scopes are nested.
    int m_depth = 0;
    qint64 m_entry = 0;
    bool m_entryIsNew = false;
    // The first row the open entry's transaction can write.
    qint64 m_firstSeq = 0;
    QMap<QString, int> m_counts;
    // An open batch: its entry, once created, and what it records.
    bool m_batchOpen = false;
    qint64 m_batchEntry = 0;
    QString m_batchOperation;
    QString m_batchRequest;
};

#endif
