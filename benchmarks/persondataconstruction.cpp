// Constructing a PersonData for a stored person of three contacts, against
// the lookups it cannot avoid: the store's contacts of the person, and for
// each of the three contacts its data source in the registry and the
// source's contact monitor.
#include "addressbook.h"
#include "benchenvironment.h"
#include "memorydatasource.h"

#include <amity/allcontactsmonitor.h>
#include <amity/contactmonitor.h>
#include <amity/persondata.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>

#include <benchmark/benchmark.h>

namespace
{

using namespace AmityBench;

constexpr int bookContacts = 1000;

// The source's monitor stays alive, as it does in an application whose
// persons model is open; the person's URI is the first stored person of three.
QString prepare(QSharedPointer<Amity::AllContactsMonitor> &monitor)
{
    BenchEnvironment::loadOnce(QStringLiteral("stored-persons-%1").arg(bookContacts),
                               [] { return AddressBook::withStoredPersons(bookContacts); });
    monitor = BenchEnvironment::source()->allContactsMonitor();
    const AddressBook book = AddressBook::withStoredPersons(bookContacts);
    for (int i = 0; i < book.storedPersons().size(); ++i) {
        if (book.storedPersons().at(i).size() == 3) {
            return QLatin1String("amity://") + QString::number(i + 1);
        }
    }
    return {};
}

void PersonDataConstruction(benchmark::State &state)
{
    QSharedPointer<Amity::AllContactsMonitor> monitor;
    const QString person = prepare(monitor);
    for (auto _ : state) {
        Amity::PersonData data(person);
        benchmark::DoNotOptimize(&data);
        if (data.contactUris().size() != 3) {
            state.SkipWithError("the person does not show its three contacts");
        }
    }
}

void PersonDataConstructionFloor(benchmark::State &state)
{
    QSharedPointer<Amity::AllContactsMonitor> monitor;
    const QString person = prepare(monitor);
    for (auto _ : state) {
        const QStringList contactUris = PersonManager::instance()->contactsForPersonUri(person);
        QList<QSharedPointer<Amity::ContactMonitor>> monitors;
        for (const QString &uri : contactUris) {
            Amity::BasePersonsDataSource *source =
                Amity::PersonPluginManager::dataSource(MemoryDataSource::Id);
            monitors.append(source->contactMonitor(uri));
        }
        benchmark::DoNotOptimize(monitors.size());
        if (monitors.size() != 3) {
            state.SkipWithError("the person does not have three contacts");
        }
    }
}

BENCHMARK(PersonDataConstruction)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PersonDataConstructionFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
