#include "personmanager.h"
#include "personmanager_p.h"
#include "transaction.h"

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
#include <QTimer>

#include <algorithm>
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
    if (!isPersonUri(personUri)) {
        return QString();
    }
    const QString identifier = personUri.mid(personUriPrefix().size());
    if (identifier.isEmpty()) {
        return QString();
    }
    for (const QChar c : identifier) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return QString();
        }
    }
    if (identifier.size() > 1 && identifier.at(0) == QLatin1Char('0')) {
        return QString();
    }
    bool fits = false;
    identifier.toLongLong(&fits);
    return fits ? identifier : QString();
}

// The identifier part of any person URI, canonical or not: the text that
// allPersons() puts after the prefix for a stored row.
QString storedIdentifier(const QString &personUri)
{
    return personUri.mid(personUriPrefix().size());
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

// Whether a contact URI survives the round trip through the table (UTF-8) and
// the session bus (UTF-8 without NUL) unchanged. A URI with a NUL character
// would be stored whole but announced cut short, and an unpaired surrogate
// would be stored and announced as a replacement character, so every process
// would move a contact other than the one stored.
bool isStorableContactUri(const QString &uri)
{
    if (uri.isEmpty()) {
        return false;
    }
    for (int i = 0; i < uri.size(); ++i) {
        const QChar c = uri.at(i);
        if (c.isNull()) {
            return false;
        }
        if (c.isHighSurrogate() && i + 1 < uri.size() && uri.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) {
            return false;
        }
    }
    return true;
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

// Takes in the broadcasts of every process and passes on, as the manager's
// signals, only those that name a contact and a canonical person and that the
// database holds: any process on the bus can send them, and a model that took
// in an empty, a contact or a malformed person URI as a person would show a
// row without a person or fold unrelated contacts together, while one that
// took in a well-formed but false change would differ from the database.
class PersonManagerBusListener : public QObject
{
    Q_OBJECT
public:
    PersonManagerBusListener(PersonManager *manager, const PersonManagerPrivate *store)
        : QObject(manager)
        , m_manager(manager)
        , m_store(store)
    {
        m_heldTimer.setSingleShot(true);
        m_heldTimer.setInterval(2000);
        connect(&m_heldTimer, &QTimer::timeout, this, &PersonManagerBusListener::dropHeldRemoval);
    }

public Q_SLOTS:
    // Every change is committed before it is announced, so the database holds
    // what a true announcement says, unless a later change has superseded it,
    // whose own announcement then follows. One indexed read per broadcast.
    void onContactAddedToPerson(const QString &contactUri, const QString &personUri)
    {
        if (!isAnnouncedContact(contactUri) || personIdentifier(personUri).isNull()) {
            qCWarning(AMITY_LOG) << "Ignoring an announced merge of" << contactUri.left(200)
                                 << "into" << personUri.left(200)
                                 << "- not a contact and a person URI";
            return;
        }
        bool read = false;
        const QString stored = m_store->storedPersonOf(contactUri, &read);
        if (!read) {
            // Not to be checked now (the table stayed locked for the whole busy
            // timeout): the announcement stands, as it did before checks.
            qCWarning(AMITY_LOG) << "Could not check the announced merge of" << contactUri.left(200)
                                 << "against the database";
            if (m_heldContact == contactUri) {
                passHeldRemoval();
            } else {
                dropHeldRemoval();
            }
            Q_EMIT m_manager->contactAddedToPerson(contactUri, personUri);
            return;
        }
        const bool pairsHeld = m_heldContact == contactUri && stored == personUri;
        if (!pairsHeld) {
            dropHeldRemoval();
        }
        if (stored != personUri) {
            qCWarning(AMITY_LOG) << "Ignoring an announced merge of" << contactUri.left(200)
                                 << "into" << personUri.left(200) << "- the database has it in"
                                 << (stored.isNull() ? QStringLiteral("no person") : stored);
            return;
        }
        if (pairsHeld) {
            m_heldContact.clear();
            m_heldTimer.stop();
            Q_EMIT m_manager->contactRemovedFromPerson(contactUri);
        }
        Q_EMIT m_manager->contactAddedToPerson(contactUri, personUri);
    }

    void onContactRemovedFromPerson(const QString &contactUri)
    {
        if (!isAnnouncedContact(contactUri)) {
            qCWarning(AMITY_LOG) << "Ignoring an announced unmerge of" << contactUri.left(200)
                                 << "- not a contact URI";
            return;
        }
        dropHeldRemoval();
        // A contact that the database still has in a person either moved to
        // it, and the merge's announcement that it joined comes right after
        // this one, or never left. So the removal is held until the next
        // announcement and passed on only when that is the matching join.
        bool read = false;
        const QString stored = m_store->storedPersonOf(contactUri, &read);
        if (read && !stored.isNull()) {
            m_heldContact = contactUri;
            m_heldPerson = stored;
            m_heldTimer.start();
            return;
        }
        Q_EMIT m_manager->contactRemovedFromPerson(contactUri);
    }

private:
    static bool isAnnouncedContact(const QString &uri)
    {
        return !isPersonUri(uri) && isStorableContactUri(uri);
    }

    // The held removal, when its join came but could not be checked.
    void passHeldRemoval()
    {
        if (m_heldContact.isNull()) {
            return;
        }
        m_heldTimer.stop();
        const QString contactUri = m_heldContact;
        m_heldContact.clear();
        Q_EMIT m_manager->contactRemovedFromPerson(contactUri);
    }

    void dropHeldRemoval()
    {
        if (m_heldContact.isNull()) {
            return;
        }
        m_heldTimer.stop();
        qCWarning(AMITY_LOG) << "Ignoring an announced unmerge of" << m_heldContact.left(200)
                             << "- the database has it in" << m_heldPerson;
        m_heldContact.clear();
    }

    PersonManager *const m_manager;
    const PersonManagerPrivate *const m_store;
    // A removal that the database contradicts, waiting for its join.
    QString m_heldContact;
    QString m_heldPerson;
    // The join is sent right after the removal; a removal without one is
    // let go after this long even when nothing else is announced.
    QTimer m_heldTimer;
};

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
    query.bindValue(0, storedIdentifier(personUri));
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
            personUri = personUriPrefix() + identifier.toString();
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
    if (!isPersonUri(personUri)) {
        return QStringList();
    }
    const QString identifier = personIdentifier(personUri);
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
        personUri = personUriPrefix() + query.value(0).toString();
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
        if (!isPersonUri(id) && !isStorableContactUri(id)) {
            qCWarning(AMITY_LOG) << "Not merging" << ids.size()
                                 << "URIs - a contact URI is empty or holds"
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
                               : personIdentifier(personUris.constFirst());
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
    int freshRows = 0;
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
        if (isPersonUri(uri) || !isStorableContactUri(uri)) {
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
    Q_Q(PersonManager);
    int from = 0;
    while (from < indexes.size()) {
        // A decision that two contacts of a group are different people is
        // cleared by the merge; that group takes mergeContacts()'s way.
        const int decided = firstGroupKeptApart(groups, indexes, from);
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
int PersonManagerPrivate::firstGroupKeptApart(const QList<QStringList> &groups,
                                              const QVector<int> &indexes, int from) const
{
    if (from >= indexes.size() || !hasKeptApartTable()) {
        return indexes.size();
    }
    QVector<QString> contacts;
    for (int i = from; i < indexes.size(); ++i) {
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
    for (int i = from; i < indexes.size(); ++i) {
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
    int rows = 0;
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
    *result = personUriPrefix() + QString::number(identifier);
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

    if (isPersonUri(id)) {
        const QString identifier = personIdentifier(id);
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
                            storedIdentifier(id))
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

namespace
{
// Decisions are kept as pairs; taking apart a person of more than about two
// hundred contacts at once would need more pairs than are worth keeping.
constexpr qint64 MaxKeptApartPairs = 20000;

QPair<QString, QString> orderedPair(const QString &a, const QString &b)
{
    return a < b ? qMakePair(a, b) : qMakePair(b, a);
}
} // namespace

bool PersonManagerPrivate::hasKeptApartTable() const
{
    // Once seen it stays: nothing in the library drops it. Until then every
    // merge asks, since another process may create it at any time; one
    // prepared look-up costs far less than listing every table.
    if (!keptApartTableSeen && database.isOpen()) {
        QSqlQuery &query = prepared(QStringLiteral(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'keptApart'"));
        keptApartTableSeen = query.exec() && query.next();
        query.finish();
    }
    return keptApartTableSeen;
}

bool PersonManagerPrivate::createKeptApartTable()
{
    if (hasKeptApartTable()) {
        return true;
    }
    QSqlQuery query(database);
    if (!query.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS keptApart (contactA VARCHAR NOT NULL, "
                           "contactB VARCHAR NOT NULL, UNIQUE (contactA, contactB))"))) {
        qCWarning(AMITY_LOG) << "Could not create the table of contacts kept apart:"
                             << query.lastError().text();
        return false;
    }
    keptApartTableSeen = true;
    return true;
}

// The contacts an entry stands for; a null list for a malformed person URI.
QStringList PersonManagerPrivate::contactsOf(const QString &uri) const
{
    Q_Q(const PersonManager);
    if (!isPersonUri(uri)) {
        return isStorableContactUri(uri) ? QStringList{uri} : QStringList();
    }
    if (personIdentifier(uri).isNull()) {
        return QStringList();
    }
    return q->contactsForPersonUri(uri);
}

// Records every contact of each group as apart from every contact of the
// other groups; the caller holds the transaction.
bool PersonManagerPrivate::recordKeptApart(const QVector<QStringList> &groups, QStringList *changed)
{
    QSet<QPair<QString, QString>> pairs;
    qint64 expected = 0;
    qint64 seen = 0;
    for (const QStringList &group : groups) {
        expected += seen * group.size();
        seen += group.size();
    }
    if (expected > MaxKeptApartPairs) {
        // A person of hundreds of contacts would take millions of rows; the
        // change itself goes ahead, the decision is not kept.
        qCWarning(AMITY_LOG) << "Not recording" << expected
                             << "pairs of contacts as different people,"
                             << "more than" << MaxKeptApartPairs;
        return true;
    }
    for (int i = 0; i < groups.size(); ++i) {
        for (int j = i + 1; j < groups.size(); ++j) {
            for (const QString &a : groups.at(i)) {
                for (const QString &b : groups.at(j)) {
                    if (a != b) {
                        pairs.insert(orderedPair(a, b));
                    }
                }
            }
        }
    }
    if (pairs.isEmpty()) {
        return true;
    }
    if (!createKeptApartTable()) {
        return false;
    }
    QSqlQuery insert(database);
    insert.prepare(QStringLiteral("INSERT OR IGNORE INTO keptApart VALUES (?, ?)"));
    QSet<QString> concerned;
    for (const auto &pair : qAsConst(pairs)) {
        insert.bindValue(0, pair.first);
        insert.bindValue(1, pair.second);
        if (!insert.exec()) {
            qCWarning(AMITY_LOG) << "Could not record contacts kept apart:"
                                 << insert.lastError().text();
            return false;
        }
        if (insert.numRowsAffected() > 0) {
            concerned.insert(pair.first);
            concerned.insert(pair.second);
        }
    }
    for (const QString &contact : qAsConst(concerned)) {
        changed->append(contact);
    }
    return true;
}

// Forgets the decisions among contacts; the caller holds the transaction.
// Reads the decisions once rather than trying every pair of contacts.
bool PersonManagerPrivate::clearKeptApartWithin(const QStringList &contacts, QStringList *changed)
{
    if (contacts.size() < 2 || !hasKeptApartTable()) {
        return true;
    }
    const QSet<QString> within(contacts.cbegin(), contacts.cend());
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("SELECT contactA, contactB FROM keptApart"))) {
        qCWarning(AMITY_LOG) << "Could not read the contacts kept apart:"
                             << query.lastError().text();
        return false;
    }
    QVector<QPair<QString, QString>> pairs;
    while (query.next()) {
        const QString a = query.value(0).toString();
        const QString b = query.value(1).toString();
        if (within.contains(a) && within.contains(b)) {
            pairs.append(qMakePair(a, b));
        }
    }
    QSqlQuery remove(database);
    remove.prepare(QStringLiteral("DELETE FROM keptApart WHERE contactA = ? AND contactB = ?"));
    QSet<QString> concerned;
    for (const auto &pair : qAsConst(pairs)) {
        remove.bindValue(0, pair.first);
        remove.bindValue(1, pair.second);
        if (!remove.exec()) {
            qCWarning(AMITY_LOG) << "Could not clear contacts kept apart:"
                                 << remove.lastError().text();
            return false;
        }
        concerned.insert(pair.first);
        concerned.insert(pair.second);
    }
    for (const QString &contact : qAsConst(concerned)) {
        changed->append(contact);
    }
    return true;
}

// Forgets the decisions among the contacts of one person, in two statements
// whatever its size; the caller holds the transaction.
bool PersonManagerPrivate::clearKeptApartOfPerson(const QString &identifier, QStringList *changed)
{
    if (!hasKeptApartTable()) {
        return true;
    }
    const QString within = QStringLiteral(
        " FROM keptApart WHERE contactA IN (SELECT contactID FROM persons WHERE personID = ?)"
        " AND contactB IN (SELECT contactID FROM persons WHERE personID = ?)");
    QSqlQuery select(database);
    select.prepare(QStringLiteral("SELECT contactA, contactB") + within);
    select.bindValue(0, identifier);
    select.bindValue(1, identifier);
    QSet<QString> concerned;
    bool ok = select.exec();
    QString error = ok ? QString() : select.lastError().text();
    while (ok && select.next()) {
        concerned.insert(select.value(0).toString());
        concerned.insert(select.value(1).toString());
    }
    if (ok && !concerned.isEmpty()) {
        QSqlQuery remove(database);
        remove.prepare(QStringLiteral("DELETE") + within);
        remove.bindValue(0, identifier);
        remove.bindValue(1, identifier);
        ok = remove.exec();
        if (!ok) {
            error = remove.lastError().text();
        }
    }
    if (!ok) {
        qCWarning(AMITY_LOG) << "Could not clear contacts kept apart:" << error;
        return false;
    }
    for (const QString &contact : qAsConst(concerned)) {
        changed->append(contact);
    }
    return true;
}

void PersonManagerPrivate::announceKeptApart(const QStringList &contactUris)
{
    if (contactUris.isEmpty()) {
        return;
    }
    if (deferredKeptApart) {
        *deferredKeptApart += contactUris;
        return;
    }
    QStringList sorted = contactUris;
    sorted.sort();
    if (QDBusConnection::sessionBus().isConnected()) {
        busAnnouncer()->announceKeptApart(sorted);
        return;
    }
    warnOnceAboutMissingBus();
    Q_Q(PersonManager);
    QMetaObject::invokeMethod(
        q, [q, sorted] { Q_EMIT q->keptApartChanged(sorted); }, Qt::QueuedConnection);
}

bool PersonManager::isKeptApart(const QString &first, const QString &second) const
{
    Q_D(const PersonManager);
    if (!d->hasKeptApartTable()) {
        return false;
    }
    const QStringList firstContacts = d->contactsOf(first);
    const QStringList secondContacts = d->contactsOf(second);
    QSqlQuery query(d->database);
    query.prepare(QStringLiteral("SELECT 1 FROM keptApart WHERE contactA = ? AND contactB = ?"));
    for (const QString &a : firstContacts) {
        for (const QString &b : secondContacts) {
            const auto pair = orderedPair(a, b);
            query.bindValue(0, pair.first);
            query.bindValue(1, pair.second);
            if (query.exec() && query.next()) {
                return true;
            }
        }
    }
    return false;
}

QVector<QPair<QString, QString>> PersonManager::keptApartContacts() const
{
    Q_D(const PersonManager);
    QVector<QPair<QString, QString>> pairs;
    if (!d->hasKeptApartTable()) {
        return pairs;
    }
    QSqlQuery query(d->database);
    if (!query.exec(QStringLiteral(
            "SELECT contactA, contactB FROM keptApart ORDER BY contactA, contactB"))) {
        qCWarning(AMITY_LOG) << "Could not read the contacts kept apart:"
                             << query.lastError().text();
        return pairs;
    }
    while (query.next()) {
        pairs.append(qMakePair(query.value(0).toString(), query.value(1).toString()));
    }
    return pairs;
}

bool PersonManager::keepApart(const QStringList &uris)
{
    Q_D(PersonManager);
    if (uris.size() < 2) {
        qCWarning(AMITY_LOG) << "Keeping apart needs two URIs or more, not" << uris.size();
        return false;
    }
    if (d->refusesChanges()) {
        return false;
    }
    QVector<QStringList> groups;
    for (const QString &uri : uris) {
        const QStringList contacts = d->contactsOf(uri);
        if (contacts.isEmpty() && (!isPersonUri(uri) || personIdentifier(uri).isNull())) {
            qCWarning(AMITY_LOG) << "Not keeping apart - malformed URI" << uri.left(200);
            return false;
        }
        // A person without contacts has nothing to record; saying it was recorded would mislead.
        if (contacts.isEmpty()) {
            qCWarning(AMITY_LOG) << "Not keeping apart - no person has the URI" << uri;
            return false;
        }
        groups.append(contacts);
    }
    // Contacts of one person cannot be different people while they stay
    // merged: such a decision would hold nothing true, and nothing would show it.
    QHash<QString, QString> uriOfPerson;
    for (const QString &uri : uris) {
        QString person = isPersonUri(uri) ? uri : d->storedPersonOf(uri);
        if (person.isEmpty()) {
            person = uri;
        }
        const auto earlier = uriOfPerson.constFind(person);
        if (earlier != uriOfPerson.cend() && earlier.value() != uri) {
            qCWarning(AMITY_LOG) << "Not keeping apart" << earlier.value() << "and" << uri
                                 << "- they are one person," << person;
            return false;
        }
        uriOfPerson.insert(person, uri);
    }
    Transaction transaction(d->database);
    if (!transaction.isActive()) {
        return false;
    }
    HistoryStore::Scope record(d->history.get(), QStringLiteral("keepApart"));
    record.count(QStringLiteral("keepApart"));
    QStringList decided;
    if (!d->recordKeptApart(groups, &decided)) {
        transaction.cancel();
        return false;
    }
    if (!record.commit(transaction)) {
        return false;
    }
    d->announceKeptApart(decided);
    return true;
}

bool PersonManager::clearKeptApart(const QStringList &uris)
{
    Q_D(PersonManager);
    if (uris.size() < 2) {
        qCWarning(AMITY_LOG) << "Clearing a decision needs two URIs or more, not" << uris.size();
        return false;
    }
    if (d->refusesChanges()) {
        return false;
    }
    QStringList contacts;
    for (const QString &uri : uris) {
        const QStringList found = d->contactsOf(uri);
        if (found.isEmpty() && (!isPersonUri(uri) || personIdentifier(uri).isNull())) {
            qCWarning(AMITY_LOG) << "Not clearing a decision - malformed URI" << uri.left(200);
            return false;
        }
        contacts += found;
    }
    contacts.removeDuplicates();
    Transaction transaction(d->database);
    if (!transaction.isActive()) {
        return false;
    }
    HistoryStore::Scope record(d->history.get(), QStringLiteral("clearKeptApart"));
    record.count(QStringLiteral("clearKeptApart"));
    QStringList cleared;
    if (!d->clearKeptApartWithin(contacts, &cleared)) {
        transaction.cancel();
        return false;
    }
    if (!record.commit(transaction)) {
        return false;
    }
    d->announceKeptApart(cleared);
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

#include "personmanager.moc"
