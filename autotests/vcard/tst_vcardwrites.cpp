// Writes of the vCard source under faults: a full disk, several processes
// changing cards of one file at the same time, and a card that another program
// changed after this process read it. Nothing may be lost or overwritten, and
// every failure must be reported as one.
#include "vcardcontact.h"
#include "vcarddatasource.h"
#include "vcardfolder.h"
#include "vcardparser.h"

#include <amity/abstractcontact.h>
#include <amity/allcontactsmonitor.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using Amity::AbstractContact;
using Amity::AllContactsMonitor;

namespace
{

// The body goes in unchanged between the header and the END line, so it must consist of complete
// lines that each end in CRLF; without the last one, the final property would run into END:VCARD.
QByteArray card(const QByteArray &body)
{
    return QByteArrayLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n") + body
        + QByteArrayLiteral("END:VCARD\r\n");
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QString nameOf(const AbstractContact::Ptr &contact)
{
    return contact ? contact->customProperty(AbstractContact::NameProperty).toString() : QString();
}

// Gives null when the monitor has no contact for the URI or when the contact cannot be edited. The
// raw pointer does not keep the contact alive, so use it at once, while the monitor still holds
// the contact.
Amity::AbstractEditableContact *editable(const QSharedPointer<AllContactsMonitor> &monitor,
                                         const QString &uri)
{
    return dynamic_cast<Amity::AbstractEditableContact *>(monitor->contacts().value(uri).data());
}

// Every entry of @p folder, hidden ones too, except the lock file writers share.
QStringList entriesBesidesLock(const QString &folder)
{
    // Hidden and system entries count, so a temporary file left behind by a failed write shows up.
    // Sorting by name lets two listings be compared with a plain equality check.
    QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    entries.removeAll(QStringLiteral(".amity-lock"));
    return entries;
}

// The names of the cards of a file, in file order.
QStringList namesInFile(const QString &path)
{
    QStringList names;
    const VCardDocument document = VCardParser::parse(readFile(path));
    for (const VCard &card : document.cards()) {
        names.append(card.property(QStringLiteral("FN")).text());
    }
    return names;
}

} // namespace

class VCardWritesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fullDiskChangesNothing_data();
    void fullDiskChangesNothing();
    void processesChangingOneFileLoseNothing_data();
    void processesChangingOneFileLoseNothing();
    void cardChangedElsewhereIsNotOverwritten();
    void manyFilesLoadUnderAnAddressSpaceLimit();
    void failedFlushChangesNothing_data();
    void failedFlushChangesNothing();
    void editKeepsModeAndOwner();
    void fileThatCannotKeepItsOwnerIsNotChanged();
    void newFileIsNeverPutOverAnother();
    void leftoverTemporaryFilesGoOnTheNextWrite();

private:
    QString folderPath(const QString &relativePath = QString()) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    // Set only while a tmpfs is mounted; when empty, cleanup() has nothing to unmount.
    QString m_mountPoint;
};

void VCardWritesTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    qRegisterMetaType<AbstractContact::Ptr>();
}

void VCardWritesTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(folderPath()));
}

void VCardWritesTest::cleanup()
{
    // QtTest calls cleanup() after a failed check as well, so the mount is undone here and not at
    // the end of the test. MNT_DETACH works even while files on it are still open. It has to come
    // before m_dir is reset, because a directory that is a mount point cannot be removed.
    if (!m_mountPoint.isEmpty()) {
        ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
        m_mountPoint.clear();
    }
    m_dir.reset();
}

QString VCardWritesTest::folderPath(const QString &relativePath) const
{
    const QString folder = m_dir->filePath(QStringLiteral("vcards"));
    return relativePath.isEmpty() ? folder : folder + QLatin1Char('/') + relativePath;
}

void VCardWritesTest::fullDiskChangesNothing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("edit") << QStringLiteral("edit");
    QTest::newRow("delete") << QStringLiteral("delete");
    QTest::newRow("add") << QStringLiteral("add");
}

