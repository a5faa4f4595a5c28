// Bad answers from a small CardDAV server of the test's own: every one gets a
// clear error or warning, and nothing in the local copy is lost.
#include "carddavcache.h"
#include "carddavstore.h"
#include "carddavsync.h"
#include "warningrecorder.h"

#include <QFile>
#include <QLockFile>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Builds a small vCard 3.0. The name fills FN and the second part of N, so "Ann" gives "FN:Ann"
// and "N:;Ann;;;". Lines end in CRLF, and duplicateUids() relies on that to tell "FN:Ann" from a
// longer name.
QByteArray card(const QByteArray &uid, const QByteArray &name)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:;" + name
        + ";;;\r\nEND:VCARD\r\n";
}

// A listening socket that speaks TLS with the test's self-signed certificate when asked to.
class Listener : public QTcpServer
{
public:
    // Read for each new connection, so it has to be set before the first client connects.
    // FaultyServer sets it before listen().
    bool tls = false;

protected:
    // Runs for each accepted descriptor. Whichever way it goes, the socket ends up in the pending
    // queue, so FaultyServer::accept() picks up plain and TLS connections alike through
    // nextPendingConnection().
    void incomingConnection(qintptr descriptor) override
    {
        if (!tls) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        // Certificate and key have to be in place before startServerEncryption(), as the handshake
        // presents them. value(0) gives a null certificate instead of failing when the file holds
        // none.
        socket->setLocalCertificate(
            QSslCertificate::fromPath(QStringLiteral(TLS_CERTIFICATE)).value(0));
        QFile key(QStringLiteral(TLS_KEY));
        key.open(QIODevice::ReadOnly);
        socket->setPrivateKey(QSslKey(&key, QSsl::Rsa));
        // A QSslSocket is a QTcpSocket, so it can be queued like a plain one. The handshake goes
        // on in the event loop afterwards, and readyRead later delivers decrypted bytes, so read()
        // needs no TLS case.
        addPendingConnection(socket);
        socket->startServerEncryption();
    }
};

// A CardDAV server of one book, /home/book/, that misbehaves as told.
class FaultyServer : public QObject
{
    Q_OBJECT
public:
    enum Fault {
        None,
        NoEtags,          // no ETag in listings, multigets or PUT answers
        Multiget507,      // the card fetch fails with 507 Insufficient Storage
        TruncatedListing, // the book's listing stops in the middle
        RedirectLoop,     // every request is redirected to itself with another query
        Put507,           // the server has no room for new or changed cards
        BookVanished,     // the home set lists no book
    };

    // Port 0 lets the system pick a free port, so tests running side by side do not collide. The
    // server lives in the test's own thread: it answers only while a sync under test lets the
    // event loop run.
    explicit FaultyServer(bool tls = false)
    {
        m_server.tls = tls;
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, &FaultyServer::accept);
    }

    // Address of the home set, not of the book: the sync has to find /home/book/ through the
    // PROPFIND on /home/. The port is known only once the constructor has called listen().
    QUrl url() const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/home/")
                        .arg(m_server.tls ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(m_server.serverPort()));
    }

    // Looked at afresh for every request, so a test can sync against a good server, set a fault,
    // sync again and then go back to None on the same server and port.
    Fault fault = None;
    // resource -> (etag, text)
    QMap<QString, QPair<QByteArray, QByteArray>> cards;
    // Counts the uploads that were stored. One refused by Put507 is not counted. The number also
    // makes the new ETags.
    int puts = 0;

