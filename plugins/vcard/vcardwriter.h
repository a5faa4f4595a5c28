#ifndef AMITY_VCARDWRITER_H
#define AMITY_VCARDWRITER_H

#include <QByteArray>
#include <QString>

class VCard;
class VCardProperty;

/**
 * Turns cards back into text.
 *
 * An unchanged card, and every unchanged property of a changed card, is written
 * with its source bytes; only new and changed properties are formatted, in
 * the conventions of the card's version: lines folded at 75 octets, and for
 * vCard 2.1 QUOTED-PRINTABLE with CHARSET=UTF-8 for text that is not plain ASCII.
 */
class VCardWriter
{
public:
    static QByteArray write(const VCard &card);
    static QByteArray writeProperty(const VCardProperty &property, const QString &version,
                                    const QByteArray &lineEnding);

    /** Folds @p line into lines of at most 75 octets, never inside a UTF-8 sequence. */
    static QByteArray fold(const QByteArray &line, const QByteArray &lineEnding);
    static QByteArray encodeQuotedPrintable(const QByteArray &data, qsizetype firstLineLength,
                                            const QByteArray &lineEnding);
};

#endif
