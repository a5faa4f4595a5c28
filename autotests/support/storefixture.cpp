/*
 * Switches plug-in autoloading off once, then empties the person store and the data source list
 * before each test function.
 */
#include "storefixture.h"

#include "modeltesthelpers.h"

#include <amity/personpluginmanager.h>

#include <QTest>

namespace AmityTest
{

StoreFixture::StoreFixture(QObject *parent)
    : QObject(parent)
{
}

StoreFixture::~StoreFixture() = default;

void StoreFixture::initTestCase()
{
    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
}

void StoreFixture::init()
{
    QVERIFY(clearStore());
    Amity::PersonPluginManager::setDataSourcePlugins({});
}

void StoreFixture::cleanupTestCase()
{
    // init() clears only before a test, so the last test's sources could still be registered here.
    Amity::PersonPluginManager::setDataSourcePlugins({});
}

} // namespace AmityTest
