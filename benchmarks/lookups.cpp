// The lookups a mail client or a script makes on every use, as processes of
// their own from start to exit, on the generated vCard folders of 20,000 and
// 100,000 cards in both layouts: `amity email --parsable TERM`,
// `amity phone --parsable TERM` and `amity birthdays`, each
// - warm: the folder's index up to date (the everyday case);
// - after a change: one file rewritten before each run;
// - cold: no index at all, so the run makes it;
// and `amity show TERM` for a term that one card matches, the same way;
// against khard (`khard email --parsable --search-in-source-files TERM` and
// the like) on the same folder in the same run, and against
// `amity list TERM`, which answers from the persons model over every contact
// as these commands did before they had an index.
// Peak memory (the largest resident size of the process) is counted from the
// kernel's accounting of each finished child.
#include "addressbook.h"
#include "cardfolders.h"
#include "childprocess.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{

using namespace AmityBench;

enum class Lookup {
    Email,
    Phone,
    Show,
    Birthdays,
};

// What every lookup looks for: the name or the number of card 12300, which
// begins its file in both layouts (khard reads only the first card of a
// file, and finds nothing for a name that begins none). The name also
// matches the cards whose names continue it ("... 12" in "... 120").
QString nameTerm()
{
    return AddressBook::uniqueName(12300);
}

QStringList amityArguments(Lookup lookup)
{
    switch (lookup) {
    case Lookup::Email:
        return {QStringLiteral("email"), QStringLiteral("--parsable"), nameTerm()};
    case Lookup::Phone:
        return {QStringLiteral("phone"), QStringLiteral("--parsable"), QStringLiteral("1012300")};
    case Lookup::Show:
        // One card has the number: show describes one person.
        return {QStringLiteral("show"), QStringLiteral("1012300")};
    case Lookup::Birthdays:
        break;
    }
    return {QStringLiteral("birthdays")};
}

// khard's fastest way to the same answer: it searches the raw files and
// parses only those that match.
QStringList khardArguments(Lookup lookup, const QString &config)
{
    QStringList arguments{QStringLiteral("-c"), config};
    switch (lookup) {
    case Lookup::Email:
        return arguments
            + QStringList{QStringLiteral("email"), QStringLiteral("--parsable"),
                          QStringLiteral("--search-in-source-files"), nameTerm()};
    case Lookup::Phone:
        return arguments
            + QStringList{QStringLiteral("phone"), QStringLiteral("--parsable"),
                          QStringLiteral("--search-in-source-files"), QStringLiteral("1012300")};
    case Lookup::Show:
        return arguments
            + QStringList{QStringLiteral("show"), QStringLiteral("--search-in-source-files"),
                          QStringLiteral("1012300")};
    case Lookup::Birthdays:
        break;
    }
    return arguments + QStringList{QStringLiteral("birthdays"), QStringLiteral("--parsable")};
}

QProcessEnvironment environmentFor(const QString &dataHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    // An index of its own per folder, beside it.
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dataHome + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(AMITY_BUILD_PLUGINDIR));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return environment;
}

QString dataHomeFor(benchmark::State &state)
{
    const QString home = CardFolders::dataHome(int(state.range(0)), int(state.range(1)));
    if (home.isEmpty()) {
        state.SkipWithError("cannot write the card folder");
    }
    return home;
}

void removeIndex(const QString &dataHome)
{
    QDir(dataHome + QStringLiteral("/cache/amity")).removeRecursively();
}

// Rewrites one card of the folder in place (the same card, another address),
// as an editor or a synchronisation would.
bool changeOneFile(const QString &dataHome)
{
    const QString folder = CardFolders::cardFolder(dataHome);
    const QStringList files =
        QDir(folder).entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        return false;
    }
    QFile file(folder + QLatin1Char('/') + files.at(files.size() / 2));
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    QByteArray text = file.readAll();
    // "user123@example.org" and "user123@example.net" alternate: the same
    // size. Told by the text, since Google Benchmark runs a benchmark more
    // than once on the same folder.
    const QByteArray org("@example.org");
    const QByteArray net("@example.net");
    const int atOrg = text.indexOf(org);
    const int at = atOrg >= 0 ? atOrg : text.indexOf(net);
    if (at < 0) {
        return false;
    }
    text.replace(at, org.size(), atOrg >= 0 ? net : org);
    return file.seek(0) && file.write(text) == text.size();
}

void report(benchmark::State &state, std::vector<long> peaks)
{
    if (peaks.empty()) {
        return;
    }
    std::sort(peaks.begin(), peaks.end());
    state.counters["peak_kib"] = double(peaks[peaks.size() / 2]);
}

void AmityWarm(benchmark::State &state, Lookup lookup)
{
    const QString home = dataHomeFor(state);
    const QProcessEnvironment environment = environmentFor(home);
    const QStringList arguments = amityArguments(lookup);
    // The index made, and brought up to date after the other benchmarks.
    if (home.isEmpty()
        || !ChildProcess::run(QStringLiteral(AMITY_PROGRAM), arguments, environment).succeeded) {
        state.SkipWithError("amity did not finish successfully");
        return;
    }
    std::vector<long> peaks;
    for (auto _ : state) {
        const ChildProcess run =
            ChildProcess::run(QStringLiteral(AMITY_PROGRAM), arguments, environment);
        if (!run.succeeded) {
            state.SkipWithError("amity did not finish successfully");
            break;
        }
        peaks.push_back(run.peakKiB);
    }
    report(state, peaks);
}

