// The amity command's commands that change or write address books: edit, add to
// a book, move and copy, check, and its outputs for other programs (mail
// clients, vCard export), end to end through the real binary.

#include "tooltest.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs the real amity program as a separate process on a folder of sample books and judges it by
// exit status, output, error lines and the bytes left on disk. Every test row starts from newly
// installed samples; the helpers that mount file systems or take write permission away note it in
// two lists, from which cleanup() puts things back. The _data functions supply the rows of the
// test each is named after. The expected statuses run through all tests: 0 for done, 1 for refused
// or failed, 2 for a command line that makes no sense. A refused change must leave the card files
// byte for byte as they were, so many tests read a file before and after the command.
class AmityEditsTest : public ToolTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void editInEditor_data();
    void editInEditor();
    void sourceErrorInOneLine();
    void readOnlyBookInOneLine_data();
    void readOnlyBookInOneLine();
    void setBirthday_data();
    void setBirthday();
    void editByOptions_data();
    void editByOptions();
    void addToBook();
    void moveKeepsPersonAndCard();
    void copyIsAContactOfItsOwn();
    void interruptedMoveIsEndedByTheNextCommand_data();
    void interruptedMoveIsEndedByTheNextCommand();
    void moveLeavesABookThatCannotChangeAlone();
    void moveWritesNoSecondCardWithOneUid();
    void moveThatCannotRemoveItsOriginalIsUndone();
    void transferErrors_data();
    void transferErrors();
    void brokenFilesNotedOncePerFile_data();
    void brokenFilesNotedOncePerFile();
    void checkListsEveryProblem();
    void checkRepairsOrphans();
    void queryForMailClients_data();
    void queryForMailClients();
    void birthdaysNextFirst();
    void exportMergedPersonAsOneCard();
    void exportMergedPersonWithoutRepeats();
    void exportErrors();
    void atATerminal_data();
    void atATerminal();

private:
    // Makes the book @p book unwritable (a read-only mount, or its folder's
    // mode for a user other than root); false, with the reason, when it cannot.
    bool makeBookReadOnly(const QString &book, QString *reason);
    // Puts the book @p book on a small file system of its own (root only);
    // false, with the reason, when it cannot.
    bool mountBook(const QString &book, QString *reason);
    // Writes what a move stopped after writing its copy leaves: the copy of
    // the card @p uid of personal/contacts.vcf in @p book, and its record.
    bool leaveInterruptedMove(const QByteArray &uid, const QString &book, const QString &person,
                              bool writeCopy) const;

    // Folders that mountBook() has put a tmpfs on. An entry is added only once the mount exists,
    // and cleanup() detaches it.
    QStringList m_mountPoints;
    // Folders that makeBookReadOnly() has set to mode 0555, which happens only when the tests do
    // not run as root.
    QStringList m_readOnlyFolders;
};

// Qt Test calls this once, before the first test; if a check in it fails, none of the tests run.
void AmityEditsTest::initTestCase()
{
    setUpProgram();
}

// Called before each test and, where a test has data rows, before each row, so no row sees what an
// earlier one wrote, merged or moved.
void AmityEditsTest::init()
{
    installSamples();
}

// Called after each row, also when a check failed and the test function returned early. That is
// why the tests themselves never unmount or restore anything.
void AmityEditsTest::cleanup()
{
    // MNT_DETACH takes the mount out of the folder tree at once, even if some process still has a
    // file open in it; a plain unmount would then fail as busy.
    for (const QString &mountPoint : qAsConst(m_mountPoints)) {
        ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
    }
    m_mountPoints.clear();
    // Without write permission on the folder, an ordinary user could not remove or replace the
    // cards in it, and the next installation of the samples needs a folder it can write.
    for (const QString &folder : qAsConst(m_readOnlyFolders)) {
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
    m_readOnlyFolders.clear();
}

// Takes one of two ways by the user's rights. For an ordinary user, mode 0555 stops files from
// being created, renamed or removed in the folder while its cards stay readable. For root, the
// book is first moved to a tmpfs and that is then made read-only. Call it after the test has put
// its own files into the book.
bool AmityEditsTest::makeBookReadOnly(const QString &book, QString *reason)
{
    const QString folder = SampleBooks::vcardFolder() + QLatin1Char('/') + book;
    if (::geteuid() != 0) {
        // Noted before the mode is changed, so cleanup() covers the folder whatever comes next.
        // Setting 0755 on a folder that was never changed does no harm.
        m_readOnlyFolders.append(folder);
        return ::chmod(QFile::encodeName(folder).constData(), 0555) == 0;
    }
    // Root may write whatever the modes say: a file system mounted read-only
    // stops it.
    if (!mountBook(book, reason)) {
        return false;
    }
    // The mount made by mountBook() is changed in place. A tmpfs mounted read-only from the start
    // would be empty and could not be given the cards.
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                nullptr)
        != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        // The writable mount is still there at this point, but it is already listed in
        // m_mountPoints, so cleanup() takes it away.
        return false;
    }
    return true;
}

