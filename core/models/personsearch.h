#ifndef AMITY_PERSONSEARCH_H
#define AMITY_PERSONSEARCH_H

#include <amity/abstractcontact.h>
#include <amity/amitycore_export.h>

#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

class QModelIndex;

namespace Amity
{

class PersonSearchPrivate;

/**
 * The search of the persons list: which persons a text typed into a search
 * field finds.
 *
 * A person is found when every word of the text, in any order, is found in
 * one of its names, nicknames, organisations or e-mail addresses, or, for a
 * word written as a phone number (digits, with blanks, "+", "-", ".", "/" or
 * brackets, at least three digits), in one of its phone numbers. Texts are
 * compared after the folding by which the duplicate rules compare names
 * (MatchRules::normalizedName()): without case and accents, with letters such
 * as "ß", "ø", "ł", "æ" and "œ" spelt out and punctuation read as a blank, so
 * "muller" finds "Müller" and "oeuvre" finds "Œuvre". Phone numbers are
 * compared by their digits, in national or international form: "030 1234567",
 * "+49 30 1234567" and "0049 30 1234567" find one another, and any run of
 * digits finds the numbers that hold it. Neighbouring words that read as a
 * phone number together ("+49 30 123" in "anna +49 30 123") are one number,
 * not three words. A word without
 * letters or digits ("-") does not narrow the search; an empty text finds
 * everyone.
 *
 * This one search serves PersonsSortFilterProxyModel::filterText, the Qt
 * Quick filter and the amity command, so that a text finds the same persons
 * everywhere. It is a pure function of the text and the fields: matches()
 * reads nothing else, and callers that keep fields of their own (an index)
 * can fold them once with foldedText() and phoneDigits() and use
 * matchesFolded().
 *
 * PersonSearch is an implicitly shared value; the text is split and folded
 * once, when it is given, so one search tests many persons cheaply.
 *
 * Threads: a value; different copies may be used on different threads at once.
 */
class AMITYCORE_EXPORT PersonSearch
{
public:
    /** What a search compares of one person, as its contacts give them. */
    struct Fields
    {
        /** Names, nicknames and organisations. */
        QStringList texts;
        /** E-mail addresses. */
        QStringList emails;
        /** Phone numbers as written. */
        QStringList phoneNumbers;
    };

    /** The search for @p text; the empty search, which finds everyone, by default. */
    explicit PersonSearch(const QString &text = QString());
    /** A copy of @p other; cheap, the folded words are shared. */
    PersonSearch(const PersonSearch &other);
    /** Makes this search a copy of @p other. */
    PersonSearch &operator=(const PersonSearch &other);
    /** Releases this copy of the search. */
    ~PersonSearch();

    /** The text as given. */
    QString text() const;
    /** True when the text has no word that narrows the search: everyone is found. */
    bool isEmpty() const;

    /** Whether a person with @p fields is found. */
    bool matches(const Fields &fields) const;
    /**
     * Whether a person is found whose texts and addresses, folded by
     * foldedText(), are @p foldedTexts and whose numbers, as phoneDigits()
     * gives them, are @p numberDigits. matches() is this on folded fields.
     */
    bool matchesFolded(const QStringList &foldedTexts, const QStringList &numberDigits) const;

    /**
     * The fields of the row @p index of a persons model (PersonsModel or a
     * proxy over it): for a person row those of each of its contacts, for a
     * contact row the contact's. Read through PersonsModel::PersonVCardRole.
     */
    static Fields fields(const QModelIndex &index);
    /** The fields of @p contact, appended to @p fields: "name", "nickname", "organization",
     * "all-email" (else "email") and "all-phoneNumber" (else "phoneNumber"). */
    static void appendFields(const AbstractContact::Ptr &contact, Fields *fields);

    /** @p text as texts are compared: folded, its parts joined by single blanks. */
    static QString foldedText(const QString &text);
    /** The digits of @p text, in order, as ASCII digits. */
    static QString phoneDigits(const QString &text);

private:
    QSharedDataPointer<PersonSearchPrivate> d;
};

/** Whether a person with @p fields is found by @p text; PersonSearch(text).matches(fields). */
AMITYCORE_EXPORT bool personMatchesSearch(const QString &text, const PersonSearch::Fields &fields);

} // namespace Amity

Q_DECLARE_METATYPE(Amity::PersonSearch)

#endif
