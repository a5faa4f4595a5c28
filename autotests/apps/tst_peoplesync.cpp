// Amity People's CardDAV accounts and background sync against a Radicale
// started on loopback.
#include "accountsdialog.h"
#include "carddavcache.h"
#include "carddavstore.h"
#include "davclient.h"
#include "davserver.h"
#include "synccontroller.h"

#include <amity/history.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Runs account handling and background sync against servers that the tests start themselves, and
// once against an address where none answers. The controller, dialog, store and cache of a test
// meet in one temporary cache file, each opened by its path. A sync runs in the background: a test
// starts it, waits for the finished signal, whose first argument tells success, and only then
// reads state, conflicts or cards. The history lies outside that file, so its entries are compared
// with a count taken earlier.
class PeopleSyncTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void accountsAndSync();
    void unreachableServerIsRefused();
    void largeSyncWaitsForConfirmation();
};

void PeopleSyncTest::accountsAndSync()
{
    DavServer server(DavServer::Radicale);
    // Seeded before the start, so the first sync finds all 20 cards.
    QVERIFY(server.seedBook(QStringLiteral("friends"), QStringLiteral("Friends"),
                            DavServer::cards(20)));
    QVERIFY(server.start());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.sqlite"));

    SyncController sync(path);
    QSignalSpy states(&sync, &SyncController::stateChanged);
    QSignalSpy finished(&sync, &SyncController::finished);
    AccountsDialog dialog(&sync, path);
    CardDavAccount account;
    account.name = QStringLiteral("home");
    account.url = server.url();
    account.user = server.user();
    // The account holds a command that prints the password, not the password as a field; echo is
    // the simplest such command.
    account.passwordCommand = QStringLiteral("echo ") + server.password();
    QString error;
    // Adding an account starts its first sync at once, on the controller's thread.
    QVERIFY2(dialog.addAccount(account, &error), qPrintable(error));
    QCOMPARE(dialog.accountLines().size(), 1);
    // Checked before the event loop runs again, so the sync must have begun within addAccount
    // itself.
    QVERIFY(sync.isSyncing());
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY2(sync.stateText().startsWith(QLatin1String("Synced at")), qPrintable(sync.stateText()));
    QVERIFY(states.count() >= 2);
    // The account was given only a server address, so the book's name in its line must have come
    // from the server.
    QVERIFY2(dialog.accountLines().first().contains(QLatin1String("Friends")),
             qPrintable(dialog.accountLines().first()));

    // The source in this process follows what the sync wrote.
    CardDavStore store(path);
    QCOMPARE(store.contacts().size(), 20);

    // A clash on a single property is listed where the user sees it.
    const QString uri = CardDavStore::contactUri(QStringLiteral("home"), QStringLiteral("friends"),
                                                 QStringLiteral("card-4.vcf"));
    // The clash needs both edits before the next sync: "Here" is stored locally and "There" is put
    // on the server, for the same property of the same card.
    QVERIFY(store.editContact(uri, QStringLiteral("name"), QStringLiteral("Here")));
    DavClient client({server.user(), server.password(), QString(), 30000});
    QVERIFY(client
                .send("PUT",
                      server.bookUrl(QStringLiteral("friends"))
                          .resolved(QUrl(QStringLiteral("card-4.vcf"))),
                      DavServer::card(QStringLiteral("uid-4"), QStringLiteral("There")),
                      {{"Content-Type", "text/vcard"}})
                .isSuccess());
    finished.clear();
    // Set up before the sync so that no change report is missed; the later edit waits for one.
    QSignalSpy followed(&store, &CardDavStore::contactChanged);
    sync.syncNow();
    QVERIFY(finished.wait(30000));
    QCOMPARE(sync.conflicts().size(), 1);
    QVERIFY2(sync.stateText().contains(QLatin1String("1 conflicts")), qPrintable(sync.stateText()));
    // The dialog is told to read the conflicts again before its lines are checked.
    dialog.refresh();
    QCOMPARE(dialog.conflictLines().size(), 1);
    QVERIFY2(dialog.conflictLines().first().contains(QLatin1String("card-4.vcf")),
             qPrintable(dialog.conflictLines().first()));

    // An account with changes not sent is never dropped without asking.
    QTRY_VERIFY(!followed.isEmpty());
    // Made once the store has followed the sync, this edit leaves a change that the server does
    // not have, which is what makes the removal below refuse.
    QVERIFY(store.editContact(uri, QStringLiteral("name"), QStringLiteral("Here Again")));
    QVERIFY(!dialog.removeAccount(QStringLiteral("home")));
    QCOMPARE(dialog.accountLines().size(), 1);
}