private:
    // What answer() needs to know of a request. Other headers are dropped in read(), so answers do
    // not depend on Depth or If-Match.
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray body;
    };

    void accept()
    {
        // One newConnection signal can stand for several waiting connections, so the queue is
        // emptied each time.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // Gathers bytes per socket until a whole request is there, then answers it. TCP may deliver a
    // request in pieces, so an incomplete one stays in the buffer and the next readyRead carries
    // on from there.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        // Splitting at '\n' leaves a '\r' at the end of the lines; the trimmed() calls below
        // remove it.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        int length = 0;
        for (const QByteArray &line : lines) {
            // Header names are case-insensitive, hence toLower(). The name with its colon is 15
            // characters long, which is where the value starts. Without this header, as in a plain
            // GET, the length stays 0 and the request ends with its headers.
            if (line.toLower().startsWith("content-length:")) {
                length = line.mid(15).trimmed().toInt();
            }
        }
        // The 4 is the blank line's "\r\n\r\n". With headerEnd at 100 and a length of 20, the
        // request is whole at 124 bytes.
        if (buffer.size() < headerEnd + 4 + length) {
            return;
        }
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        // value() gives an empty string for a missing part, so a malformed request line ends up at
        // the 404 in answer() instead of reading past the list.
        Request request{requestLine.value(0), requestLine.value(1),
                        buffer.mid(headerEnd + 4, length)};
        // Takes out just this request. The connection may be kept open, and the next request must
        // start at the front of the buffer.
        buffer.remove(0, headerEnd + 4 + length);
        answer(socket, request);
    }

    // Writes one complete answer, or with truncate set half of the body. The status text is the
    // word "Status" for every code, so clients have to go by the number.
    void send(QTcpSocket *socket, int status, const QByteArray &body,
              const QList<QByteArray> &headers = {}, bool truncate = false)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
        for (const QByteArray &header : headers) {
            out += header + "\r\n";
        }
        // The full size is announced even for a truncated body. That is how the client can notice
        // the loss: a body of 1000 bytes is promised, 500 arrive and the connection closes.
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        out += truncate ? body.left(body.size() / 2) : body;
        socket->write(out);
        if (truncate) {
            // The half body is pushed out before closing, so the client sees a broken answer and
            // not just a dropped connection.
            socket->flush();
            socket->disconnectFromHost();
        }
    }

    // One entry of a multistatus answer. Both arguments go in as they are, so callers must pass
    // valid XML, using the prefixes d and card that multistatus() declares.
    static QByteArray response(const QByteArray &href, const QByteArray &props)
    {
        return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + props
            + "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    }

    static QByteArray multistatus(const QByteArray &responses)
    {
        return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" "
               "xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
            + responses + "</d:multistatus>";
    }

    // Used for the listing and the multiget alike, so NoEtags leaves the property out of both. The
    // stored ETag already includes its double quotes.
    QByteArray etagProp(const QByteArray &etag) const
    {
        return fault == NoEtags ? QByteArray() : "<d:getetag>" + etag + "</d:getetag>";
    }

    // Picks the answer by method and path. The order matters: the redirect loop comes before
    // everything else, then the home set, the book's listing and the multiget, and last the single
    // cards. Whatever matches nothing gets a 404, DELETE included.
    void answer(QTcpSocket *socket, const Request &request)
    {
        if (fault == RedirectLoop) {
            // The old query is cut off before the new one is added: /home/ leads to
            // /home/?again=1, and that to /home/?again=2. As no address comes up twice, a client
            // cannot end the loop by remembering where it has been and needs a limit. Status 307
            // makes it repeat the same method and body.
            send(socket, 307, {},
                 {"Location: " + request.path.split('?').first()
                  + "?again=" + QByteArray::number(++m_redirects)});
            return;
        }
        const QByteArray path = request.path;
        if (request.method == "PROPFIND" && path == "/home/") {
            // One answer serves two questions: /home/ names itself as the address book home set,
            // and the book is listed as its child.
            QByteArray responses = response("/home/",
                                            "<d:resourcetype><d:collection/></d:resourcetype>"
                                            "<card:addressbook-home-set><d:href>/home/</d:href>"
                                            "</card:addressbook-home-set>");
            // The home set still answers with a proper 207, so the missing book looks removed and
            // not like a failed request.
            if (fault != BookVanished) {
                responses += response("/home/book/",
                                      "<d:resourcetype><d:collection/><card:addressbook/>"
                                      "</d:resourcetype><d:displayname>Book</d:displayname>");
            }
            send(socket, 207, multistatus(responses));
            return;
        }
        if (request.method == "PROPFIND" && path == "/home/book/") {
            QByteArray responses = response("/home/book/",
                                            "<d:resourcetype><d:collection/><card:addressbook/>"
                                            "</d:resourcetype>");
            for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
                // The empty resourcetype marks a plain resource, in contrast to the book's own
                // entry, which is a collection.
                responses += response("/home/book/" + it.key().toUtf8(),
                                      "<d:resourcetype/>" + etagProp(it->first));
            }
            send(socket, 207, multistatus(responses), {}, fault == TruncatedListing);
            return;
        }
        if (request.method == "REPORT" && path == "/home/book/") {
            if (fault == Multiget507) {
                send(socket, 507, "no room");
                return;
            }
            QByteArray responses;
            for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
                const QByteArray href = "/home/book/" + it.key().toUtf8();
                // A search for the href in the request body takes the place of parsing the XML.
                // The ".vcf" ending keeps similar names apart: /home/book/c1.vcf is not found
                // inside /home/book/c10.vcf. A requested card that does not exist is left out of
                // the answer.
                if (request.body.contains(href)) {
                    // The card becomes text inside XML, so characters such as & and < have to be
                    // escaped or the whole answer would not parse.
                    const QByteArray text = QString::fromUtf8(it->second).toHtmlEscaped().toUtf8();
                    responses += response(href,
                                          etagProp(it->first) + "<card:address-data>" + text
                                              + "</card:address-data>");
                }
            }
            send(socket, 207, multistatus(responses));
            return;
        }
        // Cuts off the 11 characters of the book's path: /home/book/a.vcf becomes a.vcf, the key
        // used in cards. A path no longer than that gives an empty name.
        const QString resource = QString::fromUtf8(path.mid(QByteArray("/home/book/").size()));
        if (request.method == "PUT") {
            if (fault == Put507) {
                send(socket, 507, "no room");
                return;
            }
            // Counted before the ETag is made, so the first upload gets "v1" with its quotes. The
            // leading v keeps it apart from the "1" and "2" that tests give their own cards, so an
            // upload always changes the ETag.
            ++puts;
            const QByteArray etag = "\"v" + QByteArray::number(puts) + '"';
            cards.insert(resource, {etag, request.body});
            send(socket, 201, {},
                 fault == NoEtags ? QList<QByteArray>() : QList<QByteArray>{"ETag: " + etag});
            return;
        }
        if (request.method == "GET" && cards.contains(resource)) {
            send(socket, 200, cards.value(resource).second,
                 {"ETag: " + cards.value(resource).first});
            return;
        }
        send(socket, 404, {});
    }

    Listener m_server;
    // What has arrived on each connection and is not answered yet.
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_redirects = 0;
};

