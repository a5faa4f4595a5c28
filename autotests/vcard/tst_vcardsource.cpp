// The vCard data source on real folders: loading, contact URIs, following changes
// on disk, editing, adding and deleting cards, and refusing anything outside the folder.
#include "vcardcontact.h"
#include "vcarddatasource.h"

#include <amity/abstractcontact.h>
#include <amity/allcontactsmonitor.h>
#include <amity/basepersonsdatasource.h>
#include <amity/contactmonitor.h>
#include <amity/pluginfactory.h>
#include <amity/pluginmetadata.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Amity::AbstractContact;
using Amity::AllContactsMonitor;

namespace
{

// Tests the vCard source directly, without a persons model on top. Each test fills a fresh folder,
// makes a source on it and takes its monitor, then compares the contacts, the signals and the
// bytes on disk. Changes come from outside, as files written, renamed, linked or removed, or
// through the source, as edits, additions and deletions. Small folders are complete as soon as the
// monitor is returned; large ones load in the background, and several tests run both ways with the
// same expectations. A sibling folder named "outside" holds what the source must neither read nor
// write.
QByteArray card(const QByteArray &body)
{
    return QByteArrayLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n") + body
        + QByteArrayLiteral("END:VCARD\r\n");
}

// A null contact gives an empty name, so a URI that was not found shows up as a failed comparison
// instead of a crash.
QString nameOf(const AbstractContact::Ptr &contact)
{
    return contact ? contact->customProperty(AbstractContact::NameProperty).toString() : QString();
}

QStringList sortedKeys(const QMap<QString, AbstractContact::Ptr> &contacts)
{
    QStringList keys = contacts.keys();
    keys.sort();
    return keys;
}

} // namespace

// The slots do not depend on one another: init() and cleanup() give each one, and each data row, a
// folder tree of its own.
class VCardSourceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pluginLoadsFromItsNamespace();
    void defaultFolderIsCreated();
    void unusableFolderFailsTheFirstFetch();
    void initialLoadSkipsWhatIsNoCard();
    void urisSurviveRestartAndEdit();
    void followsChangesOnDisk();
    void editWritesBackKeepingUnknownProperties();
    void editKeepsChangesOfOtherPrograms();
    void editRefusedForFileThatDoesNotParse();
    void addAndDeleteContacts();
    void refusedAdditionsAndDeletions_data();
    void refusedAdditionsAndDeletions();
    void outsideTheFolderIsRefused_data();
    void outsideTheFolderIsRefused();
    void fileSwappedForOutsideLinkIsNotWritten();
    void sampleAddressBooksLoadCleanly();
    void readersGiveWhatTheContactsGive();
    void readerKeepsTheCardOfItsMoment();
    void awkwardFilesAreReadOnceWithOneWarningEach_data();
    void awkwardFilesAreReadOnceWithOneWarningEach();
    void backgroundLoadReportsCardsInFolderOrder();
    void backgroundLoadLeavesAccessTimes();
    void hardLinksAreReadAsOneFile_data();
    void hardLinksAreReadAsOneFile();
    void hardLinkMadeAfterTheLoadAddsNothing_data();
    void hardLinkMadeAfterTheLoadAddsNothing();
    void watchesFoldersNotFiles();

private:
    QString folderPath(const QString &relativePath = QString()) const;
    QString outsidePath(const QString &relativePath) const;
    void writeFile(const QString &path, const QByteArray &data) const;
    // Writes a temporary file next to @p path and renames it over @p path, as editors do.
    void replaceFile(const QString &path, const QByteArray &data) const;
    QByteArray readFile(const QString &path) const;
    // Fills the folder "filler" with @p count one-card files, so that the
    // folder is large enough to be read in the background.
    void writeFillerFiles(int count) const;
    // The URIs of @p monitor's contacts, sorted, without those of the filler files.
    static QStringList urisWithoutFiller(AllContactsMonitor *monitor);
    std::unique_ptr<VCardDataSource> makeSource(const QString &folder = QString()) const;
    // The source's monitor once its first fetch is done.
    QSharedPointer<AllContactsMonitor> loadedMonitor(VCardDataSource *source) const;

    // Held by pointer so that it can be replaced for each test; letting go of it deletes the tree.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void VCardSourceTest::initTestCase()
{
    // The runner gives this process temporary XDG folders; test mode keeps even a
    // stray default-folder source away from anything real.
    QStandardPaths::setTestModeEnabled(true);
    // The spies keep signal arguments as QVariant, and the contact pointer has to be a registered
    // type to be stored there and taken out again.
    qRegisterMetaType<AbstractContact::Ptr>();
}

void VCardSourceTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // The tree has two siblings: "vcards", which the source is given, and "outside", one ".." away
    // from it.
    QVERIFY(QDir().mkpath(folderPath()));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("outside"))));
}

void VCardSourceTest::cleanup()
{
    // The test's own source and monitor are locals and already gone here, so nothing is watching
    // the tree while it is deleted.
    m_dir.reset();
}

QString VCardSourceTest::folderPath(const QString &relativePath) const
{
    const QString folder = m_dir->filePath(QStringLiteral("vcards"));
    // With no argument the folder itself is returned, without a slash at its end.
    return relativePath.isEmpty() ? folder : folder + QLatin1Char('/') + relativePath;
}

QString VCardSourceTest::outsidePath(const QString &relativePath) const
{
    return m_dir->filePath(QStringLiteral("outside/") + relativePath);
}

void VCardSourceTest::writeFile(const QString &path, const QByteArray &data) const
{
    // Creates the parent folders on the way, so a test can bring in a whole new sub-folder with
    // one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Opens the existing file and empties it: the file keeps its identity and only its contents
    // change, unlike in replaceFile().
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(data), qint64(data.size()));
}

