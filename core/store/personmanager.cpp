#include "personmanager.h"
#include "personmanager_p.h"
#include "transaction.h"

#include "amitycore_debug.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QMetaObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <limits>

namespace
{
const QString &personUriPrefix()
{
    static const QString prefix = QStringLiteral("amity://");
    return prefix;
}

QString defaultConnectionName()
{
    return QStringLiteral("amityPersonsManager");
}

bool isPersonUri(const QString &uri)
{
    return uri.startsWith(personUriPrefix());
}

// The identifier part of a well-formed person URI, or a null string. Only
// canonical decimal numbers that fit the table's integer column are accepted:
// anything else would be stored as text or as a real number, after which
// MAX(personID) no longer yields the highest identifier.
QString personIdentifier(const QString &personUri)
{
    if (!isPersonUri(personUri))
        return QString();
    const QString identifier = personUri.mid(personUriPrefix().size());
    if (identifier.isEmpty())
        return QString();
    for (const QChar c : identifier) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QString();
    }
    if (identifier.size() > 1 && identifier.at(0) == QLatin1Char('0'))
        return QString();
    bool fits = false;
    identifier.toLongLong(&fits);
    return fits ? identifier : QString();
}

// Whether a contact URI survives the round trip through the table (UTF-8) and
// the session bus (UTF-8 without NUL) unchanged. A URI with a NUL character
// would be stored whole but announced cut short, and an unpaired surrogate
// would be stored and announced as a replacement character, so every process
// would move a contact other than the one stored.
bool isStorableContactUri(const QString &uri)
{
    if (uri.isEmpty())
        return false;
    for (int i = 0; i < uri.size(); ++i) {
        const QChar c = uri.at(i);
        if (c.isNull())
            return false;
        if (c.isHighSurrogate() && i + 1 < uri.size() && uri.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return false;
    }
    return true;
}

// Each manager needs a connection of its own: registering a second connection
// under a name in use would silently close the first manager's database.
QString unusedConnectionName()
{
    QString name = defaultConnectionName();
    for (int i = 2; QSqlDatabase::contains(name); ++i)
        name = defaultConnectionName() + QLatin1Char('-') + QString::number(i);
    return name;
}

QString defaultDatabasePath()
{
    const QString directory =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/amity/");
    QDir().mkpath(directory);
    return directory + QStringLiteral("persondb");
}

QDBusMessage busMessage(const PersonManagerPrivate::Change &change)
{
    const bool added = !change.personUri.isNull();
    QDBusMessage message = QDBusMessage::createSignal(
        Amity::personManagerBusPath(), Amity::personManagerBusInterface(),
        added ? QStringLiteral("ContactAddedToPerson") : QStringLiteral("ContactRemovedFromPerson"));
    if (added)
        message << change.contactUri << change.personUri;
    else
        message << change.contactUri;
    return message;
}
}

PersonManagerPrivate::PersonManagerPrivate(PersonManager *q)
    : q_ptr(q)
{
}

void PersonManagerPrivate::openDatabase(const QString &databasePath)
{
    connectionName = unusedConnectionName();
    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    database.setDatabaseName(databasePath);
    // Another process may hold the writer lock for a moment; wait for it
    // instead of failing the change at once.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!database.open()) {
        qCWarning(AMITY_LOG) << "Couldn't open the database at" << databasePath;
        return;
    }

    QSqlQuery query(database);
    query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS persons (contactID VARCHAR UNIQUE NOT NULL, personID INT NOT NULL)"));
    query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS contactIdIndex ON persons (contactId)"));
    query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS personIdIndex ON persons (personId)"));
}

void PersonManagerPrivate::subscribeToBus()
{
    Q_Q(PersonManager);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        warnOnceAboutMissingBus();
        return;
    }
    // By signature: QtDBus delivers a broadcast only to a slot or signal whose
    // arguments match the message.
    const bool subscribed =
        bus.connect(QString(), Amity::personManagerBusPath(), Amity::personManagerBusInterface(),
                    QStringLiteral("ContactAddedToPerson"), q, SIGNAL(contactAddedToPerson(QString, QString)))
        && bus.connect(QString(), Amity::personManagerBusPath(), Amity::personManagerBusInterface(),
                       QStringLiteral("ContactRemovedFromPerson"), q, SIGNAL(contactRemovedFromPerson(QString)));
    if (!subscribed)
        qCWarning(AMITY_LOG) << "Could not subscribe to person changes on the session bus:" << bus.lastError().message();
}

void PersonManagerPrivate::warnOnceAboutMissingBus()
{
    if (missingBusReported)
        return;
    missingBusReported = true;
    qCWarning(AMITY_LOG) << "No session bus: changes to persons will not reach other processes";
}

