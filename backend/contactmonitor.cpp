/*
 * Ties one contact URI, fixed at construction, to a replaceable contact handle and signals each
 * replacement.
 */
#include "contactmonitor.h"

#include "contactmetatypes_p.h"

namespace Amity
{

class ContactMonitorPrivate
{
public:
    explicit ContactMonitorPrivate(const QString &uri)
        : contactUri(uri)
    {
    }

    const QString contactUri;
    // Null until the first setContact().
    AbstractContact::Ptr contact;
};

ContactMonitor::ContactMonitor(const QString &contactUri)
    : QObject(nullptr)
    , d_ptr(new ContactMonitorPrivate(contactUri))
{
    registerContactMetaTypes();
}

ContactMonitor::~ContactMonitor() = default;

QString ContactMonitor::contactUri() const
{
    Q_D(const ContactMonitor);
    return d->contactUri;
}

AbstractContact::Ptr ContactMonitor::contact() const
{
    Q_D(const ContactMonitor);
    return d->contact;
}

void ContactMonitor::setContact(const AbstractContact::Ptr &contact)
{
    Q_D(ContactMonitor);
    // Stored before the signal, so slots calling contact() get the new handle. The signal is sent
    // even if the handle is unchanged.
    d->contact = contact;
    Q_EMIT contactChanged();
}

} // namespace Amity
