#ifndef AMITY_CARDDAVCONTACTSMONITOR_H
#define AMITY_CARDDAVCONTACTSMONITOR_H

#include <amity/allcontactsmonitor.h>

#include <QPointer>

class CardDavStore;

/**
 * Every card of the CardDAV books' local copy. The copy is read when the
 * store is made, so the monitor is complete at once, with no network; it
 * then passes on what the store reports.
 */
class CardDavContactsMonitor : public Amity::AllContactsMonitor
{
    Q_OBJECT
public:
    explicit CardDavContactsMonitor(CardDavStore *store);
    ~CardDavContactsMonitor() override;

    QMap<QString, Amity::AbstractContact::Ptr> contacts() override;

private:
    QPointer<CardDavStore> m_store;
};

#endif