void VCardSourceTest::replaceFile(const QString &path, const QByteArray &data) const
{
    // The extension is not .vcf, so the temporary file is no card file to the source, even if it
    // is seen before the rename.
    const QString temporary = path + QLatin1String(".part");
    writeFile(temporary, data);
    // rename() puts the new file over the old one in a single step; QFile::rename() would refuse
    // because the target exists.
    QCOMPARE(
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
}

void VCardSourceTest::writeFillerFiles(int count) const
{
    for (int i = 0; i < count; ++i) {
        // Number 7, for example, becomes vcard:/filler/7.vcf#filler-7. urisWithoutFiller() relies
        // on the folder's name to leave these out again.
        writeFile(folderPath(QStringLiteral("filler/%1.vcf").arg(i)),
                  card("UID:filler-" + QByteArray::number(i) + "\r\n"));
    }
}

QStringList VCardSourceTest::urisWithoutFiller(AllContactsMonitor *monitor)
{
    QStringList uris = sortedKeys(monitor->contacts());
    // remove_if() moves the URIs to keep to the front, and erase() cuts off what is left behind
    // them.
    uris.erase(std::remove_if(uris.begin(), uris.end(),
                              [](const QString &uri) {
                                  return uri.startsWith(QLatin1String("vcard:/filler/"));
                              }),
               uris.end());
    return uris;
}

QByteArray VCardSourceTest::readFile(const QString &path) const
{
    QFile file(path);
    // An unreadable file reads as empty, the same as a file with nothing in it.
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

std::unique_ptr<VCardDataSource> VCardSourceTest::makeSource(const QString &folder) const
{
    // The source has no parent, so the unique_ptr alone owns it. Its argument list holds just the
    // folder; an empty name stands for the test's own one.
    return std::make_unique<VCardDataSource>(
        nullptr, QVariantList{folder.isEmpty() ? folderPath() : folder});
}

QSharedPointer<AllContactsMonitor> VCardSourceTest::loadedMonitor(VCardDataSource *source) const
{
    // The folder is read when the monitor is made: consumers may read contacts() at once.
    QSharedPointer<AllContactsMonitor> monitor = source->allContactsMonitor();
    // Only notes the problem and does not wait, so this suits folders small enough to be read at
    // once. Tests of the background load take the monitor from the source themselves.
    if (!monitor->isInitialFetchComplete()) {
        qWarning() << "the first fetch is not complete";
    }
    return monitor;
}

void VCardSourceTest::pluginLoadsFromItsNamespace()
{
    writeFile(folderPath(QStringLiteral("one.vcf")), card("UID:p1\r\nFN:From Plugin\r\n"));
    // Takes the built plugin by its path in the build tree, so the test covers its metadata and
    // factory too, where the other tests construct the source directly.
    const Amity::PluginMetaData metaData(
        QStringLiteral(AMITY_BUILD_PLUGINDIR "/amity/datasource/amity_vcard.so"));
    QVERIFY(metaData.isValid());
    QCOMPARE(metaData.pluginId(), QStringLiteral("vcard"));

    // The arguments are those of makeSource(): no parent and the folder as the only entry.
    const auto result = Amity::PluginFactory::instantiatePlugin<Amity::BasePersonsDataSourceV2>(
        metaData, nullptr, QVariantList{folderPath()});
    QVERIFY2(result, qPrintable(result.errorString));
    // Made without a parent, the source is owned from here on by the unique_ptr. The monitor is
    // declared after it and therefore released before it.
    std::unique_ptr<Amity::BasePersonsDataSourceV2> source(result.plugin);
    QCOMPARE(source->dataSourceId(), QStringLiteral("vcard"));

    const QSharedPointer<AllContactsMonitor> monitor = source->allContactsMonitor();
    QVERIFY(monitor->isInitialFetchComplete());
    QVERIFY(monitor->initialFetchSuccess());
    const QString uri = QStringLiteral("vcard:/one.vcf#p1");
    QCOMPARE(monitor->contacts().keys(), QStringList{uri});
    // A contact URI leads back to its source through the scheme, so the scheme and the source's id
    // have to be the same word.
    QCOMPARE(QUrl(uri).scheme(), source->dataSourceId());
    QCOMPARE(nameOf(monitor->contacts().value(uri)), QStringLiteral("From Plugin"));
}

void VCardSourceTest::defaultFolderIsCreated()
{
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/amity/vcards");
    // The test proves nothing if the folder is there already, so it has to start in a data
    // location where no default-folder source has been.
    QVERIFY(!QFileInfo::exists(expected));
    // An empty argument list makes the source fall back to its default folder.
    VCardDataSource source(nullptr, QVariantList());
    QCOMPARE(source.folderPath(), expected);
    const QSharedPointer<AllContactsMonitor> monitor = loadedMonitor(&source);
    QVERIFY(monitor->initialFetchSuccess());
    // The folder exists by the time the first monitor is there. Being empty is no failure: the
    // fetch succeeds with no contacts.
    QVERIFY(QFileInfo(expected).isDir());
    QVERIFY(monitor->contacts().isEmpty());
}

void VCardSourceTest::unusableFolderFailsTheFirstFetch()
{
    const QString notAFolder = outsidePath(QStringLiteral("plain-file"));
    writeFile(notAFolder, "not a folder");
    // Set before the source is made, so the warning is caught whether it comes from the
    // constructor or from the first fetch.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("vCard folder.*plain-file")));
    const auto source = makeSource(notAFolder);
    const QSharedPointer<AllContactsMonitor> monitor = loadedMonitor(source.get());
    // Complete and successful are two separate answers: the fetch has to end even when the folder
    // cannot be used, or consumers would wait for it forever.
    QVERIFY(monitor->isInitialFetchComplete());
    QVERIFY(!monitor->initialFetchSuccess());
    QVERIFY(monitor->contacts().isEmpty());
}

void VCardSourceTest::initialLoadSkipsWhatIsNoCard()
{
    // The second card has no UID and is named by its place among all the cards of the file, not
    // among those without a UID: it is card-2.
    writeFile(folderPath(QStringLiteral("personal/friends.vcf")),
              card("UID:anna\r\nFN:Anna\r\n") + card("FN:No Uid\r\n"));
    writeFile(folderPath(QStringLiteral("personal/alone.vcf")), card("FN:Alone\r\n"));
    // The extension is matched whatever its letter case. The colons of the UID are percent-encoded
    // in the URI, so urn:uuid:1 becomes urn%3Auuid%3A1.
    writeFile(folderPath(QStringLiteral("work/deep/team.VCF")),
              "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:1\r\nFN:Deep\r\nEND:VCARD\r\n");
    writeFile(folderPath(QStringLiteral("broken.vcf")),
              card("UID:good\r\nFN:Good\r\n") + card("UID:bad\r\nthis line has no colon\r\n"));
    // Holds a proper card, so it is the extension alone that keeps it out; for the next file it is
    // the leading dot.
    writeFile(folderPath(QStringLiteral("notes.txt")), card("UID:txt\r\nFN:Not a vcf file\r\n"));
    writeFile(folderPath(QStringLiteral(".hidden.vcf")), card("UID:hidden\r\nFN:Hidden\r\n"));
    // Opening a FIFO for reading blocks until somebody writes to it. A source that took it for a
    // card file would hang the test here.
    QCOMPARE(::mkfifo(QFile::encodeName(folderPath(QStringLiteral("fifo.vcf"))).constData(), 0600),
             0);
    writeFile(outsidePath(QStringLiteral("elsewhere.vcf")), card("UID:out\r\nFN:Outside\r\n"));
    // On Unix QFile::link() makes a symbolic link. One points to a file outside the folder and the
    // next to a whole folder; neither may bring in the card behind it.
    QVERIFY(QFile::link(outsidePath(QStringLiteral("elsewhere.vcf")),
                        folderPath(QStringLiteral("link-out.vcf"))));
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("outside")),
                        folderPath(QStringLiteral("linked-folder"))));

    const auto source = makeSource();
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral(
            "Skipping part of the vCard file \".*/broken\\.vcf\" : \"line 9: content line")));
    const QSharedPointer<AllContactsMonitor> monitor = source->allContactsMonitor();
    QVERIFY(monitor->isInitialFetchComplete());
    QVERIFY(monitor->initialFetchSuccess());

    const QMap<QString, AbstractContact::Ptr> contacts = monitor->contacts();
    // Five URIs in all: nothing from the text file, the hidden file, the FIFO or the two links,
    // and no trace of the broken card.
    QCOMPARE(sortedKeys(contacts),
             (QStringList{QStringLiteral("vcard:/broken.vcf#good"),
                          QStringLiteral("vcard:/personal/alone.vcf#card-1"),
                          QStringLiteral("vcard:/personal/friends.vcf#anna"),
                          QStringLiteral("vcard:/personal/friends.vcf#card-2"),
                          QStringLiteral("vcard:/work/deep/team.VCF#urn%3Auuid%3A1")}));
    QCOMPARE(nameOf(contacts.value(QStringLiteral("vcard:/personal/friends.vcf#card-2"))),
             QStringLiteral("No Uid"));
    QCOMPARE(nameOf(contacts.value(QStringLiteral("vcard:/work/deep/team.VCF#urn%3Auuid%3A1"))),
             QStringLiteral("Deep"));
    const AbstractContact::Ptr good = contacts.value(QStringLiteral("vcard:/broken.vcf#good"));
    // A contact from a partly broken file is still of the editable kind; whether an edit is then
    // accepted is decided when it is written, see editRefusedForFileThatDoesNotParse().
    QVERIFY(dynamic_cast<Amity::AbstractEditableContact *>(good.data()));
    QVERIFY(good->customProperty(AbstractContact::VCardProperty)
                .toString()
                .contains(QLatin1String("FN:Good")));
}

void VCardSourceTest::urisSurviveRestartAndEdit()
{
    const QString file = folderPath(QStringLiteral("book.vcf"));
    // The slash and the space of the UID would be ambiguous in a URI and appear as %2F and %20.
    // The second card gets its key from its place.
    writeFile(file, card("UID:a/b c\r\nFN:With Uid\r\n") + card("FN:Without Uid\r\n"));
    const QStringList expected{QStringLiteral("vcard:/book.vcf#a%2Fb%20c"),
                               QStringLiteral("vcard:/book.vcf#card-2")};

    QSharedPointer<AllContactsMonitor> monitor;
    {
        const auto first = makeSource();
        // The first source is gone at the end of this block, so the second one has to arrive at
        // the same URIs from the files.
        QCOMPARE(sortedKeys(loadedMonitor(first.get())->contacts()), expected);
    }
    const auto source = makeSource();
    monitor = loadedMonitor(source.get());
    QCOMPARE(sortedKeys(monitor->contacts()), expected);
    // Keeps the contact pointers from before the edit, to check below that the same objects carry
    // the new contents.
    const QMap<QString, AbstractContact::Ptr> before = monitor->contacts();

    // Another program edits both cards: same URIs, same objects, new contents.
    QSignalSpy changed(monitor.data(), &AllContactsMonitor::contactChanged);
    QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
    QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
    writeFile(file,
              card("UID:a/b c\r\nFN:Renamed With\r\nNOTE:new\r\n")
                  + card("FN:Renamed Without\r\n"));
    // Waits for both signals, then checks that neither card was taken for a removed one and a new
    // one.
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(added.count(), 0);
    QCOMPARE(removed.count(), 0);
    for (const QList<QVariant> &signal : qAsConst(changed)) {
        const QString uri = signal.at(0).toString();
        QVERIFY(expected.contains(uri));
        // Consumers hold on to contact objects, so a change must arrive on the object they already
        // have and not on a new one.
        QCOMPARE(signal.at(1).value<AbstractContact::Ptr>().data(), before.value(uri).data());
    }
    QCOMPARE(nameOf(before.value(expected.at(0))), QStringLiteral("Renamed With"));
    QCOMPARE(nameOf(before.value(expected.at(1))), QStringLiteral("Renamed Without"));
    // The shared pointers compare by address, so equal maps mean the same URIs with the very same
    // objects.
    QCOMPARE(monitor->contacts(), before);
}

