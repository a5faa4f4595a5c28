/*
 * Gives the backend tests contacts whose contents and lifetime they control, and a data source
 * whose monitor creation they can observe. One kind of contact keeps its properties in a map and
 * can report its destruction through a caller's counter; the other has a fixed name and no way to
 * edit it. The source passes its prepared contacts to each all-contacts monitor it creates.
 */
#ifndef AMITY_TESTSOURCES_H
#define AMITY_TESTSOURCES_H

// Small in-memory contacts and data sources for the backend tests; the
// all-contacts monitor they drive is the shared AmityTest::FakeContactsMonitor.

#include "fakecontactsource.h"

#include <amity/abstractcontact.h>
#include <amity/allcontactsmonitor.h>
#include <amity/basepersonsdatasource.h>

#include <QMap>
#include <QVariantMap>

class TestContact : public Amity::AbstractEditableContact
{
public:
    // The counter is not owned and has to outlive the contact; with null, deletions go uncounted.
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
        // An empty key is refused and the map stays as it was; any other key is added or
        // overwritten.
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
        // Only the argument decides the result: nothing is stored, so initialContacts does not
        // change.
        return !properties.isEmpty();
    }
    bool deleteContact(const QString &contactUri) override
    {
        return contactUri.startsWith(QLatin1String("test:"));
    }

    int allContactsMonitorsCreated = 0;
    int contactMonitorsCreated = 0;
    // Read when a monitor is created, so a test has to fill it before then.
    QMap<QString, Amity::AbstractContact::Ptr> initialContacts;

protected:
    Amity::AllContactsMonitor *createAllContactsMonitor() override
    {
        ++allContactsMonitorsCreated;
        return new AmityTest::FakeContactsMonitor(initialContacts);
    }
    Amity::ContactMonitor *createContactMonitor(const QString &contactUri) override
    {
        // Counted before the base class is asked, so the count covers attempts whatever the base
        // returns.
        ++contactMonitorsCreated;
        return Amity::BasePersonsDataSourceV2::createContactMonitor(contactUri);
    }
};

#endif
