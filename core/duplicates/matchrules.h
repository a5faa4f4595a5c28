#ifndef AMITY_MATCHRULES_H
#define AMITY_MATCHRULES_H

#include <amity/abstractcontact.h>
#include <amity/amitycore_export.h>
#include <amity/match.h>

#include <QSharedDataPointer>
#include <QString>

namespace Amity
{

class MatchRulesPrivate;

/**
 * The rules by which two persons are taken for the same human being.
 *
 * The library's default is the exact-name rule of Match::matchAt(): two names
 * that are equal character for character. everyday() gives the rules an
 * address book wants:
 *
 * - Names are compared after normalisation (normalizedName()): accents and
 *   case do not count, nor punctuation, repeated blanks, honorifics ("Herr",
 *   "Sra.", "dhr."), academic titles (", PhD") or the order of the name's
 *   parts ("Sørensen, Amélie" is "Amélie Sørensen"). Umlauts also compare as
 *   the vowel with an "e" ("Krüger", "Krueger"), and blanks and hyphens inside
 *   a name do not count ("Anne-Marie", "Anne Marie"). A generational suffix
 *   ("Jr.", "III") must agree. An organisation's name (one that ends in a
 *   legal form such as "Inc" or "GmbH") compares without the legal form and
 *   only as a whole. An equal normalised name is strong evidence. A
 *   first-name initial ("A. Sørensen"), a dropped middle name, a common
 *   nickname ("Bob" for "Robert"), one typo in a longer name and a name in
 *   another script that reads alike in Latin letters ("Александр Петров",
 *   "Aleksandr Petrov") are weak evidence.
 * - E-mail addresses are compared as normalizedEmail() gives them, every
 *   address of each person ("all-email").
 * - Phone numbers are compared in their E.164 form (normalizedPhoneNumber()),
 *   every number of each person ("all-phoneNumber"), extensions included;
 *   numbers written without a country code are read in the region of the
 *   person's international numbers, else of its e-mail's country domain,
 *   else in defaultRegion().
 *
 * A shared address or number is strong evidence, unless both persons have
 * names that clearly differ: then a shared address is weak evidence, and a
 * shared phone number alone (a family's landline) none. Two persons whose
 * names match but who each have addresses or numbers and share none are at
 * most a weak match.
 *
 * A search (DuplicatesFinder) also weighs a name alone against the whole
 * book: it is suggested only where it is specific, with one other person
 * at most among those whose names agree as well ("A. Smith" beside one Anna
 * Smith, not beside Anna, Alice and Adam Smith); an equal name that is not
 * specific is weak, a weak one is left out. compare() gives the evidence of
 * two persons alone.
 *
 * MatchRules is an implicitly shared value; copying it is cheap.
 *
 * Threads: a value; different copies may be used on different threads at once.
 */
class AMITYCORE_EXPORT MatchRules
{
public:
    /** The kinds of evidence the rules consider. */
    enum Rule {
        /**
         * The library's original rule, Match::matchAt(): names equal under
         * QVariant equality. When set, the other rules are not used.
         */
        ExactName = 0x01,
        /** Names equal after normalisation: strong evidence. */
        NormalizedName = 0x02,
        /** Initials, dropped middle names, nicknames and typos: weak evidence. */
        SimilarName = 0x04,
        /** A shared e-mail address. */
        Email = 0x08,
        /** A shared phone number. */
        PhoneNumber = 0x10,
    };
    Q_DECLARE_FLAGS(Rules, Rule)

    /** The exact-name rule, ExactName. */
    MatchRules();
    /** The rules @p rules; phone numbers are read in the region of the locale. */
    explicit MatchRules(Rules rules);
    /** A copy of @p other; cheap, the rules are shared until one copy changes. */
    MatchRules(const MatchRules &other);
    /** Makes these rules a copy of @p other. */
    MatchRules &operator=(const MatchRules &other);
    /** Releases this copy of the rules. */
    ~MatchRules();

    /** The exact-name rule of Match::matchAt(), the library's default. */
    static MatchRules exactName();
    /** NormalizedName, SimilarName, Email and PhoneNumber together. */
    static MatchRules everyday();

    /** The rules in use. */
    Rules rules() const;
    /** Whether these are the exact-name rule (ExactName is set). */
    bool isExactName() const;

    /**
     * The region (an ISO 3166 code such as "US" or "DE") in which a phone
     * number without a country code is read. By default the country of the
     * system locale, or "US" when the locale names none (the "C" locale).
     */
    QString defaultRegion() const;
    /** Reads numbers without a country code in @p region; an empty code restores the default. */
    void setDefaultRegion(const QString &region);
    /**
     * Whether @p region (such as "DE", in any case) is a region whose phone
     * numbers the rules can read: one of the regions of the phone-number
     * library. A caller that takes a region from a user checks it here.
     */
    static bool isKnownRegion(const QString &region);

    /**
     * Whether the persons @p first and @p second match under these rules, and
     * why: a Match with the reasons (names, e-mail, phone, in that order), the
     * confidence and the shared values, and two invalid indexes. The reason
     * list is empty when they do not match. The comparison is symmetric.
     */
    Match compare(const AbstractContact::Ptr &first, const AbstractContact::Ptr &second) const;

    /**
     * @p name as the rules compare it: decomposed (NFKD) without combining
     * marks, letters such as "ø" and "ß" spelt out, case-folded, punctuation
     * dropped and hyphens joining ("Jean-Luc" is "jeanluc"), honorifics
     * before the name ("Dr.", "Herr", "Sra.") and academic titles or legal
     * forms after it (", PhD", "Inc") left out, a name written "Family,
     * Given" turned round, and the parts joined by single blanks, followed by
     * a generational suffix in one spelling ("jr", "sr", "ii", "iii"). A null
     * string when nothing is left.
     */
    static QString normalizedName(const QString &name);

    /**
     * @p address in the form the rules compare: trimmed, without "mailto:",
     * lower case, without a "+tag" after the mailbox name; at Gmail (and its
     * other domain googlemail.com, read as gmail.com) also without the dots
     * of the mailbox name. A null string when it is not an address (no "@",
     * or nothing before or after it).
     */
    static QString normalizedEmail(const QString &address);

    /**
     * @p number in E.164 form ("+16175550140"), with ";ext=N" when it has an
     * extension, read in defaultRegion() when it has no country code; a
     * leading "00" is read as "+" whatever the region. A null string when it
     * is not a possible phone number.
     */
    QString normalizedPhoneNumber(const QString &number) const;

private:
    QSharedDataPointer<MatchRulesPrivate> d;
    friend class MatchRulesPrivate;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MatchRules::Rules)

} // namespace Amity

Q_DECLARE_METATYPE(Amity::MatchRules)

#endif
