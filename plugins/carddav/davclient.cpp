/*
 * Sends WebDAV requests over HTTP and reduces each outcome to a DavResponse. send() is the way in:
 * it drives sendOnce() in a loop, one request per hop, and decides itself whether a redirect is
 * followed. sendOnce() builds the request, waits for the reply in a local event loop and sorts
 * HTTP answers from transport failures. The constructor loads the extra certificate authorities;
 * if that fails, the error it stores makes every later send() return at once without touching the
 * network.
 */
#include "davclient.h"

#include "carddav_debug.h"

#include <QBuffer>
#include <amity/translation.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringList>

namespace
{

// One line per certificate problem: what is wrong and with which certificate,
// so that the user can tell a self-signed private server from an impostor.
QString describeSslErrors(const QList<QSslError> &errors)
{
    QStringList lines;
    for (const QSslError &error : errors) {
        const QSslCertificate certificate = error.certificate();
        if (certificate.isNull()) {
            lines.append(error.errorString());
            continue;
        }
        lines.append(Amity::translate("%1 (certificate of \"%2\", issued by \"%3\", "
                                      "valid from %4 to %5, SHA-256 %6)")
                         .arg(error.errorString(),
                              certificate.subjectInfo(QSslCertificate::CommonName).join(u','),
                              certificate.issuerInfo(QSslCertificate::CommonName).join(u','),
                              certificate.effectiveDate().toString(Qt::ISODate),
                              certificate.expiryDate().toString(Qt::ISODate),
                              QString::fromLatin1(
                                  certificate.digest(QCryptographicHash::Sha256).toHex(':'))));
    }
    // Errors that produce the same text are listed once, in the order they first came.
    lines.removeDuplicates();
    return lines.join(QLatin1String("; "));
}

} // namespace

QString DavResponse::describe() const
{
    // The error goes first because the status says little beside it: it is 0 after a transport
    // failure and still the 3xx code after a refused redirect.
    if (!error.isEmpty()) {
        return error;
    }
    return QStringLiteral("HTTP %1").arg(status);
}

DavClient::DavClient(const Settings &settings)
    : m_settings(settings)
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    // A file that yields no certificate does not throw: the message lands in m_error, which
    // isValid() and send() check.
    if (!m_settings.caFile.isEmpty()) {
        const QList<QSslCertificate> certificates =
            QSslCertificate::fromPath(m_settings.caFile, QSsl::Pem);
        if (certificates.isEmpty()) {
            m_error =
                Amity::translate("No certificate could be read from %1").arg(m_settings.caFile);
        }
        for (const QSslCertificate &certificate : certificates) {
            // Kept as PEM bytes; sendOnce() parses them back for each https request.
            m_caCertificates.append(certificate.toPem());
        }
    }
}

// Defined here, where QNetworkAccessManager is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
DavClient::~DavClient() = default;

int DavClient::requestCount() const
{
    return m_requests;
}

bool DavClient::isValid() const
{
    return m_error.isEmpty();
}

QString DavClient::errorString() const
{
    return m_error;
}

DavResponse DavClient::send(const QByteArray &method, const QUrl &url, const QByteArray &body,
                            const Headers &headers)
{
    if (!isValid()) {
        DavResponse response;
        response.url = url;
        response.error = m_error;
        return response;
    }
    QUrl target = url;
    for (int redirects = 0;; ++redirects) {
        DavResponse response = sendOnce(method, target, body, headers);
        // A response with an error is never taken for a redirect, so a transport failure goes
        // straight back to the caller.
        const bool redirected = response.error.isEmpty()
            && (response.status == 301 || response.status == 302 || response.status == 303
                || response.status == 307 || response.status == 308);
        if (!redirected) {
            return response;
        }
        const QUrl next = response.url;
        // With MaxRedirects at 5, up to six requests go out, and a redirect in the sixth answer is
        // the error. A 3xx without a Location header leaves response.url equal to target, so it
        // ends here too instead of looping on the same URL.
        if (redirects >= MaxRedirects || next == target || !next.isValid()) {
            response.error =
                Amity::translate("Too many redirects, the last to %1").arg(next.toString());
            return response;
        }
        // Credentials go only to the host they were given for.
        if (next.host() != url.host() || next.port() != url.port()) {
            // Each hop is compared with the URL the caller passed, not with the previous hop.
            response.error = Amity::translate("Not following a redirect to another server: %1")
                                 .arg(next.toString());
            return response;
        }
        target = next;
    }
}

