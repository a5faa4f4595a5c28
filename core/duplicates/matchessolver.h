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
 * The person URIs of the matches are gathered into groups whose members all
 * match each other: (p0, p1), (p1, p2) and (p0, p2) become the one person
 * {p0, p1, p2}, while a chain (p0, p1), (p1, p2) without (p0, p2) merges
 * only {p0, p1}, since p0 and p2 share no evidence. Strong matches are
 * joined first, then those with more reasons. Each group is
 * merged by one call of PersonManager::mergeContacts(), its URIs listed in
 * the order the matches first name them, so the first stored person among
 * them receives the others. A match whose row has left the model since the
 * search is dropped.
 *
 * The job returns nothing: the store announces the merges and the persons
 * models follow. A merge the store refuses is logged; the job still completes.
 *
 * Threads: start it and handle result() on the thread of the person store it
 * merges in (PersonManager::instance()).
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

    /**
     * Matches that are not merged themselves but count as evidence between
     * two persons when a group is checked, such as the weak suggestions when
     * only the strong ones are merged: three cards of one human, two pairs of
     * them strong and the third weak, become one person.
     */
    void setEvidence(const QList<Match> &evidence);

    /** Queues the merges and returns at once. */
    void start() override;

    /**
     * The person URIs of @p matches gathered into the groups the job merges:
     * groups of two or more persons in which every two persons have a match.
     * Groups are ordered by the first match that names them, each listing its
     * URIs in the order the matches first name them. Matches whose rows have
     * left the model are left out; so are matches that would join persons
     * without evidence for each other.
     */
    static QVector<QStringList> personUriGroups(const QList<Match> &matches);

    /**
     * The groups of personUriGroups(@p matches), where a match in @p evidence
     * also counts between two persons of a group; only @p matches join.
     */
    static QVector<QStringList> personUriGroups(const QList<Match> &matches,
                                                const QList<Match> &evidence);

    /**
     * The matches of @p matches that a merge of every suggestion takes
     * without a person looking at each: the strong ones, and the weak ones
     * that nothing speaks against (no Match::contradictions), such as an
     * initial beside the full name where only one of the two has an address.
     * A weak match between persons reached in different ways, or whose names
     * differ, is as often two namesakes or two members of a family as one
     * human's cards, and is left out. Keeps the order of @p matches.
     */
    static QList<Match> unattendedMatches(const QList<Match> &matches);

private Q_SLOTS:
    void startMatching();

private:
    Q_DISABLE_COPY(MatchesSolver)
    Q_DECLARE_PRIVATE(MatchesSolver)
    const std::unique_ptr<MatchesSolverPrivate> d_ptr;
};

} // namespace Amity

#endif
