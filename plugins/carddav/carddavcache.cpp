/*
 * Keeps CardDAV accounts, books and cards in an SQLite file, reached through a named Qt connection
 * that each object registers in open(). Nearly all SQL passes through run(), which logs failures,
 * so callers see only false or an empty result. A card's state decides whether it is served,
 * pending or hidden, and temporary triggers can record changes to served cards in syncJournal for
 * journal() and clearJournal() to read and drop. Call open() before any query, and notifyChanged()
 * after writes, since the save and remove methods do not call it themselves.
 */
#include "carddavcache.h"

#include "carddav_debug.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <atomic>

namespace
{

// Compared with the file's user_version in createSchema(). The statements there use CREATE TABLE
// IF NOT EXISTS, which leaves existing tables as they are, so raising this number alone does not
// change their columns.
const int SchemaVersion = 1;

// Qt connection names are global to the process, and registering a name twice replaces the first
// connection. The counter is atomic so that caches constructed on different threads still get
// distinct names.
std::atomic<int> s_connections{0};

// Looks the connection up by name each time, so no QSqlDatabase handle is kept that would still be
// in use when the destructor removes it. Passing false stops Qt from opening a closed connection
// on its own; only open() does that.
QSqlDatabase database(const QString &connection)
{
    return QSqlDatabase::database(connection, false);
}

// A prepared query with its values bound in order; logs and returns false on failure.
bool run(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    if (!query.prepare(statement)) {
        qCWarning(CARDDAV_LOG) << "The CardDAV cache refused" << statement << ":"
                               << query.lastError().text();
        return false;
    }
    for (const QVariant &value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        qCWarning(CARDDAV_LOG) << "The CardDAV cache failed at" << statement << ":"
                               << query.lastError().text();
        return false;
    }
    return true;
}

// Reads by position, so the indexes must follow the order of BookColumns. The query must already
// stand on a row.
CardDavBook bookFrom(const QSqlQuery &query)
{
    CardDavBook book;
    book.id = query.value(0).toLongLong();
    book.account = query.value(1).toString();
    book.name = query.value(2).toString();
    book.url = QUrl(query.value(3).toString());
    book.displayName = query.value(4).toString();
    book.syncToken = query.value(5).toString();
    book.ctag = query.value(6).toString();
    book.lastSync = query.value(7).toString();
    book.lastError = query.value(8).toString();
    return book;
}

// Reads by position in the order of CardColumns, from a query that already stands on a row.
CardDavCard cardFrom(const QSqlQuery &query)
{
    CardDavCard card;
    card.book = query.value(0).toLongLong();
    card.resource = query.value(1).toString();
    card.href = query.value(2).toString();
    card.etag = query.value(3).toByteArray();
    card.base = query.value(4).toByteArray();
    card.text = query.value(5).toByteArray();
    // The stored integers are the values of CardDavState, and the queries and triggers below spell
    // them as literals. Renumbering the enum would change the meaning of existing rows and of that
    // SQL.
    card.state = CardDavState(query.value(6).toInt());
    card.conflicts = query.value(7).toString();
    return card;
}

const QString BookColumns =
    QStringLiteral("id, account, name, url, displayName, syncToken, ctag, lastSync, lastError");
// This order binds both cardFrom() and the value list in saveCard(); a new column has to be added
// to all three and to the table.
const QString CardColumns =
    QStringLiteral("book, resource, href, etag, base, text, state, conflicts");

} // namespace

// Only picks the connection's name, "amity-carddav-1" for the first object in the process; the
// file is not touched until open().
CardDavCache::CardDavCache(const QString &path)
    : m_path(path)
    , m_connection(QStringLiteral("amity-carddav-%1").arg(++s_connections))
{
}

