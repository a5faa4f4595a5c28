// Syncs against real CardDAV servers (Radicale and Xandikos) started on
// loopback for each test, with books seeded on disk.
#include "carddavcache.h"
#include "carddavstore.h"
#include "carddavsync.h"
#include "davclient.h"
#include "davserver.h"
#include "vcardparser.h"
#include "vcardwriter.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

// Lets the enum be a test data column, for addColumn and QFETCH. It has to stand outside any
// namespace, so it cannot move into the one below.
Q_DECLARE_METATYPE(DavServer::Kind)

namespace
{

const QString Book = QStringLiteral("friends");

// One server, one account on it and the local copy the syncs write to.
class SyncFixture
{
public:
    explicit SyncFixture(DavServer::Kind kind)
        : server(kind)
        , cachePath(dir.filePath(QStringLiteral("cache.sqlite")))
    {
    }

    // Seeds cards named card-0.vcf upwards; card-7.vcf, for example, has the UID uid-7 and the
    // name "Person 7". The book is on disk before the server starts, and the URL is read only
    // afterwards because each start may choose another port.
    bool start(int cards = 0)
    {
        if (!server.seedBook(Book, QStringLiteral("Friends"), DavServer::cards(cards))
            || !server.start()) {
            return false;
        }
        account.name = QStringLiteral("home");
        account.url = server.url();
        account.user = server.user();
        CardDavCache cache(cachePath);
        return cache.open() && cache.saveAccount(account);
    }

    // The server again, on a new port: the account follows it.
    bool restart()
    {
        if (!server.start()) {
            return false;
        }
        CardDavCache cache(cachePath);
        cache.open();
        // The row is read back first, so that only the two addresses change and whatever else a
        // sync stored in the account stays.
        cache.account(account.name, &account);
        account.url = server.url();
        // A home set found earlier names the old port; emptied, it has to be discovered again.
        account.homeSet = QUrl();
        return cache.saveAccount(account);
    }

    // Each call opens the cache anew and builds a new CardDavSync, as a separate run of the
    // program would. What one sync learns can reach the next only through the copy.
    CardDavSyncReport sync(bool allowDeletes = false)
    {
        CardDavCache cache(cachePath);
        cache.open();
        // An earlier sync may have stored something in the account, so the row in the copy counts,
        // not the member as start() left it.
        cache.account(account.name, &account);
        CardDavSync sync(&cache, account, server.password());
        CardDavSync::Options options;
        options.allowDeletes = allowDeletes;
        return sync.run(options);
    }

    // What another client sees and does on the server.
    DavResponse remote(const QByteArray &method, const QString &resource,
                       const QByteArray &body = {}, const DavClient::Headers &headers = {})
    {
        DavClient client({server.user(), server.password(), QString(), 30000});
        // resolved() replaces whatever follows the last slash of the book's URL, so that URL has
        // to end in a slash: .../friends/ and card-1.vcf give .../friends/card-1.vcf.
        return client.send(method, server.bookUrl(Book).resolved(QUrl(resource)), body, headers);
    }

    // Gives the body whatever the status was. A test that cares whether the card exists asks
    // remote() for the status, as offlineChanges does for its 404.
    QByteArray remoteText(const QString &resource)
    {
        return remote("GET", resource).body;
    }

    // Sends no If-Match, so it creates the card or replaces it whole, whatever version the server
    // has.
    bool remotePut(const QString &resource, const QByteArray &text)
    {
        return remote("PUT", resource, text, {{"Content-Type", "text/vcard"}}).isSuccess();
    }

