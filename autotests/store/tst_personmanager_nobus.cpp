// The person store without a session bus: the changes still reach this
// process's own listeners, from the event loop and in the order the bus would
// have delivered them, and one warning says that nobody else is told.

#include "storetestutils.h"

#include <amity/personmanager.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// Filled by countBusWarnings() and shared by the whole program, so a test clears it before the
// calls whose warnings it counts.
QStringList s_busWarnings;
// The handler that was active before this test's own one; countBusWarnings() passes every message
// on to it.
QtMessageHandler s_previousHandler = nullptr;

// Collects the store's warnings about the missing bus and hands every message on. Passing them on
// keeps QTest::ignoreMessage() and the normal test log working, since QtTest does both in its own
// message handler.
void countBusWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("No session bus")))
        s_busWarnings << message;
    s_previousHandler(type, context, message);
}
} // namespace

class PersonManagerNoBusTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void changesReachOwnListeners();
    void defaultDatabaseFile();
};

void PersonManagerNoBusTest::initTestCase()
{
    // A precondition of the whole program: with a bus connected, neither the warning nor the
    // in-process delivery would be put to the test. A failure here skips the test functions.
    QVERIFY(!QDBusConnection::sessionBus().isConnected());
    s_previousHandler = qInstallMessageHandler(countBusWarnings);
}

void PersonManagerNoBusTest::changesReachOwnListeners()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("persondb"));
    TestDatabase(path).insert({"a=3", "b=5", "c=5"});

    s_busWarnings.clear();
    PersonManager manager(path);
    ChangeRecorder recorder(&manager);

    QCOMPARE(manager.mergeContacts({"amity://3", "amity://5", "d"}), QStringLiteral("amity://3"));
    // No event loop has run since the merge, so nothing may have been delivered yet.
    QVERIFY(recorder.changes.isEmpty());
    QVERIFY(manager.unmergeContact(QStringLiteral("a")));
    QVERIFY(manager.unmergeContact(QStringLiteral("amity://3")));
    QVERIFY(recorder.changes.isEmpty());

    // The merge moves b and c from person 5 to 3, a removal and an addition each, and adds d; a
    // was already there and is not reported. Then a leaves alone, and unmerging the person
    // releases b, c and d: nine entries in all.
    const QStringList expected{
        "removed b", "added b amity://3", "removed c", "added c amity://3", "added d amity://3",
        "removed a", "removed b",         "removed c", "removed d",
    };
    QTRY_COMPARE(recorder.changes, expected);
    QCOMPARE(s_busWarnings.size(), 1);

    // A failed merge delivers nothing.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not merge"));
    QVERIFY(manager.mergeContacts({"x", "x"}).isNull());
    // The marker contact is in no person, yet its removal is still announced. As changes arrive in
    // order, anything from the failed merge would come before it and take the tenth place.
    QVERIFY(manager.unmergeContact(QStringLiteral("marker")));
    QTRY_COMPARE(recorder.changes.size(), expected.size() + 1);
    QCOMPARE(recorder.changes.constLast(), QStringLiteral("removed marker"));
    QCOMPARE(s_busWarnings.size(), 1);
}

void PersonManagerNoBusTest::defaultDatabaseFile()
{
    // The runner points the data location at a fresh temporary folder.
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/amity/persondb");
    // Holds only as long as nothing earlier in this program calls PersonManager::instance(), which
    // creates the file.
    QVERIFY(!QFile::exists(expected));
    PersonManager *manager = PersonManager::instance();
    QVERIFY(QFile::exists(expected));
    // The free function works on the default instance, as the rows read back from its file show.
    QCOMPARE(Amity::mergeContacts({"a", "b"}), QStringLiteral("amity://1"));
    QCOMPARE(TestDatabase(expected).rows(), (QStringList{"a=1", "b=1"}));
    // Once the instance exists, a different path is ignored and the same object comes back.
    QCOMPARE(PersonManager::instance(QStringLiteral("/elsewhere")), manager);
}

QTEST_GUILESS_MAIN(PersonManagerNoBusTest)
#include "tst_personmanager_nobus.moc"
