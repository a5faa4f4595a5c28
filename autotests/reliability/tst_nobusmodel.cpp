// With no session bus at all, a process still sees its own merges and unmerges:
// the store hands its changes to its own signals from the event loop, and the
// persons model reshapes as it would with a bus.

#include "fakecontactsource.h"
#include "reliabilitytestutils.h"
#include "warningrecorder.h"

#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTest>

using namespace AmityTest;

class NoBusModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modelFollowsItsOwnChanges();
};

void NoBusModelTest::modelFollowsItsOwnChanges()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WarningRecorder warnings("amity.core");
    PersonManager *store = PersonManager::instance(dir.filePath(QStringLiteral("persondb")));
    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
    auto *source = new FakeContactSource(QStringLiteral("nb"));
    for (const char *name : {"nb:a", "nb:b", "nb:c"})
        source->insertContact(QLatin1String(name), {{QStringLiteral("uri"), QLatin1String(name)}});
    Amity::PersonPluginManager::setDataSourcePlugins({{source->dataSourceId(), source}});
    Amity::PersonsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QVERIFY(waitForInitialized(&model));

    const QString person = store->mergeContacts({QStringLiteral("nb:a"), QStringLiteral("nb:b")});
    QCOMPARE(person, QStringLiteral("amity://1"));
    QTRY_COMPARE(model.rowCount(), 2);
    QCOMPARE(personsOf(model).value(person), (QSet<QString>{"nb:a", "nb:b"}));

    QVERIFY(store->mergeContacts({person, QStringLiteral("nb:c")}) == person);
    QTRY_COMPARE(model.rowCount(), 1);

    QVERIFY(store->unmergeContact(QStringLiteral("nb:b")));
    QTRY_COMPARE(model.rowCount(), 2);
    QVERIFY(store->unmergeContact(person));
    QTRY_COMPARE(model.rowCount(), 3);
    const QMap<QString, QSet<QString>> singles = {
        {"nb:a", {"nb:a"}}, {"nb:b", {"nb:b"}}, {"nb:c", {"nb:c"}}};
    QCOMPARE(personsOf(model), singles);

    // One warning says that other processes are not told.
    QCOMPARE(warnings.warnings().size(), 1);
}

QTEST_MAIN(NoBusModelTest)

#include "tst_nobusmodel.moc"
