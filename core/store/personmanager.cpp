#include "personmanager.h"
#include "personmanager_p.h"
#include "personmanagerbuslistener_p.h"
#include "personuri_p.h"
#include "transaction.h"
#include "transaction_p.h"

#include <amity/history.h>

#include "amitycore_debug.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <algorithm>
#include <limits>

namespace
{
QString defaultConnectionName()
{
    return QStringLiteral("amityPersonsManager");
}

// Whether two values read from the personID column are the same integer.
// Values of any other type (text that an older or a foreign writer stored)
// never match, so their text form is taken each time.
bool isSameIdentifier(const QVariant &identifier, const QVariant &other)
{
    return identifier.userType() == QMetaType::LongLong && other.userType() == QMetaType::LongLong
        && identifier.toLongLong() == other.toLongLong();
}

// Rows whose identifier is no canonical number (written by an older or a
// foreign writer, as text such as "abc" or ""): they are matched by the text
// form of the stored value, exactly as allPersons() shows it, so that such a
// person can still be dissolved. A comparison with the column itself would
// let SQLite turn "007" into the number 7 and hit another person.
const QString &nonCanonicalPersonMatch()
{
    static const QString match = QStringLiteral("CAST(personID AS TEXT) = ?");
    return match;
}

// Each manager needs a connection of its own: registering a second connection
// under a name in use would silently close the first manager's database.
QString unusedConnectionName()
{
    QString name = defaultConnectionName();
    for (int i = 2; QSqlDatabase::contains(name); ++i) {
        name = defaultConnectionName() + QLatin1Char('-') + QString::number(i);
    }
    return name;
}

QString defaultDatabasePath()
{
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/amity/");
    QDir().mkpath(directory);
    return directory + QStringLiteral("persondb");
}

} // namespace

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
        databaseError = databasePath + QStringLiteral(": ") + database.lastError().databaseText();
        qCWarning(AMITY_LOG) << "Couldn't open the database at" << databasePath;
        return;
    }

    // A file that is no database, or a cut-short one, is never written to:
    // it may be all the user has of the merges, and a repair tool can still
    // save them.
    const QString damage = damageOf(databasePath);
    if (!damage.isEmpty()) {
        databaseError = databasePath + QStringLiteral(": ") + damage;
        qCWarning(AMITY_LOG) << "Couldn't open the database at" << databasePath << "-" << damage;
        return;
    }

    QSqlQuery query(database);
    query.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS persons (contactID VARCHAR UNIQUE NOT NULL, personID INT NOT NULL)"));
    query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS contactIdIndex ON persons (contactId)"));
    query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS personIdIndex ON persons (personId)"));

    history = std::make_unique<HistoryStore>(this, database);
    history->prepare();
}

PersonManagerPrivate *PersonManagerPrivate::get(PersonManager *manager)
{
    return manager->d_func();
}

HistoryStore *PersonManagerPrivate::historyStore() const
{
    return history && history->isReady() ? history.get() : nullptr;
}

void PersonManagerPrivate::announceHistory(qint64 entry)
{
    if (QDBusConnection::sessionBus().isConnected()) {
        QDBusMessage message = QDBusMessage::createSignal(Amity::personManagerBusPath(),
                                                          Amity::personManagerBusInterface(),
                                                          QStringLiteral("HistoryChanged"));
        message << qlonglong(entry);
        QDBusConnection::sessionBus().send(message);
        return;
    }
    Q_Q(PersonManager);
    QMetaObject::invokeMethod(
        q,
        [this, entry] {
            for (Amity::History *history : qAsConst(histories)) {
                Q_EMIT history->changed(entry);
            }
        },
        Qt::QueuedConnection);
}

