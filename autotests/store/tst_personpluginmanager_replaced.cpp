// The data-source registry whose table is replaced before its first use: the
// plug-ins within reach are never discovered.

#include "fakecontactsource.h"

#include <amity/personpluginmanager.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

using Amity::BasePersonsDataSource;
using Amity::PersonPluginManager;
using AmityTest::EmptyContactSource;

// Needs a program of its own: discovery happens at most once in a process, so the table must be
// replaced before anything else has used the registry. Autoload is left on, so only the
// replacement can keep the plug-ins out.
class PersonPluginManagerReplacedTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noDiscoveryAfterReplacement();
};

void PersonPluginManagerReplacedTest::noDiscoveryAfterReplacement()
{
    QCoreApplication::addLibraryPath(QStringLiteral(AMITY_STORE_TEST_PLUGINDIR));

    QPointer<EmptyContactSource> own = new EmptyContactSource(QStringLiteral("own"));
    PersonPluginManager::setDataSourcePlugins({{QStringLiteral("own"), own}});
    QCOMPARE(PersonPluginManager::dataSourcePlugins(), QList<BasePersonsDataSource *>{own});
    QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("storefirst")), nullptr);

    // Emptying the table must not bring discovery back either.
    PersonPluginManager::setDataSourcePlugins({});
    QVERIFY(own.isNull());
    QVERIFY(PersonPluginManager::dataSourcePlugins().isEmpty());
    QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("storefirst")), nullptr);
    // Stricter than comparing with 0: the property was never set at all, so the plug-in's source
    // was never constructed.
    QVERIFY(!QCoreApplication::instance()->property("first.constructed").isValid());
}

QTEST_GUILESS_MAIN(PersonPluginManagerReplacedTest)
#include "tst_personpluginmanager_replaced.moc"
