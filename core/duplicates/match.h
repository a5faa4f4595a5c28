#ifndef AMITY_MATCH_H
#define AMITY_MATCH_H

#include <amity/abstractcontact.h>
#include <amity/amitycore_export.h>

#include <QList>
#include <QMetaType>
#include <QPersistentModelIndex>
#include <QStringList>

QT_BEGIN_NAMESPACE
    class QDebug;
QT_END_NAMESPACE

namespace Amity
{

/**
 * A duplicate suggestion: two person rows of a persons model that look like
 * the same human being, and the reasons why.
 *
 * indexA is never greater than indexB, so a match is the same value whichever
 * order its rows were given in. Both indexes are persistent: they follow their
 * rows while the model changes and become invalid when their row is removed.
 *
 * Threads: a value; different copies may be used on different threads at once.
 */
class AMITYCORE_EXPORT Match
{
    Q_GADGET
public:
    // A fixed underlying type: a reason list may carry values that no
    // enumerator names (they are skipped), and every int is then a valid value.
    /** Why two persons look like the same one. */
    enum MatchReason : int {
        /** The names are equal. */
        NameMatch = 0,
        /** The e-mail addresses match. */
        EmailMatch = 1,
        /** The phone numbers match. */
        PhoneMatch = 2,
    };
    Q_ENUM(MatchReason)

    /**
     * How sure a suggestion is. Strong: a shared e-mail address, a shared phone
     * number or an equal name, with nothing that speaks against it. Weak: only
     * weaker evidence (a similar name), or evidence that something contradicts.
     */
    enum Confidence : int {
        Weak = 0,
        Strong = 1,
    };
    Q_ENUM(Confidence)

    /** An empty suggestion: no reasons, two invalid indexes. */
    Match();
    /** Takes @p reasons as they are and stores the lower of @p a and @p b as indexA. */
    Match(const QList<MatchReason> &reasons, const QPersistentModelIndex &a,
          const QPersistentModelIndex &b);

    /** Same reasons in the same order, and the same two indexes. */
    bool operator==(const Match &other) const;
    /** The opposite of operator==(). */
    bool operator!=(const Match &other) const
    {
        return !(*this == other);
    }
    /** Orders by indexA, then by indexB; the reasons take no part. */
    bool operator<(const Match &other) const;

    /** One user-visible text per known reason, in the order of reasons. */
    QStringList matchReasons() const;

    /**
     * Why the contacts @p first and @p second are the same person; an empty
     * list when they do not match. Only names are compared: a valid "name" of
     * @p first that equals the "name" of @p second, under QVariant equality,
     * gives NameMatch. A null contact answers no property.
     */
    static QList<MatchReason> matchAt(const AbstractContact::Ptr &first,
                                      const AbstractContact::Ptr &second);

    /**
     * The value of @p contact that @p reason refers to, as a string: "name" for
     * NameMatch, "phoneNumber" for PhoneMatch, "email" for any other reason.
     */
    static QString matchValue(MatchReason reason, const AbstractContact::Ptr &contact);

    /**
     * The values both persons share for @p reason: the e-mail addresses (in
     * lower case) for EmailMatch, the phone numbers (in E.164 form) for
     * PhoneMatch; empty for NameMatch and for matches of the exact-name rule.
     */
    QStringList matchedValues(MatchReason reason) const;

    /** Why the two persons match. */
    QList<MatchReason> reasons;
    /** The person row that comes first in the model. */
    QPersistentModelIndex indexA;
    /** The other person row. */
    QPersistentModelIndex indexB;
    /** Strong for matches of the exact-name rule; see MatchRules for the others. */
    Confidence confidence = Strong;
    /** The e-mail addresses both persons have, lower case, sorted. */
    QStringList matchedEmails;
    /** The phone numbers both persons have, in E.164 form, sorted. */
    QStringList matchedPhoneNumbers;
    /**
     * The two persons' names as the rules compared them (normalised, see
     * MatchRules::normalizedName()), indexA's first; empty for matches of
     * the exact-name rule and when a person has no name. With NameMatch
     * among the reasons they agree, otherwise they disagree.
     */
    QStringList comparedNames;
    /**
     * The e-mail addresses only one of the persons has (normalised, sorted):
     * the values that disagree. Empty for matches of the exact-name rule.
     */
    QStringList otherEmails;
    /** The phone numbers only one of the persons has, in E.164 form, sorted. */
    QStringList otherPhoneNumbers;
    /**
     * The kinds of value that speak against the match, in the order of the
     * reasons: NameMatch when both persons have names and the names differ,
     * EmailMatch when both have e-mail addresses and share none of them,
     * PhoneMatch likewise for phone numbers. Empty when nothing does, and
     * for matches of the exact-name rule. A weak match without any is one
     * that only lacks evidence; MatchesSolver::unattendedMatches() merges
     * those and leaves the others to a person's decision.
     */
    QList<MatchReason> contradictions;
};

/** Writes @p match, its reasons and rows, to @p debug. */
AMITYCORE_EXPORT QDebug operator<<(QDebug debug, const Match &match);

} // namespace Amity

Q_DECLARE_METATYPE(Amity::Match)

#endif
