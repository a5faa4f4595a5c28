#ifndef AMITY_WORKERTHREADS_P_H
#define AMITY_WORKERTHREADS_P_H

#include <QtGlobal>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace Amity
{

/*
 * Worker threads for work on many rows (the rules search, the command's
 * listings): they work only on copies of what the calling thread read from
 * models and contacts, and are joined before the function that started them
 * returns. A thread that cannot be started (the process is at its limit) is
 * caught, and its work runs on the calling thread instead, so the work always
 * completes and nothing is thrown past these functions.
 */
namespace WorkerThreads
{

// How many threads @p count items are worth, given the fewest items a thread
// must have to pay for itself and the most threads that help.
inline int threadsFor(qsizetype count, qsizetype minimumPerThread, int maximum)
{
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
    onThreads(threadCount, [&](int range) {
        work(range, count * range / threadCount, count * (range + 1) / threadCount);
    });
}

} // namespace WorkerThreads

} // namespace Amity

#endif