// Loads two cards from a tiny file system, fills it up and tries one change. The change must fail
// and leave the file, the folder listing, the contact's name and the signal counts as they were;
// once space is freed, the same call must succeed.
void VCardWritesTest::fullDiskChangesNothing()
{
    QFETCH(QString, operation);
    const QString disk = m_dir->filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    // A tmpfs of 256 KiB can be filled quickly without using up a real disk. Mounting takes
    // privileges the test may not have, so a failure skips the case.
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=256k,mode=0700")
        != 0) {
        QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: %1")
                             .arg(QString::fromLocal8Bit(strerror(errno)))));
    }
    m_mountPoint = disk;
    const QString folder = disk + QLatin1String("/vcards");
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QLatin1String("/small.vcf");
    const QByteArray original = card("UID:one\r\nFN:One\r\n") + card("UID:two\r\nFN:Two\r\n");
    QVERIFY(writeFile(file, original));

    VCardDataSource source(nullptr, {folder});
    const QSharedPointer<AllContactsMonitor> monitor = source.allContactsMonitor();
    QCOMPARE(monitor->contacts().size(), 2);

    // Fill the disk to the last byte.
    const QString filler = disk + QLatin1String("/filler");
    {
        QFile fill(filler);
        // Without Unbuffered, write() could accept bytes into QFile's own buffer, and the full
        // disk would go unnoticed until a later flush.
        QVERIFY(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (fill.write(block) == block.size()) {}
        while (fill.write("x", 1) == 1) {}
    }
    const QStringList entriesBefore = entriesBesidesLock(folder);

    QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
    QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
    const QString uri = QStringLiteral("vcard:/small.vcf#one");
    // Kept as one lambda so that the try on the full disk and the one with free space ask for the
    // same change. An operation other than edit or delete is treated as an add.
    const auto attempt = [&] {
        if (operation == QLatin1String("edit")) {
            return editable(monitor, uri)
                ->setCustomProperty(AbstractContact::NameProperty,
                                    QStringLiteral("One with a much longer name than before"));
        }
        if (operation == QLatin1String("delete")) {
            return source.deleteContact(uri);
        }
        return source.addContact({{AbstractContact::NameProperty, QStringLiteral("Newcomer")}});
    };
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("Cannot write the vCard file")));
    QVERIFY(!attempt());
    // A failed write must leave the file byte for byte as it was, with no half-written file beside
    // it. Memory counts too: the contact must still be called One, not the name that never reached
    // the disk.
    QCOMPARE(readFile(file), original);
    QCOMPARE(entriesBesidesLock(folder), entriesBefore);
    QCOMPARE(nameOf(monitor->contacts().value(uri)), QStringLiteral("One"));
    QCOMPARE(added.count(), 0);
    QCOMPARE(removed.count(), 0);

    // With room on the disk again the same change goes through.
    QVERIFY(QFile::remove(filler));
    QVERIFY(attempt());
    // An edit or delete changes small.vcf itself. An add may instead put the new card into a
    // second file, which makes two entries.
    QVERIFY(readFile(file) != original || entriesBesidesLock(folder).size() == 2);
}

void VCardWritesTest::processesChangingOneFileLoseNothing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("processes");
    QTest::addColumn<bool>("withUids");
    QTest::newRow("deletes") << QStringLiteral("delete") << 20 << true;
    QTest::newRow("edits") << QStringLiteral("set") << 6 << true;
    QTest::newRow("deletes of cards without UID") << QStringLiteral("delete") << 8 << false;
    QTest::newRow("edits of cards without UID") << QStringLiteral("set") << 6 << false;
}

