/*
 * Records changes to the persons database and to cards, and reverses them. A Scope, opened inside
 * a transaction, puts an entry number into a temporary table; triggers then copy old and new row
 * values to historyRows, while recordCards() stores card texts itself. Scope::commit() closes the
 * entry, prunes old ones and commits, so a change and its record stand or fall together. undo()
 * and undoTo() choose entries for reverse(), which checks that the present state is what they left
 * and writes the older state as a new entry. Card files are renamed after the commit;
 * recoverPendingUndos() finishes that if it was cut short.
 */
#include "historystore_p.h"

#include "amitycore_debug.h"
#include "historycardstore.h"
#include "personmanager_p.h"
#include "personuri_p.h"
#include "transaction.h"
#include "transaction_p.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The limits that apply until a value is stored in historySettings. The second is 52,428,800
// bytes.
constexpr int DefaultMaximumAgeDays = 90;
constexpr qint64 DefaultMaximumCardBytes = 50 * 1024 * 1024;

std::function<void(const char *)> s_faultHook;

// Marks the points between the steps of reverse() at which a hook set with setFaultHook() is
// called; without a hook nothing happens.
void reachStep(const char *step)
{
    if (s_faultHook) {
        s_faultHook(step);
    }
}

// Run at each opening of the database, hence IF NOT EXISTS throughout. AUTOINCREMENT keeps the
// number of a pruned entry from being given to a later one, as undoneBy and undoes refer to
// entries by number. A state of 1 marks an undo whose card files are still to be put in place, and
// pending says what is to happen to such a card. In historyRows a NULL before or after stands for
// a row that was absent on that side.
const char *const s_schema[] = {
    "CREATE TABLE IF NOT EXISTS historyEntries (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " time INTEGER NOT NULL, program TEXT NOT NULL, request TEXT NOT NULL,"
    " operation TEXT NOT NULL, counts TEXT NOT NULL DEFAULT '',"
    " cardBytes INTEGER NOT NULL DEFAULT 0, undoneBy INTEGER, undoes TEXT NOT NULL DEFAULT '',"
    " state INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS historyEntriesTime ON historyEntries (time)",
    // The rows are found by the spans of `seq` each entry's transactions
    // wrote (historySpans) rather than by an index on `entry`, which would be
    // written for every row of every change. A database whose rows have that
    // index (made by an earlier version, which writes no spans) keeps it and
    // is read through it.
    "CREATE TABLE IF NOT EXISTS historyRows (seq INTEGER PRIMARY KEY,"
    " entry INTEGER NOT NULL, tableName TEXT NOT NULL, keyA TEXT NOT NULL,"
    " keyB TEXT NOT NULL, before, after)",
    "CREATE TABLE IF NOT EXISTS historySpans (entry INTEGER NOT NULL, firstSeq INTEGER NOT NULL,"
    " lastSeq INTEGER NOT NULL, PRIMARY KEY (entry, firstSeq)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS historyCards (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " entry INTEGER NOT NULL, path TEXT NOT NULL, contactUri TEXT NOT NULL DEFAULT '',"
    " before BLOB, after BLOB, beforeExists INTEGER NOT NULL, afterExists INTEGER NOT NULL,"
    " pending TEXT)",
    "CREATE INDEX IF NOT EXISTS historyCardsEntry ON historyCards (entry)",
    "CREATE TABLE IF NOT EXISTS historySettings (name TEXT PRIMARY KEY, value)",
    // The decisions table is made here too, so that its changes are recorded
    // by this connection's triggers from the first one on.
    "CREATE TABLE IF NOT EXISTS keptApart (contactA VARCHAR NOT NULL,"
    " contactB VARCHAR NOT NULL, UNIQUE (contactA, contactB))",
};

// Temporary: they belong to this connection alone and never reach the file,
// so another program that writes the database sees `persons` as it always was.
const char *const s_triggers[] = {
    "CREATE TEMP TABLE IF NOT EXISTS historyCurrent (entry INTEGER NOT NULL)",
    "CREATE TEMP TRIGGER IF NOT EXISTS historyPersonsInsert AFTER INSERT ON main.persons BEGIN"
    " INSERT INTO historyRows (entry, tableName, keyA, keyB, before, after)"
    " SELECT entry, 'persons', NEW.contactID, '', NULL, NEW.personID FROM historyCurrent; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS historyPersonsDelete AFTER DELETE ON main.persons BEGIN"
    " INSERT INTO historyRows (entry, tableName, keyA, keyB, before, after)"
    " SELECT entry, 'persons', OLD.contactID, '', OLD.personID, NULL FROM historyCurrent; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS historyPersonsUpdate AFTER UPDATE ON main.persons BEGIN"
    " INSERT INTO historyRows (entry, tableName, keyA, keyB, before, after)"
    " SELECT entry, 'persons', OLD.contactID, '', OLD.personID,"
    " CASE WHEN OLD.contactID = NEW.contactID THEN NEW.personID ELSE NULL END"
    " FROM historyCurrent;"
    " INSERT INTO historyRows (entry, tableName, keyA, keyB, before, after)"
    " SELECT entry, 'persons', NEW.contactID, '', NULL, NEW.personID FROM historyCurrent"
    " WHERE OLD.contactID <> NEW.contactID; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS historyKeptApartInsert AFTER INSERT ON main.keptApart BEGIN"
    " INSERT INTO historyRows (entry, tableName, keyA, keyB, before, after)"
    " SELECT entry, 'keptApart', NEW.contactA, NEW.contactB, NULL, 1 FROM historyCurrent; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS historyKeptApartDelete AFTER DELETE ON main.keptApart BEGIN"
    " INSERT INTO historyRows (entry, tableName, keyA, keyB, before, after)"
    " SELECT entry, 'keptApart', OLD.contactA, OLD.contactB, 1, NULL FROM historyCurrent; END",
};

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString programName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

QString s_request;
// Tells a request that was set to an empty string from one that was not set at all, for which
// request() uses the program's arguments.
bool s_requestSet = false;

// Guards the list, not the stores in it. cardStoreFor() returns a plain pointer after releasing
// the mutex, so a store has to stay alive until an undo that uses it has returned.
QMutex s_cardStoresMutex;
QVector<Amity::HistoryCardStore *> s_cardStores;

// Writes a card changed and 312 merges as "cardChanged=1 merge=312". A kind must hold neither a
// space nor an equals sign, or parseCounts() would split it in the wrong place.
QString countsText(const QMap<QString, int> &counts)
{
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        parts << it.key() + QLatin1Char('=') + QString::number(it.value());
    }
    return parts.join(QLatin1Char(' '));
}

QMap<QString, int> parseCounts(const QString &text)
{
    QMap<QString, int> counts;
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int equals = int(part.indexOf(QLatin1Char('=')));
        // A part without an equals sign, or with nothing before it, is skipped. A kind that occurs
        // twice is added up.
        if (equals > 0) {
            counts[part.left(equals)] += part.mid(equals + 1).toInt();
        }
    }
    return counts;
}

QString idsText(const QVector<qint64> &ids)
{
    QStringList parts;
    for (const qint64 id : ids) {
        parts << QString::number(id);
    }
    return parts.join(QLatin1Char(' '));
}

// The reverse of idsText(): "7 6 5" gives three numbers. An empty text gives none, which is how an
// entry is known not to be an undo.
QVector<qint64> parseIds(const QString &text)
{
    QVector<qint64> ids;
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        ids << part.toLongLong();
    }
    return ids;
}

// Two values of the persons or decisions tables are the same stored value:
// both absent, or the same text (an identifier read back as a number and one
// recorded as a number compare equal).
bool isSameValue(const QVariant &a, const QVariant &b)
{
    // Nulls are handled first because a null QVariant converts to an empty string and would
    // otherwise equal a stored empty text.
    if (a.isNull() || b.isNull()) {
        return a.isNull() == b.isNull();
    }
    return a.toString() == b.toString();
}

