// The data-source registry with discovery switched off: sources registered by
// hand, replaced, and asked to create and delete contacts.

#include "fakecontactsource.h"

#include <amity/personpluginmanager.h>

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using Amity::BasePersonsDataSource;
using Amity::PersonPluginManager;
using AmityTest::EmptyContactSource;
using AmityTest::RecordingContactSource;

namespace
{
// A set, because the tests do not rely on the order in which the registry lists its sources. A
// source listed twice would also count once here.
QSet<BasePersonsDataSource *> registered()
{
    const QList<BasePersonsDataSource *> sources = PersonPluginManager::dataSourcePlugins();
    return QSet<BasePersonsDataSource *>(sources.cbegin(), sources.cend());
}

// Runs the deferred deletions scheduled so far: a canary scheduled after them
// goes last.
bool runDeferredDeletions()
{
    QPointer<QObject> canary = new QObject;
    canary->deleteLater();
    // False means that the canary was still alive when the wait timed out, so callers must check
    // the result.
    return QTest::qWaitFor([&] { return canary.isNull(); });
}
} // namespace

// Every test works on the one static registry of the process. Sources are created with new and
// handed over: the registry deletes them when they are replaced, and cleanup() replaces whatever a
// test left behind. QPointer variables turn null on deletion, which is how the tests see when a
// source goes.
class PersonPluginManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void handRegisteredSourcesOnly();
    void addDataSourceTwice();
    void addSameSourceAgain();
    void setDataSourcePluginsDeletesReplaced();
    void nullSourceIgnored();
    void addAndDeleteContact();
    void addAndDeleteContactWithoutEditableSource();
};

void PersonPluginManagerTest::initTestCase()
{
    // Must come before the first use of the registry, as a discovery could not be undone
    // afterwards.
    PersonPluginManager::setAutoloadDataSourcePlugins(false);
    // The store's test plug-ins are within reach; with autoload off none is loaded.
    QCoreApplication::addLibraryPath(QStringLiteral(AMITY_STORE_TEST_PLUGINDIR));
}

// Clearing the table also marks the registry loaded, so the first test runs
// before any clearing: there only the autoload switch keeps discovery away.
void PersonPluginManagerTest::cleanup()
{
    // The empty table also deletes the sources that the finished test registered, so no test
    // deletes its own.
    PersonPluginManager::setDataSourcePlugins({});
}

void PersonPluginManagerTest::handRegisteredSourcesOnly()
{
    auto *a = new EmptyContactSource(QStringLiteral("a"));
    auto *b = new EmptyContactSource(QStringLiteral("b"));
    PersonPluginManager::addDataSource(QStringLiteral("a"), a);
    PersonPluginManager::addDataSource(QStringLiteral("b"), b);

    QCOMPARE(registered(), (QSet<BasePersonsDataSource *>{a, b}));
    QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("a")), a);
    QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("b")), b);
    // The identifier of one of the plug-ins within reach: finding it would mean that discovery ran
    // after all.
    QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("storefirst")), nullptr);
    QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("none")), nullptr);
}

void PersonPluginManagerTest::addDataSourceTwice()
{
    QPointer<EmptyContactSource> first = new EmptyContactSource(QStringLiteral("a"));
    auto *second = new EmptyContactSource(QStringLiteral("a"));
    PersonPluginManager::addDataSource(QStringLiteral("a"), first);

    QTest::ignoreMessage(QtWarningMsg,
                         "Attempting to load data source that is already loaded, overriding!");
    PersonPluginManager::addDataSource(QStringLiteral("a"), second);
    // The new source answers at once, although the old one still exists.
    QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("a")), second);
    // Deleted only once the event loop runs: a caller may still be using it.
    QVERIFY(first);
    // The retrying check runs the event loop, which carries out the deferred deletion.
    QTRY_VERIFY(first.isNull());
    QCOMPARE(registered(), QSet<BasePersonsDataSource *>{second});
}

// Registering a source again must not count as replacing it, and a source that loses one
// identifier must live on while another still leads to it.
void PersonPluginManagerTest::addSameSourceAgain()
{
    QPointer<EmptyContactSource> source = new EmptyContactSource(QStringLiteral("a"));
    PersonPluginManager::addDataSource(QStringLiteral("a"), source);
    // If this were handled as a replacement, the source would be scheduled for deletion while
    // still registered.
    PersonPluginManager::addDataSource(QStringLiteral("a"), source);
    // The same source under a second identifier, then replaced under the first.
    PersonPluginManager::addDataSource(QStringLiteral("alias"), source);
    QTest::ignoreMessage(QtWarningMsg,
                         "Attempting to load data source that is already loaded, overriding!");
    PersonPluginManager::addDataSource(QStringLiteral("a"),
                                       new EmptyContactSource(QStringLiteral("a")));

    // That something is not deleted cannot be waited for. Once the canary is gone, any deletion
    // scheduled for the source by the calls above would have run too.
    QVERIFY(runDeferredDeletions());
    QVERIFY(source);
    QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("alias")), source.data());
}

