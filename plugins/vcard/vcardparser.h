#ifndef AMITY_VCARDPARSER_H
#define AMITY_VCARDPARSER_H

#include "vcarddocument.h"
#include "vcardproperty.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

/**
 * Reads vCard 2.1, 3.0 and 4.0 text; no file system involved.
 *
 * Handles folded lines, vCard 2.1 QUOTED-PRINTABLE values (soft line breaks
 * included) with their CHARSET, bare 2.1 parameters, quoted parameter values,
 * 4.0 parameter value escapes, several cards in one text and a UTF-8 byte order
 * mark. Text without a charset is read as UTF-8, or as Latin-1 when it is not
 * valid UTF-8. A card that cannot be parsed is kept in the document as an
 * invalid card with the reason, the others are unaffected.
 */
class VCardParser
{
public:
    /** How much of each card parse() keeps. */
    enum class Detail {
        Full, ///< every property, ready to be read and changed
        /**
         * The card's text, its UID and whether it parses, but no other
         * property: what a list of many cards keeps in memory. Such a card is
         * read again in full to be read or changed (VCardParser::parse() of
         * its rawText()). The cards' texts share the bytes of the parsed
         * data instead of copying them, so the document must not be used
         * once those bytes are gone.
         */
        Outline,
    };

    static VCardDocument parse(const QByteArray &data, Detail detail = Detail::Full);
    /**
     * Parses @p data as exactly one card and nothing else but blank text around
     * it. False, with @p errorString saying why (with its line), for anything else.
     */
    static bool parseSingleCard(const QByteArray &data, VCard *card, QString *errorString);

    /**
     * Parses @p data as parse() with Detail::Outline does, but hands each card
     * to @p onCard as soon as it is read instead of collecting them, so that a
     * file of many cards never has all of them in memory at once. The card's
     * text shares the bytes of @p data. Returns the problems found, as
     * VCardDocument::errors() lists them.
     */
    static QStringList parseOutline(const QByteArray &data,
                                    const std::function<void(const VCard &card)> &onCard);

    /**
     * The first card of @p data (as parse() gives it) with only its properties
     * named in @p names (in any case) and VERSION: for reading a few
     * properties of a card at a fraction of the cost of a full parse. Every
     * other line is still checked as parse() checks it, so the card is valid
     * exactly when parse() finds it valid and keeps exactly the properties of
     * those names that parse() keeps. Such a card is for reading only: it must
     * never be written back.
     */
    static VCard parseProperties(const QByteArray &data, const QStringList &names);

    /**
     * Parses one unfolded content line. Returns false and sets @p errorString
     * when the line has no value separator or no valid name.
     */
    static bool parseContentLine(const QByteArray &line, const QString &version,
                                 VCardProperty *property, QString *errorString);

    static QByteArray decodeQuotedPrintable(const QByteArray &data);
    /** Decodes @p data in @p charset; without one (or an unknown one) as UTF-8, else Latin-1. */
    static QString decodeText(const QByteArray &data, const QByteArray &charset);

private:
    static VCardDocument parse(const QByteArray &data, Detail detail,
                               const std::function<void(const VCard &)> *onCard,
                               const QStringList *names = nullptr);
};

#endif
