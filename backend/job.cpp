#include "job.h"

#include "amityplatform_debug.h"

#include <QPointer>

namespace Amity
{

class JobPrivate
{
public:
    QString errorText;
    int error = Job::NoError;
    bool autoDelete = true;
    bool suspended = false;
    // Set once the job has finished a run (emitResult or kill).
    bool finished = false;
    // While finished()/result() are being delivered: a further emitResult
    // now belongs to the same run.
    bool finishing = false;
    // Set when the job has been scheduled for deletion: nothing more may happen.
    bool deletionPending = false;
};

Job::Job(QObject *parent)
    : QObject(parent)
    , d_ptr(new JobPrivate)
{
}

Job::~Job() = default;

bool Job::kill(KillVerbosity verbosity)
{
    Q_D(Job);
    if (d->finishing || d->deletionPending || !doKill()) {
        return false;
    }
    setError(KilledJobError);
    finishJob(verbosity == EmitResult);
    return true;
}

bool Job::suspend()
{
    Q_D(Job);
    if (d->finishing || d->deletionPending || d->suspended || !doSuspend()) {
        return false;
    }
    d->suspended = true;
    Q_EMIT suspended(this);
    return true;
}

bool Job::resume()
{
    Q_D(Job);
    if (d->finishing || d->deletionPending || !d->suspended || !doResume()) {
        return false;
    }
    d->suspended = false;
    Q_EMIT resumed(this);
    return true;
}

bool Job::isSuspended() const
{
    Q_D(const Job);
    return d->suspended;
}

bool Job::isFinished() const
{
    Q_D(const Job);
    return d->finished;
}

int Job::error() const
{
    Q_D(const Job);
    return d->error;
}

QString Job::errorText() const
{
    Q_D(const Job);
    return d->errorText;
}

QString Job::errorString() const
{
    Q_D(const Job);
    return d->errorText;
}

bool Job::isAutoDelete() const
{
    Q_D(const Job);
    return d->autoDelete;
}

void Job::setAutoDelete(bool autoDelete)
{
    Q_D(Job);
    d->autoDelete = autoDelete;
}

bool Job::doKill()
{
    return false;
}

bool Job::doSuspend()
{
    return false;
}

bool Job::doResume()
{
    return false;
}

void Job::setError(int errorCode)
{
    Q_D(Job);
    d->error = errorCode;
}

void Job::setErrorText(const QString &errorText)
{
    Q_D(Job);
    d->errorText = errorText;
}

void Job::emitResult()
{
    Q_D(Job);
    if (d->finishing || d->deletionPending) {
        qCWarning(AMITY_PLATFORM_LOG) << "Job" << metaObject()->className()
                                      << "reported its result twice; ignoring the second";
        return;
    }
    finishJob(true);
}

void Job::finishJob(bool emitResultSignal)
{
    Q_D(Job);
    d->finished = true;
    d->finishing = true;
    d->suspended = false;
    // A handler may delete the job; stop touching it then.
    const QPointer<Job> guard(this);
    Q_EMIT finished(this);
    if (!guard) {
        return;
    }
    if (emitResultSignal) {
        Q_EMIT result(this);
        if (!guard) {
            return;
        }
    }
    d->finishing = false;
    // Posted after both emissions, so queued receivers in this thread get both
    // signals before the job goes away. Without automatic deletion the job may
    // be started again; each start is a new run.
    if (d->autoDelete) {
        d->deletionPending = true;
        deleteLater();
    }
}

} // namespace Amity
