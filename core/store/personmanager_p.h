#ifndef AMITY_PERSONMANAGER_P_H
#define AMITY_PERSONMANAGER_P_H

#include "busannouncer_p.h"
#include "historystore_p.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class PersonManager;
namespace Amity
{
class History;
}

namespace Amity
{
// The D-Bus interface of the broadcasts, for sending and for subscribing.
inline QString personManagerBusInterface()
{
    return QStringLiteral("org.amity.PersonManager");
}
inline QString personManagerBusPath()
{
    return QStringLiteral("/Amity");
}
} // namespace Amity

class PersonManagerPrivate
{
public:
    // One announced change: a contact joined the person personUri, or, when
    // personUri is null, left its person.
    using Change = BusAnnouncer::ContactChange;

    explicit PersonManagerPrivate(PersonManager *q);

    void openDatabase(const QString &databasePath);
    void subscribeToBus();
    // The largest identifier the index holds below any text; see newPersonIdentifier().
    QVariant highestNumericIdentifier() const;
    // One above the highest identifier the rows hold; see newPersonIdentifier().
    QString identifierAboveRows() const;
    QString newPersonIdentifier() const;
    bool hasIdentifierCounter(bool *readable = nullptr) const;
    bool ensureIdentifierCounter();
    qlonglong highestIdentifierHandedOut() const;
    bool raiseIdentifierCounter(qlonglong identifier);
    QString damageOf(const QString &databasePath) const;
    bool refusesChanges() const;
    QStringList contactsOfNonCanonicalPerson(const QString &personUri) const;
    bool deleteRows(const QString &statement, const QString &value);
    QSqlQuery &prepared(const QString &statement) const;
    QString storedPersonOf(const QString &contactUri, bool *read = nullptr) const;
    void announce(const QVector<Change> &changes);
    void deliver(const QVector<Change> &changes);
    BusAnnouncer *busAnnouncer();
    void warnOnceAboutMissingBus();

    // mergeGroups()'s way for groups of contacts that belong to no person yet.
    static constexpr int MaxRowsPerStatement = 64;
    static bool isFreshContactGroup(const QStringList &group);
    void mergeFreshGroups(const QList<QStringList> &groups, const QVector<int> &indexes,
                          QStringList *results);
    qsizetype firstGroupKeptApart(const QList<QStringList> &groups, const QVector<int> &indexes,
                                  qsizetype from) const;
    void storeFreshGroups(const QList<QStringList> &groups, const QVector<int> &indexes,
                          QStringList *results);
    bool insertNewPersons(const QList<QStringList> &groups, const QVector<int> &indexes,
                          qlonglong firstIdentifier, QString *error);
    void acceptNewPerson(const QStringList &group, qlonglong identifier, QString *result);

    // Decisions that contacts are different people, in a table of their own
    // that is created on the first decision; older databases have none.
    bool hasKeptApartTable() const;
    bool createKeptApartTable();
    QStringList contactsOf(const QString &uri) const;
    bool recordKeptApart(const QVector<QStringList> &groups, QStringList *changed);
    bool clearKeptApartWithin(const QStringList &contacts, QStringList *changed);
    bool clearKeptApartOfPerson(const QString &identifier, QStringList *changed);
    void announceKeptApart(const QStringList &contactUris);

    // The change history beside the tables; null when the database holds none.
    static PersonManagerPrivate *get(PersonManager *manager);
    HistoryStore *historyStore() const;
    // Tells every process, this one included, that the entry @p entry was written.
    void announceHistory(qint64 entry);

    PersonManager *const q_ptr;
    std::unique_ptr<HistoryStore> history;
    // The History objects of this store, told directly when there is no bus.
    QVector<Amity::History *> histories;
    QSqlDatabase database;
    // While mergeGroups() runs, the changes of its groups, announced together
    // once its transaction has committed.
    QVector<Change> *deferredChanges = nullptr;
    // Likewise the contacts whose keep-apart decisions a deferred merge cleared.
    QStringList *deferredKeptApart = nullptr;
    // The statements of merges, each prepared once: preparing costs more than
    // running one of them, and a merge of many groups runs thousands.
    mutable QHash<QString, QSqlQuery> preparedStatements;
    mutable QSqlQuery unprepared;
    QString connectionName;
    // Started on the first change this process announces on the bus.
    std::unique_ptr<BusAnnouncer> announcer;
    bool missingBusReported = false;
    mutable bool keptApartTableSeen = false;
    // Set when the file is no database or is damaged; nothing is written then.
    mutable QString databaseError;

    Q_DECLARE_PUBLIC(PersonManager)
};

#endif