// Each helper process changes a different card of the same file. If one of them saved an outdated
// copy of the whole file over another's result, a change reported as successful would be missing
// at the end.
void VCardWritesTest::processesChangingOneFileLoseNothing()
{
    QFETCH(QString, operation);
    QFETCH(int, processes);
    QFETCH(bool, withUids);
    const QString file = folderPath(QStringLiteral("shared.vcf"));
    QByteArray contents;
    QStringList uris;
    // Counting starts at 1 because a card without UID is addressed by its place in the file: the
    // third card is #card-3, or #c3 when it has a UID.
    for (int i = 1; i <= processes; ++i) {
        const QByteArray n = QByteArray::number(i);
        contents +=
            card((withUids ? "UID:c" + n + "\r\n" : QByteArray()) + "FN:Card " + n + "\r\n");
        uris.append(withUids ? QStringLiteral("vcard:/shared.vcf#c%1").arg(i)
                             : QStringLiteral("vcard:/shared.vcf#card-%1").arg(i));
    }
    contents += card("UID:keep\r\nFN:Keep\r\n");
    QVERIFY(writeFile(file, contents));

    std::vector<std::unique_ptr<QProcess>> helpers;
    // All helpers are started before any is waited for, so their loads and writes can overlap.
    for (const QString &uri : qAsConst(uris)) {
        QStringList arguments{folderPath(), operation, uri};
        if (operation == QLatin1String("set")) {
            // The part after the # makes each title unique: vcard:/shared.vcf#c3 gives "Title of
            // c3", so a title written to the wrong card is noticed.
            arguments << QStringLiteral("title")
                      << QStringLiteral("Title of ") + uri.section(QLatin1Char('#'), 1);
        }
        helpers.push_back(std::make_unique<QProcess>());
        helpers.back()->start(QStringLiteral(VCARD_WRITE_HELPER), arguments);
    }
    for (std::size_t i = 0; i < helpers.size(); ++i) {
        QProcess &helper = *helpers.at(i);
        QVERIFY(helper.waitForFinished(60000));
        QVERIFY2(helper.exitCode() == 0 && helper.readAllStandardOutput() == "ok\n",
                 qPrintable(uris.at(int(i)) + QLatin1String(": ")
                            + QString::fromLocal8Bit(helper.readAllStandardError())));
    }

    // Every change that reported success is in the file, and nothing else changed.
    const VCardDocument document = VCardParser::parse(readFile(file));
    QVERIFY2(!document.hasErrors(), qPrintable(document.errors().join(QLatin1Char('\n'))));
    if (operation == QLatin1String("delete")) {
        QCOMPARE(namesInFile(file), QStringList{QStringLiteral("Keep")});
        return;
    }
    // With 6 processes there must be 7 cards, the last being Keep. An edit must not move cards
    // either: index 0 still holds Card 1 with its own title.
    QCOMPARE(document.cardCount(), processes + 1);
    for (int i = 0; i < processes; ++i) {
        const VCard written = document.card(i);
        QCOMPARE(written.property(QStringLiteral("FN")).text(),
                 QStringLiteral("Card %1").arg(i + 1));
        QCOMPARE(written.property(QStringLiteral("TITLE")).text(),
                 QStringLiteral("Title of ") + uris.at(i).section(QLatin1Char('#'), 1));
    }
    // The cards keep their URIs: a new reader finds them under the same names.
    VCardDataSource reader(nullptr, {folderPath()});
    QStringList expected = uris;
    expected.append(QStringLiteral("vcard:/shared.vcf#keep"));
    expected.sort();
    QStringList found = reader.allContactsMonitor()->contacts().keys();
    found.sort();
    QCOMPARE(found, expected);
}

