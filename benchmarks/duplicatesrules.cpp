// The duplicates search with the everyday rules (normalised names, e-mail
// addresses, phone numbers) over 100,000 single-contact persons, about 5% of
// whom carry another person's name, against the exact-name search over the
// same model in the same run. Every person has an address and a number.
#include "duplicatenamesfixture.h"
#include "eventwait.h"

#include <amity/duplicatesfinder.h>
#include <amity/matchrules.h>
#include <amity/personsmodel.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

using namespace AmityBench;

int search(Amity::PersonsModel *model, const Amity::MatchRules &rules)
{
    auto *finder = new Amity::DuplicatesFinder(model);
    finder->setAutoDelete(false);
    finder->setMatchRules(rules);
    bool done = false;
    QObject::connect(finder, &Amity::Job::result, finder, [&done] { done = true; });
    finder->start();
    waitUntil(
        finder, &Amity::Job::result, [&done] { return done; }, 600000);
    const int found = finder->results().size();
    delete finder;
    return found;
}

void DuplicatesExactRules(benchmark::State &state)
{
    DuplicateNamesFixture &fixture = DuplicateNamesFixture::forSize(int(state.range(0)));
    int found = 0;
    for (auto _ : state) {
        found = search(fixture.model.get(), Amity::MatchRules::exactName());
    }
    state.counters["matches"] = double(found);
}

void DuplicatesEverydayRules(benchmark::State &state)
{
    DuplicateNamesFixture &fixture = DuplicateNamesFixture::forSize(int(state.range(0)));
    Amity::MatchRules rules = Amity::MatchRules::everyday();
    rules.setDefaultRegion(QStringLiteral("SE"));
    int found = 0;
    for (auto _ : state) {
        found = search(fixture.model.get(), rules);
    }
    state.counters["matches"] = double(found);
}

BENCHMARK(DuplicatesExactRules)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DuplicatesEverydayRules)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
