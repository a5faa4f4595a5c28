#ifndef AMITY_RULESSEARCH_P_H
#define AMITY_RULESSEARCH_P_H

#include <amity/amitycore_export.h>
#include <amity/match.h>
#include <amity/matchrules.h>

#include <QList>
#include <QString>

QT_BEGIN_NAMESPACE
    class QAbstractItemModel;
    class QModelIndex;
QT_END_NAMESPACE

namespace Amity
{

/**
 * Every pair of person rows of @p model that @p rules match, found through
 * indexes of the persons' name keys, addresses and numbers rather than by
 * comparing all pairs. The result equals comparing every pair with
 * MatchRules::compare() and passing the matches through specificMatches(),
 * ordered by the later row, then by the earlier row.
 */
QList<Match> searchWithRules(const MatchRules &rules, QAbstractItemModel *model);

/**
 * The suggestions of @p matches (of rows of @p model, compared with @p
 * rules) whose only evidence is a name that is specific in the book: among
 * the persons whose names agree with either card at least as well as the two
 * agree, there is one other at most (cards that share an address or a number
 * count as one person). A strong name match that is not specific becomes
 * weak, a weak one is left out. Other suggestions are kept as they are.
 */
AMITYCORE_EXPORT QList<Match> specificMatches(const MatchRules &rules, QAbstractItemModel *model,
                                              const QList<Match> &matches);

/** The rows of @p model that @p rules match with the person row @p person, in row order. */
QList<Match> searchDuplicatesWithRules(const MatchRules &rules, QAbstractItemModel *model,
                                       const QModelIndex &person);

/**
 * @p matches without those whose persons hold contacts that the store keeps
 * apart. Reads the decisions and the persons' contacts from the store once.
 */
QList<Match> withoutKeptApart(const QList<Match> &matches);

} // namespace Amity

#endif
