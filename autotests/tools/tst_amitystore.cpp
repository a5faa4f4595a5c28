// The amity command and the person store: deleted contacts leave their
// persons, a damaged database is reported and never written, keep-apart of
// contacts that are merged, and what check --repair keeps. End to end through
// the real binary over the sample address books.

#include "tooltest.h"

#include <QDir>
#include <QDirIterator>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>

namespace
{
// Drives the amity binary through operations on stored persons (merge, delete, keep-apart, repair)
// and through the choice of a book for new cards, besides a run short of memory and names with
// control characters. Several tests start with mergeAnna(), which stores a merged person and
// returns its URI, and use contactsOf() to see which contacts that person still has. In between
// they change card files or the database behind the tool's back. fileBytes() and treeOf() take
// snapshots that show whether a refused command has left the disk as it was.
const QByteArray s_annaUid("a9ad3904-f632-4735-aa15-38ca89cc5377");
// Made up of the book, the file in it and the card's UID after the "#". The UID must stay the same
// as s_annaUid, by which the tests find the raw card in that file.
const QString s_anna =
    QStringLiteral("vcard:/personal/contacts.vcf#a9ad3904-f632-4735-aa15-38ca89cc5377");

// The SQLite file behind the persons. Tests replace it, cut it short or add a row to it directly.
QString databasePath()
{
    return SampleBooks::dataFolder() + QStringLiteral("/persondb");
}

// A file that is missing or cannot be opened gives an empty array, just as an empty file does.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// The steps of a test are linked by what is on disk, the vCard folder and the database, since each
// command is a process of its own.
class AmityStoreTest : public ToolTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void deletedContactLeavesItsPerson();
    void damagedDatabase_data();
    void damagedDatabase();
    void keepApartOfOnePersonRefused();
    void repairKeepsWhatIsNotKnownGone_data();
    void repairKeepsWhatIsNotKnownGone();
    void booksOfNewCards_data();
    void booksOfNewCards();
    void outOfMemoryIsOneLine();
    void controlsInNames_data();
    void controlsInNames();

private:
    // Merges Anna with the first listed person; returns the person's URI.
    QString mergeAnna(QString *other);
    QStringList contactsOf(const QString &person) const;
};

void AmityStoreTest::initTestCase()
{
    setUpProgram();
}

// Runs before each data row as well. The rows of repairKeepsWhatIsNotKnownGone() need that, as
// each of them merges Anna afresh.
void AmityStoreTest::init()
{
    installSamples();
}

// Writes the URI of the first listed person to *other, which must not be null, and needs that
// person to be somebody other than Anna. A failed merge logs the tool's error lines and gives an
// empty string, so callers check the result before they go on with it.
QString AmityStoreTest::mergeAnna(QString *other)
{
    *other = persons().at(0).toObject().value(QLatin1String("uri")).toString();
    const Run merged = amity({QStringLiteral("merge"), s_anna, *other});
    if (merged.exitCode != 0) {
        qWarning() << merged.errorLines;
        return QString();
    }
    return merged.out.section(QLatin1Char(' '), 0, 0);
}

QStringList AmityStoreTest::contactsOf(const QString &person) const
{
    QStringList contacts;
    const QJsonObject shown = json({QStringLiteral("show"), QStringLiteral("--json"), person});
    for (const QJsonValue &contact : shown.value(QLatin1String("contacts")).toArray()) {
        contacts.append(contact.toObject().value(QLatin1String("uri")).toString());
    }
    // The order in which the tool shows the contacts is not tested. Callers with more than one
    // expected contact sort their list in the same way.
    contacts.sort();
    return contacts;
}

