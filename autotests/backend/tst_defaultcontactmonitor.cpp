/*
 * Checks how a DefaultContactMonitor follows a single URI of an all-contacts monitor. Most tests
 * create a FakeContactsMonitor, build a monitor for watchedUri on top of it and then report
 * contacts as added, changed or removed. Those reports reach the monitor within the same call, so
 * the results are compared at once, without an event loop. The number of contactChanged emissions
 * and the handle from contact() together show whether a report was taken or ignored.
 */
#include "testsources.h"

#include <amity/defaultcontactmonitor.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace Amity;

namespace
{
// The near misses in reactsOnlyToItsUri_data() are built around this value: test:Watched differs
// in case only and test:watch is a prefix of it. Change them together.
const QString watchedUri = QStringLiteral("test:watched");

// Makes the protected setContact() reachable.
class SettableMonitor : public ContactMonitor
{
public:
    using ContactMonitor::ContactMonitor;
    using ContactMonitor::setContact;
};
} // namespace

class DefaultContactMonitorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownContactIsThereAtOnce();
    void unknownContactStaysNullUntilAdded();
    void reactsOnlyToItsUri_data();
    void reactsOnlyToItsUri();
    void changeKeepsTheReportedHandle();
    void removalNullsTheContact();
    void setContactAlwaysEmits();
    void keepsAllContactsMonitorAlive();
};

void DefaultContactMonitorTest::knownContactIsThereAtOnce()
{
    auto all = QSharedPointer<AmityTest::FakeContactsMonitor>::create();
    const AbstractContact::Ptr contact(new TestContact);
    // Stored before the monitor exists, so no signal can tell it about the contact. It has to look
    // its URI up while being constructed.
    all->setContactQuietly(watchedUri, contact);
    // A second entry catches a monitor that would take just any contact from the map.
    all->setContactQuietly(QStringLiteral("test:other"), AbstractContact::Ptr(new TestContact));
    DefaultContactMonitor monitor(watchedUri, all);
    QCOMPARE(monitor.contactUri(), watchedUri);
    QCOMPARE(monitor.contact().data(), contact.data());
    QCOMPARE(monitor.parent(), nullptr);
}

void DefaultContactMonitorTest::unknownContactStaysNullUntilAdded()
{
    auto all = QSharedPointer<AmityTest::FakeContactsMonitor>::create();
    DefaultContactMonitor monitor(watchedUri, all);
    // An unknown URI is no error: the contact is simply null until a report for it arrives.
    QVERIFY(!monitor.contact());
    QSignalSpy changed(&monitor, &ContactMonitor::contactChanged);
    const AbstractContact::Ptr contact(new TestContact);
    all->reportAdded(watchedUri, contact);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(monitor.contact().data(), contact.data());
}

void DefaultContactMonitorTest::reactsOnlyToItsUri_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<int>("emissions");
    QTest::addColumn<bool>("contactAfter");
    QTest::newRow("added, own uri") << "added" << watchedUri << 1 << true;
    // The contact was not known before, yet a change report is enough to set it, since the handle
    // comes with the signal.
    QTest::newRow("changed, own uri") << "changed" << watchedUri << 1 << true;
    // The monitor starts without a contact here, so this goes from null to null and must still
    // emit once.
    QTest::newRow("removed, own uri") << "removed" << watchedUri << 1 << false;
    QTest::newRow("added, other uri") << "added" << QStringLiteral("test:other") << 0 << false;
    QTest::newRow("changed, other uri") << "changed" << QStringLiteral("test:other") << 0 << false;
    QTest::newRow("removed, other uri") << "removed" << QStringLiteral("test:other") << 0 << false;
    // URIs are compared exactly, so neither another case nor a shared prefix counts as a match.
    QTest::newRow("added, uri in other case")
        << "added" << QStringLiteral("test:Watched") << 0 << false;
    QTest::newRow("added, uri prefix") << "added" << QStringLiteral("test:watch") << 0 << false;
}