// Counts the recorded warnings that contain the text. Tests compare the exact number, so a warning
// given twice fails them just as a missing one does.
int warningsAbout(const AmityTest::WarningRecorder &recorder, const QString &text)
{
    int count = 0;
    for (const QString &warning : recorder.warnings()) {
        count += warning.contains(text) ? 1 : 0;
    }
    return count;
}

} // namespace

// The tests share a pattern: fill a FaultyServer, sync, look at the report, then open a
// CardDavStore on the same cache file to see what a user would still have.
class CardDavFaultsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void badAnswers_data();
    void badAnswers();
    void unparsableCard();
    void duplicateUids();
    void missingEtags();
    void vanishedBook_data();
    void vanishedBook();
    void certificateErrors();
    void oneSyncAtATime();

private:
    CardDavSyncReport sync(FaultyServer *server, bool allowDeletes = false,
                           const QString &caFile = QString());
    QString uri(const QString &resource) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_cachePath;
};

// Qt Test calls this before every test function and every data row, so each starts with an empty
// cache. Replacing m_dir deletes the directory of the run before.
void CardDavFaultsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_cachePath = m_dir->filePath(QStringLiteral("cache.sqlite"));
}

// The contact's address in the local copy. "faulty" must match the account name set in sync(), and
// "book" the last part of the server's /home/book/.
QString CardDavFaultsTest::uri(const QString &resource) const
{
    return CardDavStore::contactUri(QStringLiteral("faulty"), QStringLiteral("book"), resource);
}

