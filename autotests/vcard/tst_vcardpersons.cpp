// The vCard source under the real consumers: the persons model, PersonData and
// the data-source registry follow the folder and edit it.
#include "vcarddatasource.h"
#include "vcardparser.h"

#include <amity/persondata.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{

// The body must be whole content lines, each ended by CR LF, because END:VCARD follows it
// directly. The result ends in CR LF too, so cards can be joined with + into one file.
QByteArray card(const QByteArray &body)
{
    return QByteArrayLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n") + body
        + QByteArrayLiteral("END:VCARD\r\n");
}

// Reads only top-level rows, one per person. Sorting frees the comparisons from the order in which
// the model lists them.
QStringList personNames(const QAbstractItemModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) {
        names.append(model.index(row, 0).data(Qt::DisplayRole).toString());
    }
    names.sort();
    return names;
}

} // namespace

// Qt Test runs the slots in the order declared here, and they share the folder and the registered
// source. modelFollowsTheFolder expects exactly the three cards of initTestCase, so it has to run
// before cardsWithoutUidKeepTheirPersons, which leaves more files behind.
class VCardPersonsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void modelFollowsTheFolder();
    void personDataWritesIntoTheCard();
    void registryAddsAndDeletesCards();
    void cardsWithoutUidKeepTheirPersons();
    void largeFolderLoadsInTheBackground();

private:
    // Creates missing parent folders and replaces the whole file. A failed check inside returns
    // only from this helper; the calling test goes on, already marked as failed.
    void writeFile(const QString &relativePath, const QByteArray &data) const;
    // Gives an empty array when the file cannot be opened, which looks the same as an empty file.
    QByteArray readFile(const QString &relativePath) const;
    // A persons model over the registered sources, loaded and watched by a model tester.
    void loadModel(Amity::PersonsModel *model) const;

    // The names of the contacts of the person @p personUri in @p model, sorted.
    static QStringList contactNames(const Amity::PersonsModel &model, const QString &personUri);

    // Root of the registered source. Contact URIs carry the path below it: the card with UID carla
    // in work/team.vcf is vcard:/work/team.vcf#carla.
    QTemporaryDir m_dir;
};

// The contacts of a person are the child rows of its index. An unknown URI gives an invalid index,
// which stands for the model's root, so the names of all top-level rows come back then rather than
// an empty list.
QStringList VCardPersonsTest::contactNames(const Amity::PersonsModel &model,
                                           const QString &personUri)
{
    QStringList names;
    const QModelIndex person = model.indexForPersonUri(personUri);
    for (int row = 0; row < model.rowCount(person); ++row) {
        names.append(model.index(row, 0, person).data().toString());
    }
    names.sort();
    return names;
}

void VCardPersonsTest::initTestCase()
{
    // Moves the writable standard locations to test folders, so that whatever is stored there
    // stays apart from the user's own data. It has to come before anything that looks up such a
    // location.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // X-KEEP and the second card are there for personDataWritesIntoTheCard, which checks that
    // editing Anna leaves both untouched.
    writeFile(QStringLiteral("personal/friends.vcf"),
              card("UID:anna\r\nFN:Anna Example\r\nEMAIL:anna@example.org\r\nX-KEEP:yes\r\n")
                  + card("UID:ben\r\nFN:Ben Example\r\n"));
    writeFile(QStringLiteral("work/team.vcf"),
              card("UID:carla\r\nFN:Carla Example\r\nTEL:+1 555 0100\r\n"));
    Amity::PersonPluginManager::setDataSourcePlugins(
        {{QStringLiteral("vcard"), new VCardDataSource(nullptr, QVariantList{m_dir.path()})}});
}

void VCardPersonsTest::writeFile(const QString &relativePath, const QByteArray &data) const
{
    const QString path = m_dir.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is closed, and its buffer flushed, when the function returns, so callers can start
    // waiting for the change at once.
    QCOMPARE(file.write(data), qint64(data.size()));
}

