// CardDAV contacts in the persons model: they follow a sync, are edited
// through PersonData, and merge with the contacts of another source like any other.
#include "carddavcache.h"
#include "carddavdatasource.h"
#include "carddavstore.h"
#include "carddavsync.h"
#include "davclient.h"
#include "davserver.h"
#include "fakecontactsource.h"

#include <amity/persondata.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Used to seed the book, to build its address on the server and in the contact URIs, so all of
// them have to agree on it.
const QString Book = QStringLiteral("friends");

// The URI under which the model knows a seeded card: 2 gives the resource card-2.vcf in the book
// of the account "home".
QString uriOf(int card)
{
    return CardDavStore::contactUri(QStringLiteral("home"), Book,
                                    QStringLiteral("card-%1.vcf").arg(card));
}

} // namespace

// Runs against a server started for the test. Changes travel through the cache file: sync() writes
// it, and the data source behind the model reads it.
class CardDavPersonsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void modelFollowsTheServer();

private:
    CardDavSyncReport sync();
    DavResponse remote(const QByteArray &method, const QString &resource,
                       const QByteArray &body = {});

    DavServer m_server{DavServer::Xandikos};
    QTemporaryDir m_dir;
    QString m_cachePath;
};

// Runs once, in a fixed order: the server is up before its address is stored, the cache is filled
// before the data source opens it, and the sources are set before the test creates its model.
void CardDavPersonsTest::initTestCase()
{
    QVERIFY(m_server.seedBook(Book, QStringLiteral("Friends"), DavServer::cards(5)));
    QVERIFY(m_server.start());
    m_cachePath = m_dir.filePath(QStringLiteral("cache.sqlite"));
    {
        // The account is saved in a block of its own, so this cache is closed before sync() opens
        // the same file and loads the account from it.
        CardDavCache cache(m_cachePath);
        QVERIFY(cache.open());
        CardDavAccount account;
        account.name = QStringLiteral("home");
        account.url = m_server.url();
        QVERIFY(cache.saveAccount(account));
    }
    QVERIFY(sync().isComplete());
    // The second source holds one contact. Card 1 is merged with it later.
    auto *fake = new AmityTest::FakeContactSource(QStringLiteral("fake"));
    fake->insertContact(QStringLiteral("fake://1"),
                        {{QStringLiteral("name"), QStringLiteral("Person 1 at work")}});
    QHash<QString, Amity::BasePersonsDataSource *> sources;
    sources.insert(QStringLiteral("carddav"), new CardDavDataSource(nullptr, {m_cachePath}));
    sources.insert(QStringLiteral("fake"), fake);
    Amity::PersonPluginManager::setDataSourcePlugins(sources);
}

// Syncs the stored account through a cache object of its own, not through the model. The model has
// to notice the change by itself, as it would when another process syncs.
CardDavSyncReport CardDavPersonsTest::sync()
{
    CardDavCache cache(m_cachePath);
    cache.open();
    CardDavAccount account;
    cache.account(QStringLiteral("home"), &account);
    CardDavSync sync(&cache, account, QString());
    return sync.run({});
}

// Talks to the server directly, as another device would, so neither cache nor model knows of the
// change until the next sync. The resource name is resolved against the book's address, which must
// end in a slash or its last part would be replaced.
DavResponse CardDavPersonsTest::remote(const QByteArray &method, const QString &resource,
                                       const QByteArray &body)
{
    DavClient client({QString(), QString(), QString(), 30000});
    return client.send(method, m_server.bookUrl(Book).resolved(QUrl(resource)), body,
                       {{"Content-Type", "text/vcard"}});
}

void CardDavPersonsTest::modelFollowsTheServer()
{
    Amity::PersonsModel model;
    // Checks the model's signals and indexes through every change below and aborts at the first
    // inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The model may already be initialized here. Its signal would then have passed, and waiting
    // for it would time out.
    if (!model.isInitialized()) {
        QSignalSpy initialized(&model, &Amity::PersonsModel::modelInitialized);
        QVERIFY(initialized.wait());
    }
    // Five cards from the server and the one contact of the other source.
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(model.indexForPersonUri(uriOf(2)).data().toString(), QStringLiteral("Person 2"));

    // Changed, added and deleted on the server: the rows follow the next sync.
    QVERIFY(remote("PUT", QStringLiteral("card-2.vcf"),
                   DavServer::card(QStringLiteral("uid-2"), QStringLiteral("Person 2 renamed")))
                .isSuccess());
    QVERIFY(remote("PUT", QStringLiteral("new.vcf"),
                   DavServer::card(QStringLiteral("new"), QStringLiteral("New Person")))
                .isSuccess());
    QVERIFY(remote("DELETE", QStringLiteral("card-3.vcf")).isSuccess());
    QVERIFY(sync().isComplete());
    // The new name has to be waited for first. One card came and one went, so the row count is 6
    // before and after and cannot show that the update has arrived.
    QTRY_COMPARE(model.indexForPersonUri(uriOf(2)).data().toString(),
                 QStringLiteral("Person 2 renamed"));
    QTRY_COMPARE(model.rowCount(), 6);
    QVERIFY(!model.indexForPersonUri(uriOf(3)).isValid());
    QVERIFY(model
                .indexForPersonUri(CardDavStore::contactUri(QStringLiteral("home"), Book,
                                                            QStringLiteral("new.vcf")))
                .isValid());

    // A CardDAV contact and one of another source make one person.
    const QString person = Amity::mergeContacts({uriOf(1), QStringLiteral("fake://1")});
    QVERIFY(!person.isEmpty());
    // Two of the six rows become one person, which leaves 5; the two contacts are now its
    // children.
    QTRY_COMPARE(model.rowCount(), 5);
    QCOMPARE(model.rowCount(model.indexForPersonUri(person)), 2);

    // Edited through the person: queued here, on the server after the sync.
    Amity::PersonData data(uriOf(4));
    QTRY_COMPARE(data.name(), QStringLiteral("Person 4"));
    QVERIFY(data.isEditable());
    QVERIFY(data.setContactCustomProperty(QStringLiteral("email"),
                                          QStringLiteral("person4@new.example.org")));
    // The new address shows before any sync, so it comes from the local copy. The GET after the
    // sync then proves that it was sent.
    QTRY_COMPARE(data.email(), QStringLiteral("person4@new.example.org"));
    QVERIFY(sync().isComplete());
    QVERIFY(remote("GET", QStringLiteral("card-4.vcf")).body.contains("person4@new.example.org"));
}

QTEST_GUILESS_MAIN(CardDavPersonsTest)

#include "tst_carddavpersons.moc"
