// Initial load of the persons model from one in-memory source, 30% of whose
// contacts are in stored persons of two to four contacts, against its floor:
// building the same URI-ordered map of contact handles and reading the stored
// associations, the two things no load can skip.
#include "addressbook.h"
#include "benchenvironment.h"
#include "memorydatasource.h"

#include <amity/allcontactsmonitor.h>
#include <amity/personmanager.h>
#include <amity/personsmodel.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

using namespace AmityBench;

// Loads the book of the given size and keeps the source's monitor alive, so
// that every iteration measures the load and not the monitor's creation.
QSharedPointer<Amity::AllContactsMonitor> prepare(int contactCount)
{
    BenchEnvironment::loadOnce(
        QStringLiteral("stored-persons-%1").arg(contactCount),
        [contactCount] { return AddressBook::withStoredPersons(contactCount); });
    return BenchEnvironment::source()->allContactsMonitor();
}

int expectedRows(int contactCount)
{
    const AddressBook book = AddressBook::withStoredPersons(contactCount);
    int stored = 0;
    for (const QStringList &person : book.storedPersons()) {
        stored += person.size();
    }
    return book.storedPersons().size() + contactCount - stored;
}

void PersonsModelLoad(benchmark::State &state)
{
    const int contactCount = int(state.range(0));
    const auto monitor = prepare(contactCount);
    const int rows = expectedRows(contactCount);
    for (auto _ : state) {
        auto model = std::make_unique<Amity::PersonsModel>();
        benchmark::DoNotOptimize(model.get());
        state.PauseTiming();
        if (model->rowCount() != rows) {
            state.SkipWithError("the model does not show the expected persons");
        }
        model.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * contactCount);
}

void PersonsModelLoadFloor(benchmark::State &state)
{
    const int contactCount = int(state.range(0));
    const auto monitor = prepare(contactCount);
    for (auto _ : state) {
        QMap<QString, Amity::AbstractContact::Ptr> byUri;
        const QMap<QString, Amity::AbstractContact::Ptr> contacts = monitor->contacts();
        for (auto it = contacts.cbegin(); it != contacts.cend(); ++it) {
            byUri.insert(it.key(), it.value());
        }
        QMultiHash<QString, QString> persons = PersonManager::instance()->allPersons();
        benchmark::DoNotOptimize(byUri.size() + persons.size());
        state.PauseTiming();
        byUri.clear();
        persons.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * contactCount);
}

// Each size's model and floor run next to each other, and every size's book
// is generated and stored once.
BENCHMARK(PersonsModelLoad)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PersonsModelLoadFloor)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PersonsModelLoad)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PersonsModelLoadFloor)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PersonsModelLoad)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PersonsModelLoadFloor)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
