// The change history: what the store and the vCard folder record, and undo,
// checked against the tables and the card files themselves.

#include "historystore_p.h"
#include "vcard.h"
#include "vcardfolder.h"
#include "vcardparser.h"
#include "vcardproperty.h"
#include "vcarduri.h"

#include <amity/history.h>
#include <amity/personmanager.h>

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace
{
// The whole state an undo must give back: every row of both tables and every
// card file, byte for byte.
struct State
{
    // One string per row, "contactID=personID", sorted by rows(), so that two reads of the same
    // table compare equal whatever order SQLite returns the rows in.
    QStringList persons;
    QStringList keptApart;
    // Keyed by the path relative to the vCard folder, such as "work/f0.vcf", which is also the
    // form cardUris() needs to build a contact URI.
    QMap<QString, QByteArray> files;

    // Plain list comparison is enough because both lists come sorted from rows(). A file that
    // exists on one side only makes the maps differ, so leftovers of an undo count as much as lost
    // cards.
    bool operator==(const State &other) const
    {
        return persons == other.persons && keptApart == other.keptApart && files == other.files;
    }
    bool operator!=(const State &other) const
    {
        return !(*this == other);
    }
};

// QCOMPARE finds this overload through the argument's namespace and prints its result on failure.
// Qt Test frees the string with delete[], hence qstrdup(). Files are shown by size, so two states
// that differ in bytes but not in length print alike although they compare unequal.
char *toString(const State &state)
{
    QStringList lines = state.persons + state.keptApart;
    for (auto it = state.files.cbegin(); it != state.files.cend(); ++it) {
        lines << it.key() + QStringLiteral(": %1 bytes").arg(it.value().size());
    }
    return qstrdup(qPrintable(lines.join(QLatin1Char('\n'))));
}

// Reads through the named connection of the test instead of the store, so a check sees what is in
// the database file and not what the store believes. The statement must select two columns; the
// row ('old:a', 4) becomes "old:a=4".
QStringList rows(const QString &connection, const QString &statement)
{
    QStringList found;
    QSqlQuery query(QSqlDatabase::database(connection));
    // A failed statement does not stop the test here: next() then returns false and the list stays
    // empty, just as for an empty table. The warning is what tells the two apart.
    if (!query.exec(statement)) {
        qWarning() << query.lastError().text();
    }
    while (query.next()) {
        found << query.value(0).toString() + QLatin1Char('=') + query.value(1).toString();
    }
    found.sort();
    return found;
}

// Collects the card files below root, in subfolders too. A file that cannot be opened is left out,
// so in a comparison of states it looks like a deleted one.
QMap<QString, QByteArray> cardFiles(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(QLatin1Char('.'))) {
            continue; // locks; the temporary files of an interrupted write
        }
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            files.insert(QDir(root).relativeFilePath(path), file.readAll());
        }
    }
    return files;
}

// A minimal card with CRLF line ends. The values go in unescaped, so callers pass names without
// line breaks, commas or semicolons. Giving both values to one arg() call keeps a "%2" inside the
// uid from being replaced by the name.
QByteArray card(const QString &uid, const QString &name)
{
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\nEND:VCARD\r\n")
        .arg(uid, name)
        .toUtf8();
}

// Writes past VCardFolder, so the history gets no entry for it: the tests use this for the
// starting state that an undo must come back to. Missing parent folders are made first, and an
// existing file is overwritten in place.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}
} // namespace

// The functions share one database and one store, so rows and history entries pile up from one to
// the next. That is why they use contact names of their own, count entries relative to a number
// taken at the start, and get a fresh vCard folder from init() for each run.
class HistoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    // Has to stay the first test: it compares the whole persons table with the starting rows, and
    // later functions leave persons of their own behind.
    void oldDatabaseGainsTheTables();
    void historyOfAnEarlierVersionIsUndone();
    void storeChangesAreRecorded();
    void aChangeThatCannotBeRecordedIsNotMade();
    void randomChangesUndoExactly_data();
    void randomChangesUndoExactly();
    void undoRefusedWhenAnotherProcessChangedTheCard();
    void killedDuringUndo_data();
    void killedDuringUndo();
    void fullDiskDuringUndo();
    void limitsDropTheOldest();
    void undoToATime();
    void largeChanges_data();
    void largeChanges();

private:
    // Takes both tables whole but the card files of the current m_folderPath only, so two states
    // can be compared only within one run of a test function.
    State state() const;
    QStringList cardUris() const;

    QTemporaryDir m_dir;
    QString m_databasePath;
    // Name of a second connection to the same database file, beside the store's own. It sees
    // committed changes only, and it can also plant things such as the refusing trigger.
    QString m_connection;
    // The process-wide instance, not owned here; the tests that need a separate manager create one
    // on the stack.
    PersonManager *m_store = nullptr;
    std::unique_ptr<VCardFolder> m_folder;
    QString m_folderPath;
    // Only the persons part is filled in, by initTestCase().
    State m_initial;
    // Set once a mount has succeeded and empty otherwise, so cleanup() knows whether there is
    // something to unmount.
    QString m_mountPoint;
};