// Swaps the book's folder for a tmpfs holding the same files: the folder is renamed aside, an
// empty one is made and mounted on, the files are copied back and the renamed folder is deleted.
// The book's path and contents stay the same for the program; only the file system below them
// changes.
bool AmityEditsTest::mountBook(const QString &book, QString *reason)
{
    const QString folder = SampleBooks::vcardFolder() + QLatin1Char('/') + book;
    // Put in the data folder and not among the books, since the program takes a folder next to the
    // books as one more book.
    const QString saved = SampleBooks::dataFolder() + QLatin1String("/saved-") + book;
    if (::geteuid() != 0) {
        *reason = QStringLiteral("only root can mount a file system");
        return false;
    }
    // The test's mounts live in a mount namespace of its own, which the
    // commands it starts share: one the test leaves behind when it crashes
    // goes with it, and the machine's never see them.
    static const bool ownNamespace = ::unshare(CLONE_NEWNS) == 0
        && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    // The static above is set on the first call and its result holds for the whole process, so the
    // namespace is left once and not per mount. Making the mounts private is needed besides the
    // new namespace: a copied mount that is still shared would pass new mounts on to the machine's
    // own.
    if (!ownNamespace) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The order matters, and each step runs only if the one before it succeeded: the cards must be
    // out of the way before the mount, which would otherwise hide them. The limit of 4 MB is what
    // lets moveThatCannotRemoveItsOriginalIsUndone() fill the disk with little writing.
    if (!QDir().rename(folder, saved) || !QDir().mkpath(folder)
        || ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=4m,mode=0755")
            != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Listed before the copying starts, so that a mount whose copy fails is still detached by
    // cleanup().
    m_mountPoints.append(folder);
    // The saved folder is deleted only if the copy succeeded; it holds the only other set of the
    // book's files.
    return SampleBooks::copyTree(saved, folder) && QDir(saved).removeRecursively();
}

// Sets the stage by hand, because a test cannot stop the real program at an exact step. With
// writeCopy false it leaves the state of a move stopped right after its record was written. The
// original card is left in place in both cases. False means that the card was not found or that
// the copy or the record could not be written in full.
bool AmityEditsTest::leaveInterruptedMove(const QByteArray &uid, const QString &book,
                                          const QString &person, bool writeCopy) const
{
    // The card's exact bytes are used, as a finished move also carries them over unchanged; see
    // moveKeepsPersonAndCard().
    const QByteArray card = cardBytes(readFile(QStringLiteral("personal/contacts.vcf")), uid);
    // A missing card fails even when no copy is wanted, since the record would then name a contact
    // that does not exist. The copy gets the name a move gives it, the UID plus .vcf.
    if (card.isEmpty()
        || (writeCopy
            && !writeCard(QStringLiteral("%1/%2.vcf").arg(book, QLatin1String(uid)), card))) {
        return false;
    }
    QJsonObject record;
    // The record names the original by its full URI and the target only by book and UID; the
    // copy's URI follows from these two. For book "friends" and UID U, that is
    // vcard:/friends/U.vcf#U.
    record.insert(QStringLiteral("contact"),
                  QString(QStringLiteral("vcard:/personal/contacts.vcf#") + QLatin1String(uid)));
    record.insert(QStringLiteral("uid"), QLatin1String(uid));
    record.insert(QStringLiteral("book"), book);
    // The merged person the card belongs to, or an empty string when it was in none.
    record.insert(QStringLiteral("person"), person);
    const QString folder = SampleBooks::dataFolder() + QStringLiteral("/moves");
    QDir().mkpath(folder);
    // The name is fixed, so a second call within a test overwrites the first record and there is
    // at most one staged move at a time.
    QFile file(folder + QStringLiteral("/2b7f4c1e-0d5a-4f57-9a49-7f0b8a6f1c3d"));
    const QByteArray data = QJsonDocument(record).toJson();
    // A short write counts as a failure. The file is closed, and so flushed, when the function
    // returns, before any command is started.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The editor column is the body of a shell script that gets the file to edit as $1. An empty
// changedLine means that the address book must not change at all, whatever the exit code.
void AmityEditsTest::editInEditor_data()
{
    QTest::addColumn<QByteArray>("editor");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("changedLine");
    // Only the start of the line is replaced, so the rest of it stays. The expected line ends in a
    // carriage return because lines are told apart at the line feed alone and the card's lines end
    // in both.
    QTest::newRow("one field changed")
        << QByteArray("sed -i 's/^FN:Anna Bauer/FN:Anna Bauer-Lind/' \"$1\"") << 0
        << QByteArray("FN:Anna Bauer-Lind\r");
    // An editor closed without a change is no failure: the exit status is 0, yet the file must not
    // be rewritten.
    QTest::newRow("nothing changed") << QByteArray("true") << 0 << QByteArray();
    // The closing line is overwritten, so what comes back from the editor is no complete card.
    QTest::newRow("broken card") << QByteArray("sed -i 's/^END:VCARD.*$/BROKEN/' \"$1\"") << 1
                                 << QByteArray();
    // The doubled text goes through a second file, since a shell that redirected into $1 itself
    // would empty it before cat could read it.
    QTest::newRow("two cards") << QByteArray(
        "cat \"$1\" \"$1\" > \"$1.new\" && mv \"$1.new\" \"$1\"")
                               << 1 << QByteArray();
    // The UID is the last part of the contact's URI, so another UID would make it another contact;
    // the edit is refused.
    QTest::newRow("UID changed") << QByteArray("sed -i 's/^UID:.*$/UID:another/' \"$1\"") << 1
                                 << QByteArray();
    // The script changes the card and then exits with 3. The editor's failure outweighs the
    // change, which must be dropped.
    QTest::newRow("editor fails") << QByteArray("echo 'FN:x' >> \"$1\"; exit 3") << 1
                                  << QByteArray();
}

// Runs the edit with the row's script as the editor and compares the whole address book file
// before and after, not just the edited card.
void AmityEditsTest::editInEditor()
{
    QFETCH(QByteArray, editor);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, changedLine);
    const QByteArray before = readFile(QStringLiteral("personal/contacts.vcf"));
    QProcessEnvironment environment = m_environment;
    // By custom VISUAL goes before EDITOR, so one set on the machine that runs the tests could
    // start a real editor in place of the script.
    environment.remove(QStringLiteral("VISUAL"));
    environment.insert(QStringLiteral("EDITOR"), script(editor));
    const Run run = amity({QStringLiteral("edit"), QStringLiteral("anna bauer")}, environment);
    QCOMPARE(run.exitCode, exitCode);
    // The error, or the note of what was done.
    QCOMPARE(toolErrors(run.errorLines).size(), 1);
    const QByteArray after = readFile(QStringLiteral("personal/contacts.vcf"));
    // The exit code alone does not tell the cases apart: an editor that changed nothing gives 0, a
    // refused card gives 1, and neither may write.
    if (changedLine.isEmpty()) {
        // Refused or unchanged: not a byte written.
        QCOMPARE(after, before);
    } else {
        // Every other line of the file, the other cards' too, is kept byte for byte.
        QCOMPARE(changedLines(before, after), QList<QByteArray>{changedLine});
        // A second process reads the card back under its new name, which shows that the file is
        // still a valid card and that the new name can be searched for.
        QCOMPARE(json({QStringLiteral("show"), QStringLiteral("--json"),
                       QStringLiteral("anna bauer-lind")})
                     .value(QLatin1String("name"))
                     .toString(),
                 QStringLiteral("Anna Bauer-Lind"));
    }
}

// The emails and nickname columns are what the contact shows after a successful run. For rows with
// another exit code the test compares the file's bytes instead and never reads them.
void AmityEditsTest::editByOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("emails");
    QTest::addColumn<QString>("nickname");
    const QStringList original{QStringLiteral("anna.bauer@example.com")};
    QTest::newRow("set a key") << QStringList{QStringLiteral("--set"),
                                              QStringLiteral("nickname=Annie")}
                               << 0 << original << QStringLiteral("Annie");
    // The address to remove is written with capitals that the stored one lacks, so the row also
    // shows that addresses are matched without regard to case. After one added and one removed,
    // only the new one is left.
    QTest::newRow("add and remove addresses")
        << QStringList{QStringLiteral("--add-email"), QStringLiteral("anna@new.example"),
                       QStringLiteral("--remove-email"), QStringLiteral("Anna.Bauer@example.com")}
        << 0 << QStringList{QStringLiteral("anna@new.example")} << QString();
    // The --set alone would succeed. Together with a removal that cannot be done it must not be
    // written either: the options of one command take effect together or not at all.
    QTest::newRow("remove a missing address, changing nothing")
        << QStringList{QStringLiteral("--set"), QStringLiteral("nickname=Annie"),
                       QStringLiteral("--remove-email"), QStringLiteral("nobody@example.com")}
        << 1 << original << QString();
    // A key the command does not know is an error of the command line, hence 2, while the missing
    // address above can only be found out from the card, hence 1.
    QTest::newRow("unknown key") << QStringList{QStringLiteral("--set"),
                                                QStringLiteral("shoesize=42")}
                                 << 2 << original << QString();
    QTest::newRow("no value separator")
        << QStringList{QStringLiteral("--set"), QStringLiteral("nickname")} << 2 << original
        << QString();
}

void AmityEditsTest::editByOptions()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, emails);
    QFETCH(QString, nickname);
    // The contact is named by URI, so no row depends on how a name is searched for, and the URI
    // stays good after the edit because the UID does.
    const QString uri =
        QStringLiteral("vcard:/personal/contacts.vcf#a9ad3904-f632-4735-aa15-38ca89cc5377");
    const QByteArray before = readFile(QStringLiteral("personal/contacts.vcf"));
    const Run run = amity(QStringList{QStringLiteral("edit"), uri} + options);
    QCOMPARE(run.exitCode, exitCode);
    // Every refused row has to give one error line and leave the file's bytes alone.
    if (exitCode != 0) {
        QCOMPARE(toolErrors(run.errorLines).size(), 1);
        QCOMPARE(readFile(QStringLiteral("personal/contacts.vcf")), before);
        return;
    }
    // Read back through a new process, so the values come from what was written and not from what
    // the editing process had in memory.
    const QJsonObject shown = json({QStringLiteral("show"), QStringLiteral("--json"), uri});
    // The lists are compared with their order, and an extra address fails the row as a missing one
    // does.
    QCOMPARE(shown.value(QLatin1String("emails")).toVariant().toStringList(), emails);
    QCOMPARE(shown.value(QLatin1String("properties"))
                 .toObject()
                 .value(QLatin1String("nickname"))
                 .toString(),
             nickname);
    // The phone numbers were not touched.
    QCOMPARE(shown.value(QLatin1String("phoneNumbers")).toArray().size(), 2);
}

// Brings about a failure inside the data source, below the command's own checks, to see that its
// reason reaches the user once.
void AmityEditsTest::sourceErrorInOneLine()
{
    // A book the vCard source cannot use: a file where its folder would be.
    QFile blocker(SampleBooks::vcardFolder() + QStringLiteral("/blocked"));
    // Opening and closing is enough to create the empty file. A plain file of that name keeps the
    // folder from being made even for root, whom a folder's mode would not stop.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // With --create-book the missing book is no reason to refuse, so the command gets as far as
    // the folder that cannot be made.
    const Run run = amity({QStringLiteral("add"), QStringLiteral("--name"),
                           QStringLiteral("Bo Blocked"), QStringLiteral("--book"),
                           QStringLiteral("blocked"), QStringLiteral("--create-book")});
    QCOMPARE(run.exitCode, 1);
    // The source's reason in the command's one line, with no log line before it.
    QCOMPARE(run.errorLines,
             QStringList{QStringLiteral("amity: the contact was not created: cannot use the "
                                        "address book folder \"blocked\"")});
    QVERIFY(run.out.isEmpty());
}

// Adding, changing and deleting each have to report the book. The error column is the end of the
// expected line; only the row for add gives the line in full.
void AmityEditsTest::readOnlyBookInOneLine_data()
{
    // This UID is itself a URN, so its colons appear as %3A in the URI: urn%3Auuid%3A3af7...
    // stands for urn:uuid:3af7...
    const QString yusuf = QStringLiteral(
        "vcard:/work/colleagues.vcf#urn%3Auuid%3A3af73286-03c7-4e77-877c-edf603f88a1c");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("add") << QStringList{QStringLiteral("add"), QStringLiteral("--name"),
                                        QStringLiteral("Bo Readonly"), QStringLiteral("--book"),
                                        QStringLiteral("work")}
                         << QStringLiteral("amity: the contact was not created: the book "
                                           "\"work\" is read-only");
    QTest::newRow("edit") << QStringList{QStringLiteral("edit"), yusuf, QStringLiteral("--set"),
                                         QStringLiteral("NOTE=changed")}
                          << QStringLiteral("the book \"work\" is read-only");
    QTest::newRow("delete") << QStringList{QStringLiteral("delete"), yusuf}
                            << QStringLiteral("the book \"work\" is read-only");
}

