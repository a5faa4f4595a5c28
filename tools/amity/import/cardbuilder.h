#ifndef AMITY_CARDBUILDER_H
#define AMITY_CARDBUILDER_H

#include "vcard.h"

#include <QString>
#include <QStringList>

/**
 * Builds the vCard 4.0 card of one imported record.
 *
 * Values are given as plain text and escaped here. Types are written as TYPE
 * parameters in lower case, a label that no type stands for (a custom label,
 * or a word such as "Other") as the parameter X-LABEL, and a primary value as
 * PREF=1, always in that order, so that the same record gives the same card
 * whichever format it came in.
 *
 * finish() completes the card: an FN made from the name, organisation, e-mail
 * address or phone number when the record has no formatted name, and a UID
 * derived from the card's content when it has none, so that importing the
 * same record again gives the same UID.
 */
class CardBuilder
{
public:
    CardBuilder();

    /** A property @p name with the text @p text. */
    static VCardProperty text(const QString &name, const QString &text);
    /** A property @p name with the components @p components (N, ADR, ORG). */
    static VCardProperty components(const QString &name, const QStringList &components);
    /** A property @p name with the list @p values (CATEGORIES, NICKNAME), blank ones left out. */
    static VCardProperty list(const QString &name, const QStringList &values);

    /** Adds @p property, unless its value is empty (or only separators). */
    void add(const VCardProperty &property);
    /**
     * The date @p text (in any of the forms ImportDate reads, day-first when
     * @p dayFirst) as the property @p name; a text that is no date is kept as
     * text (VALUE=text), an empty date gives an empty property.
     */
    static VCardProperty date(const QString &name, const QString &text, bool dayFirst);
    /**
     * Adds the date @p text (in any of the forms ImportDate reads, day-first
     * when @p dayFirst) as @p name; a text that is no date is kept as text.
     */
    void addDate(const QString &name, const QString &text, bool dayFirst);
    /**
     * Keeps a field that has no vCard property: as an X- property named after
     * @p label, which is kept in the parameter X-COLUMN when the name cannot
     * say it exactly; a label that already is a property name is that property.
     */
    void addUnknown(const QString &label, const QString &value);

    /** TYPE for @p types, X-LABEL for @p label (unless empty) and PREF=1 for @p preferred. */
    static void setKinds(VCardProperty *property, const QStringList &types, const QString &label,
                         bool preferred);

    /** The property name addUnknown() gives to a field labelled @p label. */
    static QString unknownPropertyName(const QString &label);
    /** Whether @p label is written like a vCard property name ("GEO", "X-FOO"). */
    static bool isPropertyName(const QString &label);

    /** The properties added so far, without VERSION. */
    QVector<VCardProperty> properties() const;
    /** The UID finish() gives @p card when it has none: derived from its other properties. */
    static QString derivedUid(const VCard &card);
    /** The FN finish() gives @p card when it has none. */
    static QString derivedName(const VCard &card);

    /** Whether nothing has been added. */
    bool isEmpty() const;
    /** The card, completed with FN and UID when missing. */
    VCard finish() const;

private:
    // @p card with a second UID, N, BDAY and the like renamed into X- properties.
    static VCard withSingleValues(const VCard &card);

    VCard m_card;
};

#endif
