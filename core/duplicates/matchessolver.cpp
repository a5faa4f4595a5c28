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

#include <algorithm>
#include <vector>

namespace Amity
{

namespace
{

// Gathers URIs into groups whose members all match each other. URIs are
// numbered in the order they are first seen; that order is kept in the
// groups, and groups are ordered by their first URI.
class UriGroups
{
public:
    int idFor(const QString &uri)
    {
        const auto known = m_ids.constFind(uri);
        if (known != m_ids.cend()) {
            return known.value();
        }
        const int id = int(m_uris.size());
        m_ids.insert(uri, id);
        m_uris.append(uri);
        m_groupOf.append(id);
        m_members.append(QVector<int>{id});
        return id;
    }

    // A match of a person with itself, which the store refuses and the job
    // reports: kept as a group of one.
    void addSelfMatch(int id)
    {
        m_selfMatched.insert(id);
    }

    void addEvidence(int a, int b)
    {
        m_evidence.insert(pairKey(a, b));
    }

    // Joins the groups of @p a and @p b when every member of one has
    // evidence with every member of the other: a chain whose ends share
    // nothing is never one group. Costs the product of the two sizes.
    bool join(int a, int b)
    {
        const int groupA = m_groupOf.at(a);
        const int groupB = m_groupOf.at(b);
        if (groupA == groupB) {
            return true;
        }
        for (const int x : qAsConst(m_members[groupA])) {
            for (const int y : qAsConst(m_members[groupB])) {
                if (!m_evidence.contains(pairKey(x, y))) {
                    return false;
                }
            }
        }
        // The smaller group moves into the larger one.
        const int kept =
            m_members.at(groupA).size() >= m_members.at(groupB).size() ? groupA : groupB;
        const int moved = kept == groupA ? groupB : groupA;
        for (const int id : qAsConst(m_members[moved])) {
            m_groupOf[id] = kept;
        }
        m_members[kept] += m_members[moved];
        m_members[moved].clear();
        return true;
    }

    // Every group of two or more once, ordered by its first URI, each
    // listing its URIs in the order first seen.
    QVector<QStringList> groups() const
    {
        QVector<QStringList> result;
        QHash<int, int> resultOfGroup;
        for (int id = 0; id < m_uris.size(); ++id) {
            const int group = m_groupOf.at(id);
            if (m_members.at(group).size() < 2 && !m_selfMatched.contains(id)) {
                continue;
            }
            int index = resultOfGroup.value(group, -1);
            if (index < 0) {
                index = int(result.size());
                resultOfGroup.insert(group, index);
                result.append(QStringList());
            }
            result[index].append(m_uris.at(id));
        }
        return result;
    }

private:
    static quint64 pairKey(int a, int b)
    {
        return a < b ? (quint64(quint32(a)) << 32) | quint32(b)
                     : (quint64(quint32(b)) << 32) | quint32(a);
    }

    QHash<QString, int> m_ids;
    QStringList m_uris;
    QVector<int> m_groupOf;
    QVector<QVector<int>> m_members;
    QSet<quint64> m_evidence;
    QSet<int> m_selfMatched;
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

    QList<Match> matches;
    QList<Match> evidence;
    // Kept for the callers' sake; the URIs come through the matches' indexes.
    const QPointer<QAbstractItemModel> model;
};

QVector<QStringList> MatchesSolverPrivate::groupedPersonUris() const
{
    return MatchesSolver::personUriGroups(matches, evidence);
}

QVector<QStringList> MatchesSolver::personUriGroups(const QList<Match> &matches)
{
    return personUriGroups(matches, QList<Match>());
}

QVector<QStringList> MatchesSolver::personUriGroups(const QList<Match> &matches,
                                                    const QList<Match> &evidence)
{
    UriGroups groups;
    struct Pair
    {
        int a;
        int b;
        int order;
        qsizetype strength;
    };
    std::vector<Pair> pairs;
    pairs.reserve(size_t(matches.size()));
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
        const int idA = groups.idFor(a);
        const int idB = groups.idFor(b);
        if (idA == idB) {
            groups.addSelfMatch(idA);
            continue;
        }
        groups.addEvidence(idA, idB);
        // Strong suggestions first, then those with more reasons: where a
        // person could join either of two groups, the better evidence decides.
        const qsizetype strength =
            (match.confidence == Match::Strong ? 16 : 0) + match.reasons.size();
        pairs.push_back(Pair{idA, idB, int(pairs.size()), strength});
    }
    for (const Match &match : evidence) {
        const QString a = personUriAt(match.indexA);
        const QString b = personUriAt(match.indexB);
        if (!a.isEmpty() && !b.isEmpty() && a != b) {
            groups.addEvidence(groups.idFor(a), groups.idFor(b));
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair &x, const Pair &y) { return x.strength > y.strength; });
    for (const Pair &pair : pairs) {
        groups.join(pair.a, pair.b);
    }
    return groups.groups();
}

QList<Match> MatchesSolver::unattendedMatches(const QList<Match> &matches)
{
    QList<Match> chosen;
    for (const Match &match : matches) {
        if (match.confidence == Match::Strong || match.contradictions.isEmpty()) {
            chosen.append(match);
        }
    }
    return chosen;
}

MatchesSolver::MatchesSolver(const QList<Match> &matches, QAbstractItemModel *model,
                             QObject *parent)
    : Job(parent)
    , d_ptr(new MatchesSolverPrivate(matches, model))
{
}

MatchesSolver::~MatchesSolver() = default;

void MatchesSolver::setEvidence(const QList<Match> &evidence)
{
    Q_D(MatchesSolver);
    d->evidence = evidence;
}

void MatchesSolver::start()
{
    QMetaObject::invokeMethod(this, "startMatching", Qt::QueuedConnection);
}

void MatchesSolver::startMatching()
{
    Q_D(MatchesSolver);
    const QVector<QStringList> groups = d->groupedPersonUris();
    // The matches' persistent indexes go before the merges move the rows:
    // a model visits every persistent index at each row it removes, so
    // holding them made merging many groups cost the product of the two.
    d->matches.clear();
    d->evidence.clear();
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
