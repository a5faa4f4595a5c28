#include "transaction.h"

#include "amitycore_debug.h"

#include <QElapsedTimer>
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
    return error.nativeErrorCode() == QLatin1String("5") || error.nativeErrorCode() == QLatin1String("6");
}

int busyTimeout(const QSqlDatabase &database)
{
    QSqlQuery query(database);
    if (query.exec(QStringLiteral("PRAGMA busy_timeout")) && query.next())
        return query.value(0).toInt();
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
    if (!began)
        *error = begin.lastError();
    return began;
}
}

class TransactionPrivate
{
public:
    explicit TransactionPrivate(const QSqlDatabase &database)
        : database(database)
    {
    }

    QSqlDatabase database;
    bool active = false;
    bool cancelled = false;
};

Transaction::Transaction(const QSqlDatabase &database)
    : d(new TransactionPrivate(database))
{
    // QSqlDatabase::transaction() would issue a deferred BEGIN, which lets two
    // writers read the same state and then fail to upgrade their locks.
    QSqlError error;
    d->active = beginImmediate(d->database, &error);
    if (!d->active) {
        qCWarning(AMITY_LOG) << "Could not begin a transaction on" << d->database.databaseName()
                             << error.text();
    }
}

Transaction::~Transaction()
{
    if (d->active && !d->cancelled)
        commit();
}

void Transaction::cancel()
{
    if (d->active)
        d->database.rollback();
    d->active = false;
    d->cancelled = true;
}

bool Transaction::commit()
{
    if (!d->active)
        return false;
    d->active = false;
    if (d->database.commit())
        return true;
    qCWarning(AMITY_LOG) << "Could not commit to" << d->database.databaseName()
                         << d->database.lastError().text();
    d->database.rollback();
    return false;
}

bool Transaction::isActive() const
{
    return d->active;
}