DavResponse DavClient::sendOnce(const QByteArray &method, const QUrl &url, const QByteArray &body,
                                const Headers &headers)
{
    // Counted before sending, so requests that fail are included.
    ++m_requests;
    QNetworkRequest request(url);
    // Qt hands 3xx answers back untouched, which leaves the decision to the loop in send().
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(m_settings.timeout);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Amity"));
    if (!m_settings.user.isEmpty()) {
        const QByteArray credentials = (m_settings.user + u':' + m_settings.password).toUtf8();
        request.setRawHeader("Authorization", "Basic " + credentials.toBase64());
    }
    if (!body.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/xml; charset=utf-8"));
    }
    // Applied last, so a header given by the caller replaces the one set above; a body that is not
    // XML needs its own Content-Type here.
    for (const auto &header : headers) {
        request.setRawHeader(header.first, header.second);
    }
#ifndef QT_NO_SSL
    if (!m_caCertificates.isEmpty() && url.scheme() == QLatin1String("https")) {
        QSslConfiguration configuration = request.sslConfiguration();
        QList<QSslCertificate> authorities = configuration.caCertificates();
        for (const QByteArray &pem : qAsConst(m_caCertificates)) {
            authorities += QSslCertificate::fromData(pem, QSsl::Pem);
        }
        // The list set here replaces the old one, hence the start from the configuration's
        // existing authorities.
        configuration.setCaCertificates(authorities);
        request.setSslConfiguration(configuration);
    }
#endif

    QNetworkReply *reply = body.isEmpty() && method != "PUT"
        ? m_network->sendCustomRequest(request, method)
        : m_network->sendCustomRequest(request, method, body);
    QString sslProblem;
#ifndef QT_NO_SSL
    // The handler only records the details. It does not call ignoreSslErrors(), so the request
    // still fails and the text is used below. Capturing the local by reference works because the
    // reply is deleted before this function returns.
    QObject::connect(
        reply, &QNetworkReply::sslErrors, reply,
        [&sslProblem](const QList<QSslError> &errors) { sslProblem = describeSslErrors(errors); });
#endif
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Connected first and checked second: no events run between the check and exec(), so the end
    // of the request cannot be missed.
    if (!reply->isFinished()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    DavResponse response;
    response.url = url;
    // Without an HTTP answer the attribute is an invalid variant, which toInt() turns into 0.
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen()) {
        response.body = reply->readAll();
    }
    response.etag = reply->rawHeader("ETag");
    if (reply->hasRawHeader("Location")) {
        // A relative Location is resolved against the request: "/dav/" keeps the scheme and host
        // of url.
        response.url = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
    }
    const QNetworkReply::NetworkError error = reply->error();
    // An HTTP error status is an answer, not a transport failure: the status says it all.
    const bool httpError = response.status >= 400 && error >= QNetworkReply::ContentAccessDenied
        && error != QNetworkReply::OperationCanceledError;
    // For example, a 404 comes with ContentNotFoundError, which lies above ContentAccessDenied, so
    // error stays empty and status stays 404. A connection lost in mid-body is a failure even if a
    // 200 had arrived, which is why the status is reset to 0 below.
    if (error != QNetworkReply::NoError && !httpError) {
        response.error = sslProblem.isEmpty()
            ? Amity::translate("%1 failed: %2")
                  .arg(QString::fromLatin1(method), reply->errorString())
            : Amity::translate("TLS certificate refused: %1").arg(sslProblem);
        response.status = 0;
        response.certificateRefused = !sslProblem.isEmpty();
    }
    // Deleted directly, since deleteLater() would need an event loop to run again in this thread;
    // the finished() signal has already returned.
    delete reply;
    return response;
}