    // Declared first because cachePath is built from it and members are initialised in the order
    // of declaration. It is also destroyed last, after the server has gone.
    QTemporaryDir dir;
    DavServer server;
    QString cachePath;
    CardDavAccount account;
};

// Kept apart from addServerRows() for the tests that combine the servers with cases of their own.
// They add it first, since their rows begin with the kind.
void addServerColumn()
{
    QTest::addColumn<DavServer::Kind>("kind");
}

// The servers this build of the test runs against: one per test program, so
// that each stays short.
QVector<DavServer::Kind> servers()
{
    // AMITY_DAV_SERVERS is a string literal set by the build. A server is chosen when its kindName
    // occurs anywhere in that text; the order of the rows comes from the loop, not from the text.
    const QString chosen = QStringLiteral(AMITY_DAV_SERVERS);
    QVector<DavServer::Kind> kinds;
    for (const DavServer::Kind kind : {DavServer::Radicale, DavServer::Xandikos}) {
        if (chosen.contains(DavServer::kindName(kind))) {
            kinds.append(kind);
        }
    }
    return kinds;
}

void addServerRows()
{
    addServerColumn();
    for (const DavServer::Kind kind : servers()) {
        // newRow() copies the tag, so the temporary string behind qPrintable() may go at the end
        // of the statement.
        QTest::newRow(qPrintable(DavServer::kindName(kind))) << kind;
    }
}

QString reportText(const CardDavSyncReport &report)
{
    return report.errors().join(u'\n');
}

VCard parsed(const QByteArray &text)
{
    // Only the first card of the text counts; a resource in these books holds one.
    return VCardParser::parse(text).card(0);
}

// The values come back sorted, so a test does not depend on the order in which a merge writes
// them. Duplicates stay, so an address written twice by a merge makes the comparison fail.
QStringList valuesOf(const QByteArray &text, const QString &name)
{
    QStringList values;
    for (const VCardProperty &property : parsed(text).properties(name)) {
        values.append(property.text());
    }
    values.sort();
    return values;
}

} // namespace

// Each test has a _data slot that yields its rows per server. There is no shared set-up: every row
// builds its own SyncFixture on the stack, with a server, a copy and an account that end with it.
class CardDavSyncTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void discovery_data();
    void discovery();
    void firstAndUnchangedSync_data();
    void firstAndUnchangedSync();
    void oneRemoteEdit_data();
    void oneRemoteEdit();
    void bothSidesEdited_data();
    void bothSidesEdited();
    void deleteVersusChange_data();
    void deleteVersusChange();
    void conflictStorm_data();
    void conflictStorm();
    void offlineChanges_data();
    void offlineChanges();
    void serverKilledMidSync_data();
    void serverKilledMidSync();
    void massDeleteGuard_data();
    void massDeleteGuard();
};

void CardDavSyncTest::discovery_data()
{
    addServerRows();
}

void CardDavSyncTest::discovery()
{
    QFETCH(DavServer::Kind, kind);
    SyncFixture fixture(kind);
    QVERIFY(fixture.start(3));
    CardDavCache cache(fixture.cachePath);
    QVERIFY(cache.open());
    // Built directly rather than through the fixture, because only discover() is wanted here and
    // no card should be synced.
    CardDavSync sync(&cache, fixture.account, fixture.server.password());
    QUrl homeSet;
    QVector<CardDavSync::RemoteBook> books;
    QString error;
    QVERIFY2(sync.discover(&homeSet, &books, &error), qPrintable(error));
    QVERIFY(homeSet.isValid());
    // The book is looked up by name, so the test does not depend on which other books the server
    // lists or in what order.
    const auto book = std::find_if(books.cbegin(), books.cend(),
                                   [](const CardDavSync::RemoteBook &b) { return b.name == Book; });
    QVERIFY(book != books.cend());
    QCOMPARE(book->displayName, QStringLiteral("Friends"));
    QCOMPARE(book->url, fixture.server.bookUrl(Book));

    // A wrong password is said as such, not as a missing book.
    CardDavAccount wrong = fixture.account;
    if (kind == DavServer::Radicale) {
        // The account itself is unchanged; the password is a separate argument and the only thing
        // wrong here.
        CardDavSync refused(&cache, wrong, QStringLiteral("wrong"));
        // This call gets the same books vector again, and the iterator above points into it, so
        // the checks on the book have to come before.
        QVERIFY(!refused.discover(&homeSet, &books, &error));
        QVERIFY2(error.contains(QLatin1String("password")), qPrintable(error));
    }
}

