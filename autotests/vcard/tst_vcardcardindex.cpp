// The index of a vCard folder that one-shot lookups read: it must always
// answer what the files hold now, whatever happened to them or to the index
// file itself in between.

#include "warningrecorder.h"

#include <vcardcardindex.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <future>
#include <thread>

#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace
{

// The order counts: a card's values come back by position, so value 0 is the name and value 1 the
// email in searchText() and described().
const QStringList s_keys{QStringLiteral("name"), QStringLiteral("all-email")};

// Search text is the lower-cased name alone, so search words must be given in lower case, and an
// email address finds nothing by itself. A card without values gives an empty string, as
// QList::value() returns a default beyond the end.
VCardCardIndex::SearchText searchText()
{
    VCardCardIndex::SearchText text;
    text.version = QStringLiteral("test");
    text.text = [](const QVariantList &values) { return values.value(0).toString().toLower(); };
    text.numbers = [](const QVariantList &) { return QString(); };
    return text;
}

QByteArray card(const QByteArray &uid, const QByteArray &name, const QByteArray &email)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nEMAIL:" + email
        + "\r\nEND:VCARD\r\n";
}

// Sets both times of @p path to @p seconds since the epoch (and @p nanoseconds).
bool setTimes(const QString &path, qint64 seconds, long nanoseconds = 0)
{
    // Access time first, then modification time. The status change time cannot be set this way:
    // the system sets it to now at this very call, and it is what still gives away a file whose
    // other times were put back.
    const struct timespec times[2] = {{time_t(seconds), nanoseconds},
                                      {time_t(seconds), nanoseconds}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Every card of the index as "URI NAME EMAIL" lines, in URI order.
QStringList described(const VCardCardIndex &index)
{
    QStringList lines;
    for (const VCardCardIndex::Card &card : index.cards({}, {})) {
        const QVariant email = card.values.value(1);
        // The value may be a single string or a list of them; both end up as one text, a list
        // joined by commas, so that the expected lines need not care which it was.
        const QString emails = email.userType() == QMetaType::QVariantList
            ? email.toStringList().join(QLatin1Char(','))
            : email.toString();
        lines.append(card.uri + QLatin1Char(' ') + card.values.value(0).toString()
                     + QLatin1Char(' ') + emails);
    }
    return lines;
}

} // namespace

// Each test works on real files in a temporary folder made by init(): four cards in three files,
// with the index file beside the card folder rather than in it. Most tests update an index, change
// the files or the index file, update again and compare described() with lines written out by hand
// or taken from an earlier index.
class VCardCardIndexTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this before each test function, and before each row of one that has data, so no
    // row sees the changes of another.
    void init();
    void followsTheFiles_data();
    void followsTheFiles();
    void readsOnlyChangedFiles();
    void trustedFoldersFollowTheFiles_data();
    void trustedFoldersFollowTheFiles();
    void recentChangesAreHeld();
    void searchFindsCandidates();
    void deletedIndexChangesNoAnswer();
    void damagedIndexIsMadeAnew_data();
    void damagedIndexIsMadeAnew();
    void concurrentUpdatesLoseNothing();

private:
    bool write(const QString &relativePath, const QByteArray &text, bool old = true) const;
    QString path(const QString &relativePath) const;
    QString indexPath() const;

    // Replaced by init(), which deletes the former folder with its cards and indexes. The index
    // objects are locals of the tests and so are gone by then.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// A failed check here keeps the test itself from running. The folder of indexPath() is not made
// here, so the first update starts without it.
void VCardCardIndexTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(path(QStringLiteral("home"))));
    QVERIFY(write(QStringLiteral("home/anna.vcf"), card("anna", "Anna Bauer", "anna@example.org")));
    // Two cards in one file keep the count of files (3) apart from the count of cards (4), and let
    // a card go while its file stays.
    QVERIFY(write(QStringLiteral("home/both.vcf"),
                  card("ben", "Ben Cruz", "ben@example.org")
                      + card("cleo", "Cleo Diaz", "cleo@example.org")));
    QVERIFY(write(QStringLiteral("top.vcf"), card("dora", "Dora Eck", "dora@example.org")));
}