void VCardSourceTest::followsChangesOnDisk()
{
    const auto source = makeSource();
    const QSharedPointer<AllContactsMonitor> monitor = loadedMonitor(source.get());
    QVERIFY(monitor->contacts().isEmpty());
    // These three spies count over the whole test: at the end there have been three cards added
    // and the same three removed.
    QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
    QSignalSpy changed(monitor.data(), &AllContactsMonitor::contactChanged);
    QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
    const QString file = folderPath(QStringLiteral("live.vcf"));
    const QString uri = QStringLiteral("vcard:/live.vcf#live-1");

    // A new file.
    writeFile(file, card("UID:live-1\r\nFN:First\r\n"));
    QVERIFY(added.wait());
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.first().at(0).toString(), uri);
    // Kept for the steps below, which check that rewriting and replacing the file both update this
    // object.
    const AbstractContact::Ptr contact = added.first().at(1).value<AbstractContact::Ptr>();
    QCOMPARE(nameOf(contact), QStringLiteral("First"));

    // Rewritten in place, with the same size.
    writeFile(file, card("UID:live-1\r\nFN:Frist\r\n"));
    // "First" and "Frist" have the same number of letters, so a look at the file size alone would
    // not reveal this change.
    QVERIFY(changed.wait());
    QCOMPARE(changed.first().at(0).toString(), uri);
    QCOMPARE(changed.first().at(1).value<AbstractContact::Ptr>().data(), contact.data());
    QCOMPARE(nameOf(contact), QStringLiteral("Frist"));

    // Replaced by renaming a new file over it; a second card appears with it.
    replaceFile(file,
                card("UID:live-1\r\nFN:Third\r\n") + card("UID:live-2\r\nFN:Second Card\r\n"));
    // The second change after "Frist"; the rename has to count as a change of the known card, not
    // as a removal and an addition.
    QTRY_COMPARE(changed.count(), 2);
    QTRY_COMPARE(added.count(), 2);
    QCOMPARE(nameOf(contact), QStringLiteral("Third"));
    QCOMPARE(monitor->contacts().value(uri).data(), contact.data());
    QCOMPARE(added.at(1).at(0).toString(), QStringLiteral("vcard:/live.vcf#live-2"));

    // A card removed from the file; the file is still watched after the rename.
    writeFile(file, card("UID:live-2\r\nFN:Second Card\r\n"));
    QVERIFY(removed.wait());
    QCOMPARE(removed.first().at(0).toString(), uri);
    // The contact is gone from the map although its file still exists and still holds the other
    // card.
    QVERIFY(!monitor->contacts().contains(uri));

    // A new folder with a file in it.
    writeFile(folderPath(QStringLiteral("new/folder/more.vcf")), card("UID:more\r\nFN:More\r\n"));
    // Both folder levels are made and filled at one go, perhaps before a watch on the outer one is
    // in place, so the source has to look into a folder it has just found.
    QTRY_COMPARE(added.count(), 3);
    QCOMPARE(added.at(2).at(0).toString(), QStringLiteral("vcard:/new/folder/more.vcf#more"));
    // ... which is watched too.
    writeFile(folderPath(QStringLiteral("new/folder/more.vcf")),
              card("UID:more\r\nFN:Much More\r\n"));
    QTRY_COMPARE(
        nameOf(monitor->contacts().value(QStringLiteral("vcard:/new/folder/more.vcf#more"))),
        QStringLiteral("Much More"));

    // Files deleted.
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir(folderPath(QStringLiteral("new"))).removeRecursively());
    // The three are live-1, dropped by the rewrite above, live-2, which went with its file, and
    // the card in the deleted folder.
    QTRY_COMPARE(removed.count(), 3);
    QVERIFY(monitor->contacts().isEmpty());
}

void VCardSourceTest::editWritesBackKeepingUnknownProperties()
{
    const QString file = folderPath(QStringLiteral("edit.vcf"));
    // Follows the edited card in the same file and has to come through each write unchanged.
    const QByteArray other = card("UID:other\r\nFN:Other\r\nX-OTHER:untouched\r\n");
    // Has what a writer that builds cards anew would lose: a parameter without special meaning, a
    // grouped property, a line folded at an unusual place and a blank line between two cards.
    const QByteArray original =
        card("UID:me\r\n"
             "FN:Old Name\r\n"
             "N:Name;Old;;;\r\n"
             "X-SOCIALPROFILE;TYPE=twitter;x-user=me:https://example.org/me\r\n"
             "item1.X-ABLabel:_$!<Anniversary>!$_\r\n"
             "NOTE:a note that its writer folded at a point of its\r\n"
             "  own choosing\r\n")
        + "\r\n" + other;
    writeFile(file, original);
    const auto source = makeSource();
    const QSharedPointer<AllContactsMonitor> monitor = loadedMonitor(source.get());
    const QString uri = QStringLiteral("vcard:/edit.vcf#me");
    const AbstractContact::Ptr contact = monitor->contacts().value(uri);
    QVERIFY(contact);
    auto *editable = dynamic_cast<Amity::AbstractEditableContact *>(contact.data());
    QVERIFY(editable);
    // The monitor of a single contact and the one for all contacts hand out the same object, so an
    // edit shows in both.
    const QSharedPointer<Amity::ContactMonitor> single = source->contactMonitor(uri);
    QCOMPARE(single->contact().data(), contact.data());

    QSignalSpy changed(monitor.data(), &AllContactsMonitor::contactChanged);
    QSignalSpy singleChanged(single.data(), &Amity::ContactMonitor::contactChanged);
    QVERIFY(editable->setCustomProperty(AbstractContact::NameProperty, QStringLiteral("New Name")));
    // The change is visible and announced at once, on the same object.
    QCOMPARE(nameOf(contact), QStringLiteral("New Name"));
    // Compared without running the event loop: the signal has to be sent from within
    // setCustomProperty().
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toString(), uri);
    QCOMPARE(changed.first().at(1).value<AbstractContact::Ptr>().data(), contact.data());
    QCOMPARE(singleChanged.count(), 1);

    // Only the FN line is replaced in the expected bytes. The N line keeps its old parts, as
    // setting the name does not touch it.
    QByteArray expected = original;
    expected.replace("FN:Old Name\r\n", "FN:New Name\r\n");
    QCOMPARE(readFile(file), expected);

    // The first address of the list also becomes the contact's single e-mail address, as checked
    // below.
    QVERIFY(editable->setCustomProperty(
        AbstractContact::AllEmailsProperty,
        QStringList{QStringLiteral("me@example.org"), QStringLiteral("me@work.example")}));
    QVERIFY(editable->setCustomProperty(AbstractContact::GroupsProperty,
                                        QStringList{QStringLiteral("Friends")}));
    QCOMPARE(contact->customProperty(AbstractContact::EmailProperty).toString(),
             QStringLiteral("me@example.org"));
    QVERIFY(readFile(file).contains(
        "X-SOCIALPROFILE;TYPE=twitter;x-user=me:https://example.org/me\r\n"));
    // Two writes that made the first card longer have only moved the second one along.
    QVERIFY(readFile(file).endsWith(other));
    // The whole card text can be read as a property but not set; the call is refused.
    QVERIFY(!editable->setCustomProperty(AbstractContact::VCardProperty,
                                         QStringLiteral("BEGIN:VCARD")));

    // The file, replaced by each write, is still followed when another program edits it in place.
    QByteArray outside = readFile(file);
    outside.replace("FN:New Name\r\n", "FN:Outside Name\r\n");
    writeFile(file, outside);
    // An edit through the source replaces the file, so a watch on the old file itself would have
    // gone with it. The in-place change that follows must still be noticed.
    QTRY_COMPARE(nameOf(contact), QStringLiteral("Outside Name"));
    // Sets the name back, since the restarted source below is expected to read "New Name".
    QVERIFY(editable->setCustomProperty(AbstractContact::NameProperty, QStringLiteral("New Name")));

    // Another process (a new source) reads what was written, under the same URI.
    const auto restarted = makeSource();
    // The monitor is a temporary here; the shared pointer keeps the contact for the checks after
    // it.
    const AbstractContact::Ptr reread = loadedMonitor(restarted.get())->contacts().value(uri);
    QVERIFY(reread);
    QCOMPARE(nameOf(reread), QStringLiteral("New Name"));
    QCOMPARE(reread->customProperty(AbstractContact::AllEmailsProperty).toList().size(), 2);
    QCOMPARE(reread->customProperty(AbstractContact::GroupsProperty).toStringList(),
             QStringList{QStringLiteral("Friends")});
}

