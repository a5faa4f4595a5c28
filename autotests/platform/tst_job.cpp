/*
 * Checks the life of a Job from start to deletion, with kill, suspend, resume and errors on the
 * way. Tests either call start() and let the event loop run finish(), or call emitResult()
 * directly to get the signals at once. The finished signal comes before result, and a job with
 * auto-delete goes away later, from the event loop, so tests wait for its destruction. Jobs on the
 * stack switch auto-delete off first, or they would be deleted twice.
 */
#include <amity/job.h>

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Amity;

namespace
{

// Does its "work" from the event loop, like the real jobs, and reports it.
class QueuedJob : public Job
{
    Q_OBJECT
public:
    using Job::Job;

    void start() override
    {
        // The queued call runs only when control is back in the event loop, which leaves a test
        // time to kill the job after start().
        QMetaObject::invokeMethod(this, &QueuedJob::finish, Qt::QueuedConnection);
    }

    void finish()
    {
        // A kill can come between start() and this call. Returning here keeps a killed job from
        // calling emitResult() a second time.
        if (cancelled) {
            return;
        }
        // Set before emitResult(), so that handlers of the signals already read 42.
        answer = 42;
        emitResult();
    }

    // Exposed so that tests can drive the protected steps directly.
    using Job::emitResult;
    using Job::setError;
    using Job::setErrorText;

    int answer = 0;
    bool cancelled = false;
};

// A job that supports kill, suspend and resume.
class ControllableJob : public QueuedJob
{
    Q_OBJECT
public:
    using QueuedJob::QueuedJob;

protected:
    bool doKill() override
    {
        // Only the flag is set: the queued finish() still arrives, sees it and does nothing.
        // Returning true lets kill() succeed.
        cancelled = true;
        return true;
    }
    bool doSuspend() override
    {
        // There is no work to pause here. Agreeing is enough, as the suspended state is kept by
        // Job.
        return true;
    }
    bool doResume() override
    {
        return true;
    }
};

} // namespace

class JobTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emitsFinishedThenResultOnceAndDeletes();
    void queuedReceiversGetBothSignalsBeforeDeletion();
    void keepsJobWithoutAutoDelete();
    void secondResultIsIgnored_data();
    void secondResultIsIgnored();
    void restartsWithoutAutoDelete();
    void handlerMayDeleteTheJob();
    void defaultsCannotKillSuspendOrResume();
    void kill_data();
    void kill();
    void suspendAndResume();
    void errorState();
};

void JobTest::emitsFinishedThenResultOnceAndDeletes()
{
    auto *job = new QueuedJob;
    QVERIFY(job->isAutoDelete());
    QStringList order;
    int answerSeenInResult = 0;
    connect(job, &Job::finished, this, [&](Job *j) {
        QCOMPARE(j, job);
        order.append(QStringLiteral("finished"));
    });
    connect(job, &Job::result, this, [&](Job *j) {
        QCOMPARE(j, job);
        order.append(QStringLiteral("result"));
        // Copied here because the job no longer exists when the value is compared.
        answerSeenInResult = static_cast<QueuedJob *>(j)->answer;
    });
    QSignalSpy destroyed(job, &QObject::destroyed);

    job->start();
    QVERIFY(order.isEmpty()); // start() only queues the work
    // Runs the event loop until the job is gone. From here on the pointer dangles, so the checks
    // below use local variables only.
    QTRY_COMPARE(destroyed.count(), 1);
    QCOMPARE(order, QStringList({QStringLiteral("finished"), QStringLiteral("result")}));
    QCOMPARE(answerSeenInResult, 42);
}

// Both lambdas run after emitResult() has returned, and the job they receive must still exist. A
// job that deleted itself straight after emitting would fail here.
void JobTest::queuedReceiversGetBothSignalsBeforeDeletion()
{
    auto *job = new QueuedJob;
    QPointer<Job> guard(job);
    QObject receiver;
    QStringList seen;
    connect(
        job, &Job::finished, &receiver,
        [&](Job *j) {
            // The guard turns null when the job is destroyed, so this is checked before j is used.
            QVERIFY(guard);
            QCOMPARE(j, job);
            seen.append(QStringLiteral("finished"));
        },
        Qt::QueuedConnection);
    connect(
        job, &Job::result, &receiver,
        [&](Job *j) {
            QVERIFY(guard);
            QCOMPARE(j, job);
            seen.append(QStringLiteral("result"));
        },
        Qt::QueuedConnection);

    job->start();
    QTRY_VERIFY(!guard);
    QCOMPARE(seen, QStringList({QStringLiteral("finished"), QStringLiteral("result")}));
}

void JobTest::keepsJobWithoutAutoDelete()
{
    QueuedJob job;
    job.setAutoDelete(false);
    QSignalSpy result(&job, &Job::result);
    QSignalSpy destroyed(&job, &QObject::destroyed);
    job.start();
    QVERIFY(result.wait());
    QVERIFY(job.isFinished());
    // Carries out any deferred deletion still pending. A count of zero then means that none was
    // requested, not that it is merely late.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(destroyed.count(), 0);
    QCOMPARE(job.answer, 42);
}

void JobTest::secondResultIsIgnored_data()
{
    QTest::addColumn<bool>("autoDelete");
    QTest::addColumn<bool>("fromResultHandler");
    // The pair false and false is left out: without auto-delete a job may finish again once the
    // first emitResult() has returned, as restartsWithoutAutoDelete() shows.
    QTest::newRow("again before deletion") << true << false;
    QTest::newRow("from the result handler") << false << true;
    QTest::newRow("from the result handler, auto-delete") << true << true;
}