// An empty @p relativePath gives the card folder itself, which is how the tests name the folder to
// index.
QString VCardCardIndexTest::path(const QString &relativePath) const
{
    return m_dir->filePath(QStringLiteral("cards/") + relativePath);
}

QString VCardCardIndexTest::indexPath() const
{
    return m_dir->filePath(QStringLiteral("cache/index.sqlite"));
}

// Writes a card file; an old one by default (its times an hour back), which
// the index trusts as long as its identity stays the same.
bool VCardCardIndexTest::write(const QString &relativePath, const QByteArray &text, bool old) const
{
    // Opening for writing empties an existing file in place: it stays the same file, and its
    // folder's list of names does not change. Replacing a file by a new one takes a rename, as
    // followsTheFiles() does in one case.
    QFile file(path(relativePath));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        return false;
    }
    // QFile buffers what is written. Closed first, since a flush after setTimes() would set the
    // modification time to now again.
    file.close();
    return !old || setTimes(file.fileName(), QDateTime::currentSecsSinceEpoch() - 3600);
}

// The number selects the change made in followsTheFiles(). Expected lines must stand in URI order,
// as they are compared as they come: a file in "new" belongs between those in "home" and top.vcf.
void VCardCardIndexTest::followsTheFiles_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<QStringList>("expected");
    const QString anna = QStringLiteral("vcard:/home/anna.vcf#anna Anna Bauer anna@example.org");
    const QString ben = QStringLiteral("vcard:/home/both.vcf#ben Ben Cruz ben@example.org");
    const QString cleo = QStringLiteral("vcard:/home/both.vcf#cleo Cleo Diaz cleo@example.org");
    const QString dora = QStringLiteral("vcard:/top.vcf#dora Dora Eck dora@example.org");
    QTest::newRow("nothing") << 0 << QStringList{anna, ben, cleo, dora};
    QTest::newRow("same size, times set back")
        << 1
        << QStringList{QStringLiteral("vcard:/home/anna.vcf#anna Anna Bauer anna@example.com"), ben,
                       cleo, dora};
    QTest::newRow("same size, in the same instant")
        << 2
        << QStringList{QStringLiteral("vcard:/home/anna.vcf#anna Anna Bauer anna@example.com"), ben,
                       cleo, dora};
    QTest::newRow("file removed") << 3 << QStringList{ben, cleo, dora};
    QTest::newRow("file added in a new folder")
        << 4
        << QStringList{anna, ben, cleo,
                       QStringLiteral("vcard:/new/eve.vcf#eve Eve Falk eve@example.org"), dora};
    QTest::newRow("card removed from a file") << 5 << QStringList{anna, ben, dora};
    QTest::newRow("file replaced by another one")
        << 6
        << QStringList{QStringLiteral("vcard:/home/anna.vcf#anna Anna Berg anna@example.org"), ben,
                       cleo, dora};
    QTest::newRow("hidden, other and linked files are no cards")
        << 7 << QStringList{anna, ben, cleo, dora};
    // The new text of top.vcf has no END line, so neither the old card of that file nor the broken
    // one may appear.
    QTest::newRow("broken card left out") << 8 << QStringList{anna, ben, cleo};
}