// The order matters: the old-style file must be complete and its connection closed before the
// store opens it, and the test's own connection comes last, when the new tables exist.
void HistoryTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_databasePath = m_dir.filePath(QStringLiteral("persondb"));

    // A database as older versions left it: the persons table and its rows
    // only. The store gains the history's tables and keeps every row.
    {
        QSqlDatabase old =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        old.setDatabaseName(m_databasePath);
        QVERIFY(old.open());
        QSqlQuery query(old);
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE persons (contactID VARCHAR UNIQUE NOT "
                                          "NULL, personID INT NOT NULL)")));
        QVERIFY(query.exec(QStringLiteral(
            "INSERT INTO persons VALUES ('old:a', 4), ('old:b', 4), ('old:c', 'text')")));
    }
    // Qt wants no QSqlDatabase or QSqlQuery of a connection to be alive when it is removed, which
    // is what the block above is for.
    QSqlDatabase::removeDatabase(QStringLiteral("old"));

    m_store = PersonManager::instance(m_databasePath);
    m_connection = QStringLiteral("history-test");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_databasePath);
    // Read by open(), so it must be set before. With it this connection waits up to five seconds
    // for a lock held by the store or a helper process instead of failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    QVERIFY(db.open());
    // Taken after the store has opened the file. That opening it lost no row therefore shows in
    // the count of three checked by the first test, not in a comparison with this list.
    m_initial.persons =
        rows(m_connection, QStringLiteral("SELECT contactID, personID FROM persons"));
}

// Runs before each function and each data row, and gives every run a folder name of its own: the
// row "before the commit" of killedDuringUndo() uses "vcards-killedDuringUndo-before-the-commit".
// Paths kept in the shared history by one run thus do not name the files of another, though both
// may write an a.vcf.
void HistoryTest::init()
{
    m_folderPath = m_dir.filePath(QStringLiteral("vcards-%1").arg(QTest::currentTestFunction()));
    // The tag is null for a function without data rows.
    if (QTest::currentDataTag()) {
        m_folderPath +=
            QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    }
    QDir(m_folderPath).removeRecursively();
    QVERIFY(QDir().mkpath(m_folderPath));
    m_folder = std::make_unique<VCardFolder>(m_folderPath);
    QVERIFY(m_folder->ensureExists());
}

// Also runs after a failed or skipped function, so a mounted file system does not outlive its test
// and hinder the removal of the temporary folder.
void HistoryTest::cleanup()
{
    // Released before the unmount, since the folder object may refer to the file system about to
    // go. MNT_DETACH detaches the mount even while something still has a file open there.
    m_folder.reset();
    if (!m_mountPoint.isEmpty()) {
        ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
        m_mountPoint.clear();
    }
}

State HistoryTest::state() const
{
    State current;
    current.persons = rows(m_connection, QStringLiteral("SELECT contactID, personID FROM persons"));
    current.keptApart =
        rows(m_connection, QStringLiteral("SELECT contactA, contactB FROM keptApart"));
    current.files = cardFiles(m_folderPath);
    return current;
}

// Lists the URI of every card now on disk, read from the files on each call. A file with three
// cards gives three URIs; the card with UID "one" in book/one.vcf gives "vcard:/book/one.vcf#one".
QStringList HistoryTest::cardUris() const
{
    QStringList uris;
    const QMap<QString, QByteArray> files = cardFiles(m_folderPath);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        for (const QString &key : VCardUri::cardKeys(VCardParser::parse(it.value()))) {
            uris << VCardUri::contactUri(it.key(), key);
        }
    }
    return uris;
}

