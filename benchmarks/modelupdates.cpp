// Live updates of a persons model of 100,000 contacts against the same
// updates of one of 1,000: a contact added, a contact changed, a contact
// removed, and a contact moved into a stored person. Each iteration times
// exactly one update, from the monitor's signal to the model's last
// notification: the source's and the monitor's own bookkeeping (their maps of
// 100,000 contacts, whose look-ups miss the cache at every level) is done
// untimed before it. The model is put back the way it was, untimed, so that
// every iteration sees a model of the same size.
#include "addressbook.h"
#include "benchenvironment.h"
#include "memorycontact.h"
#include "memorydatasource.h"

#include <amity/allcontactsmonitor.h>
#include <amity/personmanager.h>
#include <amity/personsmodel.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{

using namespace AmityBench;
using Clock = std::chrono::steady_clock;

// The monitor that the model follows, whose signals the updates emit.
AmityTest::FakeContactsMonitor *followedMonitor()
{
    return BenchEnvironment::source()->liveMonitor();
}

const QString personPrefix = QStringLiteral("amity://");

// One model per size; building the next size's model drops the previous one,
// since a persons model always shows every registered source.
struct UpdateFixture
{
    int contactCount = 0;
    QSharedPointer<Amity::AllContactsMonitor> monitor;
    std::unique_ptr<Amity::PersonsModel> model;
    int freshContacts = 0;

    static UpdateFixture &forSize(int contactCount)
    {
        static UpdateFixture fixture;
        if (fixture.contactCount != contactCount) {
            fixture.model.reset();
            BenchEnvironment::loadOnce(
                QStringLiteral("stored-persons-%1").arg(contactCount),
                [contactCount] { return AddressBook::withStoredPersons(contactCount); });
            fixture.monitor = BenchEnvironment::source()->allContactsMonitor();
            fixture.model = std::make_unique<Amity::PersonsModel>();
            fixture.contactCount = contactCount;
            fixture.warmUp();
        }
        return fixture;
    }

    // A contact shown as a person of its own, from the middle of the rows:
    // the typical row, with as many rows behind it as in front of it.
    QString standaloneContactInTheMiddle() const
    {
        for (int row = model->rowCount() / 2; row < model->rowCount(); ++row) {
            const QString uri =
                model->index(row, 0).data(Amity::PersonsModel::PersonUriRole).toString();
            if (!uri.startsWith(personPrefix)) {
                return uri;
            }
        }
        return {};
    }

    // The first stored person: stored persons come first in the rows.
    QString storedPerson() const
    {
        return model->index(0, 0).data(Amity::PersonsModel::PersonUriRole).toString();
    }

    // A model fresh from its load has its containers sized to the load, so
    // the first row added grows them: a one-time cost that a few hundred
    // timed updates could not spread the way an application does.
    void warmUp()
    {
        MemoryDataSource *source = BenchEnvironment::source();
        const QString uri = freshContactUri();
        source->addContact(
            uri, Amity::AbstractContact::Ptr(new MemoryContact(QStringLiteral("Warm Up"), {}, {})));
        source->removeContact(uri);
    }

    QString freshContactUri()
    {
        return QLatin1String("mem://fresh") + QString::number(++freshContacts);
    }
};

constexpr int addedPerBatch = 50;