// The advisory lock that the vCard source holds on a folder of cards while it
// changes a file there (a hidden ".amity-lock" file, never replaced): held
// while a card is checked and put back, so that no write of the source falls
// between the check and the restore.
class CardFolderLock
{
public:
    explicit CardFolderLock(const QString &directory)
    {
        const QByteArray path = QFile::encodeName(directory + QLatin1String("/.amity-lock"));
        // O_NOFOLLOW refuses a symbolic link under the lock's name. O_CLOEXEC keeps a program
        // started meanwhile from inheriting the descriptor, which would hold the lock beyond this
        // object's life.
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            m_error = errnoText(errno);
            return;
        }
        QElapsedTimer waited;
        waited.start();
        // Polls every 2 ms instead of blocking, so that the wait can end: after more than 10
        // seconds the constructor gives up. An interrupting signal just repeats the attempt. A
        // failure is visible through isLocked() alone, so callers have to test it.
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            if (error != EWOULDBLOCK || waited.elapsed() > 10000) {
                m_error = error == EWOULDBLOCK ? QStringLiteral("another program holds its lock")
                                               : errnoText(error);
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            QThread::msleep(2);
        }
    }
    ~CardFolderLock()
    {
        // Closing the descriptor releases the lock. The file stays, so that other programs go on
        // locking the same one.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CardFolderLock(const CardFolderLock &) = delete;
    CardFolderLock &operator=(const CardFolderLock &) = delete;

    bool isLocked() const
    {
        return m_fd >= 0;
    }
    QString errorString() const
    {
        return m_error;
    }

private:
    int m_fd = -1;
    QString m_error;
};

// Reads a card file whole; @p exists tells whether there is one. False when a
// file is there but cannot be read.
bool readCardFile(const QString &path, QByteArray *data, bool *exists)
{
    QFileInfo info(path);
    // exists() follows links, so it is false for a link whose target is gone. The second test
    // sends such a link on to open(), which fails, and the card is reported as unreadable instead
    // of absent.
    if (!info.exists() && !info.isSymLink()) {
        *exists = false;
        data->clear();
        return true;
    }
    *exists = true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    *data = file.readAll();
    return file.error() == QFile::NoError;
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *next = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        // write() may take fewer bytes than it was given, so the loop goes on behind them: when
        // 4,096 of 10,000 bytes were written, 5,904 are left.
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            // A write of 0 bytes does not set errno, but the caller makes its message from it.
            errno = EIO;
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

// Writes @p data to a new hidden file beside @p target, flushed to the disk,
// and returns its path; empty with @p error set on failure (a full disk), in
// which case nothing is left behind.
QString writeTemporaryBeside(const QString &target, const QByteArray &data, QString *error)
{
    const QFileInfo info(target);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("cannot make the folder %1").arg(info.absolutePath());
        return QString();
    }
    // The file has to be in the card's own folder, because rename() works within one file system.
    // For "a.vcf" the name is ".a.vcf.amity-undo-" and six characters that mkostemp() fills in.
    QByteArray name = QFile::encodeName(info.absolutePath() + QLatin1String("/.") + info.fileName()
                                        + QLatin1String(".amity-undo-XXXXXX"));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = errnoText(errno);
        return QString();
    }
    struct stat old;
    // A restored card takes over the permission bits of the file it will replace; where there is
    // none, it is readable and writable by its owner alone.
    const mode_t mode =
        ::stat(QFile::encodeName(target).constData(), &old) == 0 ? (old.st_mode & 07777) : 0600;
    // The text has to reach the disk before a committed row names this file, or a power cut could
    // leave the undo stored without the card's text. errno is saved before close(), which may
    // change it.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    int failure = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        ::unlink(name.constData());
        *error = errnoText(failure);
        return QString();
    }
    return QFile::decodeName(name);
}

// The marker, in a pending undo's card row, of a file that is to be removed.
QString removalMarker()
{
    // Temporary files are named by absolute paths, which start with a slash, so none can be
    // mistaken for this mark.
    return QStringLiteral("-");
}

// Puts one card of a pending undo in place: renames its temporary file over
// the card, or removes the card when it is to go and still holds @p current.
bool applyPendingCard(const QString &path, const QString &pending, const QByteArray &current,
                      QString *error)
{
    // Both branches can be repeated after an interruption: a card that is gone already, or a
    // temporary file that was renamed already, counts as done. This lets reverse() and
    // recoverPendingUndos() share the function.
    if (pending == removalMarker()) {
        QByteArray data;
        bool exists = false;
        if (!readCardFile(path, &data, &exists)) {
            *error = QStringLiteral("cannot read %1").arg(path);
            return false;
        }
        // A card whose text is no longer the recorded one was written in the meantime. It is left
        // in place and still counts as dealt with, so recovery does not come back to it.
        if (exists && data == current && ::unlink(QFile::encodeName(path).constData()) != 0) {
            *error = errnoText(errno);
            return false;
        }
        return true;
    }
    // A temporary file that is gone was renamed already.
    if (!QFileInfo::exists(pending)) {
        return true;
    }
    if (::rename(QFile::encodeName(pending).constData(), QFile::encodeName(path).constData())
        != 0) {
        *error = errnoText(errno);
        return false;
    }
    return true;
}
} // namespace

// Makes the key usable in the map of netRows(), which holds one item for each stored row. For
// persons keyB is empty and keyA alone decides.
bool HistoryStore::RowKey::operator<(const RowKey &other) const
{
    if (table != other.table) {
        return table < other.table;
    }
    if (keyA != other.keyA) {
        return keyA < other.keyA;
    }
    return keyB < other.keyB;
}

// Leaves the database untouched. Recording begins once prepare() has set m_ready, which Scope,
// recordCards(), undo() and undoTo() test first.
HistoryStore::HistoryStore(PersonManagerPrivate *owner, const QSqlDatabase &database)
    : m_owner(owner)
    , m_database(database)
{
}

HistoryStore::~HistoryStore() = default;

void HistoryStore::setFaultHook(const std::function<void(const char *)> &hook)
{
    s_faultHook = hook;
}

bool HistoryStore::prepare()
{
    if (!m_database.isOpen()) {
        return false;
    }
    QSqlQuery query(m_database);
    for (const char *statement : s_schema) {
        if (!query.exec(QString::fromLatin1(statement))) {
            qCWarning(AMITY_LOG) << "No change history: cannot create its tables:"
                                 << query.lastError().text();
            return false;
        }
    }
    // The triggers come after the tables they write to. They also need the persons table, which is
    // not created here and has to exist already. They take the entry's number from historyCurrent,
    // so while that table is empty a change passes through them unrecorded.
    for (const char *statement : s_triggers) {
        if (!query.exec(QString::fromLatin1(statement))) {
            qCWarning(AMITY_LOG) << "No change history: cannot record changes:"
                                 << query.lastError().text();
            return false;
        }
    }
    m_ready = true;
    // The outcome is not passed on: an undo that cannot be completed now does not turn the history
    // off, and undo() and undoTo() try it again.
    recoverPendingUndos();
    return true;
}

// An undo stores its database changes and the names of the card files it has
// written beside the cards in one transaction, then renames them into place.
// When the program ends between the two, the undo is stored but some cards
// are not back yet: they are put in place here, by the next program that
// opens the database, so the undo ends complete.
bool HistoryStore::recoverPendingUndos()
{
    QSqlQuery query(m_database);
    if (!query.exec(QStringLiteral("SELECT id FROM historyEntries WHERE state = 1"))) {
        return false;
    }
    // The numbers are collected first, so that the SELECT has ended before the loop updates the
    // same table.
    QVector<qint64> pending;
    while (query.next()) {
        pending << query.value(0).toLongLong();
    }
    for (const qint64 entry : qAsConst(pending)) {
        QSqlQuery cards(m_database);
        cards.prepare(QStringLiteral(
            "SELECT path, pending, before FROM historyCards WHERE entry = ? AND pending IS NOT NULL"));
        cards.bindValue(0, entry);
        if (!cards.exec()) {
            return false;
        }
        bool complete = true;
        while (cards.next()) {
            const QString path = cards.value(0).toString();
            QString error;
            // Taken for one card at a time and released at the end of each round. The "before"
            // passed on below belongs to the undo's own row, so it is the text the card had when
            // the undo began, which is what a removal expects to find.
            const CardFolderLock lock(QFileInfo(path).absolutePath());
            if (!lock.isLocked()
                || !applyPendingCard(path, cards.value(1).toString(), cards.value(2).toByteArray(),
                                     &error)) {
                qCWarning(AMITY_LOG) << "Cannot complete the undo" << entry << "of the card" << path
                                     << (lock.isLocked() ? error : lock.errorString());
                complete = false;
            }
        }
        // One card that cannot be put back keeps the entry at state 1. The next recovery goes
        // through all its cards again, and those already in place are passed over.
        if (!complete) {
            continue;
        }
        QSqlQuery done(m_database);
        // The state goes first. If the program ends between the two updates, the leftover pending
        // values have no effect, because they are read for entries with state 1 only.
        done.prepare(QStringLiteral("UPDATE historyEntries SET state = 0 WHERE id = ?"));
        done.bindValue(0, entry);
        done.exec();
        done.prepare(QStringLiteral("UPDATE historyCards SET pending = NULL WHERE entry = ?"));
        done.bindValue(0, entry);
        done.exec();
        qCInfo(AMITY_LOG) << "Completed the undo" << entry << "that was cut short";
    }
    return true;
}