void HistoryTest::oldDatabaseGainsTheTables()
{
    QCOMPARE(rows(m_connection, QStringLiteral("SELECT contactID, personID FROM persons")),
             m_initial.persons);
    // Two contacts of person 4 and one of person 'text': none was dropped when the store added its
    // tables.
    QCOMPARE(m_initial.persons.size(), 3);
    QStringList tables;
    QSqlQuery query(QSqlDatabase::database(m_connection));
    QVERIFY(query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")));
    while (query.next()) {
        tables << query.value(0).toString();
    }
    for (const char *table : {"persons", "historyEntries", "historyRows", "historyCards"}) {
        QVERIFY2(tables.contains(QLatin1String(table)), table);
    }
    // The old rows are persons like any other: a change to them is undone exactly.
    Amity::History history;
    // A person URI dissolves the whole person, here the one with old:c alone. The undo must bring
    // back the identifier as the text it was; a store that turned it into a number would fail the
    // comparison below.
    QVERIFY(m_store->unmergeContact(QStringLiteral("amity://text")));
    QVERIFY(history.undo().isSuccess());
    QCOMPARE(rows(m_connection, QStringLiteral("SELECT contactID, personID FROM persons")),
             m_initial.persons);
}

// A history written before the rows were found by their spans (an index on
// the rows' entry, no spans) is undone like a new one, also when such a
// program writes again into a database this version made.
void HistoryTest::historyOfAnEarlierVersionIsUndone()
{
    // Writes one merge the way the earlier program did: the entry, the persons rows, and one
    // history row per contact. A NULL in "before" means that the contact had no row, so undoing
    // has to delete it; "after" holds the person it was given.
    const auto writeEarlierEntry = [](const QString &connection, qint64 entry,
                                      const QStringList &contacts, int person) {
        QSqlQuery query(QSqlDatabase::database(connection));
        // The entry is dated now because entries also have an age limit, 90 days by default, and
        // an old date could make it a candidate for removal.
        bool ok = query.exec(
            QStringLiteral("INSERT INTO historyEntries (id, time, program, request, operation,"
                           " counts) VALUES (%1, %2, 'earlier', 'merge', 'merge', 'merge=1')")
                .arg(entry)
                .arg(QDateTime::currentMSecsSinceEpoch()));
        // After the first failed statement the && skips the remaining ones, so the caller sees a
        // single false.
        for (const QString &contact : contacts) {
            ok = ok
                && query.exec(QStringLiteral("INSERT INTO persons VALUES ('%1', %2)")
                                  .arg(contact)
                                  .arg(person))
                && query.exec(QStringLiteral("INSERT INTO historyRows (entry, tableName, keyA, "
                                             "keyB, before, after) VALUES (%1, 'persons', "
                                             "'%2', '', NULL, %3)")
                                  .arg(entry)
                                  .arg(contact)
                                  .arg(person));
        }
        return ok;
    };
    const QString path = m_dir.filePath(QStringLiteral("earlier.db"));
    const QString connection = QStringLiteral("earlier");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // The earlier layout spelled out, index included, so the test does not depend on what the
        // present store would create. The rows table has no place for spans.
        for (const char *statement : {
                 "CREATE TABLE persons (contactID VARCHAR UNIQUE NOT NULL, personID INT NOT NULL)",
                 "CREATE TABLE historyEntries (id INTEGER PRIMARY KEY AUTOINCREMENT, time INTEGER"
                 " NOT NULL, program TEXT NOT NULL, request TEXT NOT NULL, operation TEXT NOT"
                 " NULL, counts TEXT NOT NULL DEFAULT '', cardBytes INTEGER NOT NULL DEFAULT 0,"
                 " undoneBy INTEGER, undoes TEXT NOT NULL DEFAULT '', state INTEGER NOT NULL"
                 " DEFAULT 0)",
                 "CREATE TABLE historyRows (seq INTEGER PRIMARY KEY AUTOINCREMENT, entry INTEGER"
                 " NOT NULL, tableName TEXT NOT NULL, keyA TEXT NOT NULL, keyB TEXT NOT NULL,"
                 " before, after)",
                 "CREATE INDEX historyRowsEntry ON historyRows (entry)",
             }) {
            QVERIFY2(query.exec(QString::fromLatin1(statement)), statement);
        }
        // Entry 1 puts e:a and e:b into person 7.
        QVERIFY(
            writeEarlierEntry(connection, 1, {QStringLiteral("e:a"), QStringLiteral("e:b")}, 7));
    }
    {
        PersonManager store(path);
        Amity::History history(&store);
        // Written by the store into the same tables, so one history now holds an entry without
        // spans and one made by the present code. AUTOINCREMENT gives it an identifier above 1.
        QVERIFY(!store.mergeContacts({QStringLiteral("e:c"), QStringLiteral("e:d")}).isEmpty());
        const qint64 newer = history.lastUndoable().id;
        QVERIFY(newer > 1);
        // Undone newest first. Each undo has to find its own rows only: taking too few would leave
        // contacts in the table, which must be empty at the end.
        QVERIFY(history.undo(newer).isSuccess());
        QVERIFY(history.undo(1).isSuccess());
        QCOMPARE(rows(connection, QStringLiteral("SELECT contactID, personID FROM persons")),
                 QStringList());
    }
    // The same connection name is used again below for another file, so this one has to go first.
    // The store and the query objects ended with their blocks.
    QSqlDatabase::removeDatabase(connection);

    // A database this version made has no such index; an earlier program that
    // opens it adds the index and writes rows without spans.
    const QString newPath = m_dir.filePath(QStringLiteral("newer.db"));
    {
        PersonManager store(newPath);
        Amity::History history(&store);
        // Here the store writes first and the earlier program second, while the store is still
        // open.
        QVERIFY(!store.mergeContacts({QStringLiteral("n:a"), QStringLiteral("n:b")}).isEmpty());
        const qint64 first = history.lastUndoable().id;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(newPath);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral(
                "CREATE INDEX IF NOT EXISTS historyRowsEntry ON historyRows (entry)")));
            // The identifier is chosen by hand as the next one after the store's entry, and 900 is
            // simply a person number the store has not given out in this database.
            QVERIFY(writeEarlierEntry(connection, first + 1,
                                      {QStringLiteral("n:c"), QStringLiteral("n:d")}, 900));
        }
        // The foreign entry has to be found without spans although the database was made by the
        // present code, and the entry below it must still be found afterwards.
        QVERIFY(history.undo(first + 1).isSuccess());
        QVERIFY(history.undo(first).isSuccess());
        QCOMPARE(rows(connection, QStringLiteral("SELECT contactID, personID FROM persons")),
                 QStringList());
    }
    QSqlDatabase::removeDatabase(connection);
}