// Deletes one of two merged contacts and later puts the same card back. The person has to lose the
// contact for good: the returning UID must not bring back the old link.
void AmityStoreTest::deletedContactLeavesItsPerson()
{
    QString other;
    const QString person = mergeAnna(&other);
    QVERIFY(person.startsWith(QLatin1String("amity://")));
    // Saved before the deletion, so that the very same card, UID included, can be added to the
    // file again below.
    const QByteArray card = cardBytes(readFile(QStringLiteral("personal/contacts.vcf")), s_annaUid);
    QVERIFY(!card.isEmpty());

    const Run deleted = amity({QStringLiteral("delete"), s_anna});
    QCOMPARE(deleted.exitCode, 0);
    // Not a word from the other data sources, which do not hold it.
    QVERIFY2(deleted.errorLines.isEmpty(), qPrintable(deleted.errorLines.join(QLatin1Char('\n'))));
    // The person lives on under the same URI with the one contact that is left.
    QCOMPARE(contactsOf(person), QStringList{other});
    // Nothing stored names the deleted card.
    const Run check = amity({QStringLiteral("check")});
    QVERIFY2(!check.out.contains(s_anna), qPrintable(check.out));

    // A card that comes back with the same UID is a contact of its own.
    QVERIFY(writeCard(QStringLiteral("personal/contacts.vcf"),
                      readFile(QStringLiteral("personal/contacts.vcf")) + card));
    const QJsonObject shown = json({QStringLiteral("show"), QStringLiteral("--json"), s_anna});
    QCOMPARE(shown.value(QLatin1String("uri")).toString(), s_anna);
    QCOMPARE(contactsOf(person), QStringList{other});
}

// Two kinds of damage for three commands make six rows. Of the commands, merge is the one that has
// something to store, so it tempts the tool most to write to the file.
void AmityStoreTest::damagedDatabase_data()
{
    QTest::addColumn<QByteArray>("damage");
    QTest::addColumn<QString>("command");
    for (const char *command : {"list", "check", "merge"}) {
        QTest::addRow("not a database, %s", command) << QByteArray("garbage") << command;
        QTest::addRow("cut short, %s", command) << QByteArray("truncated") << command;
    }
}