void VCardCardIndexTest::followsTheFiles()
{
    QFETCH(int, change);
    QFETCH(QStringList, expected);
    // The same object is used before and after the change, so the second update starts from what
    // the first one recorded.
    VCardCardIndex index(path(QString()), indexPath(), s_keys, searchText());
    QString error;
    QVERIFY2(index.update(&error), qPrintable(error));
    const QString anna = path(QStringLiteral("home/anna.vcf"));
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(anna).constData(), &before), 0);
    switch (change) {
    // Size, modification time down to the nanosecond and the file itself are as before; the status
    // change time is what differs.
    case 1: // the same number of bytes, and the times put back as they were
        QVERIFY(
            write(QStringLiteral("home/anna.vcf"), card("anna", "Anna Bauer", "anna@example.com")));
        QVERIFY(setTimes(anna, before.st_mtim.tv_sec, before.st_mtim.tv_nsec));
        break;
    // Three versions of one size: .org from init(), .net indexed here, and .com, which the last
    // update must find.
    case 2: {
        // Written, indexed and written again at once: the two versions may
        // well carry the same time.
        QVERIFY(write(QStringLiteral("home/anna.vcf"),
                      card("anna", "Anna Bauer", "anna@example.net"), false));
        QVERIFY2(index.update(&error), qPrintable(error));
        QVERIFY(write(QStringLiteral("home/anna.vcf"),
                      card("anna", "Anna Bauer", "anna@example.com"), false));
        break;
    }
    case 3:
        QVERIFY(QFile::remove(anna));
        break;
    // The folder did not exist at the first update, so it has to be found by looking for new ones.
    case 4:
        QVERIFY(QDir().mkpath(path(QStringLiteral("new"))));
        QVERIFY(write(QStringLiteral("new/eve.vcf"), card("eve", "Eve Falk", "eve@example.org")));
        break;
    // The file stays but holds one card less: reading it again must also drop the card that is no
    // longer in it.
    case 5:
        QVERIFY(write(QStringLiteral("home/both.vcf"), card("ben", "Ben Cruz", "ben@example.org")));
        break;
    case 6: {
        // As synchronisation programs write: a new file renamed over the old one.
        QVERIFY(
            write(QStringLiteral("home/.anna.tmp"), card("anna", "Anna Berg", "anna@example.org")));
        // rename() of the C library replaces an existing file in one step, where QFile::rename()
        // refuses to. The modification time and the inode are then those of the new file.
        QCOMPARE(::rename(QFile::encodeName(path(QStringLiteral("home/.anna.tmp"))).constData(),
                          QFile::encodeName(anna).constData()),
                 0);
        break;
    }
    // Four files that must add nothing: a hidden one, one with another ending, a card file in a
    // hidden folder and a symbolic link. Were the link followed, Anna would show up a second time
    // under link.vcf.
    case 7:
        QVERIFY(write(QStringLiteral(".hidden.vcf"), card("h", "Hidden", "h@example.org")));
        QVERIFY(write(QStringLiteral("notes.txt"), card("t", "Text", "t@example.org")));
        QVERIFY(QDir().mkpath(path(QStringLiteral(".git"))));
        QVERIFY(write(QStringLiteral(".git/x.vcf"), card("g", "Git", "g@example.org")));
        QVERIFY(QFile::link(anna, path(QStringLiteral("link.vcf"))));
        break;
    case 8:
        QVERIFY(write(QStringLiteral("top.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Broken\r\n"));
        break;
    default:
        break;
    }
    QVERIFY2(index.update(&error), qPrintable(error));
    QCOMPARE(described(index), expected);
    // And so does an index made from nothing.
    VCardCardIndex fresh(path(QString()), m_dir->filePath(QStringLiteral("fresh.sqlite")), s_keys,
                         searchText());
    QVERIFY2(fresh.update(&error), qPrintable(error));
    QCOMPARE(described(fresh), expected);
}

// filesRead() tells of the latest update alone, not of a sum: 3 for the first, 0 with nothing
// changed, 1 after one file was written.
void VCardCardIndexTest::readsOnlyChangedFiles()
{
    VCardCardIndex index(path(QString()), indexPath(), s_keys, searchText());
    // Writing the files set their status times to now: trusted at once here.
    index.setSettleTime(0);
    QString error;
    QVERIFY(index.update(&error));
    QCOMPARE(index.filesRead(), 3);
    QVERIFY(index.update(&error));
    QCOMPARE(index.filesRead(), 0);
    QVERIFY(write(QStringLiteral("top.vcf"), card("dora", "Dora Eckhart", "dora@example.org")));
    QVERIFY(index.update(&error));
    QCOMPARE(index.filesRead(), 1);
    // A file changed just now is read again until its change is old enough
    // that a further one would show in its identity.
    index.setSettleTime(60 * 1000);
    QVERIFY(write(QStringLiteral("top.vcf"), card("dora", "Dora Eck", "dora@example.org"), false));
    QVERIFY(index.update(&error));
    QCOMPARE(index.filesRead(), 1);
    // Nothing was written since the last update, and still top.vcf is read. The count is 1 and not
    // 3, as the two other files were already trusted when the settle time was 0.
    QVERIFY(index.update(&error));
    QCOMPARE(index.filesRead(), 1);
}

