// The data-source registry discovering the store's test plug-ins on first use.

#include "fakecontactsource.h"

#include <amity/personpluginmanager.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using Amity::BasePersonsDataSource;
using Amity::PersonPluginManager;
using AmityTest::EmptyContactSource;

namespace
{
// The test plug-ins keep their counts as dynamic properties of the application object. A property
// that was never set reads as 0, so 0 means that it never happened.
int counter(const char *name)
{
    return QCoreApplication::instance()->property(name).toInt();
}

// Asks for the full list, so the first call is also what sets off discovery.
QSet<QString> registeredIds()
{
    QSet<QString> ids;
    const QList<BasePersonsDataSource *> sources = PersonPluginManager::dataSourcePlugins();
    for (BasePersonsDataSource *source : sources)
        ids.insert(source->dataSourceId());
    return ids;
}
} // namespace

// The two tests share one registry and must keep their order, which QtTest takes from the
// declarations: the first triggers the only discovery of the process, the second checks that its
// result stays. There is no cleanup in between.
class PersonPluginManagerDiscoveryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void discoversOnFirstUse();
    void discoversOnlyOnce();
};

void PersonPluginManagerDiscoveryTest::initTestCase()
{
    QCoreApplication::addLibraryPath(QStringLiteral(AMITY_STORE_TEST_PLUGINDIR));
    // Two of the messages expected below are debug output. Without this rule they might not be
    // printed, and an announced message that never comes fails the test.
    QLoggingCategory::setFilterRules(QStringLiteral("amity.core.debug=true"));
}

void PersonPluginManagerDiscoveryTest::discoversOnFirstUse()
{
    // Registering by hand does not discover.
    QPointer<EmptyContactSource> manual = new EmptyContactSource(QStringLiteral("storemanual"));
    PersonPluginManager::addDataSource(QStringLiteral("storemanual"), manual);
    QCOMPARE(counter("first.constructed"), 0);

    // The expected messages have to be announced before registeredIds() runs the discovery that
    // prints them. The plug-in that cannot create its source only costs a warning; the others are
    // still loaded.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression("^Failed to create data source +\".+\" \".*/amitystore_broken\\.so\"$"));
    QTest::ignoreMessage(QtDebugMsg,
                         "Plugin \"storemanual\" was already loaded manually, ignoring...");
    // The same message is used for the second plug-in with this identifier, although the first was
    // discovered and not registered by hand.
    QTest::ignoreMessage(QtDebugMsg,
                         "Plugin \"storefirst\" was already loaded manually, ignoring...");
    QCOMPARE(registeredIds(), (QSet<QString>{"storefirst", "storemanual", "storereentrant"}));

    // The hand-registered source wins over the plug-in of the same identifier,
    // and of two plug-ins with one identifier the first found wins.
    QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("storemanual")), manual.data());
    // Both plug-ins report the same identifier, so the object name has to tell which one was kept.
    QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("storefirst"))->objectName(),
             QStringLiteral("first"));
    QCOMPARE(counter("manual.constructed"), 1);
    QCOMPARE(counter("twin.constructed"), 1);
    // A source that loses is constructed first and then discarded, possibly only once the event
    // loop runs, hence the retrying checks.
    QTRY_COMPARE(counter("manual.destroyed"), 1);
    QTRY_COMPARE(counter("twin.destroyed"), 1);
    QCOMPARE(counter("first.destroyed"), 0);
    QVERIFY(manual);

    // A source that used the registry from its constructor was neither
    // blocked nor did it start a second discovery.
    QCOMPARE(counter("reentrant.constructed"), 1);
    QVERIFY(QCoreApplication::instance()->property("reentrant.sawManual").toBool());
    QCOMPARE(counter("reentrant.seen"), 1);
}

void PersonPluginManagerDiscoveryTest::discoversOnlyOnce()
{
    // Relies on the previous test. Neither listing the sources again nor looking up an identifier
    // that failed to load may raise the construction counts above 1.
    QCOMPARE(registeredIds().size(), 3);
    QVERIFY(PersonPluginManager::dataSource(QStringLiteral("storebroken")) == nullptr);
    QCOMPARE(counter("first.constructed"), 1);
    QCOMPARE(counter("manual.constructed"), 1);
    QCOMPARE(counter("reentrant.constructed"), 1);
}

QTEST_GUILESS_MAIN(PersonPluginManagerDiscoveryTest)
#include "tst_personpluginmanager_discovery.moc"