void DefaultContactMonitorTest::reactsOnlyToItsUri()
{
    QFETCH(QString, signal);
    QFETCH(QString, uri);
    QFETCH(int, emissions);
    QFETCH(bool, contactAfter);

    auto all = QSharedPointer<AmityTest::FakeContactsMonitor>::create();
    DefaultContactMonitor monitor(watchedUri, all);
    QSignalSpy changed(&monitor, &ContactMonitor::contactChanged);
    const AbstractContact::Ptr contact(new TestContact);
    // Anything other than "added" or "changed" ends in the removal branch, so a mistyped signal
    // name in the table would silently test removal.
    if (signal == QLatin1String("added")) {
        all->reportAdded(uri, contact);
    } else if (signal == QLatin1String("changed")) {
        all->reportChanged(uri, contact);
    } else {
        all->reportRemoved(uri);
    }
    QCOMPARE(changed.count(), emissions);
    QCOMPARE(bool(monitor.contact()), contactAfter);
}

void DefaultContactMonitorTest::changeKeepsTheReportedHandle()
{
    auto all = QSharedPointer<AmityTest::FakeContactsMonitor>::create();
    const AbstractContact::Ptr contact(new TestContact);
    all->setContactQuietly(watchedUri, contact);
    DefaultContactMonitor monitor(watchedUri, all);
    QSignalSpy changed(&monitor, &ContactMonitor::contactChanged);
    // Edits the contact in place, so the monitor already shares the changed object. The report
    // below carries the same pointer and must still be announced.
    static_cast<TestContact *>(contact.data())
        ->setCustomProperty(AbstractContact::NameProperty, QStringLiteral("New"));
    all->reportChanged(watchedUri, contact);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(monitor.contact()->customProperty(AbstractContact::NameProperty).toString(),
             QStringLiteral("New"));
}

void DefaultContactMonitorTest::removalNullsTheContact()
{
    int deletions = 0;
    auto all = QSharedPointer<AmityTest::FakeContactsMonitor>::create();
    // No local handle is kept, so the contact is deleted as soon as the fake and the monitor have
    // both dropped theirs.
    all->setContactQuietly(watchedUri, AbstractContact::Ptr(new TestContact({}, &deletions)));
    DefaultContactMonitor monitor(watchedUri, all);
    QVERIFY(monitor.contact());
    QSignalSpy changed(&monitor, &ContactMonitor::contactChanged);
    all->reportRemoved(watchedUri);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!monitor.contact());
    QCOMPARE(deletions, 1); // the monitor let go of its handle

    // And back again.
    const AbstractContact::Ptr again(new TestContact);
    // Removal does not end the watch: the same URI can come back, which takes the count from 1 to
    // 2.
    all->reportAdded(watchedUri, again);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(monitor.contact().data(), again.data());
}

void DefaultContactMonitorTest::setContactAlwaysEmits()
{
    // Has no all-contacts monitor behind it, so only the direct calls below can change the
    // contact.
    SettableMonitor monitor(watchedUri);
    QVERIFY(!monitor.contact());
    QSignalSpy changed(&monitor, &ContactMonitor::contactChanged);
    const AbstractContact::Ptr contact(new TestContact);
    monitor.setContact(contact);
    // The same handle a second time still emits, as contacts may change in place and pointer
    // equality proves nothing. The null handle below makes it 3.
    monitor.setContact(contact);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(monitor.contact().data(), contact.data());
    monitor.setContact(AbstractContact::Ptr());
    QCOMPARE(changed.count(), 3);
    QVERIFY(!monitor.contact());
}

void DefaultContactMonitorTest::keepsAllContactsMonitorAlive()
{
    auto all = QSharedPointer<AmityTest::FakeContactsMonitor>::create();
    QPointer<AllContactsMonitor> watched = all.data();
    // On the heap, so that the test decides when the last owner of the all-contacts monitor goes.
    auto *monitor = new DefaultContactMonitor(watchedUri, all);
    all.reset();
    QVERIFY(watched);
    delete monitor;
    QVERIFY(!watched);
}

QTEST_GUILESS_MAIN(DefaultContactMonitorTest)

#include "tst_defaultcontactmonitor.moc"