// The numbers carry meaning beyond the switch: 1 to 5 change the names in some folder, 6 changes a
// file's content alone, and the test's check of listedFolders() relies on that range. Changed
// files are relative to the card folder and must be listed in sorted order; a rename names both
// the old and the new path.
void VCardCardIndexTest::trustedFoldersFollowTheFiles_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("changedFiles");
    const QString anna = QStringLiteral("vcard:/home/anna.vcf#anna Anna Bauer anna@example.org");
    const QString ben = QStringLiteral("vcard:/home/both.vcf#ben Ben Cruz ben@example.org");
    const QString cleo = QStringLiteral("vcard:/home/both.vcf#cleo Cleo Diaz cleo@example.org");
    const QString dora = QStringLiteral("vcard:/top.vcf#dora Dora Eck dora@example.org");
    const QString eve = QStringLiteral("vcard:/home/eve.vcf#eve Eve Falk eve@example.org");
    QTest::newRow("nothing") << 0 << QStringList{anna, ben, cleo, dora} << QStringList();
    QTest::newRow("file added to a folder") << 1 << QStringList{anna, ben, cleo, eve, dora}
                                            << QStringList{QStringLiteral("home/eve.vcf")};
    QTest::newRow("file removed") << 2 << QStringList{ben, cleo, dora}
                                  << QStringList{QStringLiteral("home/anna.vcf")};
    QTest::newRow("file renamed")
        << 3
        << QStringList{ben, cleo,
                       QStringLiteral("vcard:/home/z.vcf#anna Anna Bauer anna@example.org"), dora}
        << QStringList{QStringLiteral("home/anna.vcf"), QStringLiteral("home/z.vcf")};
    QTest::newRow("folder added")
        << 4
        << QStringList{anna, ben, cleo,
                       QStringLiteral("vcard:/home/more/eve.vcf#eve Eve Falk eve@example.org"),
                       dora}
        << QStringList{QStringLiteral("home/more/eve.vcf")};
    QTest::newRow("folder removed")
        << 5 << QStringList{dora}
        << QStringList{QStringLiteral("home/anna.vcf"), QStringLiteral("home/both.vcf")};
    QTest::newRow("same size, times set back")
        << 6
        << QStringList{QStringLiteral("vcard:/home/anna.vcf#anna Anna Bauer anna@example.com"), ben,
                       cleo, dora}
        << QStringList{QStringLiteral("home/anna.vcf")};
}