// The outermost scope opens the entry; a scope inside it just raises the depth, so a change built
// from smaller ones becomes a single entry. Without a ready store the scope stays inactive and
// commit() is a plain commit. If the entry cannot be opened, m_failed is set and the depth is left
// alone, so the destructor has nothing to take back.
HistoryStore::Scope::Scope(HistoryStore *store, const QString &operation)
    : m_store(store && store->m_ready ? store : nullptr)
{
    if (!m_store) {
        return;
    }
    // The entry's rows are written in the change's own transaction.
    Q_ASSERT(isInTransaction(m_store->m_database));
    m_outermost = m_store->m_depth == 0;
    if (m_outermost && !m_store->openEntry(operation)) {
        m_store->abandonEntry();
        m_failed = true;
        return;
    }
    ++m_store->m_depth;
    m_open = true;
}

HistoryStore::Scope::~Scope()
{
    if (!m_open) {
        return;
    }
    // m_open is still set here for a nested scope, or for an outermost one that ended without
    // commit(). In the second case the change was given up and its entry is forgotten.
    --m_store->m_depth;
    if (m_outermost) {
        m_store->abandonEntry();
    }
}

void HistoryStore::Scope::count(const QString &kind, int count)
{
    // Counts of nested scopes are ignored, so that the steps inside a larger change are not added
    // to what the outermost scope counts.
    if (m_open && m_outermost && count > 0) {
        m_store->m_counts[kind] += count;
    }
}

bool HistoryStore::Scope::commit(Transaction &transaction)
{
    if (m_failed) {
        // A change that cannot be recorded is not made.
        transaction.cancel();
        return false;
    }
    // A nested scope leaves the entry open for the outer one, and a scope without a history has no
    // entry to close.
    if (!m_open || !m_outermost) {
        return transaction.commit();
    }
    const qint64 entry = m_store->m_entry;
    if (!m_store->closeEntry()) {
        transaction.cancel();
        // Does by hand what the destructor would do and clears m_open, so that the depth is not
        // lowered a second time.
        --m_store->m_depth;
        m_open = false;
        m_store->abandonEntry();
        return false;
    }
    --m_store->m_depth;
    m_open = false;
    // closeEntry() leaves m_entry at 0 when nothing was recorded, and then no broadcast follows.
    // The entry's number was copied above because m_entry is cleared before the commit.
    const bool kept = m_store->m_entry != 0;
    m_store->m_entry = 0;
    if (!transaction.commit()) {
        // The entry was inserted by this transaction and is gone with it, so the batch must not go
        // on using its number. An entry from an earlier transaction of the batch is still stored
        // and stays in use.
        if (m_store->m_batchEntry == entry && m_store->m_entryIsNew) {
            m_store->m_batchEntry = 0;
        }
        return false;
    }
    if (kept) {
        // Told after the commit, so that a receiver who reads the database at once finds the
        // entry.
        m_store->announceHistory(entry);
    }
    return true;
}

bool HistoryStore::openEntry(const QString &operation)
{
    m_counts.clear();
    m_entry = 0;
    m_entryIsNew = false;
    QSqlQuery query(m_database);
    // A batch continues the entry of its earlier changes. The number is looked up first, and if
    // the entry is no longer stored, a new one is begun below.
    if (m_batchOpen && m_batchEntry > 0) {
        query.prepare(QStringLiteral("SELECT 1 FROM historyEntries WHERE id = ?"));
        query.bindValue(0, m_batchEntry);
        if (query.exec() && query.next()) {
            m_entry = m_batchEntry;
        }
    }
    if (m_entry == 0) {
        query.prepare(
            QStringLiteral("INSERT INTO historyEntries (time, program, request, operation)"
                           " VALUES (?, ?, ?, ?)"));
        query.bindValue(0, QDateTime::currentMSecsSinceEpoch());
        query.bindValue(1, programName());
        // A null string means that the batch gave no request; an empty one is a request of its
        // own. The binding below replaces null by an empty text because Qt binds a null string as
        // SQL NULL, which the NOT NULL column refuses.
        const QString request =
            m_batchOpen && !m_batchRequest.isNull() ? m_batchRequest : Amity::History::request();
        query.bindValue(2, request.isNull() ? QStringLiteral("") : request);
        query.bindValue(3,
                        m_batchOpen && !m_batchOperation.isEmpty() ? m_batchOperation : operation);
        if (!query.exec()) {
            qCWarning(AMITY_LOG) << "Cannot record the change in the history:"
                                 << query.lastError().text();
            return false;
        }
        m_entry = query.lastInsertId().toLongLong();
        m_entryIsNew = true;
        if (m_batchOpen) {
            m_batchEntry = m_entry;
        }
    }
    // Notes where this entry's rows will begin, before one is written: with 40 as the highest seq,
    // m_firstSeq is 41. An empty table gives 1.
    if (!query.exec(QStringLiteral("SELECT COALESCE(MAX(seq), 0) + 1 FROM historyRows"))
        || !query.next()) {
        qCWarning(AMITY_LOG) << "Cannot record the change in the history:"
                             << query.lastError().text();
        return false;
    }
    m_firstSeq = query.value(0).toLongLong();
    query.finish();
    // The table must hold one row at most: the triggers write one record for each row they find
    // there, so a leftover number would record the change twice.
    query.exec(QStringLiteral("DELETE FROM historyCurrent"));
    query.prepare(QStringLiteral("INSERT INTO historyCurrent VALUES (?)"));
    query.bindValue(0, m_entry);
    if (!query.exec()) {
        qCWarning(AMITY_LOG) << "Cannot record the change in the history:"
                             << query.lastError().text();
        return false;
    }
    return true;
}