void CardDavSyncTest::firstAndUnchangedSync_data()
{
    addServerRows();
}

void CardDavSyncTest::firstAndUnchangedSync()
{
    QFETCH(DavServer::Kind, kind);
    SyncFixture fixture(kind);
    const int count = 2000;
    QVERIFY(fixture.start(count));

    const CardDavSyncReport first = fixture.sync();
    QVERIFY2(first.isComplete(), qPrintable(reportText(first)));
    QCOMPARE(first.books.size(), 1);
    // All cards come down and, below, none goes up: what was just fetched must not look like a
    // local change.
    QCOMPARE(first.books.first().fetched, count);
    QCOMPARE(first.books.first().sent, 0);

    CardDavStore store(fixture.cachePath);
    QCOMPARE(store.contacts().size(), count);
    const auto contact = store.contacts().value(
        CardDavStore::contactUri(QStringLiteral("home"), Book, QStringLiteral("card-7.vcf")));
    // The URI is built from the seeded resource name, so this also shows that the copy keeps the
    // server's file names.
    QVERIFY(contact);
    QCOMPARE(contact->customProperty(QStringLiteral("name")).toString(),
             QStringLiteral("Person 7"));

    // Nothing changed: one request for the whole account, nothing fetched or sent.
    const CardDavSyncReport second = fixture.sync();
    QVERIFY2(second.isComplete(), qPrintable(reportText(second)));
    // The second run is a new CardDavSync with only the copy to start from. What the first one
    // discovered must therefore be stored there, since discovering it again would take further
    // requests.
    QCOMPARE(second.requests, 1);
    // A book without changes still has its entry in the report, with zero counts.
    QCOMPARE(second.books.first().fetched, 0);
    QCOMPARE(second.books.first().sent, 0);
}

void CardDavSyncTest::oneRemoteEdit_data()
{
    addServerRows();
}

void CardDavSyncTest::oneRemoteEdit()
{
    QFETCH(DavServer::Kind, kind);
    SyncFixture fixture(kind);
    QVERIFY(fixture.start(300));
    QVERIFY(fixture.sync().isComplete());

    // The UID stays that of the seeded card, so this is a change of the same contact and not
    // another one.
    QVERIFY(fixture.remotePut(
        QStringLiteral("card-42.vcf"),
        DavServer::card(QStringLiteral("uid-42"), QStringLiteral("Renamed Person"))));
    // The store is opened before the sync and stays open across it: contactChanged can only reach
    // a store that has already loaded the old state.
    CardDavStore store(fixture.cachePath);
    QSignalSpy changed(&store, &CardDavStore::contactChanged);
    const CardDavSyncReport report = fixture.sync();
    QVERIFY2(report.isComplete(), qPrintable(reportText(report)));
    QCOMPARE(report.books.first().fetched, 1);
    QCOMPARE(report.books.first().sent, 0);
    // The store follows the copy that the sync changed.
    QVERIFY(changed.wait(5000));
    // One card of 300 changed, so one signal: the store must compare what it reloads and not
    // report every contact.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toString(),
             CardDavStore::contactUri(QStringLiteral("home"), Book, QStringLiteral("card-42.vcf")));
    QCOMPARE(store.contacts()
                 .value(changed.first().first().toString())
                 ->customProperty(QStringLiteral("name"))
                 .toString(),
             QStringLiteral("Renamed Person"));
}