// A book the system refuses to write (a read-only file system for root, the
// folder's mode for anyone else): the command says so in one plain line,
// with no log line of the data source before it, and the book is unchanged.
void AmityEditsTest::readOnlyBookInOneLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QString reason;
    // Not every system lets the test take write access away, for example root without the right to
    // mount; there the row is skipped and not failed.
    if (!makeBookReadOnly(QStringLiteral("work"), &reason)) {
        QSKIP(qPrintable(QStringLiteral("cannot make a book read-only here: ") + reason));
    }
    const QDir book(SampleBooks::vcardFolder() + QStringLiteral("/work"));
    // Hidden files are listed too, because writers name their temporary copies with a leading dot
    // and one left behind would otherwise go unseen.
    const QStringList files = book.entryList(QDir::Files | QDir::Hidden);
    const QByteArray before = readFile(QStringLiteral("work/colleagues.vcf"));
    // The local variable hides the method of the same name from its own initializer on, hence the
    // this-> here and at the end of the test.
    const int persons = this->persons().size();

    const Run run = amity(arguments);
    QCOMPARE(run.exitCode, 1);
    // All lines of standard error are counted here, not only those toolErrors() picks out, so a
    // log line of the data source fails the row.
    QVERIFY2(run.errorLines.size() == 1, qPrintable(run.errorLines.join(QLatin1Char('\n'))));
    QVERIFY2(run.errorLines.constFirst().startsWith(QLatin1String("amity: "))
                 && run.errorLines.constFirst().endsWith(error),
             qPrintable(run.errorLines.constFirst()));
    QVERIFY(run.out.isEmpty());
    // The names of the files, the bytes of the book and the number of persons are checked one
    // after the other: a new file, a changed card and a card lost from the listing would each show
    // in a different one.
    QCOMPARE(book.entryList(QDir::Files | QDir::Hidden), files);
    QCOMPARE(readFile(QStringLiteral("work/colleagues.vcf")), before);
    QCOMPARE(this->persons().size(), persons);
}

// The stored column is the whole line expected in the card. Of the shown column only whether it is
// empty matters: text there means that the listing gives an age, which needs a year of birth.
void AmityEditsTest::setBirthday_data()
{
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown");
    // Both spellings without a year end in the same form: --0728 and --07-28 are stored as
    // --07-28.
    QTest::newRow("no year, by the card's name")
        << QStringLiteral("BDAY=--0728") << 0 << QByteArray("BDAY:--07-28\r") << QString();
    QTest::newRow("no year, dashed, key in lower case")
        << QStringLiteral("bday=--07-28") << 0 << QByteArray("BDAY:--07-28\r") << QString();
    // With no year given, 29 February has to be accepted, since leap years have it. The row for
    // --0230 is refused because no year has that day.
    QTest::newRow("29 February without a year")
        << QStringLiteral("birthday=--0229") << 0 << QByteArray("BDAY:--02-29\r") << QString();
    QTest::newRow("full date") << QStringLiteral("BDAY=1990-07-28") << 0
                               << QByteArray("BDAY:1990-07-28\r") << QStringLiteral("turns ");
    // The key and the form of the value are fine here and only the date does not exist, so this is
    // exit code 1 and not the 2 of a bad command line.
    QTest::newRow("no such day") << QStringLiteral("BDAY=--0230") << 1 << QByteArray() << QString();
    QTest::newRow("no such month")
        << QStringLiteral("BDAY=--1301") << 1 << QByteArray() << QString();
}

// Follows one birthday from the command line to the card and on through the three forms of the
// listing: text, tab-separated and JSON.
void AmityEditsTest::setBirthday()
{
    QFETCH(QString, assignment);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    const QString uri =
        QStringLiteral("vcard:/personal/contacts.vcf#a9ad3904-f632-4735-aa15-38ca89cc5377");
    const QByteArray before = readFile(QStringLiteral("personal/contacts.vcf"));
    const Run run = amity({QStringLiteral("edit"), uri, QStringLiteral("--set"), assignment});
    QCOMPARE(run.exitCode, exitCode);
    const QByteArray after = readFile(QStringLiteral("personal/contacts.vcf"));
    if (exitCode != 0) {
        QCOMPARE(toolErrors(run.errorLines).size(), 1);
        QCOMPARE(after, before);
        return;
    }
    // The sample card already has a BDAY line with another date, so a correct edit replaces that
    // line and touches no other.
    QCOMPARE(changedLines(before, after), QList<QByteArray>{stored});
    // Listed among the birthdays, with an age only where the year is known.
    const Run birthdays = amity({QStringLiteral("birthdays")});
    QCOMPARE(birthdays.exitCode, 0);
    const QStringList lines = birthdays.out.split(QLatin1Char('\n'));
    // The order of the listing depends on the day the test runs, so the line is looked up by name
    // and not by position.
    const auto line = std::find_if(lines.cbegin(), lines.cend(), [](const QString &text) {
        return text.contains(QLatin1String("Anna Bauer"));
    });
    QVERIFY2(line != lines.cend(), qPrintable(birthdays.out));
    // Works in both directions: a full date has to show an age and a date without a year must not.
    QCOMPARE(line->contains(QLatin1String("turns ")), !shown.isEmpty());

    // For scripts: the birthday as stored, with the name and URI, or as JSON.
    const QString birthday = QString::fromLatin1(stored.mid(5).trimmed());
    // The expected birthday is the stored line without the five characters of "BDAY:" and the
    // carriage return, so "BDAY:--07-28\r" becomes "--07-28". The line must match in full:
    // birthday, name and URI with a tab between them.
    const Run parsable = amity({QStringLiteral("birthdays"), QStringLiteral("--parsable")});
    QCOMPARE(parsable.exitCode, 0);
    QVERIFY2(parsable.out.split(QLatin1Char('\n'))
                 .contains(birthday + QStringLiteral("\tAnna Bauer\t") + uri),
             qPrintable(parsable.out));
    const QJsonArray all = json({QStringLiteral("birthdays"), QStringLiteral("--json")})
                               .value(QLatin1String("birthdays"))
                               .toArray();
    // Found by URI, which belongs to one contact only, where a name could occur twice.
    const auto entry = std::find_if(all.begin(), all.end(), [&uri](const QJsonValue &value) {
        return value.toObject().value(QLatin1String("uri")).toString() == uri;
    });
    QVERIFY(entry != all.end());
    const QJsonObject object = (*entry).toObject();
    QCOMPARE(object.value(QLatin1String("birthday")).toString(), birthday);
    QCOMPARE(object.value(QLatin1String("name")).toString(), QStringLiteral("Anna Bauer"));
    // Without a year the key is left out altogether; a null or a 0 in its place would fail here.
    QCOMPARE(object.contains(QLatin1String("age")), !shown.isEmpty());
    // The next occurrence is a full date even if the stored birthday has no year, so it can be
    // parsed and the number of days checked against it.
    const QDate next =
        QDate::fromString(object.value(QLatin1String("next")).toString(), Qt::ISODate);
    QVERIFY(next.isValid());
    QCOMPARE(object.value(QLatin1String("daysUntil")).toInt(), QDate::currentDate().daysTo(next));
}