// What each change of the store leaves in the history, and that a failed
// change leaves nothing.
void HistoryTest::storeChangesAreRecorded()
{
    Amity::History history;
    // Set for the process, not for one History object: the entries written from here on carry this
    // text, until the empty request at the end of the function.
    Amity::History::setRequest(QStringLiteral("merge a b"));
    // Must be watching before the merge, or the announcement could be missed.
    QSignalSpy changed(&history, &Amity::History::changed);
    // Entries of the functions before this one are still there, so the checks count from this
    // number.
    const int before = int(history.entries().size());

    const QString person = m_store->mergeContacts({QStringLiteral("r:a"), QStringLiteral("r:b")});
    QVERIFY(!person.isEmpty());
    QVector<Amity::HistoryEntry> entries = history.entries();
    QCOMPARE(entries.size(), before + 1);
    // entries() lists the newest first, so constFirst() is the change just made.
    QCOMPARE(entries.constFirst().operation, QStringLiteral("merge"));
    QCOMPARE(entries.constFirst().request, QStringLiteral("merge a b"));
    QCOMPARE(entries.constFirst().summary(), QStringLiteral("1 merge"));
    // The broadcast names the entry written.
    const auto announced = [&changed](qint64 id) {
        for (const QList<QVariant> &arguments : changed) {
            if (arguments.value(0).toLongLong() == id) {
                return true;
            }
        }
        return false;
    };
    // The announcement comes from the event loop, after mergeContacts() has returned, so it is
    // waited for.
    QTRY_VERIFY(announced(entries.constFirst().id));

    // Refused: r:a belongs to a person already. Nothing is recorded.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not merge")));
    QVERIFY(m_store->mergeContacts({QStringLiteral("r:a"), QStringLiteral("r:c")}).isEmpty());
    QCOMPARE(history.entries().size(), before + 1);

    // A bulk merge is one entry with its number of merges.
    const QStringList merged = m_store->mergeGroups({{QStringLiteral("r:c"), QStringLiteral("r:d")},
                                                     {QStringLiteral("r:e"), QStringLiteral("r:f")},
                                                     {person, QStringLiteral("r:g")}});
    // There is one result per group, and an empty one would stand for a group that was not merged.
    QCOMPARE(merged.count(QString()), 0);
    entries = history.entries();
    QCOMPARE(entries.size(), before + 2);
    // Two new persons and one contact added to an existing person count as three merges, in the
    // one entry that took the total from before + 1 to before + 2.
    QCOMPARE(entries.constFirst().counts.value(QStringLiteral("merge")), 3);
    QCOMPARE(entries.constFirst().summary(), QStringLiteral("3 merges"));

    // A contact URI takes one contact out and is recorded as "unmerge"; the same call with a
    // person URI, further down, is recorded as "dissolve".
    QVERIFY(m_store->unmergeContact(QStringLiteral("r:g")));
    QCOMPARE(history.entries().constFirst().operation, QStringLiteral("unmerge"));
    QVERIFY(m_store->keepApart({QStringLiteral("r:c"), QStringLiteral("r:e")}));
    QCOMPARE(history.entries().constFirst().operation, QStringLiteral("keepApart"));
    QVERIFY(m_store->clearKeptApart({QStringLiteral("r:c"), QStringLiteral("r:e")}));
    QCOMPARE(history.entries().constFirst().operation, QStringLiteral("clearKeptApart"));
    QVERIFY(m_store->unmergeContact(person));
    QCOMPARE(history.entries().constFirst().operation, QStringLiteral("dissolve"));

    // The first merge has later changes of the same contacts: undone only with them.
    const qint64 first = entries.at(1).id;
    const Amity::HistoryUndoResult refused = history.undo(first);
    QCOMPARE(refused.status, Amity::HistoryUndoResult::HasDependents);
    QVERIFY(!refused.dependents.isEmpty());
    // With this option the later changes that stand in the way, such as dissolving the person, are
    // taken back together with the merge.
    const Amity::HistoryUndoResult undone = history.undo(first, Amity::History::UndoDependents);
    QVERIFY2(undone.isSuccess(), qPrintable(undone.message()));
    QCOMPARE(m_store->personUriForContact(QStringLiteral("r:a")), QString());
    // r:c still belongs to the person the bulk merge gave it, so that merge was not taken back:
    // depending on an entry is a matter of the same contacts, not merely of being newer.
    QCOMPARE(m_store->personUriForContact(QStringLiteral("r:c")), merged.at(0));
    QCOMPARE(history.undo(first).status, Amity::HistoryUndoResult::AlreadyUndone);
    // Keeps "merge a b" out of the entries that the following functions write.
    Amity::History::setRequest(QString());
}