void JobTest::secondResultIsIgnored()
{
    QFETCH(bool, autoDelete);
    QFETCH(bool, fromResultHandler);
    auto *job = new QueuedJob;
    job->setAutoDelete(autoDelete);
    QSignalSpy finished(job, &Job::finished);
    QSignalSpy result(job, &Job::result);
    QSignalSpy destroyed(job, &QObject::destroyed);
    // Must be set up before the second call. It also makes the test fail if no warning containing
    // "twice" appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("twice")));
    if (fromResultHandler) {
        // This call arrives while the first emitResult() is still emitting, so a second result
        // signal would enter the handler again.
        connect(job, &Job::result, this, [job] { job->emitResult(); });
        job->emitResult();
    } else {
        job->emitResult();
        job->emitResult();
    }
    QCOMPARE(finished.count(), 1);
    QCOMPARE(result.count(), 1);
    if (autoDelete) {
        QTRY_COMPARE(destroyed.count(), 1);
    } else {
        // Nobody else deletes the job when auto-delete is off.
        delete job;
    }
}

void JobTest::restartsWithoutAutoDelete()
{
    QueuedJob job;
    job.setAutoDelete(false);
    QSignalSpy finished(&job, &Job::finished);
    QSignalSpy result(&job, &Job::result);
    job.start();
    QVERIFY(result.wait());
    // Reset so that the final 42 proves that the second run did its work.
    job.answer = 0;
    job.start();
    QTRY_COMPARE(result.count(), 2);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(job.answer, 42);
}

void JobTest::handlerMayDeleteTheJob()
{
    auto *job = new QueuedJob;
    QPointer<Job> guard(job);
    QSignalSpy result(job, &Job::result);
    // The connection is direct, so the job dies inside emitResult(), which must notice this and
    // neither emit result nor touch the object again.
    connect(job, &Job::finished, this, [](Job *j) { delete j; });
    job->emitResult();
    QVERIFY(!guard);
    QCOMPARE(result.count(), 0);
}

// Without overrides of the do methods each request is refused and leaves no trace: no error, no
// signal, no change of state.
void JobTest::defaultsCannotKillSuspendOrResume()
{
    QueuedJob job;
    job.setAutoDelete(false);
    QSignalSpy finished(&job, &Job::finished);
    QVERIFY(!job.kill());
    QVERIFY(!job.suspend());
    QVERIFY(!job.isSuspended());
    QVERIFY(!job.resume());
    QCOMPARE(job.error(), int(Job::NoError));
    QCOMPARE(finished.count(), 0);
    QVERIFY(!job.isFinished());
}

void JobTest::kill_data()
{
    QTest::addColumn<Job::KillVerbosity>("verbosity");
    QTest::addColumn<int>("results");
    // Both ways emit finished once; the number tells how often result follows.
    QTest::newRow("quietly") << Job::Quietly << 0;
    QTest::newRow("emit result") << Job::EmitResult << 1;
}

void JobTest::kill()
{
    QFETCH(Job::KillVerbosity, verbosity);
    QFETCH(int, results);
    auto *job = new ControllableJob;
    QSignalSpy finished(job, &Job::finished);
    QSignalSpy result(job, &Job::result);
    QSignalSpy destroyed(job, &QObject::destroyed);
    int errorSeen = -1;
    // Reading the error inside the handler shows that it is set before finished is emitted.
    connect(job, &Job::finished, this, [&](Job *j) { errorSeen = j->error(); });

    job->start();
    // finish() is still queued at this point, so the job is killed with its work pending.
    QVERIFY(job->kill(verbosity));
    QCOMPARE(errorSeen, int(Job::KilledJobError));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(result.count(), results);
    // The cancelled work reports nothing more, and the job is released.
    QTRY_COMPARE(destroyed.count(), 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(result.count(), results);
}

void JobTest::suspendAndResume()
{
    ControllableJob job;
    job.setAutoDelete(false);
    QSignalSpy suspended(&job, &Job::suspended);
    QSignalSpy resumed(&job, &Job::resumed);
    // Of the four requests up to the last resume() two are refused, this one and the second
    // suspend(), and these emit nothing. Hence each signal is counted once.
    QVERIFY(!job.resume());
    QVERIFY(job.suspend());
    QVERIFY(job.isSuspended());
    QVERIFY(!job.suspend());
    QVERIFY(job.resume());
    QVERIFY(!job.isSuspended());
    QCOMPARE(suspended.count(), 1);
    QCOMPARE(resumed.count(), 1);
    // Nothing is left to control once the job is about to be deleted.
    auto *finishing = new ControllableJob;
    connect(finishing, &Job::result, this, [](Job *j) {
        QVERIFY(!j->suspend());
        QVERIFY(!j->kill());
    });
    finishing->emitResult();
    // The same requests are refused after emitResult() has returned, while the job still waits for
    // its deletion.
    QVERIFY(!finishing->suspend());
    QVERIFY(!finishing->kill());
    // The spy can be created this late because the deletion needs the event loop, which first runs
    // in wait().
    QSignalSpy destroyed(finishing, &QObject::destroyed);
    QVERIFY(destroyed.wait());
}

void JobTest::errorState()
{
    QueuedJob job;
    job.setAutoDelete(false);
    QCOMPARE(job.error(), int(Job::NoError));
    QVERIFY(job.errorString().isEmpty());
    // Setting an error does not finish the job. For a code in the user-defined range errorString()
    // gives back the error text unchanged.
    job.setError(Job::UserDefinedError + 1);
    job.setErrorText(QStringLiteral("disk full"));
    QCOMPARE(job.error(), Job::UserDefinedError + 1);
    QCOMPARE(job.errorText(), QStringLiteral("disk full"));
    QCOMPARE(job.errorString(), QStringLiteral("disk full"));
}

QTEST_GUILESS_MAIN(JobTest)

#include "tst_job.moc"
