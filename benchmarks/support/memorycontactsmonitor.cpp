#include "memorycontactsmonitor.h"

#include "memorydatasource.h"

namespace AmityBench {

MemoryContactsMonitor::MemoryContactsMonitor(const MemoryDataSource *source)
    : m_source(source)
{
    // Everything is in memory already: the first fetch is over before anyone
    // can ask, which consumers learn from isInitialFetchComplete().
    emitInitialFetchComplete(true);
}

MemoryContactsMonitor::~MemoryContactsMonitor() = default;

QMap<QString, Amity::AbstractContact::Ptr> MemoryContactsMonitor::contacts()
{
    return m_source ? m_source->contacts() : QMap<QString, Amity::AbstractContact::Ptr>();
}

void MemoryContactsMonitor::reportAdded(const QString &uri, const Amity::AbstractContact::Ptr &contact)
{
    Q_EMIT contactAdded(uri, contact);
}

void MemoryContactsMonitor::reportChanged(const QString &uri, const Amity::AbstractContact::Ptr &contact)
{
    Q_EMIT contactChanged(uri, contact);
}

void MemoryContactsMonitor::reportRemoved(const QString &uri)
{
    Q_EMIT contactRemoved(uri);
}

} // namespace AmityBench
