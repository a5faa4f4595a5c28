/*
 * Writes the XML bodies of the WebDAV and CardDAV requests and reads multi-status answers into
 * DavResource entries. Both directions name a property by the key "namespace|name":
 * writeProperties() splits it, elementKey() builds it and DavResource::property() looks it up.
 * Parsing walks down one level per function, from multistatus through response and propstat to the
 * single property. Each step must leave the reader on the end of the element it was given, because
 * the readNextStartElement() loops above it count on that.
 */
#include "davxml.h"

#include <amity/translation.h>

#include <QCoreApplication>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

const QString DavXml::DavNs = QStringLiteral("DAV:");
const QString DavXml::CardDavNs = QStringLiteral("urn:ietf:params:xml:ns:carddav");
const QString DavXml::CalendarServerNs = QStringLiteral("http://calendarserver.org/ns/");

namespace
{

// "namespace|name" of the element the reader stands on.
QString elementKey(const QXmlStreamReader &xml)
{
    // Built from the namespace URI, not the prefix, which each server chooses for itself.
    return xml.namespaceUri().toString() + u'|' + xml.name().toString();
}

// "HTTP/1.1 404 Not Found" -> 404
int parseStatusLine(const QString &line)
{
    const QStringList parts = line.trimmed().split(u' ', Qt::SkipEmptyParts);
    // A line without a second word, or with one that is no number, gives 0, the same as no status
    // at all.
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

bool isDav(const QXmlStreamReader &xml, const char *name)
{
    return xml.namespaceUri() == DavXml::DavNs && xml.name() == QLatin1String(name);
}

// Reads the content of the property element the reader stands on, up to its end.
DavProperty readProperty(QXmlStreamReader &xml)
{
    DavProperty property;
    // Counts the elements open below the property, so an end element met at depth 0 is the
    // property's own.
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (depth == 0) {
                property.children.append(elementKey(xml));
            }
            if (isDav(xml, "href")) {
                // readElementText() also consumes the end of the href, so depth must not be raised
                // for it. In <owner><href> /u/ </href></owner>, children gets the href's key,
                // hrefs gets "/u/" and text stays empty.
                property.hrefs.append(
                    xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed());
                continue;
            }
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 0) {
                break;
            }
            --depth;
        } else if (token == QXmlStreamReader::Characters) {
            // Appended because text may arrive in several pieces. Nothing is trimmed, so white
            // space between child elements ends up in it as well.
            property.text += xml.text().toString();
        }
    }
    return property;
}

// Reads a propstat element: its properties, given its status once that is known.
void readPropstat(QXmlStreamReader &xml, DavResource *resource)
{
    // Collected first, because the status element may follow the prop element it applies to.
    QVector<QPair<QString, DavProperty>> properties;
    int status = 0;
    while (xml.readNextStartElement()) {
        if (isDav(xml, "prop")) {
            while (xml.readNextStartElement()) {
                // Taken before readProperty() moves the reader past the start of the element.
                const QString name = elementKey(xml);
                properties.append({name, readProperty(xml)});
            }
        } else if (isDav(xml, "status")) {
            status = parseStatusLine(xml.readElementText());
        } else {
            xml.skipCurrentElement();
        }
    }
    for (auto &entry : properties) {
        entry.second.status = status;
        // The key is unique within a resource: if two propstats name the same property, the one
        // read last stays.
        resource->properties.insert(entry.first, entry.second);
    }
}

void writeProperties(QXmlStreamWriter &xml, const QStringList &properties)
{
    xml.writeStartElement(DavXml::DavNs, QStringLiteral("prop"));
    for (const QString &property : properties) {
        // "DAV:|getetag" splits into the namespace "DAV:" and the name "getetag".
        const qsizetype bar = property.indexOf(u'|');
        xml.writeEmptyElement(property.left(bar), property.mid(bar + 1));
    }
    xml.writeEndElement();
}

QXmlStreamWriter *startDocument(QByteArray *out, QXmlStreamWriter *xml)
{
    Q_UNUSED(out);
    xml->writeStartDocument();
    // Declared before any element is open, so the declarations go onto the root element and
    // everything below uses these prefixes.
    xml->writeNamespace(DavXml::DavNs, QStringLiteral("d"));
    xml->writeNamespace(DavXml::CardDavNs, QStringLiteral("card"));
    xml->writeNamespace(DavXml::CalendarServerNs, QStringLiteral("cs"));
    return xml;
}

} // namespace