template<typename Update>
double timed(Update update)
{
    const auto start = Clock::now();
    update();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void ContactAdded(benchmark::State &state)
{
    UpdateFixture &fixture = UpdateFixture::forSize(int(state.range(0)));
    MemoryDataSource *source = BenchEnvironment::source();
    const int rows = fixture.model->rowCount();
    // Taken out again in batches: a removal right after every addition would
    // leave its own clean-up (freed persistent indexes, say) to the next
    // timed addition.
    QStringList added;
    for (auto _ : state) {
        const QString uri = fixture.freshContactUri();
        const Amity::AbstractContact::Ptr contact(
            new MemoryContact(QStringLiteral("Fresh Person"), {}, {}));
        source->insertContact(uri, contact);
        AmityTest::FakeContactsMonitor *monitor = followedMonitor();
        monitor->setContactQuietly(uri, contact);
        state.SetIterationTime(timed([&] { Q_EMIT monitor->contactAdded(uri, contact); }));
        added.append(uri);
        if (fixture.model->rowCount() != rows + added.size()) {
            state.SkipWithError("the added contact did not get a row");
        }
        if (added.size() == addedPerBatch) {
            for (const QString &addedUri : qAsConst(added)) {
                source->removeContact(addedUri);
            }
            added.clear();
        }
    }
    for (const QString &addedUri : qAsConst(added)) {
        source->removeContact(addedUri);
    }
}

void ContactChanged(benchmark::State &state)
{
    UpdateFixture &fixture = UpdateFixture::forSize(int(state.range(0)));
    MemoryDataSource *source = BenchEnvironment::source();
    const QString uri = fixture.standaloneContactInTheMiddle();
    const Amity::AbstractContact::Ptr contact = source->contacts().value(uri);
    auto *memoryContact = static_cast<MemoryContact *>(contact.data());
    const QString names[] = {QStringLiteral("Changed Name"), memoryContact->name()};
    int next = 0;
    for (auto _ : state) {
        memoryContact->setName(names[next]);
        next = 1 - next;
        state.SetIterationTime(timed([&] { source->reportContactChanged(uri, contact); }));
    }
    memoryContact->setName(names[1]);
}

void ContactRemoved(benchmark::State &state)
{
    UpdateFixture &fixture = UpdateFixture::forSize(int(state.range(0)));
    MemoryDataSource *source = BenchEnvironment::source();
    const int rows = fixture.model->rowCount();
    for (auto _ : state) {
        const QString uri = fixture.standaloneContactInTheMiddle();
        const Amity::AbstractContact::Ptr contact = source->contacts().value(uri);
        source->takeContact(uri);
        AmityTest::FakeContactsMonitor *monitor = followedMonitor();
        monitor->takeContactQuietly(uri);
        state.SetIterationTime(timed([&] { Q_EMIT monitor->contactRemoved(uri); }));
        if (fixture.model->rowCount() != rows - 1) {
            state.SkipWithError("the removed contact kept its row");
        }
        // Back as the last row; the next iteration takes another one from the middle.
        source->addContact(uri, contact);
    }
}

// The store's signal is emitted here as the store emits it when a merge's
// broadcast arrives, so that the model's own work is measured without the bus.
void ContactMovedIntoPerson(benchmark::State &state)
{
    UpdateFixture &fixture = UpdateFixture::forSize(int(state.range(0)));
    PersonManager *store = PersonManager::instance();
    const QString person = fixture.storedPerson();
    const QModelIndex personIndex = fixture.model->indexForPersonUri(person);
    const int contactsBefore = fixture.model->rowCount(personIndex);
    for (auto _ : state) {
        const QString uri = fixture.standaloneContactInTheMiddle();
        state.SetIterationTime(timed([&] { Q_EMIT store->contactAddedToPerson(uri, person); }));
        if (fixture.model->rowCount(fixture.model->indexForPersonUri(person))
            != contactsBefore + 1) {
            state.SkipWithError("the contact did not move into the person");
        }
        Q_EMIT store->contactRemovedFromPerson(uri);
    }
}

constexpr int updatesPerRun = 500;

void asUpdate(benchmark::internal::Benchmark *b)
{
    b->UseManualTime()->Iterations(updatesPerRun)->Unit(benchmark::kMicrosecond);
}

// All updates at one size run before the next size, so each model is built once.
BENCHMARK(ContactAdded)->Arg(1000)->Apply(asUpdate);
BENCHMARK(ContactChanged)->Arg(1000)->Apply(asUpdate);
BENCHMARK(ContactRemoved)->Arg(1000)->Apply(asUpdate);
BENCHMARK(ContactMovedIntoPerson)->Arg(1000)->Apply(asUpdate);
BENCHMARK(ContactAdded)->Arg(100000)->Apply(asUpdate);
BENCHMARK(ContactChanged)->Arg(100000)->Apply(asUpdate);
BENCHMARK(ContactRemoved)->Arg(100000)->Apply(asUpdate);
BENCHMARK(ContactMovedIntoPerson)->Arg(100000)->Apply(asUpdate);

} // namespace
