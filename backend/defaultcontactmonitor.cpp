/*
 * Narrows the signals of an all-contacts monitor down to one URI: the constructor subscribes and
 * picks up a contact that is already there, then the slots hand matching events to setContact()
 * and drop the rest.
 */
#include "defaultcontactmonitor.h"

using Amity::AbstractContact;
using Amity::AllContactsMonitor;

class DefaultContactMonitorPrivate
{
public:
    explicit DefaultContactMonitorPrivate(const QSharedPointer<AllContactsMonitor> &monitor)
        : allContactsMonitor(monitor)
    {
    }

    // Keeps the all-contacts monitor alive for as long as this monitor exists.
    const QSharedPointer<AllContactsMonitor> allContactsMonitor;
};

// The shared pointer must not be null, since the body dereferences it.
DefaultContactMonitor::DefaultContactMonitor(
    const QString &contactUri, const QSharedPointer<AllContactsMonitor> &allContactsMonitor)
    : ContactMonitor(contactUri)
    , d_ptr(new DefaultContactMonitorPrivate(allContactsMonitor))
{
    AllContactsMonitor *monitor = allContactsMonitor.data();
    connect(monitor, &AllContactsMonitor::contactAdded, this,
            &DefaultContactMonitor::onContactAdded);
    connect(monitor, &AllContactsMonitor::contactRemoved, this,
            &DefaultContactMonitor::onContactRemoved);
    connect(monitor, &AllContactsMonitor::contactChanged, this,
            &DefaultContactMonitor::onContactChanged);

    // The local map keeps the iterator valid; a URI not found leaves contact() null until
    // contactAdded names it.
    const QMap<QString, AbstractContact::Ptr> contacts = monitor->contacts();
    const auto it = contacts.constFind(contactUri);
    if (it != contacts.constEnd()) {
        setContact(it.value());
    }
}

// Defined where the private class is complete, as unique_ptr needs that to delete it.
DefaultContactMonitor::~DefaultContactMonitor() = default;

void DefaultContactMonitor::onContactAdded(const QString &contactUri,
                                           const AbstractContact::Ptr &contact)
{
    if (contactUri == this->contactUri()) {
        setContact(contact);
    }
}

void DefaultContactMonitor::onContactChanged(const QString &contactUri,
                                             const AbstractContact::Ptr &contact)
{
    // A change replaces the held pointer just as an addition does.
    onContactAdded(contactUri, contact);
}

void DefaultContactMonitor::onContactRemoved(const QString &contactUri)
{
    if (contactUri == this->contactUri()) {
        // The connections stay, so the same URI can appear again later.
        setContact(AbstractContact::Ptr());
    }
}
