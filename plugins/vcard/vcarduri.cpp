#include "vcarduri.h"

#include "vcarddocument.h"
#include "vcardwriter.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

static const QLatin1String UriPrefix("vcard:/");

QString VCardUri::scheme()
{
    return QStringLiteral("vcard");
}

QString VCardUri::contactUri(const QString &relativePath, const QString &cardKey)
{
    return UriPrefix + QString::fromLatin1(QUrl::toPercentEncoding(relativePath, "/"))
        + QLatin1Char('#') + cardKey;
}

// The name of a card without a UID in a file this source has written: a digest
// of its text, line ends left out so that converting them keeps the name.
static QString contentKey(QByteArray text)
{
    text.replace('\r', QByteArray());
    text.replace('\n', QByteArray());
    return QStringLiteral("card-h")
        + QString::fromLatin1(
               QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(12));
}

QStringList VCardUri::cardKeys(const VCardDocument &document, QStringList *problems)
{
    const QVector<VCard> cards = document.cards();
    QVector<CardFacts> facts;
    facts.reserve(cards.size());
    for (const VCard &card : cards) {
        facts.append({card.isValid(), card.isValid() ? card.uid() : QString(), card.line()});
    }
    return cardKeys(
        facts,
        [&cards](qsizetype i) {
            const VCard &card = cards.at(i);
            return card.isModified() ? VCardWriter::write(card) : card.rawText();
        },
        problems);
}

QStringList VCardUri::cardKeys(const QVector<CardFacts> &cards,
                               const std::function<QByteArray(qsizetype)> &textOf,
                               QStringList *problems)
{
    if (cards.size() == 1) {
        // Most files hold one card, and a card alone can repeat no other's key
        // nor find its position taken: the table of taken keys, the positions
        // and the check for pinned keys below cost more than naming it.
        const CardFacts &card = cards.first();
        if (!card.valid) {
            return {QString()};
        }
        return {card.uid.isEmpty() ? QStringLiteral("card-1")
                                   : QString::fromLatin1(QUrl::toPercentEncoding(card.uid))};
    }
    QStringList keys;
    keys.reserve(cards.size());
    QSet<QString> taken;
    // UIDs first: a card that has one is named by it wherever it stands, and a
    // card without one never takes a name a UID already holds.
    QVector<bool> needsPosition(cards.size(), false);
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const CardFacts &card = cards.at(i);
        keys.append(QString());
        if (!card.valid) {
            continue;
        }
        const QString &uid = card.uid;
        if (uid.isEmpty()) {
            needsPosition[i] = true;
            continue;
        }
        const QString key = QString::fromLatin1(QUrl::toPercentEncoding(uid));
        if (taken.contains(key)) {
            if (problems) {
                problems->append(QStringLiteral("line %1: UID \"%2\" repeats an earlier card's")
                                     .arg(card.line)
                                     .arg(uid));
            }
            needsPosition[i] = true;
            continue;
        }
        taken.insert(key);
        keys[i] = key;
    }
    // Once this source has written the file, its cards carry their names as
    // UIDs, and a position that became free must not pass its name on to a card
    // another program put there later: such cards are named by their contents.
    static const QRegularExpression pinnedKey(QStringLiteral("^card-\\d+(-\\d+)?$"));
    bool pinned = false;
    for (const QString &key : qAsConst(keys)) {
        pinned = pinned || pinnedKey.match(key).hasMatch();
    }
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (!needsPosition.at(i)) {
            continue;
        }
        const QString positional =
            pinned ? contentKey(textOf(i)) : QStringLiteral("card-%1").arg(i + 1);
        QString key = positional;
        for (int n = 2; taken.contains(key); ++n) {
            key = positional + QStringLiteral("-%1").arg(n);
        }
        taken.insert(key);
        keys[i] = key;
    }
    return keys;
}

bool VCardUri::split(const QString &contactUri, QString *relativePath, QString *cardKey)
{
    if (!contactUri.startsWith(UriPrefix) || contactUri.startsWith(UriPrefix + QLatin1Char('/'))) {
        return false;
    }
    const qsizetype hash = contactUri.indexOf(QLatin1Char('#'));
    if (hash < 0 || hash == contactUri.size() - 1) {
        return false;
    }
    const QString path = QUrl::fromPercentEncoding(
        contactUri.mid(UriPrefix.size(), hash - UriPrefix.size()).toUtf8());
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
