#ifndef AMITY_CARDLABELS_H
#define AMITY_CARDLABELS_H

#include <amity/abstractcontact.h>

#include <QHash>
#include <QString>
#include <QStringList>

namespace AmityTool
{

/**
 * The labels of a contact's phone numbers, e-mail addresses and postal
 * addresses, as its card gives them: the TYPE parameter's kinds ("cell",
 * "home", "work", "fax", ...; an "x-" prefix dropped, "pref", "voice" and
 * "internet" left out, since they say nothing to a reader) and the custom
 * label that address books write beside a value in the same group
 * ("item1.X-ABLabel:Boat").
 *
 * The card is read from the contact's "vcard" property, so only contacts
 * of the vCard source have labels; the others have none.
 */
class CardLabels
{
public:
    /** The labels of @p contact's @p property ("TEL", "EMAIL", "ADR"), by value as the contact
     * lists it. */
    CardLabels(const Amity::AbstractContact::Ptr &contact, const QString &property);

    /** The labels of @p value, in the card's order; empty when it has none. */
    QStringList labelsOf(const QString &value) const;
    /** @p value followed by its labels in brackets: "+49 30 1234 (cell, work)". */
    QString labelled(const QString &value) const;
    /**
     * @p labels as a person reads them, joined by ", ": the kinds vCard names
     * ("cell", "home", "work", ...) in the user's language, custom labels as
     * they are. Machine-readable output keeps the kinds themselves.
     */
    static QString shown(const QStringList &labels);

private:
    QHash<QString, QStringList> m_labels;
};

} // namespace AmityTool

#endif