// The source holds the cards as it first read them while the file on disk moves on. Changing a
// card whose stored form differs by then must be refused, both for a card addressed by UID and for
// one addressed by position.
void VCardWritesTest::cardChangedElsewhereIsNotOverwritten()
{
    const QString file = folderPath(QStringLiteral("book.vcf"));
    QVERIFY(writeFile(
        file, card("UID:a\r\nFN:Anna\r\n") + card("FN:No Uid\r\n") + card("UID:c\r\nFN:Carl\r\n")));
    VCardDataSource source(nullptr, {folderPath()});
    const QSharedPointer<AllContactsMonitor> monitor = source.allContactsMonitor();
    QCOMPARE(monitor->contacts().size(), 3);

    // Another program changes two cards; this process has not read the file since.
    const QByteArray elsewhere = card("UID:a\r\nFN:Anna Elsewhere\r\n")
        + card("FN:No Uid Elsewhere\r\n") + card("UID:c\r\nFN:Carl\r\n");
    QVERIFY(writeFile(file, elsewhere));
    for (const QString &uri :
         {QStringLiteral("vcard:/book.vcf#a"), QStringLiteral("vcard:/book.vcf#card-2")}) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("changed it since it was read")));
        QVERIFY(!editable(monitor, uri)
                     ->setCustomProperty(AbstractContact::NameProperty, QStringLiteral("Mine")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("changed it since it was read")));
        QVERIFY(!source.deleteContact(uri));
    }
    QCOMPARE(readFile(file), elsewhere);

    // A card that did not change is edited on top of the other program's changes.
    QVERIFY(editable(monitor, QStringLiteral("vcard:/book.vcf#c"))
                ->setCustomProperty(AbstractContact::NameProperty, QStringLiteral("Carl Here")));
    QCOMPARE(namesInFile(file),
             (QStringList{QStringLiteral("Anna Elsewhere"), QStringLiteral("No Uid Elsewhere"),
                          QStringLiteral("Carl Here")}));
    // Once the source has read the new version, the card can be changed again.
    QTRY_COMPARE(nameOf(monitor->contacts().value(QStringLiteral("vcard:/book.vcf#a"))),
                 QStringLiteral("Anna Elsewhere"));
    // The wait above runs the event loop, which gives the source the chance to pick up the new
    // file. An edit of #a, refused before, now has to succeed.
    QVERIFY(editable(monitor, QStringLiteral("vcard:/book.vcf#a"))
                ->setCustomProperty(AbstractContact::NameProperty, QStringLiteral("Anna Here")));
    QVERIFY(source.deleteContact(QStringLiteral("vcard:/book.vcf#card-2")));
    QCOMPARE(namesInFile(file),
             (QStringList{QStringLiteral("Anna Here"), QStringLiteral("Carl Here")}));
}

void VCardWritesTest::manyFilesLoadUnderAnAddressSpaceLimit()
{
#if defined(__SANITIZE_ADDRESS__)
    // GCC defines __SANITIZE_ADDRESS__, while clang answers through __has_feature. That test is
    // nested because a compiler without __has_feature could not parse the call in the same
    // condition.
    QSKIP("the address sanitizer reserves more address space than the limit allows");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    QSKIP("the address sanitizer reserves more address space than the limit allows");
#endif
#endif
    // Each file must cost what it holds: a read sized to the largest file that
    // is accepted would need far more than the limit for these 300 files.
    const int files = 300;
    for (int i = 0; i < files; ++i) {
        QVERIFY(writeFile(folderPath(QStringLiteral("f%1.vcf").arg(i)),
                          card("UID:u" + QByteArray::number(i) + "\r\nFN:Card\r\n")));
    }
    QProcess helper;
    // The limit is set in a shell, so it binds the helper and not this test. ulimit -v counts KiB,
    // so 2000000 leaves at most about 6666 KiB for each of the 300 files. exec replaces the shell,
    // so the exit code is the helper's own. $0 and $1 are the two arguments after the script, and
    // the dash fills the URI slot that the helper requires.
    helper.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("ulimit -v 2000000 && exec \"$0\" \"$1\" count -"),
                  QStringLiteral(VCARD_WRITE_HELPER), folderPath()});
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QVERIFY2(helper.exitCode() == 0, helper.readAllStandardError().constData());
    QCOMPARE(helper.readAllStandardOutput().trimmed(), QByteArray::number(files));
}

void VCardWritesTest::failedFlushChangesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("edit") << QStringList{QStringLiteral("set"),
                                         QStringLiteral("vcard:/two.vcf#one"),
                                         QStringLiteral("title"), QStringLiteral("Boss")};
    QTest::newRow("delete of one card of two")
        << QStringList{QStringLiteral("delete"), QStringLiteral("vcard:/two.vcf#one")};
    QTest::newRow("add") << QStringList{QStringLiteral("add"), QStringLiteral("Newcomer")};
}