CardDavCache::~CardDavCache()
{
    // A cache that was never opened has no connection to remove. The handle used for close() is a
    // temporary that is gone before removeDatabase(), which needs every handle and query on the
    // connection to be released.
    if (QSqlDatabase::contains(m_connection)) {
        database(m_connection).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

QString CardDavCache::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/amity/carddav/cache.sqlite");
}

QString CardDavCache::path() const
{
    return m_path;
}

QString CardDavCache::stampPath() const
{
    return m_path + QLatin1String(".changed");
}

bool CardDavCache::isOpen() const
{
    return QSqlDatabase::contains(m_connection) && database(m_connection).isOpen();
}

bool CardDavCache::open()
{
    // Makes repeated calls harmless: the connection is not registered again and the schema is not
    // checked again.
    if (isOpen()) {
        return true;
    }
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        qCWarning(CARDDAV_LOG) << "Cannot make the folder of the CardDAV cache" << m_path;
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    // A sync in another process or thread may hold the write lock for a moment.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        qCWarning(CARDDAV_LOG) << "Cannot open the CardDAV cache" << m_path << ":"
                               << db.lastError().text();
        return false;
    }
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // Closing here makes isOpen() report false, so a file with a refused schema is not taken for a
    // usable cache.
    if (!createSchema()) {
        db.close();
        return false;
    }
    return true;
}

bool CardDavCache::exec(const QString &statement) const
{
    QSqlQuery query(database(m_connection));
    return run(query, statement, {});
}

bool CardDavCache::createSchema()
{
    QSqlQuery query(database(m_connection));
    if (!run(query, QStringLiteral("PRAGMA user_version"), {}) || !query.next()) {
        return false;
    }
    // A new file reads 0 and goes on to get its tables.
    const int version = query.value(0).toInt();
    if (version == SchemaVersion) {
        return createJournal();
    }
    if (version > SchemaVersion) {
        qCWarning(CARDDAV_LOG) << "The CardDAV cache" << m_path
                               << "was written by a newer version of Amity";
        return false;
    }
    const QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS accounts (name TEXT PRIMARY KEY, url TEXT NOT "
                       "NULL, user TEXT, passwordCommand TEXT, caFile TEXT, homeSet TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS books (id INTEGER PRIMARY KEY, account TEXT "
                       "NOT NULL, name TEXT NOT NULL, url TEXT NOT NULL, displayName TEXT, "
                       "syncToken TEXT, ctag TEXT, lastSync TEXT, lastError TEXT, "
                       "UNIQUE (account, name))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS cards (book INTEGER NOT NULL, resource TEXT "
                       "NOT NULL, href TEXT, etag BLOB, base BLOB, text BLOB, state "
                       "INTEGER NOT NULL, conflicts TEXT, PRIMARY KEY (book, resource))"),
        QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion),
    };
    // The version number is written in the same transaction as the tables. If a statement fails,
    // both are undone and the next open() starts over, instead of finding a current version
    // without its tables.
    if (!transaction()) {
        return false;
    }
    for (const QString &statement : statements) {
        if (!exec(statement)) {
            rollback();
            return false;
        }
    }
    // The journal table is made after the commit. Should that fail, the next open() finds the
    // current version and tries createJournal() again.
    return commit() && createJournal();
}

// The journal is a table of its own that older versions of the cache lack and
// never read, so it is made when missing rather than with a new schema
// version (which older programs would refuse).
bool CardDavCache::createJournal()
{
    // seq is the table's rowid, so each new row takes the highest seq plus one. Once the table is
    // emptied, numbering starts at 1 again, so a seq identifies a row only while that row exists.
    return exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS syncJournal (seq INTEGER PRIMARY KEY, account "
                       "TEXT NOT NULL, book TEXT NOT NULL, resource TEXT NOT NULL, servedBefore "
                       "INTEGER NOT NULL, before BLOB, servedAfter INTEGER NOT NULL, after BLOB)"));
}