// Stores the entry's summary, or drops a new entry that recorded nothing;
// m_entry is 0 afterwards when there is no entry to announce.
bool HistoryStore::closeEntry()
{
    QSqlQuery query(m_database);
    // From here on the triggers record nothing more, so the highest seq read next is final for
    // this transaction.
    if (!query.exec(QStringLiteral("DELETE FROM historyCurrent"))) {
        return false;
    }
    // This transaction holds the database's write lock since the entry was
    // opened, so every row after m_firstSeq is one of the entry's.
    query.prepare(QStringLiteral("SELECT (SELECT COALESCE(MAX(seq), 0) FROM historyRows),"
                                 " EXISTS (SELECT 1 FROM historyCards WHERE entry = ?),"
                                 " (SELECT counts FROM historyEntries WHERE id = ?)"));
    query.bindValue(0, m_entry);
    query.bindValue(1, m_entry);
    if (!query.exec() || !query.next()) {
        return false;
    }
    const qint64 lastSeq = query.value(0).toLongLong();
    // With m_firstSeq 41 and a highest seq of 44 the span from 41 to 44 is stored; a highest seq
    // of 40 means that no row was written. An entry of a batch gets a further span for each
    // transaction that changed rows.
    const bool hasRows = lastSeq >= m_firstSeq;
    const bool recorded = hasRows || query.value(1).toBool();
    QMap<QString, int> counts = parseCounts(query.value(2).toString());
    query.finish();
    if (hasRows) {
        query.prepare(QStringLiteral("INSERT INTO historySpans VALUES (?, ?, ?)"));
        query.bindValue(0, m_entry);
        query.bindValue(1, m_firstSeq);
        query.bindValue(2, lastSeq);
        if (!query.exec()) {
            qCWarning(AMITY_LOG) << "Cannot record the change in the history:"
                                 << query.lastError().text();
            return false;
        }
    }
    // A change that altered nothing leaves no new entry behind. An entry continued from earlier in
    // a batch is kept, since it holds the earlier records. Either way m_entry becomes 0, which
    // tells commit() not to announce it.
    if (!recorded) {
        if (m_entryIsNew) {
            query.prepare(QStringLiteral("DELETE FROM historyEntries WHERE id = ?"));
            query.bindValue(0, m_entry);
            if (!query.exec()) {
                return false;
            }
            if (m_batchEntry == m_entry) {
                m_batchEntry = 0;
            }
        }
        m_entry = 0;
        return true;
    }
    // Adds to what earlier changes of the batch stored: "merge=2" and one more merge give
    // "merge=3".
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) {
        counts[it.key()] += it.value();
    }
    // The size is summed anew over the entry's cards. LENGTH of NULL is NULL, and SUM would then
    // pass over the whole row, so insertCard() stores an empty text for a side without a file.
    query.prepare(QStringLiteral("UPDATE historyEntries SET counts = ?, cardBytes ="
                                 " (SELECT COALESCE(SUM(LENGTH(before) + LENGTH(after)), 0)"
                                 " FROM historyCards WHERE entry = ?) WHERE id = ?"));
    query.bindValue(0, countsText(counts));
    query.bindValue(1, m_entry);
    query.bindValue(2, m_entry);
    if (!query.exec()) {
        qCWarning(AMITY_LOG) << "Cannot record the change in the history:"
                             << query.lastError().text();
        return false;
    }
    // Has to run while m_entry is still set, because prune() compares with it to spare this entry.
    prune();
    return true;
}

void HistoryStore::abandonEntry()
{
    // The rolled-back transaction took the entry with it; the table of the
    // open entry is emptied in case the connection was outside one.
    QSqlQuery(m_database).exec(QStringLiteral("DELETE FROM historyCurrent"));
    // An entry begun by the failed change is gone, so an open batch starts another at its next
    // change. One begun by an earlier change of the batch stays in use.
    if (m_entryIsNew && m_batchEntry == m_entry) {
        m_batchEntry = 0;
    }
    m_entry = 0;
    m_counts.clear();
}

// Drops the entries past the limits, oldest first; runs inside the
// transaction of the entry just written, which is never dropped.
void HistoryStore::prune()
{
    // Widened to 64 bits before multiplying: 90 days are 7,776,000,000 ms, more than a 32-bit int
    // can hold.
    const qint64 oldest =
        QDateTime::currentMSecsSinceEpoch() - qint64(maximumAgeDays()) * 24 * 60 * 60 * 1000;
    QVector<qint64> dropped;
    QSqlQuery query(m_database);
    // Entries with state 1 are left out here and in the search by size, because their card rows
    // still hold what recovery needs to finish the undo.
    query.prepare(QStringLiteral(
        "SELECT id FROM historyEntries WHERE time < ? AND state = 0 AND id <> ? ORDER BY id"));
    query.bindValue(0, oldest);
    query.bindValue(1, m_entry);
    if (query.exec()) {
        while (query.next()) {
            dropped << query.value(0).toLongLong();
        }
    }
    const qint64 limit = maximumCardBytes();
    query.prepare(QStringLiteral("SELECT id, cardBytes FROM historyEntries WHERE cardBytes > 0"
                                 " AND state = 0 ORDER BY id DESC"));
    if (query.exec()) {
        qint64 kept = 0;
        while (query.next()) {
            // Adds up from the newest entry backwards. With a limit of 50 bytes and entries of 30,
            // 30 and 10 bytes the sums are 30, 60 and 70, so the second and the third are dropped.
            // Entries already chosen for their age count towards the sum as well.
            kept += query.value(1).toLongLong();
            const qint64 id = query.value(0).toLongLong();
            if (kept > limit && id != m_entry && !dropped.contains(id)) {
                dropped << id;
            }
        }
    }
    if (dropped.isEmpty()) {
        return;
    }
    // The rows go before the spans. Without the index they are found through historySpans, so
    // deleting the spans first would leave the rows behind for good.
    query.prepare(isRowsIndexed() ? QStringLiteral("DELETE FROM historyRows WHERE entry = ?")
                                  : QStringLiteral("DELETE FROM historyRows WHERE seq IN (SELECT"
                                                   " r.seq %1)")
                                        .arg(rowsOf(QStringLiteral("?"))));
    for (const qint64 id : qAsConst(dropped)) {
        query.bindValue(0, id);
        query.exec();
    }
    for (const char *table : {"historySpans", "historyCards"}) {
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE entry = ?").arg(QLatin1String(table)));
        for (const qint64 id : qAsConst(dropped)) {
            query.bindValue(0, id);
            query.exec();
        }
    }
    query.prepare(QStringLiteral("DELETE FROM historyEntries WHERE id = ?"));
    for (const qint64 id : qAsConst(dropped)) {
        query.bindValue(0, id);
        query.exec();
    }
}

// A database with this index may hold rows that no span covers, so rowsOf() and prune() ask before
// they choose how to find an entry's rows.
bool HistoryStore::isRowsIndexed() const
{
    QSqlQuery query(m_database);
    return query.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index'"
                                     " AND name = 'historyRowsEntry'"))
        && query.next();
}

// The FROM and WHERE clauses that pick the rows, aliased "r", of the entries
// @p entries (a list of numbers or a "?").
QString HistoryStore::rowsOf(const QString &entries) const
{
    if (isRowsIndexed()) {
        return QStringLiteral("FROM historyRows r WHERE r.entry IN (%1)").arg(entries);
    }
    // The span limits the search to a range of the primary key. The test on r.entry then keeps out
    // a row of another entry, should one lie within that range.
    return QStringLiteral("FROM historySpans s JOIN historyRows r ON r.seq BETWEEN s.firstSeq AND"
                          " s.lastSeq WHERE s.entry IN (%1) AND r.entry = s.entry")
        .arg(entries);
}

void HistoryStore::announceHistory(qint64 entry)
{
    m_owner->announceHistory(entry);
}

// Keeps the names alone; openEntry() makes the entry when the first change comes. There is room
// for one batch at a time: another call before endBatch() replaces the names and begins a new
// entry.
void HistoryStore::beginBatch(const QString &operation, const QString &request)
{
    m_batchOpen = true;
    m_batchEntry = 0;
    m_batchOperation = operation;
    m_batchRequest = request;
}

void HistoryStore::endBatch()
{
    m_batchOpen = false;
    m_batchEntry = 0;
    m_batchOperation.clear();
    m_batchRequest = QString();
}

bool HistoryStore::insertCard(const CardChange &change)
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("INSERT INTO historyCards (entry, path, contactUri, before, after,"
                                 " beforeExists, afterExists) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    query.bindValue(0, m_entry);
    query.bindValue(1, change.path);
    query.bindValue(2, change.contactUri.isNull() ? QStringLiteral("") : change.contactUri);
    // A side without a file is stored as an empty text that is not NULL, so that the size comes
    // out right: a new card of 300 bytes counts 0 + 300. Whether there was a file is told by the
    // two flags, not by the text.
    query.bindValue(3, change.beforeExists ? change.before : QByteArray(""));
    query.bindValue(4, change.afterExists ? change.after : QByteArray(""));
    query.bindValue(5, change.beforeExists ? 1 : 0);
    query.bindValue(6, change.afterExists ? 1 : 0);
    // m_entry is 0 while no entry is open, and a card stored under that number would belong to
    // none.
    if (m_entry == 0 || !query.exec()) {
        qCWarning(AMITY_LOG) << "Cannot record the change of the card" << change.path
                             << "in the history:" << query.lastError().text();
        return false;
    }
    return true;
}

bool HistoryStore::recordCard(const CardChange &change)
{
    return recordCards({change}, QStringLiteral("card"));
}

