#ifndef AMITY_WORKERTHREADS_P_H
#define AMITY_WORKERTHREADS_P_H

#include <amity/amitybackend_export.h>

#include <QMetaObject>
#include <QString>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

class QObject;
class QThreadPool;

namespace Amity
{

/*
 * Every thread that the libraries, the plug-ins and the programs start is
 * started here, in one of three ways:
 *
 * - onThreads() and inRanges() split one piece of work on many rows (the rules
 *   search, the command's listings, a vCard folder's index) over a few threads
 *   and join them before they return. The threads work only on copies of what
 *   the calling thread read from models and contacts, or on disjoint parts of
 *   one result. A thread that cannot be started (the process is at its limit)
 *   is caught, and its work runs on the calling thread instead, so the work
 *   always completes and nothing is thrown past these functions.
 * - pool() holds threads kept from one job to the next, for jobs that come
 *   often and in many small pieces (a vCard folder's files, read in batches):
 *   starting a dozen threads per load costs more than some loads.
 * - Thread is one long-lived thread that its owner ends and joins: either an
 *   event loop that runs the work posted to it in order, or one function (a
 *   loop of its own, a sync run).
 *
 * Results go back to the thread that wants them by a queued call
 * (QMetaObject::invokeMethod with Qt::QueuedConnection) on an object living
 * there, never by touching its objects from the worker.
 */
namespace WorkerThreads
{

// How many threads @p count items are worth, given the fewest items a thread
// must have to pay for itself and the most threads that help.
inline int threadsFor(qsizetype count, qsizetype minimumPerThread, int maximum)
{
    Q_ASSERT(minimumPerThread > 0);
    const auto available = qsizetype(std::max(1u, std::thread::hardware_concurrency()));
    return int(std::max<qsizetype>(
        1, std::min({qsizetype(maximum), available, count / minimumPerThread})));
}

// Calls work(thread) for each of @p threadCount threads, the first being the
// calling thread, and returns when all are done. The work of a thread that
// cannot be started runs on the calling thread after its own.
template<typename Work>
void onThreads(int threadCount, const Work &work)
{
    Q_ASSERT(threadCount >= 1);
    std::vector<std::thread> threads;
    threads.reserve(size_t(std::max(0, threadCount - 1)));
    std::vector<int> notStarted;
    for (int thread = 1; thread < threadCount; ++thread) {
        try {
            threads.emplace_back(work, thread);
        } catch (const std::system_error &) {
            notStarted.push_back(thread);
        }
    }
    work(0);
    for (const int thread : notStarted) {
        work(thread);
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
}

// Calls work(range, begin, end) on @p threadCount threads for consecutive
// ranges that cover [0, count). The ranges depend only on the count and the
// threads.
template<typename Work>
void inRanges(qsizetype count, int threadCount, const Work &work)
{
    Q_ASSERT(threadCount >= 1);
    Q_ASSERT(count >= 0);
    onThreads(threadCount, [&](int range) {
        work(range, count * range / threadCount, count * (range + 1) / threadCount);
    });
}

// The process's pool of threads kept between jobs: at most one per core and
// no more than a dozen, since the jobs it is for spend their time in system
// calls that mostly wait for each other beyond that. Idle threads end after
// the pool's usual expiry time. Usable from any thread.
AMITYBACKEND_EXPORT QThreadPool *pool();

// A thread of its own, named for debuggers and `top -H`, that the owner of
// this object ends and joins by destroying it. It either runs an event loop,
// which runs the work handed to post() one piece after another in the order
// posted, or one function given to the constructor. Create, post to and
// destroy it on one thread (its owner's); the work runs on the new thread.
class AMITYBACKEND_EXPORT Thread
{
public:
    // Starts a thread that runs an event loop for post().
    explicit Thread(const QString &name, QThread::Priority priority = QThread::InheritPriority);
    // Starts a thread that runs @p run and ends when it returns.
    Thread(const QString &name, std::function<void()> run,
           QThread::Priority priority = QThread::InheritPriority);
    // An event loop ends after the work it is running (what was posted and
    // not begun is dropped); a function is waited for.
    ~Thread();
    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;

    // Runs @p work on the thread's event loop after what was posted before.
    template<typename Work>
    void post(Work &&work)
    {
        Q_ASSERT(m_context);
        QMetaObject::invokeMethod(m_context.get(), std::forward<Work>(work), Qt::QueuedConnection);
    }

private:
    const std::unique_ptr<QThread> m_thread;
    // Lives on the thread, for post(); deleted once the thread has ended.
    std::unique_ptr<QObject> m_context;
};

} // namespace WorkerThreads

} // namespace Amity

#endif