// States 0, 1 and 2 are the served ones. The update trigger fires when a card starts or stops
// being served, or when a served card's text changes; IS NOT also compares NULL correctly. Going
// from Synced to Deleted logs servedBefore 1 and servedAfter 0, while a new etag alone logs
// nothing. Replacing a served card by another gives two rows, 1 to 0 and then 0 to 1. Account and
// book names are looked up in books at that moment, so a card whose book row is missing leaves no
// entry.
bool CardDavCache::startJournal()
{
    // Temporary triggers belong to this connection alone: the local edits of
    // the data source and the restores of an undo, on connections of their
    // own, are recorded by the history itself. Recursive triggers make the
    // replacement of a row (INSERT OR REPLACE) show as its delete and insert.
    const char *const statements[] = {
        "PRAGMA recursive_triggers = ON",
        "CREATE TEMP TRIGGER IF NOT EXISTS journalCardInsert AFTER INSERT ON main.cards"
        " WHEN NEW.state IN (0, 1, 2) BEGIN"
        " INSERT INTO syncJournal (account, book, resource, servedBefore, before,"
        " servedAfter, after) SELECT account, name, NEW.resource, 0, NULL, 1, NEW.text"
        " FROM books WHERE id = NEW.book; END",
        "CREATE TEMP TRIGGER IF NOT EXISTS journalCardDelete AFTER DELETE ON main.cards"
        " WHEN OLD.state IN (0, 1, 2) BEGIN"
        " INSERT INTO syncJournal (account, book, resource, servedBefore, before,"
        " servedAfter, after) SELECT account, name, OLD.resource, 1, OLD.text, 0, NULL"
        " FROM books WHERE id = OLD.book; END",
        "CREATE TEMP TRIGGER IF NOT EXISTS journalCardUpdate AFTER UPDATE ON main.cards"
        " WHEN (OLD.state IN (0, 1, 2)) <> (NEW.state IN (0, 1, 2))"
        " OR (NEW.state IN (0, 1, 2) AND OLD.text IS NOT NEW.text) BEGIN"
        " INSERT INTO syncJournal (account, book, resource, servedBefore, before,"
        " servedAfter, after) SELECT account, name, NEW.resource, OLD.state IN (0, 1, 2),"
        " OLD.text, NEW.state IN (0, 1, 2), NEW.text FROM books WHERE id = NEW.book; END",
    };
    for (const char *statement : statements) {
        if (!exec(QString::fromLatin1(statement))) {
            // Drops the triggers already made, so a failed start does not leave some kinds of
            // change being recorded and others not.
            stopJournal();
            return false;
        }
    }
    return true;
}

// Ends recording but keeps the rows already written, which stay until clearJournal(). IF EXISTS
// lets it run after a partial start or with no journal started.
void CardDavCache::stopJournal()
{
    exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.journalCardInsert"));
    exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.journalCardDelete"));
    exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.journalCardUpdate"));
    exec(QStringLiteral("PRAGMA recursive_triggers = OFF"));
}

QVector<CardDavCache::JournalEntry> CardDavCache::journal() const
{
    QVector<JournalEntry> result;
    QSqlQuery query(database(m_connection));
    // Forward-only reading keeps Qt from caching earlier rows, which matters here because each row
    // can hold two whole card texts.
    query.setForwardOnly(true);
    if (!run(query,
             QStringLiteral("SELECT seq, account, book, resource, servedBefore, before, "
                            "servedAfter, after FROM syncJournal ORDER BY seq"),
             {})) {
        return result;
    }
    while (query.next()) {
        JournalEntry entry;
        entry.seq = query.value(0).toLongLong();
        entry.account = query.value(1).toString();
        entry.book = query.value(2).toString();
        entry.resource = query.value(3).toString();
        entry.servedBefore = query.value(4).toBool();
        entry.before = query.value(5).toByteArray();
        entry.servedAfter = query.value(6).toBool();
        entry.after = query.value(7).toByteArray();
        result.append(entry);
    }
    return result;
}

// Pass the seq of the last entry taken from journal(). Rows that another connection added after
// that read have higher numbers and are kept.
bool CardDavCache::clearJournal(qint64 seq)
{
    QSqlQuery query(database(m_connection));
    return run(query, QStringLiteral("DELETE FROM syncJournal WHERE seq <= ?"), {seq});
}

// SQLite transactions do not nest, so methods that start their own, such as removeAccount(), must
// not be called between this and commit() or rollback().
bool CardDavCache::transaction()
{
    if (!database(m_connection).transaction()) {
        qCWarning(CARDDAV_LOG) << "Cannot start a transaction in the CardDAV cache:"
                               << database(m_connection).lastError().text();
        return false;
    }
    return true;
}

bool CardDavCache::commit()
{
    if (!database(m_connection).commit()) {
        qCWarning(CARDDAV_LOG) << "Cannot write the CardDAV cache:"
                               << database(m_connection).lastError().text();
        // A commit that fails, for example on a busy database, can leave the transaction open.
        // Rolling back frees the connection for the next one, so callers need no rollback() after
        // false.
        database(m_connection).rollback();
        return false;
    }
    return true;
}

void CardDavCache::rollback()
{
    database(m_connection).rollback();
}