void VCardSourceTest::editKeepsChangesOfOtherPrograms()
{
    const QString file = folderPath(QStringLiteral("shared.vcf"));
    // Two cards in one file, so that writing one of them from stale data would undo a change to
    // the other.
    writeFile(file, card("UID:one\r\nFN:One\r\n") + card("UID:two\r\nFN:Two\r\n"));
    const auto source = makeSource();
    const QSharedPointer<AllContactsMonitor> monitor = loadedMonitor(source.get());
    const AbstractContact::Ptr one =
        monitor->contacts().value(QStringLiteral("vcard:/shared.vcf#one"));
    QVERIFY(one);

    // Another program changes the second card; before the source has noticed, the first is edited
    // here.
    writeFile(file,
              card("UID:one\r\nFN:One\r\n") + card("UID:two\r\nFN:Two Changed Elsewhere\r\n"));
    // The event loop has not run since the file was rewritten, so the source cannot have been told
    // of it. It has to read the file again before writing, or the other card would fall back to
    // "Two".
    QVERIFY(static_cast<Amity::AbstractEditableContact *>(one.data())
                ->setCustomProperty(QStringLiteral("title"), QStringLiteral("Editor")));
    // Holds both changes: the new TITLE line stands at the end of its card and the second card has
    // the other program's name.
    QCOMPARE(readFile(file),
             card("UID:one\r\nFN:One\r\nTITLE:Editor\r\n")
                 + card("UID:two\r\nFN:Two Changed Elsewhere\r\n"));
    // The source's own write must not hide the other program's change: it still has to reach the
    // second contact.
    QTRY_COMPARE(nameOf(monitor->contacts().value(QStringLiteral("vcard:/shared.vcf#two"))),
                 QStringLiteral("Two Changed Elsewhere"));
}

void VCardSourceTest::editRefusedForFileThatDoesNotParse()
{
    const QString file = folderPath(QStringLiteral("half.vcf"));
    // The first card is fine and the second has a line without a colon, so the file loads in part.
    const QByteArray original =
        card("UID:fine\r\nFN:Fine\r\n") + card("UID:broken\r\nno colon\r\n");
    writeFile(file, original);
    const auto source = makeSource();
    // The warning of the load; the two refusals below bring warnings of their own.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("Skipping part of the vCard file.*half\\.vcf")));
    const QSharedPointer<AllContactsMonitor> monitor = loadedMonitor(source.get());
    const AbstractContact::Ptr fine =
        monitor->contacts().value(QStringLiteral("vcard:/half.vcf#fine"));
    QVERIFY(fine);
    QCOMPARE(monitor->contacts().size(), 1);

    // Each ignoreMessage() covers one message, so it is set again before the deletion.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("Not changing the vCard file.*half\\.vcf")));
    // The card itself could be written, but the file around it was not fully understood, so the
    // edit is refused as a whole.
    QVERIFY(!static_cast<Amity::AbstractEditableContact *>(fine.data())
                 ->setCustomProperty(AbstractContact::NameProperty, QStringLiteral("Changed")));
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("Not changing the vCard file.*half\\.vcf")));
    QVERIFY(!source->deleteContact(QStringLiteral("vcard:/half.vcf#fine")));
    // A refused edit must not show in the contact either, or memory and disk would differ.
    QCOMPARE(nameOf(fine), QStringLiteral("Fine"));
    QCOMPARE(readFile(file), original);
}

void VCardSourceTest::addAndDeleteContacts()
{
    const QString shared = folderPath(QStringLiteral("shared.vcf"));
    // A colon inside a quoted parameter and a folded value: a parser that wrote this card anew
    // could easily change its bytes.
    const QByteArray keep = card("UID:keep\r\nFN:Keep\r\nX-ODD;X-P=\"a:b\":folded\r\n value\r\n");
    // The blank line between the cards belongs to neither of them; see what is left of it after
    // the deletion below.
    writeFile(shared, card("UID:gone\r\nFN:Gone\r\n") + "\r\n" + keep);
    const auto source = makeSource();
    const QSharedPointer<AllContactsMonitor> monitor = loadedMonitor(source.get());
    QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
    QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);

    // Keys with a single value and keys with a list, each of which has to find its line in the new
    // card.
    QVERIFY(source->addContact(
        {{AbstractContact::NameProperty, QStringLiteral("Zoë Added")},
         {AbstractContact::AllEmailsProperty, QStringList{QStringLiteral("zoe@example.org")}},
         {AbstractContact::AllPhoneNumbersProperty, QStringList{QStringLiteral("+1 555 0100")}},
         {AbstractContact::GroupsProperty, QStringList{QStringLiteral("New")}}}));
    QCOMPARE(added.count(), 1);
    // The source picks file name and UID, so the test learns the URI from the signal.
    const QString uri = added.first().at(0).toString();
    const AbstractContact::Ptr contact = added.first().at(1).value<AbstractContact::Ptr>();
    QVERIFY(uri.startsWith(QLatin1String("vcard:/")));
    QCOMPARE(nameOf(contact), QStringLiteral("Zoë Added"));
    QCOMPARE(contact->customProperty(AbstractContact::EmailProperty).toString(),
             QStringLiteral("zoe@example.org"));
    QCOMPARE(contact->customProperty(AbstractContact::PhoneNumberProperty).toString(),
             QStringLiteral("+1 555 0100"));
    QVERIFY(!contact->customProperty(QStringLiteral("uid")).toString().isEmpty());
    // The UID made for a new card needs no percent-encoding, so the part after the # is the UID as
    // it stands.
    QVERIFY(
        uri.endsWith(QLatin1Char('#') + contact->customProperty(QStringLiteral("uid")).toString()));
    QCOMPARE(monitor->contacts().value(uri).data(), contact.data());
    // Takes the path from the URI: section() cuts at the #, and mid(7) drops the seven characters
    // of "vcard:/". So vcard:/x.vcf#k would give x.vcf.
    const QByteArray written = readFile(folderPath(uri.section(QLatin1Char('#'), 0, 0).mid(7)));
    QVERIFY2(written.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:"), written.constData());
    // The structured name is derived from the full one: the last word becomes the family name and
    // what stands before it the given name.
    QVERIFY2(written.contains("\r\nN:Added;Zoë;;;\r\n"), written.constData());

    // Each new contact gets its own file and UID.
    QVERIFY(
        source->addContact({{AbstractContact::EmailProperty, QStringLiteral("only@example.org")}}));
    QCOMPARE(added.count(), 2);
    const AbstractContact::Ptr second = added.at(1).at(1).value<AbstractContact::Ptr>();
    // Without a name, the e-mail address serves as the name of the card.
    QCOMPARE(nameOf(second), QStringLiteral("only@example.org"));
    QVERIFY(second->customProperty(QStringLiteral("uid"))
            != contact->customProperty(QStringLiteral("uid")));
    // shared.vcf and one file for each of the two additions.
    QCOMPARE(QDir(folderPath()).entryList({QStringLiteral("*.vcf")}).size(), 3);

    // Deleting a contact of its own file removes the file.
    QVERIFY(source->deleteContact(uri));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().at(0).toString(), uri);
    // Back to two: with its only card gone the file is deleted and not left behind empty.
    QCOMPARE(QDir(folderPath()).entryList({QStringLiteral("*.vcf")}).size(), 2);

    // Deleting one card of several leaves the others byte for byte.
    QVERIFY(source->deleteContact(QStringLiteral("vcard:/shared.vcf#gone")));
    QCOMPARE(removed.count(), 2);
    // Just the lines of the deleted card are cut out. The blank line that followed it stays and
    // now opens the file.
    QCOMPARE(readFile(shared), QByteArray("\r\n") + keep);
    QVERIFY(monitor->contacts().contains(QStringLiteral("vcard:/shared.vcf#keep")));
}

void VCardSourceTest::refusedAdditionsAndDeletions_data()
{
    // A row with an empty deleteUri tries to add the properties; the others try to delete that
    // URI. The warning is the text the source has to give as its reason.
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QString>("deleteUri");
    QTest::addColumn<QString>("warning");

    // A title alone gives neither a name nor anything to derive one from.
    QTest::newRow("nothing to name the card by")
        << QVariantMap{{QStringLiteral("title"), QStringLiteral("Boss")}} << QString()
        << QStringLiteral("without a name");
    // The name would do, but one key that has no place in a card refuses the whole addition, so
    // nothing is dropped silently.
    QTest::newRow("key a card cannot store")
        << QVariantMap{{AbstractContact::NameProperty, QStringLiteral("X")},
                       {AbstractContact::PresenceProperty, QStringLiteral("available")}}
        << QString() << QStringLiteral("vCard files cannot store");
    // Here the key is known and the value does not fit it.
    QTest::newRow("value a card cannot store")
        << QVariantMap{{AbstractContact::NameProperty, QStringLiteral("X")},
                       {QStringLiteral("birthday"), QStringLiteral("not a date")}}
        << QString() << QStringLiteral("cannot store");
    // The file is accepted and searched, so the reason differs from the next two rows, where the
    // URI itself is turned down.
    QTest::newRow("unknown card of a known file")
        << QVariantMap() << QStringLiteral("vcard:/known.vcf#nobody") << QStringLiteral("No card");
    QTest::newRow("unknown file") << QVariantMap() << QStringLiteral("vcard:/unknown.vcf#k")
                                  << QStringLiteral("Refusing the contact URI");
    QTest::newRow("uri of another source") << QVariantMap() << QStringLiteral("othersource:?item=1")
                                           << QStringLiteral("Refusing the contact URI");
}

