#include "matchessolver.h"

#include "amitycore_debug.h"

#include <amity/personmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVector>

namespace Amity
{

namespace
{

// Joins URIs into groups so that any two joined pairs that share a URI end in
// one group, whatever the order of the pairs (a disjoint-set forest). URIs are
// numbered in the order they are first seen; that order is kept in the groups.
class UriGroups
{
public:
    void join(const QString &a, const QString &b)
    {
        const int rootA = root(idFor(a));
        const int rootB = root(idFor(b));
        // The earlier root stays, so a group's root is its first URI.
        if (rootA < rootB) {
            m_parent[rootB] = rootA;
        } else if (rootB < rootA) {
            m_parent[rootA] = rootB;
        }
    }

    // Every group once, ordered by its first URI, each listing its URIs in the order first seen.
    QVector<QStringList> groups()
    {
        QVector<QStringList> result;
        QHash<int, int> groupOfRoot;
        for (int id = 0; id < m_uris.size(); ++id) {
            const int r = root(id);
            auto group = groupOfRoot.constFind(r);
            if (group == groupOfRoot.cend()) {
                groupOfRoot.insert(r, result.size());
                result.append(QStringList());
                result.last().append(m_uris.at(id));
            } else {
                result[group.value()].append(m_uris.at(id));
            }
        }
        return result;
    }

private:
    int idFor(const QString &uri)
    {
        const auto known = m_ids.constFind(uri);
        if (known != m_ids.cend()) {
            return known.value();
        }
        const int id = m_uris.size();
        m_ids.insert(uri, id);
        m_uris.append(uri);
        m_parent.append(id);
        return id;
    }

    int root(int id)
    {
        int r = id;
        while (m_parent.at(r) != r) {
            r = m_parent.at(r);
        }
        // Point the whole path at the root, so later look-ups stay short.
        while (m_parent.at(id) != r) {
            const int next = m_parent.at(id);
            m_parent[id] = r;
            id = next;
        }
        return r;
    }

    QHash<QString, int> m_ids;
    QStringList m_uris;
    QVector<int> m_parent;
};

QString personUriAt(const QPersistentModelIndex &index)
{
    return index.data(PersonsModel::PersonUriRole).toString();
}

} // namespace

class MatchesSolverPrivate
{
public:
    MatchesSolverPrivate(const QList<Match> &matches, QAbstractItemModel *model)
        : matches(matches)
        , model(model)
    {
    }

    QVector<QStringList> groupedPersonUris() const;

    const QList<Match> matches;
    // Kept for the callers' sake; the URIs come through the matches' indexes.
    const QPointer<QAbstractItemModel> model;
};

QVector<QStringList> MatchesSolverPrivate::groupedPersonUris() const
{
    return MatchesSolver::personUriGroups(matches);
}

QVector<QStringList> MatchesSolver::personUriGroups(const QList<Match> &matches)
{
    UriGroups groups;
    for (const Match &match : matches) {
        const QString a = personUriAt(match.indexA);
        const QString b = personUriAt(match.indexB);
        // A row that left the model after the search has an invalid index and
        // no URI; merging a group around an empty URI could only fail.
        if (a.isEmpty() || b.isEmpty()) {
            qCWarning(AMITY_LOG) << "dropping a match whose person is no longer in the model:"
                                 << match;
            continue;
        }
        groups.join(a, b);
    }
    return groups.groups();
}

MatchesSolver::MatchesSolver(const QList<Match> &matches, QAbstractItemModel *model,
                             QObject *parent)
    : Job(parent)
    , d_ptr(new MatchesSolverPrivate(matches, model))
{
}

MatchesSolver::~MatchesSolver() = default;

void MatchesSolver::start()
{
    QMetaObject::invokeMethod(this, "startMatching", Qt::QueuedConnection);
}

void MatchesSolver::startMatching()
{
    Q_D(const MatchesSolver);
    const QVector<QStringList> groups = d->groupedPersonUris();
    if (groups.isEmpty()) {
        emitResult();
        return;
    }
    // All groups in one transaction: accepting many suggestions costs one
    // commit to the disk, not one per group.
    const QList<QStringList> groupList(groups.cbegin(), groups.cend());
    const QStringList merged = PersonManager::instance()->mergeGroups(groupList);
    for (int i = 0; i < groupList.size(); ++i) {
        if (merged.at(i).isEmpty()) {
            const QStringList &group = groupList.at(i);
            qCWarning(AMITY_LOG) << "error: failing to merge contacts:"
                                 << QSet<QString>(group.cbegin(), group.cend());
        }
    }
    emitResult();
}

} // namespace Amity
