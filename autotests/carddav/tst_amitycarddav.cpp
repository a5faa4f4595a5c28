// The amity command's CardDAV accounts against a Radicale started on loopback.
#include "carddavcache.h"
#include "davclient.h"
#include "davserver.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace
{

// Outcome of one run of the command. An exit code of -1 means that it did not finish, which no
// check here expects, so such a run fails the test.
struct Result
{
    int exitCode = -1;
    QString out;
    QStringList errors;
};

// Runs the built command as a separate process with the test's own environment, except that the
// plugin path points into the build tree. Sharing the environment is what lets the test and the
// command see the same data, for instance under XDG_DATA_HOME.
Result amity(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(AMITY_BUILD_PLUGINDIR));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(AMITY_TEST_BINDIR "/amity"), arguments);
    Result result;
    // Also false when the program could not be started; the default result is returned then.
    if (!process.waitForFinished(60000)) {
        process.kill();
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    // Only lines with the command's own prefix count as errors, so library warnings on stderr do
    // not upset the checks for exactly one error.
    for (const QString &line : QString::fromUtf8(process.readAllStandardError()).split(u'\n')) {
        if (line.startsWith(QLatin1String("amity: "))) {
            result.errors.append(line);
        }
    }
    return result;
}

} // namespace

// The slots run in the order declared here, and nothing resets the data between them. Each of the
// first two tests therefore removes its "home" account with --force: the second can add the name
// again, and the third finds no cards but its own in the local copy.
class AmityCardDavTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void accountsSyncAndList();
    void syncIsUndone();
    void largeSyncNeedsYes();
    void badCommandLines_data();
    void badCommandLines();
};

