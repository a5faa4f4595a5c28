// The duplicates search over persons models of 1,000, 10,000 and 100,000
// single-contact persons, about 5% of whom carry another person's name,
// against the pairwise rule (every pair of rows compared with Match::matchAt)
// at 1,000 and 10,000 in the same run.
#include "duplicatenamesfixture.h"
#include "eventwait.h"

#include <amity/duplicatesfinder.h>
#include <amity/match.h>
#include <amity/personsmodel.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

using namespace AmityBench;

QList<Amity::Match> search(Amity::PersonsModel *model)
{
    auto *finder = new Amity::DuplicatesFinder(model);
    finder->setAutoDelete(false);
    bool done = false;
    QObject::connect(finder, &Amity::Job::result, finder, [&done] { done = true; });
    finder->start();
    waitUntil(
        finder, &Amity::Job::result, [&done] { return done; }, 600000);
    const QList<Amity::Match> matches = finder->results();
    delete finder;
    return matches;
}

// The rule the search must agree with: every row against every earlier row.
QList<Amity::Match> pairwise(const Amity::PersonsModel &model)
{
    QList<Amity::Match> matches;
    std::vector<Amity::AbstractContact::Ptr> seen;
    const int rows = model.rowCount();
    seen.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i) {
        const QModelIndex index = model.index(i, 0);
        const auto contact =
            index.data(Amity::PersonsModel::PersonVCardRole).value<Amity::AbstractContact::Ptr>();
        for (size_t j = 0; j < seen.size(); ++j) {
            const QList<Amity::Match::MatchReason> reasons =
                Amity::Match::matchAt(contact, seen[j]);
            if (!reasons.isEmpty()) {
                matches.append(Amity::Match(reasons, QPersistentModelIndex(index),
                                            QPersistentModelIndex(model.index(int(j), 0))));
            }
        }
        seen.push_back(contact);
    }
    return matches;
}

void DuplicatesSearch(benchmark::State &state)
{
    DuplicateNamesFixture &fixture = DuplicateNamesFixture::forSize(int(state.range(0)));
    int found = 0;
    for (auto _ : state) {
        found = search(fixture.model.get()).size();
    }
    state.counters["matches"] = double(found);
}

void DuplicatesPairwise(benchmark::State &state)
{
    DuplicateNamesFixture &fixture = DuplicateNamesFixture::forSize(int(state.range(0)));
    QList<Amity::Match> matches;
    for (auto _ : state) {
        matches = pairwise(*fixture.model);
    }
    state.counters["matches"] = double(matches.size());
    // Only equal results make the comparison fair.
    if (search(fixture.model.get()) != matches) {
        state.SkipWithError("the search and the pairwise rule disagree");
    }
}

BENCHMARK(DuplicatesSearch)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DuplicatesPairwise)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DuplicatesSearch)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
// Seconds per run: one run says enough.
BENCHMARK(DuplicatesPairwise)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(1);
BENCHMARK(DuplicatesSearch)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
