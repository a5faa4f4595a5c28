#ifndef AMITY_CARDMERGE_H
#define AMITY_CARDMERGE_H

#include "vcard.h"

#include <QString>
#include <QStringList>

/**
 * The three-way merge of a card changed both here and on the server,
 * property by property, against the version both started from.
 *
 * Properties are compared by content (group, name, parameters and value),
 * not by their bytes or their place: servers refold, change line ends and
 * reorder properties, which is no change. For each property name:
 * - changed on one side only: that side's values;
 * - changed on both sides to the same values: those;
 * - changed on both sides differently: for a property that may repeat (EMAIL,
 *   TEL, ADR, URL, …) the values both sides kept or added, each once; for a
 *   single one (FN, N, BDAY, …) the local value, with the server's kept as
 *   X-AMITY-CONFLICT-<NAME> so that nothing is lost. Either way the name is
 *   listed in clashes.
 * The result keeps the local card's bytes for every property it keeps as is.
 */
class CardMerge
{
public:
    struct Result
    {
        VCard card;
        /** The property names changed differently on both sides. */
        QStringList clashes;
    };

    static Result merge(const VCard &base, const VCard &local, const VCard &remote);

    /** True when both cards hold the same properties, whatever their order and layout. */
    static bool sameContent(const VCard &a, const VCard &b);
    /** The same for texts; a text that does not parse equals only the same bytes. */
    static bool sameContent(const QByteArray &a, const QByteArray &b);

    /** Whether a card may hold several properties called @p name. */
    static bool isRepeatable(const QString &name);
    /** The property kept beside a single-valued one whose server value lost a clash. */
    static QString conflictName(const QString &name);
    /** A property as its content: what two equal properties share whatever their layout. */
    static QString contentKey(const VCardProperty &property);
};

#endif
