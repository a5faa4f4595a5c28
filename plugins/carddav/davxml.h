#ifndef AMITY_DAVXML_H
#define AMITY_DAVXML_H

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

/** One property of a WebDAV answer: its status and what it holds. */
struct DavProperty
{
    int status = 0;
    /** The text inside the property, all levels joined (an address-data card, a token). */
    QString text;
    /** The property's child elements as "namespace|name" (the types of a resourcetype). */
    QStringList children;
    /** The href elements anywhere inside the property (principal and home-set URLs). */
    QStringList hrefs;
};

/** One response element of a multi-status answer. */
struct DavResource
{
    /** The href as sent, resolved against the request URL. */
    QUrl url;
    /** The response's own status (sync-collection removals, multiget misses); 0 when none. */
    int status = 0;
    /** By "namespace|name". */
    QHash<QString, DavProperty> properties;

    /** The property @p name in @p ns when the server answered it with 200. */
    const DavProperty *property(const QString &ns, const QString &name) const;
};

/** A parsed 207 Multi-Status body. */
struct DavMultiStatus
{
    QVector<DavResource> resources;
    /** The sync-token of a sync-collection report. */
    QString syncToken;
    /** Empty when the body parsed; otherwise why not (truncated, not XML, not multistatus). */
    QString error;
};

/** The request bodies and the answer parser of the WebDAV, CardDAV and sync reports used. */
namespace DavXml
{
extern const QString DavNs;
extern const QString CardDavNs;
extern const QString CalendarServerNs;

DavMultiStatus parseMultiStatus(const QByteArray &body, const QUrl &requestUrl);

/** PROPFIND for the named properties, each "namespace|name". */
QByteArray propfind(const QStringList &properties);
/**
 * REPORT sync-collection from @p token (empty for everything) at depth 1, with
 * the ETags and the cards' texts: servers that send the texts along save the
 * separate fetch; the others answer the texts with 404 and are asked for them.
 */
QByteArray syncCollection(const QString &token);
/** REPORT addressbook-query without a filter: every card of a book with its ETag and text. */
QByteArray addressbookQuery();
/** REPORT addressbook-multiget of the cards at @p paths, with their ETags and texts. */
QByteArray addressbookMultiget(const QStringList &paths);

/** The path of @p url, percent-decoded: how hrefs of one resource compare. */
QString pathKey(const QUrl &url);
} // namespace DavXml

#endif