void CardDavSyncTest::bothSidesEdited_data()
{
    // Only the column is shared here; the rows are made below, three cases for each chosen server.
    addServerColumn();
    QTest::addColumn<QString>("localKey");
    QTest::addColumn<QVariant>("localValue");
    // The lines the other client puts in its card besides UID and name. It replaces the whole
    // card, so a seeded EMAIL line missing from here counts as removed on the server; rows that
    // mean to keep the address repeat it.
    QTest::addColumn<QByteArray>("remoteExtra");
    QTest::addColumn<QString>("property");
    // In sorted order, as valuesOf() returns them: laptop before person5.
    QTest::addColumn<QStringList>("expected");
    // The values expected under X-AMITY-CONFLICT- and the property's name, where the losing value
    // of a clash is kept.
    QTest::addColumn<QStringList>("conflictKept");
    // Whether the report must name a conflict. This differs from conflictKept: the second case
    // clashes although no value is set aside.
    QTest::addColumn<bool>("clash");
    for (const DavServer::Kind kind : servers()) {
        const QByteArray server = DavServer::kindName(kind).toLatin1();
        // The seeded card has EMAIL person5@example.org.
        QTest::newRow(QByteArray(server + " different properties").constData())
            << kind << QStringLiteral("all-email")
            << QVariant(QStringList{QStringLiteral("person5@example.org"),
                                    QStringLiteral("laptop@example.org")})
            << QByteArray("EMAIL:person5@example.org\r\nTEL:+49 30 1234\r\n")
            << QStringLiteral("EMAIL")
            << QStringList{QStringLiteral("laptop@example.org"),
                           QStringLiteral("person5@example.org")}
            << QStringList() << false;
        // Both sides replace person5, here with laptop and there with phone. A card may hold
        // several addresses, so both new ones stay, and the old one, which neither side kept,
        // goes. It still counts as a clash.
        QTest::newRow(QByteArray(server + " same repeatable property").constData())
            << kind << QStringLiteral("all-email")
            << QVariant(QStringList{QStringLiteral("laptop@example.org")})
            << QByteArray("EMAIL:phone@example.org\r\n") << QStringLiteral("EMAIL")
            << QStringList{QStringLiteral("laptop@example.org"),
                           QStringLiteral("phone@example.org")}
            << QStringList() << true;
        // Only one NOTE is kept: the local text wins, and the server's moves to
        // X-AMITY-CONFLICT-NOTE, so neither is lost. EMAIL is repeated unchanged and takes no part
        // in the clash.
        QTest::newRow(QByteArray(server + " same single property").constData())
            << kind << QStringLiteral("note") << QVariant(QStringLiteral("from the laptop"))
            << QByteArray("EMAIL:person5@example.org\r\nNOTE:from the phone\r\n")
            << QStringLiteral("NOTE") << QStringList{QStringLiteral("from the laptop")}
            << QStringList{QStringLiteral("from the phone")} << true;
    }
}