// The history is written in the change's transaction: when it cannot be
// written, the change is not made either.
void HistoryTest::aChangeThatCannotBeRecordedIsNotMade()
{
    Amity::History history;
    const QStringList persons =
        rows(m_connection, QStringLiteral("SELECT contactID, personID FROM persons"));
    const int entries = int(history.entries().size());
    QSqlQuery query(QSqlDatabase::database(m_connection));
    // The trigger is stored in the database file, so it also stops the store's connection.
    // RAISE(ABORT) undoes the failed insert but leaves the transaction open, so the person rows
    // disappear only if the store itself rolls back.
    QVERIFY(query.exec(QStringLiteral("CREATE TRIGGER refuseHistory BEFORE INSERT ON historyRows"
                                      " BEGIN SELECT RAISE(ABORT, 'no room for history'); END")));

    // One ignoreMessage() covers one message, so it is repeated for the second call. It also fails
    // the test if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no room for history")));
    QVERIFY(m_store->mergeContacts({QStringLiteral("nr:a"), QStringLiteral("nr:b")}).isNull());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no room for history")));
    QVERIFY(!m_store->keepApart({QStringLiteral("nr:a"), QStringLiteral("nr:b")}));
    QCOMPARE(rows(m_connection, QStringLiteral("SELECT contactID, personID FROM persons")),
             persons);
    // Filtered to this function's contacts, so pairs left by other functions would not matter.
    QCOMPARE(rows(m_connection, QStringLiteral("SELECT contactA, contactB FROM keptApart"))
                 .filter(QStringLiteral("nr:")),
             QStringList());
    QCOMPARE(history.entries().size(), entries);

    // Left in place, the trigger would make every later change in this shared database fail. The
    // same merge then goes through, which shows that the refusal left nothing in its way.
    QVERIFY(query.exec(QStringLiteral("DROP TRIGGER refuseHistory")));
    QVERIFY(!m_store->mergeContacts({QStringLiteral("nr:a"), QStringLiteral("nr:b")}).isNull());
    QCOMPARE(history.entries().size(), entries + 1);
}

void HistoryTest::randomChangesUndoExactly_data()
{
    // The seed is part of the row's name, so a failure tells which sequence to run again.
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
}

// Random sequences of every kind of change on a generated address book,
// then every one of them undone, newest first: the tables and the files are
// exactly as before.
void HistoryTest::randomChangesUndoExactly()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    // The generated book: files of one card and files of several, in two books.
    for (int i = 0; i < 12; ++i) {
        // Even numbers go to "work", odd ones to "home", and file i holds i % 3 + 1 cards: f5.vcf
        // is in home with three. Twelve files make 24 cards. The seed in each UID keeps the
        // contact URIs of one run apart from those of the next.
        const QString book = i % 2 ? QStringLiteral("home") : QStringLiteral("work");
        QByteArray text;
        for (int j = 0; j <= i % 3; ++j) {
            text += card(QStringLiteral("s%1-%2-%3").arg(seed).arg(i).arg(j),
                         QStringLiteral("Person %1 %2").arg(i).arg(j));
        }
        QVERIFY(writeFile(m_folderPath + QStringLiteral("/%1/f%2.vcf").arg(book).arg(i), text));
    }
    Amity::History history;
    const State before = state();
    // Identifier of the newest entry before the changes; an empty history gives a default entry.
    // Writing the files above was not recorded.
    const qint64 baseline = history.entries().value(0).id;

    const auto pick = [&random](const QStringList &list) {
        return list.isEmpty() ? QString() : list.at(random.bounded(int(list.size())));
    };
    // The person of a contact, or the contact itself when it has none. Two contacts give the same
    // answer exactly when they are one contact or already share a person, and such a pair is not
    // merged.
    const auto personOf = [this](const QString &uri) {
        const QString person = m_store->personUriForContact(uri);
        return person.isEmpty() ? uri : person;
    };
    for (int step = 0; step < 14; ++step) {
        // Read again at every step, because adding, removing and moving cards changes which URIs
        // exist. Both picks may be the same contact, hence the checks in the cases below.
        const QStringList uris = cardUris();
        const QString a = pick(uris);
        const QString b = pick(uris);
        switch (random.bounded(10)) {
        case 0:
            if (personOf(a) != personOf(b)) {
                QVERIFY(!m_store->mergeContacts({personOf(a), personOf(b)}).isEmpty());
            }
            break;
        case 1: {
            QList<QStringList> groups;
            // Keeps a contact or person from appearing in two groups of one call. Pairs that clash
            // are dropped, so fewer than three groups may be left, even none, and the result is
            // not checked.
            QSet<QString> used;
            for (int g = 0; g < 3; ++g) {
                const QString x = personOf(pick(uris));
                const QString y = personOf(pick(uris));
                if (x != y && !used.contains(x) && !used.contains(y)) {
                    groups.append({x, y});
                    used << x << y;
                }
            }
            m_store->mergeGroups(groups);
            break;
        }
        case 2:
            if (!m_store->personUriForContact(a).isEmpty()) {
                QVERIFY(m_store->unmergeContact(a));
            }
            break;
        case 3:
            if (!m_store->personUriForContact(a).isEmpty()) {
                QVERIFY(m_store->unmergeContact(m_store->personUriForContact(a)));
            }
            break;
        case 4:
            if (personOf(a) != personOf(b)) {
                QVERIFY(m_store->keepApart({a, b}));
            }
            break;
        case 5:
            // The pair is usually one that was not kept apart at all; clearing it must succeed as
            // well.
            if (a != b) {
                QVERIFY(m_store->clearKeptApart({a, b}));
            }
            break;
        case 6: {
            VCard updated;
            // The random number makes repeated edits of one card differ, so an undo that restores
            // the wrong version shows in the bytes.
            const QString note = QStringLiteral("note %1").arg(random.generate());
            QVERIFY(m_folder->updateCard(
                a, VCard(),
                [&note](VCard *card) {
                    card->setProperties(QStringLiteral("NOTE"),
                                        {VCardProperty(QStringLiteral("NOTE"), note)});
                    return true;
                },
                &updated));
            break;
        }
        case 7: {
            VCard added(QStringLiteral("3.0"));
            added.setProperties(
                QStringLiteral("FN"),
                {VCardProperty(QStringLiteral("FN"), QStringLiteral("New %1").arg(step))});
            // Seed and step make the UID unique: step 3 of seed 7 adds "n7-3". The moved cards
            // below use "m" for the same reason.
            added.setProperties(QStringLiteral("UID"),
                                {VCardProperty(QStringLiteral("UID"),
                                               QStringLiteral("n%1-%2").arg(seed).arg(step))});
            QVERIFY(
                !m_folder
                     ->addCard(added,
                               random.bounded(2) ? QStringLiteral("home") : QStringLiteral("work"))
                     .isEmpty());
            break;
        }
        case 8:
            // Keeps a few cards for the later picks, should the numbers of files or steps be
            // changed; 24 cards and 14 steps cannot get this low.
            if (uris.size() > 3) {
                QVERIFY(m_folder->removeCard(a));
            }
            break;
        case 9: {
            // A move: the card is added to the other book and removed from
            // its file, as one entry.
            QString relativePath;
            QString key;
            // Takes apart what cardUris() put together: the path finds the file, and the key's
            // position among the keys of that file finds the card.
            QVERIFY(VCardUri::split(a, &relativePath, &key));
            const VCardDocument document =
                VCardParser::parse(cardFiles(m_folderPath).value(relativePath));
            const int index = int(VCardUri::cardKeys(document).indexOf(key));
            QVERIFY(index >= 0);
            VCard moved = document.card(index);
            moved.setProperties(QStringLiteral("UID"),
                                {VCardProperty(QStringLiteral("UID"),
                                               QStringLiteral("m%1-%2").arg(seed).arg(step))});
            // Must be a named object that lives until the end of the case: the add and the removal
            // are gathered while it exists. A temporary would end at once and leave two entries.
            const Amity::History::Batch batch(QStringLiteral("move"));
            QVERIFY(!m_folder
                         ->addCard(moved,
                                   relativePath.startsWith(QLatin1String("home"))
                                       ? QStringLiteral("work")
                                       : QStringLiteral("home"))
                         .isEmpty());
            QVERIFY(m_folder->removeCard(a));
            break;
        }
        }
    }

    // Collected before the first undo, since each undo adds an entry of its own. entries() is
    // newest first and so is this list; each change is therefore undone when nothing later still
    // builds on it.
    QVector<qint64> made;
    for (const Amity::HistoryEntry &entry : history.entries()) {
        if (entry.id > baseline) {
            made << entry.id;
        }
    }
    for (const qint64 id : qAsConst(made)) {
        const Amity::HistoryUndoResult result = history.undo(id);
        QVERIFY2(result.isSuccess(),
                 qPrintable(QStringLiteral("entry %1: %2").arg(id).arg(result.message())));
    }
    QCOMPARE(state(), before);
}