// Follows one account through its life: a refused add, a good add, a first sync, an edit sent to
// the server, moves between a folder book and the server book, a lost server, and removal. The
// steps build on each other, so the card counts and waiting changes depend on their order.
void AmityCardDavTest::accountsSyncAndList()
{
    DavServer server(DavServer::Radicale);
    QVERIFY(
        server.seedBook(QStringLiteral("friends"), QStringLiteral("Friends"), DavServer::cards(5)));
    QVERIFY(server.start());
    const QString url = server.url().toString();

    // A wrong password keeps no account.
    Result run = amity({QStringLiteral("accounts"), QStringLiteral("add"), QStringLiteral("home"),
                        url, QStringLiteral("--user"), server.user(),
                        QStringLiteral("--password-command"), QStringLiteral("echo wrong")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errors.size(), 1);
    QVERIFY2(run.errors.first().contains(QLatin1String("password")),
             qPrintable(run.errors.first()));
    QVERIFY(amity({QStringLiteral("accounts")}).out.contains(QLatin1String("No CardDAV accounts")));

    run = amity({QStringLiteral("accounts"), QStringLiteral("add"), QStringLiteral("home"), url,
                 QStringLiteral("--user"), server.user(), QStringLiteral("--password-command"),
                 QStringLiteral("echo ") + server.password()});
    QCOMPARE(run.exitCode, 0);
    // Adding already asks the server for its books; "Friends" is the display name that was seeded,
    // not the folder name.
    QVERIFY2(run.out.contains(QLatin1String("1 address book (Friends)")), qPrintable(run.out));
    QVERIFY(amity({QStringLiteral("accounts")}).out.contains(url));

    run = amity({QStringLiteral("sync")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QLatin1String("home/friends (Friends): 5 cards fetched, 0 sent")),
             qPrintable(run.out));
    run = amity({QStringLiteral("list")});
    QVERIFY2(run.out.contains(QLatin1String("Person 3")), qPrintable(run.out));

    // The address is made of account, book folder and resource name. The edit changes only the
    // local copy; the server learns of it at the next sync.
    run = amity({QStringLiteral("edit"), QStringLiteral("carddav:/home/friends/card-3.vcf"),
                 QStringLiteral("--set"), QStringLiteral("name=Edited Here")});
    QCOMPARE(run.exitCode, 0);
    run = amity({QStringLiteral("status")});
    // Five cards and one change waiting, which is the edit just made.
    QVERIFY2(
        run.out.contains(QRegularExpression(QStringLiteral("home/friends +Friends +5 .* 1 +0"))),
        qPrintable(run.out));
    run = amity({QStringLiteral("sync"), QStringLiteral("home")});
    QCOMPARE(run.exitCode, 0);
    // Nothing changed on the server, so the sync only sends the one edit.
    QVERIFY2(run.out.contains(QLatin1String("0 cards fetched, 1 sent")), qPrintable(run.out));

    // Between a folder book and a server book, both ways.
    const QString folder =
        qEnvironmentVariable("XDG_DATA_HOME") + QLatin1String("/amity/vcards/personal");
    QVERIFY(QDir().mkpath(folder));
    QFile local(folder + QLatin1String("/local.vcf"));
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write(DavServer::card(QStringLiteral("local-1"), QStringLiteral("Local Person")));
    // Closing flushes the text to disk before the command, a separate process, reads the file.
    local.close();
    run = amity({QStringLiteral("move"), QStringLiteral("Local Person"), QStringLiteral("--book"),
                 QStringLiteral("home/friends")});
    QCOMPARE(run.exitCode, 0);
    // The resource is named after the card's UID, local-1, and not after the file local.vcf it
    // came from.
    QCOMPARE(run.out.trimmed(), QStringLiteral("carddav:/home/friends/local-1.vcf"));
    QVERIFY(!QFile::exists(local.fileName()));
    QVERIFY(amity({QStringLiteral("sync")}).out.contains(QLatin1String("1 sent")));
    // Asks the server directly, so the checks show what really arrived there and not what the
    // local copy claims.
    DavClient client({server.user(), server.password(), QString(), 30000});
    QVERIFY(client
                .send("GET",
                      server.bookUrl(QStringLiteral("friends"))
                          .resolved(QUrl(QStringLiteral("local-1.vcf"))))
                .body.contains("FN:Local Person"));
    run = amity({QStringLiteral("move"), QStringLiteral("carddav:/home/friends/card-1.vcf"),
                 QStringLiteral("--book"), QStringLiteral("personal")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith(QLatin1String("vcard:/personal/")), qPrintable(run.out));
    // The move took the card out of the local copy only; it is this sync that deletes it on the
    // server, as the 404 below confirms.
    QVERIFY(amity({QStringLiteral("sync")}).out.contains(QLatin1String("1 deleted on the server")));
    QCOMPARE(client
                 .send("GET",
                       server.bookUrl(QStringLiteral("friends"))
                           .resolved(QUrl(QStringLiteral("card-1.vcf"))))
                 .status,
             404);
    run = amity({QStringLiteral("books")});
    // Five seeded cards, plus the one moved in, less the one moved out, make 5 again.
    QVERIFY2(run.out.contains(
                 QRegularExpression(QStringLiteral("home/friends +5 cards +\\(CardDAV\\)"))),
             qPrintable(run.out));

    // A server that is gone: one error line, a failure, and nothing lost.
    server.stop();
    run = amity({QStringLiteral("sync")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errors.size(), 1);
    QVERIFY2(run.errors.first().contains(QLatin1String("Connection refused")),
             qPrintable(run.errors.first()));
    // Listing works from the local copy, so the cards are still there without a server.
    QVERIFY(amity({QStringLiteral("list")}).out.contains(QLatin1String("Person 2")));

    // Changes waiting keep an account from going unless forced.
    run = amity({QStringLiteral("edit"), QStringLiteral("carddav:/home/friends/card-4.vcf"),
                 QStringLiteral("--set"), QStringLiteral("name=Waiting")});
    run = amity({QStringLiteral("accounts"), QStringLiteral("remove"), QStringLiteral("home")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.value(0).contains(QLatin1String("1 change not sent")),
             qPrintable(run.errors.join(u'\n')));
    run = amity({QStringLiteral("accounts"), QStringLiteral("remove"), QStringLiteral("home"),
                 QStringLiteral("--force")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!amity({QStringLiteral("list")}).out.contains(QLatin1String("Person 2")));
}

namespace
{
// The cards served from the local copy, by resource: what the contacts are made of.
QMap<QString, QByteArray> servedCards()
{
    CardDavCache cache;
    QMap<QString, QByteArray> served;
    if (cache.open()) {
        for (const CardDavCache::ServedCard &card : cache.servedCards()) {
            served.insert(card.resource, card.text);
        }
    }
    return served;
}

// Takes the first id in the JSON, so it relies on the newest entry being listed first. Returns 0
// when no id is found.
int lastEntry()
{
    const Result run = amity({QStringLiteral("history"), QStringLiteral("--json")});
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\"id\": *(\\d+)")).match(run.out);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}
} // namespace

// A sync's changes to the local copy are one entry of the history; its undo
// puts the copy back exactly, and the next sync takes that state to the server.
void AmityCardDavTest::syncIsUndone()
{
    DavServer server(DavServer::Radicale);
    QVERIFY(
        server.seedBook(QStringLiteral("friends"), QStringLiteral("Friends"), DavServer::cards(6)));
    QVERIFY(server.start());
    QCOMPARE(
        amity({QStringLiteral("accounts"), QStringLiteral("add"), QStringLiteral("home"),
               server.url().toString(), QStringLiteral("--user"), server.user(),
               QStringLiteral("--password-command"), QStringLiteral("echo ") + server.password()})
            .exitCode,
        0);
    QCOMPARE(amity({QStringLiteral("sync")}).exitCode, 0);
    // The state that the undo steps below are measured against.
    const QMap<QString, QByteArray> before = servedCards();
    QCOMPARE(before.size(), 6);

    // On the server: one card changed, one deleted, one added.
    DavClient client({server.user(), server.password(), QString(), 30000});
    const QUrl book = server.bookUrl(QStringLiteral("friends"));
    // Talks to the server behind the command's back: the resource is resolved against the book
    // URL, which ends in a slash.
    const auto at = [&book](const char *resource) {
        return book.resolved(QUrl(QString::fromLatin1(resource)));
    };
    const DavClient::Headers vcard = {{"Content-Type", "text/vcard; charset=utf-8"}};
    QVERIFY(client
                .send("PUT", at("card-2.vcf"),
                      DavServer::card(QStringLiteral("uid-2"), QStringLiteral("Changed There")),
                      vcard)
                .isSuccess());
    QVERIFY(client.send("DELETE", at("card-3.vcf")).isSuccess());
    QVERIFY(client
                .send("PUT", at("new-9.vcf"),
                      DavServer::card(QStringLiteral("uid-9"), QStringLiteral("Added There")),
                      vcard)
                .isSuccess());
    Result run = amity({QStringLiteral("sync"), QStringLiteral("--allow-deletes")});
    QCOMPARE(run.exitCode, 0);
    const QMap<QString, QByteArray> synced = servedCards();
    QVERIFY(synced.value(QStringLiteral("card-2.vcf")).contains("Changed There"));
    QVERIFY(!synced.contains(QStringLiteral("card-3.vcf")));
    run = amity({QStringLiteral("history")});
    QVERIFY2(run.out.contains(QRegularExpression(
                 QStringLiteral("sync --allow-deletes +1 card added, 1 card changed, "
                                "1 card deleted"))),
             qPrintable(run.out));
    // Kept to show this entry by number and, further down, to check that a later sync gets a
    // higher one.
    const int syncEntry = lastEntry();
    run = amity({QStringLiteral("history"), QStringLiteral("--show"), QString::number(syncEntry)});
    // The lazy groups step over whole non-empty lines, so the match cannot leave the card's own
    // block: the text before must be Person 3's card and nothing may follow as the new one.
    QVERIFY2(run.out.contains(QRegularExpression(
                 QStringLiteral("\ncarddav:/home/friends/card-3.vcf\n--- before\nBEGIN:VCARD\n"
                                "(?:[^\n]+\n)*?FN:Person 3\n(?:[^\n]+\n)*?END:VCARD\n"
                                "--- after: no card\n"))),
             qPrintable(run.out));

    run = amity({QStringLiteral("undo")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors.join(u'\n')));
    // Three files for three changes: card-2 gets its old text, card-3 comes back and new-9 goes
    // away.
    QVERIFY2(run.out.contains(QLatin1String("3 card files restored")), qPrintable(run.out));
    QCOMPARE(servedCards(), before);

    // The next sync sends the restored state; the server then holds it too.
    run = amity({QStringLiteral("sync"), QStringLiteral("--allow-deletes")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors.join(u'\n')));
    // The restored card-2 and card-3 are sent, and new-9, gone from the local copy, is deleted on
    // the server.
    QVERIFY2(run.out.contains(QLatin1String("2 sent, 1 deleted on the server")),
             qPrintable(run.out));
    QVERIFY(client.send("GET", at("card-2.vcf")).body.contains("FN:Person 2"));
    QVERIFY(client.send("GET", at("card-3.vcf")).body.contains("FN:Person 3"));
    QCOMPARE(client.send("GET", at("new-9.vcf")).status, 404);
    QCOMPARE(servedCards(), before);

    // Undoing the undo brings the sync's state back here.
    run = amity({QStringLiteral("undo")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors.join(u'\n')));
    // This holds only if the sync just before left no entry to be undone first; it sent cards but
    // did not alter the local copy.
    QCOMPARE(servedCards(), synced);
    run = amity({QStringLiteral("undo")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors.join(u'\n')));
    // Undoing once more matters for what follows: the copy again equals what the server holds.
    QCOMPARE(servedCards(), before);

    // A local edit is an entry too, and its undo puts the copy back.
    run = amity({QStringLiteral("edit"), QStringLiteral("carddav:/home/friends/card-5.vcf"),
                 QStringLiteral("--set"), QStringLiteral("name=Edited Here")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(servedCards().value(QStringLiteral("card-5.vcf")).contains("Edited Here"));
    run = amity({QStringLiteral("undo")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors.join(u'\n')));
    QCOMPARE(servedCards(), before);

    // A card changed since a sync's entry outside the history: that entry's
    // undo refuses and changes nothing.
    QVERIFY(client
                .send("PUT", at("card-4.vcf"),
                      DavServer::card(QStringLiteral("uid-4"), QStringLiteral("Changed Again")),
                      vcard)
                .isSuccess());
    QCOMPARE(amity({QStringLiteral("sync")}).exitCode, 0);
    // The sync that fetched "Changed Again" is now the newest entry, and its number is used for
    // the undo below.
    const int changeEntry = lastEntry();
    QVERIFY(changeEntry > syncEntry);
    {
        // Another program that keeps no history changes the local copy.
        CardDavCache cache;
        // The block ends before the command runs, so this cache object is gone by the time the
        // other process opens the data.
        QVERIFY(cache.open());
        CardDavCard card;
        // The account has a single book, so the first one is "friends".
        QVERIFY(cache.card(cache.books(QStringLiteral("home")).value(0).id,
                           QStringLiteral("card-4.vcf"), &card));
        // The text no longer equals what the sync's entry left behind, which is the mismatch the
        // undo has to notice. The state marks the card as holding an unsent edit.
        card.text.replace("Changed Again", "Edited Elsewhere");
        card.state = CardDavState::Edited;
        QVERIFY(cache.saveCard(card));
    }
    const QMap<QString, QByteArray> edited = servedCards();
    // The entry recorded "Changed Again" but the copy now says "Edited Elsewhere". Going back
    // would lose that edit, so the command must fail, name the card and leave all cards as they
    // are.
    run = amity({QStringLiteral("undo"), QString::number(changeEntry)});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errors.size(), 1);
    QVERIFY2(run.errors.first().contains(QLatin1String("card-4.vcf")),
             qPrintable(run.errors.first()));
    QCOMPARE(servedCards(), edited);
    // The card edited above is still unsent, so the removal needs --force. With the account gone,
    // the next test can count on 30 served cards.
    QCOMPARE(amity({QStringLiteral("accounts"), QStringLiteral("remove"), QStringLiteral("home"),
                    QStringLiteral("--force")})
                 .exitCode,
             0);
}

// A sync that would change more than a tenth of the persons (and more than
// 20) is applied only with --yes where nobody can be asked; a first download
// is not asked about.
void AmityCardDavTest::largeSyncNeedsYes()
{
    DavServer server(DavServer::Xandikos);
    // Thirty cards leave room for 25 changes, which is over 20 and far over a tenth of the
    // persons.
    QVERIFY(server.seedBook(QStringLiteral("big"), QStringLiteral("Big"), DavServer::cards(30)));
    QVERIFY(server.start());
    QCOMPARE(amity({QStringLiteral("accounts"), QStringLiteral("add"), QStringLiteral("big"),
                    server.url().toString()})
                 .exitCode,
             0);
    // The first download brings in all 30 cards, yet must pass without --yes.
    QCOMPARE(amity({QStringLiteral("sync")}).exitCode, 0);
    const QMap<QString, QByteArray> before = servedCards();
    QCOMPARE(before.size(), 30);

    DavClient client({QString(), QString(), QString(), 30000});
    const QUrl book = server.bookUrl(QStringLiteral("big"));
    // Renames card-1 to card-25; card-0 and card-26 to card-29 stay as they were.
    for (int i = 1; i <= 25; ++i) {
        const QString name = QStringLiteral("card-%1.vcf").arg(i);
        QVERIFY(client
                    .send("PUT", book.resolved(QUrl(name)),
                          DavServer::card(QStringLiteral("uid-%1").arg(i),
                                          QStringLiteral("Renamed %1").arg(i)),
                          {{"Content-Type", "text/vcard; charset=utf-8"}})
                    .isSuccess());
    }
    // The command's standard input is a pipe from QProcess and not a terminal, so there is nobody
    // to ask and it has to refuse.
    Result run = amity({QStringLiteral("sync")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errors.size(), 1);
    // The total is left open because persons outside this account can count too, such as the card
    // that the first test moved to the "personal" folder.
    QVERIFY2(run.errors.first().contains(QRegularExpression(
                 QStringLiteral("would change 25 of the \\d+ persons; give --yes"))),
             qPrintable(run.errors.first()));
    QCOMPARE(servedCards(), before);

    run = amity({QStringLiteral("sync"), QStringLiteral("--yes")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors.join(u'\n')));
    // All 25 are fetched now, so the refused run must not have recorded them as already seen;
    // otherwise this sync would find nothing new.
    QVERIFY2(run.out.contains(QLatin1String("25 cards fetched")), qPrintable(run.out));
    QVERIFY(servedCards().value(QStringLiteral("card-7.vcf")).contains("Renamed 7"));
}

// Exit code 2 stands for a command line that is wrong in itself, 1 for a well-formed one that
// cannot be carried out.
void AmityCardDavTest::badCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::newRow("add without URL")
        << QStringList{"accounts", "add", "x"} << 2 << "a NAME and a URL";
    QTest::newRow("name with a slash")
        << QStringList{"accounts", "add", "a/b", "http://h/"} << 2 << "without \"/\"";
    QTest::newRow("not http") << QStringList{"accounts", "add", "x", "ftp://h/"} << 2
                              << "no http:// or https:// address";
    QTest::newRow("unknown action")
        << QStringList{"accounts", "frobnicate"} << 2 << "unknown action";
    // Relies on nothing listening on port 9 of the loopback address, so the add fails when it
    // tries to reach the server.
    QTest::newRow("no such server")
        << QStringList{"accounts", "add", "x", "http://127.0.0.1:9/"} << 1 << "not adding \"x\"";
    QTest::newRow("sync of no account") << QStringList{"sync", "nobody"} << 1 << "no account";
    QTest::newRow("remove of no account")
        << QStringList{"accounts", "remove", "nobody"} << 1 << "no account";
}

void AmityCardDavTest::badCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    const Result run = amity(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // One mistake must give one error line, without follow-up messages.
    QCOMPARE(run.errors.size(), 1);
    QVERIFY2(run.errors.first().contains(error), qPrintable(run.errors.first()));
}

QTEST_GUILESS_MAIN(AmityCardDavTest)

#include "tst_amitycarddav.moc"
