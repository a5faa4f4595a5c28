/*
 * Checks how a data source shares the monitors it hands out and how long they live. TestDataSource
 * counts the monitors it creates, and the tests read those counters and compare raw pointers to
 * tell a shared monitor from a new one. A QPointer turns null when its object is deleted, so it
 * shows the moment the last QSharedPointer let go. Further tests drive a FakeContactsMonitor by
 * hand through its initial fetch and through queued contact signals, then check meta-object names,
 * casts and parents. Each test builds its own objects, so none depends on another having run.
 */
#include "testsources.h"

#include <amity/abstractpersonaction.h>
#include <amity/defaultcontactmonitor.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace Amity;

// Remembers the last delivery. The slot spells its type with the Amity:: prefix because the
// SIGNAL/SLOT connect in queuedConnectionsCarryContacts() matches signatures as text, where a
// shorter spelling would name another type.
class ContactReceiver : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void receive(const QString &contactUri, const Amity::AbstractContact::Ptr &contact)
    {
        uri = contactUri;
        received = contact;
    }

public:
    QString uri;
    // A counted handle, so the receiver keeps the contact alive until this is reset.
    AbstractContact::Ptr received;
};

class BasePersonsDataSourceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void allContactsMonitorIsShared();
    void releasedMonitorIsRecreatedFresh();
    void contactMonitorIsSharedPerUri();
    void defaultContactMonitorKeepsAllContactsMonitorAlive();
    void monitorsOutliveTheDataSource();
    void initialFetchComplete_data();
    void initialFetchComplete();
    void secondInitialFetchOverwrites();
    void queuedConnectionsCarryContacts();
    void baseContactsIsEmpty();
    void classNames();
    void v2AddsAndDeletes();
    void actionBaseTakesParent();
};

void BasePersonsDataSourceTest::allContactsMonitorIsShared()
{
    TestDataSource source;
    const QSharedPointer<AllContactsMonitor> first = source.allContactsMonitor();
    const QSharedPointer<AllContactsMonitor> second = source.allContactsMonitor();
    QVERIFY(first);
    QCOMPARE(first.data(), second.data());
    // Equal pointers and a count of 1 together show that the second call created nothing.
    QCOMPARE(source.allContactsMonitorsCreated, 1);
    // The shared pointers alone own the monitor. A QObject parent would delete it too, while
    // handles are still out.
    QCOMPARE(first->parent(), nullptr);
}

void BasePersonsDataSourceTest::releasedMonitorIsRecreatedFresh()
{
    TestDataSource source;
    QSharedPointer<AllContactsMonitor> monitor = source.allContactsMonitor();
    // Marks this monitor as fetched, so that a recycled one could be told from a fresh one below.
    // The cast relies on TestDataSource creating a FakeContactsMonitor.
    static_cast<AmityTest::FakeContactsMonitor *>(monitor.data())->finishInitialFetch(true);
    QPointer<AllContactsMonitor> old = monitor.data();
    // The source is still alive here, so this only deletes the monitor if the source itself keeps
    // no owning handle.
    monitor.reset();
    QVERIFY(!old); // deleted at once with the last holder

    const QSharedPointer<AllContactsMonitor> fresh = source.allContactsMonitor();
    QCOMPARE(source.allContactsMonitorsCreated, 2);
    QVERIFY(!fresh->isInitialFetchComplete());
    QVERIFY(!fresh->initialFetchSuccess());
}

void BasePersonsDataSourceTest::contactMonitorIsSharedPerUri()
{
    TestDataSource source;
    QSharedPointer<ContactMonitor> first = source.contactMonitor(QStringLiteral("test:1"));
    const QSharedPointer<ContactMonitor> again = source.contactMonitor(QStringLiteral("test:1"));
    QCOMPARE(first.data(), again.data());
    QCOMPARE(source.contactMonitorsCreated, 1);
    QCOMPARE(first->contactUri(), QStringLiteral("test:1"));
    // inherits() compares class names as text, and this class is registered without the Amity::
    // prefix.
    QVERIFY(first->inherits("DefaultContactMonitor"));

    const QSharedPointer<ContactMonitor> other = source.contactMonitor(QStringLiteral("test:2"));
    QVERIFY(other.data() != first.data());
    QCOMPARE(source.contactMonitorsCreated, 2);
    // Both default monitors follow the one shared all-contacts monitor.
    QCOMPARE(source.allContactsMonitorsCreated, 1);

    QPointer<ContactMonitor> old = first.data();
    first.reset();
    QVERIFY(old); // "again" still holds it
    const_cast<QSharedPointer<ContactMonitor> &>(again).reset();
    QVERIFY(!old);
    const QSharedPointer<ContactMonitor> third = source.contactMonitor(QStringLiteral("test:1"));
    // One creation for the first test:1, one for test:2 and one for test:1 again after its monitor
    // was deleted make 3.
    QCOMPARE(source.contactMonitorsCreated, 3);
    QVERIFY(third);
}

