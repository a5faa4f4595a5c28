#ifndef AMITY_VCARD_H
#define AMITY_VCARD_H

#include "vcardproperty.h"

#include <QByteArray>
#include <QString>
#include <QVector>

/**
 * One vCard: its properties in file order and, for a card read from a file,
 * the exact bytes it had there.
 *
 * A card that could not be parsed is kept (isValid() false, errorString() says
 * why) so that its text survives a rewrite of the file around it. Changing a
 * card only touches the properties named in the call; every other property
 * keeps its source bytes and is written back unchanged.
 */
class VCard
{
public:
    /** A new, empty card with no properties and no source text. */
    VCard();
    /** A new card carrying a VERSION property with @p version ("2.1", "3.0" or "4.0"). */
    explicit VCard(const QString &version);

    bool isValid() const;
    QString errorString() const;
    void setError(const QString &errorString);

    /** The VERSION property's value, "3.0" when the card has none. */
    QString version() const;
    /** The UID property's text, empty when there is none. */
    QString uid() const;

    QVector<VCardProperty> properties() const;
    /** Every property called @p name (case-insensitive), in file order. */
    QVector<VCardProperty> properties(const QString &name) const;
    /** The first property called @p name, or an empty property. */
    VCardProperty property(const QString &name) const;
    bool hasProperty(const QString &name) const;

    /**
     * Replaces the properties called @p name by @p replacement: the first ones
     * take the places of the existing ones, surplus old ones are removed and
     * further new ones follow the last old one (or end the card).
     */
    void setProperties(const QString &name, const QVector<VCardProperty> &replacement);
    void appendProperty(const VCardProperty &property);
    void removeProperties(const QString &name);

    /** The card's bytes as read, from BEGIN to the end of the END line; empty once changed. */
    QByteArray rawText() const;
    bool isModified() const;
    /** The line ending the card uses: its source's (CR LF, LF or a lone CR), CR LF for a new card.
     */
    QByteArray lineEnding() const;
    /** The 1-based line of BEGIN:VCARD in the source, 0 for a new card. */
    int line() const;

    /** The card as text, decoded for display (the "vcard" property of a contact). */
    QString toText() const;

private:
    friend class VCardParser;
    friend class VCardWriter;

    QVector<VCardProperty> m_properties;
    QString m_error;
    QByteArray m_raw;
    QByteArray m_header;
    QByteArray m_footer;
    QByteArray m_lineEnding;
    int m_line = 0;
    bool m_valid = true;
};

#endif
