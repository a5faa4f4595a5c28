#include "transaction.h"

#include "amitycore_debug.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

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
    QSqlQuery begin(d->database);
    d->active = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (!d->active) {
        qCWarning(AMITY_LOG) << "Could not begin a transaction on" << d->database.databaseName()
                             << begin.lastError().text();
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
