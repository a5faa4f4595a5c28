#ifndef AMITY_VCARDDOCUMENT_H
#define AMITY_VCARDDOCUMENT_H

#include "vcard.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

/**
 * The contents of one .vcf file: its cards in file order and the text between
 * them, so that the file can be written back with only the changed cards
 * differing from what was read.
 *
 * cards() holds every BEGIN:VCARD block, the broken ones too (VCard::isValid()
 * false), so that a card's position in the file does not depend on whether
 * the cards before it parse.
 */
class VCardDocument
{
public:
    VCardDocument();

    QVector<VCard> cards() const;
    qsizetype cardCount() const;
    VCard card(qsizetype index) const;

    /** True when some card or some text outside the cards could not be parsed. */
    bool hasErrors() const;
    /** One message per problem, each starting with the line it was found on. */
    QStringList errors() const;

    void setCard(qsizetype index, const VCard &card);
    void removeCard(qsizetype index);
    void appendCard(const VCard &card);

    /** The file's new contents: the text read, with the changed cards written anew. */
    QByteArray toByteArray() const;

    /**
     * toByteArray(), checked: true when that text parses back without errors
     * to these very cards, each with the same properties in the same order
     * (unchanged cards and properties byte for byte) and the same card key.
     * Otherwise false, with @p problem saying what differs; a text that fails
     * this check must not be written.
     */
    bool verifiedText(QByteArray *text, QString *problem) const;

private:
    friend class VCardParser;

    // A stretch of the file: literal text between cards, or the card with index card.
    struct Chunk
    {
        QByteArray text;
        qsizetype card = -1;
    };

    QVector<Chunk> m_chunks;
    QVector<VCard> m_cards;
    QStringList m_errors;
};

#endif
