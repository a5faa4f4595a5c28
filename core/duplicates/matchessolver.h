#ifndef AMITY_MATCHESSOLVER_H
#define AMITY_MATCHESSOLVER_H

#include <amity/amitycore_export.h>
#include <amity/job.h>
#include <amity/match.h>

#include <QList>
#include <QStringList>
#include <QVector>

#include <memory>

QT_BEGIN_NAMESPACE
    class QAbstractItemModel;
QT_END_NAMESPACE

namespace Amity
{

class MatchesSolverPrivate;

/**
 * Merges accepted duplicate suggestions into persons.
 *
 * The person URIs of the matches are gathered into groups: any two matches
 * that share a person end in one group, so a chain of matches such as
 * (p0, p1), (p1, p2) becomes the one person {p0, p1, p2}. Each group is
 * merged by one call of PersonManager::mergeContacts(), its URIs listed in
 * the order the matches first name them, so the first stored person among
 * them receives the others. A match whose row has left the model since the
 * search is dropped.
 *
 * The job returns nothing: the store announces the merges and the persons
 * models follow. A merge the store refuses is logged; the job still completes.
 */
class AMITYCORE_EXPORT MatchesSolver : public Job
{
    Q_OBJECT
public:
    /**
     * @p matches refer to rows of @p model, which is not owned; the URIs are
     * read through the matches' own indexes when the job runs.
     */
    MatchesSolver(const QList<Match> &matches, QAbstractItemModel *model,
                  QObject *parent = nullptr);
    ~MatchesSolver() override;

    /** Queues the merges and returns at once. */
    void start() override;

    /**
     * The person URIs of @p matches gathered into the groups the job merges:
     * matches that share a person end in one group. Groups are ordered by
     * the first match that names them, each listing its URIs in the order the
     * matches first name them. Matches whose rows have left the model are
     * left out.
     */
    static QVector<QStringList> personUriGroups(const QList<Match> &matches);

private Q_SLOTS:
    void startMatching();

private:
    Q_DISABLE_COPY(MatchesSolver)
    Q_DECLARE_PRIVATE(MatchesSolver)
    const std::unique_ptr<MatchesSolverPrivate> d_ptr;
};

} // namespace Amity

#endif