// Damages the database, notes its bytes and runs one command. That has to end with code 1, one
// error line and nothing on standard output, and must not touch the file.
void AmityStoreTest::damagedDatabase()
{
    QFETCH(QByteArray, damage);
    QFETCH(QString, command);
    if (damage == "garbage") {
        // mkpath() also succeeds when the folder is already there, so this works whether or not
        // anything has been stored before.
        QVERIFY(QDir().mkpath(SampleBooks::dataFolder()));
        QFile file(databasePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An SQLite file begins with a fixed header text. A run of one repeated byte cannot
        // contain it, so this is no database from its first bytes on.
        file.write(QByteArray(6000, '\x5a'));
    } else {
        // A real database with merges, then cut to half its size.
        const QJsonArray listed = persons();
        // Merges the persons in pairs, 0 with 1, 2 with 3 and so on up to 38 with 39, so at most
        // 20 merges. The list dates from before the first merge and no person is used twice; i + 1
        // keeps the last index inside a list of odd or short length.
        for (int i = 0; i + 1 < listed.size() && i < 40; i += 2) {
            QCOMPARE(amity({QStringLiteral("merge"),
                            listed.at(i).toObject().value(QLatin1String("uri")).toString(),
                            listed.at(i + 1).toObject().value(QLatin1String("uri")).toString()})
                         .exitCode,
                     0);
        }
        QFile file(databasePath());
        // ReadWrite keeps the content. WriteOnly would empty the file on opening and leave nothing
        // to cut.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // With at least 8192 bytes, the half that stays has at least 4096 and still begins with an
        // intact header, unlike the other kind of damage.
        QVERIFY(file.size() >= 2 * 4096);
        QVERIFY(file.resize(file.size() / 2));
    }
    // Taken after the damage and before the command, so that any difference later is the command's
    // doing.
    const QByteArray before = fileBytes(databasePath());

    QStringList arguments{command};
    if (command == QLatin1String("merge")) {
        arguments << s_anna << persons().at(0).toObject().value(QLatin1String("uri")).toString();
    }
    const Run run = amity(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(run.errorLines.size(), 1);
    QVERIFY2(run.errorLines.constFirst().contains(QLatin1String("database cannot be read")),
             qPrintable(run.errorLines.constFirst()));
    // Byte for byte the damaged file: it was neither mended nor replaced by a new one, so whatever
    // can still be rescued from it is there.
    QCOMPARE(fileBytes(databasePath()), before);
}

// Names the same contradiction in three ways: the two contacts of one person, and the person
// together with either contact. All must be refused, with an error that names the person they
// belong to.
void AmityStoreTest::keepApartOfOnePersonRefused()
{
    QString other;
    const QString person = mergeAnna(&other);
    QVERIFY(!person.isEmpty());
    // Sorted, because contactsOf() returns its URIs sorted.
    QStringList both{s_anna, other};
    both.sort();
    for (const QStringList &uris :
         {QStringList{s_anna, other}, QStringList{person, s_anna}, QStringList{other, person}}) {
        const Run run = amity(QStringList{QStringLiteral("keep-apart")} + uris);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(toolErrors(run.errorLines).size(), 1);
        QVERIFY2(toolErrors(run.errorLines).constFirst().contains(person),
                 qPrintable(run.errorLines.join(QLatin1Char('\n'))));
        // The merge has to survive each refusal; this also makes sure that the next pair meets the
        // same merged person.
        QCOMPARE(contactsOf(person), both);
    }
}

void AmityStoreTest::repairKeepsWhatIsNotKnownGone_data()
{
    // What happens to Anna's card or book before check --repair; the book is
    // put back afterwards.
    QTest::addColumn<QString>("change");
    // Whether the repair may drop the stored contact. A whole book that is missing or empty, or a
    // file that cannot be read in full, says nothing certain about one card, so the contact is
    // kept. A card missing from a readable file, or a single file missing from its book, counts as
    // gone.
    QTest::addColumn<bool>("removed");
    QTest::newRow("book moved away") << "moved" << false;
    QTest::newRow("book replaced by an empty folder") << "empty" << false;
    QTest::newRow("book replaced by a dangling link") << "link" << false;
    QTest::newRow("file over the size limit") << "large" << false;
    QTest::newRow("file with broken cards") << "broken" << false;
    QTest::newRow("contact of a source that is not installed") << "uninstalled" << false;
    QTest::newRow("card taken out of its file") << "card gone" << true;
    QTest::newRow("file gone from its folder") << "file gone" << true;
}

// Merges Anna, makes the change of the row, runs check --repair and judges the one output line
// that names the stored URI. Then it undoes the change and looks at who still belongs to the
// person.
void AmityStoreTest::repairKeepsWhatIsNotKnownGone()
{
    QFETCH(QString, change);
    QFETCH(bool, removed);
    QString other;
    const QString person = mergeAnna(&other);
    QVERIFY(!person.isEmpty());
    const QString book = SampleBooks::vcardFolder() + QStringLiteral("/personal");
    const QString away = SampleBooks::dataFolder() + QStringLiteral("/personal-away");
    const QString file = book + QStringLiteral("/contacts.vcf");
    // Read before anything is changed: the altered versions of the file are made from it, and it
    // is what gets written back at the end.
    const QByteArray original = fileBytes(file);
    const QByteArray card = cardBytes(original, s_annaUid);
    // The contact whose fate is checked: Anna's card, except in the row that stores a foreign URI
    // of its own.
    QString stored = s_anna;

    if (change == QLatin1String("moved") || change == QLatin1String("empty")
        || change == QLatin1String("link")) {
        // These three changes all begin by moving the book away whole and differ in what takes its
        // place: nothing, an empty folder, or a link that leads nowhere.
        QVERIFY(QDir().rename(book, away));
        if (change == QLatin1String("empty")) {
            QVERIFY(QDir().mkpath(book));
        } else if (change == QLatin1String("link")) {
            QVERIFY(QFile::link(SampleBooks::dataFolder() + QStringLiteral("/nowhere"), book));
        }
    } else if (change == QLatin1String("large")) {
        // Anna's card stays in the file in full; only the size changes. What is tested is that a
        // file too large to be read does not pass for one without her card.
        QFile large(file);
        QVERIFY(large.open(QIODevice::ReadWrite));
        QVERIFY(large.resize(65 * 1024 * 1024)); // sparse: the cards, then zeros
    } else if (change == QLatin1String("broken")) {
        // Her card is cut out and unreadable ones are added. She cannot be found then, but one of
        // the broken cards might be hers, so her contact has to stay.
        QVERIFY(writeCard(QStringLiteral("personal/contacts.vcf"),
                          QByteArray(original).replace(card, QByteArray()) + s_brokenFile));
    } else if (change == QLatin1String("uninstalled")) {
        // A row of a source that this machine lacks, stored by another one.
        stored = QStringLiteral("elsewhere:/someone");
        // A connection with a name of its own, by which it is released after the branches. That
        // has to wait until db and insert are out of scope, as removeDatabase() must not be called
        // while either is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("t"));
        db.setDatabaseName(databasePath());
        QVERIFY(db.open());
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO persons VALUES (?, ?)"));
        insert.addBindValue(stored);
        insert.addBindValue(person.mid(8).toInt());
        QVERIFY(insert.exec());
        db.close();
    } else if (change == QLatin1String("card gone")) {
        QVERIFY(writeCard(QStringLiteral("personal/contacts.vcf"),
                          QByteArray(original).replace(card, QByteArray())));
    } else {
        QVERIFY(writeCard(QStringLiteral("personal/contacts.vcf"), QByteArray()));
        QVERIFY(QFile::remove(file));
    }
    // Stands behind all branches, where the handles of the connection are gone. In the other rows
    // there is no connection of this name and the call does nothing.
    QSqlDatabase::removeDatabase(QStringLiteral("t"));

    const Run repair = amity({QStringLiteral("check"), QStringLiteral("--repair")});
    // A broken or oversized file is still there after the repair, so in these two rows the command
    // may well report a failure.
    QVERIFY2(repair.exitCode == 0 || change == QLatin1String("broken")
                 || change == QLatin1String("large"),
             qPrintable(repair.out));
    // Exactly one line may name the contact, and that line has to say what was done with it.
    const QStringList lines = repair.out.split(QLatin1Char('\n')).filter(stored);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.constFirst().contains(QLatin1String(removed ? "removed" : "kept")),
             qPrintable(lines.constFirst()));

    // The book comes back: the person is whole again, unless the card was gone.
    if (QFileInfo(away).exists()) {
        // Whatever took the book's place has to go first, since rename() does not overwrite.
        // QFile::remove() deletes the link but fails on a folder, and then removeRecursively()
        // steps in; that also succeeds when there is nothing at the path.
        QVERIFY(QFile::remove(book) || QDir(book).removeRecursively());
        QVERIFY(QDir().rename(away, book));
    }
    if (change != QLatin1String("uninstalled")) {
        QVERIFY(writeCard(QStringLiteral("personal/contacts.vcf"), original));
    }
    QStringList both{s_anna, other};
    both.sort();
    // By now the card is back in its file in the "removed" rows too. That the person still has
    // just the other contact shows that the repair really dropped the link and did not merely hide
    // it.
    QCOMPARE(contactsOf(person), removed ? QStringList{other} : both);
    const Run check = amity({QStringLiteral("check")});
    // The source of the foreign contact is still not installed, so check goes on naming it. In the
    // other rows the card is back or the link is gone, and there is nothing to report.
    QCOMPARE(check.out.contains(stored), change == QLatin1String("uninstalled"));
}

namespace
{
// Every file and folder under the vCard folder, hidden ones (locks, temporary
// files) too, with its size.
QStringList treeOf(const QString &folder)
{
    QStringList entries;
    // QDir::System adds what a normal listing leaves out, such as links that lead nowhere.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // The path is cut down to the part below the folder, as in "/work/a.vcf 120". A folder
        // gets -1 for its size, so that a new one shows up while a change in the size that the
        // file system gives it does not.
        entries.append(it.filePath().mid(folder.size()) + QLatin1Char(' ')
                       + QString::number(it.fileInfo().isDir() ? -1 : it.fileInfo().size()));
    }
    // The iterator promises no order, and without sorting two snapshots of an unchanged tree could
    // differ.
    entries.sort();
    return entries;
}
} // namespace