// Why the open database cannot be trusted, or a null string. Reads the schema
// (which fails for a file that is no SQLite database) and compares the size
// that the file's header gives with the file's own: a cut-short file holds
// only part of the rows and answers every read that reaches the missing part
// with an error. Two pragmas and one page read, whatever the size.
QString PersonManagerPrivate::damageOf(const QString &databasePath) const
{
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) || !query.next()) {
        return query.lastError().databaseText();
    }
    query.finish();
    // With a write-ahead log, pages may still be in the log instead of the file.
    const QFileInfo file(databasePath);
    if (!file.exists() || QFileInfo::exists(databasePath + QStringLiteral("-wal"))) {
        return QString();
    }
    qlonglong pages = 0;
    qlonglong pageSize = 0;
    if (query.exec(QStringLiteral("PRAGMA page_count")) && query.next()) {
        pages = query.value(0).toLongLong();
    }
    if (query.exec(QStringLiteral("PRAGMA page_size")) && query.next()) {
        pageSize = query.value(0).toLongLong();
    }
    query.finish();
    if (pages > 0 && pageSize > 0 && file.size() < pages * pageSize) {
        return QStringLiteral("the file is shorter than its header says (%1 of %2 bytes)")
            .arg(file.size())
            .arg(pages * pageSize);
    }
    return QString();
}

bool PersonManagerPrivate::refusesChanges() const
{
    if (databaseError.isEmpty() || !database.isOpen()) {
        return false;
    }
    qCWarning(AMITY_LOG) << "Not changing the database:" << databaseError;
    return true;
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
    auto *listener = new PersonManagerBusListener(q, this);
    const bool subscribed =
        bus.connect(QString(), Amity::personManagerBusPath(), Amity::personManagerBusInterface(),
                    QStringLiteral("ContactAddedToPerson"), listener,
                    SLOT(onContactAddedToPerson(QString, QString)))
        && bus.connect(QString(), Amity::personManagerBusPath(), Amity::personManagerBusInterface(),
                       QStringLiteral("ContactRemovedFromPerson"), listener,
                       SLOT(onContactRemovedFromPerson(QString)))
        && bus.connect(QString(), Amity::personManagerBusPath(), Amity::personManagerBusInterface(),
                       QStringLiteral("KeptApartChanged"), q,
                       SIGNAL(keptApartChanged(QStringList)));
    if (!subscribed) {
        qCWarning(AMITY_LOG) << "Could not subscribe to person changes on the session bus:"
                             << bus.lastError().message();
    }
}

void PersonManagerPrivate::warnOnceAboutMissingBus()
{
    if (missingBusReported) {
        return;
    }
    missingBusReported = true;
    qCWarning(AMITY_LOG) << "No session bus: changes to persons will not reach other processes";
}

// Chosen inside the caller's write transaction, so no other process can hand
// out the same identifier before this one is stored. Null when the table gives
// no usable maximum: guessing an identifier could fuse two unrelated persons.
QVariant PersonManagerPrivate::highestNumericIdentifier() const
{
    Q_ASSERT(isInTransaction(database));
    QSqlQuery &query =
        prepared(QStringLiteral("SELECT MAX(personID) FROM persons WHERE personID < ''"));
    QVariant highest;
    if (query.exec() && query.next()) {
        highest = query.value(0);
    }
    query.finish();
    return highest;
}

// The highest identifier ever handed out, kept in a table of its own so that
// a dissolved person's identifier is never given to another one: other
// programs may have saved it. Older databases have no such table; the first
// change creates it with the highest identifier their rows hold, which is as
// much as they can tell. The caller holds the transaction.
bool PersonManagerPrivate::ensureIdentifierCounter()
{
    Q_ASSERT(isInTransaction(database));
    if (hasIdentifierCounter()) {
        return true;
    }
    const QString next = identifierAboveRows();
    if (next.isNull()) {
        return false;
    }
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS personCounter "
                                   "(name VARCHAR PRIMARY KEY, highest INTEGER NOT NULL)"))) {
        qCWarning(AMITY_LOG) << "Could not create the table of person identifiers:"
                             << query.lastError().text();
        return false;
    }
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO personCounter VALUES ('person', ?)"));
    query.bindValue(0, next.toLongLong() - 1);
    if (!query.exec()) {
        qCWarning(AMITY_LOG) << "Could not record the highest person identifier:"
                             << query.lastError().text();
        return false;
    }
    return true;
}