void CardDavSyncTest::bothSidesEdited()
{
    QFETCH(DavServer::Kind, kind);
    QFETCH(QString, localKey);
    QFETCH(QVariant, localValue);
    QFETCH(QByteArray, remoteExtra);
    QFETCH(QString, property);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, conflictKept);
    QFETCH(bool, clash);
    SyncFixture fixture(kind);
    QVERIFY(fixture.start(10));
    // The first sync gives both sides a common starting text; only against that can a merge tell
    // an added value from a removed one.
    QVERIFY(fixture.sync().isComplete());
    const QString resource = QStringLiteral("card-5.vcf");
    const QString uri = CardDavStore::contactUri(QStringLiteral("home"), Book, resource);
    {
        // The store lives in its own block and is closed before the sync, so the edit has to come
        // from the file.
        CardDavStore store(fixture.cachePath);
        QVERIFY(store.editContact(uri, localKey, localValue));
    }
    QVERIFY(fixture.remotePut(resource,
                              DavServer::card(QStringLiteral("uid-5"), QStringLiteral("Person 5"),
                                              remoteExtra + "X-PET;X-KIND=cat:Tom\r\n")));

    const CardDavSyncReport report = fixture.sync();
    QVERIFY2(report.isComplete(), qPrintable(reportText(report)));
    // The merged card differs from what the server holds, so it also has to be sent: one merge and
    // one upload for the same card.
    QCOMPARE(report.books.first().merged, 1);
    QCOMPARE(report.books.first().sent, 1);
    QCOMPARE(!report.books.first().conflicts.isEmpty(), clash);

    const QByteArray onServer = fixture.remoteText(resource);
    QCOMPARE(valuesOf(onServer, property), expected);
    // For NOTE this looks up X-AMITY-CONFLICT-NOTE. Where the expected list is empty, it checks
    // that the merge left no such line behind.
    QCOMPARE(valuesOf(onServer, QStringLiteral("X-AMITY-CONFLICT-") + property), conflictKept);
    // What Amity does not know survives both the local edit and the merge.
    QCOMPARE(valuesOf(onServer, QStringLiteral("X-PET")), QStringList{QStringLiteral("Tom")});
    if (remoteExtra.contains("TEL")) {
        QCOMPARE(valuesOf(onServer, QStringLiteral("TEL")),
                 QStringList{QStringLiteral("+49 30 1234")});
    }
    // Here as there, and in step: the next sync has nothing to do.
    CardDavStore store(fixture.cachePath);
    // The "vcard" property gives the local card as text, so both sides can be measured with the
    // same function.
    QCOMPARE(valuesOf(store.contacts()
                          .value(uri)
                          ->customProperty(QStringLiteral("vcard"))
                          .toString()
                          .toUtf8(),
                      property),
             expected);
    // If the merge left the card marked as edited, or kept the old base, this run would send or
    // merge it again.
    const CardDavSyncReport next = fixture.sync();
    QCOMPARE(next.books.first().sent, 0);
    QCOMPARE(next.books.first().merged, 0);
}

void CardDavSyncTest::deleteVersusChange_data()
{
    addServerColumn();
    QTest::addColumn<bool>("deletedHere");
    for (const DavServer::Kind kind : servers()) {
        const QByteArray server = DavServer::kindName(kind).toLatin1();
        QTest::newRow(QByteArray(server + " deleted here, changed there").constData())
            << kind << true;
        QTest::newRow(QByteArray(server + " changed here, deleted there").constData())
            << kind << false;
    }
}

// A change beats a deletion, whichever side made it: the card survives on both sides with the
// changed name, and the report names one conflict.
void CardDavSyncTest::deleteVersusChange()
{
    QFETCH(DavServer::Kind, kind);
    QFETCH(bool, deletedHere);
    SyncFixture fixture(kind);
    QVERIFY(fixture.start(10));
    QVERIFY(fixture.sync().isComplete());
    const QString resource = QStringLiteral("card-3.vcf");
    const QString uri = CardDavStore::contactUri(QStringLiteral("home"), Book, resource);
    {
        CardDavStore store(fixture.cachePath);
        if (deletedHere) {
            // The local deletion is only queued, so the change on the server comes after it
            // without the sync having seen either.
            QVERIFY(store.deleteContact(uri));
            QVERIFY(fixture.remotePut(
                resource,
                DavServer::card(QStringLiteral("uid-3"), QStringLiteral("Changed There"))));
        } else {
            QVERIFY(store.editContact(uri, QStringLiteral("name"), QStringLiteral("Changed Here")));
            // The card is gone from the server while the copy holds an unsent edit. The sync must
            // create it again there and not take the deletion over.
            QVERIFY(fixture.remote("DELETE", resource).isSuccess());
        }
    }
    const CardDavSyncReport report = fixture.sync();
    QVERIFY2(report.isComplete(), qPrintable(reportText(report)));
    QCOMPARE(report.books.first().conflicts.size(), 1);

    const QString expected =
        deletedHere ? QStringLiteral("Changed There") : QStringLiteral("Changed Here");
    // The card is back under its old resource name, card-3.vcf, also where the server had lost it.
    QCOMPARE(valuesOf(fixture.remoteText(resource), QStringLiteral("FN")), QStringList{expected});
    CardDavStore store(fixture.cachePath);
    // Where the card was deleted here, it has to return under the same URI, because that is how
    // callers know the contact.
    QVERIFY(store.contacts().contains(uri));
    QCOMPARE(store.contacts().value(uri)->customProperty(QStringLiteral("name")).toString(),
             expected);
}