// Runs one sync as a separate start of the program would: the cache is opened anew, and what
// earlier syncs left is known only through the file. Returns once the sync is over; the server
// answers meanwhile from this same thread.
CardDavSyncReport CardDavFaultsTest::sync(FaultyServer *server, bool allowDeletes,
                                          const QString &caFile)
{
    CardDavCache cache(m_cachePath);
    cache.open();
    CardDavAccount account;
    if (!cache.account(QStringLiteral("faulty"), &account)) {
        account.name = QStringLiteral("faulty");
    }
    // Address and CA file are set again on every call, also for a stored account, so a CA file
    // given to one call does not carry over to the next.
    account.url = server->url();
    account.caFile = caFile;
    CardDavSync sync(&cache, account, QString());
    CardDavSync::Options options;
    options.allowDeletes = allowDeletes;
    return sync.run(options);
}

// Each row gives a fault and a piece of text the report must contain. The fault travels as an int
// and is cast back in badAnswers().
void CardDavFaultsTest::badAnswers_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("507 on the fetch") << int(FaultyServer::Multiget507) << QStringLiteral("507");
    QTest::newRow("truncated listing")
        << int(FaultyServer::TruncatedListing) << QStringLiteral("failed");
    QTest::newRow("redirect loop")
        << int(FaultyServer::RedirectLoop) << QStringLiteral("Too many redirects");
    QTest::newRow("507 on the upload") << int(FaultyServer::Put507) << QStringLiteral("507");
}

void CardDavFaultsTest::badAnswers()
{
    QFETCH(int, fault);
    QFETCH(QString, error);
    FaultyServer server;
    server.cards.insert(QStringLiteral("a.vcf"), {"\"1\"", card("a", "Ann")});
    server.cards.insert(QStringLiteral("b.vcf"), {"\"1\"", card("b", "Bob")});
    QVERIFY(sync(&server).isComplete());
    {
        CardDavStore store(m_cachePath);
        // Together with the change to Bob below, this gives the next sync both an upload and a
        // fetch to do. So the rows that fail the fetch and the one that fails the upload each
        // reach their fault.
        QVERIFY(store.editContact(uri(QStringLiteral("a.vcf")), QStringLiteral("name"),
                                  QStringLiteral("Ann Local")));
    }
    // The server's Bob changes, then the server goes bad.
    server.cards[QStringLiteral("b.vcf")] = {"\"2\"", card("b", "Bob Remote")};
    server.fault = FaultyServer::Fault(fault);
    const CardDavSyncReport report = sync(&server);
    QVERIFY(!report.isComplete());
    QVERIFY2(report.errors().join(u'\n').contains(error), qPrintable(report.errors().join(u'\n')));

    // Nothing lost: the local edit is still here, both cards are served.
    CardDavStore store(m_cachePath);
    // A listing cut short must not be read as cards deleted on the server, so both have to be here
    // still.
    QCOMPARE(store.contacts().size(), 2);
    QCOMPARE(store.contacts()
                 .value(uri(QStringLiteral("a.vcf")))
                 ->customProperty(QStringLiteral("name"))
                 .toString(),
             QStringLiteral("Ann Local"));
    // Once the server is good again, the sync completes.
    server.fault = FaultyServer::None;
    const CardDavSyncReport next = sync(&server);
    QVERIFY2(next.isComplete(), qPrintable(next.errors().join(u'\n')));
    // The edit outlived the failed sync as an unsent change: it reaches the server now without
    // being made again.
    QVERIFY(server.cards.value(QStringLiteral("a.vcf")).second.contains("FN:Ann Local"));
}

void CardDavFaultsTest::unparsableCard()
{
    FaultyServer server;
    server.cards.insert(QStringLiteral("a.vcf"), {"\"1\"", card("a", "Ann")});
    // It has neither an END line nor a UID, and one line has no colon. That costs a warning, not
    // an error: the sync still counts as complete and Ann arrives.
    server.cards.insert(QStringLiteral("broken.vcf"),
                        {"\"1\"", "BEGIN:VCARD\r\nVERSION:3.0\r\nthis is no card\r\n"});
    AmityTest::WarningRecorder warnings("amity.carddav");
    const CardDavSyncReport report = sync(&server);
    QVERIFY2(report.isComplete(), qPrintable(report.errors().join(u'\n')));
    QCOMPARE(warningsAbout(warnings, QStringLiteral("broken.vcf")), 1);
    CardDavStore store(m_cachePath);
    QCOMPARE(store.contacts().keys(), QStringList{uri(QStringLiteral("a.vcf"))});
    // Kept on the server, never fetched or warned about again while it stays as it is.
    const CardDavSyncReport again = sync(&server);
    QCOMPARE(again.books.first().fetched, 0);
    // The recorder covers both syncs, so a total of 1 means that the second one added nothing.
    QCOMPARE(warningsAbout(warnings, QStringLiteral("broken.vcf")), 1);
    QVERIFY(server.cards.contains(QStringLiteral("broken.vcf")));
}