// A write whose flush to disk fails is refused as a whole: the disk may hold
// anything of the new text, so the old file must stay and nothing new appear.
void VCardWritesTest::failedFlushChangesNothing()
{
    QFETCH(QStringList, arguments);
    const QString file = folderPath(QStringLiteral("two.vcf"));
    const QByteArray original = card("UID:one\r\nFN:One\r\n") + card("UID:two\r\nFN:Two\r\n");
    QVERIFY(writeFile(file, original));
    const QStringList entriesBefore = entriesBesidesLock(folderPath());

    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAILING_FSYNC_LIBRARY));
    // A sanitizer's run-time library wants to come first; the preloaded one is harmless.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS"))
                           + QStringLiteral(":verify_asan_link_order=0"));
    helper.setProcessEnvironment(environment);
    helper.start(QStringLiteral(VCARD_WRITE_HELPER), QStringList{folderPath()} + arguments);
    QVERIFY(helper.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(helper.readAllStandardError());
    QCOMPARE(helper.exitCode(), 1);
    QVERIFY2(errors.contains(QLatin1String("Cannot write the vCard file"))
                 && errors.contains(QString::fromLocal8Bit(strerror(EIO))),
             qPrintable(errors));
    QCOMPARE(readFile(file), original);
    QCOMPARE(entriesBesidesLock(folderPath()), entriesBefore);
}

// An edit writes a new file in place of the old one; the new one must keep
// who may read the card and whose it is.
void VCardWritesTest::editKeepsModeAndOwner()
{
    const QString file = folderPath(QStringLiteral("private.vcf"));
    QVERIFY(writeFile(file, card("UID:one\r\nFN:One\r\n") + card("UID:two\r\nFN:Two\r\n")));
    const QByteArray path = QFile::encodeName(file);
    QCOMPARE(::chmod(path.constData(), 0640), 0);
    // Only root can give a file to another user; others check the mode alone.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        QCOMPARE(::chown(path.constData(), 4242, 4343), 0);
    }
    struct stat before;
    QCOMPARE(::stat(path.constData(), &before), 0);

    VCardDataSource source(nullptr, {folderPath()});
    const QSharedPointer<AllContactsMonitor> monitor = source.allContactsMonitor();
    QVERIFY(editable(monitor, QStringLiteral("vcard:/private.vcf#one"))
                ->setCustomProperty(AbstractContact::NameProperty, QStringLiteral("One Edited")));
    struct stat after;
    QCOMPARE(::stat(path.constData(), &after), 0);
    QVERIFY(after.st_ino != before.st_ino); // written anew, not in place
    QVERIFY(source.deleteContact(QStringLiteral("vcard:/private.vcf#two")));
    QCOMPARE(namesInFile(file), QStringList{QStringLiteral("One Edited")});

    QCOMPARE(::stat(path.constData(), &after), 0);
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
}

// A program of one user editing another user's card file in a folder both may
// write must not make the file its own: the change is refused instead.
void VCardWritesTest::fileThatCannotKeepItsOwnerIsNotChanged()
{
    if (::geteuid() != 0) {
        QSKIP("needs root, to give the card file to one user and run the edit as another");
    }
    const QByteArray top = QFile::encodeName(m_dir->path());
    QCOMPARE(::chmod(top.constData(), 0777), 0);
    QCOMPARE(::chmod(QFile::encodeName(folderPath()).constData(), 0777), 0);
    const QString file = folderPath(QStringLiteral("shared.vcf"));
    const QByteArray original = card("UID:one\r\nFN:One\r\n");
    QVERIFY(writeFile(file, original));
    const QByteArray path = QFile::encodeName(file);
    QCOMPARE(::chmod(path.constData(), 0666), 0);
    QCOMPARE(::chown(path.constData(), 4343, 4343), 0);
    const QStringList entriesBefore = entriesBesidesLock(folderPath());

    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("AMITY_TEST_RUN_AS"), QStringLiteral("4242:4242"));
    helper.setProcessEnvironment(environment);
    helper.start(QStringLiteral(VCARD_WRITE_HELPER),
                 {folderPath(), QStringLiteral("set"), QStringLiteral("vcard:/shared.vcf#one"),
                  QStringLiteral("title"), QStringLiteral("Boss")});
    QVERIFY(helper.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(helper.readAllStandardError());
    QCOMPARE(helper.exitCode(), 1);
    QVERIFY2(errors.contains(QLatin1String("owner (user 4343, group 4343) cannot be kept")),
             qPrintable(errors));
    QCOMPARE(readFile(file), original);
    struct stat after;
    QCOMPARE(::stat(path.constData(), &after), 0);
    QCOMPARE(after.st_uid, uid_t(4343));
    QCOMPARE(entriesBesidesLock(folderPath()), entriesBefore);
}

