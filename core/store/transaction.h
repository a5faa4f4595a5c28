#ifndef AMITY_TRANSACTION_H
#define AMITY_TRANSACTION_H

#include <amity/amitycore_export.h>

#include <QtGlobal>

#include <memory>

class QSqlDatabase;
class TransactionPrivate;

/**
 * A scoped write transaction on an SQLite connection.
 *
 * The constructor begins the transaction and takes the database's writer lock
 * at once ("BEGIN IMMEDIATE"), so that everything read inside it is still true
 * when it commits, even with other processes writing the same file. The
 * destructor commits unless cancel() or commit() was called.
 *
 * A Transaction begun while another one is open on the same connection is a
 * savepoint inside it: cancel() undoes only what was done since it began, and
 * commit() keeps those changes for the outer transaction, which alone writes
 * them to the disk. So several changes, each of which succeeds or fails as a
 * whole, cost one durable commit.
 *
 * Threads: used on the thread that owns the database connection, as Qt's SQL
 * classes require.
 */
class AMITYCORE_EXPORT Transaction
{
public:
    /** Begins a write transaction on @p database (see the class description). */
    explicit Transaction(const QSqlDatabase &database);
    ~Transaction();

    /** Rolls the transaction back; the destructor then does nothing. */
    void cancel();

    /**
     * Commits now and returns whether the commit succeeded. A failed commit is
     * rolled back, so the connection is never left inside a transaction. For a
     * transaction nested in another, this releases the savepoint: the changes
     * are stored only when the outer transaction commits.
     */
    bool commit();

    /** True while the transaction has begun and is neither committed nor cancelled. */
    bool isActive() const;

private:
    Q_DISABLE_COPY(Transaction)
    const std::unique_ptr<TransactionPrivate> d;
};

#endif