void CardDavFaultsTest::duplicateUids()
{
    FaultyServer server;
    server.cards.insert(QStringLiteral("a.vcf"), {"\"1\"", card("same", "Ann")});
    server.cards.insert(QStringLiteral("b.vcf"), {"\"1\"", card("same", "Another Ann")});
    server.cards.insert(QStringLiteral("c.vcf"), {"\"1\"", card("c", "Carl")});
    const CardDavSyncReport report = sync(&server);
    QVERIFY2(report.isComplete(), qPrintable(report.errors().join(u'\n')));
    // Cards are told apart by their place on the server: both are kept, the book goes on.
    CardDavStore store(m_cachePath);
    QCOMPARE(store.contacts().size(), 3);
    // Editing one of the two cards that share a UID shows whether the upload finds the right one:
    // b.vcf must change and a.vcf must not.
    QVERIFY(store.editContact(uri(QStringLiteral("b.vcf")), QStringLiteral("name"),
                              QStringLiteral("Ann Two")));
    QVERIFY(sync(&server).isComplete());
    QVERIFY(server.cards.value(QStringLiteral("b.vcf")).second.contains("FN:Ann Two"));
    // The line end belongs to the check. "FN:Ann" alone would also be found in "FN:Ann Two", so a
    // change sent to the wrong card could pass.
    QVERIFY(server.cards.value(QStringLiteral("a.vcf")).second.contains("FN:Ann\r\n"));
}

void CardDavFaultsTest::missingEtags()
{
    FaultyServer server;
    server.fault = FaultyServer::NoEtags;
    server.cards.insert(QStringLiteral("a.vcf"), {"\"1\"", card("a", "Ann")});
    AmityTest::WarningRecorder warnings("amity.carddav");
    const CardDavSyncReport first = sync(&server);
    QVERIFY2(first.isComplete(), qPrintable(first.errors().join(u'\n')));
    // A missing ETag does not stop reading: the sync completes with one warning and the contact is
    // there.
    QCOMPARE(warningsAbout(warnings, QStringLiteral("no ETag")), 1);
    {
        CardDavStore store(m_cachePath);
        QCOMPARE(store.contacts().size(), 1);
        QVERIFY(store.editContact(uri(QStringLiteral("a.vcf")), QStringLiteral("name"),
                                  QStringLiteral("Ann Local")));
    }
    // Without an ETag a change could overwrite one made there: it is not sent, and says so.
    const CardDavSyncReport second = sync(&server);
    QVERIFY(!second.isComplete());
    QVERIFY2(second.errors().join(u'\n').contains(QLatin1String("ETag")),
             qPrintable(second.errors().join(u'\n')));
    // This server would accept and count an upload under NoEtags, so 0 shows that the sync held it
    // back itself.
    QCOMPARE(server.puts, 0);
    CardDavStore store(m_cachePath);
    QCOMPARE(store.contacts()
                 .value(uri(QStringLiteral("a.vcf")))
                 ->customProperty(QStringLiteral("name"))
                 .toString(),
             QStringLiteral("Ann Local"));
}

// Columns: cards in the book, whether one is edited here before the book vanishes, and whether the
// local copy must stay. Three untouched cards go with their book; an unsent edit or a book of 30
// holds it back.
void CardDavFaultsTest::vanishedBook_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<bool>("editHere");
    QTest::addColumn<bool>("kept");
    QTest::newRow("a few cards") << 3 << false << false;
    QTest::newRow("changes not sent") << 3 << true << true;
    QTest::newRow("many cards") << 30 << false << true;
}

