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
    insertContact(uri, contact);
    reportContactAdded(uri, contact);
}

void MemoryDataSource::removeContact(const QString &uri)
{
    takeContact(uri);
    reportContactRemoved(uri);
}

void MemoryDataSource::insertContact(const QString &uri, const Amity::AbstractContact::Ptr &contact)
{
    m_contacts.insert(uri, contact);
}

void MemoryDataSource::takeContact(const QString &uri)
{
    m_contacts.remove(uri);
}

void MemoryDataSource::reportContactAdded(const QString &uri, const Amity::AbstractContact::Ptr &contact)
{
    if (m_monitor) {
        m_monitor->reportAdded(uri, contact);
    }
}

void MemoryDataSource::reportContactChanged(const QString &uri, const Amity::AbstractContact::Ptr &contact)
{
    if (m_monitor) {
        m_monitor->reportChanged(uri, contact);
    }
}

void MemoryDataSource::reportContactRemoved(const QString &uri)
{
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
