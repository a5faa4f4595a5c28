/*
 * Relays the store's added, changed and removed signals unaltered and answers contacts() from the
 * store's own map, or with an empty one once the store is gone.
 */
#include "carddavcontactsmonitor.h"

#include "carddavstore.h"

CardDavContactsMonitor::CardDavContactsMonitor(CardDavStore *store)
    : m_store(store)
{
    connect(store, &CardDavStore::contactAdded, this, &AllContactsMonitor::contactAdded);
    connect(store, &CardDavStore::contactChanged, this, &AllContactsMonitor::contactChanged);
    connect(store, &CardDavStore::contactRemoved, this, &AllContactsMonitor::contactRemoved);
    // False only when a copy exists but could not be opened.
    emitInitialFetchComplete(store->isValid());
}

CardDavContactsMonitor::~CardDavContactsMonitor() = default;

QMap<QString, Amity::AbstractContact::Ptr> CardDavContactsMonitor::contacts()
{
    return m_store ? m_store->contacts() : QMap<QString, Amity::AbstractContact::Ptr>();
}