bool HistoryStore::recordCards(const QVector<CardChange> &changes, const QString &operation)
{
    if (!m_ready) {
        return false;
    }
    // Points into the caller's list, which is not modified here, so that the card texts need not
    // be gathered a second time.
    QVector<const CardChange *> changed;
    for (const CardChange &change : changes) {
        // Existence is compared as well as the text, since making or removing an empty file
        // changes no bytes. A call in which nothing changed succeeds without opening a
        // transaction.
        if (change.beforeExists != change.afterExists || change.before != change.after) {
            changed << &change;
        }
    }
    if (changed.isEmpty()) {
        return true;
    }
    // Has to come before the scope, which expects a running transaction. Being declared first it
    // is also destroyed last, so the scope can still clear its entry.
    Transaction transaction(m_database);
    if (!transaction.isActive()) {
        return false;
    }
    Scope scope(this, operation);
    for (const CardChange *change : qAsConst(changed)) {
        if (!insertCard(*change)) {
            // One card that cannot be stored rolls back those before it. The scope then ends
            // without commit() and forgets the entry.
            transaction.cancel();
            return false;
        }
        scope.count(!change->beforeExists      ? QStringLiteral("cardAdded")
                        : !change->afterExists ? QStringLiteral("cardDeleted")
                                               : QStringLiteral("cardChanged"));
    }
    return scope.commit(transaction);
}

void HistoryStore::addCardStore(Amity::HistoryCardStore *store)
{
    QMutexLocker locker(&s_cardStoresMutex);
    // A null pointer is ignored. Registering a store a second time changes nothing and does not
    // move it to the front.
    if (store && !s_cardStores.contains(store)) {
        // The newest registration of a scheme wins.
        s_cardStores.prepend(store);
    }
}

void HistoryStore::removeCardStore(Amity::HistoryCardStore *store)
{
    QMutexLocker locker(&s_cardStoresMutex);
    s_cardStores.removeAll(store);
}

// "carddav:/a.vcf" has its colon at position 7 and is a store's key. "/cards/a:b.vcf" starts with
// a slash and is a file. A name without a colon, or with one in first place, is handled as a file
// too.
bool HistoryStore::isStoreKey(const QString &key)
{
    // Card files are recorded by their absolute paths; anything else is the
    // key of a store ("carddav:/…").
    return !key.startsWith(QLatin1Char('/')) && key.indexOf(QLatin1Char(':')) > 0;
}

// Returns null both for a file's path and for a scheme that no store is registered for. reverse()
// tells the two apart with isStoreKey().
Amity::HistoryCardStore *HistoryStore::cardStoreFor(const QString &key)
{
    if (!isStoreKey(key)) {
        return nullptr;
    }
    const QString scheme = key.left(key.indexOf(QLatin1Char(':')));
    QMutexLocker locker(&s_cardStoresMutex);
    for (Amity::HistoryCardStore *store : qAsConst(s_cardStores)) {
        if (store->scheme() == scheme) {
            return store;
        }
    }
    return nullptr;
}

// A positive id takes precedence and since is then ignored. With neither, the whole history is
// read. The bindings further down must follow the same two conditions as the text of the
// statement.
QVector<Amity::HistoryEntry> HistoryStore::entries(const QDateTime &since, qint64 id) const
{
    QVector<Amity::HistoryEntry> entries;
    if (!m_ready) {
        return entries;
    }
    QString statement = QStringLiteral(
        "SELECT id, time, program, request, operation, counts, cardBytes, undoneBy, undoes"
        " FROM historyEntries");
    if (id > 0) {
        statement += QStringLiteral(" WHERE id = ?");
    } else if (since.isValid()) {
        statement += QStringLiteral(" WHERE time >= ?");
    }
    statement += QStringLiteral(" ORDER BY id DESC");
    QSqlQuery query(m_database);
    // The rows are read once from first to last, so Qt need not keep those already passed. This
    // has to be set before the query is executed.
    query.setForwardOnly(true);
    query.prepare(statement);
    if (id > 0) {
        query.bindValue(0, id);
    } else if (since.isValid()) {
        query.bindValue(0, since.toMSecsSinceEpoch());
    }
    if (!query.exec()) {
        qCWarning(AMITY_LOG) << "Cannot read the history:" << query.lastError().text();
        return entries;
    }
    while (query.next()) {
        Amity::HistoryEntry entry;
        entry.id = query.value(0).toLongLong();
        entry.time = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(), Qt::UTC);
        entry.program = query.value(2).toString();
        entry.request = query.value(3).toString();
        entry.operation = query.value(4).toString();
        entry.counts = parseCounts(query.value(5).toString());
        entry.cardBytes = query.value(6).toLongLong();
        entry.undoneBy = query.value(7).toLongLong();
        entry.undoes = parseIds(query.value(8).toString());
        entries << entry;
    }
    return entries;
}

QVector<HistoryStore::CardChange> HistoryStore::cardChanges(qint64 id) const
{
    QVector<CardChange> changes;
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT path, contactUri, before, after, beforeExists,"
                                 " afterExists FROM historyCards WHERE entry = ? ORDER BY seq"));
    query.bindValue(0, id);
    if (!query.exec()) {
        return changes;
    }
    while (query.next()) {
        CardChange change;
        change.path = query.value(0).toString();
        change.contactUri = query.value(1).toString();
        // The flags decide whether the text is taken over: the empty text stored for a side
        // without a file comes back as a null array.
        change.beforeExists = query.value(4).toBool();
        change.afterExists = query.value(5).toBool();
        if (change.beforeExists) {
            change.before = query.value(2).toByteArray();
        }
        if (change.afterExists) {
            change.after = query.value(3).toByteArray();
        }
        changes << change;
    }
    return changes;
}

// The contacts, decisions and card files an entry touched, as one set of keys.
QSet<QString> HistoryStore::keysOf(qint64 id) const
{
    QSet<QString> keys;
    QSqlQuery query(m_database);
    // Both halves of the union filter by the entry, hence the two bindings of the same number. The
    // table's name leads each key, so a contact and a card file with the same text remain
    // different keys.
    query.prepare(QStringLiteral("SELECT r.tableName, r.keyA, r.keyB %1"
                                 " UNION SELECT 'card', path, '' FROM historyCards WHERE entry = ?")
                      .arg(rowsOf(QStringLiteral("?"))));
    query.bindValue(0, id);
    query.bindValue(1, id);
    if (query.exec()) {
        while (query.next()) {
            keys.insert(query.value(0).toString() + QLatin1Char('\n') + query.value(1).toString()
                        + QLatin1Char('\n') + query.value(2).toString());
        }
    }
    return keys;
}

// Undo entries that are still in force are included. The ascending order is needed by
// dependents(), which builds on the entries it has already seen.
QVector<qint64> HistoryStore::activeEntriesAfter(qint64 id) const
{
    QVector<qint64> ids;
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral(
        "SELECT id FROM historyEntries WHERE id > ? AND undoneBy IS NULL ORDER BY id"));
    query.bindValue(0, id);
    if (query.exec()) {
        while (query.next()) {
            ids << query.value(0).toLongLong();
        }
    }
    return ids;
}

// An undo whose every entry is still undone by it: together with them it
// changed nothing, so it depends on nothing and nothing depends on it.
bool HistoryStore::isCancellingUndo(qint64 id) const
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT undoes FROM historyEntries WHERE id = ?"));
    query.bindValue(0, id);
    if (!query.exec() || !query.next()) {
        return false;
    }
    const QVector<qint64> undone = parseIds(query.value(0).toString());
    if (undone.isEmpty()) {
        return false;
    }
    // Say entry 5 was undone by 6, and 6 by 7. Entry 7 lists 6, and 6 names 7 as its undo, so 7
    // cancels out and does not stand in the way of undoing 5 again. If a listed entry is no longer
    // stored the answer is false, and the undo is treated like an ordinary change.
    query.prepare(QStringLiteral("SELECT undoneBy FROM historyEntries WHERE id = ?"));
    for (const qint64 target : undone) {
        query.bindValue(0, target);
        if (!query.exec() || !query.next() || query.value(0).toLongLong() != id) {
            return false;
        }
    }
    return true;
}