const DavProperty *DavResource::property(const QString &ns, const QString &name) const
{
    const auto it = properties.constFind(ns + u'|' + name);
    // A property reported with 404, or without a status, looks the same to the caller as one that
    // is absent. The pointer leads into the hash and holds only while the resource lives and its
    // properties are unchanged.
    return it != properties.cend() && it->status == 200 ? &*it : nullptr;
}

QString DavXml::pathKey(const QUrl &url)
{
    QString path = url.path(QUrl::FullyDecoded);
    // "/book/" and "/book" give the same key, while the root "/" keeps its only slash. Scheme,
    // host and query play no part.
    if (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}

DavMultiStatus DavXml::parseMultiStatus(const QByteArray &body, const QUrl &requestUrl)
{
    DavMultiStatus result;
    QXmlStreamReader xml(body);
    // Two failures meet here: a body the reader cannot parse, and well-formed XML with another
    // root element. hasError() tells them apart.
    if (!xml.readNextStartElement() || !isDav(xml, "multistatus")) {
        result.error = xml.hasError()
            ? Amity::translate("The answer is no XML: %1").arg(xml.errorString())
            : Amity::translate("The answer is no WebDAV multi-status");
        return result;
    }
    while (xml.readNextStartElement()) {
        if (isDav(xml, "sync-token")) {
            result.syncToken = xml.readElementText().trimmed();
            continue;
        }
        if (!isDav(xml, "response")) {
            xml.skipCurrentElement();
            continue;
        }
        DavResource resource;
        while (xml.readNextStartElement()) {
            if (isDav(xml, "href")) {
                // The href is already percent-encoded, hence fromEncoded(). For a request to
                // /dav/book/, the href "a%20b.vcf" becomes /dav/book/a%20b.vcf.
                resource.url = requestUrl.resolved(
                    QUrl::fromEncoded(xml.readElementText().trimmed().toUtf8()));
            } else if (isDav(xml, "status")) {
                resource.status = parseStatusLine(xml.readElementText());
            } else if (isDav(xml, "propstat")) {
                readPropstat(xml, &resource);
            } else {
                xml.skipCurrentElement();
            }
        }
        // A response without an href leaves the URL empty and therefore invalid; it cannot be
        // matched to a card and is dropped.
        if (resource.url.isValid()) {
            result.resources.append(resource);
        }
    }
    // The loops above stop in the same way at a normal end and at a parse error, so this one check
    // covers errors from every level. A sync token read before the error stays in the result, so
    // callers must look at error first.
    if (xml.hasError()) {
        // A truncated answer ends here: what was read so far is not to be trusted as complete.
        result.error = Amity::translate("The answer is broken at line %1: %2")
                           .arg(xml.lineNumber())
                           .arg(xml.errorString());
        result.resources.clear();
    }
    return result;
}

QByteArray DavXml::propfind(const QStringList &properties)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    startDocument(&out, &xml);
    xml.writeStartElement(DavNs, QStringLiteral("propfind"));
    writeProperties(xml, properties);
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

QByteArray DavXml::syncCollection(const QString &token)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    startDocument(&out, &xml);
    xml.writeStartElement(DavNs, QStringLiteral("sync-collection"));
    // An empty token is still written, as an empty element, rather than left out.
    xml.writeTextElement(DavNs, QStringLiteral("sync-token"), token);
    xml.writeTextElement(DavNs, QStringLiteral("sync-level"), QStringLiteral("1"));
    writeProperties(
        xml, {DavNs + QStringLiteral("|getetag"), CardDavNs + QStringLiteral("|address-data")});
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

QByteArray DavXml::addressbookQuery()
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    startDocument(&out, &xml);
    xml.writeStartElement(CardDavNs, QStringLiteral("addressbook-query"));
    writeProperties(
        xml, {DavNs + QStringLiteral("|getetag"), CardDavNs + QStringLiteral("|address-data")});
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

QByteArray DavXml::addressbookMultiget(const QStringList &paths)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    startDocument(&out, &xml);
    xml.writeStartElement(CardDavNs, QStringLiteral("addressbook-multiget"));
    // The properties come before the hrefs, the order in which CardDAV defines the content of this
    // report.
    writeProperties(
        xml, {DavNs + QStringLiteral("|getetag"), CardDavNs + QStringLiteral("|address-data")});
    for (const QString &path : paths) {
        // The writer escapes XML characters such as "&" but does no percent-encoding, so the paths
        // must already be encoded; the decoded result of pathKey() is for comparing only.
        xml.writeTextElement(DavNs, QStringLiteral("href"), path);
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}
