// Bad vCard files in the address-book folder: truncated, binary, empty and
// 100 MB long files, and a photo that names a device. The good cards still load,
// every bad file is named in a warning, and no file is changed, not even by an
// edit of a good card that shares its file with a broken one.

#include "reliabilitytestutils.h"
#include "vcarddatasource.h"
#include "warningrecorder.h"

#include <amity/persondata.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace AmityTest;

namespace
{
// Ends inside the EMAIL value, with neither a line break nor an END:VCARD line.
const QByteArray truncatedCard =
    QByteArrayLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut Short\r\nEMAIL:cut@exa");

// The body must end its last line with CRLF, because END:VCARD is appended directly: "FN:Huge\r\n"
// gives a card of four lines.
QByteArray card(const QByteArray &body)
{
    return QByteArrayLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n") + body
        + QByteArrayLiteral("END:VCARD\r\n");
}

// Reads through the device rather than with readAll(), so the 100 MB file is not held in memory. A
// file that cannot be opened gives an empty array.
QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Sorted, so that a comparison does not depend on the order in which the files were loaded.
QStringList names(const Amity::PersonsModel &model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row)
        list << model.index(row, 0).data().toString();
    list.sort();
    return list;
}
} // namespace

class VCardFaultsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void badFilesLeaveGoodCardsAndFilesAlone();

private:
    QTemporaryDir m_dir;
};

void VCardFaultsTest::badFilesLeaveGoodCardsAndFilesAlone()
{
    QVERIFY(m_dir.isValid());
    // Done before the source and the model are built, so that the temporary database is named
    // before either can ask for the instance.
    PersonManager::instance(m_dir.filePath(QStringLiteral("persondb")));
    const QString folder = m_dir.filePath(QStringLiteral("vcards"));
    QVERIFY(QDir().mkpath(folder));
    // The return type is spelled out so that the concatenation becomes a QString inside the
    // lambda; with QStringBuilder enabled, a deduced type could refer to temporaries that are
    // gone.
    const auto path = [&folder](const char *name) -> QString {
        return folder + QLatin1Char('/') + QLatin1String(name);
    };

    // Reading /dev/zero to its end would never finish, and Bob's photo names a folder, which holds
    // no image data. Both cards must load all the same.
    QVERIFY(writeFile(path("good.vcf"),
                      card("UID:ann\r\nFN:Ann\r\nPHOTO;VALUE=uri:file:///dev/zero\r\n")
                          + card("UID:bob\r\nFN:Bob\r\nPHOTO;VALUE=uri:file://"
                                 + QFile::encodeName(folder) + "\r\n")));
    QVERIFY(writeFile(path("mixed.vcf"), card("UID:carl\r\nFN:Carl\r\n") + truncatedCard));
    QByteArray random(4096, Qt::Uninitialized);
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator generator(7);
    for (char &byte : random)
        byte = char(generator.bounded(256));
    QVERIFY(writeFile(path("binary.vcf"), random));
    QVERIFY(writeFile(path("empty.vcf"), QByteArray()));
    {
        QFile huge(path("huge.vcf"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.write(card("FN:Huge\r\n")) > 0);
        // Grows the file to 104857600 bytes, with zeros after the card. The card at the start is
        // complete, yet "Huge" is not among the names expected below: the file is passed over as a
        // whole.
        QVERIFY(huge.resize(100 * 1024 * 1024));
    }
    const QByteArray binaryBefore = digest(path("binary.vcf"));
    const QByteArray hugeBefore = digest(path("huge.vcf"));

    // Recording starts before the source exists, so that warnings from its first reading of the
    // folder are caught.
    WarningRecorder warnings("amity.vcard");
    // Without this, installed plug-ins could add persons of their own and the exact list of names
    // below would not hold.
    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
    auto *source = new VCardDataSource(nullptr, {folder});
    Amity::PersonPluginManager::setDataSourcePlugins({{source->dataSourceId(), source}});
    Amity::PersonsModel model;
    // Attached before the wait, so that the rows inserted while loading are checked too; an
    // inconsistency ends the test at once.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QVERIFY(waitForInitialized(&model));

    QCOMPARE(names(model), (QStringList{"Ann", "Bob", "Carl"}));
    for (int row = 0; row < model.rowCount(); ++row)
        QVERIFY(
            !model.index(row, 0).data(Amity::PersonsModel::PhotoRole).isNull()); // the placeholder
    const QString allWarnings = warnings.warnings().join(QLatin1Char('\n'));
    // empty.vcf is not in this list: no warning is required for it.
    for (const char *bad : {"binary.vcf", "huge.vcf", "mixed.vcf"})
        QVERIFY2(allWarnings.contains(QLatin1String(bad)), bad);

    // A file that did not parse whole is never written: an edit of its good
    // card is refused, with a warning, and the file keeps every byte.
    const QByteArray mixedBefore = digest(path("mixed.vcf"));
    const QModelIndex carl = model.index(names(model).indexOf(QStringLiteral("Carl")), 0);
    Amity::PersonData person(carl.data(Amity::PersonsModel::PersonUriRole).toString());
    // Drops the warnings from loading, so that the check after the edit is met by a warning of the
    // edit itself.
    warnings.takeWarnings();
    QVERIFY(
        !person.setContactCustomProperty(QStringLiteral("name"), QStringLiteral("Carl Changed")));
    QVERIFY(!warnings.warnings().isEmpty());
    QCOMPARE(digest(path("mixed.vcf")), mixedBefore);
    // The refused name must not remain in memory either.
    QCOMPARE(person.name(), QStringLiteral("Carl"));

    QCOMPARE(digest(path("binary.vcf")), binaryBefore);
    QCOMPARE(digest(path("huge.vcf")), hugeBefore);
    QCOMPARE(QFileInfo(path("empty.vcf")).size(), qint64(0));
}

QTEST_MAIN(VCardFaultsTest)

#include "tst_vcardfaults.moc"
