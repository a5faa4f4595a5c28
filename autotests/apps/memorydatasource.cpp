/*
 * Holds contacts in a map keyed by URI and turns each edit of that map into a signal from the
 * monitor, once one has been created. The monitor owns no contacts: it keeps a pointer to the
 * source's map and copies it out on request, so the source has to outlive any such request. Edits
 * made before a monitor exists are stored without a signal and turn up in its first listing.
 */
#include "memorydatasource.h"

#include <QMetaObject>

MemoryContact::MemoryContact(const QVariantMap &properties)
    : m_properties(properties)
{
}

QVariant MemoryContact::customProperty(const QString &key) const
{
    return m_properties.value(key);
}

bool MemoryContact::setCustomProperty(const QString &key, const QVariant &value)
{
    m_properties.insert(key, value);
    return true;
}

MemoryContactsMonitor::MemoryContactsMonitor(const QMap<QString, Amity::AbstractContact::Ptr> *contacts)
    : m_contacts(contacts)
{
    // Queued, so the signal is emitted from the event loop after the constructor has returned; a
    // direct emission would come before anyone could connect to it.
    QMetaObject::invokeMethod(this, "emitInitialFetchComplete", Qt::QueuedConnection, Q_ARG(bool, true));
}

QMap<QString, Amity::AbstractContact::Ptr> MemoryContactsMonitor::contacts()
{
    return *m_contacts;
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

MemoryDataSource::MemoryDataSource(QObject *parent)
    : Amity::BasePersonsDataSourceV2(parent)
{
}

QString MemoryDataSource::dataSourceId() const
{
    return QStringLiteral("mem");
}

QString MemoryDataSource::insert(const QString &id, const QVariantMap &properties)
{
    const QString uri = QStringLiteral("mem:") + id;
    const Amity::AbstractContact::Ptr contact(new MemoryContact(properties));
    const bool known = m_contacts.contains(uri);
    // Replacing a contact is reported as a removal followed by an addition, so listeners drop the
    // old object before they receive the new one under the same URI.
    if (known && m_monitor) {
        m_monitor->reportRemoved(uri);
    }
    m_contacts.insert(uri, contact);
    if (m_monitor) {
        m_monitor->reportAdded(uri, contact);
    }
    return uri;
}

void MemoryDataSource::change(const QString &uri, const QString &key, const QVariant &value)
{
    const Amity::AbstractContact::Ptr contact = m_contacts.value(uri);
    if (!contact) {
        return;
    }
    // The cast holds because insert() is the one place that fills the map, and it stores
    // MemoryContact objects. The shared object is edited in place, so whoever holds the pointer
    // sees the new value.
    static_cast<MemoryContact *>(contact.data())->setCustomProperty(key, value);
    if (m_monitor) {
        m_monitor->reportChanged(uri, contact);
    }
}

void MemoryDataSource::remove(const QString &uri)
{
    // QMap::remove() returns the number of entries removed, so an unknown URI gives 0 and no
    // signal.
    if (m_contacts.remove(uri) && m_monitor) {
        m_monitor->reportRemoved(uri);
    }
}

bool MemoryDataSource::addContact(const QVariantMap &properties)
{
    // The counter is raised before use: the first contact created this way is "mem:created-1".
    insert(QStringLiteral("created-%1").arg(++m_created), properties);
    return true;
}

bool MemoryDataSource::deleteContact(const QString &contactUri)
{
    if (!m_contacts.contains(contactUri)) {
        return false;
    }
    remove(contactUri);
    return true;
}

Amity::AllContactsMonitor *MemoryDataSource::createAllContactsMonitor()
{
    auto *monitor = new MemoryContactsMonitor(&m_contacts);
    // Reports go to the monitor created last. The QPointer turns null when that monitor is
    // deleted, after which edits just update the map.
    m_monitor = monitor;
    return monitor;
}