// Goes through the choice of book for a new contact: a named book made on the way, no book named,
// the same with --quiet, and names that are refused.
void AmityEditsTest::addToBook()
{
    const Run added = amity({QStringLiteral("add"), QStringLiteral("--name"),
                             QStringLiteral("Nia Book"), QStringLiteral("--book"),
                             QStringLiteral("friends"), QStringLiteral("--create-book")});
    QCOMPARE(added.exitCode, 0);
    QVERIFY(toolErrors(added.errorLines).isEmpty());
    // Standard output holds nothing but the new contact's URI, so a script can use it directly.
    const QString uri = added.out.trimmed();
    // Its own file, named after its UID, in the new book's folder.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^vcard:/friends/([0-9a-f-]+)\\.vcf#([0-9a-f-]+)$"))
            .match(uri);
    QVERIFY2(match.hasMatch(), qPrintable(uri));
    // The pattern catches the file name and the UID separately; they have to be the same string.
    QCOMPARE(match.captured(1), match.captured(2));
    const QByteArray file = readFile(QStringLiteral("friends/%1.vcf").arg(match.captured(1)));
    QVERIFY(file.contains(QByteArray("UID:" + match.captured(1).toLatin1())));
    QCOMPARE(file.count("BEGIN:VCARD"), 1);

    const Run books = amity({QStringLiteral("books")});
    QCOMPARE(books.exitCode, 0);
    // The line feed straight after "card" matters: it makes the pattern refuse "1 cards".
    QVERIFY2(books.out.contains(QRegularExpression(QStringLiteral("(^|\\n)friends +1 card\\n"))),
             qPrintable(books.out));
    QVERIFY(books.out.contains(
        QRegularExpression(QStringLiteral("\\nwork +%1 cards")
                               .arg(SampleBooks::cardCount(m_samples + QStringLiteral("/work"))))));

    // Without --book, among several books: it says which one.
    const Run unnamed =
        amity({QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Nia Default")});
    // Leaving out --book is allowed with several books, but the choice is then told in a note on
    // standard error, and the URI on standard output has to agree with it.
    QCOMPARE(unnamed.exitCode, 0);
    QCOMPARE(toolErrors(unnamed.errorLines).size(), 1);
    QVERIFY2(toolErrors(unnamed.errorLines).constFirst().contains(QLatin1String("\"friends\"")),
             qPrintable(unnamed.errorLines.join(QLatin1Char('\n'))));
    QVERIFY(unnamed.out.startsWith(QLatin1String("vcard:/friends/")));
    // --quiet keeps the note to itself.
    const Run quiet = amity({QStringLiteral("add"), QStringLiteral("--quiet"),
                             QStringLiteral("--name"), QStringLiteral("Nia Quiet")});
    QCOMPARE(quiet.exitCode, 0);
    QVERIFY(quiet.errorLines.isEmpty());

    // A book that is no plain folder name: a usage error, and nothing is written.
    for (const char *bad : {"../outside", ".hidden", "a/b"}) {
        // One name leads out of the folder of books, one would be hidden and one lies inside
        // another folder. Each gives exit code 2, as a mistake in the command line.
        const Run refused =
            amity({QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Nobody"),
                   QStringLiteral("--book"), QLatin1String(bad)});
        QCOMPARE(refused.exitCode, 2);
        QCOMPARE(toolErrors(refused.errorLines).size(), 1);
    }
    // This is where "../outside" would have ended up, seen from the folder of the books.
    QVERIFY(!QFileInfo::exists(SampleBooks::dataFolder() + QStringLiteral("/outside")));
    // A search that finds nobody exits with 1, so this shows that none of the three refused
    // commands left a contact behind.
    QCOMPARE(amity({QStringLiteral("list"), QStringLiteral("nobody")}).exitCode, 1);
}

// A move has two halves that must agree: the card's bytes go from one file to the other, and the
// stored person has to take the new URI in place of the old one.
void AmityEditsTest::moveKeepsPersonAndCard()
{
    const QByteArray uid("a9ad3904-f632-4735-aa15-38ca89cc5377");
    const QString anna = QStringLiteral("vcard:/personal/contacts.vcf#") + QLatin1String(uid);
    // The first person listed serves as the partner of the merge and is looked up at run time, so
    // its URI is not written into the test.
    const QString kofi = persons().at(0).toObject().value(QLatin1String("uri")).toString();
    const QByteArray before = readFile(QStringLiteral("personal/contacts.vcf"));
    const QByteArray card = cardBytes(before, uid);
    QVERIFY(!card.isEmpty());
    const Run merged = amity({QStringLiteral("merge"), anna, kofi});
    QCOMPARE(merged.exitCode, 0);
    // The first word that merge prints names the merged person; the later commands use it as an
    // argument.
    const QString person = merged.out.section(QLatin1Char(' '), 0, 0);

    const Run moved = amity({QStringLiteral("move"), anna, QStringLiteral("--book"),
                             QStringLiteral("friends"), QStringLiteral("--create-book")});
    QCOMPARE(moved.exitCode, 0);
    // Not a word from the data sources the cards are none of.
    QCOMPARE(moved.errorLines, QStringList());
    const QString newUri = moved.out.trimmed();
    // arg() replaces every %1, so the UID is put in both as the file's name and as the part after
    // the #.
    QCOMPARE(newUri, QStringLiteral("vcard:/friends/%1.vcf#%1").arg(QLatin1String(uid)));
    // The card itself, byte for byte, in a file of its own; gone from the old file, whose other
    // cards stay.
    QCOMPARE(readFile(QStringLiteral("friends/%1.vcf").arg(QLatin1String(uid))), card);
    // The expected file is made from the old one by cutting out exactly the card's bytes. A
    // rewrite that reordered or refolded the other cards would not match.
    QByteArray expected = before;
    expected.remove(before.indexOf(card), card.size());
    QCOMPARE(readFile(QStringLiteral("personal/contacts.vcf")), expected);
    // Still in the same person, for a new process too.
    const QJsonObject shown = json({QStringLiteral("show"), QStringLiteral("--json"), person});
    // The URIs are collected and both lists sorted, because the order of the contacts within a
    // person is not what is tested here.
    QStringList contacts;
    for (const QJsonValue &contact : shown.value(QLatin1String("contacts")).toArray()) {
        contacts.append(contact.toObject().value(QLatin1String("uri")).toString());
    }
    contacts.sort();
    QStringList both{newUri, kofi};
    both.sort();
    QCOMPARE(contacts, both);
    // The old URI must no longer lead anywhere; answering it with the moved card would hide a row
    // that was not updated.
    QCOMPARE(amity({QStringLiteral("show"), anna}).exitCode, 1);
    // No row of the store is left naming the old card.
    const Run check = amity({QStringLiteral("check")});
    QVERIFY2(!check.out.contains(anna), qPrintable(check.out));
}

// Unlike a move, a copy gets a UID of its own and joins no person, so the number of persons goes
// up by one.
void AmityEditsTest::copyIsAContactOfItsOwn()
{
    const int before = persons().size();
    const Run copied =
        amity({QStringLiteral("copy"), QStringLiteral("anna bauer"), QStringLiteral("--book"),
               QStringLiteral("friends"), QStringLiteral("--create-book")});
    QCOMPARE(copied.exitCode, 0);
    const QString copy = copied.out.trimmed();
    QVERIFY2(copy.startsWith(QLatin1String("vcard:/friends/")), qPrintable(copy));
    // The start of the original's UID may occur neither in the file name nor after the #;
    // otherwise two books would hold a card with one UID.
    QVERIFY(!copy.contains(QLatin1String("a9ad3904")));
    QCOMPARE(persons().size(), before + 1);
    // The e-mail addresses of both contacts are read through the program and compared as JSON, so
    // the card's contents did come along.
    QCOMPARE(
        json({QStringLiteral("show"), QStringLiteral("--json"), copy})
            .value(QLatin1String("emails")),
        json({QStringLiteral("show"), QStringLiteral("--json"),
              QStringLiteral("vcard:/personal/contacts.vcf#a9ad3904-f632-4735-aa15-38ca89cc5377")})
            .value(QLatin1String("emails")));
}

// The rows follow the order of a move's steps. A joined copy that was never written cannot occur,
// so that fourth pairing is left out.
void AmityEditsTest::interruptedMoveIsEndedByTheNextCommand_data()
{
    QTest::addColumn<bool>("copyWritten");
    QTest::addColumn<bool>("copyJoined");
    QTest::newRow("stopped before the copy was written") << false << false;
    QTest::newRow("stopped after the copy was written") << true << false;
    QTest::newRow("stopped after the copy joined the person") << true << true;
}

// A move stopped between its steps (the process killed, the machine down) is
// finished by the next command, whichever it is: one card, in its person.
void AmityEditsTest::interruptedMoveIsEndedByTheNextCommand()
{
    // With no copy written the move is dropped and the original stays; with a copy it is carried
    // through and the original goes.
    QFETCH(bool, copyWritten);
    QFETCH(bool, copyJoined);
    const QByteArray uid("a9ad3904-f632-4735-aa15-38ca89cc5377");
    const QString anna = QStringLiteral("vcard:/personal/contacts.vcf#") + QLatin1String(uid);
    const QString copy = QStringLiteral("vcard:/friends/%1.vcf#%1").arg(QLatin1String(uid));
    const QString kofi = persons().at(0).toObject().value(QLatin1String("uri")).toString();
    const Run merged = amity({QStringLiteral("merge"), anna, kofi});
    QCOMPARE(merged.exitCode, 0);
    const QString person = merged.out.section(QLatin1Char(' '), 0, 0);
    // The record is written only after the merge, because the first command to run while it is
    // there would already end the move.
    QVERIFY(leaveInterruptedMove(uid, QStringLiteral("friends"), person, copyWritten));
    if (copyJoined) {
        // As the move itself did it: the store alone, before the record is looked at.
        QVERIFY(QFile::rename(SampleBooks::dataFolder() + QStringLiteral("/moves"),
                              SampleBooks::dataFolder() + QStringLiteral("/moves-aside")));
        // This merge would itself be the next command and finish the move, so the folder of
        // records is out of sight while it runs and is put back afterwards.
        QCOMPARE(amity({QStringLiteral("merge"), person, copy}).exitCode, 0);
        QVERIFY(QFile::rename(SampleBooks::dataFolder() + QStringLiteral("/moves-aside"),
                              SampleBooks::dataFolder() + QStringLiteral("/moves")));
    }
    // Run directly and not through json(), since the note on standard error is needed as well as
    // the output, and it is given only once.
    const Run shown = amity({QStringLiteral("show"), QStringLiteral("--json"), person});
    QCOMPARE(shown.exitCode, 0);
    const QStringList notes = toolErrors(shown.errorLines);
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.constFirst().contains(copyWritten
                                             ? QLatin1String("finished an interrupted move")
                                             : QLatin1String("left no copy; nothing was moved")),
             qPrintable(notes.constFirst()));
    // Taken from the output of the same run: the command that finishes the move must already show
    // its result.
    QStringList contacts;
    const QJsonObject shownPerson = QJsonDocument::fromJson(shown.out.toUtf8()).object();
    for (const QJsonValue &contact : shownPerson.value(QLatin1String("contacts")).toArray()) {
        contacts.append(contact.toObject().value(QLatin1String("uri")).toString());
    }
    contacts.sort();
    // Either the copy or the original is expected beside the partner, never both, so a person with
    // three contacts fails.
    QStringList expected{copyWritten ? copy : anna, kofi};
    expected.sort();
    QCOMPARE(contacts, expected);
    // The original card is still in its old file exactly when no copy had been written.
    QCOMPARE(readFile(QStringLiteral("personal/contacts.vcf")).contains(QByteArray("UID:" + uid)),
             !copyWritten);
    // The record has to be gone too; if it stayed, each later command would take up the same move
    // again.
    QVERIFY(QDir(SampleBooks::dataFolder() + QStringLiteral("/moves"))
                .entryList(QDir::Files | QDir::Hidden)
                .isEmpty());
    // Ended once: the next command has nothing to say, and nothing is left to check.
    const Run check = amity({QStringLiteral("check")});
    QVERIFY(toolErrors(check.errorLines).isEmpty());
    QCOMPARE(check.exitCode, 0);
}

// The original of a move must be removed after its copy is written: where it
// cannot be (a read-only book), nothing is written, and a move stopped halfway
// is undone rather than leave the card in two books.
void AmityEditsTest::moveLeavesABookThatCannotChangeAlone()
{
    const QByteArray uid("a9ad3904-f632-4735-aa15-38ca89cc5377");
    const QString anna = QStringLiteral("vcard:/personal/contacts.vcf#") + QLatin1String(uid);
    // Makes the copy and the record while both books can still be written. The person is empty
    // because this card was not merged with any other.
    QVERIFY(leaveInterruptedMove(uid, QStringLiteral("friends"), QString(), true));
    const QByteArray copy = readFile(QStringLiteral("friends/%1.vcf").arg(QLatin1String(uid)));
    // First comes a move that is refused from the start, so the record is set aside and the copy
    // deleted. The folder "friends" stays and is empty, which is why the move below needs no
    // --create-book.
    QVERIFY(QFile::rename(SampleBooks::dataFolder() + QStringLiteral("/moves"),
                          SampleBooks::dataFolder() + QStringLiteral("/moves-aside")));
    QVERIFY(QFile::remove(SampleBooks::vcardFolder() + QStringLiteral("/friends/")
                          + QLatin1String(uid) + QStringLiteral(".vcf")));
    QString reason;
    if (!makeBookReadOnly(QStringLiteral("personal"), &reason)) {
        QSKIP(qPrintable(QStringLiteral("cannot make a book read-only here: ") + reason));
    }
    const QByteArray before = readFile(QStringLiteral("personal/contacts.vcf"));

    const Run moved =
        amity({QStringLiteral("move"), anna, QStringLiteral("--book"), QStringLiteral("friends")});
    QCOMPARE(moved.exitCode, 1);
    const QStringList errors = toolErrors(moved.errorLines);
    QCOMPARE(errors.size(), 1);
    // Both ends of the message count: the reason, and the assurance that nothing was changed,
    // which the checks below put to the test.
    QVERIFY2(errors.constFirst().contains(QLatin1String("cannot be moved"))
                 && errors.constFirst().endsWith(QLatin1String("nothing was changed")),
             qPrintable(errors.constFirst()));
    // Hidden files count here as well, so not even a temporary copy may have been started in the
    // target book.
    QVERIFY(QDir(SampleBooks::vcardFolder() + QStringLiteral("/friends"))
                .entryList(QDir::Files | QDir::Hidden)
                .isEmpty());

    // The same move, stopped after its copy was written: the next command
    // cannot remove the original, so it removes the copy.
    QVERIFY(writeCard(QStringLiteral("friends/%1.vcf").arg(QLatin1String(uid)), copy));
    QVERIFY(QFile::rename(SampleBooks::dataFolder() + QStringLiteral("/moves-aside"),
                          SampleBooks::dataFolder() + QStringLiteral("/moves")));
    // A plain listing sets off the clean-up of the move. It still exits with 0, because undoing
    // someone's earlier move is no failure of the listing.
    const Run next = amity({QStringLiteral("list"), QStringLiteral("--json")});
    QCOMPARE(next.exitCode, 0);
    const QStringList notes = toolErrors(next.errorLines);
    QVERIFY2(notes.filter(QLatin1String("undid an interrupted move")).size() == 1,
             qPrintable(notes.join(QLatin1Char('\n'))));
    // Only the copy could be removed, so it had to go, and the original is then the one card left
    // under this UID.
    QVERIFY(!QFileInfo::exists(SampleBooks::vcardFolder() + QStringLiteral("/friends/")
                               + QLatin1String(uid) + QStringLiteral(".vcf")));
    QCOMPARE(readFile(QStringLiteral("personal/contacts.vcf")), before);
    QVERIFY(next.out.contains(anna));

    // Where neither card can be removed, the move stays recorded, is tried
    // again on every run and is named by the check.
    QVERIFY(leaveInterruptedMove(uid, QStringLiteral("friends"), QString(), true));
    // Taken away only after the copy has been written into it. From here on neither book can
    // change, so the move can be neither finished nor undone.
    QVERIFY(makeBookReadOnly(QStringLiteral("friends"), &reason));
    // Run twice to show that a failed attempt does not use up the record: the second run has to
    // report the same as the first.
    for (int run = 0; run < 2; ++run) {
        const Run check = amity({QStringLiteral("check")});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(toolErrors(check.errorLines).filter(QLatin1String("neither can be removed")).size()
                     == 1,
                 qPrintable(check.errorLines.join(QLatin1Char('\n'))));
        const QStringList lines = check.out.split(QLatin1Char('\n'));
        // The check lists the move once, by the URI of the original. That URI holds the UID, so
        // this line is one of the two counted next.
        QCOMPARE(lines.filter(QLatin1String("an interrupted move of ") + anna).size(), 1);
        QCOMPARE(lines.filter(QLatin1String(uid)).size(), 2); // and the UID in two books
        QVERIFY2(check.out.contains(QLatin1String("1 interrupted move")), qPrintable(check.out));
    }
    QCOMPARE(readFile(QStringLiteral("friends/%1.vcf").arg(QLatin1String(uid))), copy);
    QCOMPARE(readFile(QStringLiteral("personal/contacts.vcf")), before);
}

// One card in two books is one contact twice: a move does not make it so,
// and the check names it where it is.
void AmityEditsTest::moveWritesNoSecondCardWithOneUid()
{
    // The target already holds a card with the same UID in a file of another name. A move that
    // looked only for a file named after the UID would miss it.
    const QByteArray uid("a9ad3904-f632-4735-aa15-38ca89cc5377");
    const QString anna = QStringLiteral("vcard:/personal/contacts.vcf#") + QLatin1String(uid);
    const QByteArray card = cardBytes(readFile(QStringLiteral("personal/contacts.vcf")), uid);
    QByteArray other = card;
    // Another name makes this card differ from the original, so the final comparison would show if
    // the move had overwritten it.
    other.replace("FN:", "FN:Other ");
    QVERIFY(writeCard(QStringLiteral("friends/kept.vcf"), other));
    const QByteArray before = readFile(QStringLiteral("personal/contacts.vcf"));

    const Run moved =
        amity({QStringLiteral("move"), anna, QStringLiteral("--book"), QStringLiteral("friends")});
    QCOMPARE(moved.exitCode, 1);
    const QStringList errors = toolErrors(moved.errorLines);
    QCOMPARE(errors.size(), 1);
    // The message has to name the file in the way, which the user could not guess from the UID.
    QVERIFY2(errors.constFirst().contains(QLatin1String("friends/kept.vcf")),
             qPrintable(errors.constFirst()));
    QCOMPARE(QDir(SampleBooks::vcardFolder() + QStringLiteral("/friends")).entryList(QDir::Files),
             QStringList{QStringLiteral("kept.vcf")});
    QCOMPARE(readFile(QStringLiteral("friends/kept.vcf")), other);
    QCOMPARE(readFile(QStringLiteral("personal/contacts.vcf")), before);

    const Run check = amity({QStringLiteral("check")});
    QCOMPARE(check.exitCode, 1);
    // The shared UID gives one line that names both files, not one line per file.
    const QStringList shared = check.out.split(QLatin1Char('\n')).filter(QLatin1String(uid));
    QCOMPARE(shared.size(), 1);
    QVERIFY2(shared.constFirst().contains(QLatin1String("friends/kept.vcf"))
                 && shared.constFirst().contains(QLatin1String("personal/contacts.vcf")),
             qPrintable(shared.constFirst()));
    QVERIFY2(check.out.trimmed().endsWith(QLatin1String("1 UID in more than one address book")),
             qPrintable(check.out));
}

// A full disk lets the copy be written elsewhere but not the original's file
// without it: the move then takes its copy back rather than end with the
// card in two books.
void AmityEditsTest::moveThatCannotRemoveItsOriginalIsUndone()
{
    // Needs an original that can be read but not rewritten for lack of space, while the target
    // book is on another file system with room left.
    const QByteArray uid("a9ad3904-f632-4735-aa15-38ca89cc5377");
    const QString anna = QStringLiteral("vcard:/personal/contacts.vcf#") + QLatin1String(uid);
    const QString kofi = persons().at(0).toObject().value(QLatin1String("uri")).toString();
    const Run merged = amity({QStringLiteral("merge"), anna, kofi});
    QCOMPARE(merged.exitCode, 0);
    const QString person = merged.out.section(QLatin1Char(' '), 0, 0);
    QString reason;
    // Mounted only after the merge, so the person exists before the disk gets tight.
    if (!mountBook(QStringLiteral("personal"), &reason)) {
        QSKIP(qPrintable(QStringLiteral("cannot give a book a small disk of its own: ") + reason));
    }
    QFile filler(SampleBooks::vcardFolder() + QStringLiteral("/personal/.filler"));
    // Unbuffered, so that each write goes straight to the file system and reports a full disk at
    // once. With a buffer, writes would seem to succeed and the loops would not stop in time.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    // Whole blocks first, at most 1024 of them in 4 MB, then single bytes for what is left over,
    // so that not even a small file fits any more.
    while (filler.write(block) == block.size()) {}
    while (filler.write("x", 1) == 1) {}
    filler.close();
    // Read after the disk has been filled; reading needs no space, and this is the state that the
    // move has to leave.
    const QByteArray before = readFile(QStringLiteral("personal/contacts.vcf"));

    const Run moved = amity({QStringLiteral("move"), anna, QStringLiteral("--book"),
                             QStringLiteral("friends"), QStringLiteral("--create-book")});
    QCOMPARE(moved.exitCode, 1);
    const QStringList errors = toolErrors(moved.errorLines);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().endsWith(
                 QLatin1String("could not be removed, so the copy was removed again; nothing "
                               "was moved")),
             qPrintable(errors.constFirst()));
    QCOMPARE(readFile(QStringLiteral("personal/contacts.vcf")), before);
    // Looks at card files only: what matters is that the copy was taken back.
    QVERIFY(QDir(SampleBooks::vcardFolder() + QStringLiteral("/friends"))
                .entryList({QStringLiteral("*.vcf")}, QDir::Files)
                .isEmpty());
    // A move that was undone in the same run is settled and must leave no record for the next
    // command.
    QVERIFY(QDir(SampleBooks::dataFolder() + QStringLiteral("/moves"))
                .entryList(QDir::Files | QDir::Hidden)
                .isEmpty());
    // Still one card, in its person.
    const QJsonObject shown = json({QStringLiteral("show"), QStringLiteral("--json"), person});
    QStringList contacts;
    for (const QJsonValue &contact : shown.value(QLatin1String("contacts")).toArray()) {
        contacts.append(contact.toObject().value(QLatin1String("uri")).toString());
    }
    contacts.sort();
    // The person still names the original: the change of URI made for the copy was taken back
    // along with it.
    QStringList both{anna, kofi};
    both.sort();
    QCOMPARE(contacts, both);
}