// Asked every time rather than remembered: a table created in a transaction
// that is then rolled back is gone again. One read of the small schema table.
bool PersonManagerPrivate::hasIdentifierCounter(bool *readable) const
{
    QSqlQuery &query = prepared(QStringLiteral(
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'personCounter'"));
    const bool read = query.exec();
    const bool exists = read && query.next();
    query.finish();
    if (readable) {
        *readable = read;
    }
    return exists;
}

// The highest identifier handed out so far, 0 for none; -1 when it cannot be
// read. Called after ensureIdentifierCounter() in the same transaction.
qlonglong PersonManagerPrivate::highestIdentifierHandedOut() const
{
    Q_ASSERT(isInTransaction(database));
    QSqlQuery &query =
        prepared(QStringLiteral("SELECT highest FROM personCounter WHERE name = 'person'"));
    qlonglong highest = 0;
    if (!query.exec()) {
        qCWarning(AMITY_LOG) << "Could not read the highest person identifier:"
                             << query.lastError().text();
        highest = -1;
    } else if (query.next()) {
        highest = query.value(0).toLongLong();
    }
    query.finish();
    return highest;
}

// Raises the mark to @p identifier once a person has it; the caller holds the transaction.
bool PersonManagerPrivate::raiseIdentifierCounter(qlonglong identifier)
{
    Q_ASSERT(isInTransaction(database));
    QSqlQuery &query = prepared(
        QStringLiteral("INSERT OR REPLACE INTO personCounter VALUES ('person', MAX(?, "
                       "COALESCE((SELECT highest FROM personCounter WHERE name = 'person'), 0)))"));
    query.bindValue(0, identifier);
    const bool raised = query.exec();
    if (!raised) {
        qCWarning(AMITY_LOG) << "Could not record the highest person identifier:"
                             << query.lastError().text();
    }
    query.finish();
    return raised;
}

// Above every identifier the rows hold and every one handed out before.
QString PersonManagerPrivate::newPersonIdentifier() const
{
    const QString aboveRows = identifierAboveRows();
    const qlonglong handedOut = highestIdentifierHandedOut();
    if (aboveRows.isNull() || handedOut < 0) {
        return QString();
    }
    if (handedOut < aboveRows.toLongLong()) {
        return aboveRows;
    }
    if (handedOut == std::numeric_limits<qlonglong>::max()) {
        qCWarning(AMITY_LOG) << "No person identifier is left above" << handedOut;
        return QString();
    }
    return QString::number(handedOut + 1);
}

QString PersonManagerPrivate::identifierAboveRows() const
{
    // The column has integer affinity, so identifiers made of digits are stored
    // as integers, and SQLite orders every number before any text: the index
    // gives the largest numeric identifier at once. A row with a text
    // identifier would otherwise be the maximum and block every new person.
    const QVariant fast = highestNumericIdentifier();
    if (fast.userType() == QMetaType::LongLong && fast.toLongLong() >= 0
        && fast.toLongLong() < std::numeric_limits<qlonglong>::max()) {
        return QString::number(fast.toLongLong() + 1);
    }
    // Anything else (no number at all, a fraction or a negative number on top,
    // digits stored as text by another writer) is settled by reading every
    // identifier: only those made of digits count.
    QSqlQuery &query =
        prepared(QStringLiteral("SELECT MAX(CAST(personID AS INTEGER)) FROM persons"
                                " WHERE personID GLOB '[0-9]*' AND personID NOT GLOB '*[^0-9]*'"));
    if (!query.exec() || !query.next()) {
        qCWarning(AMITY_LOG) << "Could not read the highest person identifier:"
                             << query.lastError().text();
        query.finish();
        return QString();
    }
    const QVariant maximum = query.value(0);
    query.finish();
    if (maximum.isNull()) {
        return QStringLiteral("1");
    }
    bool isNumber = false;
    const qlonglong highest = maximum.toLongLong(&isNumber);
    if (!isNumber || highest < 0 || highest == std::numeric_limits<qlonglong>::max()) {
        qCWarning(AMITY_LOG) << "The person table holds an unusable identifier:"
                             << maximum.toString();
        return QString();
    }
    return QString::number(highest + 1);
}

QStringList PersonManagerPrivate::contactsOfNonCanonicalPerson(const QString &personUri) const
{
    QStringList contacts;
    QSqlQuery query(database);
    query.prepare(QStringLiteral("SELECT contactID FROM persons WHERE ")
                  + nonCanonicalPersonMatch());
    query.bindValue(0, Amity::storedIdentifier(personUri));
    query.exec();
    while (query.next()) {
        contacts << query.value(0).toString();
    }
    return contacts;
}

QSqlQuery &PersonManagerPrivate::prepared(const QString &statement) const
{
    const auto it = preparedStatements.find(statement);
    if (it != preparedStatements.end()) {
        return *it;
    }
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
    if (query.exec()) {
        return true;
    }
    qCWarning(AMITY_LOG) << "Could not unmerge" << value << query.lastError().text();
    return false;
}

// Sends the changes on the session bus; this process hears them back like
// every other. Without a bus nobody else can be told, but this process's own
// listeners still get the signals, from the event loop and in the same order,
// as the bus would have delivered them.
void PersonManagerPrivate::announce(const QVector<Change> &changes)
{
    if (changes.isEmpty()) {
        return;
    }
    if (deferredChanges) {
        *deferredChanges += changes;
        return;
    }
    if (QDBusConnection::sessionBus().isConnected()) {
        busAnnouncer()->announceContactChanges(changes);
        return;
    }
    warnOnceAboutMissingBus();
    Q_Q(PersonManager);
    QMetaObject::invokeMethod(
        q, [this, changes] { deliver(changes); }, Qt::QueuedConnection);
}

BusAnnouncer *PersonManagerPrivate::busAnnouncer()
{
    if (!announcer) {
        announcer = std::make_unique<BusAnnouncer>();
    }
    return announcer.get();
}

void PersonManagerPrivate::deliver(const QVector<Change> &changes)
{
    Q_Q(PersonManager);
    for (const Change &change : changes) {
        if (change.personUri.isNull()) {
            Q_EMIT q->contactRemovedFromPerson(change.contactUri);
        } else {
            Q_EMIT q->contactAddedToPerson(change.contactUri, change.personUri);
        }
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
    d->history.reset();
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
    // Read once, front to back: a scrollable query keeps a copy of every row.
    query.setForwardOnly(true);
    query.exec(QStringLiteral("SELECT personID, contactID FROM persons"));
    // A merge writes the rows of one person together, so they mostly come in
    // runs: the rows of a run share one person URI, built once, instead of
    // two strings built for every row, which the persons model would keep.
    QVariant runIdentifier;
    QString personUri;
    while (query.next()) {
        const QVariant identifier = query.value(0);
        if (!isSameIdentifier(identifier, runIdentifier)) {
            personUri = Amity::personUriFor(identifier.toString());
            runIdentifier = identifier;
        }
        persons.insert(personUri, query.value(1).toString());
    }
    // A damaged page ends the rows early, with an error.
    if (query.lastError().isValid() && d->database.isOpen() && d->databaseError.isEmpty()) {
        d->databaseError =
            d->database.databaseName() + QStringLiteral(": ") + query.lastError().databaseText();
        qCWarning(AMITY_LOG) << "Could not read the persons:" << d->databaseError;
    }
    return persons;
}

QString PersonManager::databaseError() const
{
    Q_D(const PersonManager);
    return d->databaseError;
}

QStringList PersonManager::contactsForPersonUri(const QString &personUri) const
{
    Q_D(const PersonManager);
    if (!Amity::isPersonUri(personUri)) {
        return QStringList();
    }
    const QString identifier = Amity::personIdentifier(personUri);
    if (identifier.isNull()) {
        const QStringList stored = d->contactsOfNonCanonicalPerson(personUri);
        if (stored.isEmpty()) {
            qCWarning(AMITY_LOG) << "Malformed person URI" << personUri.left(200);
        }
        return stored;
    }
    QStringList contacts;
    QSqlQuery &query =
        d->prepared(QStringLiteral("SELECT contactID FROM persons WHERE personId = ?"));
    query.bindValue(0, identifier);
    query.exec();
    while (query.next()) {
        contacts << query.value(0).toString();
    }
    query.finish();
    return contacts;
}

QString PersonManager::personUriForContact(const QString &contactUri) const
{
    Q_D(const PersonManager);
    return d->storedPersonOf(contactUri);
}

// Prepared once: every broadcast received is checked with it. @p read tells
// whether the table could be read at all, even with the busy timeout.
QString PersonManagerPrivate::storedPersonOf(const QString &contactUri, bool *read) const
{
    QSqlQuery &query = prepared(QStringLiteral("SELECT personId FROM persons WHERE contactId = ?"));
    query.bindValue(0, contactUri);
    QString personUri;
    const bool executed = query.exec();
    if (executed && query.next()) {
        personUri = Amity::personUriFor(query.value(0).toString());
    }
    if (read) {
        *read = executed && !query.lastError().isValid();
    }
    query.finish();
    return personUri;
}

QString PersonManager::mergeContacts(const QStringList &ids)
{
    Q_D(PersonManager);
    if (ids.size() < 2) {
        return QString();
    }

    QStringList personUris;
    QStringList contactUris;
    for (const QString &id : ids) {
        if (!Amity::isPersonUri(id) && !Amity::isStorableContactUri(id)) {
            qCWarning(AMITY_LOG) << "Not merging" << ids.size()
                                 << "URIs - a contact URI is empty or holds"
                                 << "characters that cannot be stored:" << id.left(200);
            return QString();
        }
        if (!Amity::isPersonUri(id)) {
            contactUris << id;
        } else if (Amity::personIdentifier(id).isNull()) {
            qCWarning(AMITY_LOG) << "Not merging" << ids << "- malformed person URI" << id;
            return QString();
        } else {
            personUris << id;
        }
    }
    // A person named twice is merged once.
    personUris.removeDuplicates();

    if (d->refusesChanges()) {
        return QString();
    }
    Transaction transaction(d->database);
    if (!transaction.isActive()) {
        return QString();
    }
    HistoryStore::Scope record(d->history.get(), QStringLiteral("merge"));
    record.count(QStringLiteral("merge"));

    const QString targetId = !d->ensureIdentifierCounter() ? QString()
        : personUris.isEmpty()                             ? d->newPersonIdentifier()
                               : Amity::personIdentifier(personUris.constFirst());
    if (targetId.isNull()) {
        transaction.cancel();
        return QString();
    }
    const QString target = Amity::personUriFor(targetId);

    QVector<PersonManagerPrivate::Change> changes;
    bool success = true;
    QString failure;

    QStringList movedContacts;
    for (const QString &personUri : qAsConst(personUris)) {
        if (personUri != target) {
            movedContacts << contactsForPersonUri(personUri);
        }
    }
    for (const QString &contactUri : qAsConst(movedContacts)) {
        QSqlQuery &update =
            d->prepared(QStringLiteral("UPDATE persons SET personID = ? WHERE contactID = ?"));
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

    // Merging on purpose overrides an earlier "different people".
    QStringList undecided;
    if (success && !d->clearKeptApartOfPerson(targetId, &undecided)) {
        success = false;
        failure = QStringLiteral("the decisions about these contacts could not be cleared");
    }
    if (success && !d->raiseIdentifierCounter(targetId.toLongLong())) {
        success = false;
        failure = QStringLiteral("the highest person identifier could not be recorded");
    }

    if (!success) {
        qCWarning(AMITY_LOG) << "Could not merge" << ids << failure;
        transaction.cancel();
        return QString();
    }
    // Announced only once stored: other processes act on what they hear at once.
    if (!record.commit(transaction)) {
        return QString();
    }
    d->announce(changes);
    d->announceKeptApart(undecided);
    return target;
}

void PersonManager::flushAnnouncements()
{
    Q_D(PersonManager);
    if (d->announcer) {
        d->announcer->flush();
    }
}

QStringList PersonManager::mergeGroups(const QList<QStringList> &groups)
{
    Q_D(PersonManager);
    QStringList results;
    if (groups.isEmpty()) {
        return results; // without waiting for the writer lock
    }
    Transaction transaction(d->database);
    if (d->refusesChanges() || !transaction.isActive() || !d->ensureIdentifierCounter()) {
        transaction.cancel();
        for (int i = 0; i < groups.size(); ++i) {
            results.append(QString());
        }
        return results;
    }
    for (int i = 0; i < groups.size(); ++i) {
        results.append(QString());
    }
    // One entry of the history for all the groups.
    HistoryStore::Scope record(d->history.get(), QStringLiteral("merge"));
    // A group of contacts that belong to no person yet, the usual accepted
    // suggestion, becomes a new person in one statement together with the
    // groups beside it. Any other group runs as mergeContacts() in a savepoint
    // of this transaction (a Transaction nested in an open one), so a failing
    // group undoes only itself. Groups are taken in order either way, so each
    // gets the identifier the same mergeContacts() calls would give it, and
    // the changes are held back until every group has been stored.
    QVector<PersonManagerPrivate::Change> changes;
    QStringList undecided;
    d->deferredChanges = &changes;
    d->deferredKeptApart = &undecided;
    QVector<int> fresh;
    qsizetype freshRows = 0;
    for (int i = 0; i < groups.size(); ++i) {
        const QStringList &group = groups.at(i);
        if (PersonManagerPrivate::isFreshContactGroup(group)) {
            if (freshRows + group.size() > PersonManagerPrivate::MaxRowsPerStatement) {
                d->mergeFreshGroups(groups, fresh, &results);
                fresh.clear();
                freshRows = 0;
            }
            fresh.append(i);
            freshRows += group.size();
            continue;
        }
        d->mergeFreshGroups(groups, fresh, &results);
        fresh.clear();
        freshRows = 0;
        results[i] = mergeContacts(group);
    }
    d->mergeFreshGroups(groups, fresh, &results);
    d->deferredChanges = nullptr;
    d->deferredKeptApart = nullptr;

    record.count(QStringLiteral("merge"),
                 int(std::count_if(results.cbegin(), results.cend(),
                                   [](const QString &result) { return !result.isNull(); })));
    if (!record.commit(transaction)) {
        for (QString &result : results) {
            result = QString();
        }
        return results;
    }
    d->announce(changes);
    undecided.removeDuplicates();
    d->announceKeptApart(undecided);
    return results;
}

// Whether mergeGroups() may store the group with the fresh-group statement:
// at least two contact URIs (no persons) that can be stored, few enough for
// one statement. Whether the contacts are already taken is left to the
// statement, which then fails as a whole.
bool PersonManagerPrivate::isFreshContactGroup(const QStringList &group)
{
    if (group.size() < 2 || group.size() > MaxRowsPerStatement) {
        return false;
    }
    for (const QString &uri : group) {
        if (Amity::isPersonUri(uri) || !Amity::isStorableContactUri(uri)) {
            return false;
        }
    }
    return true;
}

// Stores the groups at @p indexes, each as a new person, exactly as
// mergeContacts() would one after another inside mergeGroups()'s transaction:
// a group whose contact is taken (or named twice) fails alone with the same
// warning, and its identifier goes to the next group. All of them go in one
// multi-row INSERT, which SQLite applies or rejects as a whole; only when it
// is rejected is each group tried on its own.
void PersonManagerPrivate::mergeFreshGroups(const QList<QStringList> &groups,
                                            const QVector<int> &indexes, QStringList *results)
{
    Q_ASSERT(isInTransaction(database));
    Q_Q(PersonManager);
    qsizetype from = 0;
    while (from < indexes.size()) {
        // A decision that two contacts of a group are different people is
        // cleared by the merge; that group takes mergeContacts()'s way.
        const qsizetype decided = firstGroupKeptApart(groups, indexes, from);
        const QVector<int> batch = indexes.mid(from, decided - from);
        storeFreshGroups(groups, batch, results);
        if (decided < indexes.size()) {
            (*results)[indexes.at(decided)] = q->mergeContacts(groups.at(indexes.at(decided)));
        }
        from = decided + 1;
    }
}

// The position in @p indexes, from @p from on, of the first group holding two
// contacts recorded as different people, or indexes.size().
qsizetype PersonManagerPrivate::firstGroupKeptApart(const QList<QStringList> &groups,
                                                    const QVector<int> &indexes,
                                                    qsizetype from) const
{
    if (from >= indexes.size() || !hasKeptApartTable()) {
        return indexes.size();
    }
    QVector<QString> contacts;
    for (qsizetype i = from; i < indexes.size(); ++i) {
        contacts += groups.at(indexes.at(i)).toVector();
    }
    QString statement =
        QStringLiteral("SELECT contactA, contactB FROM keptApart WHERE contactA IN (");
    for (int i = 0; i < contacts.size(); ++i) {
        statement += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    }
    statement += QLatin1Char(')');
    QSqlQuery &query = prepared(statement);
    for (int i = 0; i < contacts.size(); ++i) {
        query.bindValue(i, contacts.at(i));
    }
    QSet<QPair<QString, QString>> pairs;
    if (query.exec()) {
        while (query.next()) {
            pairs.insert({query.value(0).toString(), query.value(1).toString()});
        }
    } else {
        // Let every group take mergeContacts()'s way, which reports the error.
        query.finish();
        return from;
    }
    query.finish();
    if (pairs.isEmpty()) {
        return indexes.size();
    }
    for (qsizetype i = from; i < indexes.size(); ++i) {
        const QStringList &group = groups.at(indexes.at(i));
        for (const QString &a : group) {
            for (const QString &b : group) {
                if (a < b && pairs.contains({a, b})) {
                    return i;
                }
            }
        }
    }
    return indexes.size();
}

void PersonManagerPrivate::storeFreshGroups(const QList<QStringList> &groups,
                                            const QVector<int> &indexes, QStringList *results)
{
    Q_Q(PersonManager);
    if (indexes.isEmpty()) {
        return;
    }
    const QString first = newPersonIdentifier();
    bool isNumber = false;
    const qlonglong identifier = first.toLongLong(&isNumber);
    if (!isNumber || identifier > std::numeric_limits<qlonglong>::max() - indexes.size()) {
        // No room for new identifiers: mergeContacts() reports it per group.
        for (const int index : indexes) {
            (*results)[index] = q->mergeContacts(groups.at(index));
        }
        return;
    }
    // A mark that cannot be raised was warned about; the persons stand.
    QString error;
    if (insertNewPersons(groups, indexes, identifier, &error)) {
        raiseIdentifierCounter(identifier + indexes.size() - 1);
        for (int i = 0; i < indexes.size(); ++i) {
            acceptNewPerson(groups.at(indexes.at(i)), identifier + i, &(*results)[indexes.at(i)]);
        }
        return;
    }
    qlonglong next = identifier;
    for (const int index : indexes) {
        if (insertNewPersons(groups, {index}, next, &error)) {
            raiseIdentifierCounter(next);
            acceptNewPerson(groups.at(index), next++, &(*results)[index]);
        } else {
            qCWarning(AMITY_LOG) << "Could not merge" << groups.at(index) << error;
        }
    }
}

// One INSERT of every contact of the groups, the i-th group under the
// identifier firstIdentifier + i.
bool PersonManagerPrivate::insertNewPersons(const QList<QStringList> &groups,
                                            const QVector<int> &indexes, qlonglong firstIdentifier,
                                            QString *error)
{
    Q_ASSERT(isInTransaction(database));
    qsizetype rows = 0;
    for (const int index : indexes) {
        rows += groups.at(index).size();
    }
    QString statement = QStringLiteral("INSERT INTO persons VALUES (?, ?)");
    for (int i = 1; i < rows; ++i) {
        statement += QStringLiteral(", (?, ?)");
    }
    QSqlQuery &insert = prepared(statement);
    int position = 0;
    for (int i = 0; i < indexes.size(); ++i) {
        const QString identifier = QString::number(firstIdentifier + i);
        for (const QString &contact : groups.at(indexes.at(i))) {
            insert.bindValue(position++, contact);
            insert.bindValue(position++, identifier);
        }
    }
    const bool inserted = insert.exec();
    if (!inserted) {
        *error = insert.lastError().text();
    }
    insert.finish();
    return inserted;
}

void PersonManagerPrivate::acceptNewPerson(const QStringList &group, qlonglong identifier,
                                           QString *result)
{
    Q_ASSERT(deferredChanges);
    *result = Amity::personUriFor(QString::number(identifier));
    for (const QString &contact : group) {
        deferredChanges->append({contact, *result});
    }
}

bool PersonManager::unmergeContact(const QString &id)
{
    Q_D(PersonManager);
    QVector<PersonManagerPrivate::Change> changes;
    QStringList decided;
    if (d->refusesChanges()) {
        return false;
    }

    if (Amity::isPersonUri(id)) {
        const QString identifier = Amity::personIdentifier(id);
        if (identifier.isNull() && d->contactsOfNonCanonicalPerson(id).isEmpty()) {
            qCWarning(AMITY_LOG) << "Not unmerging malformed person URI" << id.left(200);
            return false;
        }
        // The contacts read are exactly the rows deleted, even when another
        // process adds to this person at the same moment.
        Transaction transaction(d->database);
        if (!transaction.isActive()) {
            return false;
        }
        // Recorded before the person goes, so that its identifier is not handed out again.
        if (!d->ensureIdentifierCounter()) {
            transaction.cancel();
            return false;
        }
        HistoryStore::Scope record(d->history.get(), QStringLiteral("dissolve"));
        record.count(QStringLiteral("dissolve"));
        const QStringList contacts = contactsForPersonUri(id);
        const bool deleted = identifier.isNull()
            ? d->deleteRows(QStringLiteral("DELETE FROM persons WHERE ")
                                + nonCanonicalPersonMatch(),
                            Amity::storedIdentifier(id))
            : d->deleteRows(QStringLiteral("DELETE FROM persons WHERE personId = ?"), identifier);
        if (!deleted) {
            transaction.cancel();
            return false;
        }
        // Taking a person apart says that its contacts are different people.
        QVector<QStringList> apart;
        for (const QString &contactUri : contacts) {
            apart.append(QStringList{contactUri});
        }
        if (!d->recordKeptApart(apart, &decided)) {
            transaction.cancel();
            return false;
        }
        if (!record.commit(transaction)) {
            return false;
        }
        for (const QString &contactUri : contacts) {
            changes.append({contactUri, QString()});
        }
    } else {
        // The person goes with its last contact; an older database learns its
        // highest identifier before that (see ensureIdentifierCounter()).
        bool readable = false;
        if (d->database.isOpen() && !d->hasIdentifierCounter(&readable) && readable) {
            Transaction counter(d->database);
            if (!counter.isActive() || !d->ensureIdentifierCounter()) {
                counter.cancel();
            } else {
                counter.commit();
            }
        }
        // The row and the decision go in one transaction, so that the history
        // records them as one change.
        Transaction transaction(d->database);
        if (!transaction.isActive()) {
            return false; // the transaction has said why, in one warning
        }
        HistoryStore::Scope record(d->history.get(), QStringLiteral("unmerge"));
        record.count(QStringLiteral("unmerge"));
        QStringList others = contactsForPersonUri(personUriForContact(id));
        others.removeAll(id);
        if (!d->deleteRows(QStringLiteral("DELETE FROM persons WHERE contactId = ?"), id)) {
            transaction.cancel();
            return false;
        }
        // The contact taken out is somebody else than the ones it leaves. The
        // unmerge stands even if this cannot be recorded.
        if (!others.isEmpty()) {
            QVector<QStringList> apart;
            apart.append(QStringList{id});
            apart.append(others);
            Transaction decision(d->database);
            if (!decision.isActive() || !d->recordKeptApart(apart, &decided)) {
                decision.cancel();
                decided.clear();
            } else if (!decision.commit()) {
                decided.clear();
            }
        }
        if (!record.commit(transaction)) {
            return false;
        }
        changes.append({id, QString()});
    }

    d->announce(changes);
    d->announceKeptApart(decided);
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

bool keepApart(const QStringList &uris)
{
    return PersonManager::instance()->keepApart(uris);
}
} // namespace Amity