void BasePersonsDataSourceTest::defaultContactMonitorKeepsAllContactsMonitorAlive()
{
    TestDataSource source;
    QSharedPointer<AllContactsMonitor> all = source.allContactsMonitor();
    QPointer<AllContactsMonitor> watched = all.data();
    QSharedPointer<ContactMonitor> contact = source.contactMonitor(QStringLiteral("test:1"));
    // Leaves the contact monitor as the only owner of the all-contacts monitor.
    all.reset();
    QVERIFY(watched);
    // Still the same monitor for everyone else while the contact monitor lives.
    QCOMPARE(source.allContactsMonitor().data(), watched.data());
    // The count stays at 1, so the source found the living monitor again although the test had
    // dropped its own handle.
    QCOMPARE(source.allContactsMonitorsCreated, 1);
    contact.reset();
    QVERIFY(!watched);
}

void BasePersonsDataSourceTest::monitorsOutliveTheDataSource()
{
    // Declared outside the inner block so that both handles are still held after the source is
    // destroyed.
    QSharedPointer<AllContactsMonitor> all;
    QSharedPointer<ContactMonitor> contact;
    {
        TestDataSource source;
        source.initialContacts.insert(QStringLiteral("test:1"),
                                      AbstractContact::Ptr(new TestContact));
        all = source.allContactsMonitor();
        contact = source.contactMonitor(QStringLiteral("test:1"));
    }
    // The source is gone by now, so the monitors must answer from what they hold themselves.
    QCOMPARE(all->contacts().size(), 1);
    QVERIFY(contact->contact());
}

// The two rows separate "complete" from "successful": a failed fetch also completes, but leaves
// initialFetchSuccess() false.
void BasePersonsDataSourceTest::initialFetchComplete_data()
{
    QTest::addColumn<bool>("success");
    QTest::newRow("success") << true;
    QTest::newRow("failure") << false;
}

void BasePersonsDataSourceTest::initialFetchComplete()
{
    QFETCH(bool, success);
    AmityTest::FakeContactsMonitor monitor;
    QVERIFY(!monitor.isInitialFetchComplete());
    QVERIFY(!monitor.initialFetchSuccess());
    // The spy has to exist before the fetch finishes, as it records only emissions made after it
    // connects.
    QSignalSpy spy(&monitor, &AllContactsMonitor::initialFetchComplete);
    monitor.finishInitialFetch(success);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), success);
    QVERIFY(monitor.isInitialFetchComplete());
    QCOMPARE(monitor.initialFetchSuccess(), success);
}

void BasePersonsDataSourceTest::secondInitialFetchOverwrites()
{
    AmityTest::FakeContactsMonitor monitor;
    QSignalSpy spy(&monitor, &AllContactsMonitor::initialFetchComplete);
    monitor.finishInitialFetch(true);
    // Also reachable by name, as a slot, through a queued call.
    QVERIFY(QMetaObject::invokeMethod(&monitor, "emitInitialFetchComplete", Qt::QueuedConnection,
                                      Q_ARG(bool, false)));
    // The queued call runs only once wait() spins the event loop. The first emission is already
    // recorded, so this waits for the second.
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 2);
    QVERIFY(monitor.isInitialFetchComplete());
    // The last result wins: true followed by false ends as false, while the fetch still counts as
    // complete.
    QVERIFY(!monitor.initialFetchSuccess());
}