// The codes follow from when the mistake can be seen: a missing or impossible book name shows in
// the command line alone and gives 2, while the other two rows need a look at the contacts and
// give 1.
void AmityEditsTest::transferErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    const QString anna =
        QStringLiteral("vcard:/personal/contacts.vcf#a9ad3904-f632-4735-aa15-38ca89cc5377");
    QTest::newRow("move without a book") << QStringList{QStringLiteral("move"), anna} << 2;
    QTest::newRow("copy to no folder name")
        << QStringList{QStringLiteral("copy"), anna, QStringLiteral("--book"),
                       QStringLiteral("../x")}
        << 2;
    // The card is already where it should go. A move that went ahead anyway would write and remove
    // in the same book.
    QTest::newRow("move into its own book")
        << QStringList{QStringLiteral("move"), anna, QStringLiteral("--book"),
                       QStringLiteral("personal")}
        << 1;
    QTest::newRow("move of an unknown contact")
        << QStringList{QStringLiteral("move"), QStringLiteral("vcard:/no/such.vcf#x"),
                       QStringLiteral("--book"), QStringLiteral("work")}
        << 1;
}

void AmityEditsTest::transferErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const QByteArray before = readFile(QStringLiteral("personal/contacts.vcf"));
    const Run run = amity(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(toolErrors(run.errorLines).size(), 1);
    // On success the new URI is printed here, so a script must not find anything to take for one.
    QVERIFY(run.out.isEmpty());
    QCOMPARE(readFile(QStringLiteral("personal/contacts.vcf")), before);
    // Without any merge each sample card is a person of its own, so the number of persons equals
    // the number of cards.
    QCOMPARE(persons().size(), SampleBooks::cardCount(m_samples));
}

