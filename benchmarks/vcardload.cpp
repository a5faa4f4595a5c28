// Loading vCard folders: how the first load grows with the number of files and
// with the way the same cards are spread over files, how long the event loop
// is held while a large folder loads or a large file is rewritten by another
// program, and the peak memory of a load against the size of the folder.
// The one-card-per-file layout is held against 100 per file plus the system
// calls its extra files cost (VCardFileSystemCalls).
//
// The folders are generated once per process under a temporary folder. Peak
// memory is measured in a child process (this program, started again with
// --vcard-peak-memory FOLDER) so that each figure starts from a fresh heap.
#include "filesystemcalls.h"
#include "vcarddatasource.h"

#include <amity/allcontactsmonitor.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace
{

const char PeakMemoryOption[] = "--vcard-peak-memory";

QByteArray benchCard(int index)
{
    const QByteArray n = QByteArray::number(index);
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bench-" + n + "\r\nFN:Given" + n + " Family" + n
        + "\r\nN:Family" + n + ";Given" + n + ";;;\r\nEMAIL;TYPE=home:given." + n
        + "@example.org\r\nTEL;TYPE=cell:+1 555 " + n + "\r\nEND:VCARD\r\n";
}

bool writeWhole(const QString &path, const QByteArray &data)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == ssize_t(data.size());
    return ::close(fd) == 0 && ok;
}

// The folders every benchmark shares, made on first use.
class Folders
{
public:
    static Folders &instance()
    {
        static Folders folders;
        return folders;
    }

    // A folder of @p cards cards, @p perFile to a file, in ten sub-folders.
    QString folder(int cards, int perFile)
    {
        const QString name = QStringLiteral("%1-%2").arg(cards).arg(perFile);
        const QString path = m_root.filePath(name);
        if (QFileInfo::exists(path)) {
            return path;
        }
        for (int sub = 0; sub < 10; ++sub) {
            QDir().mkpath(path + QStringLiteral("/book%1").arg(sub));
        }
        QByteArray data;
        int file = 0;
        for (int i = 0; i < cards; ++i) {
            data += benchCard(i);
            if ((i + 1) % perFile == 0 || i + 1 == cards) {
                writeWhole(path + QStringLiteral("/book%1/%2.vcf").arg(file % 10).arg(file), data);
                data.clear();
                ++file;
            }
        }
        return path;
    }

private:
    Folders() = default;
    QTemporaryDir m_root;
};

qint64 folderBytes(const QString &path)
{
    qint64 bytes = 0;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        bytes += entry.isDir() ? folderBytes(entry.filePath()) : entry.size();
    }
    return bytes;
}

// Runs the event loop until the monitor's first fetch is done; false on timeout.
bool waitForFirstFetch(Amity::AllContactsMonitor *monitor, int timeoutMs = 600000)
{
    if (monitor->isInitialFetchComplete()) {
        return true;
    }
    QEventLoop loop;
    QObject::connect(monitor, &Amity::AllContactsMonitor::initialFetchComplete, &loop,
                     &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return monitor->isInitialFetchComplete();
}

// The longest the event loop went without running a 1 ms timer, in ms.
class LoopBlockMeter
{
public:
    LoopBlockMeter()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = qMax(m_longest, m_clock.restart()); });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_longest = qMax(m_longest, m_clock.elapsed());
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

void VCardFolderLoad(benchmark::State &state)
{
    const int cards = int(state.range(0));
    const int perFile = int(state.range(1));
    const QString path = Folders::instance().folder(cards, perFile);
    int loaded = 0;
    for (auto _ : state) {
        VCardDataSource source(nullptr, {path});
        const QSharedPointer<Amity::AllContactsMonitor> monitor = source.allContactsMonitor();
        if (!waitForFirstFetch(monitor.data())) {
            state.SkipWithError("the folder did not load");
            return;
        }
        loaded = monitor->contacts().size();
    }
    if (loaded != cards) {
        state.SkipWithError("not every card was loaded");
    }
    state.counters["cards"] = loaded;
}

BENCHMARK(VCardFolderLoad)
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({100000, 100})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The floor of the one-card-per-file layout: the system calls each file
// costs (open, fstat, read, close) on as many threads as the source reads
// with, in both layouts of the same cards; what one card per file costs
// beyond 100 per file is at least the difference.
void VCardFileSystemCalls(benchmark::State &state)
{
    const QString path = Folders::instance().folder(int(state.range(0)), int(state.range(1)));
    const QVector<QByteArray> names = AmityBench::cardFiles(path);
    const int threads = AmityBench::readingThreads();
    for (auto _ : state) {
        if (!AmityBench::openStatReadClose(names, threads)) {
            state.SkipWithError("cannot read a card file");
            return;
        }
    }
    state.counters["files"] = double(names.size());
    state.counters["threads"] = threads;
}

