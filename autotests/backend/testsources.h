#ifndef AMITY_TESTSOURCES_H
#define AMITY_TESTSOURCES_H

// Small in-memory contacts, monitors and data sources for the backend tests.

#include <amity/abstractcontact.h>
#include <amity/allcontactsmonitor.h>
#include <amity/basepersonsdatasource.h>

#include <QMap>
#include <QVariantMap>

class TestContact : public Amity::AbstractEditableContact
{
public:
    explicit TestContact(const QVariantMap &properties = {}, int *deletions = nullptr)
        : m_properties(properties)
        , m_deletions(deletions)
    {
    }
    ~TestContact() override
    {
        if (m_deletions) {
            ++*m_deletions;
        }
    }

    QVariant customProperty(const QString &key) const override
    {
        return m_properties.value(key);
    }

    bool setCustomProperty(const QString &key, const QVariant &value) override
    {
        if (key.isEmpty()) {
            return false;
        }
        m_properties.insert(key, value);
        return true;
    }

private:
    QVariantMap m_properties;
    int *m_deletions;
};

class ReadOnlyContact : public Amity::AbstractContact
{
public:
    QVariant customProperty(const QString &key) const override
    {
        return key == NameProperty ? QVariant(QStringLiteral("Read Only")) : QVariant();
    }
};

// An all-contacts monitor whose contact set and signals the test drives.
class TestAllContactsMonitor : public Amity::AllContactsMonitor
{
    Q_OBJECT
public:
    QMap<QString, Amity::AbstractContact::Ptr> contacts() override
    {
        return m_contacts;
    }

    void add(const QString &uri, const Amity::AbstractContact::Ptr &contact)
    {
        m_contacts.insert(uri, contact);
        Q_EMIT contactAdded(uri, contact);
    }
    void change(const QString &uri, const Amity::AbstractContact::Ptr &contact)
    {
        Q_EMIT contactChanged(uri, contact);
    }
    void remove(const QString &uri)
    {
        m_contacts.remove(uri);
        Q_EMIT contactRemoved(uri);
    }
    void finishInitialFetch(bool success)
    {
        emitInitialFetchComplete(success);
    }

    QMap<QString, Amity::AbstractContact::Ptr> m_contacts;
};

// A data source that counts how often it had to create a monitor.
class TestDataSource : public Amity::BasePersonsDataSourceV2
{
    Q_OBJECT
public:
    using Amity::BasePersonsDataSourceV2::BasePersonsDataSourceV2;

    QString dataSourceId() const override
    {
        return QStringLiteral("test");
    }
    bool addContact(const QVariantMap &properties) override
    {
        return !properties.isEmpty();
    }
    bool deleteContact(const QString &contactUri) override
    {
        return contactUri.startsWith(QLatin1String("test:"));
    }

    int allContactsMonitorsCreated = 0;
    int contactMonitorsCreated = 0;
    QMap<QString, Amity::AbstractContact::Ptr> initialContacts;

protected:
    Amity::AllContactsMonitor *createAllContactsMonitor() override
    {
        ++allContactsMonitorsCreated;
        auto *monitor = new TestAllContactsMonitor;
        monitor->m_contacts = initialContacts;
        return monitor;
    }
    Amity::ContactMonitor *createContactMonitor(const QString &contactUri) override
    {
        ++contactMonitorsCreated;
        return Amity::BasePersonsDataSourceV2::createContactMonitor(contactUri);
    }
};

#endif