void AmityStoreTest::booksOfNewCards_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("withoutBooks");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("uriStart"); // of the new card; empty when refused
    // In a refused row a part of the one error line. In a successful row a part of the one note
    // expected, or empty where the error lines are not looked at.
    QTest::addColumn<QString>("errorHolds");
    QTest::addColumn<QString>("chosenBook"); // as Amity People's default book

    const QStringList add{QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Nia")};
    // A chosen book that exists is used as it is. In the next three rows the tool has to pick a
    // book itself, "personal" where there are books and "contacts" where there are none, and must
    // say which one it took.
    QTest::newRow("add without --book, the chosen default")
        << add << false << 0 << "vcard:/work/" << QString() << "work";
    QTest::newRow("add without --book, the chosen default is gone")
        << add << false << 0 << "vcard:/personal/"
        << "\"personal\""
        << "gone";
    QTest::newRow("add without --book, no books") << add << true << 0 << "vcard:/contacts/"
                                                  << "\"contacts\"" << QString();
    QTest::newRow("add without --book") << add << false << 0 << "vcard:/personal/"
                                        << "\"personal\"" << QString();
    // A misspelt name must not turn into a new book. The error lists the books that exist or, in
    // the next row, where there are none, names the option that creates one.
    QTest::newRow("add to a missing book")
        << add + QStringList{QStringLiteral("--book"), QStringLiteral("frends")} << false << 1
        << QString() << "\"personal\", \"work\"" << QString();
    QTest::newRow("add to a missing book, no books")
        << add + QStringList{QStringLiteral("--book"), QStringLiteral("frends")} << true << 1
        << QString() << "--create-book" << QString();
    QTest::newRow("add creating a book")
        << add
            + QStringList{QStringLiteral("--book"), QStringLiteral("friends"),
                          QStringLiteral("--create-book")}
        << false << 0 << "vcard:/friends/" << QString() << QString();
    // The same two cases for a card that already exists: the unknown book is refused, and is
    // created once --create-book is given. The printed URI then begins with the new book.
    for (const char *command : {"move", "copy"}) {
        const QStringList transfer{QLatin1String(command), s_anna, QStringLiteral("--book"),
                                   QStringLiteral("frends")};
        QTest::addRow("%s to a missing book", command)
            << transfer << false << 1 << QString() << "\"personal\", \"work\"" << QString();
        QTest::addRow("%s creating a book", command)
            << transfer + QStringList{QStringLiteral("--create-book")} << false << 0
            << "vcard:/frends/" << QString() << QString();
    }
}