// Once the folders' identities are trusted, an update looks at the recorded
// files without listing the folders: whatever changes a folder's names must
// make it list them again, and a change of a file alone must still be seen.
void VCardCardIndexTest::trustedFoldersFollowTheFiles()
{
    QFETCH(int, change);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, changedFiles);
    VCardCardIndex index(path(QString()), indexPath(), s_keys, searchText());
    // Without this the folders, made a moment ago, would be too recent to be trusted by the second
    // update.
    index.setSettleTime(0);
    QString error;
    QVERIFY2(index.update(&error), qPrintable(error));
    QVERIFY(index.listedFolders());
    QVERIFY2(index.update(&error), qPrintable(error));
    // Makes sure of the starting point: the folders are trusted now, so a listing after the change
    // is due to the change.
    QVERIFY(!index.listedFolders());
    const QString anna = path(QStringLiteral("home/anna.vcf"));
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(anna).constData(), &before), 0);
    switch (change) {
    case 1:
        QVERIFY(write(QStringLiteral("home/eve.vcf"), card("eve", "Eve Falk", "eve@example.org")));
        break;
    case 2:
        QVERIFY(QFile::remove(anna));
        break;
    case 3:
        QVERIFY(QFile::rename(anna, path(QStringLiteral("home/z.vcf"))));
        break;
    case 4:
        QVERIFY(QDir().mkpath(path(QStringLiteral("home/more"))));
        QVERIFY(
            write(QStringLiteral("home/more/eve.vcf"), card("eve", "Eve Falk", "eve@example.org")));
        break;
    // Here the list of names that changes is that of the card folder itself, and the cards of both
    // files in "home" must go with it.
    case 5:
        QVERIFY(QDir(path(QStringLiteral("home"))).removeRecursively());
        break;
    // Writing in place leaves the folder's own times alone, so this change can be found only by
    // looking at the file.
    case 6:
        QVERIFY(
            write(QStringLiteral("home/anna.vcf"), card("anna", "Anna Bauer", "anna@example.com")));
        QVERIFY(setTimes(anna, before.st_mtim.tv_sec, before.st_mtim.tv_nsec));
        break;
    default:
        break;
    }
    // Work done meanwhile reads the index as it was: it is the answer only
    // when nothing changed.
    bool ran = false;
    // The function given to update() has run by the time update() returns. Whether what it could
    // read was already the final state is asked afterwards.
    QVERIFY2(index.update(&error, [&ran] { ran = true; }), qPrintable(error));
    QVERIFY(ran);
    QCOMPARE(index.meanwhileSawUpdate(), change == 0);
    // What changed since is told, for the work to be mended rather than done again.
    QStringList changed;
    // With nothing changed this returns false and leaves the list empty, matching the empty list
    // of that row. The order of the paths is not relied on, hence the sort.
    QCOMPARE(index.changedSinceMeanwhile(&changed), change != 0);
    changed.sort();
    QCOMPARE(changed, changedFiles);
    QCOMPARE(index.listedFolders(), change >= 1 && change <= 5);
    QCOMPARE(described(index), expected);
}

// A file changed just now, read again by every update until its change can
// be trusted, is held instead of recorded when asked: its cards as they are
// now come from cardsInFiles(), and once recorded from every way of reading.
void VCardCardIndexTest::recentChangesAreHeld()
{
    VCardCardIndex index(path(QString()), indexPath(), s_keys, searchText());
    index.setSettleTime(0);
    index.setHoldsRecentChanges(true);
    QString error;
    QVERIFY(index.update(&error));
    // With a settle time of 0 the files of init() get recorded and trusted, so the later change of
    // top.vcf is the one thing that can be held.
    QVERIFY(index.update(&error));
    QVERIFY(!index.holdsUnwrittenChanges());
    QVERIFY(write(QStringLiteral("top.vcf"), card("dora", "Dora Eckx", "dora@example.org")));
    // Raised only after the write. The file's modification time is an hour old, but its status
    // change time is now, which makes the change a recent one.
    index.setSettleTime(60 * 1000);
    QVERIFY(index.update(&error));
    QVERIFY(index.holdsUnwrittenChanges());
    // Asks by file, since a held change is not yet in the index file that other ways of reading go
    // by.
    const QVector<VCardCardIndex::Card> held = index.cardsInFiles({QStringLiteral("top.vcf")});
    QCOMPARE(held.size(), 1);
    QCOMPARE(held.constFirst().values.value(0).toString(), QStringLiteral("Dora Eckx"));
    const QString dora = QStringLiteral("vcard:/top.vcf#dora Dora Eckx dora@example.org");
    {
        // A second index on the same index file that does not hold changes: it must find the new
        // name by itself, whatever the first one keeps back.
        VCardCardIndex other(path(QString()), indexPath(), s_keys, searchText());
        QVERIFY(other.update(&error));
        QVERIFY(described(other).contains(dora));
    }
    // The next update records what was held, so nothing is left unwritten and described() shows
    // the new name too.
    index.setHoldsRecentChanges(false);
    QVERIFY(index.update(&error));
    QVERIFY(!index.holdsUnwrittenChanges());
    QVERIFY(described(index).contains(dora));
}

