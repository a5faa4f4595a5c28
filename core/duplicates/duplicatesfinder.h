#ifndef AMITY_DUPLICATESFINDER_H
#define AMITY_DUPLICATESFINDER_H

#include <amity/amitycore_export.h>
#include <amity/job.h>
#include <amity/match.h>
#include <amity/matchrules.h>

#include <QList>
#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
    class QAbstractItemModel;
QT_END_NAMESPACE

namespace Amity
{

class DuplicatesFinderPrivate;

/**
 * Searches a persons model for persons that look like duplicates of each other.
 *
 * The job compares the person rows by Match::matchAt and reports every pair
 * that matches, ordered by the later row (indexB), then by the earlier row
 * (indexA). With setSpecificPerson() it looks for the duplicates of one
 * person only.
 *
 * setMatchRules() chooses other rules, such as MatchRules::everyday(); those
 * searches find their candidates through indexes and give the matches of
 * comparing every pair with MatchRules::compare(), less the names alone
 * that are not specific in the model (see MatchRules). With any rules, two
 * persons that the store keeps apart (PersonManager::keepApart()) are never
 * suggested.
 *
 * The model is read through the persons model's roles (PersonsModel::PersonUriRole,
 * PersonsModel::PersonVCardRole), usually a PersonsModel. It is not owned and
 * must outlive the search. The search runs from the event loop after start();
 * read results() in a handler of result(). The job never fails.
 *
 * Threads: start it on the thread of the model it searches, which it reads there,
 * and handle result() there; the comparing may use worker threads of its own.
 */
class AMITYCORE_EXPORT DuplicatesFinder : public Job
{
    Q_OBJECT
public:
    /** Prepares a search of @p model, which is not owned; start() runs it. */
    explicit DuplicatesFinder(QAbstractItemModel *model, QObject *parent = nullptr);
    ~DuplicatesFinder() override;

    /**
     * Limits the next search to the duplicates of the person @p personUri.
     * An empty URI selects the search of the whole model.
     */
    void setSpecificPerson(const QString &personUri);

    /** Compares persons by @p rules from the next search on; the default is
     * MatchRules::exactName(). */
    void setMatchRules(const MatchRules &rules);
    /** The rules of the next search. */
    MatchRules matchRules() const;

    /** The matches of the last completed search. */
    QList<Match> results() const;

public Q_SLOTS:
    /** Queues the search and returns at once. */
    void start() override;

private Q_SLOTS:
    void doSearch();
    void doSpecificSearch();

private:
    Q_DISABLE_COPY(DuplicatesFinder)
    Q_DECLARE_PRIVATE(DuplicatesFinder)
    const std::unique_ptr<DuplicatesFinderPrivate> d_ptr;
};

} // namespace Amity

#endif
