#ifndef AMITY_TOOL_WORKERTHREADS_H
#define AMITY_TOOL_WORKERTHREADS_H

#include <QtGlobal>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace AmityTool
{

/**
 * The threads a command starts for the work on many persons: they work only
 * on copies of what the main thread took from the model and the contacts,
 * and are joined before the function that started them returns.
 */
namespace WorkerThreads
{

// Reading and writing persons on several threads pays from a few thousand
// persons on; beyond eight threads the calling thread, which hands out the
// output, is the limit.
constexpr qsizetype MinPersonsPerThread = 2048;
constexpr int MaxThreads = 8;

inline int threadsFor(qsizetype count)
{
    const auto available = qsizetype(std::max(1u, std::thread::hardware_concurrency()));
    return int(std::max<qsizetype>(
        1, std::min({qsizetype(MaxThreads), available, count / MinPersonsPerThread})));
}

// Calls work(range, begin, end) for @p threadCount consecutive ranges that
// cover [0, count), the first on the calling thread, and returns when all are
// done. The work of a thread that cannot be started (the process is at its
// limit) runs on the calling thread after its own, so nothing is thrown.
template<typename Work>
void inRanges(qsizetype count, int threadCount, const Work &work)
{
    const auto range = [&](int index) {
        work(index, count * index / threadCount, count * (index + 1) / threadCount);
    };
    std::vector<std::thread> threads;
    threads.reserve(size_t(threadCount - 1));
    std::vector<int> notStarted;
    for (int index = 1; index < threadCount; ++index) {
        try {
            threads.emplace_back(range, index);
        } catch (const std::system_error &) {
            notStarted.push_back(index);
        }
    }
    range(0);
    for (const int index : notStarted) {
        range(index);
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
}

} // namespace WorkerThreads

} // namespace AmityTool

#endif
