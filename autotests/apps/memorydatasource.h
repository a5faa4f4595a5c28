#ifndef AMITY_TEST_MEMORYDATASOURCE_H
#define AMITY_TEST_MEMORYDATASOURCE_H

// An in-memory data source for the application tests: its contacts are set
// and changed by the test, and it reports them like a real source, with its
// first fetch completing from the event loop.

#include <amity/abstractcontact.h>
#include <amity/allcontactsmonitor.h>
#include <amity/basepersonsdatasource.h>

#include <QMap>
#include <QPointer>
#include <QVariantMap>

class MemoryContact : public Amity::AbstractEditableContact
{
public:
    explicit MemoryContact(const QVariantMap &properties);

    QVariant customProperty(const QString &key) const override;
    bool setCustomProperty(const QString &key, const QVariant &value) override;

private:
    QVariantMap m_properties;
};

class MemoryContactsMonitor : public Amity::AllContactsMonitor
{
    Q_OBJECT
public:
    explicit MemoryContactsMonitor(const QMap<QString, Amity::AbstractContact::Ptr> *contacts);

    QMap<QString, Amity::AbstractContact::Ptr> contacts() override;

    void reportAdded(const QString &uri, const Amity::AbstractContact::Ptr &contact);
    void reportChanged(const QString &uri, const Amity::AbstractContact::Ptr &contact);
    void reportRemoved(const QString &uri);

private:
    const QMap<QString, Amity::AbstractContact::Ptr> *m_contacts;
};

/** The source "mem": contact URIs "mem:NAME". */
class MemoryDataSource : public Amity::BasePersonsDataSourceV2
{
    Q_OBJECT
public:
    explicit MemoryDataSource(QObject *parent = nullptr);

    QString dataSourceId() const override;

    /** Adds (or replaces) the contact "mem:@p id" and reports it. */
    QString insert(const QString &id, const QVariantMap &properties);
    /** Changes one property of a contact in place and reports the change. */
    void change(const QString &uri, const QString &key, const QVariant &value);
    void remove(const QString &uri);

    bool addContact(const QVariantMap &properties) override;
    bool deleteContact(const QString &contactUri) override;

protected:
    Amity::AllContactsMonitor *createAllContactsMonitor() override;

private:
    QMap<QString, Amity::AbstractContact::Ptr> m_contacts;
    QPointer<MemoryContactsMonitor> m_monitor;
    int m_created = 0;
};

#endif