// Sets the default book, empties the vCard folder where the row asks for it, and runs the command
// between two looks at the folder.
void AmityStoreTest::booksOfNewCards()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, withoutBooks);
    QFETCH(int, exitCode);
    QFETCH(QString, uriStart);
    QFETCH(QString, errorHolds);
    QFETCH(QString, chosenBook);
    {
        // In a block of its own, so that its destructor has written the value to disk before the
        // tool starts and reads it.
        QSettings settings(QStringLiteral("amity"), QStringLiteral("people"));
        settings.setValue(QStringLiteral("contacts/defaultBook"), chosenBook);
    }
    const QString folder = SampleBooks::vcardFolder();
    if (withoutBooks) {
        QVERIFY(QDir(folder).removeRecursively());
        // The vCard folder itself is made again, so the row tests a folder without books and not a
        // missing folder.
        QVERIFY(QDir().mkpath(folder));
    }
    // Taken after the books are removed, so that it shows exactly what the command finds.
    const QStringList before = treeOf(folder);

    const Run run = amity(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // No expected URI means that the row must be refused. The checks for a new card further down
    // do not apply to it, hence the early return.
    if (uriStart.isEmpty()) {
        QVERIFY(run.out.isEmpty());
        QCOMPARE(toolErrors(run.errorLines).size(), 1);
        QVERIFY2(toolErrors(run.errorLines).constFirst().contains(errorHolds),
                 qPrintable(run.errorLines.join(QLatin1Char('\n'))));
        // Nothing written, no folder and no lock file left behind.
        QCOMPARE(treeOf(folder), before);
        return;
    }
    QVERIFY2(run.out.startsWith(uriStart), qPrintable(run.out));
    if (!errorHolds.isEmpty()) {
        // Success can come with a line on standard error too: the note about the book that the
        // tool picked by itself.
        QCOMPARE(toolErrors(run.errorLines).size(), 1);
        QVERIFY2(toolErrors(run.errorLines).constFirst().contains(errorHolds),
                 qPrintable(run.errorLines.join(QLatin1Char('\n'))));
    }
    // Never a card outside every book.
    QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Starts the command with little address space and a card too big for it. It has to end in order,
// with code 1 and a single line, instead of crashing.
void AmityStoreTest::outOfMemoryIsOneLine()
{
#if defined(__SANITIZE_ADDRESS__)
    // GCC defines the macro asked for above, while Clang answers through __has_feature. That
    // question needs an #if of its own, since a compiler without __has_feature could not parse it
    // as part of one combined condition.
    QSKIP("the address sanitizer reserves more address space than the limit allows");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    QSKIP("the address sanitizer reserves more address space than the limit allows");
#endif
#endif
    // A card that takes far more memory to read than the limit leaves, read
    // on the vCard source's worker threads; the command itself starts within it.
    QVERIFY(writeCard(QStringLiteral("personal/huge.vcf"),
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:huge\r\nFN:Huge Note\r\nNOTE:"
                          + QByteArray(30 * 1024 * 1024, 'x') + "\r\nEND:VCARD\r\n"));
    // ulimit -v counts in KiB, so this leaves about 195 MiB of address space. exec puts the tool
    // in the place of the shell: the limit stays in force, and the exit status that QProcess sees
    // is that of the tool.
    const QString limited = script("ulimit -v 200000 && exec \"$@\"");
    QProcess process;
    process.setProcessEnvironment(m_environment);
    QSignalSpy finished(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    // The script is the program here and the tool its first argument, which "$@" passes on
    // together with "list".
    process.start(limited, {m_program, QStringLiteral("list")});
    QVERIFY(finished.wait(120 * 1000));
    // A tool that aborts on a failed allocation would be a CrashExit here.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QStringList errors = QString::fromUtf8(process.readAllStandardError())
                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The limit is one of address space, which thread stacks take too: a thread
    // started while the huge card is being read may fail to start, and Qt says
    // so. Memory that runs out for real (overcommitted) leaves stacks alone.
    errors.erase(std::remove_if(errors.begin(), errors.end(),
                                [](const QString &line) {
                                    return line.startsWith(
                                        QLatin1String("QThread::start: Thread creation error"));
                                }),
                 errors.end());
    QCOMPARE(process.exitCode(), 1);
    // Compared as one text, so that a failure shows every line written.
    QCOMPARE(errors.join(QLatin1Char('\n')),
             QStringLiteral("amity: out of memory; the command was stopped"));
}

void AmityStoreTest::controlsInNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown"); // in the plain output
    QTest::newRow("DEL") << (QStringLiteral("Del") + QChar(0x7f) + QStringLiteral("ta Doe"))
                         << QStringLiteral("Del\\x7fta Doe");
    // 0x9b is the one-character form of ESC followed by "[". Printed raw, the "31m" after it could
    // turn the terminal's text red.
    QTest::newRow("C1 control") << (QStringLiteral("Cee") + QChar(0x9b) + QStringLiteral("31m One"))
                                << QStringLiteral("Cee\\x9b31m One");
    // This character makes the text after it run from right to left, so that "eod" would be read
    // as "doe".
    QTest::newRow("bidi override")
        << (QStringLiteral("Bidi ") + QChar(0x202e) + QStringLiteral("eod"))
        << QStringLiteral("Bidi \\u202eeod");
}

// The two kinds of output follow different rules. JSON has to give back the exact name once it is
// parsed, while the plain output has to show the escape for a person to read.
void AmityStoreTest::controlsInNames()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QVERIFY(writeCard(QStringLiteral("personal/odd.vcf"),
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:odd-name\r\nFN:" + name.toUtf8()
                          + "\r\nEND:VCARD\r\n"));
    const QString uri = QStringLiteral("vcard:/personal/odd.vcf#odd-name");
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("list"), QStringLiteral("--json")},
          QStringList{QStringLiteral("show"), QStringLiteral("--json"), uri}}) {
        const Run run = amity(arguments);
        QCOMPARE(run.exitCode, 0);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
        // Compared as texts, the default error standing for "no error", so that a failure prints
        // what the parser objected to.
        QCOMPARE(error.errorString(), QJsonParseError().errorString());
        QVERIFY2(run.out.contains(QLatin1String("\\u00"))
                     || run.out.contains(QLatin1String("\\u202e")),
                 qPrintable(run.out.left(400)));
        QString found;
        const QJsonArray listed = document.object().value(QLatin1String("persons")).toArray();
        for (const QJsonValue &person : listed) {
            if (person.toObject().value(QLatin1String("uri")).toString() == uri) {
                found = person.toObject().value(QLatin1String("name")).toString();
            }
        }
        // list wraps its persons in an array, while show gives the person itself as the top
        // object. Without an array this must be the show run. If list leaves the person out, found
        // stays empty and the comparison below fails.
        if (listed.isEmpty()) {
            found = document.object().value(QLatin1String("name")).toString();
        }
        QCOMPARE(found, name);
    }
    const Run plain = amity({QStringLiteral("show"), uri});
    QCOMPARE(plain.exitCode, 0);
    // The same card without --json, where the character itself must have become readable text.
    QVERIFY2(plain.out.contains(shown), qPrintable(plain.out));
}

QTEST_GUILESS_MAIN(AmityStoreTest)
#include "tst_amitystore.moc"
