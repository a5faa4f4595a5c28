#include "vcarduri.h"

#include "vcarddocument.h"

#include <QSet>
#include <QUrl>

static const QLatin1String UriPrefix("vcard:/");

QString VCardUri::scheme()
{
    return QStringLiteral("vcard");
}

QString VCardUri::contactUri(const QString &relativePath, const QString &cardKey)
{
    return UriPrefix + QString::fromLatin1(QUrl::toPercentEncoding(relativePath, "/")) + QLatin1Char('#') + cardKey;
}

QStringList VCardUri::cardKeys(const VCardDocument &document, QStringList *problems)
{
    QStringList keys;
    QSet<QString> taken;
    const QVector<VCard> cards = document.cards();
    for (int i = 0; i < cards.size(); ++i) {
        const VCard &card = cards.at(i);
        if (!card.isValid()) {
            keys.append(QString());
            continue;
        }
        const QString positional = QStringLiteral("card-%1").arg(i + 1);
        const QString uid = card.uid();
        QString key = uid.isEmpty() ? positional : QString::fromLatin1(QUrl::toPercentEncoding(uid));
        if (taken.contains(key)) {
            if (problems) {
                problems->append(QStringLiteral("line %1: UID \"%2\" repeats an earlier card's").arg(card.line()).arg(uid));
            }
            key = taken.contains(positional) ? QString() : positional;
        }
        if (!key.isEmpty()) {
            taken.insert(key);
        }
        keys.append(key);
    }
    return keys;
}

bool VCardUri::split(const QString &contactUri, QString *relativePath, QString *cardKey)
{
    if (!contactUri.startsWith(UriPrefix) || contactUri.startsWith(UriPrefix + QLatin1Char('/'))) {
        return false;
    }
    const int hash = contactUri.indexOf(QLatin1Char('#'));
    if (hash < 0 || hash == contactUri.size() - 1) {
        return false;
    }
    const QString path = QUrl::fromPercentEncoding(contactUri.mid(UriPrefix.size(), hash - UriPrefix.size()).toUtf8());
    if (!isPlainRelativePath(path)) {
        return false;
    }
    *relativePath = path;
    *cardKey = contactUri.mid(hash + 1);
    return true;
}

bool VCardUri::isPlainRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))
        || !path.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive)) {
        return false;
    }
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}
