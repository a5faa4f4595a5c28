// A merge as a user makes it: mergeContacts of two contacts, until this
// process's persons model shows the new person with both contacts, which it
// learns through the store's broadcasts coming back over the real session bus.
// Floor: one bare session-bus signal sent and received by this same process,
// plus one durable commit of one row to a database on the same disk.
//
// Also the store's merge of many groups at once (mergeGroups, as the matches
// solver uses it) against a single mergeContacts call: both timed until the
// call returns, with the store's commit and its broadcasts handed to the bus.
// The same rows written by SQLite alone into a table of the store's shape, in
// one durable transaction, show what the disk and SQLite leave for the store.
#include "addressbook.h"
#include "benchenvironment.h"
#include "eventwait.h"
#include "memorydatasource.h"

#include <amity/allcontactsmonitor.h>
#include <amity/personmanager.h>
#include <amity/personsmodel.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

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
        const bool shown = waitUntil(
            &model, &QAbstractItemModel::rowsInserted,
            [&] {
                const QModelIndex index = model.indexForPersonUri(person);
                return index.isValid() && model.rowCount(index) == 2;
            },
            timeoutMs);

        state.PauseTiming();
        if (person.isEmpty() || !shown) {
            state.SkipWithError("the merged person did not show up in the model");
            break;
        }
        Amity::unmergeContact(person);
        const bool restored = waitUntil(
            &model, &QAbstractItemModel::rowsInserted,
            [&] {
                return !model.indexForPersonUri(person).isValid()
                    && model.indexForPersonUri(pair.at(0)).isValid()
                    && model.indexForPersonUri(pair.at(1)).isValid();
            },
            timeoutMs);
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
    QObject::connect(store, &PersonManager::contactRemovedFromPerson, &counter,
                     [&removed] { ++removed; });
    const QStringList pair{QStringLiteral("mem://store-only-a"),
                           QStringLiteral("mem://store-only-b")};
    for (auto _ : state) {
        const int expectedAdded = added + 2;
        const QString person = store->mergeContacts(pair);
        const bool heard = waitUntil(
            store, &PersonManager::contactAddedToPerson, [&] { return added == expectedAdded; },
            timeoutMs);
        state.PauseTiming();
        if (person.isEmpty() || !heard) {
            state.SkipWithError("the merge's broadcasts did not come back");
            break;
        }
        const int expectedRemoved = removed + 2;
        store->unmergeContact(person);
        if (!waitUntil(
                store, &PersonManager::contactRemovedFromPerson,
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
        if (!waitUntil(
                &receiver, &PingReceiver::pinged, [&] { return receiver.received == expected; },
                timeoutMs)) {
            state.SkipWithError("the signal did not come back");
            break;
        }
    }
    bus.disconnect(QString(), path, interface, name, &receiver, SLOT(ping()));
}

// Waits, untimed, until every broadcast the store sent has come back, so that
// the next timed call does not share the event loop with them.
bool drainBroadcasts(PersonManager *store, int &heard, int expected)
{
    return waitUntil(
        store, &PersonManager::contactAddedToPerson, [&] { return heard >= expected; }, timeoutMs);
}

void mergeGroupsOf(benchmark::State &state, int groupCount)
{
    PersonManager *store = PersonManager::instance();
    int added = 0;
    QObject counter;
    QObject::connect(store, &PersonManager::contactAddedToPerson, &counter, [&added] { ++added; });
    static int round = 0; // across every run of the benchmark, so the contacts are always new
    for (auto _ : state) {
        state.PauseTiming();
        // Fresh contacts every round: the rows of the earlier rounds stay, as
        // they would in a user's table.
        QList<QStringList> groups;
        groups.reserve(groupCount);
        ++round;
        for (int i = 0; i < groupCount; ++i) {
            const QString stem = QStringLiteral("mem://bulk-%1-%2-").arg(round).arg(i);
            groups.append(QStringList{stem + QLatin1Char('a'), stem + QLatin1Char('b')});
        }
        const int expected = added + 2 * groupCount;
        state.ResumeTiming();

        const QStringList merged = groupCount == 1
            ? QStringList{store->mergeContacts(groups.constFirst())}
            : store->mergeGroups(groups);

        state.PauseTiming();
        if (merged.size() != groupCount || merged.contains(QString())) {
            state.SkipWithError("a group was not merged");
            break;
        }
        if (!drainBroadcasts(store, added, expected)) {
            state.SkipWithError("the broadcasts did not come back");
            break;
        }
        state.ResumeTiming();
    }
}

// One mergeContacts call of two contacts.
void MergeSingle(benchmark::State &state)
{
    mergeGroupsOf(state, 1);
}

// One mergeGroups call of 1,000 groups of two contacts each.
void MergeGroups(benchmark::State &state)
{
    mergeGroupsOf(state, int(state.range(0)));
}

// Part of the round trip's floor: one row written and committed with the
// store's durability (the default rollback journal, synchronous writes) to a
// database file next to the store's, so on the same disk.
void DurableCommit(benchmark::State &state)
{
    const QString connection = QStringLiteral("amityBenchCommit");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QFileInfo(BenchEnvironment::databasePath()).absolutePath()
                           + QLatin1String("/commitfloor.db"));
        if (!db.open()) {
            state.SkipWithError("cannot open the floor's database");
            return;
        }
        QSqlQuery query(db);
        query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS rows (value VARCHAR NOT NULL)"));
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO rows VALUES (?)"));
        int row = 0;
        for (auto _ : state) {
            db.transaction();
            insert.bindValue(0, QString::number(++row));
            if (!insert.exec() || !db.commit()) {
                state.SkipWithError("the floor's commit failed");
                break;
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
}

// The rows of mergeGroups() for the same groups, written straight into a table
// of the store's shape (its three indexes, the rows of earlier rounds kept) in
// one transaction with the store's durability: the part of a bulk merge that
// no code of the store can take away.
void BulkInsertFloor(benchmark::State &state)
{
    const int groupCount = int(state.range(0));
    constexpr int rowsPerStatement = 64;
    const QString connection = QStringLiteral("amityBenchBulkFloor");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QFileInfo(BenchEnvironment::databasePath()).absolutePath()
                           + QLatin1String("/bulkfloor.db"));
        if (!db.open()) {
            state.SkipWithError("cannot open the floor's database");
            return;
        }
        QSqlQuery schema(db);
        schema.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS persons (contactID VARCHAR UNIQUE "
                                   "NOT NULL, personID INT NOT NULL)"));
        schema.exec(
            QStringLiteral("CREATE INDEX IF NOT EXISTS contactIdIndex ON persons (contactId)"));
        schema.exec(
            QStringLiteral("CREATE INDEX IF NOT EXISTS personIdIndex ON persons (personId)"));
        QString statement = QStringLiteral("INSERT INTO persons VALUES (?, ?)");
        for (int i = 1; i < rowsPerStatement; ++i)
            statement += QStringLiteral(", (?, ?)");
        QSqlQuery insert(db);
        insert.prepare(statement);
        QSqlQuery begin(db);
        QSqlQuery commit(db);
        // Across every run of the benchmark, so the rows are always new.
        static int round = 0;
        static qlonglong person = 0;
        for (auto _ : state) {
            state.PauseTiming();
            ++round;
            QStringList contacts;
            for (int i = 0; i < groupCount; ++i) {
                const QString stem = QStringLiteral("mem://bulk-%1-%2-").arg(round).arg(i);
                contacts << stem + QLatin1Char('a') << stem + QLatin1Char('b');
            }
            state.ResumeTiming();
            bool ok = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
            for (int row = 0; ok && row + rowsPerStatement <= contacts.size();
                 row += rowsPerStatement) {
                for (int i = 0; i < rowsPerStatement; ++i) {
                    insert.bindValue(2 * i, contacts.at(row + i));
                    insert.bindValue(2 * i + 1, QString::number(person + (row + i) / 2 + 1));
                }
                ok = insert.exec();
            }
            // The last rows, fewer than a statement holds, one at a time.
            QSqlQuery rest(db);
            rest.prepare(QStringLiteral("INSERT INTO persons VALUES (?, ?)"));
            for (int row = contacts.size() - contacts.size() % rowsPerStatement;
                 ok && row < contacts.size(); ++row) {
                rest.bindValue(0, contacts.at(row));
                rest.bindValue(1, QString::number(person + row / 2 + 1));
                ok = rest.exec();
            }
            ok = ok && commit.exec(QStringLiteral("COMMIT"));
            person += groupCount;
            if (!ok) {
                state.SkipWithError("the floor's rows were not stored");
                break;
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
}

BENCHMARK(MergeRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(MergeRoundTripStoreOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BusRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DurableCommit)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(MergeSingle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(MergeGroups)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BulkInsertFloor)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

#include "mergeroundtrip.moc"
