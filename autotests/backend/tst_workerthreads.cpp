// The worker-thread helper that every thread of the tree is started through:
// work split over threads is done exactly once per item and joined, and a
// long-lived thread runs its work in order, off the calling thread, and is
// joined by its owner.

#include "workerthreads_p.h"

#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <vector>

using namespace Amity;

class WorkerThreadsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rangesCoverEveryItemOnce_data();
    // The range count passed to inRanges() is also the number of calls expected back, so the rows
    // include cases where some ranges must be empty.
    void rangesCoverEveryItemOnce();
    void threadCountStaysInBounds_data();
    void threadCountStaysInBounds();
    void eventLoopRunsPostedWorkInOrder();
    void functionIsWaitedForByTheOwner();
    void poolIsSized();
};

void WorkerThreadsTest::rangesCoverEveryItemOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("threads");
    QTest::newRow("nothing") << 0 << 1;
    QTest::newRow("one thread") << 100 << 1;
    QTest::newRow("more threads than items") << 3 << 8;
    QTest::newRow("uneven split") << 1001 << 7;
}

void WorkerThreadsTest::rangesCoverEveryItemOnce()
{
    QFETCH(int, count);
    QFETCH(int, threads);
    // One slot more than there are items. A range that runs one past the end lands in slot count,
    // which must still be 0 at the end; with no items the vector still has that slot to check.
    std::vector<std::atomic<int>> visits(size_t(count) + 1);
    std::vector<std::atomic<int>> rangeCalls(static_cast<size_t>(threads));
    std::atomic<bool> firstOnCaller{false};
    const QThread *caller = QThread::currentThread();
    // The ranges run on several threads at once, so the counters are atomic. The lambda holds
    // locals by reference and the checks follow directly, so inRanges() must not return before its
    // last range is done.
    WorkerThreads::inRanges(count, threads, [&](int range, qsizetype begin, qsizetype end) {
        ++rangeCalls[size_t(range)];
        if (range == 0) {
            firstOnCaller = QThread::currentThread() == caller;
        }
        for (qsizetype i = begin; i < end; ++i) {
            ++visits[size_t(i)];
        }
    });
    QVERIFY(firstOnCaller);
    // Empty ranges are called as well: 3 items over 8 threads still means 8 calls, at least 5 of
    // them with nothing to visit.
    for (int range = 0; range < threads; ++range) {
        QCOMPARE(rangeCalls[size_t(range)].load(), 1);
    }
    for (int i = 0; i < count; ++i) {
        QCOMPARE(visits[size_t(i)].load(), 1);
    }
    QCOMPARE(visits[size_t(count)].load(), 0);
}

void WorkerThreadsTest::threadCountStaysInBounds_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("minimumPerThread");
    QTest::addColumn<int>("maximum");
    // A second thread would leave 50 items each, below 2048, so only one thread satisfies the
    // checks.
    QTest::newRow("too few for a second thread") << qint64(100) << qint64(2048) << 8;
    QTest::newRow("capped by the maximum") << qint64(1000000) << qint64(10) << 3;
    QTest::newRow("no items") << qint64(0) << qint64(1) << 8;
}

void WorkerThreadsTest::threadCountStaysInBounds()
{
    QFETCH(qint64, count);
    QFETCH(qint64, minimumPerThread);
    QFETCH(int, maximum);
    const int threads = WorkerThreads::threadsFor(count, minimumPerThread, maximum);
    QVERIFY(threads >= 1);
    QVERIFY(threads <= maximum);
    // A single thread is exempt from the minimum, since 100 / 2048 is 0. In the capped row three
    // threads would get 333333 items each, well above 10.
    QVERIFY(threads == 1 || count / threads >= minimumPerThread);
    // hardware_concurrency() may return 0 when the number is unknown, hence the floor of 1.
    QVERIFY(threads <= int(std::max(1u, std::thread::hardware_concurrency())));
}

void WorkerThreadsTest::eventLoopRunsPostedWorkInOrder()
{
    QMutex mutex;
    QStringList ran;
    QStringList arrived;
    QSemaphore hold;
    auto thread = std::make_unique<WorkerThreads::Thread>(QStringLiteral("test worker"));
    // The first piece holds the thread until all are posted, so that the
    // order cannot come from posting and running in turn.
    thread->post([&] { hold.acquire(); });
    for (int i = 0; i < 5; ++i) {
        // The index is copied because the loop has moved on by the time the piece runs.
        thread->post([&, i] {
            // The worker appends to ran while the test thread reads it below, so both take the
            // mutex. The list arrived is touched by the test thread alone and needs none.
            const QMutexLocker locker(&mutex);
            ran.append(QThread::currentThread()->objectName() + QString::number(i));
            // Results go back by a queued call to an object of the calling thread.
            QMetaObject::invokeMethod(
                this, [&arrived, i] { arrived.append(QString::number(i)); }, Qt::QueuedConnection);
        });
    }
    QVERIFY(arrived.isEmpty());
    hold.release();
    // The waiting runs this thread's event loop, which delivers the queued calls. Each piece
    // appends to ran before it queues its result, so ran is complete once arrived is.
    QTRY_COMPARE(arrived, (QStringList{"0", "1", "2", "3", "4"}));
    {
        const QMutexLocker locker(&mutex);
        QCOMPARE(ran.first(), QStringLiteral("test worker0"));
        QCOMPARE(ran.size(), 5);
    }
    thread.reset(); // ends the event loop and joins the thread
}

void WorkerThreadsTest::functionIsWaitedForByTheOwner()
{
    QSemaphore started;
    QSemaphore go;
    std::atomic<bool> finished{false};
    const QThread *caller = QThread::currentThread();
    std::atomic<bool> offCaller{false};
    auto thread = std::make_unique<WorkerThreads::Thread>(QStringLiteral("test run"), [&] {
        offCaller = QThread::currentThread() != caller;
        started.release();
        go.acquire();
        finished = true;
    });
    // Once this returns the function is running and blocked on go, so finished must still be
    // false.
    started.acquire();
    QVERIFY(!finished);
    go.release();
    // Destroying the owner has to wait for the function to return. The release of go must come
    // first, or the join would wait for a function that cannot end.
    thread.reset();
    QVERIFY(finished);
    QVERIFY(offCaller);
}

void WorkerThreadsTest::poolIsSized()
{
    QThreadPool *pool = WorkerThreads::pool();
    QCOMPARE(WorkerThreads::pool(), pool);
    QVERIFY(pool->maxThreadCount() >= 1);
    QVERIFY(pool->maxThreadCount() <= 12);
    QVERIFY(pool != QThreadPool::globalInstance());
}

QTEST_GUILESS_MAIN(WorkerThreadsTest)

#include "tst_workerthreads.moc"