// An empty list can mean either no accounts or a failed query; only the log tells them apart.
QVector<CardDavAccount> CardDavCache::accounts() const
{
    QVector<CardDavAccount> result;
    QSqlQuery query(database(m_connection));
    if (!run(query,
             QStringLiteral("SELECT name, url, user, passwordCommand, caFile, homeSet FROM "
                            "accounts ORDER BY name"),
             {})) {
        return result;
    }
    while (query.next()) {
        CardDavAccount account;
        account.name = query.value(0).toString();
        account.url = QUrl(query.value(1).toString());
        account.user = query.value(2).toString();
        account.passwordCommand = query.value(3).toString();
        account.caFile = query.value(4).toString();
        account.homeSet = QUrl(query.value(5).toString());
        result.append(account);
    }
    return result;
}

// Compares names exactly, including case, and leaves the output untouched when nothing matches.
bool CardDavCache::account(const QString &name, CardDavAccount *account) const
{
    const QVector<CardDavAccount> all = accounts();
    for (const CardDavAccount &candidate : all) {
        if (candidate.name == name) {
            *account = candidate;
            return true;
        }
    }
    return false;
}

// Replaces the whole row of that name, so pass a complete account: a homeSet left empty erases the
// stored one. Books refer to the account by name and are not affected.
bool CardDavCache::saveAccount(const CardDavAccount &account)
{
    QSqlQuery query(database(m_connection));
    return run(query,
               QStringLiteral("INSERT OR REPLACE INTO accounts (name, url, user, passwordCommand, "
                              "caFile, homeSet) VALUES (?, ?, ?, ?, ?, ?)"),
               {account.name, account.url.toString(), account.user, account.passwordCommand,
                account.caFile, account.homeSet.toString()});
}

bool CardDavCache::removeAccount(const QString &name)
{
    if (!transaction()) {
        return false;
    }
    QSqlQuery query(database(m_connection));
    // The order matters: cards are found through their book rows, so those must still exist, and
    // the journal's delete trigger reads the same rows. The first failure skips the rest, and the
    // rollback restores what was already deleted.
    const bool done =
        run(query,
            QStringLiteral(
                "DELETE FROM cards WHERE book IN (SELECT id FROM books WHERE account = ?)"),
            {name})
        && run(query, QStringLiteral("DELETE FROM books WHERE account = ?"), {name})
        && run(query, QStringLiteral("DELETE FROM accounts WHERE name = ?"), {name});
    if (!done) {
        rollback();
        return false;
    }
    return commit();
}

QVector<CardDavBook> CardDavCache::books(const QString &account) const
{
    QVector<CardDavBook> result;
    QSqlQuery query(database(m_connection));
    // An empty account name selects the books of every account, sorted by account and then by
    // name.
    const bool ok = account.isEmpty()
        ? run(query, QStringLiteral("SELECT %1 FROM books ORDER BY account, name").arg(BookColumns),
              {})
        : run(
            query,
            QStringLiteral("SELECT %1 FROM books WHERE account = ? ORDER BY name").arg(BookColumns),
            {account});
    while (ok && query.next()) {
        result.append(bookFrom(query));
    }
    return result;
}

// Returns false both for an unknown id and for a failed query, leaving the output untouched.
bool CardDavCache::book(qint64 id, CardDavBook *book) const
{
    QSqlQuery query(database(m_connection));
    if (!run(query, QStringLiteral("SELECT %1 FROM books WHERE id = ?").arg(BookColumns), {id})
        || !query.next()) {
        return false;
    }
    *book = bookFrom(query);
    return true;
}

