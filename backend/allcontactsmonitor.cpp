/*
 * Records how a data source's first load ended and announces it; the contacts themselves come from
 * subclasses that override contacts().
 */
#include "allcontactsmonitor.h"

#include "contactmetatypes_p.h"

namespace Amity
{

class AllContactsMonitorPrivate
{
public:
    bool initialFetchComplete = false;
    bool initialFetchSuccess = false;
};

AllContactsMonitor::AllContactsMonitor()
    : QObject(nullptr)
    , d_ptr(new AllContactsMonitorPrivate)
{
    // Done on construction, so the handle types are registered before this monitor can emit them.
    registerContactMetaTypes();
}

AllContactsMonitor::~AllContactsMonitor() = default;

QMap<QString, AbstractContact::Ptr> AllContactsMonitor::contacts()
{
    return {};
}

bool AllContactsMonitor::isInitialFetchComplete() const
{
    Q_D(const AllContactsMonitor);
    return d->initialFetchComplete;
}

bool AllContactsMonitor::initialFetchSuccess() const
{
    Q_D(const AllContactsMonitor);
    return d->initialFetchSuccess;
}

void AllContactsMonitor::emitInitialFetchComplete(bool success)
{
    Q_D(AllContactsMonitor);
    // Both flags are set before the signal, so a directly connected slot already reads the final
    // state.
    d->initialFetchComplete = true;
    d->initialFetchSuccess = success;
    Q_EMIT initialFetchComplete(success);
}

} // namespace Amity
