#include "memorydatasource.h"

#include "memorycontactsmonitor.h"

namespace AmityBench {

const QString MemoryDataSource::Id = QStringLiteral("mem");

MemoryDataSource::MemoryDataSource(QObject *parent)
    : Amity::BasePersonsDataSource(parent, {})
{
}

MemoryDataSource::~MemoryDataSource() = default;

QString MemoryDataSource::dataSourceId() const
{
    return Id;
}

ContactMap MemoryDataSource::contacts() const
{
    return m_contacts;
}

void MemoryDataSource::setContacts(const ContactMap &contacts)
{
    m_contacts = contacts;
}

void MemoryDataSource::addContact(const QString &uri, const Amity::AbstractContact::Ptr &contact)
{
    m_contacts.insert(uri, contact);
    if (m_monitor) {
        m_monitor->reportAdded(uri, contact);
    }
}

void MemoryDataSource::reportContactChanged(const QString &uri)
{
    if (m_monitor) {
        m_monitor->reportChanged(uri, m_contacts.value(uri));
    }
}

void MemoryDataSource::removeContact(const QString &uri)
{
    m_contacts.remove(uri);
    if (m_monitor) {
        m_monitor->reportRemoved(uri);
    }
}

Amity::AllContactsMonitor *MemoryDataSource::createAllContactsMonitor()
{
    auto *monitor = new MemoryContactsMonitor(this);
    m_monitor = monitor;
    return monitor;
}

} // namespace AmityBench