// The two counts keep the messages apart: the command's own note about a file and the log line of
// the data source. No row has both, so the user is told at most once.
void AmityEditsTest::brokenFilesNotedOncePerFile_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("noteLines");
    QTest::addColumn<int>("warningLines");
    QTest::newRow("normal") << QString() << 1 << 0;
    QTest::newRow("quiet") << QStringLiteral("--quiet") << 0 << 0;
    // The source itself warns once per broken file.
    QTest::newRow("verbose") << QStringLiteral("--verbose") << 0 << 1;
}

void AmityEditsTest::brokenFilesNotedOncePerFile()
{
    QFETCH(QString, option);
    QFETCH(int, noteLines);
    QFETCH(int, warningLines);
    // As the checks below show, this file has three broken cards and one that can be read, which
    // covers both skipping and going on.
    QVERIFY(writeCard(QStringLiteral("personal/old.vcf"), s_brokenFile));
    QStringList arguments{QStringLiteral("list"), QStringLiteral("--count")};
    // The option is added only if there is one; an empty string would be passed on as an argument
    // of its own.
    if (!option.isEmpty()) {
        arguments.append(option);
    }
    const Run run = amity(arguments);
    QCOMPARE(run.exitCode, 0);
    const QStringList notes = toolErrors(run.errorLines);
    QCOMPARE(notes.size(), noteLines);
    if (noteLines > 0) {
        QCOMPARE(
            notes.constFirst(),
            QStringLiteral(
                "amity: skipping 3 broken cards in personal/old.vcf; amity check personal/old.vcf for details"));
    }
    // Log lines are recognised by the category name in front of them. They are not part of what
    // toolErrors() returns, as the verbose row with no note and one warning shows.
    QCOMPARE(run.errorLines.filter(QStringLiteral("amity.vcard: ")).size(), warningLines);
    // The readable card of the file is listed all the same.
    QVERIFY(run.out.startsWith(
        QStringLiteral("%1 persons").arg(SampleBooks::cardCount(m_samples) + 1)));
}

// Checks the samples first: problems found later then come from what the test itself has put
// there.
void AmityEditsTest::checkListsEveryProblem()
{
    const Run clean = amity({QStringLiteral("check")});
    QCOMPARE(clean.exitCode, 0);
    QVERIFY2(clean.out.trimmed().endsWith(QLatin1String("checked: no problems")),
             qPrintable(clean.out));

    QVERIFY(writeCard(QStringLiteral("personal/old.vcf"), s_brokenFile));
    const QByteArray before = readFile(QStringLiteral("personal/old.vcf"));
    // No path at all, a file given relative to the folder of books, and a folder by its absolute
    // path must lead to the same three problems under the same short file name.
    for (const QString &path :
         QStringList{QString(), QStringLiteral("personal/old.vcf"),
                     SampleBooks::vcardFolder() + QStringLiteral("/personal")}) {
        const Run run = amity(path.isEmpty() ? QStringList{QStringLiteral("check")}
                                             : QStringList{QStringLiteral("check"), path});
        QCOMPARE(run.exitCode, 1);
        // No note on top of the full list.
        QVERIFY(toolErrors(run.errorLines).isEmpty());
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Each problem begins with the file and a line number, so an editor can jump to it.
        QCOMPARE(
            lines.filter(QRegularExpression(QStringLiteral("^personal/old\\.vcf:[0-9]+: "))).size(),
            3);
        QVERIFY2(lines.constLast().endsWith(QLatin1String("3 problems in 1 file")),
                 qPrintable(lines.constLast()));
    }
    // Without --repair the check only reads; the broken file has to stay as it is.
    QCOMPARE(readFile(QStringLiteral("personal/old.vcf")), before);

    // A copy that a writer stopped half-way left, named as writers name them.
    QVERIFY(QFile::remove(SampleBooks::vcardFolder() + QStringLiteral("/personal/old.vcf")));
    // The name is a dot, the name of the real file and a random-looking ending. As it does not end
    // in .vcf, it is no card file.
    const QString leftover = QStringLiteral("work/.colleagues.vcf.Ab12Cd");
    QVERIFY(writeCard(leftover, s_brokenFile));
    {
        // The file is dated 3600 seconds back, so it cannot pass for the copy of a writer still at
        // work. The block closes the file before the check runs.
        QFile file(SampleBooks::vcardFolder() + QLatin1Char('/') + leftover);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    }
    const Run withLeftover = amity({QStringLiteral("check")});
    QCOMPARE(withLeftover.exitCode, 1);
    // One line for the file as a whole: the broken cards in it are not listed one by one.
    QCOMPARE(withLeftover.out.split(QLatin1Char('\n')).filter(leftover).size(), 1);
    QVERIFY2(withLeftover.out.trimmed().endsWith(QLatin1String("1 temporary file left behind")),
             qPrintable(withLeftover.out));

    const Run missing = amity({QStringLiteral("check"), QStringLiteral("no/such.vcf")});
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(toolErrors(missing.errorLines).size(), 1);
}

