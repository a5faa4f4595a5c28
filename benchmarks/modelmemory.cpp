// Heap that a persons model of 100,000 contacts holds beyond the contacts
// themselves, counted in-process from the allocator's own statistics, so it
// needs no profiler.
#include "addressbook.h"
#include "benchenvironment.h"
#include "eventwait.h"
#include "memorydatasource.h"

#include <amity/allcontactsmonitor.h>
#include <amity/personmanager.h>
#include <amity/personsmodel.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace
{

using namespace AmityBench;

// Bytes in use from the heap, small and mmapped blocks together, over all arenas.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

void PersonsModelMemory(benchmark::State &state)
{
    const int contactCount = int(state.range(0));
    BenchEnvironment::loadOnce(
        QStringLiteral("stored-persons-%1").arg(contactCount),
        [contactCount] { return AddressBook::withStoredPersons(contactCount); });
    const auto monitor = BenchEnvironment::source()->allContactsMonitor();
    // Reading the table once first leaves the store's own caches out of the figure.
    PersonManager::instance()->allPersons();

    double bytes = 0;
    for (auto _ : state) {
        const double before = heapInUse();
        auto model = std::make_unique<Amity::PersonsModel>();
        waitUntil(model.get(), &Amity::PersonsModel::modelInitialized,
                  [&model] { return model->isInitialized(); });
        bytes = heapInUse() - before;
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_contact"] = bytes / contactCount;
    state.counters["bytes"] = bytes;
}

BENCHMARK(PersonsModelMemory)
    ->Arg(100000)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