// Adding an account contacts the server even without a controller. On failure the error names the
// host and port, and the account is not kept.
void PeopleSyncTest::unreachableServerIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.sqlite"));
    AccountsDialog dialog(nullptr, path);
    CardDavAccount account;
    account.name = QStringLiteral("nowhere");
    account.url = QUrl(QStringLiteral("http://127.0.0.1:9/"));
    QString error;
    QVERIFY(!dialog.addAccount(account, &error));
    QVERIFY2(error.contains(QLatin1String("127.0.0.1:9")), qPrintable(error));
    QVERIFY(dialog.accountLines().isEmpty());
}

// Many changes from the server wait for the window's yes; what a sync applies
// is one entry of the history.
void PeopleSyncTest::largeSyncWaitsForConfirmation()
{
    DavServer server(DavServer::Xandikos);
    QVERIFY(server.seedBook(QStringLiteral("big"), QStringLiteral("Big"), DavServer::cards(30)));
    QVERIFY(server.start());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.sqlite"));
    CardDavCache cache(path);
    QVERIFY(cache.open());
    CardDavAccount account;
    account.name = QStringLiteral("big");
    account.url = server.url();
    // Saved straight into the cache and not through the dialog, so the first sync is the one
    // started below, after the confirmation is set.
    QVERIFY(cache.saveAccount(account));

    SyncController sync(path);
    QSignalSpy finished(&sync, &SyncController::finished);
    QVector<QPair<QString, int>> asked;
    bool allow = false;
    // The answer is read through a reference, so changing allow later is enough to change what the
    // next sync is told.
    sync.setConfirmation([&asked, &allow](const QString &book, int changes) {
        asked.append({book, changes});
        return allow;
    });
    // The first download is not asked about.
    sync.syncNow();
    QVERIFY(finished.wait(30000));
    // Taking the signal out leaves the spy empty, so the first entry after the next wait belongs
    // to the next sync.
    QVERIFY(finished.takeFirst().first().toBool());
    QVERIFY(asked.isEmpty());
    QCOMPARE(cache.servedCards().size(), 30);

    DavClient client({QString(), QString(), QString(), 30000});
    // Renames cards 1 to 25 of 30. The same 25 must turn up in the question, in the state text and
    // in the history.
    for (int i = 1; i <= 25; ++i) {
        QVERIFY(client
                    .send("PUT",
                          server.bookUrl(QStringLiteral("big"))
                              .resolved(QUrl(QStringLiteral("card-%1.vcf").arg(i))),
                          DavServer::card(QStringLiteral("uid-%1").arg(i),
                                          QStringLiteral("Renamed %1").arg(i)),
                          {{"Content-Type", "text/vcard"}})
                    .isSuccess());
    }
    // Reads the served cards anew at each call and counts a card once, however often the word
    // occurs in it.
    const auto renamed = [&cache] {
        int count = 0;
        for (const CardDavCache::ServedCard &card : cache.servedCards()) {
            count += card.text.contains("Renamed") ? 1 : 0;
        }
        return count;
    };
    const int entries = Amity::History().entries().size();

    // Said no: the book stays as it was, and the state says why.
    sync.syncNow();
    QVERIFY(finished.wait(30000));
    // A refused sync counts as not successful, although the server answered.
    QVERIFY(!finished.takeFirst().first().toBool());
    QCOMPARE(asked, (QVector<QPair<QString, int>>{{QStringLiteral("Big"), 25}}));
    QCOMPARE(renamed(), 0);
    QVERIFY2(
        sync.stateText().contains(QLatin1String("25 changes from the server were not applied")),
        qPrintable(sync.stateText()));
    // Nothing was applied, so nothing may be recorded either.
    QCOMPARE(Amity::History().entries().size(), entries);

    allow = true;
    sync.syncNow();
    QVERIFY(finished.wait(30000));
    QVERIFY(finished.takeFirst().first().toBool());
    // The refused changes are still waiting, so the same sync asks a second time and now applies
    // all 25.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(renamed(), 25);
    const QVector<Amity::HistoryEntry> history = Amity::History().entries();
    // The 25 changed cards make one entry, not 25, and the newest entry comes first.
    QCOMPARE(history.size(), entries + 1);
    QCOMPARE(history.first().operation, QStringLiteral("sync"));
    QCOMPARE(history.first().counts.value(QStringLiteral("cardChanged")), 25);
}

QTEST_MAIN(PeopleSyncTest)

#include "tst_peoplesync.moc"