void VCardCardIndexTest::searchFindsCandidates()
{
    VCardCardIndex index(path(QString()), indexPath(), s_keys, searchText());
    QString error;
    QVERIFY(index.update(&error));
    const auto uris = [](const QVector<VCardCardIndex::Card> &cards) {
        QStringList list;
        for (const VCardCardIndex::Card &card : cards) {
            list.append(card.uri);
        }
        return list;
    };
    // One matching word is enough: "cruz" is found in "ben cruz" and "eck" in "dora eck", and the
    // two cards come in URI order.
    QCOMPARE(uris(index.cards({QStringLiteral("cruz"), QStringLiteral("eck")}, {})),
             (QStringList{QStringLiteral("vcard:/home/both.vcf#ben"),
                          QStringLiteral("vcard:/top.vcf#dora")}));
    QCOMPARE(uris(index.cards({QStringLiteral("nobody")}, {})), QStringList());
    // A URI without a card is left out of the result rather than answered with an empty card.
    QCOMPARE(uris(index.cardsByUri(
                 {QStringLiteral("vcard:/top.vcf#dora"), QStringLiteral("vcard:/none.vcf#x")})),
             QStringList{QStringLiteral("vcard:/top.vcf#dora")});
    QCOMPARE(index.cardsWith(QStringLiteral("all-email")).size(), 4);
    // Not among s_keys: asking for such a key gives no cards instead of failing.
    QCOMPARE(index.cardsWith(QStringLiteral("birthday")).size(), 0);
}

// The index is scoped so that its object is gone before its file is deleted. A missing index file
// is an ordinary case and must give no warning, unlike the damaged ones in
// damagedIndexIsMadeAnew().
void VCardCardIndexTest::deletedIndexChangesNoAnswer()
{
    QStringList before;
    QString error;
    {
        VCardCardIndex index(path(QString()), indexPath(), s_keys, searchText());
        QVERIFY(index.update(&error));
        before = described(index);
    }
    QVERIFY(QFile::remove(indexPath()));
    AmityTest::WarningRecorder warnings("amity.vcard");
    VCardCardIndex index(path(QString()), indexPath(), s_keys, searchText());
    QVERIFY2(index.update(&error), qPrintable(error));
    QCOMPARE(described(index), before);
    QCOMPARE(warnings.warnings(), QStringList());
}

void VCardCardIndexTest::damagedIndexIsMadeAnew_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("not a database") << 0;
    QTest::newRow("another program's database") << 1;
    QTest::newRow("the index of another folder") << 2;
    QTest::newRow("cut short") << 3;
    QTest::newRow("list of files damaged") << 4;
}

