#ifndef AMITY_CARDMERGER_H
#define AMITY_CARDMERGER_H

#include <amity/abstractcontact.h>

#include <QByteArray>
#include <QString>

#include <memory>

class VCard;

namespace AmityTool
{

/**
 * Builds one vCard 4.0 card out of the contacts of a person.
 *
 * The first contact gives the card its name, UID, birthday and other values
 * that a card has once; every contact adds its addresses, numbers, notes and
 * further properties that the card does not hold yet. Cards of the vCard
 * source are read property by property (so nothing is lost that Amity has no
 * key for), other contacts by their keys. Values are converted to 4.0 forms:
 * no transfer encodings, pictures as data: URIs, PREF=1, basic dates.
 */
class CardMerger
{
public:
    /** A merger whose card is named @p displayName when no contact gives a name. */
    explicit CardMerger(const QString &displayName);
    ~CardMerger();

    /** Adds the values of @p contact. */
    void add(const Amity::AbstractContact::Ptr &contact);
    /** The card, as vCard 4.0 text with CR LF line ends. */
    QByteArray toByteArray() const;

private:
    void addCard(const VCard &card);

    std::unique_ptr<VCard> m_card;
    QString m_displayName;

    CardMerger(const CardMerger &) = delete;
    CardMerger &operator=(const CardMerger &) = delete;
};

} // namespace AmityTool

#endif
