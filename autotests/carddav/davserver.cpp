/*
 * Runs a Radicale or Xandikos process on loopback over a temporary folder, so that tests can talk
 * to a real server. The kind given at construction decides the storage layout, the credentials and
 * the command line. Books are written into the storage first; start() then picks a port, launches
 * the process and waits until it accepts a connection. The URLs are built from that port, so they
 * are usable only after start(). The destructor stops a process that is still running.
 */
#include "davserver.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace
{

// Opens the repository in the folder given as the first argument, or creates it, then commits all
// files beside .git at once. A second run on the same folder adds another commit.
const char *const SeedScript = R"(
import os, sys
from dulwich.repo import Repo
path = sys.argv[1]
repo = Repo(path) if os.path.isdir(os.path.join(path, '.git')) else Repo.init(path)
names = sorted(n for n in os.listdir(path) if n != '.git')
repo.stage([n.encode() for n in names])
repo.do_commit(b'seed', committer=b'Amity tests <tests@localhost>')
)";

// Replaces what the file held; a short write counts as a failure too.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Listening on port 0 lets the system choose an unused port. The probe closes when it leaves
// scope, so the server process can bind that port. A result of 0 means failure.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return probe.serverPort();
}

} // namespace

DavServer::DavServer(Kind kind)
    : m_kind(kind)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

DavServer::~DavServer()
{
    stop();
}

QString DavServer::kindName(Kind kind)
{
    return kind == Radicale ? QStringLiteral("radicale") : QStringLiteral("xandikos");
}

// Has to match the users file that start() writes. Xandikos gets an empty name because it is
// started without authentication.
QString DavServer::user() const
{
    return m_kind == Radicale ? QStringLiteral("alice") : QString();
}

QString DavServer::password() const
{
    return m_kind == Radicale ? QStringLiteral("secret") : QString();
}

// Must agree with bookUrl(): for Radicale the book "friends" lies in collection-root/alice/friends
// and is served at /alice/friends/.
QString DavServer::bookFolder(const QString &book) const
{
    return m_kind == Radicale ? m_dir.path() + QLatin1String("/collection-root/alice/") + book
                              : m_dir.path() + QLatin1String("/user/contacts/") + book;
}

QUrl DavServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

QUrl DavServer::bookUrl(const QString &book) const
{
    // The trailing slash matters: resolving "card-1.vcf" against this URL appends the name, while
    // without the slash it would replace the book's own segment.
    return url().resolved(QUrl(m_kind == Radicale
                                   ? QStringLiteral("/alice/%1/").arg(book)
                                   : QStringLiteral("/user/contacts/%1/").arg(book)));
}

// The END line follows the extra text directly, so each extra line must bring its own CRLF. The
// whole name goes into the given-name part of N, with the family name left empty.
QByteArray DavServer::card(const QString &uid, const QString &name, const QByteArray &extra)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid.toUtf8() + "\r\nFN:" + name.toUtf8()
        + "\r\nN:;" + name.toUtf8() + ";;;\r\n" + extra + "END:VCARD\r\n";
}

QVector<QPair<QString, QByteArray>> DavServer::cards(int count)
{
    QVector<QPair<QString, QByteArray>> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        result.append({QStringLiteral("card-%1.vcf").arg(i),
                       card(QStringLiteral("uid-%1").arg(i), QStringLiteral("Person %1").arg(i),
                            "EMAIL:person" + QByteArray::number(i)
                                + "@example.org\r\nX-PET;X-KIND=cat:Tom\r\n")});
    }
    return result;
}

bool DavServer::seedBook(const QString &book, const QString &displayName,
                         const QVector<QPair<QString, QByteArray>> &cards)
{
    const QString folder = bookFolder(book);
    if (!QDir().mkpath(folder)) {
        return false;
    }
    // The properties file is what marks the folder as an address book and names it. The display
    // name is inserted as given, so it has to be valid inside the JSON string or the ini line.
    if (m_kind == Radicale) {
        if (!writeFile(folder + QLatin1String("/.Radicale.props"),
                       "{\"D:displayname\": \"" + displayName.toUtf8()
                           + "\", \"tag\": \"VADDRESSBOOK\"}")) {
            return false;
        }
    } else if (!writeFile(folder + QLatin1String("/.xandikos"),
                          "[DEFAULT]\ntype = addressbook\ndisplayname = " + displayName.toUtf8()
                              + "\n")) {
        return false;
    }
    for (const auto &card : cards) {
        if (!writeFile(folder + u'/' + card.first, card.second)) {
            return false;
        }
    }
    if (m_kind == Xandikos) {
        // Xandikos serves what is committed to the book's git repository.
        QProcess seed;
        // With -c the next argument becomes sys.argv[1], which is where the script looks for the
        // folder. The dulwich module has to be installed for this interpreter.
        seed.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"), QString::fromLatin1(SeedScript), folder});
        return seed.waitForFinished(60000) && seed.exitCode() == 0;
    }
    return true;
}

bool DavServer::start()
{
    // A new port is picked at each start, so URLs taken before a restart no longer apply.
    m_port = freePort();
    if (m_port == 0) {
        return false;
    }
    QStringList arguments;
    QString program;
    if (m_kind == Radicale) {
        // One user and password in clear text, matching the "plain" encryption option below.
        if (!writeFile(m_dir.path() + QLatin1String("/users"), "alice:secret\n")) {
            return false;
        }
        program = QStringLiteral("/usr/bin/radicale");
        arguments = QStringList{QStringLiteral("--storage-filesystem-folder=") + m_dir.path(),
                                QStringLiteral("--server-hosts=127.0.0.1:%1").arg(m_port),
                                QStringLiteral("--auth-type=htpasswd"),
                                QStringLiteral("--auth-htpasswd-filename=") + m_dir.path()
                                    + QLatin1String("/users"),
                                QStringLiteral("--auth-htpasswd-encryption=plain"),
                                QStringLiteral("--rights-type=owner_only")};
    } else {
        QDir().mkpath(m_dir.path() + QLatin1String("/user/contacts"));
        program = QStringLiteral("/usr/bin/xandikos");
        arguments = QStringList{QStringLiteral("-d"),           m_dir.path(),
                                QStringLiteral("--autocreate"), QStringLiteral("-l"),
                                QStringLiteral("127.0.0.1"),    QStringLiteral("-p"),
                                QString::number(m_port)};
    }
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(10000)) {
        return false;
    }
    // Ready once it accepts connections.
    return QTest::qWaitFor(
               [this] {
                   // A process that has died ends the wait at once instead of using up the 20
                   // seconds; the state check after the wait then turns this into a failure.
                   if (m_process.state() != QProcess::Running) {
                       return true;
                   }
                   QTcpSocket socket;
                   socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
                   return socket.waitForConnected(100);
               },
               20000)
        && m_process.state() == QProcess::Running;
}

void DavServer::stop()
{
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    // The server gets 5 seconds to end by itself, then is killed and given up to 5 more to be
    // reaped.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void DavServer::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