void VCardSourceTest::refusedAdditionsAndDeletions()
{
    QFETCH(QVariantMap, properties);
    QFETCH(QString, deleteUri);
    QFETCH(QString, warning);

    const QByteArray known = card("UID:k\r\nFN:Known\r\n");
    writeFile(folderPath(QStringLiteral("known.vcf")), known);
    const auto source = makeSource();
    const QSharedPointer<AllContactsMonitor> monitor = loadedMonitor(source.get());
    QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
    QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);

    // The texts are meant literally, so they are escaped before they serve as a pattern.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    if (deleteUri.isEmpty()) {
        QVERIFY(!source->addContact(properties));
    } else {
        QVERIFY(!source->deleteContact(deleteUri));
    }
    QCOMPARE(added.count(), 0);
    QCOMPARE(removed.count(), 0);
    // A refusal may leave neither a half-made card nor a changed file: the listing shows the one
    // file from before, and its bytes are the same.
    QCOMPARE(QDir(folderPath()).entryList(QDir::Files), QStringList{QStringLiteral("known.vcf")});
    QCOMPARE(readFile(folderPath(QStringLiteral("known.vcf"))), known);
}

void VCardSourceTest::outsideTheFolderIsRefused_data()
{
    // Qt Test collects the rows before init() runs, when there is no folder yet. A row that needs
    // the folder's path therefore carries %1, which the test fills in.
    QTest::addColumn<QString>("uri");

    // One step up from "vcards" leads to its sibling "outside", where a file with a matching card
    // really exists.
    QTest::newRow("dot-dot") << QStringLiteral("vcard:/../outside/victim.vcf#v");
    // %2E is an encoded dot, so the check has to look at the decoded path.
    QTest::newRow("encoded dot-dot") << QStringLiteral("vcard:/%2E%2E/outside/victim.vcf#v");
    // Goes into "sub" and then up twice, which ends one level above the folder although the path
    // does not begin with dots.
    QTest::newRow("dot-dot in the middle")
        << QStringLiteral("vcard:/sub/../../outside/victim.vcf#v");
    QTest::newRow("dot segment") << QStringLiteral("vcard:/./link.vcf#v");
    QTest::newRow("absolute path") << QStringLiteral("vcard://%1/outside/victim.vcf#v");
    // %2F decodes to a slash, which puts an absolute path behind the first one.
    QTest::newRow("encoded absolute path") << QStringLiteral("vcard:/%2F%1/outside/victim.vcf#v");
    QTest::newRow("empty segment") << QStringLiteral("vcard:/sub//victim.vcf#v");
    QTest::newRow("link to a file outside") << QStringLiteral("vcard:/link.vcf#v");
    // The file name itself is harmless here; the link is one of the folders on the way to it.
    QTest::newRow("file in a linked folder") << QStringLiteral("vcard:/linked/victim.vcf#v");
    QTest::newRow("other scheme") << QStringLiteral("file://%1/outside/victim.vcf#v");
    QTest::newRow("not a vcf file") << QStringLiteral("vcard:/notes.txt#v");
    // The file exists and has a card, so it is the absent key that must be refused, not guessed.
    QTest::newRow("no card key") << QStringLiteral("vcard:/inside.vcf");
    QTest::newRow("empty") << QString();
}

void VCardSourceTest::outsideTheFolderIsRefused()
{
    QFETCH(QString, uri);
    // Rows without %1 must not go through arg(), which would take the %2 of %2E for a place
    // marker. With both present it replaces the lowest number, so %2F next to %1 stays as it is.
    if (uri.contains(QLatin1String("%1"))) {
        uri = uri.arg(m_dir->path());
    }
    // The same card with the key v lies behind each of the names below, so a URI that slipped
    // through would find something to delete.
    const QByteArray victim = card("UID:v\r\nFN:Victim\r\n");
    writeFile(outsidePath(QStringLiteral("victim.vcf")), victim);
    writeFile(folderPath(QStringLiteral("notes.txt")), victim);
    writeFile(folderPath(QStringLiteral("inside.vcf")), victim);
    QVERIFY(QFile::link(outsidePath(QStringLiteral("victim.vcf")),
                        folderPath(QStringLiteral("link.vcf"))));
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("outside")),
                        folderPath(QStringLiteral("linked"))));

    const auto source = makeSource();
    const QSharedPointer<AllContactsMonitor> monitor = loadedMonitor(source.get());
    // The first load already leaves out the text file and what the two links lead to.
    QCOMPARE(monitor->contacts().keys(), QStringList{QStringLiteral("vcard:/inside.vcf#v")});

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("Refusing the contact URI")));
    QVERIFY(!source->deleteContact(uri));
    // None of the three files may differ, whichever of them the URI was aimed at.
    QCOMPARE(readFile(outsidePath(QStringLiteral("victim.vcf"))), victim);
    QCOMPARE(readFile(folderPath(QStringLiteral("notes.txt"))), victim);
    QCOMPARE(readFile(folderPath(QStringLiteral("inside.vcf"))), victim);
    // A write that replaced the link with a plain file would leave the victim alone and still be
    // wrong, so the link itself is checked.
    QVERIFY(QFileInfo(folderPath(QStringLiteral("link.vcf"))).isSymLink());
}

void VCardSourceTest::fileSwappedForOutsideLinkIsNotWritten()
{
    const QByteArray victim = card("UID:v\r\nFN:Victim\r\n");
    writeFile(outsidePath(QStringLiteral("victim.vcf")), victim);
    const QString file = folderPath(QStringLiteral("swap.vcf"));
    // The same bytes as the file outside: after the swap the card would be found through the link,
    // so just a check of the path can stop the edit.
    writeFile(file, victim);
    const auto source = makeSource();
    const QSharedPointer<AllContactsMonitor> monitor = loadedMonitor(source.get());
    const AbstractContact::Ptr contact =
        monitor->contacts().value(QStringLiteral("vcard:/swap.vcf#v"));
    QVERIFY(contact);
    QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);

    // The event loop does not run between the swap and the edit. The source still holds the
    // contact, so what the path leads to has to be checked again at the moment of writing.
    QVERIFY(QFile::remove(file));
    QVERIFY(QFile::link(outsidePath(QStringLiteral("victim.vcf")), file));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("Refusing the contact URI.*swap\\.vcf")));
    // Both the return value and the bytes of the outside file, read next, have to show that
    // nothing was written.
    QVERIFY(!static_cast<Amity::AbstractEditableContact *>(contact.data())
                 ->setCustomProperty(AbstractContact::NameProperty, QStringLiteral("Hijacked")));
    QCOMPARE(readFile(outsidePath(QStringLiteral("victim.vcf"))), victim);
    // The link is not followed when the folder is read again either.
    QVERIFY(removed.wait());
    // With the link in its place, the path no longer counts as a card file and its contact goes.
    QVERIFY(monitor->contacts().isEmpty());
}

namespace
{
// Shared by the tests that count warnings, so each clears it before it installs the handler.
QStringList s_vcardWarnings;
// The handler that was installed before; it still gets each message, and the tests put it back
// when they are done.
QtMessageHandler s_previousHandler = nullptr;
// A large folder is scanned on a thread of the source's own, which warns from there.
QMutex s_vcardWarningsMutex;

void recordVCardWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Takes messages of the source's own logging category only, so that those of Qt or the test do
    // not count. qstrcmp() copes with a category that is null.
    if (type >= QtWarningMsg && qstrcmp(context.category, "amity.vcard") == 0) {
        // Held for the append alone and released before the message is passed on.
        const QMutexLocker locker(&s_vcardWarningsMutex);
        s_vcardWarnings.append(message);
    }
    s_previousHandler(type, context, message);
}
} // namespace

namespace
{

// Equal values of a contact property; images are compared by their pixels.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // If just one side is an image the values differ, and value<QImage>() is not asked to convert
    // the other.
    if (a.userType() == QMetaType::QImage || b.userType() == QMetaType::QImage) {
        return a.userType() == b.userType() && a.value<QImage>() == b.value<QImage>();
    }
    return a == b;
}

} // namespace

