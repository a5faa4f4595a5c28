/*
 * Holds a duplicate search's settings and latest matches; both searches are const and return their
 * matches rather than storing them here.
 */
#ifndef AMITY_DUPLICATESFINDER_P_H
#define AMITY_DUPLICATESFINDER_P_H

#include <amity/match.h>
#include <amity/matchrules.h>

#include <QAbstractItemModel>
#include <QList>
#include <QPointer>
#include <QString>

namespace Amity
{

class DuplicatesFinderPrivate
{
public:
    explicit DuplicatesFinderPrivate(QAbstractItemModel *model);

    QList<Match> searchAll() const;
    QList<Match> searchDuplicatesOf(const QString &personUri) const;

    QModelIndex indexForPersonUri(const QString &personUri) const;
    AbstractContact::Ptr contactAt(const QModelIndex &index) const;

    // Not owned: becomes null once the model is destroyed, even between queuing and running a
    // search.
    QPointer<QAbstractItemModel> model;
    QList<Match> matches;
    // Empty selects the whole-model search.
    QString specificPersonUri;
    MatchRules rules;
};

} // namespace Amity

#endif
