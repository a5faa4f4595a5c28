#include "transaction.h"
#include "transaction_p.h"

#include "amitycore_debug.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace
{
bool isBusy(const QSqlError &error)
{
    // SQLITE_BUSY and SQLITE_LOCKED
    return error.nativeErrorCode() == QLatin1String("5")
        || error.nativeErrorCode() == QLatin1String("6");
}

int busyTimeout(const QSqlDatabase &database)
{
    QSqlQuery query(database);
    if (query.exec(QStringLiteral("PRAGMA busy_timeout")) && query.next()) {
        return query.value(0).toInt();
    }
    return 0;
}

void setBusyTimeout(const QSqlDatabase &database, int milliseconds)
{
    QSqlQuery(database).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(milliseconds));
}

// Takes the writer lock, waiting for it as long as the connection's busy timeout.
// SQLite's own busy handler backs off to sleeps of 100 ms, so with many writers a
// waiting process keeps losing the lock to those that happen to poll sooner and
// can starve past its timeout. Every writer polls at the same short, slightly
// random interval instead, so each one gets its turn.
bool beginImmediate(const QSqlDatabase &database, QSqlError *error)
{
    const int timeout = busyTimeout(database);
    setBusyTimeout(database, 0);
    QElapsedTimer waited;
    waited.start();
    QSqlQuery begin(database);
    bool began = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
    while (!began && isBusy(begin.lastError()) && waited.elapsed() < timeout) {
        QThread::usleep(200 + QRandomGenerator::global()->bounded(800));
        began = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    setBusyTimeout(database, timeout);
    if (!began) {
        *error = begin.lastError();
    }
    return began;
}

// How many transactions are open on each connection, by connection name. A
// connection is used by one thread at a time, but different threads may hold
// connections of their own.
QMutex s_depthMutex;
QHash<QString, int> s_depthOfConnection;

// Opens one more level on the connection and returns how many were open before.
int enter(const QString &connection)
{
    QMutexLocker locker(&s_depthMutex);
    return s_depthOfConnection[connection]++;
}

void leave(const QString &connection)
{
    QMutexLocker locker(&s_depthMutex);
    const auto it = s_depthOfConnection.find(connection);
    if (it != s_depthOfConnection.end() && --it.value() <= 0) {
        s_depthOfConnection.erase(it);
    }
}

QString savepointName(int level)
{
    return QStringLiteral("amity_%1").arg(level);
}

bool execute(const QSqlDatabase &database, const QString &statement, QSqlError *error)
{
    QSqlQuery query(database);
    if (query.exec(statement)) {
        return true;
    }
    *error = query.lastError();
    return false;
}
} // namespace

bool isInTransaction(const QSqlDatabase &database)
{
    QMutexLocker locker(&s_depthMutex);
    return s_depthOfConnection.value(database.connectionName()) > 0;
}

class TransactionPrivate
{
public:
    explicit TransactionPrivate(const QSqlDatabase &database)
        : database(database)
    {
    }

    // Ends this level: whatever happened, the connection has one open level less.
    void finish()
    {
        if (entered) {
            leave(database.connectionName());
        }
        entered = false;
        active = false;
    }

    QSqlDatabase database;
    // 0 for the outermost transaction, which is the one that commits; deeper
    // levels are savepoints inside it.
    int level = 0;
    bool entered = false;
    bool active = false;
    bool cancelled = false;
};

Transaction::Transaction(const QSqlDatabase &database)
    : d(new TransactionPrivate(database))
{
    // QSqlDatabase::transaction() would issue a deferred BEGIN, which lets two
    // writers read the same state and then fail to upgrade their locks.
    QSqlError error;
    d->level = enter(d->database.connectionName());
    d->entered = true;
    if (d->level == 0) {
        d->active = beginImmediate(d->database, &error);
    } else {
        d->active =
            execute(d->database, QStringLiteral("SAVEPOINT ") + savepointName(d->level), &error);
    }
    if (!d->active) {
        d->finish();
        qCWarning(AMITY_LOG) << "Could not begin a transaction on" << d->database.databaseName()
                             << error.text();
    }
}

Transaction::~Transaction()
{
    if (d->active && !d->cancelled) {
        commit();
    }
}

void Transaction::cancel()
{
    if (d->active) {
        if (d->level == 0) {
            d->database.rollback();
        } else {
            // Undoes this level only; releasing the rolled-back savepoint keeps
            // the outer transaction open.
            QSqlError error;
            const QString name = savepointName(d->level);
            if (!execute(d->database, QStringLiteral("ROLLBACK TO ") + name, &error)
                || !execute(d->database, QStringLiteral("RELEASE ") + name, &error)) {
                qCWarning(AMITY_LOG) << "Could not roll back a savepoint on"
                                     << d->database.databaseName() << error.text();
            }
        }
    }
    d->finish();
    d->cancelled = true;
}

bool Transaction::commit()
{
    if (!d->active) {
        return false;
    }
    const int level = d->level;
    d->finish();
    if (level > 0) {
        QSqlError error;
        if (execute(d->database, QStringLiteral("RELEASE ") + savepointName(level), &error)) {
            return true;
        }
        qCWarning(AMITY_LOG) << "Could not release a savepoint on" << d->database.databaseName()
                             << error.text();
        return false;
    }
    if (d->database.commit()) {
        return true;
    }
    qCWarning(AMITY_LOG) << "Could not commit to" << d->database.databaseName()
                         << d->database.lastError().text();
    d->database.rollback();
    return false;
}

bool Transaction::isActive() const
{
    return d->active;
}
