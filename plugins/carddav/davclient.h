#ifndef AMITY_DAVCLIENT_H
#define AMITY_DAVCLIENT_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

/** What a server answered to one request of a DavClient. */
struct DavResponse
{
    /** The HTTP status; 0 when no answer came (the error says why). */
    int status = 0;
    QByteArray body;
    /** The ETag header, with its quotes and weak marker as sent. */
    QByteArray etag;
    /** The URL that answered, after the redirects followed. */
    QUrl url;
    /** Why the request failed before an HTTP status arrived; empty otherwise. */
    QString error;
    /** Whether that was the server's certificate: no other address of it will do better. */
    bool certificateRefused = false;

    bool isSuccess() const
    {
        return error.isEmpty() && status >= 200 && status < 300;
    }
    /** The error, or "HTTP <status>" for an answer that is no success. */
    QString describe() const;
};

/**
 * A small HTTP client for WebDAV, on QNetworkAccessManager.
 *
 * send() waits for its answer in a local event loop, so it is meant for a
 * thread that does nothing else meanwhile: a sync thread or a command-line
 * program. Redirects are followed by the client itself, keeping the method
 * and the body (WebDAV servers redirect PROPFIND and REPORT too), at most
 * MaxRedirects times. Basic credentials are sent with the first request
 * rather than after a 401, which saves a round trip per request. TLS errors
 * are never ignored: the request fails with the certificate's details.
 */
class DavClient
{
public:
    static const int MaxRedirects = 5;
    static const int DefaultTimeout = 10 * 60 * 1000;

    struct Settings
    {
        QString user;
        QString password;
        /** A PEM file of certificate authorities trusted besides the system's. */
        QString caFile;
        /**
         * Milliseconds without any data after which a request gives up. Long:
         * a server lists a large book only once it has read all of it (Radicale
         * takes minutes for 10,000 cards it has not read before).
         */
        int timeout = DefaultTimeout;
    };

    explicit DavClient(const Settings &settings);
    ~DavClient();
    DavClient(const DavClient &) = delete;
    DavClient &operator=(const DavClient &) = delete;

    typedef QList<QPair<QByteArray, QByteArray>> Headers;

    DavResponse send(const QByteArray &method, const QUrl &url, const QByteArray &body = {},
                     const Headers &headers = {});

    /** The requests sent so far, redirects included. */
    int requestCount() const;
    /** False when the CA file of the settings could not be read (see errorString()). */
    bool isValid() const;
    QString errorString() const;

private:
    DavResponse sendOnce(const QByteArray &method, const QUrl &url, const QByteArray &body,
                         const Headers &headers);

    Settings m_settings;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QList<QByteArray> m_caCertificates;
    QString m_error;
    int m_requests = 0;
};

#endif