// A file that another program makes at the very moment a new card file is
// put in place keeps what that program wrote: the new file is linked to its
// name, which fails when the name is taken, rather than renamed over it.
void VCardWritesTest::newFileIsNeverPutOverAnother()
{
    VCardDataSource source(nullptr, {folderPath()});
    const QSharedPointer<AllContactsMonitor> monitor = source.allContactsMonitor();
    const QByteArray planted = card("UID:planted\r\nFN:Planted Elsewhere\r\n");
    QString plantedPath;
    VCardFolder::setBeforeCommitHook([&](const QString &target) {
        plantedPath = target;
        writeFile(target, planted);
    });
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("Cannot write the vCard file .*%1")
                                                .arg(QString::fromLocal8Bit(strerror(EEXIST)))));
    const bool added =
        source.addContact({{AbstractContact::NameProperty, QStringLiteral("Newcomer")}});
    VCardFolder::setBeforeCommitHook({});
    QVERIFY(!added);
    QVERIFY(!plantedPath.isEmpty());
    QCOMPARE(readFile(plantedPath), planted);
    QCOMPARE(entriesBesidesLock(folderPath()), QStringList{QFileInfo(plantedPath).fileName()});
}

// A writer killed halfway leaves its temporary file, a whole copy of the card
// file; the next write into that folder removes such files once they are
// older than any write can take, and leaves younger ones to their writer.
void VCardWritesTest::leftoverTemporaryFilesGoOnTheNextWrite()
{
    const QString file = folderPath(QStringLiteral("book.vcf"));
    QVERIFY(writeFile(file, card("UID:one\r\nFN:One\r\n")));
    const auto leave = [this](const QString &name, int ageSeconds) {
        QFile leftover(folderPath(name));
        return leftover.open(QIODevice::WriteOnly) && leftover.write(card("FN:Half")) > 0
            && leftover.flush()
            && leftover.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                    QFileDevice::FileModificationTime);
    };
    QVERIFY(leave(QStringLiteral(".book.vcf.Ab12Cd"), 3600));
    QVERIFY(leave(QStringLiteral(".Other.VCF.x9Y8z7"), 3600));
    QVERIFY(leave(QStringLiteral(".book.vcf.Fresh1"), 0));     // a write that is under way
    QVERIFY(leave(QStringLiteral(".notes.txt.Ab12Cd"), 3600)); // no card file's
    QVERIFY(leave(QStringLiteral(".book.vcf.Ab12"), 3600));    // no temporary file's name
    QVERIFY(QDir().mkpath(folderPath(QStringLiteral("other"))));
    QVERIFY(leave(QStringLiteral("other/.more.vcf.Qq11Ww"), 3600));

    VCardFolder folder(folderPath());
    QVERIFY(folder.ensureExists());
    const QStringList leftovers{QStringLiteral(".Other.VCF.x9Y8z7"),
                                QStringLiteral(".book.vcf.Ab12Cd"),
                                QStringLiteral("other/.more.vcf.Qq11Ww")};
    QCOMPARE(folder.leftoverTemporaryFiles(), leftovers);

    VCardDataSource source(nullptr, {folderPath()});
    const QSharedPointer<AllContactsMonitor> monitor = source.allContactsMonitor();
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("Removed .*Ab12Cd")));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("Removed .*x9Y8z7")));
    QVERIFY(editable(monitor, QStringLiteral("vcard:/book.vcf#one"))
                ->setCustomProperty(AbstractContact::NameProperty, QStringLiteral("One Edited")));
    QCOMPARE(entriesBesidesLock(folderPath()),
             (QStringList{QStringLiteral(".book.vcf.Ab12"), QStringLiteral(".book.vcf.Fresh1"),
                          QStringLiteral(".notes.txt.Ab12Cd"), QStringLiteral("book.vcf"),
                          QStringLiteral("other")}));
    // Only the folder written to: the other one is cleaned when it is written.
    QCOMPARE(folder.leftoverTemporaryFiles(),
             QStringList{QStringLiteral("other/.more.vcf.Qq11Ww")});
}

QTEST_GUILESS_MAIN(VCardWritesTest)

#include "tst_vcardwrites.moc"