void HistoryTest::undoRefusedWhenAnotherProcessChangedTheCard()
{
    // Order of events: this file is written unrecorded, the edit and the merge are recorded, then
    // another program touches the file.
    const QString path = m_folderPath + QStringLiteral("/book/one.vcf");
    QVERIFY(writeFile(path, card(QStringLiteral("one"), QStringLiteral("One"))));
    const QString uri = QStringLiteral("vcard:/book/one.vcf#one");
    VCard updated;
    QVERIFY(m_folder->updateCard(
        uri, VCard(),
        [](VCard *card) {
            card->setProperties(QStringLiteral("NOTE"),
                                {VCardProperty(QStringLiteral("NOTE"), QStringLiteral("edited"))});
            return true;
        },
        &updated));
    QVERIFY(m_store->mergeContacts({uri, QStringLiteral("other:x")}).size() > 0);

    // Another program changes the card after the edit.
    QProcess other;
    // With "sh -c" the argument after the script becomes $0, so the path needs no quoting inside
    // it. The line is appended behind the end of the card, which is enough to make the file's
    // bytes differ from those the edit left.
    other.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("printf 'NOTE:theirs\\r\\n' >> \"$0\""), path});
    QVERIFY(other.waitForFinished());
    QCOMPARE(other.exitCode(), 0);
    const State changed = state();

    Amity::History history;
    // The merge is the newest entry at position 0, the edit is right behind it.
    const qint64 edit = history.entries().at(1).id;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("card .* changed after")));
    // UndoDependents would allow the merge to be taken back too, so a refusal that came too late
    // would show as a missing merge in the state compared below.
    const Amity::HistoryUndoResult result = history.undo(edit, Amity::History::UndoDependents);
    QCOMPARE(result.status, Amity::HistoryUndoResult::CardChanged);
    // The result names the canonical path, which differs from the one used here when the temporary
    // folder lies behind a symbolic link.
    QCOMPARE(result.changedCardPath, QFileInfo(path).canonicalFilePath());
    QCOMPARE(result.changedCardUri, uri);
    QCOMPARE(result.changedCardEntry, edit);
    // Nothing changed: neither the card nor the merge that came after it.
    QCOMPARE(state(), changed);
    QVERIFY(!history.entry(edit).isUndone());
    // Both versions are there to compare: the file, and the entry's.
    QVERIFY(history.cardVersions(edit).value(0).after.contains("NOTE:edited"));
}

