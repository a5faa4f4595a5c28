#ifndef AMITYBENCH_MEMORYCONTACTSMONITOR_H
#define AMITYBENCH_MEMORYCONTACTSMONITOR_H

#include <amity/allcontactsmonitor.h>

#include <QPointer>

namespace AmityBench {

class MemoryDataSource;

// The all-contacts monitor of a MemoryDataSource: answers contacts() from the
// source's current map and emits the change signals on the source's behalf.
class MemoryContactsMonitor : public Amity::AllContactsMonitor
{
    Q_OBJECT
public:
    explicit MemoryContactsMonitor(const MemoryDataSource *source);
    ~MemoryContactsMonitor() override;

    QMap<QString, Amity::AbstractContact::Ptr> contacts() override;

    void reportAdded(const QString &uri, const Amity::AbstractContact::Ptr &contact);
    void reportChanged(const QString &uri, const Amity::AbstractContact::Ptr &contact);
    void reportRemoved(const QString &uri);

private:
    QPointer<const MemoryDataSource> m_source;
};

} // namespace AmityBench

#endif