// Chosen inside the caller's write transaction, so no other process can hand
// out the same identifier before this one is stored. Null when the table gives
// no usable maximum: guessing an identifier could fuse two unrelated persons.
QString PersonManagerPrivate::newPersonIdentifier() const
{
    QSqlQuery &query = prepared(QStringLiteral("SELECT MAX(personID) FROM persons"));
    if (!query.exec() || !query.next()) {
        qCWarning(AMITY_LOG) << "Could not read the highest person identifier:" << query.lastError().text();
        query.finish();
        return QString();
    }
    const QVariant maximum = query.value(0);
    query.finish();
    if (maximum.isNull())
        return QStringLiteral("1");
    bool isNumber = false;
    const qlonglong highest = maximum.toLongLong(&isNumber);
    if (!isNumber || highest < 0 || highest == std::numeric_limits<qlonglong>::max()) {
        qCWarning(AMITY_LOG) << "The person table holds an unusable identifier:" << maximum.toString();
        return QString();
    }
    return QString::number(highest + 1);
}

QSqlQuery &PersonManagerPrivate::prepared(const QString &statement) const
{
    const auto it = preparedStatements.find(statement);
    if (it != preparedStatements.end())
        return *it;
    QSqlQuery query(database);
    // One that cannot be prepared (no database) is not kept: its exec() fails
    // and reports why, and the next call tries again.
    if (!query.prepare(statement)) {
        unprepared = query;
        return unprepared;
    }
    return *preparedStatements.insert(statement, query);
}

bool PersonManagerPrivate::deleteRows(const QString &statement, const QString &value)
{
    QSqlQuery query(database);
    query.prepare(statement);
    query.bindValue(0, value);
    if (query.exec())
        return true;
    qCWarning(AMITY_LOG) << "Could not unmerge" << value << query.lastError().text();
    return false;
}

// Sends the changes on the session bus; this process hears them back like
// every other. Without a bus nobody else can be told, but this process's own
// listeners still get the signals, from the event loop and in the same order,
// as the bus would have delivered them.
void PersonManagerPrivate::announce(const QVector<Change> &changes)
{
    if (changes.isEmpty())
        return;
    if (deferredChanges) {
        *deferredChanges += changes;
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        for (const Change &change : changes) {
            if (!bus.send(busMessage(change)))
                qCWarning(AMITY_LOG) << "Could not announce the change of" << change.contactUri << bus.lastError().message();
        }
        return;
    }
    warnOnceAboutMissingBus();
    Q_Q(PersonManager);
    QMetaObject::invokeMethod(q, [this, changes] { deliver(changes); }, Qt::QueuedConnection);
}

void PersonManagerPrivate::deliver(const QVector<Change> &changes)
{
    Q_Q(PersonManager);
    for (const Change &change : changes) {
        if (change.personUri.isNull())
            Q_EMIT q->contactRemovedFromPerson(change.contactUri);
        else
            Q_EMIT q->contactAddedToPerson(change.contactUri, change.personUri);
    }
}

PersonManager *PersonManager::instance(const QString &databasePath)
{
    static PersonManager *const manager =
        new PersonManager(databasePath.isEmpty() ? defaultDatabasePath() : databasePath);
    return manager;
}

PersonManager::PersonManager(const QString &databasePath, QObject *parent)
    : QObject(parent)
    , d_ptr(new PersonManagerPrivate(this))
{
    Q_D(PersonManager);
    d->openDatabase(databasePath);
    d->subscribeToBus();
}

PersonManager::~PersonManager()
{
    Q_D(PersonManager);
    // The last handle must go before the connection is removed.
    d->preparedStatements.clear();
    d->unprepared = QSqlQuery();
    d->database = QSqlDatabase();
    QSqlDatabase::removeDatabase(d->connectionName);
}

QMultiHash<QString, QString> PersonManager::allPersons() const
{
    Q_D(const PersonManager);
    QMultiHash<QString, QString> persons;
    QSqlQuery query(d->database);
    query.exec(QStringLiteral("SELECT personID, contactID FROM persons"));
    while (query.next())
        persons.insert(personUriPrefix() + query.value(0).toString(), query.value(1).toString());
    return persons;
}

QStringList PersonManager::contactsForPersonUri(const QString &personUri) const
{
    Q_D(const PersonManager);
    if (!isPersonUri(personUri))
        return QStringList();
    const QString identifier = personIdentifier(personUri);
    if (identifier.isNull()) {
        qCWarning(AMITY_LOG) << "Malformed person URI" << personUri;
        return QStringList();
    }
    QStringList contacts;
    QSqlQuery &query = d->prepared(QStringLiteral("SELECT contactID FROM persons WHERE personId = ?"));
    query.bindValue(0, identifier);
    query.exec();
    while (query.next())
        contacts << query.value(0).toString();
    query.finish();
    return contacts;
}

QString PersonManager::personUriForContact(const QString &contactUri) const
{
    Q_D(const PersonManager);
    QSqlQuery query(d->database);
    query.prepare(QStringLiteral("SELECT personId FROM persons WHERE contactId = ?"));
    query.bindValue(0, contactUri);
    query.exec();
    if (query.next())
        return personUriPrefix() + query.value(0).toString();
    return QString();
}

