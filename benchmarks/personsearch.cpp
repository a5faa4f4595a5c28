// The search of the persons list (PersonsSortFilterProxyModel::filterText,
// the search of the app and the Qt Quick filter): one filtering pass over
// every person for a word of a name and for a phone number's digits, against
// Qt's own text filter on the display role, the cheapest pass a proxy makes.
#include "addressbook.h"
#include "benchenvironment.h"
#include "memorydatasource.h"

#include <amity/allcontactsmonitor.h>
#include <amity/personsmodel.h>
#include <amity/personssortfilterproxymodel.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

using namespace AmityBench;

std::unique_ptr<Amity::PersonsModel> loadedModel(int contactCount)
{
    BenchEnvironment::loadOnce(
        QStringLiteral("stored-persons-%1").arg(contactCount),
        [contactCount] { return AddressBook::withStoredPersons(contactCount); });
    return std::make_unique<Amity::PersonsModel>();
}

// Each iteration sets the text and clears it again: two full passes.
void PersonSearchFilter(benchmark::State &state, const QString &text)
{
    const int contactCount = int(state.range(0));
    const auto model = loadedModel(contactCount);
    Amity::PersonsSortFilterProxyModel proxy;
    proxy.setSourceModel(model.get());
    for (auto _ : state) {
        proxy.setFilterText(text);
        benchmark::DoNotOptimize(proxy.rowCount());
        proxy.setFilterText(QString());
    }
    state.SetItemsProcessed(state.iterations() * model->rowCount());
}

void QtTextFilter(benchmark::State &state)
{
    const int contactCount = int(state.range(0));
    const auto model = loadedModel(contactCount);
    Amity::PersonsSortFilterProxyModel proxy;
    proxy.setSourceModel(model.get());
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    for (auto _ : state) {
        proxy.setFilterFixedString(QStringLiteral("ann"));
        benchmark::DoNotOptimize(proxy.rowCount());
        proxy.setFilterFixedString(QString());
    }
    state.SetItemsProcessed(state.iterations() * model->rowCount());
}

BENCHMARK_CAPTURE(PersonSearchFilter, name, QStringLiteral("ann"))
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(PersonSearchFilter, digits, QStringLiteral("555 01"))
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(QtTextFilter)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PersonSearchFilter, name, QStringLiteral("ann"))
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(QtTextFilter)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