void CardDavSyncTest::conflictStorm_data()
{
    addServerRows();
}

void CardDavSyncTest::conflictStorm()
{
    QFETCH(DavServer::Kind, kind);
    SyncFixture fixture(kind);
    QVERIFY(fixture.start(5));
    QVERIFY(fixture.sync().isComplete());
    const QString resource = QStringLiteral("card-1.vcf");
    const QString uri = CardDavStore::contactUri(QStringLiteral("home"), Book, resource);
    // URL, user and password are read before the thread starts, so the thread works from these
    // values and never touches the fixture.
    const QUrl cardUrl = fixture.server.bookUrl(Book).resolved(QUrl(resource));

    // A second client rewrites the card's note as fast as it can, on a thread of its own.
    std::atomic<bool> stop{false};
    // Written by the thread and read here, hence atomic, like the stop flag.
    std::atomic<int> writes{0};
    const QString user = fixture.server.user();
    const QString password = fixture.server.password();
    std::unique_ptr<QThread> other(QThread::create([&] {
        // Created inside the thread that uses it, so the client and its connection belong to that
        // thread alone.
        DavClient client({user, password, QString(), 30000});
        for (int i = 0; !stop; ++i) {
            const DavResponse current = client.send("GET", cardUrl);
            VCard card = parsed(current.body);
            VCardProperty note(QStringLiteral("NOTE"), QStringLiteral("other client %1").arg(i));
            card.setProperties(QStringLiteral("NOTE"), {note});
            // If-Match carries the ETag just read, so the write fails when a sync got in between.
            // The other client then reads the card anew and never overwrites an address that it
            // has not seen. This is what makes the final check on all addresses fair.
            if (client
                    .send("PUT", cardUrl, VCardWriter::write(card),
                          {{"If-Match", current.etag}, {"Content-Type", "text/vcard"}})
                    .isSuccess()) {
                ++writes;
            }
        }
    }));
    other->start();

    QStringList emails;
    const int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        {
            CardDavStore store(fixture.cachePath);
            emails.append(QStringLiteral("round%1@example.org").arg(round));
            // "all-email" sets the whole list, so the new address is added to the current one;
            // setting it alone would remove those of earlier rounds.
            QStringList all = store.contacts()
                                  .value(uri)
                                  ->customProperty(QStringLiteral("all-email"))
                                  .toStringList();
            all.append(emails.last());
            QVERIFY(store.editContact(uri, QStringLiteral("all-email"), all));
        }
        // The result is not checked: a round may lose its race against the other client and leave
        // the edit waiting. Only the sync after the storm has to be complete.
        fixture.sync();
    }
    stop = true;
    // From here on nobody else writes, so the last sync meets a card that stands still.
    other->wait();
    // Without a single successful write by the other client there was no contest, and the checks
    // below would prove nothing.
    QVERIFY(writes > 0);
    // Whatever lost a race waits in the copy; once the other client is quiet it goes through.
    const CardDavSyncReport last = fixture.sync();
    QVERIFY2(last.isComplete(), qPrintable(reportText(last)));
    const QStringList onServer = valuesOf(fixture.remoteText(resource), QStringLiteral("EMAIL"));
    // All eight addresses, round0 to round7, must have arrived. The other client changes only
    // NOTE, so no merge has a reason to drop one.
    for (const QString &email : qAsConst(emails)) {
        QVERIFY2(onServer.contains(email), qPrintable(email + u' ' + onServer.join(u',')));
    }
}

void CardDavSyncTest::offlineChanges_data()
{
    addServerRows();
}