void HistoryTest::killedDuringUndo_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("undone");
    // The commit is the dividing line: killed before it, the undo has not happened; killed after
    // it, the undo counts as made and the cards still missing are completed at the next opening.
    QTest::newRow("before the commit") << QStringLiteral("files-written") << false;
    QTest::newRow("after the commit") << QStringLiteral("committed") << true;
    QTest::newRow("between the cards") << QStringLiteral("card-restored") << true;
}

// Killed at any step, the undo is either not made or, once the next program
// opens the database, complete.
void HistoryTest::killedDuringUndo()
{
    QFETCH(QString, step);
    QFETCH(bool, undone);
    QVERIFY(writeFile(m_folderPath + QStringLiteral("/a.vcf"),
                      card(QStringLiteral("a"), QStringLiteral("A"))));
    QVERIFY(writeFile(m_folderPath + QStringLiteral("/b.vcf"),
                      card(QStringLiteral("b"), QStringLiteral("B"))));
    const State before = state();
    {
        // Joins two card edits and a merge into one entry, so a single undo has to cover two files
        // and the table. It is written out by the end of the block, before the state is taken.
        const Amity::History::Batch batch(QStringLiteral("edit"));
        for (const char *name : {"a", "b"}) {
            VCard updated;
            QVERIFY(m_folder->updateCard(
                QStringLiteral("vcard:/%1.vcf#%1").arg(QLatin1String(name)), VCard(),
                [](VCard *card) {
                    card->setProperties(
                        QStringLiteral("NOTE"),
                        {VCardProperty(QStringLiteral("NOTE"), QStringLiteral("x"))});
                    return true;
                },
                &updated));
        }
        // The step in the names keeps the rows apart: after "files-written" the merge stays in the
        // shared database, and the same contacts could not be merged into a new person again.
        QVERIFY(!m_store->mergeContacts({step + QStringLiteral(":a"), step + QStringLiteral(":b")})
                     .isEmpty());
    }
    const State after = state();
    // Guards the comparison at the end, which would prove nothing if both states were equal.
    QVERIFY(after != before);

    QProcess helper;
    // The helper undoes the newest change, which is the batch above, so nothing may be recorded in
    // between.
    helper.start(QStringLiteral(HISTORY_HELPER), {m_databasePath, step});
    QVERIFY(helper.waitForFinished(60000));
    // SIGKILL is reported as a crash. A normal exit would mean that the helper ran past the step
    // without reaching it.
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

    // The next program to open the database completes what was stored.
    {
        PersonManager next(m_databasePath);
    }
    // Opening the database with a new manager has to be enough; no undo is asked for in this
    // process.
    QCOMPARE(state(), undone ? before : after);
    Amity::History history;
    QCOMPARE(history.entries().constFirst().isUndo(), undone);
}

void HistoryTest::fullDiskDuringUndo()
{
    const QString disk = m_dir.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    // Mounting needs privileges that a test often lacks, and then the function is skipped. The
    // database stays outside this 256 kB disk, so filling it hits the writing of the card and not
    // the history.
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=256k,mode=0700")
        != 0) {
        QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: %1")
                             .arg(QString::fromLocal8Bit(strerror(errno)))));
    }
    // Noted before the first check that can fail, so that cleanup() unmounts in any case. The
    // folder made by init() is then replaced by one on the small disk.
    m_mountPoint = disk;
    m_folderPath = disk + QStringLiteral("/vcards");
    m_folder = std::make_unique<VCardFolder>(m_folderPath);
    QVERIFY(m_folder->ensureExists());
    const QByteArray big(60000, 'x');
    QVERIFY(writeFile(m_folderPath + QStringLiteral("/big.vcf"),
                      card(QStringLiteral("big"), QString::fromLatin1(big))));
    // Undoing this removal has to write about 60 kB back, which is far more than the full disk can
    // take.
    QVERIFY(m_folder->removeCard(QStringLiteral("vcard:/big.vcf#big")));
    const State removed = state();

    // Fill the disk to the last byte.
    {
        QFile fill(disk + QStringLiteral("/filler"));
        // Unbuffered, so each write() reports what the file system really accepted. Whole blocks
        // come first, then single bytes until not even one fits.
        QVERIFY(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (fill.write(block) == block.size()) {}
        while (fill.write("x", 1) == 1) {}
    }
    Amity::History history;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No space left")));
    const Amity::HistoryUndoResult result = history.undo();
    QCOMPARE(result.status, Amity::HistoryUndoResult::Failed);
    QVERIFY2(result.errorString.contains(QStringLiteral("No space left")),
             qPrintable(result.errorString));
    QCOMPARE(state(), removed);
    // Checked by name because cardFiles() skips files starting with a dot: a temporary file left
    // by the failed undo would not show in state().
    QCOMPARE(QDir(m_folderPath)
                 .entryList(QDir::Files | QDir::Hidden)
                 .filter(QStringLiteral("amity-undo")),
             QStringList());

    // With room again the same undo goes through.
    QVERIFY(QFile::remove(disk + QStringLiteral("/filler")));
    // The failed attempt must not have marked the removal as undone, or undo() would turn to
    // another change here.
    QVERIFY(history.undo().isSuccess());
    QVERIFY(state().files.contains(QStringLiteral("big.vcf")));
}

