// The amity command as a user runs it: the built program started as a process
// of its own on generated vCard folders (its own data folder, the tree's
// plug-ins, this process's private session bus), timed from start to exit.
// The same cards are stored 100 per file and one per file, at 10,000 and
// 100,000 cards, so the table can compare the layouts and the growth.
// Floors: reading every file of the folder and splitting it into cards, in
// this process, on the same folder (ReadAndSplit); and the same work as a
// process of its own, started and ended as the command is
// (ReadAndSplitProcess), so that the command's whole-process time is set
// against a whole process too; every card also parsed with the source's
// parser (ReadAndParse); and the system calls each file costs (FileSystemCalls,
// on the vCard source's reading threads, in both layouts).
// The peak memory of `amity export` is set against a streaming exporter's.
#include "cardfolders.h"
#include "childprocess.h"
#include "filesystemcalls.h"

#include <vcarddocument.h>
#include <vcardparser.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{

using namespace AmityBench;

constexpr int timeoutMs = 10 * 60 * 1000;

// Runs the built amity with arguments on the folder of the benchmark's
// arguments; false, with the reason set on state, when it did not succeed.
bool runAmity(benchmark::State &state, const QString &dataHome, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    // Only the tree's plug-ins, never installed ones of the machine.
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(AMITY_BUILD_PLUGINDIR));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(AMITY_PROGRAM), arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        state.SkipWithError("amity did not finish successfully");
        return false;
    }
    return true;
}

void runCommand(benchmark::State &state, const QStringList &arguments)
{
    const QString home = CardFolders::dataHome(int(state.range(0)), int(state.range(1)));
    if (home.isEmpty()) {
        state.SkipWithError("cannot write the card folder");
        return;
    }
    for (auto _ : state) {
        if (!runAmity(state, home, arguments)) {
            break;
        }
    }
}

void AmityList(benchmark::State &state)
{
    runCommand(state, {QStringLiteral("list")});
}

void AmityListJson(benchmark::State &state)
{
    runCommand(state, {QStringLiteral("list"), QStringLiteral("--json")});
}

void AmityDuplicates(benchmark::State &state)
{
    runCommand(state, {QStringLiteral("duplicates")});
}

// "amity duplicates --merge --all": the search, then every suggestion
// merged and announced back, from the state before any merge each time (the
// store's database is removed between the runs, untimed).
void AmityDuplicatesMergeAll(benchmark::State &state)
{
    const QString home = CardFolders::dataHome(int(state.range(0)), int(state.range(1)));
    if (home.isEmpty()) {
        state.SkipWithError("cannot write the card folder");
        return;
    }
    const QString database = home + QStringLiteral("/amity/persondb");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(database);
        QFile::remove(database + QStringLiteral("-journal"));
        state.ResumeTiming();
        if (!runAmity(state, home,
                      {QStringLiteral("duplicates"), QStringLiteral("--merge"),
                       QStringLiteral("--all"), QStringLiteral("--yes")})) {
            break;
        }
    }
    QFile::remove(database);
    QFile::remove(database + QStringLiteral("-journal"));
}

// What no listing can skip: every file read, and its text cut into cards.
void ReadAndSplit(benchmark::State &state)
{
    const QString home = CardFolders::dataHome(int(state.range(0)), int(state.range(1)));
    if (home.isEmpty()) {
        state.SkipWithError("cannot write the card folder");
        return;
    }
    const QByteArray end("END:VCARD");
    for (auto _ : state) {
        qint64 cards = 0;
        QDirIterator files(CardFolders::cardFolder(home), {QStringLiteral("*.vcf")}, QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly)) {
                state.SkipWithError("cannot read a card file");
                return;
            }
            const QByteArray text = file.readAll();
            for (qsizetype from = 0, at; (at = text.indexOf(end, from)) >= 0;
                 from = at + end.size()) {
                const QByteArray card = text.mid(from, at + end.size() - from);
                benchmark::DoNotOptimize(card.constData());
                ++cards;
            }
        }
        if (cards != state.range(0)) {
            state.SkipWithError("the folder holds another number of cards");
            return;
        }
    }
}

// The floor as a process: amity-readandsplit started on the folder, with the
// same environment as the command, timed from start to exit.
void ReadAndSplitProcess(benchmark::State &state)
{
    const QString home = CardFolders::dataHome(int(state.range(0)), int(state.range(1)));
    if (home.isEmpty()) {
        state.SkipWithError("cannot write the card folder");
        return;
    }
    const QByteArray expected = QByteArray::number(qint64(state.range(0))) + " cards";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(AMITY_READANDSPLIT_PROGRAM), {CardFolders::cardFolder(home)});
        if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            state.SkipWithError("amity-readandsplit did not finish successfully");
            break;
        }
        if (!process.readAllStandardOutput().startsWith(expected)) {
            state.SkipWithError("the folder holds another number of cards");
            break;
        }
    }
}

