#ifndef AMITY_TRANSACTION_P_H
#define AMITY_TRANSACTION_P_H

class QSqlDatabase;

// Whether a Transaction is open on @p database's connection in this process:
// the precondition of the store's functions that write inside the caller's
// transaction, for their assertions.
bool isInTransaction(const QSqlDatabase &database);

#endif