QVector<qint64> HistoryStore::dependents(qint64 id) const
{
    QVector<qint64> found;
    QSet<QString> keys = keysOf(id);
    for (const qint64 later : activeEntriesAfter(id)) {
        if (isCancellingUndo(later)) {
            continue;
        }
        const QSet<QString> theirs = keysOf(later);
        if (!theirs.intersects(keys)) {
            continue;
        }
        found << later;
        // The keys grow with each entry found, so indirect dependents are found too. If entry 5
        // changes A, entry 6 changes A and B, and entry 7 changes B, then undoing 5 means undoing
        // 6 and 7 as well.
        keys.unite(theirs);
    }
    return found;
}

QMap<HistoryStore::RowKey, HistoryStore::NetChange>
HistoryStore::netRows(const QVector<qint64> &targets) const
{
    QMap<RowKey, NetChange> net;
    QSqlQuery query(m_database);
    QStringList ids;
    for (const qint64 id : targets) {
        ids << QString::number(id);
    }
    const QString statement =
        QStringLiteral("SELECT r.tableName, r.keyA, r.keyB, r.before, r.after %1 ORDER BY r.seq")
            .arg(rowsOf(ids.join(QLatin1String(", "))));
    query.setForwardOnly(true);
    if (!query.exec(statement)) {
        return net;
    }
    while (query.next()) {
        const RowKey key{query.value(0).toString(), query.value(1).toString(),
                         query.value(2).toString()};
        auto it = net.find(key);
        // The first change of a row supplies the value before and the last one the value after:
        // person 1 to 2, then 2 to 3, becomes 1 to 3. This rests on the order by seq, and it lets
        // reverse() restore the row in one step.
        if (it == net.end()) {
            net.insert(key, {query.value(3), query.value(4)});
        } else {
            it->after = query.value(4);
        }
    }
    return net;
}

QMap<QString, HistoryStore::CardChange> HistoryStore::netCards(const QVector<qint64> &targets) const
{
    QVector<qint64> ordered = targets;
    // Numbers rise with time and the cards are read entry by entry, so sorting puts the changes of
    // a card in the order they happened. A card added and later deleted ends up absent on both
    // sides, and reverse() then writes no file for it.
    std::sort(ordered.begin(), ordered.end());
    QMap<QString, CardChange> net;
    for (const qint64 id : qAsConst(ordered)) {
        for (const CardChange &change : cardChanges(id)) {
            auto it = net.find(change.path);
            if (it == net.end()) {
                net.insert(change.path, change);
            } else {
                it->after = change.after;
                it->afterExists = change.afterExists;
                // A later change recorded without a contact URI does not wipe out one that is
                // already known.
                if (!change.contactUri.isEmpty()) {
                    it->contactUri = change.contactUri;
                }
            }
        }
    }
    return net;
}

// A failed query and a missing row both give a null value; @p ok tells them apart. For a decision
// the value is the constant 1, the same that the triggers record.
QVariant HistoryStore::currentValue(const RowKey &key, bool *ok) const
{
    QSqlQuery query(m_database);
    if (key.table == QLatin1String("persons")) {
        query.prepare(QStringLiteral("SELECT personID FROM persons WHERE contactID = ?"));
        query.bindValue(0, key.keyA);
    } else {
        query.prepare(
            QStringLiteral("SELECT 1 FROM keptApart WHERE contactA = ? AND contactB = ?"));
        query.bindValue(0, key.keyA);
        query.bindValue(1, key.keyB);
    }
    *ok = query.exec();
    if (*ok && query.next()) {
        return query.value(0);
    }
    return QVariant();
}

bool HistoryStore::restoreRow(const RowKey &key, const QVariant &current, const QVariant &value,
                              QString *error)
{
    QSqlQuery query(m_database);
    const bool persons = key.table == QLatin1String("persons");
    // A null value means the row was absent and is deleted; a null current means it is missing now
    // and is inserted; otherwise it is updated. A contact that moved from person 3 to 7 has the
    // value 3 and the current 7 and is updated, while one that had newly joined a person is
    // deleted.
    if (value.isNull()) {
        query.prepare(
            persons ? QStringLiteral("DELETE FROM persons WHERE contactID = ?")
                    : QStringLiteral("DELETE FROM keptApart WHERE contactA = ? AND contactB = ?"));
        query.bindValue(0, key.keyA);
        if (!persons) {
            query.bindValue(1, key.keyB);
        }
    } else if (current.isNull()) {
        // The values are given by position, so this relies on persons having the contact's and the
        // person's identifier as its two columns, in that order.
        query.prepare(persons ? QStringLiteral("INSERT INTO persons VALUES (?, ?)")
                              : QStringLiteral("INSERT INTO keptApart VALUES (?, ?)"));
        query.bindValue(0, key.keyA);
        query.bindValue(1, persons ? value : QVariant(key.keyB));
    } else if (persons) {
        query.prepare(QStringLiteral("UPDATE persons SET personID = ? WHERE contactID = ?"));
        query.bindValue(0, value);
        query.bindValue(1, key.keyA);
    } else {
        // The decision is in the table already and has no value beyond being there.
        return true;
    }
    if (query.exec()) {
        return true;
    }
    *error = query.lastError().text();
    return false;
}

Amity::HistoryUndoResult HistoryStore::undo(qint64 id, bool withDependents)
{
    Amity::HistoryUndoResult result;
    if (!m_ready) {
        result.status = Amity::HistoryUndoResult::Failed;
        result.errorString = QStringLiteral("the database holds no history");
        return result;
    }
    // Has to come before reverse() compares the cards, since a card still waiting from an earlier
    // undo would not hold the expected text. It takes folder locks of its own, so it must not run
    // while reverse() holds them.
    recoverPendingUndos();
    if (id <= 0) {
        QSqlQuery query(m_database);
        // Undo entries qualify as well, so two calls without a number undo and then redo: with 5
        // as the newest entry, the first call writes 6 and marks 5, the second reverses 6 by
        // writing 7 and puts 5 back in effect.
        if (query.exec(QStringLiteral("SELECT MAX(id) FROM historyEntries WHERE undoneBy IS NULL"))
            && query.next()) {
            id = query.value(0).toLongLong();
        }
        // The result still has its initial status, NothingToUndo; the same goes for a number that
        // is not found below.
        if (id <= 0) {
            return result;
        }
    }
    const QVector<Amity::HistoryEntry> found = entries(QDateTime(), id);
    if (found.isEmpty()) {
        return result;
    }
    const Amity::HistoryEntry &entry = found.constFirst();
    if (entry.isUndone()) {
        result.status = Amity::HistoryUndoResult::AlreadyUndone;
        result.undone = {id};
        return result;
    }
    const QVector<qint64> later = dependents(id);
    if (!later.isEmpty() && !withDependents) {
        result.status = Amity::HistoryUndoResult::HasDependents;
        result.dependents = later;
        return result;
    }
    QVector<qint64> targets = later;
    targets.prepend(id);
    // Undoing an undo puts back what it reversed: those entries count again.
    return reverse(targets, QStringLiteral("undo"), targets,
                   entry.isUndo() ? entry.undoes : QVector<qint64>());
}

Amity::HistoryUndoResult HistoryStore::undoTo(const QDateTime &time)
{
    Amity::HistoryUndoResult result;
    if (!m_ready) {
        result.status = Amity::HistoryUndoResult::Failed;
        result.errorString = QStringLiteral("the database holds no history");
        return result;
    }
    recoverPendingUndos();
    // Every change after the time is reversed, undos included, newest first:
    // the exact way back along what happened.
    QVector<qint64> targets;
    QVector<qint64> active;
    QVector<qint64> undoneByThem;
    // Times are stored in milliseconds and entries() includes the time it is given, so adding one
    // millisecond leaves out a change made exactly at @p time.
    for (const Amity::HistoryEntry &entry : entries(time.addMSecs(1))) {
        targets << entry.id;
        // An entry that is undone already keeps the number of the undo that reversed it, so just
        // the others are marked.
        if (!entry.isUndone()) {
            active << entry.id;
        }
        undoneByThem += entry.undoes;
    }
    if (targets.isEmpty()) {
        return result;
    }
    // Entries from before the time that a reversed undo had undone are in
    // effect again.
    QVector<qint64> reactivate;
    for (const qint64 id : qAsConst(undoneByThem)) {
        // Say 5 was undone by 6, and 7 came later. Going back to a time before 5 reverses 5, 6 and
        // 7, and nothing is left to reactivate. Going back to a time between 5 and 6 reverses 6
        // and 7, and entry 5, which lies outside, is in effect again.
        if (!targets.contains(id)) {
            reactivate << id;
        }
    }
    std::sort(targets.begin(), targets.end());
    return reverse(targets, QStringLiteral("undo"), active, reactivate);
}