BENCHMARK(VCardFileSystemCalls)
    ->Args({100000, 1})
    ->Args({100000, 100})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The event loop while 100,000 one-card files load.
void VCardLoopBlockLoad(benchmark::State &state)
{
    const QString path = Folders::instance().folder(100000, 1);
    qint64 longest = 0;
    for (auto _ : state) {
        LoopBlockMeter meter;
        meter.start();
        std::unique_ptr<VCardDataSource> source;
        QSharedPointer<Amity::AllContactsMonitor> monitor;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, [&] {
            source = std::make_unique<VCardDataSource>(nullptr, QVariantList{path});
            monitor = source->allContactsMonitor();
            if (monitor->isInitialFetchComplete()) {
                loop.quit();
            } else {
                QObject::connect(monitor.data(), &Amity::AllContactsMonitor::initialFetchComplete,
                                 &loop, &QEventLoop::quit);
            }
        });
        loop.exec();
        longest = meter.stop();
    }
    state.counters["max_block_ms"] = double(longest);
}

BENCHMARK(VCardLoopBlockLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

// The event loop while another program rewrites a file of 100,000 cards ten
// times a second for two seconds, each time changing one card.
void VCardLoopBlockRewrite(benchmark::State &state)
{
    const QString path = Folders::instance().folder(100000, 100000);
    const QString file = path + QStringLiteral("/book0/0.vcf");
    QFile original(file);
    original.open(QIODevice::ReadOnly);
    const QByteArray contents = original.readAll();
    original.close();

    VCardDataSource source(nullptr, {path});
    const QSharedPointer<Amity::AllContactsMonitor> monitor = source.allContactsMonitor();
    if (!waitForFirstFetch(monitor.data())) {
        state.SkipWithError("the folder did not load");
        return;
    }
    qint64 longest = 0;
    int changes = 0;
    QObject counter;
    QObject::connect(monitor.data(), &Amity::AllContactsMonitor::contactChanged, &counter,
                     [&changes] { ++changes; });
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread writer([&] {
            for (int round = 0; round < 20; ++round) {
                QByteArray changed = contents;
                changed.replace(
                    "FN:Given7 Family7\r\n",
                    QByteArray("FN:Given7 Family7 " + QByteArray::number(round) + "\r\n"));
                const QString temporary = file + QStringLiteral(".part");
                writeWhole(temporary, changed);
                ::rename(QFile::encodeName(temporary).constData(),
                         QFile::encodeName(file).constData());
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            done = true;
        });
        LoopBlockMeter meter;
        meter.start();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done) {
                loop.quit();
            }
        });
        poll.start(50);
        loop.exec();
        // What the last rewrite still causes counts too.
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        longest = meter.stop();
        writer.join();
    }
    writeWhole(file, contents);
    state.counters["max_block_ms"] = double(longest);
    state.counters["changes_seen"] = changes;
}

BENCHMARK(VCardLoopBlockRewrite)->Iterations(1)->Unit(benchmark::kMillisecond);

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(field)) {
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// The child process: loads @p path and prints how far the peak resident size
// rose above what the process held before, in bytes.
int measurePeakMemory(const QString &path)
{
    const qint64 before = statusKiB("VmRSS:");
    VCardDataSource source(nullptr, {path});
    const QSharedPointer<Amity::AllContactsMonitor> monitor = source.allContactsMonitor();
    if (!waitForFirstFetch(monitor.data())) {
        return 1;
    }
    const qint64 peak = statusKiB("VmHWM:");
    std::printf("%lld %lld\n", (peak - before) * 1024, qint64(monitor->contacts().size()));
    return 0;
}

void VCardPeakMemory(benchmark::State &state)
{
    const int cards = int(state.range(0));
    const int perFile = int(state.range(1));
    const QString path = Folders::instance().folder(cards, perFile);
    double ratio = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QLatin1String(PeakMemoryOption), path});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            state.SkipWithError("the measuring process failed");
            return;
        }
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        const double peak = figures.value(0).toDouble();
        state.counters["peak_bytes"] = peak;
        state.counters["cards"] = figures.value(1).toDouble();
        ratio = peak / double(folderBytes(path));
    }
    state.counters["peak_per_folder_byte"] = ratio;
}

BENCHMARK(VCardPeakMemory)
    ->Args({100000, 100})
    ->Args({100000, 100000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], PeakMemoryOption) == 0) {
        return measurePeakMemory(QString::fromLocal8Bit(argv[2]));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
