// Amity People's CardDAV accounts and background sync against a Radicale
// started on loopback.
#include "accountsdialog.h"
#include "carddavcache.h"
#include "carddavstore.h"
#include "davclient.h"
#include "davserver.h"
#include "synccontroller.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class PeopleSyncTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void accountsAndSync();
    void unreachableServerIsRefused();
};

void PeopleSyncTest::accountsAndSync()
{
    DavServer server(DavServer::Radicale);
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
    account.passwordCommand = QStringLiteral("echo ") + server.password();
    QString error;
    // Adding an account starts its first sync at once, on the controller's thread.
    QVERIFY2(dialog.addAccount(account, &error), qPrintable(error));
    QCOMPARE(dialog.accountLines().size(), 1);
    QVERIFY(sync.isSyncing());
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY2(sync.stateText().startsWith(QLatin1String("Synced at")), qPrintable(sync.stateText()));
    QVERIFY(states.count() >= 2);
    QVERIFY2(dialog.accountLines().first().contains(QLatin1String("Friends")),
             qPrintable(dialog.accountLines().first()));

    // The source in this process follows what the sync wrote.
    CardDavStore store(path);
    QCOMPARE(store.contacts().size(), 20);

    // A clash on a single property is listed where the user sees it.
    const QString uri = CardDavStore::contactUri(QStringLiteral("home"), QStringLiteral("friends"),
                                                 QStringLiteral("card-4.vcf"));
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
    QSignalSpy followed(&store, &CardDavStore::contactChanged);
    sync.syncNow();
    QVERIFY(finished.wait(30000));
    QCOMPARE(sync.conflicts().size(), 1);
    QVERIFY2(sync.stateText().contains(QLatin1String("1 conflicts")), qPrintable(sync.stateText()));
    dialog.refresh();
    QCOMPARE(dialog.conflictLines().size(), 1);
    QVERIFY2(dialog.conflictLines().first().contains(QLatin1String("card-4.vcf")),
             qPrintable(dialog.conflictLines().first()));

    // An account with changes not sent is never dropped without asking.
    QTRY_VERIFY(!followed.isEmpty());
    QVERIFY(store.editContact(uri, QStringLiteral("name"), QStringLiteral("Here Again")));
    QVERIFY(!dialog.removeAccount(QStringLiteral("home")));
    QCOMPARE(dialog.accountLines().size(), 1);
}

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

QTEST_MAIN(PeopleSyncTest)

#include "tst_peoplesync.moc"