void BasePersonsDataSourceTest::queuedConnectionsCarryContacts()
{
    AmityTest::FakeContactsMonitor monitor;
    ContactReceiver byName;
    ContactReceiver typed;
    // By signature, as the meta-object system connects it, and typed; both queued.
    QVERIFY(connect(&monitor, SIGNAL(contactAdded(QString, Amity::AbstractContact::Ptr)), &byName,
                    SLOT(receive(QString, Amity::AbstractContact::Ptr)), Qt::QueuedConnection));
    // The typed connection names no types as text, but a queued one still needs a registered
    // metatype to copy the arguments into the event.
    connect(&monitor, &AllContactsMonitor::contactAdded, &typed, &ContactReceiver::receive,
            Qt::QueuedConnection);
    // The spy is connected directly and records during the emission itself, while both receivers
    // wait for the event loop.
    QSignalSpy spy(&monitor, &AllContactsMonitor::contactAdded);
    QVERIFY(spy.isValid());

    int deletions = 0;
    AbstractContact::Ptr contact(new TestContact({}, &deletions));
    monitor.reportAdded(QStringLiteral("test:1"), contact);
    // Nothing may arrive before control returns to the event loop. An early delivery would mean
    // that a connection was not queued.
    QVERIFY(!byName.received && !typed.received);
    // QTRY_COMPARE runs the event loop between attempts, which is what delivers the queued calls.
    QTRY_COMPARE(byName.received.data(), contact.data());
    QTRY_COMPARE(typed.received.data(), contact.data());
    QCOMPARE(byName.uri, QStringLiteral("test:1"));
    // First emission, second argument: the contact, after the URI at index 0.
    QCOMPARE(spy.at(0).at(1).value<AbstractContact::Ptr>().data(), contact.data());

    // The queued copies were handles too: nothing was deleted early or leaked.
    monitor.clearQuietly();
    contact.reset();
    // Three handles are left, in byName, typed and spy, so the contact must still exist.
    QCOMPARE(deletions, 0);
    byName.received.reset();
    typed.received.reset();
    // The recorded arguments hold a handle as well. Without this the count below would stay at 0.
    spy.clear();
    QCOMPARE(deletions, 1);
}

void BasePersonsDataSourceTest::baseContactsIsEmpty()
{
    // The base class can be created directly, and its own contacts() reports an empty map.
    AllContactsMonitor monitor;
    QVERIFY(monitor.contacts().isEmpty());
}

void BasePersonsDataSourceTest::classNames()
{
    TestDataSource source;
    QVERIFY(source.inherits("Amity::BasePersonsDataSourceV2"));
    QVERIFY(source.inherits("Amity::BasePersonsDataSource"));
    QCOMPARE(BasePersonsDataSource::staticMetaObject.className(), "Amity::BasePersonsDataSource");
    QCOMPARE(BasePersonsDataSourceV2::staticMetaObject.className(),
             "Amity::BasePersonsDataSourceV2");
    QCOMPARE(AllContactsMonitor::staticMetaObject.className(), "Amity::AllContactsMonitor");
    QCOMPARE(ContactMonitor::staticMetaObject.className(), "Amity::ContactMonitor");
    QCOMPARE(DefaultContactMonitor::staticMetaObject.className(), "DefaultContactMonitor");
    QCOMPARE(AbstractPersonAction::staticMetaObject.className(), "Amity::AbstractPersonAction");
    BasePersonsDataSource *base = &source;
    // Both casts start from a base pointer: qobject_cast goes by the meta-object, dynamic_cast by
    // C++ type information, and they have to agree.
    QCOMPARE(qobject_cast<BasePersonsDataSourceV2 *>(base), &source);
    QCOMPARE(dynamic_cast<BasePersonsDataSourceV2 *>(base), &source);
}

void BasePersonsDataSourceTest::v2AddsAndDeletes()
{
    QObject parent;
    // Owned by the parent, which deletes it at the end of the test.
    auto *source = new TestDataSource(&parent, {QStringLiteral("ignored")});
    QCOMPARE(source->parent(), &parent);
    QVERIFY(source->addContact({{AbstractContact::NameProperty, QStringLiteral("Ann")}}));
    // An empty property map is refused, and so is deleting a URI outside test: further down, so
    // both answers of each call are covered.
    QVERIFY(!source->addContact({}));
    QVERIFY(source->deleteContact(QStringLiteral("test:1")));
    QVERIFY(!source->deleteContact(QStringLiteral("other:1")));
}

void BasePersonsDataSourceTest::actionBaseTakesParent()
{
    // moc does not support local classes, so this one has no Q_OBJECT. The test needs only the
    // inherited constructor, which must pass the parent on to QObject.
    class NoActions : public AbstractPersonAction
    {
    public:
        using AbstractPersonAction::AbstractPersonAction;
        QList<QAction *> actionsForPerson(const PersonData &, QObject *) const override
        {
            return {};
        }
    };
    QObject parent;
    auto *action = new NoActions(&parent);
    QCOMPARE(action->parent(), &parent);
}

// Creates a QCoreApplication without a GUI, which gives the queued calls above their event loop.
QTEST_GUILESS_MAIN(BasePersonsDataSourceTest)

#include "tst_basepersonsdatasource.moc"
