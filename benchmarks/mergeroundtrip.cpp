// A merge as a user makes it: mergeContacts of two contacts, until this
// process's persons model shows the new person with both contacts, which it
// learns through the store's broadcasts coming back over the real session bus.
// Floor: one bare session-bus signal sent and received by this same process.
#include "addressbook.h"
#include "benchenvironment.h"
#include "eventwait.h"
#include "memorydatasource.h"

#include <amity/allcontactsmonitor.h>
#include <amity/personmanager.h>
#include <amity/personsmodel.h>

#include <QDBusConnection>
#include <QDBusMessage>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace AmityBench;

constexpr int modelContacts = 1000;
constexpr int timeoutMs = 10000;

const QString personPrefix = QStringLiteral("amity://");

// Receives the floor's bus signal.
class PingReceiver : public QObject
{
    Q_OBJECT
public:
    int received = 0;

public Q_SLOTS:
    void ping()
    {
        ++received;
        Q_EMIT pinged();
    }

Q_SIGNALS:
    void pinged();
};

QStringList twoStandaloneContacts(const Amity::PersonsModel &model)
{
    QStringList uris;
    for (int row = model.rowCount() / 2; row < model.rowCount() && uris.size() < 2; ++row) {
        const QString uri = model.index(row, 0).data(Amity::PersonsModel::PersonUriRole).toString();
        if (!uri.startsWith(personPrefix)) {
            uris.append(uri);
        }
    }
    return uris;
}

void MergeRoundTrip(benchmark::State &state)
{
    BenchEnvironment::loadOnce(QStringLiteral("stored-persons-%1").arg(modelContacts),
                               [] { return AddressBook::withStoredPersons(modelContacts); });
    const auto monitor = BenchEnvironment::source()->allContactsMonitor();
    Amity::PersonsModel model;
    const QStringList pair = twoStandaloneContacts(model);

    for (auto _ : state) {
        const QString person = Amity::mergeContacts(pair);
        const bool shown = waitUntil(&model, &QAbstractItemModel::rowsInserted, [&] {
            const QModelIndex index = model.indexForPersonUri(person);
            return index.isValid() && model.rowCount(index) == 2;
        }, timeoutMs);

        state.PauseTiming();
        if (person.isEmpty() || !shown) {
            state.SkipWithError("the merged person did not show up in the model");
            break;
        }
        Amity::unmergeContact(person);
        const bool restored = waitUntil(&model, &QAbstractItemModel::rowsInserted, [&] {
            return !model.indexForPersonUri(person).isValid()
                && model.indexForPersonUri(pair.at(0)).isValid()
                && model.indexForPersonUri(pair.at(1)).isValid();
        }, timeoutMs);
        if (!restored) {
            state.SkipWithError("the unmerged contacts did not come back");
            break;
        }
        state.ResumeTiming();
    }
}

// The store's part of the round trip alone, for reading the figures: the
// merge and its two broadcasts coming back, with no model listening.
void MergeRoundTripStoreOnly(benchmark::State &state)
{
    PersonManager *store = PersonManager::instance();
    int added = 0;
    int removed = 0;
    QObject counter;
    QObject::connect(store, &PersonManager::contactAddedToPerson, &counter, [&added] { ++added; });
    QObject::connect(store, &PersonManager::contactRemovedFromPerson, &counter, [&removed] { ++removed; });
    const QStringList pair{QStringLiteral("mem://store-only-a"), QStringLiteral("mem://store-only-b")};
    for (auto _ : state) {
        const int expectedAdded = added + 2;
        const QString person = store->mergeContacts(pair);
        const bool heard = waitUntil(store, &PersonManager::contactAddedToPerson,
                                     [&] { return added == expectedAdded; }, timeoutMs);
        state.PauseTiming();
        if (person.isEmpty() || !heard) {
            state.SkipWithError("the merge's broadcasts did not come back");
            break;
        }
        const int expectedRemoved = removed + 2;
        store->unmergeContact(person);
        if (!waitUntil(store, &PersonManager::contactRemovedFromPerson,
                       [&] { return removed == expectedRemoved; }, timeoutMs)) {
            state.SkipWithError("the unmerge's broadcasts did not come back");
            break;
        }
        state.ResumeTiming();
    }
}

void BusRoundTrip(benchmark::State &state)
{
    const QString path = QStringLiteral("/AmityBench");
    const QString interface = QStringLiteral("org.amity.Bench");
    const QString name = QStringLiteral("Ping");
    QDBusConnection bus = QDBusConnection::sessionBus();
    PingReceiver receiver;
    if (!bus.connect(QString(), path, interface, name, &receiver, SLOT(ping()))) {
        state.SkipWithError("no session bus");
        return;
    }
    for (auto _ : state) {
        const int expected = receiver.received + 1;
        bus.send(QDBusMessage::createSignal(path, interface, name));
        if (!waitUntil(&receiver, &PingReceiver::pinged, [&] { return receiver.received == expected; }, timeoutMs)) {
            state.SkipWithError("the signal did not come back");
            break;
        }
    }
    bus.disconnect(QString(), path, interface, name, &receiver, SLOT(ping()));
}

BENCHMARK(MergeRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(MergeRoundTripStoreOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BusRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

#include "mergeroundtrip.moc"