void CardDavSyncTest::offlineChanges()
{
    QFETCH(DavServer::Kind, kind);
    SyncFixture fixture(kind);
    QVERIFY(fixture.start(10));
    QVERIFY(fixture.sync().isComplete());
    // Stopped only after a full sync, so the copy holds all ten cards and can be edited without
    // the server.
    fixture.server.stop();

    const QString edited =
        CardDavStore::contactUri(QStringLiteral("home"), Book, QStringLiteral("card-1.vcf"));
    const QString deleted =
        CardDavStore::contactUri(QStringLiteral("home"), Book, QStringLiteral("card-2.vcf"));
    QString added;
    {
        CardDavStore store(fixture.cachePath);
        QCOMPARE(store.contacts().size(), 10);
        QVERIFY(store.editContact(edited, QStringLiteral("name"), QStringLiteral("Offline Edit")));
        QVERIFY(store.deleteContact(deleted));
        // Returns the new contact's URI, empty on failure; the URI is kept to find the contact
        // again after the failed sync.
        added = store.addCard(
            parsed(DavServer::card(QStringLiteral("new-uid"), QStringLiteral("Offline New"))),
            Book);
        QVERIFY(!added.isEmpty());
    }
    // No server: the sync fails, says so, and keeps every change.
    const CardDavSyncReport failed = fixture.sync();
    QVERIFY(!failed.isComplete());
    {
        CardDavStore store(fixture.cachePath);
        // Ten again: one deleted and one added. The number alone would also fit a copy that had
        // lost both changes, hence the separate checks on each.
        QCOMPARE(store.contacts().size(), 10);
        QCOMPARE(store.contacts().value(edited)->customProperty(QStringLiteral("name")).toString(),
                 QStringLiteral("Offline Edit"));
        QVERIFY(store.contacts().contains(added));
        QVERIFY(!store.contacts().contains(deleted));
    }
    QVERIFY(fixture.restart());
    const CardDavSyncReport report = fixture.sync();
    QVERIFY2(report.isComplete(), qPrintable(reportText(report)));
    // The edited and the new card count as sent; the deletion is counted apart, as removedThere.
    QCOMPARE(report.books.first().sent, 2);
    QCOMPARE(report.books.first().removedThere, 1);
    QCOMPARE(valuesOf(fixture.remoteText(QStringLiteral("card-1.vcf")), QStringLiteral("FN")),
             QStringList{QStringLiteral("Offline Edit")});
    QCOMPARE(fixture.remote("GET", QStringLiteral("card-2.vcf")).status, 404);
    // The new card's file on the server is named after its UID: new-uid becomes new-uid.vcf.
    QCOMPARE(valuesOf(fixture.remoteText(QStringLiteral("new-uid.vcf")), QStringLiteral("FN")),
             QStringList{QStringLiteral("Offline New")});
}

void CardDavSyncTest::serverKilledMidSync_data()
{
    addServerRows();
}

