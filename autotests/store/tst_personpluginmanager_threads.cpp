// The data-source registry used from several threads at its first use: one
// discovery, and every caller sees its complete result.

#include <amity/basepersonsdatasource.h>
#include <amity/personpluginmanager.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

using Amity::PersonPluginManager;

class PersonPluginManagerThreadsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void concurrentFirstUse();
};

void PersonPluginManagerThreadsTest::concurrentFirstUse()
{
    QCoreApplication::addLibraryPath(QStringLiteral(AMITY_STORE_TEST_PLUGINDIR));

    const int threadCount = 6;
    std::vector<int> seen(threadCount, -1);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back(QThread::create(
            [&seen, i] { seen[i] = PersonPluginManager::dataSourcePlugins().size(); }));
    }
    for (const auto &thread : threads)
        thread->start();
    for (const auto &thread : threads)
        QVERIFY(thread->wait());

    // storefirst, storemanual, storereentrant; the twin lost to storefirst.
    for (int i = 0; i < threadCount; ++i)
        QCOMPARE(seen[i], 3);
    QCOMPARE(QCoreApplication::instance()->property("first.constructed").toInt(), 1);
    QCOMPARE(QCoreApplication::instance()->property("twin.constructed").toInt(), 1);
    QCOMPARE(PersonPluginManager::dataSourcePlugins().size(), 3);
}

QTEST_GUILESS_MAIN(PersonPluginManagerThreadsTest)
#include "tst_personpluginmanager_threads.moc"