// A reader, run on another thread, gives every key what customProperty()
// gives, whether the contact has read the name and the picture already or not.
void VCardSourceTest::readersGiveWhatTheContactsGive()
{
    const QString samples = QStringLiteral(AMITY_TEST_SOURCEDIR "/../../examples/addressbooks");
    // The examples may be left out of a source tree; the test is then reported as skipped, not
    // failed.
    if (!QFileInfo(samples + QLatin1String("/personal")).isDir()) {
        QSKIP("the sample address books are not there");
    }
    // Mixes properties with one value, with lists, the picture and the raw card. The last key is
    // unknown on purpose: reader and contact have to agree on that answer too.
    const QStringList keys{AbstractContact::NameProperty,
                           AbstractContact::EmailProperty,
                           AbstractContact::AllEmailsProperty,
                           AbstractContact::PhoneNumberProperty,
                           AbstractContact::AllPhoneNumbersProperty,
                           AbstractContact::PictureProperty,
                           AbstractContact::GroupsProperty,
                           AbstractContact::VCardProperty,
                           QStringLiteral("uid"),
                           QStringLiteral("nickname"),
                           QStringLiteral("organization"),
                           QStringLiteral("birthday"),
                           QStringLiteral("all-address"),
                           QStringLiteral("all-url"),
                           QStringLiteral("no-such-key")};
    const auto source = makeSource(samples);
    const QMap<QString, AbstractContact::Ptr> contacts = loadedMonitor(source.get())->contacts();
    QVERIFY(!contacts.isEmpty());
    // The second round reads contacts that have read their names and pictures.
    for (int round = 0; round < 2; ++round) {
        std::vector<AbstractContact::PropertyReader> readers;
        // Two readers for each contact, one after the other: contact n has its full reader at
        // index 2n and its short one at 2n + 1.
        for (const AbstractContact::Ptr &contact : contacts) {
            readers.push_back(contact->propertyReader(keys));
            // Just the name and the e-mail addresses, as a listing asks.
            readers.push_back(contact->propertyReader(
                {AbstractContact::NameProperty, AbstractContact::AllEmailsProperty}));
        }
        // Sized beforehand, so the thread only fills slots that exist and the vector does not move
        // while it runs.
        std::vector<QVariantList> values(readers.size());
        // Joined at once: the readers run on another thread but not alongside this one, and the
        // values are complete when they are compared.
        std::thread([&] {
            for (size_t i = 0; i < readers.size(); ++i) {
                values[i] = readers[i]();
            }
        }).join();
        size_t i = 0;
        // The map has not changed since the readers were made, so walking it again in steps of two
        // meets the same contacts.
        for (auto it = contacts.cbegin(); it != contacts.cend(); ++it, i += 2) {
            const AbstractContact::Ptr &contact = it.value();
            QCOMPARE(values[i].size(), keys.size());
            for (qsizetype k = 0; k < keys.size(); ++k) {
                // In the first round these calls come after the readers have run, so the readers
                // worked on contacts nobody had asked yet. The calls then make the contacts read
                // their names and pictures for the second round.
                QVERIFY2(sameValue(values[i].at(k), contact->customProperty(keys.at(k))),
                         qPrintable(it.key() + QLatin1Char(' ') + keys.at(k)));
            }
            QCOMPARE(values[i + 1],
                     (QVariantList{contact->customProperty(AbstractContact::NameProperty),
                                   contact->customProperty(AbstractContact::AllEmailsProperty)}));
        }
    }
}

void VCardSourceTest::readerKeepsTheCardOfItsMoment()
{
    writeFile(folderPath(QStringLiteral("two.vcf")),
              card("UID:a\r\nFN:Ann\r\nEMAIL:ann@example.org\r\n") + card("UID:b\r\nFN:Bo\r\n"));
    auto source = makeSource();
    const AbstractContact::Ptr contact =
        loadedMonitor(source.get())->contacts().value(QStringLiteral("vcard:/two.vcf#a"));
    QVERIFY(contact);
    const QStringList keys{AbstractContact::NameProperty, AbstractContact::EmailProperty};
    // Taken before the edit but not run yet; the one made after the edit asks for the same keys.
    const AbstractContact::PropertyReader before = contact->propertyReader(keys);
    auto *editable = dynamic_cast<Amity::AbstractEditableContact *>(contact.data());
    QVERIFY(editable->setCustomProperty(AbstractContact::NameProperty, QStringLiteral("Anna")));
    const AbstractContact::PropertyReader after = contact->propertyReader(keys);
    // The source goes before either reader has run, so a reader must carry what it needs with it.
    source.reset();
    // The reader from before the edit still gives the old name, although the contact had the new
    // one by then.
    QCOMPARE(before(), (QVariantList{QStringLiteral("Ann"), QStringLiteral("ann@example.org")}));
    QCOMPARE(after(), (QVariantList{QStringLiteral("Anna"), QStringLiteral("ann@example.org")}));
}

void VCardSourceTest::sampleAddressBooksLoadCleanly()
{
    const QString samples = QStringLiteral(AMITY_TEST_SOURCEDIR "/../../examples/addressbooks");
    if (!QFileInfo(samples + QLatin1String("/personal")).isDir()) {
        QSKIP("the sample address books are not there");
    }
    s_vcardWarnings.clear();
    // Installed before the source is made, so that a warning from its very start is recorded as
    // well.
    s_previousHandler = qInstallMessageHandler(recordVCardWarnings);
    const auto source = makeSource(samples);
    const QSharedPointer<AllContactsMonitor> monitor = loadedMonitor(source.get());
    // Put back before the first check, since a failing check leaves the method at once.
    qInstallMessageHandler(s_previousHandler);
    QVERIFY2(s_vcardWarnings.isEmpty(), qPrintable(s_vcardWarnings.join(QLatin1Char('\n'))));
    QVERIFY(monitor->initialFetchSuccess());

    const QMap<QString, AbstractContact::Ptr> contacts = monitor->contacts();
    QVERIFY2(contacts.size() >= 200, qPrintable(QString::number(contacts.size())));
    // For each name, the address books it occurs in, to count the persons who are in more than
    // one.
    QHash<QString, QSet<QString>> booksByName;
    QSet<QString> lowerCaseNames;
    QSet<QString> names;
    int pictures = 0;
    for (auto it = contacts.cbegin(); it != contacts.cend(); ++it) {
        const QString name = nameOf(it.value());
        QVERIFY2(!name.isEmpty(), qPrintable(it.key()));
        // Split at the slashes, the URI vcard:/personal/x.vcf#k has "vcard:" as part 0 and
        // "personal" as part 1, the name of the book.
        booksByName[name].insert(it.key().section(QLatin1Char('/'), 1, 1));
        names.insert(name);
        lowerCaseNames.insert(name.toLower());
        // A contact without a usable picture gives a value of another type, so the type alone
        // decides.
        if (it.value()->customProperty(AbstractContact::PictureProperty).userType()
            == QMetaType::QImage) {
            ++pictures;
        }
    }
    int inBothBooks = 0;
    for (const QSet<QString> &books : qAsConst(booksByName)) {
        // The set holds a book once, so several cards of one name in the same book do not count as
        // two books.
        inBothBooks += books.size() > 1 ? 1 : 0;
    }
    QVERIFY2(inBothBooks >= 10, qPrintable(QString::number(inBothBooks)));
    QVERIFY2(pictures >= 10, qPrintable(QString::number(pictures)));
    // Some persons appear under names that differ only in letter case.
    QVERIFY(lowerCaseNames.size() < names.size());
}

void VCardSourceTest::awkwardFilesAreReadOnceWithOneWarningEach_data()
{
    QTest::addColumn<int>("fillerFiles");
    // The same files are read along two paths, at once and on a thread, and have to give the same
    // contacts and warnings. The filler files only push the folder over the limit between the two.
    QTest::newRow("small folder, read at once") << 0;
    QTest::newRow("large folder, read in the background") << 1200;
}

