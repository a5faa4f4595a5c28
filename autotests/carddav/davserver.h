#ifndef AMITY_DAVSERVER_H
#define AMITY_DAVSERVER_H

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVector>

/**
 * A real CardDAV server for a test: Radicale (with an htpasswd user) or
 * Xandikos (no authentication), serving a temporary folder on 127.0.0.1 and
 * a free port. Books are seeded on disk before start(), one file per card, as
 * both servers keep them: uploading thousands of cards would take minutes.
 */
class DavServer
{
public:
    enum Kind {
        Radicale,
        Xandikos
    };

    explicit DavServer(Kind kind);
    ~DavServer();

    static QString kindName(Kind kind);

    /** Writes a book with @p cards (resource name, text) into the storage. */
    bool seedBook(const QString &book, const QString &displayName,
                  const QVector<QPair<QString, QByteArray>> &cards);
    bool start();
    /** SIGTERM, then SIGKILL when that is not enough. */
    void stop();
    /** SIGKILL at once: a server that dies in the middle of something. */
    void kill();

    QUrl url() const;
    QUrl bookUrl(const QString &book) const;
    QString user() const;
    QString password() const;
    /** The folder of a book in the server's storage. */
    QString bookFolder(const QString &book) const;

    /** A card with UID @p uid, name @p name and the extra lines @p extra. */
    static QByteArray card(const QString &uid, const QString &name, const QByteArray &extra = {});
    /** @p count cards "card-N.vcf", UID "uid-N", named "Person N". */
    static QVector<QPair<QString, QByteArray>> cards(int count);

private:
    Kind m_kind;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

#endif