// Keeps to an order that allows a way back until the commit: lock the folders, compare cards and
// rows with what the targets left, write new texts to temporary files, change the rows and write
// the undo's entry, have the card stores restore, commit. The temporary files are renamed after
// that, when the undo already stands. The entries in markUndone get this undo's number and those
// in reactivate lose theirs; both lists may differ from the targets.
Amity::HistoryUndoResult HistoryStore::reverse(const QVector<qint64> &targets, const QString &kind,
                                               const QVector<qint64> &markUndone,
                                               const QVector<qint64> &reactivate)
{
    using Result = Amity::HistoryUndoResult;
    Result result;
    const QMap<RowKey, NetChange> rows = netRows(targets);
    const QMap<QString, CardChange> cards = netCards(targets);

    // The folders of the cards stay locked from the check to the last rename.
    QStringList folders;
    for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
        if (!isStoreKey(it.key())) {
            folders << QFileInfo(it.key()).absolutePath();
        }
    }
    // A folder must not be locked twice, as the second descriptor would wait for the first one of
    // this same process until it gave up. Sorting makes two programs that undo at once take shared
    // folders in the same order, so that they cannot block each other in a circle.
    folders.removeDuplicates();
    folders.sort();
    std::vector<std::unique_ptr<CardFolderLock>> locks;
    for (const QString &folder : qAsConst(folders)) {
        // A folder that is gone has no place for a lock file. If a card goes back there,
        // writeTemporaryBeside() makes the folder again.
        if (!QFileInfo(folder).isDir()) {
            continue;
        }
        locks.push_back(std::make_unique<CardFolderLock>(folder));
        if (!locks.back()->isLocked()) {
            result.status = Result::Failed;
            result.errorString = QStringLiteral("cannot lock the folder %1: %2")
                                     .arg(folder, locks.back()->errorString());
            return result;
        }
    }

    // Cards kept by a store rather than in files, by store; each store puts
    // its cards back in one transaction of its own.
    QMap<Amity::HistoryCardStore *, QVector<Amity::HistoryCardVersion>> stored;
    for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
        QByteArray current;
        bool exists = false;
        Amity::HistoryCardStore *store = cardStoreFor(it.key());
        if (isStoreKey(it.key())) {
            QString error;
            if (!store) {
                result.status = Result::Failed;
                result.errorString =
                    QStringLiteral("this program cannot restore the card %1").arg(it.key());
                return result;
            }
            if (!store->readCard(it.key(), &current, &exists, &error)) {
                result.status = Result::Failed;
                result.errorString =
                    QStringLiteral("cannot read the card %1: %2").arg(it.key(), error);
                return result;
            }
            // Collects a card for its store if it is as expected and the undo would change it. A
            // card that is not as expected falls through to the check below, which files and
            // stores share.
            if (exists == it->afterExists && (!exists || current == it->after)
                && (it->beforeExists != it->afterExists || it->before != it->after)) {
                Amity::HistoryCardVersion version;
                version.path = it.key();
                version.contactUri = it->contactUri;
                version.before = it->before;
                version.after = it->after;
                version.existedBefore = it->beforeExists;
                version.existsAfter = it->afterExists;
                stored[store] << version;
            }
        } else if (!readCardFile(it.key(), &current, &exists)) {
            result.status = Result::Failed;
            result.errorString = QStringLiteral("cannot read the card file %1").arg(it.key());
            return result;
        }
        if (exists != it->afterExists || (exists && current != it->after)) {
            result.status = Result::CardChanged;
            result.changedCardPath = it.key();
            result.changedCardUri = it->contactUri;
            // Looks for the newest target that wrote this card, since its text is the one that was
            // expected. The targets are in ascending order, hence the walk from the end.
            for (auto id = targets.crbegin(); id != targets.crend(); ++id) {
                bool touched = false;
                for (const CardChange &change : cardChanges(*id)) {
                    touched = touched || change.path == it.key();
                }
                if (touched) {
                    result.changedCardEntry = *id;
                    break;
                }
            }
            return result;
        }
    }

    // Begun after the locks are held, so that waiting for another program's folder lock does not
    // keep a database transaction open.
    Transaction transaction(m_database);
    if (!transaction.isActive()) {
        result.status = Result::Failed;
        result.errorString = QStringLiteral("cannot write the persons database");
        return result;
    }
    QVector<PersonManagerPrivate::Change> changes;
    QStringList keptApart;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        bool ok = false;
        const QVariant current = currentValue(it.key(), &ok);
        // All rows are compared before the first one is changed. If the targets left a contact
        // with person 7 and it is now with person 9, the undo is refused instead of overwriting
        // the 9.
        if (!ok || !isSameValue(current, it->after)) {
            transaction.cancel();
            result.status = ok ? Result::PersonChanged : Result::Failed;
            result.changedContact = it.key().keyA;
            result.errorString = m_database.lastError().text();
            return result;
        }
    }

    // The new cards go next to the old ones first: a full disk fails here,
    // before anything changed.
    struct Written
    {
        QString path;
        QString pending;
        CardChange change;
    };
    QVector<Written> written;
    const auto removeWritten = [&written] {
        for (const Written &file : qAsConst(written)) {
            // The mark for a removal is not a file name and must not reach unlink().
            if (file.pending != removalMarker()) {
                ::unlink(QFile::encodeName(file.pending).constData());
            }
        }
    };
    for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
        // The targets cancel each other out for this card, as when a text was changed and changed
        // back, so its file stays untouched.
        if (it->beforeExists == it->afterExists && it->before == it->after) {
            continue;
        }
        if (isStoreKey(it.key())) {
            continue;
        }
        // Starts out as a removal, which is right for a card the targets added. A card that
        // existed before gets the path of its temporary file instead.
        Written file{it.key(), removalMarker(), *it};
        if (it->beforeExists) {
            QString error;
            file.pending = writeTemporaryBeside(it.key(), it->before, &error);
            if (file.pending.isEmpty()) {
                removeWritten();
                transaction.cancel();
                result.status = Result::Failed;
                result.errorString =
                    QStringLiteral("cannot write the card file %1: %2").arg(it.key(), error);
                return result;
            }
        }
        written << file;
    }

    reachStep("files-written");

    // The way out for failures up to the commit. The function then returns, and the scope's
    // destructor forgets the undo's entry if one was opened.
    const auto fail = [&](const QString &error) {
        removeWritten();
        transaction.cancel();
        result.status = Result::Failed;
        result.errorString = error;
        return result;
    };

    // An undo is an entry of its own, also while a batch is open.
    const bool batchOpen = m_batchOpen;
    // Lowered just while the scope's constructor runs openEntry(). With the flag set, the undo
    // would be written into the batch's entry, which may be one of those it reverses.
    m_batchOpen = false;
    Scope scope(this, kind);
    m_batchOpen = batchOpen;
    // abandonEntry() leaves m_entry at 0 when the entry could not be opened, so this catches a
    // failed scope before a row is changed.
    if (m_entry == 0) {
        return fail(QStringLiteral("cannot write the history"));
    }
    const qint64 undoEntry = m_entry;
    scope.count(QStringLiteral("undo"), int(targets.size()));
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (isSameValue(it->before, it->after)) {
            continue;
        }
        QString error;
        bool ok = false;
        const QVariant current = currentValue(it.key(), &ok);
        // The triggers record this change under the undo's own entry, from the present value back
        // to the earlier one. That record is what allows the undo to be undone.
        if (!restoreRow(it.key(), current, it->before, &error)) {
            return fail(error);
        }
        if (it.key().table == QLatin1String("persons")) {
            ++result.contactsRestored;
            // A contact that goes from one person to another is announced twice, first as leaving
            // and then as joining. An empty person URI stands for leaving.
            if (!current.isNull()) {
                changes.append({it.key().keyA, QString()});
            }
            if (!it->before.isNull()) {
                changes.append({it.key().keyA, Amity::personUriFor(it->before.toString())});
            }
        } else {
            keptApart << it.key().keyA << it.key().keyB;
        }
    }
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("INSERT INTO historyCards (entry, path, contactUri, before, after,"
                                 " beforeExists, afterExists, pending)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const Written &file : qAsConst(written)) {
        query.bindValue(0, undoEntry);
        query.bindValue(1, file.path);
        query.bindValue(
            2, file.change.contactUri.isNull() ? QStringLiteral("") : file.change.contactUri);
        // Before and after change places: what the targets left is what this undo found. The
        // columns for existence are swapped in the same way, and the stores' cards below as well.
        query.bindValue(3, file.change.afterExists ? file.change.after : QByteArray(""));
        query.bindValue(4, file.change.beforeExists ? file.change.before : QByteArray(""));
        query.bindValue(5, file.change.afterExists ? 1 : 0);
        query.bindValue(6, file.change.beforeExists ? 1 : 0);
        query.bindValue(7, file.pending);
        if (!query.exec()) {
            return fail(query.lastError().text());
        }
    }
    for (auto store = stored.cbegin(); store != stored.cend(); ++store) {
        for (const Amity::HistoryCardVersion &version : *store) {
            CardChange change;
            change.path = version.path;
            change.contactUri = version.contactUri;
            change.before = version.after;
            change.beforeExists = version.existsAfter;
            change.after = version.before;
            change.afterExists = version.existedBefore;
            if (!insertCard(change)) {
                return fail(query.lastError().text());
            }
        }
    }
    QVector<qint64> newestFirst = targets;
    std::sort(newestFirst.begin(), newestFirst.end(), std::greater<qint64>());
    query.prepare(QStringLiteral("UPDATE historyEntries SET undoes = ?, state = ? WHERE id = ?"));
    query.bindValue(0, idsText(newestFirst));
    // State 1 is committed together with the pending values, so that recovery finds them if the
    // program ends before the files are in place. Without files the entry is complete at once.
    query.bindValue(1, written.isEmpty() ? 0 : 1);
    query.bindValue(2, undoEntry);
    if (!query.exec()) {
        return fail(query.lastError().text());
    }
    query.prepare(QStringLiteral("UPDATE historyEntries SET undoneBy = ? WHERE id = ?"));
    for (const qint64 id : markUndone) {
        query.bindValue(0, undoEntry);
        query.bindValue(1, id);
        if (!query.exec()) {
            return fail(query.lastError().text());
        }
    }
    query.prepare(QStringLiteral("UPDATE historyEntries SET undoneBy = NULL WHERE id = ?"));
    for (const qint64 id : reactivate) {
        query.bindValue(0, id);
        if (!query.exec()) {
            return fail(query.lastError().text());
        }
    }
    // The stores' cards go back inside the database's transaction, so that a
    // store that refuses (a card changed since the check) leaves the history
    // as it was.
    QVector<Amity::HistoryCardStore *> restoredStores;
    // Rolling back the database does not reach the stores that have already restored their cards.
    // With before and after swapped, the text just put back becomes the expected one and the later
    // text is written again.
    const auto unrestore = [&restoredStores, &stored] {
        for (Amity::HistoryCardStore *store : qAsConst(restoredStores)) {
            QVector<Amity::HistoryCardVersion> back;
            for (Amity::HistoryCardVersion version : stored.value(store)) {
                std::swap(version.before, version.after);
                std::swap(version.existedBefore, version.existsAfter);
                back << version;
            }
            QString error;
            if (!store->restoreCards(back, &error)) {
                qCWarning(AMITY_LOG) << "Cannot take back the restored cards:" << error;
            }
        }
    };
    for (auto store = stored.cbegin(); store != stored.cend(); ++store) {
        QString error;
        if (!store.key()->restoreCards(*store, &error)) {
            // The store that refused has changed nothing and is not in the list yet, so just those
            // before it are taken back.
            unrestore();
            return fail(QStringLiteral("cannot restore the cards of %1: %2")
                            .arg(store.key()->scheme(), error));
        }
        restoredStores << store.key();
        result.cardsRestored += int(store->size());
    }
    // The card files themselves are still untouched, so a failed commit needs no more than taking
    // back the stores' cards and deleting the temporary files.
    if (!scope.commit(transaction)) {
        unrestore();
        removeWritten();
        result.status = Result::Failed;
        result.errorString = m_database.lastError().text().isEmpty()
            ? QStringLiteral("cannot write the persons database")
            : m_database.lastError().text();
        return result;
    }
    reachStep("committed");

    // Stored: from here on the undo is complete, if need be by the next
    // program that opens the database (recoverPendingUndos()).
    bool complete = true;
    for (const Written &file : qAsConst(written)) {
        QString error;
        if (!applyPendingCard(file.path, file.pending, file.change.after, &error)) {
            qCWarning(AMITY_LOG) << "Cannot put back the card" << file.path << error;
            // A failure no longer turns the undo back. The entry keeps state 1 and its pending
            // values, and the next recovery tries again.
            complete = false;
        }
        ++result.cardsRestored;
        reachStep("card-restored");
    }
    if (!written.isEmpty() && complete) {
        query.prepare(QStringLiteral("UPDATE historyEntries SET state = 0 WHERE id = ?"));
        query.bindValue(0, undoEntry);
        query.exec();
        query.prepare(QStringLiteral("UPDATE historyCards SET pending = NULL WHERE entry = ?"));
        query.bindValue(0, undoEntry);
        query.exec();
    }
    // Released before the broadcasts, so that a receiver who turns to these folders does not have
    // to wait for this function to return.
    locks.clear();

    m_owner->announce(changes);
    keptApart.removeDuplicates();
    m_owner->announceKeptApart(keptApart);
    result.status = Result::Done;
    result.undoEntry = undoEntry;
    result.undone = newestFirst;
    return result;
}

