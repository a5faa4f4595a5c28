#ifndef AMITY_JOB_H
#define AMITY_JOB_H

#include <amity/amitybackend_export.h>

#include <QObject>
#include <QString>

#include <memory>

namespace Amity
{

class JobPrivate;

/**
 * Base of asynchronous jobs.
 *
 * A job is started with start(); when its work is done it calls emitResult(),
 * which emits finished() and then result() once for that run. With automatic
 * deletion on (the default) the job deletes itself afterwards, so read its
 * results in the handler of result() and keep no pointer to it. Without
 * automatic deletion a finished job may be started again.
 *
 * Threads: started and watched on the thread it lives on; finished() and result()
 * are emitted there, whatever threads its work uses.
 */
class AMITYBACKEND_EXPORT Job : public QObject
{
    Q_OBJECT
public:
    /** The error codes of error(). */
    enum {
        /** The job succeeded. */
        NoError = 0,
        /** Set by kill(). */
        KilledJobError = 1,
        /** Subclasses number their own error codes from here. */
        UserDefinedError = 100,
    };

    /** Which signals kill() emits. */
    enum KillVerbosity {
        /** Emit finished() only. */
        Quietly,
        /** Emit finished() and result(), as a completed job does. */
        EmitResult,
    };
    Q_ENUM(KillVerbosity)

    /** Creates an idle job, a child of @p parent; start() runs it. */
    explicit Job(QObject *parent = nullptr);
    ~Job() override;

    /** Starts the work. Jobs usually queue it and return at once. */
    virtual void start() = 0;

    /**
     * Aborts the job if it supports that (doKill()); returns whether it did.
     * A killed job ends with KilledJobError and is deleted like a finished one.
     */
    bool kill(KillVerbosity verbosity = Quietly);
    /** Pauses the job if it supports that (doSuspend()); returns whether it did. */
    bool suspend();
    /** Continues a suspended job (doResume()); returns whether it did. */
    bool resume();
    /** True while the job is suspended. */
    bool isSuspended() const;
    /** True once the job has finished a run (emitResult() or a successful kill()). */
    bool isFinished() const;

    /** The error code; NoError when the job succeeded. */
    int error() const;
    /** The error text set by the job. */
    QString errorText() const;
    /** A user-visible description of the error; empty without an error. */
    virtual QString errorString() const;

    /** Whether the job deletes itself once it has finished; true by default. */
    bool isAutoDelete() const;
    /** With automatic deletion on (the default) the job deletes itself once it has finished. */
    void setAutoDelete(bool autoDelete);

Q_SIGNALS:
    /** The job ended, successfully, with an error, or killed. */
    void finished(Amity::Job *job);
    /** The job completed; its results are available in the handler. */
    void result(Amity::Job *job);
    /** The job @p job was suspended. */
    void suspended(Amity::Job *job);
    /** The job @p job continues after a suspension. */
    void resumed(Amity::Job *job);

protected:
    /** Aborts the work; return true when it was aborted. The default cannot abort and returns
     * false. */
    virtual bool doKill();
    /** Pauses the work; the default cannot and returns false. */
    virtual bool doSuspend();
    /** Continues the work; the default cannot and returns false. */
    virtual bool doResume();

    /** Sets the error code that error() reports; for subclasses, before emitResult(). */
    void setError(int errorCode);
    /** Sets the text that errorText() reports; for subclasses, before emitResult(). */
    void setErrorText(const QString &errorText);

    /**
     * Ends the run: emits finished() and result(), then, with automatic
     * deletion on, deletes the job later from the event loop. A call made while
     * the signals are being delivered, or after the job was scheduled for
     * deletion, is ignored with a warning.
     */
    void emitResult();

private:
    void finishJob(bool emitResultSignal);

    Q_DISABLE_COPY(Job)
    Q_DECLARE_PRIVATE(Job)
    const std::unique_ptr<JobPrivate> d_ptr;
};

} // namespace Amity

#endif