void AmityAfterChange(benchmark::State &state, Lookup lookup)
{
    const QString home = dataHomeFor(state);
    const QProcessEnvironment environment = environmentFor(home);
    const QStringList arguments = amityArguments(lookup);
    if (home.isEmpty()
        || !ChildProcess::run(QStringLiteral(AMITY_PROGRAM), arguments, environment).succeeded) {
        state.SkipWithError("amity did not finish successfully");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const bool changed = changeOneFile(home);
        state.ResumeTiming();
        if (!changed) {
            state.SkipWithError("cannot change a card file");
            break;
        }
        if (!ChildProcess::run(QStringLiteral(AMITY_PROGRAM), arguments, environment).succeeded) {
            state.SkipWithError("amity did not finish successfully");
            break;
        }
    }
}

void AmityCold(benchmark::State &state, Lookup lookup)
{
    const QString home = dataHomeFor(state);
    const QProcessEnvironment environment = environmentFor(home);
    const QStringList arguments = amityArguments(lookup);
    for (auto _ : state) {
        state.PauseTiming();
        removeIndex(home);
        state.ResumeTiming();
        if (!ChildProcess::run(QStringLiteral(AMITY_PROGRAM), arguments, environment).succeeded) {
            state.SkipWithError("amity did not finish successfully");
            break;
        }
    }
    // Leaves the index made for the benchmarks after it.
}

// The persons model's way, as the lookups went before they had an index.
void AmityListTerm(benchmark::State &state)
{
    const QString home = dataHomeFor(state);
    const QProcessEnvironment environment = environmentFor(home);
    for (auto _ : state) {
        if (!ChildProcess::run(QStringLiteral(AMITY_PROGRAM), {QStringLiteral("list"), nameTerm()},
                               environment)
                 .succeeded) {
            state.SkipWithError("amity did not finish successfully");
            break;
        }
    }
}

void Khard(benchmark::State &state, Lookup lookup)
{
    const QString khard = QStandardPaths::findExecutable(QStringLiteral("khard"));
    if (khard.isEmpty()) {
        state.SkipWithError("khard is not installed (Debian: khard)");
        return;
    }
    const QString home = dataHomeFor(state);
    if (home.isEmpty()) {
        return;
    }
    const QString config = home + QStringLiteral("/khard.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write("[addressbooks]\n[[cards]]\npath = "
                      + QFile::encodeName(CardFolders::cardFolder(home))
                      + "\n[general]\ndefault_action = list\n")
            < 0) {
        state.SkipWithError("cannot write khard's configuration");
        return;
    }
    file.close();
    QProcessEnvironment environment = environmentFor(home);
    environment.insert(QStringLiteral("HOME"), home);
    const QStringList arguments = khardArguments(lookup, config);
    std::vector<long> peaks;
    for (auto _ : state) {
        const ChildProcess run = ChildProcess::run(khard, arguments, environment);
        if (!run.succeeded) {
            state.SkipWithError("khard did not finish successfully");
            break;
        }
        peaks.push_back(run.peakKiB);
    }
    report(state, peaks);
}

void layouts(benchmark::internal::Benchmark *benchmark)
{
    for (const int cards : {20000, 100000}) {
        for (const int perFile : {1, 100}) {
            benchmark->Args({cards, perFile});
        }
    }
    benchmark->ArgNames({"cards", "perFile"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(AmityCold, email, Lookup::Email)->Apply(layouts)->Iterations(2);
BENCHMARK_CAPTURE(AmityWarm, email, Lookup::Email)->Apply(layouts);
BENCHMARK_CAPTURE(AmityAfterChange, email, Lookup::Email)->Apply(layouts);
BENCHMARK_CAPTURE(Khard, email, Lookup::Email)->Apply(layouts)->Iterations(1);
BENCHMARK_CAPTURE(AmityWarm, phone, Lookup::Phone)->Apply(layouts);
BENCHMARK_CAPTURE(AmityAfterChange, phone, Lookup::Phone)->Apply(layouts);
BENCHMARK_CAPTURE(AmityCold, phone, Lookup::Phone)->Apply(layouts)->Iterations(2);
BENCHMARK_CAPTURE(Khard, phone, Lookup::Phone)->Apply(layouts)->Iterations(1);
BENCHMARK_CAPTURE(AmityWarm, show, Lookup::Show)->Apply(layouts);
BENCHMARK_CAPTURE(AmityAfterChange, show, Lookup::Show)->Apply(layouts);
BENCHMARK_CAPTURE(AmityCold, show, Lookup::Show)->Apply(layouts)->Iterations(2);
BENCHMARK_CAPTURE(Khard, show, Lookup::Show)->Apply(layouts)->Iterations(1);
BENCHMARK_CAPTURE(AmityWarm, birthdays, Lookup::Birthdays)->Apply(layouts);
BENCHMARK_CAPTURE(AmityAfterChange, birthdays, Lookup::Birthdays)->Apply(layouts);
BENCHMARK_CAPTURE(AmityCold, birthdays, Lookup::Birthdays)->Apply(layouts)->Iterations(2);
// khard's birthdays parse every card: about a minute at 100,000.
BENCHMARK_CAPTURE(Khard, birthdays, Lookup::Birthdays)->Apply(layouts)->Iterations(1);
BENCHMARK(AmityListTerm)->Apply(layouts)->Iterations(3);

} // namespace