bool CardDavCache::saveBook(CardDavBook *book)
{
    QSqlQuery query(database(m_connection));
    // Shared by the INSERT and the UPDATE below, whose columns must keep this order; the UPDATE
    // appends the id as its ninth value.
    const QVariantList values = {book->account,     book->name,      book->url.toString(),
                                 book->displayName, book->syncToken, book->ctag,
                                 book->lastSync,    book->lastError};
    // The table holds one row per account and name, so inserting a book that is already stored
    // fails. Load the existing book first and save it with its id.
    if (book->id == 0) {
        if (!run(query,
                 QStringLiteral("INSERT INTO books (account, name, url, displayName, syncToken, "
                                "ctag, lastSync, lastError) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 values)) {
            return false;
        }
        book->id = query.lastInsertId().toLongLong();
        return true;
    }
    return run(query,
               QStringLiteral("UPDATE books SET account = ?, name = ?, url = ?, displayName = ?, "
                              "syncToken = ?, ctag = ?, lastSync = ?, lastError = ? WHERE id = ?"),
               values + QVariantList{book->id});
}

bool CardDavCache::removeBook(qint64 id)
{
    QSqlQuery query(database(m_connection));
    // Cards go first, so that a running journal can still look up the book's names. No transaction
    // is opened here, which lets the method run inside the caller's own.
    return run(query, QStringLiteral("DELETE FROM cards WHERE book = ?"), {id})
        && run(query, QStringLiteral("DELETE FROM books WHERE id = ?"), {id});
}

// Returns cards in every state, including Deleted and Unreadable, so callers must check the state.
// Resources are unique within a book, so no entry overwrites another.
QHash<QString, CardDavCard> CardDavCache::cards(qint64 book) const
{
    QHash<QString, CardDavCard> result;
    QSqlQuery query(database(m_connection));
    query.setForwardOnly(true);
    if (!run(query, QStringLiteral("SELECT %1 FROM cards WHERE book = ?").arg(CardColumns),
             {book})) {
        return result;
    }
    while (query.next()) {
        const CardDavCard card = cardFrom(query);
        result.insert(card.resource, card);
    }
    return result;
}

bool CardDavCache::card(qint64 book, const QString &resource, CardDavCard *card) const
{
    QSqlQuery query(database(m_connection));
    if (!run(
            query,
            QStringLiteral("SELECT %1 FROM cards WHERE book = ? AND resource = ?").arg(CardColumns),
            {book, resource})
        || !query.next()) {
        return false;
    }
    *card = cardFrom(query);
    return true;
}

// Replaces every column of an existing row, so load the card first if only some fields are to
// change.
bool CardDavCache::saveCard(const CardDavCard &card)
{
    QSqlQuery query(database(m_connection));
    return run(query,
               QStringLiteral("INSERT OR REPLACE INTO cards (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                   .arg(CardColumns),
               {card.book, card.resource, card.href, card.etag, card.base, card.text,
                int(card.state), card.conflicts});
}

// Drops the row itself. A local deletion that the server has yet to learn of is instead kept as a
// row in state Deleted.
bool CardDavCache::removeCard(qint64 book, const QString &resource)
{
    QSqlQuery query(database(m_connection));
    return run(query, QStringLiteral("DELETE FROM cards WHERE book = ? AND resource = ?"),
               {book, resource});
}

// Counts Added, Edited and Deleted, the same states as CardDavCard::isPending(); keep the two in
// step. A failed query also gives 0.
int CardDavCache::pendingCount(qint64 book) const
{
    QSqlQuery query(database(m_connection));
    if (!run(query,
             QStringLiteral("SELECT count(*) FROM cards WHERE book = ? AND state IN (1, 2, 3)"),
             {book})
        || !query.next()) {
        return 0;
    }
    return query.value(0).toInt();
}

// Leaves out only Unreadable, so cards waiting to be deleted count too: with 5 synced, 1 deleted
// and 1 unreadable it returns 6, while servedCards() would give 5.
int CardDavCache::cardCount(qint64 book) const
{
    QSqlQuery query(database(m_connection));
    if (!run(query, QStringLiteral("SELECT count(*) FROM cards WHERE book = ? AND state != 4"),
             {book})
        || !query.next()) {
        return 0;
    }
    return query.value(0).toInt();
}

// The states chosen here must match those in the triggers of startJournal(), or the journal would
// disagree with what is served. The rows come in no set order, and cards without a book row are
// left out by the join.
QVector<CardDavCache::ServedCard> CardDavCache::servedCards() const
{
    QVector<ServedCard> result;
    QSqlQuery query(database(m_connection));
    query.setForwardOnly(true);
    if (!run(query,
             QStringLiteral("SELECT b.account, b.name, c.resource, c.text FROM cards c JOIN "
                            "books b ON b.id = c.book WHERE c.state IN (0, 1, 2)"),
             {})) {
        return result;
    }
    while (query.next()) {
        result.append({query.value(0).toString(), query.value(1).toString(),
                       query.value(2).toString(), query.value(3).toByteArray()});
    }
    return result;
}

// Call it after the commit, because a reader woken earlier would still see the old rows.
void CardDavCache::notifyChanged() const
{
    // Rewritten in place rather than replaced, so that watches on it stay.
    QFile stamp(stampPath());
    // If the stamp cannot be opened, the database write still stands and only the notice is lost.
    if (stamp.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        stamp.write(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1());
    }
}
