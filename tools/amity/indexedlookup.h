#ifndef AMITY_INDEXEDLOOKUP_H
#define AMITY_INDEXEDLOOKUP_H

#include <amity/abstractcontact.h>

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <memory>

#include <vcardcardindex.h>

namespace AmityTool
{

class SearchTerm;

/**
 * Answers a lookup from the index of the vCard folder instead of a persons
 * model over every contact: the folder is listed, only the files changed
 * since the last lookup are read, and only the persons that can match are
 * looked at.
 *
 * It answers only what it can answer exactly as the model would: when the
 * vCard source is the only data source, and when every person found is a
 * single contact. Otherwise available() or persons() say no and the command
 * takes the model's way.
 *
 * The first lookup brings the index up to date, and is answered from the
 * index as it was while the files are looked at: most of the time nothing
 * changed, and the answer is ready when the look at the files ends.
 */
class IndexedLookup
{
public:
    /** A person found: one contact, with the values of the lookup's keys. */
    struct Person
    {
        QString uri;
        QString contactUri;
        QString name;
        /** The contact's values of the index's keys; keyIndex() gives where a key is. */
        QVariantList values;
    };
    /** Where the value of @p key is in Person::values; -1 for a key the index does not hold. */
    static int keyIndex(const QString &key);

    IndexedLookup();
    ~IndexedLookup();

    /** True when the vCard source is the only data source, so that its index can answer. */
    bool available();

    /** Which values persons() keeps of each person found. */
    enum class Values {
        All,
        NameOnly, ///< the name only (no values), for many persons whose cards are read elsewhere
    };
    /**
     * The persons that @p term matches, ordered by name as the model's listing
     * orders them; false when a person that matches cannot be answered here
     * (several contacts, or no name), or the index cannot be brought up to
     * date, so the model must answer.
     */
    bool persons(const SearchTerm &term, QVector<Person> *found, Values values = Values::All);
    /** The persons whose contact has a value of the lookup's key @p key, ordered likewise. */
    bool personsWith(const QString &key, QVector<Person> *found);

    /**
     * Makes the contacts of @p persons the only contacts of the process: the
     * vCard source is replaced by one that holds only them, so that a
     * persons model built afterwards shows exactly these persons, as the
     * model over every contact shows them. False, changing nothing, when a
     * person's card is gone from its file.
     */
    bool keepOnly(const QVector<Person> &persons) const;

    /** The contacts of the cards of one file as it is now, with their URIs. */
    QVector<QPair<QString, Amity::AbstractContact::Ptr>>
    contactsOfFile(const QString &relativePath) const;

private:
    IndexedLookup(const IndexedLookup &) = delete;
    IndexedLookup &operator=(const IndexedLookup &) = delete;

    bool storedPersons();
    // Runs @p lookup, which fills @p found, on an index up to date, bringing
    // it up to date first; a lookup that ran on the index as it was is
    // mended for the files changed since, with the cards that @p matches.
    bool answer(const std::function<bool()> &lookup,
                const std::function<bool(const VCardCardIndex::Card &card)> &matches, Values values,
                QVector<Person> *found);
    bool mend(const QStringList &changedFiles,
              const std::function<bool(const VCardCardIndex::Card &card)> &matches, Values values,
              QVector<Person> *found);
    static void sortByName(QVector<Person> *persons);
    bool searchPersons(const SearchTerm &term, QVector<Person> *found, Values values) const;
    bool searchPersonsWith(const QString &key, QVector<Person> *found) const;
    bool toPersons(QVector<QString> &&uris, QVector<QVariantList> &&values, Values kept,
                   QVector<Person> *found) const;

    std::unique_ptr<VCardCardIndex> m_index;
    bool m_updated = false;
    // Contact URI to the person URI of every contact the store puts in a person.
    QHash<QString, QString> m_personOfContact;
    QHash<QString, QStringList> m_contactsOfPerson;
};

} // namespace AmityTool

#endif