QString PersonManager::mergeContacts(const QStringList &ids)
{
    Q_D(PersonManager);
    if (ids.size() < 2)
        return QString();

    QStringList personUris;
    QStringList contactUris;
    for (const QString &id : ids) {
        if (!isPersonUri(id) && !isStorableContactUri(id)) {
            qCWarning(AMITY_LOG) << "Not merging" << ids.size() << "URIs - a contact URI is empty or holds"
                                 << "characters that cannot be stored:" << id.left(200);
            return QString();
        }
        if (!isPersonUri(id)) {
            contactUris << id;
        } else if (personIdentifier(id).isNull()) {
            qCWarning(AMITY_LOG) << "Not merging" << ids << "- malformed person URI" << id;
            return QString();
        } else {
            personUris << id;
        }
    }
    // A person named twice is merged once.
    personUris.removeDuplicates();

    Transaction transaction(d->database);
    if (!transaction.isActive())
        return QString();

    const QString targetId =
        personUris.isEmpty() ? d->newPersonIdentifier() : personIdentifier(personUris.constFirst());
    if (targetId.isNull()) {
        transaction.cancel();
        return QString();
    }
    const QString target = personUriPrefix() + targetId;

    QVector<PersonManagerPrivate::Change> changes;
    bool success = true;
    QString failure;

    QStringList movedContacts;
    for (const QString &personUri : qAsConst(personUris)) {
        if (personUri != target)
            movedContacts << contactsForPersonUri(personUri);
    }
    for (const QString &contactUri : qAsConst(movedContacts)) {
        QSqlQuery &update = d->prepared(QStringLiteral("UPDATE persons SET personID = ? WHERE contactID = ?"));
        update.bindValue(0, targetId);
        update.bindValue(1, contactUri);
        if (!update.exec()) {
            success = false;
            failure = update.lastError().text();
        }
        changes.append({contactUri, QString()});
        changes.append({contactUri, target});
    }

    for (const QString &contactUri : qAsConst(contactUris)) {
        QSqlQuery &insert = d->prepared(QStringLiteral("INSERT INTO persons VALUES (?, ?)"));
        insert.bindValue(0, contactUri);
        insert.bindValue(1, targetId);
        if (!insert.exec()) {
            success = false;
            failure = insert.lastError().text();
        }
        changes.append({contactUri, target});
    }

    if (!success) {
        qCWarning(AMITY_LOG) << "Could not merge" << ids << failure;
        transaction.cancel();
        return QString();
    }
    // Announced only once stored: other processes act on what they hear at once.
    if (!transaction.commit())
        return QString();
    d->announce(changes);
    return target;
}

QStringList PersonManager::mergeGroups(const QList<QStringList> &groups)
{
    Q_D(PersonManager);
    QStringList results;
    if (groups.isEmpty())
        return results; // without waiting for the writer lock
    results.reserve(groups.size());
    Transaction transaction(d->database);
    if (!transaction.isActive()) {
        for (int i = 0; i < groups.size(); ++i)
            results.append(QString());
        return results;
    }
    // Each group runs in a savepoint of this transaction (a Transaction nested
    // in an open one), so a failing group undoes only itself; its changes are
    // held back until every group has been stored.
    QVector<PersonManagerPrivate::Change> changes;
    d->deferredChanges = &changes;
    for (const QStringList &group : groups)
        results.append(mergeContacts(group));
    d->deferredChanges = nullptr;

    if (!transaction.commit()) {
        for (QString &result : results)
            result = QString();
        return results;
    }
    d->announce(changes);
    return results;
}

bool PersonManager::unmergeContact(const QString &id)
{
    Q_D(PersonManager);
    QVector<PersonManagerPrivate::Change> changes;

    if (isPersonUri(id)) {
        const QString identifier = personIdentifier(id);
        if (identifier.isNull()) {
            qCWarning(AMITY_LOG) << "Not unmerging malformed person URI" << id;
            return false;
        }
        // The contacts read are exactly the rows deleted, even when another
        // process adds to this person at the same moment.
        Transaction transaction(d->database);
        if (!transaction.isActive())
            return false;
        const QStringList contacts = contactsForPersonUri(id);
        if (!d->deleteRows(QStringLiteral("DELETE FROM persons WHERE personId = ?"), identifier)) {
            transaction.cancel();
            return false;
        }
        if (!transaction.commit())
            return false;
        for (const QString &contactUri : contacts)
            changes.append({contactUri, QString()});
    } else {
        if (!d->deleteRows(QStringLiteral("DELETE FROM persons WHERE contactId = ?"), id))
            return false;
        changes.append({id, QString()});
    }

    d->announce(changes);
    return true;
}

namespace Amity
{
QString mergeContacts(const QStringList &uris)
{
    return PersonManager::instance()->mergeContacts(uris);
}

bool unmergeContact(const QString &uri)
{
    return PersonManager::instance()->unmergeContact(uri);
}
}
