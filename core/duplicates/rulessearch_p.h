#ifndef AMITY_RULESSEARCH_P_H
#define AMITY_RULESSEARCH_P_H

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
 * MatchRules::compare(), ordered by the later row, then by the earlier row.
 */
QList<Match> searchWithRules(const MatchRules &rules, QAbstractItemModel *model);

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