QByteArray VCardPersonsTest::readFile(const QString &relativePath) const
{
    QFile file(m_dir.filePath(relativePath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void VCardPersonsTest::loadModel(Amity::PersonsModel *model) const
{
    // A model that is already loaded has sent its signal, and waiting for another would only run
    // into the timeout.
    if (!model->isInitialized()) {
        QSignalSpy initialized(model, &Amity::PersonsModel::modelInitialized);
        QVERIFY(initialized.wait());
        // The first argument of the first emission tells whether loading succeeded; a model that
        // finished with a failure must not pass as loaded.
        QCOMPARE(initialized.first().first().toBool(), true);
    }
}

void VCardPersonsTest::modelFollowsTheFolder()
{
    Amity::PersonsModel model;
    // In Fatal mode the tester aborts the run as soon as the model breaks the item model rules,
    // for instance with row signals that do not match its rows.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    loadModel(&model);
    QCOMPARE(personNames(model),
             (QStringList{QStringLiteral("Anna Example"), QStringLiteral("Ben Example"),
                          QStringLiteral("Carla Example")}));

    const QModelIndex carla = model.indexForPersonUri(QStringLiteral("vcard:/work/team.vcf#carla"));
    QVERIFY(carla.isValid());
    QCOMPARE(carla.data(Amity::PersonsModel::PhoneNumberRole).toString(),
             QStringLiteral("+1 555 0100"));

    // Made after loading, so it counts only what the rewrite causes.
    QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
    writeFile(QStringLiteral("work/team.vcf"),
              card("UID:carla\r\nFN:Carla Renamed\r\nTEL:+1 555 0199\r\n"));
    // The change arrives through the event loop, which QTRY_COMPARE keeps running until the value
    // matches or time runs out.
    QTRY_COMPARE(
        model.indexForPersonUri(QStringLiteral("vcard:/work/team.vcf#carla")).data().toString(),
        QStringLiteral("Carla Renamed"));
    // The renamed card must show up as changed data in its row; the count of 3 rules out a second
    // row for Carla.
    QVERIFY(dataChanged.count() > 0);
    QCOMPARE(model.rowCount(), 3);

    writeFile(QStringLiteral("work/new.vcf"), card("UID:dora\r\nFN:Dora New\r\n"));
    QTRY_COMPARE(model.rowCount(), 4);
    QVERIFY(model.indexForPersonUri(QStringLiteral("vcard:/work/new.vcf#dora")).isValid());

    QVERIFY(QFile::remove(m_dir.filePath(QStringLiteral("work/new.vcf"))));
    QTRY_COMPARE(model.rowCount(), 3);
    QVERIFY(!model.indexForPersonUri(QStringLiteral("vcard:/work/new.vcf#dora")).isValid());
}

void VCardPersonsTest::personDataWritesIntoTheCard()
{
    Amity::PersonsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    loadModel(&model);

    const QString uri = QStringLiteral("vcard:/personal/friends.vcf#anna");
    Amity::PersonData person(uri);
    QTRY_COMPARE(person.name(), QStringLiteral("Anna Example"));
    QVERIFY(person.isEditable());
    QCOMPARE(person.email(), QStringLiteral("anna@example.org"));

    // Connected once the person has loaded, so the signals counted come after that and not from
    // the first fetch.
    QSignalSpy personChanged(&person, &Amity::PersonData::dataChanged);
    QVERIFY(person.setContactCustomProperty(QStringLiteral("name"), QStringLiteral("Anna Edited")));
    QTRY_COMPARE(person.name(), QStringLiteral("Anna Edited"));
    QVERIFY(personChanged.count() > 0);
    // The model is a separate consumer of the same contact and may follow later than PersonData,
    // so it gets its own wait.
    QTRY_COMPARE(model.indexForPersonUri(uri).data().toString(), QStringLiteral("Anna Edited"));

    // Read once, without retrying: the edit has to be on disk by the time the new name shows.
    // Comparing all bytes proves that only the FN line changed, with the order of properties,
    // X-KEEP and Ben's card kept.
    const QByteArray written = readFile(QStringLiteral("personal/friends.vcf"));
    QCOMPARE(written,
             card("UID:anna\r\nFN:Anna Edited\r\nEMAIL:anna@example.org\r\nX-KEEP:yes\r\n")
                 + card("UID:ben\r\nFN:Ben Example\r\n"));
}

void VCardPersonsTest::registryAddsAndDeletesCards()
{
    Amity::PersonsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    loadModel(&model);
    // Taken from the model instead of fixed, so the test does not depend on what the tests before
    // it left in the folder.
    const int before = model.rowCount();

    QVERIFY(Amity::PersonPluginManager::addContact(
        {{QStringLiteral("name"), QStringLiteral("Eve Added")},
         {QStringLiteral("email"), QStringLiteral("eve@example.org")}}));
    QTRY_COMPARE(model.rowCount(), before + 1);
    QString uri;
    // addContact does not hand back a URI, so the new person is looked up by its name, which no
    // other card here uses.
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data().toString() == QLatin1String("Eve Added")) {
            uri = model.index(row, 0).data(Amity::PersonsModel::PersonUriRole).toString();
        }
    }
    // Also fails for an empty URI, when the loop found no row, before anything is deleted.
    QVERIFY(uri.startsWith(QLatin1String("vcard:/")));

    QVERIFY(Amity::PersonPluginManager::deleteContact(uri));
    QTRY_COMPARE(model.rowCount(), before);
    QVERIFY(!model.indexForPersonUri(uri).isValid());
}

void VCardPersonsTest::cardsWithoutUidKeepTheirPersons()
{
    // Cards without a UID are named by their place in the file; merged into a
    // person, they must stay that person's whatever happens around them.
    const QString file = QStringLiteral("plain/nouid.vcf");
    writeFile(file, card("FN:Alpha\r\n") + card("FN:Beta\r\n") + card("FN:Gamma\r\n"));
    writeFile(QStringLiteral("plain/omega.vcf"), card("UID:omega\r\nFN:Omega\r\n"));
    // Places count from 1, so the three cards of the file start out as card-1, card-2 and card-3.
    const QString alpha = QStringLiteral("vcard:/plain/nouid.vcf#card-1");
    const QString beta = QStringLiteral("vcard:/plain/nouid.vcf#card-2");
    const QString gamma = QStringLiteral("vcard:/plain/nouid.vcf#card-3");
    Amity::PersonsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    loadModel(&model);
    QCOMPARE(model.indexForPersonUri(beta).data().toString(), QStringLiteral("Beta"));

    const QString person =
        Amity::mergeContacts({beta, QStringLiteral("vcard:/plain/omega.vcf#omega")});
    QVERIFY(!person.isEmpty());
    QTRY_COMPARE(contactNames(model, person),
                 (QStringList{QStringLiteral("Beta"), QStringLiteral("Omega")}));

    // Deleting the card before it leaves Beta under its URI, in its person.
    QVERIFY(Amity::PersonPluginManager::deleteContact(alpha));
    QTRY_VERIFY(!model.indexForPersonUri(alpha).isValid());
    QCOMPARE(contactNames(model, person),
             (QStringList{QStringLiteral("Beta"), QStringLiteral("Omega")}));
    // Gamma is now second in the file but is still found as card-3.
    QCOMPARE(model.indexForPersonUri(gamma).data().toString(), QStringLiteral("Gamma"));

    // Another program puts a new card first and swaps the other two.
    const VCardDocument written = VCardParser::parse(readFile(file));
    QCOMPARE(written.cardCount(), 2);
    // Reusing the raw text keeps both cards byte for byte, so only their places differ. The order
    // becomes Delta, Gamma, Beta; named by place alone, Beta would turn from card-2 into card-3,
    // which is Gamma's URI.
    writeFile(file, card("FN:Delta\r\n") + written.card(1).rawText() + written.card(0).rawText());
    // Delta showing up proves that the new text has been read, so the checks below need no
    // waiting.
    QTRY_VERIFY(personNames(model).contains(QStringLiteral("Delta")));
    QCOMPARE(contactNames(model, person),
             (QStringList{QStringLiteral("Beta"), QStringLiteral("Omega")}));
    QCOMPARE(model.indexForPersonUri(gamma).data().toString(), QStringLiteral("Gamma"));

    // The name of the deleted card did not pass to the newcomer: deleting it
    // again deletes nothing.
    QVERIFY(!model.indexForPersonUri(alpha).isValid());
    // Has to be set before the call that warns. The test also fails if the expected warning never
    // comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No card.*card-1")));
    QVERIFY(!Amity::PersonPluginManager::deleteContact(alpha));
    QCOMPARE(VCardParser::parse(readFile(file)).cardCount(), 3);

    // The newcomer, merged into the person, stays there when another program
    // turns the file's line ends from CR LF into LF.
    QString delta;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data().toString() == QLatin1String("Delta")) {
            delta = model.index(row, 0).data(Amity::PersonsModel::PersonUriRole).toString();
        }
    }
    QVERIFY2(delta.startsWith(QLatin1String("vcard:/plain/nouid.vcf#card-h")), qPrintable(delta));
    // Merging into an existing person must return that same person, not create a new one.
    QCOMPARE(Amity::mergeContacts({person, delta}), person);
    QTRY_COMPARE(
        contactNames(model, person),
        (QStringList{QStringLiteral("Beta"), QStringLiteral("Delta"), QStringLiteral("Omega")}));
    QByteArray unixText = readFile(file);
    // Done before the Gamma replacement, whose pattern ends in a bare LF and would not match while
    // the line still ended in CR LF.
    unixText.replace("\r\n", "\n");
    // A change of another card shows when the new text has been read.
    unixText.replace("FN:Gamma\n", "FN:Gamma Renamed\n");
    writeFile(file, unixText);
    QTRY_COMPARE(model.indexForPersonUri(gamma).data().toString(), QStringLiteral("Gamma Renamed"));
    // Under a new URI it would have left the person for a row of its own.
    QCOMPARE(
        contactNames(model, person),
        (QStringList{QStringLiteral("Beta"), QStringLiteral("Delta"), QStringLiteral("Omega")}));

    // Editing Beta keeps its URI too.
    VCardDataSource reader(nullptr, QVariantList{m_dir.path()});
    const auto readerMonitor = reader.allContactsMonitor();
    const Amity::AbstractContact::Ptr betaContact = readerMonitor->contacts().value(beta);
    // The cast gives null for a contact that cannot be edited, and the check below stops the test
    // before the pointer is used.
    auto *contact = dynamic_cast<Amity::AbstractEditableContact *>(betaContact.data());
    QVERIFY(contact);
    QVERIFY(contact->setCustomProperty(QStringLiteral("name"), QStringLiteral("Beta Edited")));
    QTRY_COMPARE(contactNames(model, person),
                 (QStringList{QStringLiteral("Beta Edited"), QStringLiteral("Delta"),
                              QStringLiteral("Omega")}));
}