// The store of merged persons and the card files can drift apart when a card is deleted by other
// means. The check has to find the row left over, and --repair has to remove it.
void AmityEditsTest::checkRepairsOrphans()
{
    const QString gone = QStringLiteral(
        "vcard:/personal/single/greta-nowak.vcf#b8e62ed5-6ed4-4b9e-9a75-4db46db396ba");
    const QString kept =
        QStringLiteral("vcard:/personal/contacts.vcf#a9ad3904-f632-4735-aa15-38ca89cc5377");
    // Only a merge gives these cards rows in the store that could be left behind; a contact on its
    // own would just disappear from the listing.
    const Run merged = amity({QStringLiteral("merge"), gone, kept});
    QCOMPARE(merged.exitCode, 0);
    const QString person = merged.out.section(QLatin1Char(' '), 0, 0);
    // The card vanishes behind the store's back.
    QVERIFY(QFile::remove(SampleBooks::vcardFolder()
                          + QStringLiteral("/personal/single/greta-nowak.vcf")));

    const Run check = amity({QStringLiteral("check")});
    QCOMPARE(check.exitCode, 1);
    const QStringList orphanLines = check.out.split(QLatin1Char('\n')).filter(gone);
    QCOMPARE(orphanLines.size(), 1);
    // The line begins with the person, so the user can see which merge the missing contact
    // belonged to.
    QVERIFY(orphanLines.constFirst().startsWith(person + QLatin1Char(' ')));

    const Run repair = amity({QStringLiteral("check"), QStringLiteral("--repair")});
    // Exit code 0 here means that nothing is left to complain about, and the output still says
    // what was removed.
    QCOMPARE(repair.exitCode, 0);
    QVERIFY(repair.out.contains(gone));
    // A second plain check confirms that the repair was stored and not merely reported.
    const Run again = amity({QStringLiteral("check")});
    QCOMPARE(again.exitCode, 0);
    QVERIFY(!again.out.contains(gone));
    // The contact that is still there is shown as before, now on its own.
    QCOMPARE(amity({QStringLiteral("show"), kept}).exitCode, 0);
}

void AmityEditsTest::queryForMailClients_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("key");
    QTest::newRow("email") << QStringLiteral("email") << QStringLiteral("emails");
    QTest::newRow("phone") << QStringLiteral("phone") << QStringLiteral("phoneNumbers");
}

// Compares two ways to the same data: the JSON listing gives the expected pairs of name and value,
// the tab-separated query has to give the same ones.
void AmityEditsTest::queryForMailClients()
{
    QFETCH(QString, command);
    QFETCH(QString, key);
    const QString term = QStringLiteral("bauer");
    // What the matching persons hold, by name.
    QMultiHash<QString, QString> expected;
    // A person with several addresses adds one pair for each, hence the multi-hash.
    for (const QJsonValue &person : json({QStringLiteral("list"), QStringLiteral("--json"), term})
                                        .value(QLatin1String("persons"))
                                        .toArray()) {
        for (const QJsonValue &value : person.toObject().value(key).toArray()) {
            expected.insert(person.toObject().value(QLatin1String("name")).toString(),
                            value.toString());
        }
    }
    // Guards against a test that passes because there is nothing to compare.
    QVERIFY(expected.size() > 3);

    const Run run = amity({command, QStringLiteral("--parsable"), term});
    QCOMPARE(run.exitCode, 0);
    // As a mail client reads it: the first line is a message, then ADDRESS<TAB>NAME<TAB>BOOK.
    QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 1);
    // The message line has no fields and would fail the count below.
    lines.removeFirst();
    QMultiHash<QString, QString> found;
    for (const QString &line : qAsConst(lines)) {
        // The address or number is the first field and the name the second, so they go into the
        // hash the other way round below.
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Numbers carry their labels as a fourth field; mail clients read three.
        QCOMPARE(fields.size(), command == QLatin1String("email") ? 3 : 4);
        QVERIFY2(fields.at(2) == QLatin1String("personal") || fields.at(2) == QLatin1String("work"),
                 qPrintable(line));
        found.insert(fields.at(1), fields.at(0));
    }
    // Equal numbers together with every expected pair being found leave no room for extra lines.
    QCOMPARE(found.size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVERIFY2(found.contains(it.key(), it.value()),
                 qPrintable(it.key() + QLatin1Char(' ') + it.value()));
    }

    // No match: as the query protocol wants it, the message is the one line
    // of standard output (a mail client shows it), and the exit status is 1.
    const Run none = amity({command, QStringLiteral("--parsable"), QStringLiteral("xyzzy")});
    // The message goes to standard output here, so standard error has to stay empty; a mail client
    // that shows both would repeat it.
    QCOMPARE(none.exitCode, 1);
    QVERIFY(toolErrors(none.errorLines).isEmpty());
    QCOMPARE(
        none.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        QStringList{QStringLiteral("amity: no %1 matches \"xyzzy\"")
                        .arg(command == QLatin1String("email") ? QStringLiteral("e-mail address")
                                                               : QStringLiteral("phone number"))});
    // Without --parsable it is an error as any other.
    const Run plain = amity({command, QStringLiteral("xyzzy")});
    QCOMPARE(plain.exitCode, 1);
    QCOMPARE(toolErrors(plain.errorLines).size(), 1);
    QVERIFY(plain.out.isEmpty());
}

// What the listing shows depends on today's date, so the test checks order, range and one known
// birthday and not a fixed text.
void AmityEditsTest::birthdaysNextFirst()
{
    const Run run = amity({QStringLiteral("birthdays")});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // With only a line or two the order would say little.
    QVERIFY(lines.size() > 10);
    const QDate today = QDate::currentDate();
    // Starting from today makes the first comparison in the loop also refuse a birthday that has
    // already passed.
    QDate previous = today;
    bool sawAnna = false;
    for (const QString &line : lines) {
        const QDate next = QDate::fromString(line.left(10), Qt::ISODate);
        // A next birthday lies between today and the same day next year, that day included: seen
        // from 10 June 2030, everything before 11 June 2031 is accepted.
        QVERIFY2(next.isValid() && next >= previous && next < today.addYears(1).addDays(1),
                 qPrintable(line));
        previous = next;
        if (line.contains(QLatin1String("Anna Bauer"))) {
            // BDAY:1948-01-03
            sawAnna = true;
            QCOMPARE(next.month(), 1);
            QCOMPARE(next.day(), 3);
            // The age is the one reached on the date shown, not the present one: for 2030-01-03
            // the line ends in "turns 82".
            QVERIFY2(line.endsWith(QStringLiteral("turns %1").arg(next.year() - 1948)),
                     qPrintable(line));
        }
    }
    // Without this the checks inside the loop could be passed over if the name were missing from
    // the listing.
    QVERIFY(sawAnna);
}

// A merged person has several source cards, but a receiver should get one card with one name, one
// UID and the values of all of them.
void AmityEditsTest::exportMergedPersonAsOneCard()
{
    const QString anna =
        QStringLiteral("vcard:/personal/contacts.vcf#a9ad3904-f632-4735-aa15-38ca89cc5377");
    const QString other =
        QStringLiteral("vcard:/work/clients/kofi-bauer.vcf#42b557fe-56a5-491c-ae69-7de7c25631aa");
    const Run merged = amity({QStringLiteral("merge"), anna, other});
    QCOMPARE(merged.exitCode, 0);
    const QString person = merged.out.section(QLatin1Char(' '), 0, 0);

    const Run exported = amity({QStringLiteral("export"), person});
    QCOMPARE(exported.exitCode, 0);
    const QByteArray card = exported.out.toUtf8();
    QCOMPARE(card.count("BEGIN:VCARD"), 1);
    QVERIFY(card.contains("VERSION:4.0\r\n"));
    // The line feed in front ties the match to the start of a line, so the letters inside another
    // property or value are not counted.
    QCOMPARE(card.count("\nFN:"), 1);
    QCOMPARE(card.count("\nUID:"), 1);
    // Every contact's values, and nothing in 3.0 form.
    for (const char *value :
         {"anna.bauer@example.com", "k.bauer@umbrella-logistics.example", "+1-967-555-0111",
          "+1-562-555-0153", "BDAY:19480103", "ORG:Umbrella Logistics"}) {
        QVERIFY2(card.contains(value), value);
    }
    // Marks of the older version must not be carried over from the source cards; the birthday
    // above is likewise expected without its dashes.
    QVERIFY(!card.contains("ENCODING="));
    QVERIFY(!card.contains("VERSION:3.0"));

    // Written to a file: every person, each a valid card of its own.
    const QString file = m_scripts.filePath(QStringLiteral("all.vcf"));
    // With no contact named, everybody is exported. The cards go to the file, so standard output
    // has to stay empty.
    const Run all = amity({QStringLiteral("export"), QStringLiteral("-o"), file});
    QCOMPARE(all.exitCode, 0);
    QVERIFY(all.out.isEmpty());
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The number of persons and not of cards: the two merged contacts count as one.
    QCOMPARE(written.readAll().count("BEGIN:VCARD"), persons().size());
    // The program's own check reads the file back. Its path lies outside the books, which the
    // check accepts as well.
    const Run check = amity({QStringLiteral("check"), file});
    QVERIFY2(check.exitCode == 0, qPrintable(check.out.right(500)));

    // A contact URI: that contact alone.
    const Run one = amity({QStringLiteral("export"), other});
    QCOMPARE(one.exitCode, 0);
    QVERIFY(!one.out.contains(QLatin1String("anna.bauer@example.com")));
}