void VCardCardIndexTest::damagedIndexIsMadeAnew()
{
    QFETCH(int, damage);
    QString error;
    QStringList expected;
    {
        VCardCardIndex index(path(QString()), indexPath(), s_keys, searchText());
        QVERIFY(index.update(&error));
        expected = described(index);
    }
    QVERIFY(QDir().mkpath(QFileInfo(indexPath()).absolutePath()));
    switch (damage) {
    // The whole file is overwritten, including the header by which SQLite knows its files. Leaving
    // the block closes the file and so writes it out.
    case 0: {
        QFile file(indexPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x5a'));
        break;
    }
    // A sound SQLite database that opens without error, but has none of the index's tables.
    case 1: {
        QVERIFY(QFile::remove(indexPath()));
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(indexPath());
        QVERIFY(db.open());
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE notes (text TEXT)"));
        db.close();
        break;
    }
    // A well-formed index, but of an empty folder. Its object ends before the copy is taken, and
    // the old file is removed first because QFile::copy() does not overwrite.
    case 2: {
        const QString other = m_dir->filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(other));
        {
            VCardCardIndex index(other, m_dir->filePath(QStringLiteral("other.sqlite")), s_keys,
                                 searchText());
            QVERIFY(index.update(&error));
        }
        QVERIFY(QFile::remove(indexPath()));
        QVERIFY(QFile::copy(m_dir->filePath(QStringLiteral("other.sqlite")), indexPath()));
        break;
    }
    // The beginning stays, so the file still starts as an SQLite database does, while the rest of
    // its content is gone.
    case 3:
        QVERIFY(::truncate(QFile::encodeName(indexPath()).constData(), 1024) == 0);
        break;
    // The database itself stays sound: just the records kept in its files table are replaced by
    // two bytes, so the damage shows when they are read, not when the file is opened.
    case 4: {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        db.setDatabaseName(indexPath());
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("UPDATE files SET records = x'0102'")));
        db.close();
        break;
    }
    default:
        break;
    }
    // Done out here because the QSqlDatabase objects of the blocks above must be gone first, or Qt
    // warns that the connection is still in use. For the rows that did not add these names, the
    // calls do nothing.
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    QSqlDatabase::removeDatabase(QStringLiteral("damage"));
    AmityTest::WarningRecorder warnings("amity.vcard");
    VCardCardIndex index(path(QString()), indexPath(), s_keys, searchText());
    index.setSettleTime(0);
    QVERIFY2(index.update(&error), qPrintable(error));
    QCOMPARE(described(index), expected);
    // One warning for the damage, and still one after the next update below: an index that was
    // made anew on each update would raise the count and read files again.
    QCOMPARE(warnings.warnings().size(), 1);
    // Made anew once: the next update trusts it again.
    QVERIFY(index.update(&error));
    QCOMPARE(index.filesRead(), 0);
    QCOMPARE(warnings.warnings().size(), 1);
}

void VCardCardIndexTest::concurrentUpdatesLoseNothing()
{
    // Enough files that the two updates overlap, in two folders.
    QVERIFY(QDir().mkpath(path(QStringLiteral("many"))));
    QStringList expected;
    for (int i = 0; i < 400; ++i) {
        const QByteArray n = QByteArray::number(i);
        QVERIFY(write(QStringLiteral("many/%1.vcf").arg(i),
                      card("m" + n, "Many " + n, "m" + n + "@example.org")));
    }
    QString error;
    {
        // An index made without any concurrency, in a file of its own, supplies the expected
        // lines: 400 cards from here and the 4 of init().
        VCardCardIndex reference(path(QString()), m_dir->filePath(QStringLiteral("ref.sqlite")),
                                 s_keys, searchText());
        QVERIFY(reference.update(&error));
        expected = described(reference);
    }
    QCOMPARE(expected.size(), 404);
    // Each thread has an index object, and so a connection, of its own, as
    // two processes would.
    std::promise<void> start;
    // Holds both threads back until each may start its update, so that one does not finish while
    // the other is still being created.
    const std::shared_future<void> started = start.get_future().share();
    std::atomic<int> succeeded{0};
    // Runs outside the test's thread, where a failed QVERIFY would merely leave this function. So
    // success is counted instead, atomically as both threads may count at once, and checked after
    // the joins.
    const auto update = [&] {
        VCardCardIndex index(path(QString()), indexPath(), s_keys, searchText());
        index.setSettleTime(0);
        QString threadError;
        started.wait();
        // Each thread must see all 404 cards after its own update, including those the other one
        // recorded.
        if (index.update(&threadError) && described(index).size() == 404) {
            ++succeeded;
        }
    };
    std::thread first(update);
    std::thread second(update);
    start.set_value();
    // Both joins come before the next check: a check that failed earlier would return with threads
    // still running, which ends the program.
    first.join();
    second.join();
    QCOMPARE(succeeded.load(), 2);
    VCardCardIndex index(path(QString()), indexPath(), s_keys, searchText());
    index.setSettleTime(0);
    QVERIFY(index.update(&error));
    // Nothing left to read means that the two updates recorded every file between them, and that
    // neither undid the other's work.
    QCOMPARE(index.filesRead(), 0);
    QCOMPARE(described(index), expected);
}

// A QCoreApplication is enough here, so the test needs no display.
QTEST_GUILESS_MAIN(VCardCardIndexTest)
#include "tst_vcardcardindex.moc"