void CardDavFaultsTest::vanishedBook()
{
    QFETCH(int, cards);
    QFETCH(bool, editHere);
    QFETCH(bool, kept);
    FaultyServer server;
    for (int i = 0; i < cards; ++i) {
        server.cards.insert(QStringLiteral("c%1.vcf").arg(i),
                            {"\"1\"", card("c" + QByteArray::number(i), "Person")});
    }
    QVERIFY(sync(&server).isComplete());
    if (editHere) {
        CardDavStore store(m_cachePath);
        QVERIFY(store.editContact(uri(QStringLiteral("c0.vcf")), QStringLiteral("name"),
                                  QStringLiteral("Changed")));
    }
    server.fault = FaultyServer::BookVanished;
    const CardDavSyncReport report = sync(&server);
    // The report is incomplete exactly when the book was held back; dropping it counts as a
    // normal, complete sync.
    QCOMPARE(report.isComplete(), !kept);
    QCOMPARE(CardDavStore(m_cachePath).contacts().size(), kept ? cards : 0);
    if (kept) {
        QVERIFY2(report.errors().join(u'\n').contains(QLatin1String("no longer on the server")),
                 qPrintable(report.errors().join(u'\n')));
        // Allowing deletes lets a book without unsent changes go.
        const CardDavSyncReport allowed = sync(&server, true);
        // The two reasons for keeping a book differ here. The 30 cards go once deletes are
        // allowed, while the 3 with an unsent change stay even then.
        QCOMPARE(CardDavStore(m_cachePath).contacts().size(), editHere ? cards : 0);
    }
}

// Three syncs against one TLS server, differing only in the CA file: none, the right one and a
// path with no certificate. The certificate is self-signed, so the file the server presents also
// serves as its own CA.
void CardDavFaultsTest::certificateErrors()
{
    FaultyServer server(true);
    server.cards.insert(QStringLiteral("a.vcf"), {"\"1\"", card("a", "Ann")});
    // A certificate nobody vouches for fails the sync, naming it; nothing is fetched.
    const CardDavSyncReport refused = sync(&server);
    QVERIFY(!refused.isComplete());
    const QString error = refused.errors().join(u'\n');
    QVERIFY2(error.contains(QLatin1String("TLS certificate refused")), qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("Amity Test Server")), qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("SHA-256")), qPrintable(error));
    QVERIFY(CardDavStore(m_cachePath).contacts().isEmpty());

    // Trusted through the account's CA file, the same server syncs.
    const CardDavSyncReport trusted = sync(&server, false, QStringLiteral(TLS_CERTIFICATE));
    QVERIFY2(trusted.isComplete(), qPrintable(trusted.errors().join(u'\n')));
    QCOMPARE(CardDavStore(m_cachePath).contacts().size(), 1);

    // A CA file that holds no certificate is said as such.
    const CardDavSyncReport unreadable =
        sync(&server, false, QStringLiteral(TLS_KEY) + QLatin1String(".missing"));
    QVERIFY(!unreadable.isComplete());
    QVERIFY2(unreadable.errors().join(u'\n').contains(QLatin1String("No certificate")),
             qPrintable(unreadable.errors().join(u'\n')));
}

// The test holds the lock of the account "faulty" on this cache as a second running sync would.
// tryLock(0) does not wait, and the lock is released when the block ends.
void CardDavFaultsTest::oneSyncAtATime()
{
    FaultyServer server;
    server.cards.insert(QStringLiteral("a.vcf"), {"\"1\"", card("a", "Ann")});
    {
        QLockFile running(CardDavSync::syncLockPath(m_cachePath, QStringLiteral("faulty")));
        QVERIFY(running.tryLock(0));
        const CardDavSyncReport refused = sync(&server);
        QVERIFY(!refused.isComplete());
        QVERIFY2(refused.error.contains(QLatin1String("Another sync")), qPrintable(refused.error));
        // No request at all: the lock is tried before the server is contacted.
        QCOMPARE(refused.requests, 0);
    }
    // The refusal leaves nothing behind, so the same sync succeeds once the lock is free.
    QVERIFY(sync(&server).isComplete());
}

QTEST_GUILESS_MAIN(CardDavFaultsTest)

#include "tst_carddavfaults.moc"