void CardDavSyncTest::serverKilledMidSync()
{
    QFETCH(DavServer::Kind, kind);
    SyncFixture fixture(kind);
    const int count = 500;
    QVERIFY(fixture.start(count));
    QVERIFY(fixture.sync().isComplete());
    // A book changed on both sides, many cards on the server and one here.
    for (int i = 0; i < 3; ++i) {
        // Cards 0 to 2 change on the server while card 9 changes here, so the broken sync has work
        // in both directions and no card is touched by both.
        QVERIFY(fixture.remotePut(
            QStringLiteral("card-%1.vcf").arg(i),
            DavServer::card(QStringLiteral("uid-%1").arg(i), QStringLiteral("Remote %1").arg(i))));
    }
    const QString edited =
        CardDavStore::contactUri(QStringLiteral("home"), Book, QStringLiteral("card-9.vcf"));
    {
        CardDavStore store(fixture.cachePath);
        QVERIFY(store.editContact(edited, QStringLiteral("name"), QStringLiteral("Local Edit")));
    }
    {
        // The server dies once the sync has listed what changed.
        CardDavCache cache(fixture.cachePath);
        QVERIFY(cache.open());
        // The same steps as the fixture's sync(), written out because that one takes no progress
        // callback.
        cache.account(QStringLiteral("home"), &fixture.account);
        CardDavSync sync(&cache, fixture.account, fixture.server.password());
        CardDavSync::Options options;
        bool killed = false;
        options.progress = [&](const CardDavSyncProgress &progress) {
            // Progress is reported repeatedly, so the flag lets the kill happen once. A toFetch
            // above zero means that the sync knows what changed but still depends on the server
            // for the cards themselves.
            if (!killed && progress.toFetch > 0) {
                killed = true;
                fixture.server.kill();
            }
        };
        const CardDavSyncReport report = sync.run(options);
        // Makes sure that the callback really fired; otherwise the run would have been an ordinary
        // one.
        QVERIFY(killed);
        QVERIFY(!report.isComplete());
    }
    {
        CardDavStore store(fixture.cachePath);
        // An answer cut short must not be read as cards deleted on the server: all 500 are still
        // here, and so is the unsent edit.
        QCOMPARE(store.contacts().size(), count);
        QCOMPARE(store.contacts().value(edited)->customProperty(QStringLiteral("name")).toString(),
                 QStringLiteral("Local Edit"));
    }
    QVERIFY(fixture.restart());
    // The same copy goes on from where the broken run left it, so anything recorded too early as
    // done would be missing below.
    const CardDavSyncReport report = fixture.sync();
    QVERIFY2(report.isComplete(), qPrintable(reportText(report)));
    CardDavStore store(fixture.cachePath);
    QCOMPARE(store.contacts().size(), count);
    // The last of the three cards changed on the server. Had the broken run marked the book as up
    // to date before fetching it, the old name would still stand here.
    QCOMPARE(store.contacts()
                 .value(CardDavStore::contactUri(QStringLiteral("home"), Book,
                                                 QStringLiteral("card-2.vcf")))
                 ->customProperty(QStringLiteral("name"))
                 .toString(),
             QStringLiteral("Remote 2"));
    QCOMPARE(valuesOf(fixture.remoteText(QStringLiteral("card-9.vcf")), QStringLiteral("FN")),
             QStringList{QStringLiteral("Local Edit")});
}

void CardDavSyncTest::massDeleteGuard_data()
{
    addServerRows();
}

// When many cards vanish from the server at once, the sync holds back and says how many; only a
// run that allows deletions removes them here.
void CardDavSyncTest::massDeleteGuard()
{
    QFETCH(DavServer::Kind, kind);
    SyncFixture fixture(kind);
    QVERIFY(fixture.start(100));
    QVERIFY(fixture.sync().isComplete());
    // Removes card-0 to card-29, which is 30 of the 100 cards.
    for (int i = 0; i < 30; ++i) {
        QVERIFY(fixture.remote("DELETE", QStringLiteral("card-%1.vcf").arg(i)).isSuccess());
    }
    const CardDavSyncReport held = fixture.sync();
    QVERIFY(!held.isComplete());
    // The message has to give the number of cards at stake, so that a user can judge whether to
    // allow it.
    QVERIFY2(held.books.first().error.contains(QLatin1String("30")),
             qPrintable(held.books.first().error));
    // A new store reads the copy from the file: the held sync removed nothing, not even some of
    // the 30.
    QCOMPARE(CardDavStore(fixture.cachePath).contacts().size(), 100);

    // This run has to find the 30 deletions again, so the held one must not have recorded the book
    // as up to date.
    const CardDavSyncReport allowed = fixture.sync(true);
    QVERIFY2(allowed.isComplete(), qPrintable(reportText(allowed)));
    QCOMPARE(allowed.books.first().removedHere, 30);
    QCOMPARE(CardDavStore(fixture.cachePath).contacts().size(), 70);
}

// Runs the tests with a QCoreApplication: no display is needed, but there is an event loop for the
// signals that the store delivers later.
QTEST_GUILESS_MAIN(CardDavSyncTest)

#include "tst_carddavsync.moc"