void PersonPluginManagerTest::setDataSourcePluginsDeletesReplaced()
{
    QPointer<EmptyContactSource> a = new EmptyContactSource(QStringLiteral("a"));
    QPointer<EmptyContactSource> b = new EmptyContactSource(QStringLiteral("b"));
    QPointer<EmptyContactSource> twice = new EmptyContactSource(QStringLiteral("t"));
    PersonPluginManager::addDataSource(QStringLiteral("a"), a);
    PersonPluginManager::addDataSource(QStringLiteral("b"), b);
    PersonPluginManager::addDataSource(QStringLiteral("t"), twice);
    // One source under two identifiers: when both entries go, it must still be deleted only once.
    PersonPluginManager::addDataSource(QStringLiteral("t2"), twice);

    auto *c = new EmptyContactSource(QStringLiteral("c"));
    // b is in the old and the new table and has to survive; a and the doubly registered source are
    // in the old one only.
    PersonPluginManager::setDataSourcePlugins({{QStringLiteral("b"), b}, {QStringLiteral("c"), c}});
    // Replaced sources go at once; one kept in the new table stays.
    QVERIFY(a.isNull());
    QVERIFY(twice.isNull());
    QVERIFY(b);
    QCOMPARE(registered(), (QSet<BasePersonsDataSource *>{b, c}));
    QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("a")), nullptr);

    PersonPluginManager::setDataSourcePlugins({});
    QVERIFY(b.isNull());
    QVERIFY(registered().isEmpty());
}

// Both ways into the registry refuse a null pointer with a warning that names the identifier, so
// no entry without a source can turn up in the list.
void PersonPluginManagerTest::nullSourceIgnored()
{
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Ignoring a null data source registered as \"a\""));
    PersonPluginManager::addDataSource(QStringLiteral("a"), nullptr);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Ignoring a null data source registered as \"b\""));
    // Only the null entry is dropped, and as it was the only one, the table ends up empty.
    PersonPluginManager::setDataSourcePlugins({{QStringLiteral("b"), nullptr}});
    QVERIFY(registered().isEmpty());
}

// The plain source has no interface for creating or deleting contacts, one source refuses and one
// accepts. A single acceptance makes the result true.
void PersonPluginManagerTest::addAndDeleteContact()
{
    auto *refusing = new RecordingContactSource(QStringLiteral("refusing"), false);
    auto *accepting = new RecordingContactSource(QStringLiteral("accepting"), true);
    PersonPluginManager::addDataSource(QStringLiteral("plain"),
                                       new EmptyContactSource(QStringLiteral("plain")));
    PersonPluginManager::addDataSource(QStringLiteral("refusing"), refusing);
    PersonPluginManager::addDataSource(QStringLiteral("accepting"), accepting);

    const QVariantMap properties{{QStringLiteral("name"), QStringLiteral("Ada")}};
    QVERIFY(PersonPluginManager::addContact(properties));
    // Both editable sources were asked exactly once, with the properties unchanged: a refusal does
    // not end the request, and the acceptance does not hide the refusing source.
    QCOMPARE(refusing->added, QList<QVariantMap>{properties});
    QCOMPARE(accepting->added, QList<QVariantMap>{properties});

    QVERIFY(PersonPluginManager::deleteContact(QStringLiteral("accepting:1")));
    // The refusing source is asked as well, although the URI starts with the other one's
    // identifier: the request is not routed by scheme.
    QCOMPARE(refusing->deleted, QStringList{"accepting:1"});
    QCOMPARE(accepting->deleted, QStringList{"accepting:1"});
}

// The result is false when nobody can be asked, and also when the only source able to answer
// refuses.
void PersonPluginManagerTest::addAndDeleteContactWithoutEditableSource()
{
    QVERIFY(!PersonPluginManager::addContact({}));
    QVERIFY(!PersonPluginManager::deleteContact(QStringLiteral("x:1")));

    PersonPluginManager::addDataSource(QStringLiteral("plain"),
                                       new EmptyContactSource(QStringLiteral("plain")));
    auto *refusing = new RecordingContactSource(QStringLiteral("refusing"), false);
    PersonPluginManager::addDataSource(QStringLiteral("refusing"), refusing);
    QVERIFY(!PersonPluginManager::addContact({}));
    QVERIFY(!PersonPluginManager::deleteContact(QStringLiteral("x:1")));
    // One request each, not two: the first pair of calls came before this source was registered.
    QCOMPARE(refusing->added.size(), 1);
    QCOMPARE(refusing->deleted.size(), 1);
}

QTEST_GUILESS_MAIN(PersonPluginManagerTest)
#include "tst_personpluginmanager.moc"
