// Start-up of Amity People over 100,000 vCard cards, against the command that
// lists the same cards: the time until the window shows its first screen of
// persons, next to the time `amity list` needs to print them all. Both read the
// real vCard source from a folder of generated cards; the command runs as its
// own process, the window in this one (the plug-ins and the person store are
// loaded once here, so the window's time leaves out a process start that the
// command's includes).
//
// Counters of the window's run: window_painted_ms, when the window was first
// drawn; loaded_ms, when every source had reported its first fetch;
// painted_before_load, 1 when the window was drawn before the load ended.
//
// PeopleFullLoad times the whole load instead: from the window's construction
// until every person is listed in order, set against the same `amity list`.
// Its counters: at_top, 1 when the list was still at its top, showing the
// first person, at the end of the load; paints_off_top, the times the list
// was drawn during the load while not at its top (nobody scrolls it, so 0);
// sorted, 1 when the rows were in order at the end.
#include "mainwindow.h"

#include "personlistproxymodel.h"

#include <amity/personsmodel.h>

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{

constexpr int s_cardsPerFile = 1000;
// Rows that make a first screen: the list shows about a dozen at once.
constexpr int s_screenRows = 12;

const char *const s_givenNames[] = {"Ada",   "Bruno", "Chiara", "Dmitri", "Elif", "Farah",
                                    "Goran", "Hana",  "Ivo",    "Jana",   "Kofi", "Lena",
                                    "Mateo", "Nadia", "Oskar",  "Priya"};
const char *const s_familyNames[] = {"Almeida",  "Berger",    "Castro", "Dubois",  "Eriksen",
                                     "Fischer",  "Garcia",    "Horvat", "Ivanova", "Jensen",
                                     "Kowalski", "Lindqvist", "Moreau", "Novak"};

QString vcardFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/amity/vcards");
}

// Writes cardCount cards with distinct names, e-mail addresses and phone
// numbers into files of s_cardsPerFile cards each, once per size.
bool writeCards(int cardCount)
{
    const QString folder = vcardFolder() + QStringLiteral("/startup-%1").arg(cardCount);
    if (QFile::exists(folder)) {
        return true;
    }
    QDir(vcardFolder()).removeRecursively();
    if (!QDir().mkpath(folder)) {
        return false;
    }
    constexpr int givenCount = int(sizeof s_givenNames / sizeof *s_givenNames);
    constexpr int familyCount = int(sizeof s_familyNames / sizeof *s_familyNames);
    for (int first = 0; first < cardCount; first += s_cardsPerFile) {
        QByteArray data;
        for (int i = first; i < qMin(cardCount, first + s_cardsPerFile); ++i) {
            const QByteArray given = s_givenNames[i % givenCount];
            const QByteArray family =
                QByteArray(s_familyNames[(i / givenCount) % familyCount]) + QByteArray::number(i);
            data += "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:startup-" + QByteArray::number(i)
                + "\r\nFN:" + given + ' ' + family + "\r\nN:" + family + ';' + given
                + ";;;\r\nEMAIL;TYPE=INTERNET:" + given.toLower() + '.' + family.toLower()
                + "@example.org\r\nTEL;TYPE=CELL:+1-555-" + QByteArray::number(1000000 + i)
                + "\r\nEND:VCARD\r\n";
        }
        QFile file(
            folder
            + QStringLiteral("/cards-%1.vcf").arg(first / s_cardsPerFile, 4, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
            return false;
        }
    }
    return true;
}

// Records when the window is first drawn, and when the list is first drawn
// with a screenful of persons, and ends the loop then.
class StartupWatcher : public QObject
{
public:
    // The clock runs from here: construct the watcher before the window,
    // whose constructor is part of the start-up.
    StartupWatcher(int persons, QEventLoop *loop)
        : m_screen(qMin(persons, s_screenRows))
        , m_loop(loop)
    {
        m_clock.start();
    }

    void watch(AmityPeople::MainWindow *window)
    {
        m_window = window;
        window->installEventFilter(this);
        window->personList()->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (m_windowPaintedNs < 0) {
                m_windowPaintedNs = m_clock.nsecsElapsed();
            }
            if (watched == m_window->personList()->viewport() && m_firstScreenNs < 0
                && m_window->filterModel()->rowCount() >= m_screen) {
                m_firstScreenNs = m_clock.nsecsElapsed();
                m_loop->quit();
            }
        }
        return false;
    }

    void noteLoaded()
    {
        m_loadedNs = m_clock.nsecsElapsed();
    }

    QElapsedTimer m_clock;
    AmityPeople::MainWindow *m_window = nullptr;
    int m_screen;
    QEventLoop *m_loop;
    qint64 m_windowPaintedNs = -1;
    qint64 m_firstScreenNs = -1;
    qint64 m_loadedNs = -1;
};