// What listing every card as JSON cannot skip: every file read and every
// card parsed with the source's parser, in this process.
void ReadAndParse(benchmark::State &state)
{
    const QString home = CardFolders::dataHome(int(state.range(0)), int(state.range(1)));
    if (home.isEmpty()) {
        state.SkipWithError("cannot write the card folder");
        return;
    }
    for (auto _ : state) {
        qint64 cards = 0;
        QDirIterator files(CardFolders::cardFolder(home), {QStringLiteral("*.vcf")}, QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly)) {
                state.SkipWithError("cannot read a card file");
                return;
            }
            const VCardDocument document = VCardParser::parse(file.readAll());
            cards += document.cards().size();
            benchmark::DoNotOptimize(document);
        }
        if (cards != state.range(0)) {
            state.SkipWithError("the folder holds another number of cards");
            return;
        }
    }
}

// The system calls each file costs whoever reads it (open, fstat, read,
// close), timed alone on as many threads as the vCard source reads with: at
// one card per file, less the same at 100 per file, the share of the
// one-card-per-file layout that no listing can avoid.
void FileSystemCalls(benchmark::State &state)
{
    const QString home = CardFolders::dataHome(int(state.range(0)), int(state.range(1)));
    if (home.isEmpty()) {
        state.SkipWithError("cannot write the card folder");
        return;
    }
    const QVector<QByteArray> names = cardFiles(CardFolders::cardFolder(home));
    const int threads = readingThreads();
    for (auto _ : state) {
        if (!openStatReadClose(names, threads)) {
            state.SkipWithError("cannot read a card file");
            return;
        }
    }
    state.counters["threads"] = threads;
}

// `amity export` of every person, for its peak memory against a streaming
// exporter of the same cards (amity-streamexport).
void runForPeak(benchmark::State &state, const QString &program, const QStringList &arguments,
                const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home);
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(AMITY_BUILD_PLUGINDIR));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    std::vector<long> peaks;
    for (auto _ : state) {
        const ChildProcess run = ChildProcess::run(program, arguments, environment);
        if (!run.succeeded) {
            state.SkipWithError("the program did not finish successfully");
            return;
        }
        peaks.push_back(run.peakKiB);
    }
    std::sort(peaks.begin(), peaks.end());
    state.counters["peak_kib"] = double(peaks[peaks.size() / 2]);
}

void AmityExport(benchmark::State &state)
{
    const QString home = CardFolders::dataHome(int(state.range(0)), int(state.range(1)));
    if (home.isEmpty()) {
        state.SkipWithError("cannot write the card folder");
        return;
    }
    runForPeak(state, QStringLiteral(AMITY_PROGRAM), {QStringLiteral("export")}, home);
}

void StreamingExport(benchmark::State &state)
{
    const QString home = CardFolders::dataHome(int(state.range(0)), int(state.range(1)));
    if (home.isEmpty()) {
        state.SkipWithError("cannot write the card folder");
        return;
    }
    runForPeak(state, QStringLiteral(AMITY_STREAMEXPORT_PROGRAM), {CardFolders::cardFolder(home)},
               home);
}

void layouts(benchmark::internal::Benchmark *benchmark)
{
    for (const int cards : {10000, 100000}) {
        for (const int perFile : {100, 1}) {
            benchmark->Args({cards, perFile});
        }
    }
    benchmark->ArgNames({"cards", "perFile"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(ReadAndSplit)->Apply(layouts);
BENCHMARK(ReadAndSplitProcess)->Apply(layouts);
BENCHMARK(AmityList)->Apply(layouts);
BENCHMARK(AmityListJson)->Apply(layouts);
BENCHMARK(AmityDuplicates)->Apply(layouts);
BENCHMARK(ReadAndParse)->Apply(layouts);
BENCHMARK(FileSystemCalls)
    ->Args({100000, 1})
    ->Args({100000, 100})
    ->ArgNames({"cards", "perFile"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(AmityExport)
    ->Args({100000, 1})
    ->ArgNames({"cards", "perFile"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(StreamingExport)
    ->Args({100000, 1})
    ->ArgNames({"cards", "perFile"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(AmityDuplicatesMergeAll)
    ->Args({10000, 100})
    ->Args({100000, 100})
    ->ArgNames({"cards", "perFile"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
