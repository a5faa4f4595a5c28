/*
 * Hands out shared monitors while caching them only weakly, so concurrent consumers get the same
 * object and the last one to let go destroys it. Both lookups first try to promote the cached
 * reference; if that fails, they call the virtual factory and cache its result. The default
 * contact monitor is built on the shared all-contacts monitor, so a request for one contact may
 * create both.
 */
#include "basepersonsdatasource.h"

#include "defaultcontactmonitor.h"

#include <QHash>
#include <QWeakPointer>

namespace Amity
{

class BasePersonsDataSourcePrivate
{
public:
    // Only weak references: the consumers keep the monitors alive.
    QWeakPointer<AllContactsMonitor> allContactsMonitor;
    // An entry stays behind, expired, when its monitor dies; the next request for that URI
    // overwrites it.
    QHash<QString, QWeakPointer<ContactMonitor>> contactMonitors;
};

BasePersonsDataSource::BasePersonsDataSource(QObject *parent, const QVariantList &args)
    : QObject(parent)
    , d_ptr(new BasePersonsDataSourcePrivate)
{
    Q_UNUSED(args)
}

BasePersonsDataSource::~BasePersonsDataSource() = default;

QSharedPointer<AllContactsMonitor> BasePersonsDataSource::allContactsMonitor()
{
    Q_D(BasePersonsDataSource);
    QSharedPointer<AllContactsMonitor> monitor = d->allContactsMonitor.toStrongRef();
    if (!monitor) {
        // This local strong reference alone keeps the new monitor alive until the caller holds it.
        monitor.reset(createAllContactsMonitor());
        Q_ASSERT_X(monitor, "BasePersonsDataSource::allContactsMonitor",
                   "createAllContactsMonitor() returned null");
        d->allContactsMonitor = monitor;
    }
    return monitor;
}

QSharedPointer<ContactMonitor> BasePersonsDataSource::contactMonitor(const QString &contactUri)
{
    Q_D(BasePersonsDataSource);
    // An unknown URI yields a default weak pointer, which promotes to null just as an expired one
    // does.
    QSharedPointer<ContactMonitor> monitor = d->contactMonitors.value(contactUri).toStrongRef();
    if (!monitor) {
        monitor.reset(createContactMonitor(contactUri));
        // Inserted only now: an override of createContactMonitor() may itself ask
        // for other monitors and so change the cache.
        d->contactMonitors.insert(contactUri, monitor);
    }
    return monitor;
}

ContactMonitor *BasePersonsDataSource::createContactMonitor(const QString &contactUri)
{
    return new DefaultContactMonitor(contactUri, allContactsMonitor());
}

BasePersonsDataSourceV2::BasePersonsDataSourceV2(QObject *parent, const QVariantList &args)
    : BasePersonsDataSource(parent, args)
{
}

BasePersonsDataSourceV2::~BasePersonsDataSourceV2() = default;

} // namespace Amity
