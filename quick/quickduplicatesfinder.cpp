/*
 * Runs a duplicate search as a job and turns its result into plain values that QML can read.
 * start() creates the job for the current model and person, and onResult() converts the matches,
 * gives up the job and then announces the end. The guarded job pointer doubles as the running
 * state, so at most one search is active, and the matches of the last search stay readable until
 * the next one delivers.
 */
#include "quickduplicatesfinder.h"

#include "amityquick_debug.h"

#include <amity/duplicatesfinder.h>
#include <amity/personsmodel.h>

#include <QMetaEnum>

namespace Amity
{

namespace
{
QVariantMap matchToMap(const Match &match)
{
    QStringList reasons;
    const QMetaEnum reasonEnum = QMetaEnum::fromType<Match::MatchReason>();
    for (const Match::MatchReason reason : match.reasons) {
        // valueToKey() returns null for a value the enum does not name; such a reason is left out
        // of the list.
        if (const char *key = reasonEnum.valueToKey(reason)) {
            reasons.append(QString::fromLatin1(key));
        }
    }
    return {
        {QStringLiteral("personUriA"), match.indexA.data(PersonsModel::PersonUriRole)},
        {QStringLiteral("personUriB"), match.indexB.data(PersonsModel::PersonUriRole)},
        {QStringLiteral("nameA"), match.indexA.data(PersonsModel::FormattedNameRole)},
        {QStringLiteral("nameB"), match.indexB.data(PersonsModel::FormattedNameRole)},
        {QStringLiteral("reasons"), reasons},
    };
}
} // namespace

QuickDuplicatesFinder::QuickDuplicatesFinder(QObject *parent)
    : QObject(parent)
{
}

QuickDuplicatesFinder::~QuickDuplicatesFinder()
{
    // The job reads the model from the event loop: it must not outlive us
    // and a model that goes with us.
    delete m_job.data();
}

QAbstractItemModel *QuickDuplicatesFinder::model() const
{
    return m_model.data();
}

void QuickDuplicatesFinder::setModel(QAbstractItemModel *model)
{
    if (model == m_model) {
        return;
    }
    // A search already under way is not told of the change; the new model counts from the next
    // start().
    m_model = model;
    Q_EMIT modelChanged();
}

QString QuickDuplicatesFinder::personUri() const
{
    return m_personUri;
}

void QuickDuplicatesFinder::setPersonUri(const QString &personUri)
{
    if (personUri == m_personUri) {
        return;
    }
    m_personUri = personUri;
    Q_EMIT personUriChanged();
}

bool QuickDuplicatesFinder::isRunning() const
{
    // The guarded pointer turns null if the job is deleted, so this cannot stay true for a job
    // that is gone.
    return m_job;
}

QVariantList QuickDuplicatesFinder::matches() const
{
    return m_matches;
}

bool QuickDuplicatesFinder::start()
{
    if (m_job) {
        qCWarning(AMITY_QUICK_LOG) << "DuplicatesFinder: a search is running already";
        return false;
    }
    if (!m_model) {
        qCWarning(AMITY_QUICK_LOG) << "DuplicatesFinder: no model to search";
        return false;
    }
    auto *job = new DuplicatesFinder(m_model, this);
    // An empty URI is passed on as it is when no person was chosen.
    job->setSpecificPerson(m_personUri);
    connect(job, &Job::result, this, &QuickDuplicatesFinder::onResult);
    // The result is connected and the job remembered before it starts, so even an early result
    // would find both in place.
    m_job = job;
    job->start();
    Q_EMIT runningChanged();
    return true;
}

void QuickDuplicatesFinder::onResult(Job *job)
{
    const QList<Match> results = static_cast<DuplicatesFinder *>(job)->results();
    m_matches.clear();
    m_matches.reserve(results.size());
    for (const Match &match : results) {
        m_matches.append(matchToMap(match));
    }
    // Cleared before the signals go out, so that a handler of finished() sees running as false and
    // can call start() again.
    m_job = nullptr; // the job deletes itself after its result
    Q_EMIT runningChanged();
    Q_EMIT finished();
}

} // namespace Amity