void PeopleFirstScreen(benchmark::State &state)
{
    const int cardCount = int(state.range(0));
    if (!writeCards(cardCount)) {
        state.SkipWithError("could not write the cards");
        return;
    }
    double paintedMs = 0;
    double loadedMs = 0;
    int paintedBeforeLoad = 0;
    for (auto _ : state) {
        QEventLoop loop;
        StartupWatcher watcher(cardCount, &loop);
        auto window = std::make_unique<AmityPeople::MainWindow>();
        watcher.watch(window.get());
        if (window->isLoaded()) {
            watcher.noteLoaded();
        }
        QObject::connect(window.get(), &AmityPeople::MainWindow::loaded, &loop,
                         [&watcher] { watcher.noteLoaded(); });
        QTimer::singleShot(120 * 1000, &loop, &QEventLoop::quit);
        window->show();
        if (watcher.m_firstScreenNs < 0) {
            loop.exec();
        }
        if (watcher.m_firstScreenNs < 0) {
            state.SkipWithError("the window showed no persons within two minutes");
            break;
        }
        state.SetIterationTime(double(watcher.m_firstScreenNs) / 1e9);

        // Untimed: the rest of the load, then the window goes, so that the
        // next run reads the cards again.
        if (!window->isLoaded()) {
            QEventLoop rest;
            QObject::connect(window.get(), &AmityPeople::MainWindow::loaded, &rest,
                             &QEventLoop::quit);
            QTimer::singleShot(120 * 1000, &rest, &QEventLoop::quit);
            rest.exec();
        }
        if (window->personsModel()->rowCount() != cardCount) {
            state.SkipWithError("the window does not list every card");
            break;
        }
        paintedMs += double(watcher.m_windowPaintedNs) / 1e6;
        loadedMs += double(watcher.m_loadedNs) / 1e6;
        paintedBeforeLoad += watcher.m_windowPaintedNs < watcher.m_loadedNs;
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["window_painted_ms"] =
        benchmark::Counter(paintedMs, benchmark::Counter::kAvgIterations);
    state.counters["loaded_ms"] = benchmark::Counter(loadedMs, benchmark::Counter::kAvgIterations);
    state.counters["painted_before_load"] =
        benchmark::Counter(paintedBeforeLoad, benchmark::Counter::kAvgIterations);
}

// Whether the list shows its rows in the order the collator gives, and shows
// the first of them at its top.
bool listInOrder(AmityPeople::MainWindow *window)
{
    const QAbstractItemModel *shown = window->filterModel();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    QString previous;
    for (int row = 0, rows = shown->rowCount(); row < rows; ++row) {
        const QString name = shown->index(row, 0).data().toString();
        if (row > 0 && collator.compare(previous, name) > 0) {
            return false;
        }
        previous = name;
    }
    return true;
}

bool listAtTop(AmityPeople::MainWindow *window)
{
    QListView *list = window->personList();
    return list->verticalScrollBar()->value() == list->verticalScrollBar()->minimum()
        && list->indexAt(QPoint(1, 1)).row() == 0;
}

// Counts the times the list is drawn while it is not at its top.
class TopWatcher : public QObject
{
public:
    explicit TopWatcher(AmityPeople::MainWindow *window)
        : m_window(window)
    {
        window->personList()->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_window->filterModel()->rowCount() > 0
            && !listAtTop(m_window)) {
            ++m_paintsOffTop;
        }
        return false;
    }

    AmityPeople::MainWindow *m_window;
    int m_paintsOffTop = 0;
};

void PeopleFullLoad(benchmark::State &state)
{
    const int cardCount = int(state.range(0));
    if (!writeCards(cardCount)) {
        state.SkipWithError("could not write the cards");
        return;
    }
    int atTop = 0;
    int sorted = 0;
    int paintsOffTop = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto window = std::make_unique<AmityPeople::MainWindow>();
        TopWatcher topWatcher(window.get());
        QEventLoop loop;
        QObject::connect(window.get(), &AmityPeople::MainWindow::loaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(120 * 1000, &loop, &QEventLoop::quit);
        window->show();
        if (!window->isLoaded()) {
            loop.exec();
        }
        if (!window->isLoaded() || window->filterModel()->rowCount() != cardCount) {
            state.SkipWithError("the window did not list every card within two minutes");
            break;
        }
        // What is left of the load runs from the event loop: the rows placed
        // and the list laid out and drawn once more.
        QCoreApplication::processEvents();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);

        paintsOffTop += topWatcher.m_paintsOffTop;
        atTop += listAtTop(window.get());
        sorted += listInOrder(window.get());
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["at_top"] = benchmark::Counter(atTop, benchmark::Counter::kAvgIterations);
    state.counters["sorted"] = benchmark::Counter(sorted, benchmark::Counter::kAvgIterations);
    state.counters["paints_off_top"] =
        benchmark::Counter(paintsOffTop, benchmark::Counter::kAvgIterations);
}

void CommandList(benchmark::State &state)
{
    const int cardCount = int(state.range(0));
    if (!writeCards(cardCount)) {
        state.SkipWithError("could not write the cards");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(AMITY_BUILD_PLUGINDIR));
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(AMITY_COMMAND), {QStringLiteral("list")});
        if (!process.waitForFinished(120 * 1000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            state.SkipWithError("amity list failed");
            break;
        }
    }
}

// The command first: its run also warms the file cache for the window's.
BENCHMARK(CommandList)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PeopleFirstScreen)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(PeopleFullLoad)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(AMITY_BUILD_PLUGINDIR));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Only ever below a private data folder: the cards are generated there.
    if (!qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
        std::fprintf(
            stderr,
            "bench_peoplestartup: run it under autotests/run-isolated (XDG_DATA_HOME is not set)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