void AmityEditsTest::exportMergedPersonWithoutRepeats()
{
    // One human in two books: the same number as text and as a tel: URI,
    // the same address in other case, and a preferred address in each.
    QVERIFY(writeCard(QStringLiteral("personal/twice.vcf"),
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:twice-1\r\nFN:Tove Twice\r\n"
                      "TEL;TYPE=CELL:+49 151 1234567\r\n"
                      "EMAIL;TYPE=INTERNET,PREF:tove@home.example\r\n"
                      "EMAIL;TYPE=INTERNET:tove@other.example\r\nEND:VCARD\r\n"));
    // The second card uses version 4.0 and writes the same things in another way, so only a
    // comparison of the meaning can find the repeats.
    QVERIFY(writeCard(QStringLiteral("work/twice.vcf"),
                      "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:twice-2\r\nFN:Tove Twice\r\n"
                      "TEL;VALUE=uri;TYPE=cell:tel:+49-151-1234567\r\n"
                      "EMAIL;PREF=1:tove@work.example\r\n"
                      "EMAIL:mailto:Tove@Home.example\r\nEND:VCARD\r\n"));
    // The order of the two arguments matters for the end of the test, where the first contact's
    // preferred address wins.
    const Run merged =
        amity({QStringLiteral("merge"), QStringLiteral("vcard:/personal/twice.vcf#twice-1"),
               QStringLiteral("vcard:/work/twice.vcf#twice-2")});
    QCOMPARE(merged.exitCode, 0);
    const Run exported =
        amity({QStringLiteral("export"), merged.out.section(QLatin1Char(' '), 0, 0)});
    QCOMPARE(exported.exitCode, 0);
    const QByteArray card = exported.out.toUtf8();
    QCOMPARE(card.count("BEGIN:VCARD"), 1);
    // "+49 151 1234567" and "tel:+49-151-1234567" are the same digits once the scheme, spaces and
    // dashes are gone, so one TEL line is left.
    QCOMPARE(card.count("\nTEL"), 1);
    QCOMPARE(card.count("\nEMAIL"), 3);
    for (const char *address : {"tove@home.example", "tove@other.example", "tove@work.example"}) {
        // The comparison is by case, so of the repeated address the spelling of the first contact
        // has to be the one kept.
        QVERIFY2(card.contains(address), address);
    }
    // One preferred address: the first contact's.
    QCOMPARE(card.count("PREF=1"), 1);
    // The parts [^\n]* cannot cross a line end, so the preference and the address must stand on
    // the same EMAIL line.
    QVERIFY2(QRegularExpression(QStringLiteral("\nEMAIL[^\n]*PREF=1[^\n]*:tove@home\\.example"))
                 .match(QString::fromUtf8(card))
                 .hasMatch(),
             card.constData());
}

// Three ways for an export to fail: a contact that does not exist, a file that cannot be created
// and an output that takes no data.
void AmityEditsTest::exportErrors()
{
    const QString file = m_scripts.filePath(QStringLiteral("never.vcf"));
    // The first name can be found and the second cannot. The command has to give up as a whole and
    // not export the half it could find.
    const Run unknown =
        amity({QStringLiteral("export"), QStringLiteral("-o"), file, QStringLiteral("anna bauer"),
               QStringLiteral("vcard:/no/such.vcf#x")});
    QCOMPARE(unknown.exitCode, 1);
    QCOMPARE(toolErrors(unknown.errorLines).size(), 1);
    // Not even an empty file may be left, which could be taken for a finished export.
    QVERIFY(!QFileInfo::exists(file));
    const Run unwritable = amity({QStringLiteral("export"), QStringLiteral("-o"),
                                  m_scripts.filePath(QStringLiteral("no/such/folder.vcf"))});
    QCOMPARE(unwritable.exitCode, 1);
    QCOMPARE(toolErrors(unwritable.errorLines).size(), 1);

    // Standard output that takes nothing (a full disk): the cards did not
    // arrive, so the command must not report success.
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) {
        QSKIP("no /dev/full");
    }
    // Started by hand, because here standard output has to go to a device and not to the test. On
    // Linux, every write to /dev/full fails as if the disk were full.
    QProcess full;
    full.setProgram(m_program);
    full.setArguments({QStringLiteral("export")});
    full.setProcessEnvironment(m_environment);
    full.setStandardOutputFile(QStringLiteral("/dev/full"));
    // The spy is set up before the start, so the signal cannot come too early to be seen. Waiting
    // on it runs the event loop that QProcess needs.
    QSignalSpy finished(&full, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    full.start();
    QVERIFY(finished.wait(120 * 1000));
    // A crash would also end the process; only a normal end makes the exit code below mean
    // something.
    QCOMPARE(full.exitStatus(), QProcess::NormalExit);
    QCOMPARE(full.exitCode(), 1);
    const QStringList errors = toolErrors(QString::fromUtf8(full.readAllStandardError())
                                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    QCOMPARE(errors, QStringList{QStringLiteral("amity: cannot write to standard output")});
}

// The input column is what is typed at the terminal, line feed included, and the output column is
// a piece of text that must appear on it.
void AmityEditsTest::atATerminal_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("editor");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("fileChanged");
    // For rows that should never open an editor: if one is started all the same, it fails at once
    // and does not wait for anyone.
    const QByteArray noEditor("exit 9");
    // Breaks the card on the first run, makes a good change on the second.
    const QByteArray secondTimeRight(
        "if [ -e \"$(dirname \"$0\")/seen\" ]; then sed -i -e 's/^BROKEN$/END:VCARD\\r/' -e 's/^FN:Anna Bauer/FN:Anna B./' \"$1\"; "
        "else touch \"$(dirname \"$0\")/seen\"; sed -i 's/^END:VCARD.*$/BROKEN/' \"$1\"; fi");
    // The name fits several persons, so the command asks. The expected text spans a line end,
    // which shows that the person's details follow and not just the list to choose from.
    QTest::newRow("show: pick the second")
        << QStringList{QStringLiteral("show"), QStringLiteral("bauer")} << noEditor
        << QByteArray("2\n") << 0 << QStringLiteral("Kaito Bauer\n  Book:") << false;
    // An empty line chooses nobody and ends with 1.
    QTest::newRow("show: cancel") << QStringList{QStringLiteral("show"), QStringLiteral("bauer")}
                                  << noEditor << QByteArray("\n") << 1
                                  << QStringLiteral("amity: nothing chosen") << false;
    // The first name is found without asking, so the one answer typed belongs to the second.
    QTest::newRow("keep-apart: the same picker")
        << QStringList{QStringLiteral("keep-apart"), QStringLiteral("anna bauer"),
                       QStringLiteral("bauer")}
        << noEditor << QByteArray("2\n") << 0
        << QStringLiteral("kept apart: Anna Bauer, Kaito Bauer") << false;
    // On its first run the script leaves the file "seen" beside itself and replaces the closing
    // line by BROKEN. After the "y" it finds that file, puts END:VCARD back and shortens the name.
    // This works only if the second run gets the broken text and not the original card.
    QTest::newRow("edit: broken, then mended")
        << QStringList{QStringLiteral("edit"), QStringLiteral("anna bauer")} << secondTimeRight
        << QByteArray("y\n") << 0 << QStringLiteral("Edit it again?") << true;
    // The same script, but after the "n" it is not run again: the broken text is dropped and the
    // address book stays as it was.
    QTest::newRow("edit: broken, given up")
        << QStringList{QStringLiteral("edit"), QStringLiteral("anna bauer")} << secondTimeRight
        << QByteArray("n\n") << 1 << QStringLiteral("nothing was changed") << false;
}

// Runs the command on a pseudo terminal, as it asks questions only where somebody can answer them.
void AmityEditsTest::atATerminal()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, editor);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(bool, fileChanged);
    // A new folder for each row, since the script leaves its "seen" file there; in a shared one
    // the second row would start with the mended edit.
    QTemporaryDir editorFolder;
    QFile editorScript(editorFolder.filePath(QStringLiteral("editor.sh")));
    QVERIFY(editorScript.open(QIODevice::WriteOnly));
    editorScript.write("#!/bin/sh\n" + editor + "\n");
    // Closed before it is run: the text must have reached the file, and Linux refuses to execute a
    // file that is open for writing.
    editorScript.close();
    // A new file is not executable, and the command could not start it as an editor without this.
    editorScript.setPermissions(editorScript.permissions() | QFileDevice::ExeOwner);
    QProcessEnvironment environment = m_environment;
    environment.remove(QStringLiteral("VISUAL"));
    environment.insert(QStringLiteral("EDITOR"), editorScript.fileName());

    const QByteArray before = readFile(QStringLiteral("personal/contacts.vcf"));
    const Run run = amityAtTerminal(arguments, input, environment);
    // The skip needs both signs. An exit code of -1 with script(1) installed is a real failure and
    // is caught by the comparison that follows.
    if (run.exitCode == -1 && QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty()) {
        QSKIP("script(1) is needed for a pseudo terminal");
    }
    QCOMPARE(run.exitCode, exitCode);
    // Searched for anywhere in the output, since a terminal shows questions, typed answers and
    // errors in one stream.
    QVERIFY2(run.out.contains(output), qPrintable(run.out.left(600)));
    const QByteArray after = readFile(QStringLiteral("personal/contacts.vcf"));
    if (fileChanged) {
        // Only the mended edit gets here. The name is the one line that differs, so the closing
        // line that was broken in between is back as it was, carriage return included.
        QCOMPARE(changedLines(before, after), QList<QByteArray>{QByteArray("FN:Anna B.\r")});
    } else {
        QCOMPARE(after, before);
    }
}

// Runs without a GUI, so no display is needed, yet with an event loop for the processes that the
// tests start.
QTEST_GUILESS_MAIN(AmityEditsTest)
#include "tst_amityedits.moc"
