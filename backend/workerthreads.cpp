#include "workerthreads_p.h"

#include <QObject>
#include <QThreadPool>

namespace
{

// A pool of its own rather than Qt's global one: an application's own use of
// that pool neither waits for these jobs nor is kept waiting by them.
Q_GLOBAL_STATIC(QThreadPool, s_pool)

} // namespace

namespace Amity
{

namespace WorkerThreads
{

QThreadPool *pool()
{
    QThreadPool *pool = s_pool();
    static const bool sized = [pool] {
        pool->setMaxThreadCount(qBound(1, QThread::idealThreadCount(), 12));
        return true;
    }();
    Q_UNUSED(sized)
    return pool;
}

Thread::Thread(const QString &name, QThread::Priority priority)
    : m_thread(std::make_unique<QThread>())
    , m_context(std::make_unique<QObject>())
{
    m_thread->setObjectName(name);
    m_context->moveToThread(m_thread.get());
    m_thread->start(priority);
}

Thread::Thread(const QString &name, std::function<void()> run, QThread::Priority priority)
    : m_thread(QThread::create(std::move(run)))
{
    m_thread->setObjectName(name);
    m_thread->start(priority);
}

Thread::~Thread()
{
    if (m_context) {
        m_thread->quit();
    }
    m_thread->wait();
}

} // namespace WorkerThreads

} // namespace Amity