void VCardSourceTest::awkwardFilesAreReadOnceWithOneWarningEach()
{
    QFETCH(int, fillerFiles);
    writeFillerFiles(fillerFiles);
    writeFile(folderPath(QStringLiteral("dup/real.vcf")), card("UID:real\r\nFN:Real\r\n"));
    // A symbolic link to a file within the folder: following it would show the card twice under
    // two URIs.
    QVERIFY(QFile::link(folderPath(QStringLiteral("dup/real.vcf")),
                        folderPath(QStringLiteral("dup/link.vcf"))));
    QVERIFY(QDir().mkpath(folderPath(QStringLiteral("other"))));
    // The link's text is resolved from its own folder "other", so it too leads to dup/real.vcf.
    QVERIFY(QFile::link(QStringLiteral("../dup/real.vcf"),
                        folderPath(QStringLiteral("other/relative-link.vcf"))));
    // A name that is not valid UTF-8 cannot be represented, so it cannot be named by a URI.
    const QByteArray badName = QFile::encodeName(folderPath()) + "/caf\xe9.vcf";
    {
        QFile bad;
        // Opened through the system call with the raw bytes, as a path in a QString could not
        // carry this name.
        const int fd = ::open(badName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        // QFile takes over the descriptor, and flushes and closes it at the end of the block,
        // before the source reads the folder.
        QVERIFY(bad.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        QVERIFY(bad.write(card("UID:latin\r\nFN:Latin Name\r\n")) > 0);
    }
    // One good card and three pieces that do not parse: a line without a colon, a space within a
    // property name and text outside any card. They have to end up in a single warning that counts
    // three.
    writeFile(folderPath(QStringLiteral("old.vcf")),
              card("UID:ok\r\nFN:Fine\r\n") + card("UID:b1\r\nno colon\r\n")
                  + card("UID:b2\r\nF N:x\r\n") + "stray text\r\n");
    // Line ends are bare carriage returns, so a reader that splits at line feeds would see one
    // long line.
    writeFile(folderPath(QStringLiteral("mac.vcf")),
              "BEGIN:VCARD\rVERSION:3.0\rUID:mac\rFN:Old Mac\rEND:VCARD\r");
    // Neither a FIFO (which would block a reader) nor a folder link is followed.
    QCOMPARE(::mkfifo(QFile::encodeName(folderPath(QStringLiteral("pipe.vcf"))).constData(), 0600),
             0);
    QVERIFY(QDir().mkpath(outsidePath(QStringLiteral("book"))));
    // The card outside is whole, so if the link were followed it would show up as a further
    // contact.
    writeFile(outsidePath(QStringLiteral("book/secret.vcf")), card("UID:secret\r\n"));
    QVERIFY(QFile::link(outsidePath(QStringLiteral("book")), folderPath(QStringLiteral("linked"))));

    s_vcardWarnings.clear();
    s_previousHandler = qInstallMessageHandler(recordVCardWarnings);
    const auto source = makeSource();
    const QSharedPointer<AllContactsMonitor> monitor = source->allContactsMonitor();
    // The two ways of loading seen from outside: a small folder is done when the monitor is
    // returned, a large one is not.
    QCOMPARE(monitor->isInitialFetchComplete(), fillerFiles == 0);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->isInitialFetchComplete(), 30000);
    // Put back once the load is over, since a scan on a thread may warn up to that point.
    qInstallMessageHandler(s_previousHandler);
    QVERIFY(monitor->initialFetchSuccess());
    // The three beyond the filler are the real file's card, the one with the old line ends and the
    // good one from old.vcf.
    QCOMPARE(monitor->contacts().size(), fillerFiles + 3);

    QCOMPARE(
        urisWithoutFiller(monitor.data()),
        (QStringList{QStringLiteral("vcard:/dup/real.vcf#real"),
                     QStringLiteral("vcard:/mac.vcf#mac"), QStringLiteral("vcard:/old.vcf#ok")}));
    QCOMPARE(nameOf(monitor->contacts().value(QStringLiteral("vcard:/mac.vcf#mac"))),
             QStringLiteral("Old Mac"));
    // One for the undecodable file name and one for old.vcf. The links and the FIFO are passed
    // over without a word.
    QCOMPARE(s_vcardWarnings.size(), 2);
    // The byte that cannot be decoded is shown percent-encoded, so the warning still tells which
    // file is meant.
    QVERIFY2(
        s_vcardWarnings.at(0).contains(QLatin1String("caf%E9.vcf"))
            && s_vcardWarnings.at(0).contains(QLatin1String("not valid in the file-name encoding")),
        qPrintable(s_vcardWarnings.at(0)));
    QVERIFY2(s_vcardWarnings.at(1).contains(
                 QLatin1String("skipping 3 broken cards in old.vcf; amity check old.vcf")),
             qPrintable(s_vcardWarnings.at(1)));

    // A card in a CR-only file is edited in the file's own line ends.
    auto *mac = dynamic_cast<Amity::AbstractEditableContact *>(
        monitor->contacts().value(QStringLiteral("vcard:/mac.vcf#mac")).data());
    // Checks the pointer first: it is null if the card was not loaded or is not editable.
    QVERIFY(mac && mac->setCustomProperty(QStringLiteral("title"), QStringLiteral("Classic")));
    QCOMPARE(
        readFile(folderPath(QStringLiteral("mac.vcf"))),
        QByteArray("BEGIN:VCARD\rVERSION:3.0\rUID:mac\rFN:Old Mac\rTITLE:Classic\rEND:VCARD\r"));
    // Removed by its raw bytes, for the same reason as it was created that way.
    QVERIFY(::unlink(badName.constData()) == 0);
}

void VCardSourceTest::backgroundLoadReportsCardsInFolderOrder()
{
    // Files written in a shuffled order, so that the order the system lists
    // them in is not the folder order; names of equal length, so that the
    // folder order is that of the sorted paths.
    QStringList paths;
    for (int i = 0; i < 1500; ++i) {
        // The number is padded to four digits, so file 7 becomes d1/0007.vcf. Without padding, 10
        // would sort before 7 and the names would differ in length.
        paths.append(QStringLiteral("d%1/%2.vcf").arg(i % 3).arg(i, 4, 10, QLatin1Char('0')));
    }
    // A sub-folder next to files: digits sort before letters, so it comes after the files of d1
    // and before those of d2.
    paths.append(QStringLiteral("d1/deeper/0000.vcf"));
    QStringList shuffled = paths;
    std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());
    for (const QString &path : qAsConst(shuffled)) {
        // The same two UIDs in every file: the path in the URI keeps the cards apart, and the pair
        // shows that the order within a file is kept too.
        writeFile(folderPath(path), card("UID:c\r\n") + card("UID:d\r\n"));
    }
    QStringList expected;
    paths.sort();
    for (const QString &path : qAsConst(paths)) {
        // Two URIs for each of the 1501 files, so 3002 in all.
        expected << QStringLiteral("vcard:/%1#c").arg(path)
                 << QStringLiteral("vcard:/%1#d").arg(path);
    }

    const auto source = makeSource();
    const QSharedPointer<AllContactsMonitor> monitor = source->allContactsMonitor();
    // Still loading, so the connections below are made while the cards are yet to be announced;
    // the full list expected later depends on that.
    QVERIFY(!monitor->isInitialFetchComplete());
    QStringList added;
    int completions = 0;
    // Stays -1 unless the completion signal comes, so a completion with no cards could not be
    // mistaken for none at all.
    int addedAtCompletion = -1;
    connect(monitor.data(), &AllContactsMonitor::contactAdded, this,
            [&added](const QString &uri) { added.append(uri); });
    connect(monitor.data(), &AllContactsMonitor::initialFetchComplete, this, [&](bool success) {
        QVERIFY(success);
        ++completions;
        // Remembers how many cards were known at that moment, to show that completion comes after
        // the last card and not among them.
        addedAtCompletion = int(added.size());
    });
    QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 30000);
    QCOMPARE(addedAtCompletion, int(expected.size()));
    // Compares the order of arrival, not just the set: the files may be read in whatever order,
    // but the cards are announced in that of the folder.
    QCOMPARE(added, expected);
    QCOMPARE(sortedKeys(monitor->contacts()), expected);
    QTest::qWait(50); // nothing further arrives
    QCOMPARE(completions, 1);
    QCOMPARE(added.size(), expected.size());
}

void VCardSourceTest::backgroundLoadLeavesAccessTimes()
{
    // An access time older than the last change is written anew by the first
    // read, unless the reader asks the system not to, as loading does.
    writeFillerFiles(1100);
    // One file from the middle of the load stands for all of them.
    const QByteArray path = QFile::encodeName(folderPath(QStringLiteral("filler/7.vcf")));
    struct stat before;
    QCOMPARE(::stat(path.constData(), &before), 0);
    // utimensat() takes the access time first and the modification time second. The second is set
    // to the value it already has.
    struct timespec times[2] = {before.st_mtim, before.st_mtim};
    // One day before the last change, so the access time is clearly the older of the two.
    times[0].tv_sec -= 24 * 60 * 60;
    QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);

    const auto source = makeSource();
    const QSharedPointer<AllContactsMonitor> monitor = source->allContactsMonitor();
    QVERIFY(!monitor->isInitialFetchComplete()); // the background load
    QTRY_VERIFY_WITH_TIMEOUT(monitor->isInitialFetchComplete(), 30000);
    QCOMPARE(monitor->contacts().size(), 1100);
    // Shows that the file was really read; an access time left alone would mean nothing otherwise.
    QVERIFY(monitor->contacts().contains(QStringLiteral("vcard:/filler/7.vcf#filler-7")));
    struct stat after;
    QCOMPARE(::stat(path.constData(), &after), 0);
    // Against the value set above, in whole seconds; a renewed access time would be at least a day
    // later.
    QCOMPARE(qint64(after.st_atim.tv_sec), qint64(times[0].tv_sec));
}

void VCardSourceTest::hardLinksAreReadAsOneFile_data()
{
    QTest::addColumn<int>("fillerFiles");
    // Recognising one file under several names has to work in both ways of loading, so the rows
    // differ in the number of filler files only.
    QTest::newRow("small folder, read at once") << 0;
    QTest::newRow("large folder, read in the background") << 1200;
}