QVariant HistoryStore::setting(const QString &name, const QVariant &fallback) const
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT value FROM historySettings WHERE name = ?"));
    query.bindValue(0, name);
    // Without its tables the history has no settings to read, so the fallback is returned, just as
    // for a name that was not stored or a query that fails.
    if (m_ready && query.exec() && query.next()) {
        return query.value(0);
    }
    return fallback;
}

bool HistoryStore::setSetting(const QString &name, const QVariant &value)
{
    if (!m_ready) {
        return false;
    }
    QSqlQuery query(m_database);
    // The name is the primary key, so REPLACE overwrites the earlier value. A new limit takes
    // effect when prune() next reads it, which is at the next recorded change.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO historySettings VALUES (?, ?)"));
    query.bindValue(0, name);
    query.bindValue(1, value);
    if (query.exec()) {
        return true;
    }
    qCWarning(AMITY_LOG) << "Cannot store the history setting" << name << query.lastError().text();
    return false;
}

int HistoryStore::maximumAgeDays() const
{
    return setting(QStringLiteral("maximumAgeDays"), DefaultMaximumAgeDays).toInt();
}

bool HistoryStore::setMaximumAgeDays(int days)
{
    // With 0 days the limit would be the present moment, and each new change would drop the
    // entries before it.
    if (days < 1) {
        qCWarning(AMITY_LOG) << "The history keeps entries for a day at least, not" << days;
        return false;
    }
    return setSetting(QStringLiteral("maximumAgeDays"), days);
}

qint64 HistoryStore::maximumCardBytes() const
{
    return setting(QStringLiteral("maximumCardBytes"), DefaultMaximumCardBytes).toLongLong();
}

bool HistoryStore::setMaximumCardBytes(qint64 bytes)
{
    // 0 is allowed: a new entry then pushes out the finished older ones that hold card text, while
    // entries without any stay until they reach the age limit.
    if (bytes < 0) {
        qCWarning(AMITY_LOG) << "The history cannot keep" << bytes << "bytes of cards";
        return false;
    }
    return setSetting(QStringLiteral("maximumCardBytes"), bytes);
}

void Amity::History::setRequest(const QString &request)
{
    s_request = request;
    s_requestSet = true;
}

QString Amity::History::request()
{
    if (s_requestSet) {
        return s_request;
    }
    // The first argument is the program itself and is left out. The others are joined by spaces,
    // which gives a text such as "duplicates --merge --all".
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty()) {
        arguments.removeFirst();
    }
    return arguments.join(QLatin1Char(' '));
}