void HistoryTest::limitsDropTheOldest()
{
    Amity::History history;
    // The defaults, checked before anything is changed. Zero days is refused with a warning
    // instead of being taken as "keep nothing" or "no limit".
    QCOMPARE(history.maximumAgeDays(), 90);
    QCOMPARE(history.maximumCardBytes(), qint64(50 * 1024 * 1024));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("a day at least")));
    QVERIFY(!history.setMaximumAgeDays(0));

    // Two cards of about 10 kB each, and room for one.
    QVERIFY(history.setMaximumCardBytes(15000));
    const QByteArray text(10000, 'y');
    for (const char *name : {"first", "second"}) {
        VCard added(QStringLiteral("3.0"));
        added.setProperties(QStringLiteral("FN"),
                            {VCardProperty(QStringLiteral("FN"), QString::fromLatin1(name))});
        added.setProperties(QStringLiteral("NOTE"),
                            {VCardProperty(QStringLiteral("NOTE"), QString::fromLatin1(text))});
        QVERIFY(!m_folder->addCard(added).isEmpty());
    }
    // Sums over the whole history, including what earlier functions recorded, because the limit
    // applies to all entries together.
    qint64 kept = 0;
    int cards = 0;
    for (const Amity::HistoryEntry &entry : history.entries()) {
        kept += entry.cardBytes;
        cards += entry.cardBytes > 0 ? 1 : 0;
    }
    QCOMPARE(cards, 1);
    QVERIFY(kept <= 15000);
    // The version that survived is that of the newest change, so the older one was dropped.
    QVERIFY(
        history.cardVersions(history.entries().constFirst().id).value(0).after.contains("second"));
    // Back to the default checked above, so the small limit cannot cost the next function the card
    // versions it needs.
    QVERIFY(history.setMaximumCardBytes(50 * 1024 * 1024));
}

// Every change after a time, undos among them, reversed at once.
void HistoryTest::undoToATime()
{
    Amity::History history;
    QVERIFY(writeFile(m_folderPath + QStringLiteral("/t.vcf"),
                      card(QStringLiteral("t"), QStringLiteral("T"))));
    QVERIFY(!m_store->mergeContacts({QStringLiteral("to:a"), QStringLiteral("to:b")}).isEmpty());
    const State at = state();
    // Times have a resolution of one millisecond. The wait below makes sure that no later change
    // shares this one with the merge, which undoTo() must leave in place.
    const qint64 time = history.entries().constFirst().time.toMSecsSinceEpoch();
    // The changes to take back are stored after that moment.
    QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > time);

    VCard updated;
    QVERIFY(m_folder->updateCard(
        QStringLiteral("vcard:/t.vcf#t"), VCard(),
        [](VCard *card) {
            card->setProperties(QStringLiteral("NOTE"),
                                {VCardProperty(QStringLiteral("NOTE"), QStringLiteral("later"))});
            return true;
        },
        &updated));
    QVERIFY(m_store->unmergeContact(QStringLiteral("to:a")));
    QVERIFY(m_store->keepApart({QStringLiteral("to:b"), QStringLiteral("to:c")}));
    // Takes back the keepApart just made, and is itself an entry that undoTo() has to reverse.
    QVERIFY(history.undo().isSuccess());
    QVERIFY(!m_store->mergeContacts({QStringLiteral("to:c"), QStringLiteral("to:d")}).isEmpty());
    QVERIFY(state() != at);

    const Amity::HistoryUndoResult result =
        history.undoTo(QDateTime::fromMSecsSinceEpoch(time, Qt::UTC));
    QVERIFY2(result.isSuccess(), qPrintable(result.message()));
    // The edit, the unmerge, the keepApart, its undo and the last merge: five entries, the undo
    // counted like the others.
    QCOMPARE(result.undone.size(), 5);
    QCOMPARE(state(), at);
}

void HistoryTest::largeChanges_data()
{
    QTest::addColumn<int>("changed");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("large");
    // The rows show that two things must come together. 20 of 20 is not large although it is
    // everything, so a small number does not count; 21 of 210 is exactly a tenth and not large,
    // while 21 of 209 is just above 20.9 and is. 100 of 5000 stays below the tenth of 500.
    QTest::newRow("all of a small book") << 20 << 20 << false;
    QTest::newRow("a tenth exactly") << 21 << 210 << false;
    QTest::newRow("more than a tenth") << 21 << 209 << true;
    QTest::newRow("a few of many") << 100 << 5000 << false;
    QTest::newRow("most of many") << 4000 << 5000 << true;
}

void HistoryTest::largeChanges()
{
    QFETCH(int, changed);
    QFETCH(int, total);
    QFETCH(bool, large);
    QCOMPARE(Amity::History::isLargeChange(changed, total), large);
}

// Runs with a QCoreApplication, so no display is needed, while the waiting checks still have an
// event loop to deliver the store's signals.
QTEST_GUILESS_MAIN(HistoryTest)
#include "tst_history.moc"
