#ifndef AMITY_WORKERTHREADS_H
#define AMITY_WORKERTHREADS_H

#include "workerthreads_p.h"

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
    return Amity::WorkerThreads::threadsFor(count, MinPersonsPerThread, MaxThreads);
}

using Amity::WorkerThreads::inRanges;
using Amity::WorkerThreads::onThreads;

} // namespace WorkerThreads

} // namespace AmityTool

#endif
