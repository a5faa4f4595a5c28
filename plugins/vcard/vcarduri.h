#ifndef AMITY_VCARDURI_H
#define AMITY_VCARDURI_H

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class VCardDocument;

/**
 * Contact URIs of vCards: "vcard:/" + the file's path relative to the source's
 * folder (percent-encoded) + "#" + the card key, which is the card's UID
 * (percent-encoded) or "card-N" for the N-th card of the file when it has none.
 * So a card keeps its URI across restarts and across edits of its file.
 *
 * A UID always wins: a card without one never takes a key that a UID holds.
 * When this source first writes a file it gives each card without a UID its
 * key as UID; in a file that holds such keys, a card that still has no UID
 * (another program added it later) is named "card-h" + a digest of its text,
 * so that the key of a deleted card is never handed to another one.
 */
class VCardUri
{
public:
    static QString scheme();
    static QString contactUri(const QString &relativePath, const QString &cardKey);

    /**
     * The card key of every card of @p document, in card order; empty for a card
     * that does not parse, or whose key would repeat one before it (each such
     * case adds a message to @p problems).
     */
    static QStringList cardKeys(const VCardDocument &document, QStringList *problems = nullptr);

    /** What naming a card takes of it. */
    struct CardFacts
    {
        bool valid = false;
        QString uid;
        int line = 0;
    };
    /**
     * cardKeys() for cards known by their facts alone, for a list of cards
     * never held in memory all at once; @p textOf gives the text of the card at
     * an index when that card is named by its contents.
     */
    static QStringList cardKeys(const QVector<CardFacts> &cards,
                                const std::function<QByteArray(qsizetype)> &textOf,
                                QStringList *problems = nullptr);

    /**
     * Splits a contact URI into the relative file path and the card key. False for
     * anything that is not a URI of this source or whose path is not a plain
     * relative path to a .vcf file (absolute, with "." or ".." segments, empty segments).
     */
    static bool split(const QString &contactUri, QString *relativePath, QString *cardKey);

    static bool isPlainRelativePath(const QString &path);
};

#endif