void VCardPersonsTest::largeFolderLoadsInTheBackground()
{
    // More files than are read at once, and one file large enough to be parsed
    // on the monitor's thread whenever another program rewrites it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int files = 1001;
    for (int i = 0; i < files; ++i) {
        // Spreads the files over the four folders book0 to book3; file 1000, for example, becomes
        // book0/1000.vcf.
        const QString path = dir.filePath(QStringLiteral("book%1/%2.vcf").arg(i % 4).arg(i));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(card("UID:f" + QByteArray::number(i) + "\r\nFN:File " + QByteArray::number(i)
                        + "\r\n"));
    }
    QByteArray large;
    const int largeCards = 1400;
    // The notes alone make 1400 × 400 = 560000 bytes, more than the 524288 checked below.
    const QByteArray note(400, 'n');
    for (int i = 0; i < largeCards; ++i) {
        large += card("UID:l" + QByteArray::number(i) + "\r\nFN:Large " + QByteArray::number(i)
                      + "\r\nNOTE:" + note + "\r\n");
    }
    QVERIFY(large.size() > 512 * 1024);
    {
        QFile file(dir.filePath(QStringLiteral("large.vcf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(large);
    }

    {
        // A monitor let go while it is still loading stops its threads and frees everything.
        VCardDataSource early(nullptr, QVariantList{dir.path()});
        const auto loading = early.allContactsMonitor();
        // Makes sure loading is still under way, so that leaving the scope really drops the
        // monitor in the middle of it. The monitor, declared last, goes before its source.
        QVERIFY(!loading->isInitialFetchComplete());
    }

    auto *source = new VCardDataSource(nullptr, QVariantList{dir.path()});
    Amity::PersonPluginManager::setDataSourcePlugins({{QStringLiteral("vcard"), source}});
    {
        Amity::PersonsModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        QVERIFY(!model.isInitialized());
        QSignalSpy initialized(&model, &Amity::PersonsModel::modelInitialized);
        QTRY_COMPARE_WITH_TIMEOUT(initialized.count(), 1, 60000);
        QCOMPARE(initialized.first().first().toBool(), true);
        // One row per card: 1001 + 1400 = 2401.
        QCOMPARE(model.rowCount(), files + largeCards);
        QCOMPARE(
            model.indexForPersonUri(QStringLiteral("vcard:/large.vcf#l1399")).data().toString(),
            QStringLiteral("Large 1399"));

        // Another program rewrites the large file: the one changed card changes.
        const auto monitor = source->allContactsMonitor();
        QSignalSpy changed(monitor.data(), &Amity::AllContactsMonitor::contactChanged);
        QSignalSpy removed(monitor.data(), &Amity::AllContactsMonitor::contactRemoved);
        QByteArray rewritten = large;
        // The line end in the pattern keeps Large 170 to Large 179 from matching, so exactly one
        // card differs.
        rewritten.replace("FN:Large 17\r\n", "FN:Large Seventeen\r\n");
        QFile file(dir.filePath(QStringLiteral("large.vcf")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(rewritten);
        // Flushes the text to disk before the wait; the file object itself lives on to the end of
        // the scope.
        file.close();
        QTRY_COMPARE_WITH_TIMEOUT(
            model.indexForPersonUri(QStringLiteral("vcard:/large.vcf#l17")).data().toString(),
            QStringLiteral("Large Seventeen"), 30000);
        // One change and no removal show that the new text was compared card by card, not dropped
        // and loaded afresh.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(model.rowCount(), files + largeCards);
        QCOMPARE(initialized.count(), 1);
    }
    // Puts the shared folder's source back before the temporary folder is deleted at the end of
    // the function. The inner scope has already destroyed the model that used the large one.
    Amity::PersonPluginManager::setDataSourcePlugins(
        {{QStringLiteral("vcard"), new VCardDataSource(nullptr, QVariantList{m_dir.path()})}});
}

// Runs on a QCoreApplication: the signals and waits need an event loop, but no display.
QTEST_GUILESS_MAIN(VCardPersonsTest)

#include "tst_vcardpersons.moc"