void VCardSourceTest::hardLinksAreReadAsOneFile()
{
    QFETCH(int, fillerFiles);
    for (int i = 0; i < fillerFiles; ++i) {
        writeFile(folderPath(QStringLiteral("filler/%1.vcf").arg(i)),
                  card("UID:filler-" + QByteArray::number(i) + "\r\n"));
    }
    // Calls link() itself, because QFile::link() makes symbolic links, which the source passes
    // over anyway. A hard link is an equal name for the same file and cannot be told from the
    // first one by its type.
    const auto hardLink = [this](const QString &from, const QString &to) {
        QDir().mkpath(QFileInfo(folderPath(to)).absolutePath());
        return ::link(QFile::encodeName(folderPath(from)).constData(),
                      QFile::encodeName(folderPath(to)).constData())
            == 0;
    };
    // Two cards, so that the later hand-over to another name has to bring along the whole file.
    writeFile(folderPath(QStringLiteral("a/real.vcf")),
              card("UID:one\r\nFN:One\r\n") + card("UID:two\r\nFN:Two\r\n"));
    QVERIFY(hardLink(QStringLiteral("a/real.vcf"), QStringLiteral("a/twin.vcf")));
    // The file now has three names in two folders, so the comparison must reach beyond one folder.
    QVERIFY(hardLink(QStringLiteral("a/real.vcf"), QStringLiteral("b/twin.vcf")));

    const auto source = makeSource();
    const QSharedPointer<AllContactsMonitor> monitor = source->allContactsMonitor();
    QTRY_VERIFY(monitor->isInitialFetchComplete());
    QVERIFY(monitor->initialFetchSuccess());
    // The first name in folder order stands for the file.
    const auto cardsOf = [&monitor] {
        QStringList uris;
        for (const QString &uri : sortedKeys(monitor->contacts())) {
            if (!uri.contains(QLatin1String("filler"))) {
                uris.append(uri);
            }
        }
        return uris;
    };
    QCOMPARE(cardsOf(),
             (QStringList{QStringLiteral("vcard:/a/real.vcf#one"),
                          QStringLiteral("vcard:/a/real.vcf#two")}));
    // Two cards and not six, as three names read separately would give.
    QCOMPARE(monitor->contacts().size(), fillerFiles + 2);

    QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
    QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
    // A further name made later adds nothing: the plain file written after it
    // comes in alone.
    QVERIFY(hardLink(QStringLiteral("a/real.vcf"), QStringLiteral("c/later.vcf")));
    writeFile(folderPath(QStringLiteral("c/plain.vcf")), card("UID:plain\r\nFN:Plain\r\n"));
    // The new name lies in the same new folder as the plain file and sorts before it. If it
    // counted as a file of its own, its two cards would be added as well.
    QTRY_COMPARE(added.count(), 1);
    QCOMPARE(added.first().at(0).toString(), QStringLiteral("vcard:/c/plain.vcf#plain"));
    QVERIFY(QFile::remove(folderPath(QStringLiteral("c/plain.vcf"))));
    QTRY_COMPARE(removed.count(), 1);
    // Removing the plain file must not make the other name in that folder count after all.
    QCOMPARE(added.count(), 1);

    // The name that stood for the file goes: one of its other names takes over,
    // with the same cards under its own URIs.
    added.clear();
    removed.clear();
    QVERIFY(QFile::remove(folderPath(QStringLiteral("a/real.vcf"))));
    // Both cards change their URIs with the file's name, so they go and come again instead of
    // being reported as changed.
    QTRY_COMPARE(added.count(), 2);
    QTRY_COMPARE(removed.count(), 2);
    const QStringList now = cardsOf();
    QCOMPARE(now.size(), 2);
    // Everything before the # is the name that took over.
    const QString path = now.first().section(QLatin1Char('#'), 0, 0);
    // Which of the three remaining names it is stays open; the test asks only that it is one of
    // them.
    QVERIFY2((QStringList{QStringLiteral("vcard:/a/twin.vcf"), QStringLiteral("vcard:/b/twin.vcf"),
                          QStringLiteral("vcard:/c/later.vcf")})
                 .contains(path),
             qPrintable(path));
    // Both cards have to be under the same new name, not spread over two.
    QCOMPARE(now, (QStringList{path + QStringLiteral("#one"), path + QStringLiteral("#two")}));
    QCOMPARE(nameOf(monitor->contacts().value(path + QStringLiteral("#two"))),
             QStringLiteral("Two"));
}

namespace
{
// The inotify watches this process holds, over all its inotify instances.
int inotifyWatches()
{
    int watches = 0;
    // The descriptors are links whose targets need not exist as paths; QDir lists such links only
    // when System is among the filters.
    const QStringList descriptors =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : descriptors) {
        // For an inotify instance the link target names its kind, where an open file would show
        // its path.
        if (QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd)
                .contains(QLatin1String("inotify"))) {
            QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
            if (info.open(QIODevice::ReadOnly)) {
                // The kernel writes one line that starts like this for each watch of the instance,
                // so counting them gives the watches.
                watches += int(info.readAll().count("inotify wd:"));
            }
        }
    }
    return watches;
}
} // namespace

void VCardSourceTest::hardLinkMadeAfterTheLoadAddsNothing_data()
{
    // With the small folder the file's identity has to be noted by the load that runs at once,
    // with the large one by the threads.
    QTest::addColumn<int>("fillerFiles");
    QTest::newRow("small folder, read at once") << 0;
    QTest::newRow("large folder, read in the background") << 1200;
}

void VCardSourceTest::hardLinkMadeAfterTheLoadAddsNothing()
{
    // Every file has one name when the folder is read; a second name made
    // afterwards must still be known as the same file.
    QFETCH(int, fillerFiles);
    writeFillerFiles(fillerFiles);
    writeFile(folderPath(QStringLiteral("a/real.vcf")), card("UID:one\r\nFN:One\r\n"));
    const auto source = makeSource();
    const QSharedPointer<AllContactsMonitor> monitor = source->allContactsMonitor();
    QTRY_VERIFY_WITH_TIMEOUT(monitor->isInitialFetchComplete(), 30000);
    // One name at this point, so the load itself had no duplicate to resolve.
    QCOMPARE(urisWithoutFiller(monitor.data()),
             QStringList{QStringLiteral("vcard:/a/real.vcf#one")});

    QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
    QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
    QVERIFY(QDir().mkpath(folderPath(QStringLiteral("b"))));
    // Adds a second name without touching the contents: for the watcher it is simply a new entry
    // in a new folder.
    QCOMPARE(::link(QFile::encodeName(folderPath(QStringLiteral("a/real.vcf"))).constData(),
                    QFile::encodeName(folderPath(QStringLiteral("b/twin.vcf"))).constData()),
             0);
    // Written after the link, so that once it is in the link has been seen.
    writeFile(folderPath(QStringLiteral("b/plain.vcf")), card("UID:plain\r\n"));
    // Waiting for the plain file's card gives the wait a definite end; a wait for nothing to
    // happen would have none.
    QTRY_COMPARE(added.count(), 1);
    QCOMPARE(added.first().at(0).toString(), QStringLiteral("vcard:/b/plain.vcf#plain"));
    QCOMPARE(removed.count(), 0);

    // Once the first name goes, the other serves the file's card.
    added.clear();
    QVERIFY(QFile::remove(folderPath(QStringLiteral("a/real.vcf"))));
    // The file still exists under its second name, so its card leaves under one URI and returns
    // under the other.
    QTRY_COMPARE(removed.count(), 1);
    QTRY_COMPARE(added.count(), 1);
    QCOMPARE(urisWithoutFiller(monitor.data()),
             (QStringList{QStringLiteral("vcard:/b/plain.vcf#plain"),
                          QStringLiteral("vcard:/b/twin.vcf#one")}));
}

void VCardSourceTest::watchesFoldersNotFiles()
{
    for (int i = 0; i < 60; ++i) {
        // Twenty files in each of three sub-folders, so watches on folders and watches on files
        // would give very different numbers.
        writeFile(folderPath(QStringLiteral("book%1/card%2.vcf").arg(i % 3).arg(i)),
                  card("UID:u" + QByteArray::number(i) + "\r\nFN:Card\r\n"));
    }
    // The process may hold watches that have nothing to do with this source, so only differences
    // are compared.
    const int before = inotifyWatches();
    {
        const auto source = makeSource();
        const QSharedPointer<AllContactsMonitor> monitor = loadedMonitor(source.get());
        QCOMPARE(monitor->contacts().size(), 60);
        QCOMPARE(inotifyWatches() - before, 4); // the folder and its three sub-folders

        // A new sub-folder is watched as soon as it is seen.
        QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
        writeFile(folderPath(QStringLiteral("book9/new.vcf")), card("UID:new\r\nFN:New\r\n"));
        QTRY_COMPARE(added.count(), 1);
        // The four from before and one for book9; the file in it gets none.
        QCOMPARE(inotifyWatches() - before, 5);
        writeFile(folderPath(QStringLiteral("book9/new.vcf")), card("UID:new\r\nFN:Renamed\r\n"));
        // An in-place change in the new folder is noticed through the watch on the folder alone.
        QTRY_COMPARE(nameOf(monitor->contacts().value(QStringLiteral("vcard:/book9/new.vcf#new"))),
                     QStringLiteral("Renamed"));
    }
    // The monitor and the source are gone with the block, and their watches have to be gone too.
    QCOMPARE(inotifyWatches(), before);

    // A process that reads once sets no watch, and still sees its own changes.
    QCoreApplication::instance()->setProperty("amityOneShot", true);
    const auto source = makeSource();
    const QSharedPointer<AllContactsMonitor> monitor = loadedMonitor(source.get());
    // Set to an invalid QVariant, a dynamic property is removed. It was needed only while the
    // source and its monitor were made, and must not affect anything created later.
    QCoreApplication::instance()->setProperty("amityOneShot", QVariant());
    QCOMPARE(inotifyWatches(), before);
    QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
    // The card was left in the folder by the block above, and the new source has read it from
    // there.
    QVERIFY(source->deleteContact(QStringLiteral("vcard:/book9/new.vcf#new")));
    // Without a watch nothing could report the deletion from outside, so the signal has to come
    // from the call itself.
    QCOMPARE(removed.count(), 1);
}

QTEST_GUILESS_MAIN(VCardSourceTest)

#include "tst_vcardsource.moc"
